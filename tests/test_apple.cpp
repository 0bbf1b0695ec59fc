// The Apple maker note: its header and own byte order, offsets counted from
// the note, the re-basing of displaced values, the tag and value tables, the
// formatting rules, damaged notes and the real pictures.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "damage.h"
#include "exif.h"
#include "fixture.h"
#include "makertest.h"
#include "notecorpus.h"

namespace {

using fx::Bytes;
using fx::Note;
using fx::SRat;

constexpr const char *kWarning = "t: Apple maker note version not supported\n";

// "Apple iOS", a NUL, the version 00 01, the byte-order mark.
Bytes header(bool big) {
    Bytes b = {'A', 'p', 'p', 'l', 'e', ' ', 'i', 'O', 'S', 0, 0, 1};
    b.push_back(big ? 'M' : 'I');
    b.push_back(big ? 'M' : 'I');
    return b;
}

using fx::prop;

// A note in its own order, offsets from its first byte.
Note applenote(bool big) {
    Note n(big, Note::Base::Note);
    n.lead(header(big));
    return n;
}

fx::Tiff picture(bool big, const Note &n) {
    return fx::makerpicture(big, "Apple", "iPhone 7", n);
}

// The note's entries of the IFD at 14, in the note's order.
struct entryview {
    Bytes &b;
    bool big;
    uint32_t field(size_t entry) const {
        const size_t at = 16 + 12 * entry + 8;
        return big ? uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | b[at + 2] << 8 | b[at + 3]
                   : uint32_t(b[at + 3]) << 24 | uint32_t(b[at + 2]) << 16 | b[at + 1] << 8 | b[at];
    }
    void setfield(size_t entry, uint32_t v) const {
        const size_t at = 16 + 12 * entry + 8;
        for (int i = 0; i < 4; i++) b[at + (big ? 3 - i : i)] = uint8_t(v >> (8 * i));
    }
};

// The note's bytes with each of the given entries' value offsets moved by
// delta.  A positive delta opens a gap of that many bytes after the IFD, so
// the values stay where their offsets say; a negative one leaves them where
// they are, later than their offsets say, as an editor that dropped entries
// leaves them.
Bytes displaced(const Note &n, const std::vector<size_t> &outside, int delta) {
    Bytes b = n.build(0);
    entryview v{b, n.bigendian()};
    for (size_t e : outside) v.setfield(e, v.field(e) + delta);
    if (delta > 0) {
        const size_t count = n.bigendian() ? b[14] << 8 | b[15] : b[15] << 8 | b[14];
        b.insert(b.begin() + 16 + 12 * count + 4, size_t(delta), 0xEE);
    }
    return b;
}

// A note of the usual kind: numbers in their fields, rationals and texts
// after the IFD.
Note fullnote(bool big) {
    Note n = applenote(big);
    n.longs(0, 0x0001, {9}, TIFF_SLONG)
        .longs(0, 0x0004, {1}, TIFF_SLONG)
        .srationals(0, 0x0008, {{-648, 1000}, {2, 1000}, {-750, 1000}})
        .ascii(0, 0x000B, "2E0C9F1A-0000-4B7B-9E13-D2E0E7E5F6A1")
        .srationals(0, 0x000C, {{54, 100}, {68, 100}})
        .longs(0, 0x0014, {5}, TIFF_SLONG)
        .srationals(0, 0x0021, {{12345, 10000}});
    return n;
}
// The entries of fullnote whose values lie outside their fields.
const std::vector<size_t> kOutside = {2, 3, 4, 6};

void expectfullread(const fx::Parsed &r) {
    ASSERT_TRUE(r.ps);
    ASSERT_EQ(r.makerprops().size(), 7u);
    EXPECT_EQ(prop(r, "AppleVersion").rawval, 9u);
    EXPECT_EQ(prop(r, "AppleAEStable").text, "Yes");
    EXPECT_EQ(prop(r, "AppleAccel").text, "X -0.648, Y 0.002, Z -0.750 g");
    EXPECT_EQ(prop(r, "AppleBurstUUID").text, "2E0C9F1A-0000-4B7B-9E13-D2E0E7E5F6A1");
    EXPECT_EQ(prop(r, "AppleFocusRange").text, "0.54 - 0.68 m");
    EXPECT_EQ(prop(r, "AppleCaptureType").text, "5");
    EXPECT_EQ(prop(r, "AppleHDRHeadroom").text, "1.2345");
}

// The note's properties for one entry.
fx::Parsed oneentry(bool big, const std::function<void(Note &)> &add) {
    Note n = applenote(big);
    add(n);
    return fx::parse(picture(big, n));
}

const proprec &only(const fx::Parsed &r) {
    static const proprec none;
    EXPECT_TRUE(r.ps);
    const std::vector<const proprec *> props = r.makerprops();
    EXPECT_EQ(props.size(), 1u);
    return props.size() == 1 ? *props[0] : none;
}

// ---------------------------------------------------------------------------
// Layout.

TEST(AppleLayout, NoteHasItsOwnOrderAndCountsOffsetsFromItsFirstByte) {
    for (bool pictbig : {false, true})
        for (bool notebig : {false, true}) {
            SCOPED_TRACE(testing::Message() << "picture big " << pictbig << ", note big " << notebig);
            fx::Tiff t = picture(pictbig, fullnote(notebig));
            fx::Parsed r = fx::parse(t, true);
            EXPECT_EQ(r.err, "");
            expectfullread(r);
            EXPECT_NE(r.out.find(std::string("Processing MakerNote directory, 7 entries, ") +
                                 (notebig ? "big" : "little") + "-endian\n"),
                      std::string::npos)
                << r.out;
            EXPECT_EQ(r.ps->mkrtiff.bigendian, notebig ? 1 : 0);
            EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.block.data() + fx::notestart(t));
            EXPECT_EQ(r.ps->mkrtiff.dataend, r.block.data() + r.block.size());
            // The offsets are those stored: the first value right after the IFD.
            EXPECT_EQ(prop(r, "AppleAccel").rawval, 14u + 2 + 12 * 7 + 4);
        }
}

TEST(AppleLayout, VersionBytesAreNotCompared) {
    for (bool big : {false, true}) {
        Bytes lead = header(big);
        lead[10] = 0x07;
        lead[11] = 0xFF;
        Note n(big, Note::Base::Note);
        n.lead(lead).longs(0, 0x0014, {10}, TIFF_SLONG);
        fx::Parsed r = fx::parse(picture(!big, n));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(only(r).text, "Photo");
    }
}

TEST(AppleLayout, OtherHeadersAreNotSupported) {
    struct Case {
        const char *what;
        Bytes lead;
    } cases[] = {
        {"blank for the NUL", {'A', 'p', 'p', 'l', 'e', ' ', 'i', 'O', 'S', ' ', 0, 1, 'M', 'M'}},
        {"XX for the order", {'A', 'p', 'p', 'l', 'e', ' ', 'i', 'O', 'S', 0, 0, 1, 'X', 'X'}},
        {"mixed order mark", {'A', 'p', 'p', 'l', 'e', ' ', 'i', 'O', 'S', 0, 0, 1, 'M', 'I'}},
        {"lower case", {'a', 'p', 'p', 'l', 'e', ' ', 'i', 'O', 'S', 0, 0, 1, 'M', 'M'}},
        {"no header", {}},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            Note n(big, Note::Base::Note);
            n.lead(c.lead).longs(0, 0x0014, {10}, TIFF_SLONG);
            fx::Parsed r = fx::parse(picture(big, n));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, kWarning);
            EXPECT_TRUE(r.makerprops().empty());
        }
}

TEST(AppleLayout, NoteCutByTheEndOfTheData) {
    struct Case {
        size_t keep;  // bytes of the note inside the data
        const char *err;
    } cases[] = {
        {0, kWarning}, {7, kWarning}, {10, kWarning}, {13, kWarning},
        {14, ""},  // the header without an IFD
        {16, ""},  // the entry count without its entries
        {27, ""},  // one entry short of a byte
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.keep);
            Note n = applenote(big);
            n.longs(0, 0x0014, {10}, TIFF_SLONG);
            fx::Tiff t = picture(big, n);
            Bytes block = fx::exif(t);
            block.resize(fx::notestart(t) + c.keep);
            fx::Parsed r = fx::parse(block);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, c.err);
            EXPECT_TRUE(r.makerprops().empty());
        }
}

TEST(AppleLayout, IfdWithoutEntriesGivesNothing) {
    for (bool big : {false, true}) {
        fx::Parsed r = fx::parse(picture(big, applenote(big).lead(Bytes{0, 0, 0, 0, 0, 0})));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.makerprops().empty());
    }
}

// ---------------------------------------------------------------------------
// Re-basing displaced values.

TEST(AppleRebase, ValuesBeforeTheEndOfTheIfdAreMovedAfterIt) {
    struct Case {
        int delta;  // added to every outside offset
        const char *err;
        int64_t shift;  // of the note context's base past the note's first byte
    } cases[] = {
        {-84, "t: Apple maker note offsets adjusted (84)\n", 84},
        {-1, "t: Apple maker note offsets adjusted (1)\n", 1},
        {0, "", 0},
        {8, "", 0},  // a gap before the values
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "delta " << c.delta << " big " << big);
            Note n = Note::raw(displaced(fullnote(big), kOutside, c.delta));
            fx::Tiff t = picture(!big, n);
            fx::Parsed r = fx::parse(t);
            EXPECT_EQ(r.err, c.err);
            // Texts (decoding) and rationals (formatter) alike.
            expectfullread(r);
            EXPECT_EQ(r.ps->mkrtiff.tiffstart() - r.block.data(),
                      static_cast<ptrdiff_t>(fx::notestart(t) + c.shift));
            EXPECT_EQ(prop(r, "AppleAccel").rawval, uint32_t(104 + c.delta));
        }
}

TEST(AppleRebase, NoteWhoseValuesAllFitIsNotMoved) {
    for (bool big : {false, true}) {
        Note n = applenote(big);
        n.longs(0, 0x0001, {9}, TIFF_SLONG)
            .longs(0, 0x0014, {10}, TIFF_SLONG)
            .ascii(0, 0x000B, "abc")  // four bytes with the NUL: in the field
            .srationals(0, 0x0008, {});
        fx::Tiff t = picture(big, n);
        fx::Parsed r = fx::parse(t);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.makerprops().size(), 4u);
        EXPECT_EQ(prop(r, "AppleBurstUUID").text, "abc");
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.block.data() + fx::notestart(t));
    }
}

// Only entries whose values overflow the field count; their smallest
// offset decides, whatever the entries' order.
TEST(AppleRebase, SmallestOutsideOffsetDecides) {
    Note n = applenote(true);
    n.srationals(0, 0x001D, {{1, 4}})
        .longs(0, 0x0001, {3}, TIFF_SLONG)  // a small number in a field
        .srationals(0, 0x0027, {{1, 2}});
    Bytes b = n.build(0);
    entryview v{b, true};
    ASSERT_EQ(v.field(0), 56u);
    ASSERT_EQ(v.field(2), 64u);
    // Each entry is pointed 8 bytes before the other's value, so the last
    // entry holds the smallest offset.
    v.setfield(0, 56);
    v.setfield(2, 48);
    fx::Parsed r = fx::parse(picture(false, Note::raw(b)));
    EXPECT_EQ(r.err, "t: Apple maker note offsets adjusted (8)\n");
    EXPECT_EQ(prop(r, "AppleLumNoise").text, "0.5000");
    EXPECT_EQ(prop(r, "AppleSNR").text, "0.2500");
    EXPECT_EQ(prop(r, "AppleVersion").rawval, 3u);
}

// A shift that puts the base past the data, when the next-IFD link is cut
// off, leaves every outside value unread.
TEST(AppleRebase, ShiftPastTheEndOfTheDataReadsNoValues) {
    for (bool big : {false, true}) {
        Note n = applenote(big);
        n.srationals(0, 0x000C, {{54, 100}, {68, 100}});
        Bytes b = n.build(0);
        entryview v{b, big};
        v.setfield(0, 0);
        b.resize(14 + 2 + 12 + 2);  // half the link
        fx::Tiff t = picture(big, Note::raw(b));
        fx::Parsed r = fx::parse(fx::endingatnote(t, Note::raw(b)));
        EXPECT_EQ(r.err, "t: Apple maker note offsets adjusted (32)\n");
        const proprec &p = only(r);
        EXPECT_FALSE(p.text);
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), nullptr);
    }
}

// ---------------------------------------------------------------------------
// Tag and value tables.

TEST(AppleTags, NamesDescriptionsAndLevels) {
    struct Case {
        uint16_t tag;
        const char *name, *descr;
        uint16_t level;
    } cases[] = {
        {0x0001, "AppleVersion", "Apple Note Version", LEVEL_VERBOSE},
        {0x0002, "AppleAEMatrix", "AE Matrix", LEVEL_UNKNOWN},
        {0x0003, "AppleRunTime", "Run Time", LEVEL_UNKNOWN},
        {0x0005, "AppleAETarget", "AE Target", LEVEL_VERBOSE},
        {0x0006, "AppleAEAverage", "AE Average", LEVEL_VERBOSE},
        {0x000F, "AppleOISMode", "Stabilization Mode", LEVEL_VERBOSE},
        {0x0017, "AppleLiveIndex", "Live Photo Video Index", LEVEL_VERBOSE},
        {0x0009, "AppleUnknown", "Apple Unknown", LEVEL_UNKNOWN},
        {0x0028, "AppleUnknown", "Apple Unknown", LEVEL_UNKNOWN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const proprec &p = only(oneentry(false, [&](Note &n) { n.longs(0, c.tag, {-7u}, TIFF_SLONG); }));
        EXPECT_STREQ(p.name, c.name);
        EXPECT_STREQ(p.descr, c.descr);
        EXPECT_EQ(p.level, c.level);
        EXPECT_FALSE(p.text);  // printed as the signed number
        EXPECT_EQ(static_cast<int32_t>(p.rawval), -7);
    }
}

TEST(AppleTags, TextsAreReadAsStored) {
    struct Case {
        uint16_t tag;
        const char *name;
        uint16_t level;
    } cases[] = {
        {0x000B, "AppleBurstUUID", LEVEL_IMAGE},
        {0x0011, "AppleContentID", LEVEL_IMAGE},
        {0x0015, "AppleGroupID", LEVEL_VERBOSE},
        {0x002B, "ApplePhotoID", LEVEL_VERBOSE},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const proprec &p = only(oneentry(big, [&](Note &n) {
                n.ascii(0, c.tag, "8E2B4F1C-25B1-4B39-9D43-5A6C7F0E1D22");
            }));
            EXPECT_STREQ(p.name, c.name);
            EXPECT_EQ(p.level, c.level);
            EXPECT_EQ(p.text, "8E2B4F1C-25B1-4B39-9D43-5A6C7F0E1D22");
        }
}

TEST(AppleValues, TablesAndTheirNumberFallbacks) {
    struct Case {
        uint16_t tag;
        uint32_t value;
        const char *name, *descr, *text;
        uint16_t level;
    } cases[] = {
        {0x0004, 1, "AppleAEStable", "AE Stable", "Yes", LEVEL_VERBOSE},
        {0x0004, 0, "AppleAEStable", "AE Stable", "No", LEVEL_VERBOSE},
        {0x0004, 2, "AppleAEStable", "AE Stable", "Unknown", LEVEL_VERBOSE},
        {0x0007, 1, "AppleAFStable", "AF Stable", "Yes", LEVEL_VERBOSE},
        {0x000A, 3, "AppleHDRType", "HDR Image Type", "HDR Image", LEVEL_IMAGE},
        {0x000A, 4, "AppleHDRType", "HDR Image Type", "Original Image", LEVEL_IMAGE},
        {0x000A, 7, "AppleHDRType", "HDR Image Type", "7", LEVEL_IMAGE},
        {0x0014, 1, "AppleCaptureType", "Image Capture Type", "ProRAW", LEVEL_IMAGE},
        {0x0014, 2, "AppleCaptureType", "Image Capture Type", "Portrait", LEVEL_IMAGE},
        {0x0014, 5, "AppleCaptureType", "Image Capture Type", "5", LEVEL_IMAGE},
        {0x0014, 10, "AppleCaptureType", "Image Capture Type", "Photo", LEVEL_IMAGE},
        {0x0014, 12, "AppleCaptureType", "Image Capture Type", "Scene", LEVEL_IMAGE},
        {0x0014, 0xFFFFFFFF, "AppleCaptureType", "Image Capture Type", "-1", LEVEL_IMAGE},
        // Decoding keys by the low 16 bits: 0x1000A is listed as 10.
        {0x0014, 0x1000A, "AppleCaptureType", "Image Capture Type", "Photo", LEVEL_IMAGE},
        {0x002E, 0, "AppleCameraType", "Camera Type", "Back Wide Angle", LEVEL_CAMERA},
        {0x002E, 1, "AppleCameraType", "Camera Type", "Back Normal", LEVEL_CAMERA},
        {0x002E, 6, "AppleCameraType", "Camera Type", "Front", LEVEL_CAMERA},
        {0x002E, 2, "AppleCameraType", "Camera Type", "2", LEVEL_CAMERA},
        {0x002D, 5200, "AppleColorTemp", "Color Temperature", "5200 K", LEVEL_IMAGE},
        {0x002D, uint32_t(-300), "AppleColorTemp", "Color Temperature", "-300 K", LEVEL_IMAGE},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " " << c.value);
            const proprec &p =
                only(oneentry(big, [&](Note &n) { n.longs(0, c.tag, {c.value}, TIFF_SLONG); }));
            EXPECT_STREQ(p.name, c.name);
            EXPECT_STREQ(p.descr, c.descr);
            EXPECT_EQ(p.level, c.level);
            EXPECT_EQ(p.text, c.text);
        }
}

// ---------------------------------------------------------------------------
// Formatting rules.

TEST(AppleRules, Acceleration) {
    struct Case {
        const char *what;
        std::function<void(Note &)> add;
        std::optional<std::string> text;
    } cases[] = {
        {"three signed rationals",
         [](Note &n) { n.srationals(0, 0x0008, {{-648, 1000}, {2, 1000}, {-750, 1000}}); },
         "X -0.648, Y 0.002, Z -0.750 g"},
        {"large numbers fit",
         [](Note &n) { n.srationals(0, 0x0008, {{INT32_MIN, 1}, {INT32_MAX, 1}, {1, -3}}); },
         "X -2147483648.000, Y 2147483647.000, Z -0.333 g"},
        {"a zero denominator keeps the generic text",
         [](Note &n) { n.srationals(0, 0x0008, {{1, 2}, {2, 0}, {3, 4}}); }, "1/2"},
        {"two rationals keep the text of the first",
         [](Note &n) { n.srationals(0, 0x0008, {{-1, 3}, {2, 3}}); }, "-1/3"},
        {"unsigned rationals keep theirs",
         [](Note &n) { n.rationals(0, 0x0008, {{1, 2}, {1, 2}, {1, 2}}); }, "1/2"},
        {"a number prints as itself",
         [](Note &n) { n.longs(0, 0x0008, {uint32_t(-5)}, TIFF_SLONG); }, std::nullopt},
        {"values past the data read nothing",
         [](Note &n) { n.rawentry(0, 0x0008, TIFF_SRATIONAL, 3, 0x7FFFFFF0); }, std::nullopt},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            const proprec &p = only(oneentry(big, c.add));
            EXPECT_EQ(p.text, c.text);
            EXPECT_EQ(p.level, LEVEL_IMAGE);
        }
}

TEST(AppleRules, FocusRange) {
    struct Case {
        const char *what;
        std::function<void(Note &)> add;
        std::optional<std::string> text;
    } cases[] = {
        {"near end first", [](Note &n) { n.srationals(0, 0x000C, {{54, 100}, {68, 100}}); },
         "0.54 - 0.68 m"},
        {"far end first", [](Note &n) { n.srationals(0, 0x000C, {{68, 100}, {54, 100}}); },
         "0.54 - 0.68 m"},
        {"signed", [](Note &n) { n.srationals(0, 0x000C, {{3, 1}, {-1, 4}}); }, "-0.25 - 3.00 m"},
        {"zero denominator first", [](Note &n) { n.srationals(0, 0x000C, {{68, 0}, {54, 100}}); },
         "Infinite"},
        {"zero denominator second",
         [](Note &n) { n.srationals(0, 0x000C, {{68, 100}, {54, 0}}); }, "0.7"},
        {"one rational", [](Note &n) { n.srationals(0, 0x000C, {{1, 2}}); }, "1/2"},
        {"three rationals",
         [](Note &n) { n.srationals(0, 0x000C, {{1, 2}, {1, 1}, {2, 1}}); }, "1/2"},
        {"past the data", [](Note &n) { n.rawentry(0, 0x000C, TIFF_SRATIONAL, 2, 0xFFFFFFF8); },
         std::nullopt},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            const proprec &p = only(oneentry(big, c.add));
            EXPECT_STREQ(p.descr, "Focus Distance Range");
            EXPECT_EQ(p.text, c.text);
        }
}

TEST(AppleRules, FourDecimalsOfTheThreeRatios) {
    struct Case {
        uint16_t tag;
        const char *name;
        std::function<void(Note &, uint16_t)> add;
        std::optional<std::string> text;
    } cases[] = {
        {0x0021, "AppleHDRHeadroom",
         [](Note &n, uint16_t t) { n.srationals(0, t, {{12345, 10000}}); }, "1.2345"},
        {0x001D, "AppleLumNoise", [](Note &n, uint16_t t) { n.srationals(0, t, {{-1, 3}}); },
         "-0.3333"},
        {0x0027, "AppleSNR", [](Note &n, uint16_t t) { n.srationals(0, t, {{2000, 100}}); },
         "20.0000"},
        {0x0027, "AppleSNR", [](Note &n, uint16_t t) { n.rationals(0, t, {{0xFFFFFFFF, 1}}); },
         "4294967295.0000"},
        {0x0027, "AppleSNR", [](Note &n, uint16_t t) { n.srationals(0, t, {{5, 0}}); },
         "Infinite"},
        {0x0021, "AppleHDRHeadroom", [](Note &n, uint16_t t) { n.srationals(0, t, {}); },
         std::nullopt},
        {0x001D, "AppleLumNoise",
         [](Note &n, uint16_t t) { n.rawentry(0, t, TIFF_SRATIONAL, 1, 0xFFFFFFF0); },
         std::nullopt},
        {0x001D, "AppleLumNoise", [](Note &n, uint16_t t) { n.longs(0, t, {4}, TIFF_SLONG); },
         std::nullopt},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const proprec &p = only(oneentry(big, [&](Note &n) { c.add(n, c.tag); }));
            EXPECT_STREQ(p.name, c.name);
            EXPECT_EQ(p.level, LEVEL_VERBOSE);
            EXPECT_EQ(p.text, c.text);
        }
}

// The colour temperature needs a plain number; an offset is not one.
TEST(AppleRules, ColourTemperatureOfOtherTypes) {
    const proprec &p = only(oneentry(false, [](Note &n) { n.srationals(0, 0x002D, {{52, 1}}); }));
    EXPECT_EQ(p.text, "52");
    const proprec &q = only(oneentry(true, [](Note &n) { n.shorts(0, 0x002D, {6500}); }));
    EXPECT_EQ(q.text, "6500 K");
}

// ---------------------------------------------------------------------------
// shotinfo's listing.

TEST(AppleShow, PropertiesInTheirSections) {
    Note n = fullnote(true);
    n.longs(0, 0x0007, {1}, TIFF_SLONG).longs(0, 0x002E, {6}, TIFF_SLONG);
    n.longs(0, 0x0019, {12}, TIFF_SLONG);
    fx::Shown s = fx::show(picture(false, n));
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, "");
    const std::vector<fx::Line> want = {
        {'C', "Camera Type: Front"},
        {'I', "Acceleration Vector: X -0.648, Y 0.002, Z -0.750 g"},
        {'I', "Burst ID: 2E0C9F1A-0000-4B7B-9E13-D2E0E7E5F6A1"},
        {'I', "Focus Distance Range: 0.54 - 0.68 m"},
        {'I', "Image Capture Type: 5"},
        {'O', "Apple Note Version: 9"},
        {'O', "AE Stable: Yes"},
        {'O', "AF Stable: Yes"},
        {'O', "HDR Headroom: 1.2345"},
        {'U', "Apple Unknown: 12"},
    };
    for (const fx::Line &w : want) {
        bool found = false;
        for (const fx::Line &l : s.lines) found = found || l == w;
        EXPECT_TRUE(found) << w;
    }
    EXPECT_EQ(s.line("Apple Unknown").sec, 'U');
}

TEST(AppleShow, DisplacedNoteWarnsAndReadsRight) {
    fx::Shown s = fx::show(picture(true, Note::raw(displaced(fullnote(false), kOutside, -84))));
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, fx::warnings({"Apple maker note offsets adjusted (84)"}));
    EXPECT_EQ(s.line("Focus Distance Range"), (fx::Line{'I', "Focus Distance Range: 0.54 - 0.68 m"}));
}

// ---------------------------------------------------------------------------
// Damaged notes.

TEST(AppleDamage, CutAndChangedNotesStayInsideTheData) {
    static const std::regex allowed(
        R"(t: (Apple maker note version not supported|Apple maker note offsets adjusted \(\d+\)|)"
        R"(unknown TIFF field type; discarding \(Apple[A-Za-z]+\)))");
    for (bool big : {false, true})
        for (int delta : {0, -84}) {
            SCOPED_TRACE(testing::Message() << "big " << big << " delta " << delta);
            Note n = Note::raw(displaced(fullnote(big), kOutside, delta));
            const fx::Tiff t = picture(!big, n);
            const Bytes whole = fx::endingatnote(t, n);
            fx::expectdamagesurvived(whole, fx::notestart(t), whole.size(), allowed);
        }
}

// ---------------------------------------------------------------------------
// Real pictures.

TEST(AppleCorpus, NotesReadWithoutWarnings) {
    std::vector<std::string> missing;
    std::vector<fx::CorpusRead> reads = fx::readmake("apple", missing);
    if (reads.empty()) GTEST_SKIP() << "no Apple pictures at " << fx::kCorpusDir;
    for (const fx::CorpusRead &c : reads) {
        SCOPED_TRACE(c.pic.path);
        fx::expectnotereadcleanly(c);
        if (c.pic.model == "iPhone 7") {
            EXPECT_EQ(prop(c.parsed, "AppleAccel").text, "X -0.648, Y 0.002, Z -0.750 g");
            EXPECT_EQ(prop(c.parsed, "AppleFocusRange").text, "0.54 - 0.68 m");
            EXPECT_EQ(prop(c.parsed, "AppleCaptureType").text, "5");
            EXPECT_EQ(prop(c.parsed, "AppleAEStable").text, "Yes");
            EXPECT_EQ(prop(c.parsed, "AppleAEMatrix").rawval, 188u);
        }
    }
    if (!missing.empty())
        GTEST_SKIP() << missing.size() << " pictures absent, first " << missing.front();
}

}  // namespace
