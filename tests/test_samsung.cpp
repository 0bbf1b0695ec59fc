// The Samsung maker note: the version-0100 IFD found in either byte order,
// its base told by where its first outside value lies, the binary notes
// that are not read, the tag and value tables, the formatting rules,
// damaged notes and the real pictures.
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

constexpr const char *kWarning = "t: Samsung maker note version not supported\n";

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

using fx::prop;

// A note whose first entry is the version.
Note versioned(bool big, Note::Base base = Note::Base::Note) {
    Note n(big, base);
    n.undefined(0, 0x0001, text("0100"));
    return n;
}

// Seven entries, as the phones write them; only the firmware name lies
// outside its field, right after the IFD (at 2 + 12 * 7 + 4 = 90).
Note phonenote(bool big, Note::Base base = Note::Base::Note) {
    Note n = versioned(big, base);
    n.longs(0, 0x0002, {0x12000})
        .longs(0, 0x0003, {0x00123ABC})
        .shorts(0, 0x0100, {0})
        .longs(0, 0x000C, {0})
        .longs(0, 0x0040, {0})
        .ascii(0, 0xA001, "GT-I9100");
    return n;
}

fx::Tiff picture(bool big, const Note &n) {
    return fx::makerpicture(big, "SAMSUNG", "GT-I9100", n);
}

// The note's properties for entries after the version.
fx::Parsed withentries(bool big, const std::function<void(Note &)> &add) {
    Note n = versioned(big);
    add(n);
    return fx::parse(picture(big, n));
}

// The one property of a note of the version and one more entry.
const proprec &second(const fx::Parsed &r) {
    static const proprec none;
    EXPECT_TRUE(r.ps);
    EXPECT_EQ(r.err, "");
    const std::vector<const proprec *> props = r.makerprops();
    EXPECT_EQ(props.size(), 2u);
    return props.size() == 2 ? *props[1] : none;
}

// ---------------------------------------------------------------------------
// Layout.

TEST(SamsungLayout, OffsetsFromTheNoteWhenTheFirstValueFollowsTheIfdThere) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        Note n = phonenote(big);
        ASSERT_EQ(n.valueoffset(0, 0xA001), 90u);
        fx::Tiff t = picture(big, n);
        fx::Parsed r = fx::parse(t);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(r.makerprops().size(), 7u);
        EXPECT_EQ(prop(r, "SamsungFirmware").rawval, 90u);
        EXPECT_EQ(prop(r, "SamsungFirmware").text, "GT-I9100");
        EXPECT_EQ(prop(r, "SamsungVersion").text, "0100");
        EXPECT_EQ(prop(r, "SamsungDevice").text, "Cell Phone");
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.block.data() + fx::notestart(t));
        EXPECT_EQ(r.ps->mkrtiff.bigendian, big ? 1 : 0);
    }
}

TEST(SamsungLayout, OffsetsFromTheTiffHeaderWhenTheFirstValueFollowsTheIfdThere) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        Note n = phonenote(big, Note::Base::Tiff);
        fx::Tiff t = picture(big, n);
        fx::Parsed r = fx::parse(t);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(prop(r, "SamsungFirmware").rawval, t.valueoffset(1, 0x927C) + 90);
        EXPECT_EQ(prop(r, "SamsungFirmware").text, "GT-I9100");
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.ps->tiff.tiffstart());
    }
}

TEST(SamsungLayout, NoteInTheOtherByteOrderIsFoundInIt) {
    for (bool notebig : {false, true}) {
        SCOPED_TRACE(notebig);
        fx::Parsed r = fx::parse(picture(!notebig, phonenote(notebig)), true);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(prop(r, "SamsungFirmware").text, "GT-I9100");
        EXPECT_EQ(prop(r, "SamsungModelID").text, "0x00123ABC");
        EXPECT_EQ(r.ps->mkrtiff.bigendian, notebig ? 1 : 0);
        EXPECT_NE(r.out.find(std::string("Processing MakerNote directory, 7 entries, ") +
                             (notebig ? "big" : "little") + "-endian\n"),
                  std::string::npos);
    }
}

// Any other place of the first outside value, and no outside value at all,
// leave the offsets counted from the note.
TEST(SamsungLayout, NoteIsTheBaseUnlessTheValuesSayOtherwise) {
    for (bool big : {false, true}) {
        Note fits = versioned(big);
        fits.longs(0, 0x0002, {0x2000}).ascii(0, 0xA002, "ab");
        fx::Tiff t = picture(big, fits);
        fx::Parsed r = fx::parse(t);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(prop(r, "SamsungSerial").text, "ab");
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.block.data() + fx::notestart(t));

        // An outside value neither right after the IFD nor counted from
        // the TIFF header to there.
        Note far = versioned(big);
        far.rawentry(0, 0xA001, TIFF_ASCII, 9, 0x7FFFFFF0);
        fx::Tiff f = picture(big, far);
        fx::Parsed q = fx::parse(f);
        EXPECT_EQ(q.err, "");
        EXPECT_FALSE(prop(q, "SamsungFirmware").text);
        EXPECT_EQ(q.ps->mkrtiff.tiffstart(), q.block.data() + fx::notestart(f));
    }
}

TEST(SamsungLayout, OtherNotesAreNotSupported) {
    struct Case {
        const char *what;
        Note note;
    } cases[] = {
        {"STMN", Note::raw({'S', 'T', 'M', 'N', '1', '0', '0', 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"STMN before a good IFD", versioned(false).lead(text("STMN"))},
        {"a JPEG", Note::raw({0xFF, 0xD8, 0xFF, 0xE1, 0, 0x10, 'E', 'x', 'i', 'f', 0, 0, 0, 0, 0})},
        {"version 0101", Note(false, Note::Base::Note).undefined(0, 0x0001, text("0101"))},
        {"version as ASCII", Note(false, Note::Base::Note).asciiraw(0, 0x0001, "0100")},
        {"version count 5", Note(false, Note::Base::Note).undefined(0, 0x0001, {'0', '1', '0', '0', 0})},
        {"another tag first", Note(false, Note::Base::Note)
                                  .undefined(0, 0x0002, text("0100"))
                                  .undefined(0, 0x0001, text("0100"))},
        {"no entries", Note(false, Note::Base::Note)},
        {"ALAWBLOG", Note::raw(text("ALAWBLOG0000000000000000"))},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            fx::Parsed r = fx::parse(picture(big, c.note));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, kWarning);
            EXPECT_TRUE(r.makerprops().empty());
        }
}

TEST(SamsungLayout, NoteCutByTheEndOfTheData) {
    struct Case {
        size_t keep;
        const char *err;
    } cases[] = {
        {0, kWarning}, {3, kWarning}, {10, kWarning}, {13, kWarning},
        {14, ""},  // the version entry, then the data ends
        {25, ""},  // one byte short of the second entry
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.keep);
            Note n = versioned(big);
            n.longs(0, 0x0002, {0x12000});
            fx::Tiff t = picture(big, n);
            Bytes block = fx::exif(t);
            block.resize(fx::notestart(t) + c.keep);
            fx::Parsed r = fx::parse(block);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, c.err);
            EXPECT_TRUE(r.makerprops().empty());
        }
}

// ---------------------------------------------------------------------------
// Tag and value tables.

TEST(SamsungTags, NamesDescriptionsLevelsAndTables) {
    struct Case {
        uint16_t tag;
        std::function<void(Note &, uint16_t)> add;
        const char *name, *descr;
        uint16_t level;
        std::optional<std::string> text;
    } cases[] = {
        {0x0041, [](Note &n, uint16_t t) { n.longs(0, t, {0}); }, "SamsungWBSetup",
         "White Balance Setup", LEVEL_IMAGE, "Auto"},
        {0x0041, [](Note &n, uint16_t t) { n.longs(0, t, {1}); }, "SamsungWBSetup",
         "White Balance Setup", LEVEL_IMAGE, "Manual"},
        {0x0100, [](Note &n, uint16_t t) { n.shorts(0, t, {1}); }, "SamsungFaceDetect",
         "Face Detection", LEVEL_IMAGE, "On"},
        {0x0100, [](Note &n, uint16_t t) { n.shorts(0, t, {2}); }, "SamsungFaceDetect",
         "Face Detection", LEVEL_IMAGE, "Unknown"},
        {0x0120, [](Note &n, uint16_t t) { n.longs(0, t, {0}); }, "SamsungFaceRecog",
         "Face Recognition", LEVEL_IMAGE, "Off"},
        {0xA011, [](Note &n, uint16_t t) { n.shorts(0, t, {1}); }, "SamsungColorSpace",
         "Color Space", LEVEL_IMAGE, "Adobe RGB"},
        {0xA011, [](Note &n, uint16_t t) { n.shorts(0, t, {0}); }, "SamsungColorSpace",
         "Color Space", LEVEL_IMAGE, "sRGB"},
        {0xA012, [](Note &n, uint16_t t) { n.shorts(0, t, {1}); }, "SamsungSmartRange",
         "Smart Range", LEVEL_IMAGE, "On"},
        {0xA001, [](Note &n, uint16_t t) { n.ascii(0, t, "FW 1.10"); }, "SamsungFirmware",
         "Firmware Name", LEVEL_CAMERA, "FW 1.10"},
        {0xA002, [](Note &n, uint16_t t) { n.ascii(0, t, "A1B2C3D4E5"); }, "SamsungSerial",
         "Serial Number", LEVEL_CAMERA, "A1B2C3D4E5"},
        {0xA004, [](Note &n, uint16_t t) { n.ascii(0, t, "01.00"); }, "SamsungLensFirmware",
         "Lens Firmware", LEVEL_LENS, "01.00"},
        {0xA005, [](Note &n, uint16_t t) { n.ascii(0, t, "L9876"); }, "SamsungLensSerial",
         "Lens Serial Number", LEVEL_LENS, "L9876"},
        {0x0050, [](Note &n, uint16_t t) { n.longs(0, t, {1}); }, "SamsungUnknown",
         "Samsung Unknown", LEVEL_UNKNOWN, std::nullopt},
        {0x0010, [](Note &n, uint16_t t) { n.rationals(0, t, {{0, 0}}); }, "SamsungUnknown",
         "Samsung Unknown", LEVEL_UNKNOWN, "0"},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " " << c.text.value_or("-"));
            const proprec &p = second(withentries(big, [&](Note &n) { c.add(n, c.tag); }));
            EXPECT_STREQ(p.name, c.name);
            EXPECT_STREQ(p.descr, c.descr);
            EXPECT_EQ(p.level, c.level);
            EXPECT_EQ(p.text, c.text);
        }
}

// ---------------------------------------------------------------------------
// Formatting rules.

TEST(SamsungRules, VersionIsTheFieldsBytesInFileOrder) {
    struct Case {
        Bytes value;
        const char *text;
    } cases[] = {
        {text("0100"), "0100"},
        {{'0', '1', 0, '0'}, "01"},
        {text("01"), "01"},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.text);
            fx::Parsed r = withentries(big, [&](Note &n) { n.undefined(0, 0x0001, c.value); });
            ASSERT_EQ(r.makerprops().size(), 2u);
            EXPECT_EQ(r.makerprops()[0]->text, "0100");
            EXPECT_EQ(r.makerprops()[1]->text, c.text);
            EXPECT_EQ(r.makerprops()[1]->level, LEVEL_VERBOSE);
        }
}

TEST(SamsungRules, DeviceTypeIsTheWhole32BitCode) {
    struct Case {
        uint32_t code;
        const char *text;
    } cases[] = {
        {0x1000, "Compact Digital Camera"}, {0x2000, "High-end NX Camera"},
        {0x3000, "HXM Video Camera"},       {0x12000, "Cell Phone"},
        {0x300000, "SMX Video Camera"},     {0x4000, "Unknown"},
        {0x32000, "Unknown"},               {0, "Unknown"},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.text);
            const proprec &p =
                second(withentries(big, [&](Note &n) { n.longs(0, 0x0002, {c.code}); }));
            EXPECT_STREQ(p.descr, "Device Type");
            EXPECT_EQ(p.level, LEVEL_CAMERA);
            EXPECT_EQ(p.text, c.text);
        }
    // A text stays a text.
    const proprec &p = second(withentries(false, [](Note &n) { n.ascii(0, 0x0002, "phone"); }));
    EXPECT_EQ(p.text, "phone");
}

TEST(SamsungRules, ModelIdInHexadecimal) {
    for (bool big : {false, true}) {
        EXPECT_EQ(second(withentries(big, [](Note &n) { n.longs(0, 0x0003, {0x00123ABC}); })).text,
                  "0x00123ABC");
        EXPECT_EQ(second(withentries(big, [](Note &n) { n.longs(0, 0x0003, {0xFFFFFFFF}); })).text,
                  "0xFFFFFFFF");
        EXPECT_EQ(second(withentries(big, [](Note &n) { n.shorts(0, 0x0003, {0x1234}); })).text,
                  "0x00001234");
    }
}

TEST(SamsungRules, TemperatureAndCompensationWithOneDecimal) {
    struct Case {
        uint16_t tag;
        std::function<void(Note &, uint16_t)> add;
        std::optional<std::string> text;
    } cases[] = {
        {0x0043, [](Note &n, uint16_t t) { n.srationals(0, t, {{355, 10}}); }, "35.5 C"},
        {0x0043, [](Note &n, uint16_t t) { n.srationals(0, t, {{-5, 1}}); }, "-5.0 C"},
        {0x0043, [](Note &n, uint16_t t) { n.srationals(0, t, {{355, 0}}); }, "Infinite"},
        {0x0043, [](Note &n, uint16_t t) { n.rawentry(0, t, TIFF_SRATIONAL, 1, 0xFFFFFF00); },
         std::nullopt},
        {0xA013, [](Note &n, uint16_t t) { n.srationals(0, t, {{-1, 3}}); }, "-0.3 EV"},
        {0xA013, [](Note &n, uint16_t t) { n.srationals(0, t, {{2, 3}}); }, "0.7 EV"},
        // Read as signed whatever the stored type.
        {0xA013, [](Note &n, uint16_t t) { n.rationals(0, t, {{0xFFFFFFFF, 3}}); }, "-0.3 EV"},
        {0xA013, [](Note &n, uint16_t t) { n.longs(0, t, {3}); }, std::nullopt},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.text.value_or("-"));
            EXPECT_EQ(second(withentries(big, [&](Note &n) { c.add(n, c.tag); })).text, c.text);
        }
}

TEST(SamsungRules, LensTypeIsTheFirstShort) {
    struct Case {
        std::function<void(Note &)> add;
        std::optional<std::string> text;
    } cases[] = {
        {[](Note &n) { n.shorts(0, 0xA003, {5}); }, "5"},
        {[](Note &n) { n.shorts(0, 0xA003, {7, 9}); }, "7"},
        {[](Note &n) { n.shorts(0, 0xA003, {4, 5, 6}); }, "4"},
        {[](Note &n) { n.shorts(0, 0xA003, {65535, 1, 2, 3, 4, 5, 6, 7, 8}); }, "65535"},
        {[](Note &n) { n.rawentry(0, 0xA003, TIFF_SHORT, 3, 0xFFFFFFF0); }, std::nullopt},
        {[](Note &n) { n.shorts(0, 0xA003, {}); }, std::nullopt},
        {[](Note &n) { n.longs(0, 0xA003, {70000}); }, std::nullopt},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.text.value_or("-"));
            const proprec &p = second(withentries(big, c.add));
            EXPECT_EQ(p.text, c.text);
            EXPECT_EQ(p.level, LEVEL_LENS);
        }
}

// ---------------------------------------------------------------------------
// shotinfo's listing.

TEST(SamsungShow, PhoneNoteInItsSections) {
    Note n = phonenote(false);
    n.shorts(0, 0xA003, {5});
    fx::Shown s = fx::show(picture(false, n));
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, "");
    const std::vector<fx::Line> want = {
        {'C', "Device Type: Cell Phone"},
        {'C', "Firmware Name: GT-I9100"},
        {'C', "Lens Type: 5"},
        {'I', "Face Detection: Off"},
        {'O', "Samsung Note Version: 0100"},
        {'O', "Samsung Model ID: 0x00123ABC"},
        {'U', "Samsung Unknown: 0"},
    };
    for (const fx::Line &w : want) {
        bool found = false;
        for (const fx::Line &l : s.lines) found = found || l == w;
        EXPECT_TRUE(found) << w;
    }
}

TEST(SamsungShow, BinaryNoteWarns) {
    fx::Shown s = fx::show(picture(true, Note::raw({'S', 'T', 'M', 'N', '1', '0', '0', 0})));
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, fx::warnings({"Samsung maker note version not supported"}));
}

// ---------------------------------------------------------------------------
// Damaged notes.

TEST(SamsungDamage, CutAndChangedNotesStayInsideTheData) {
    static const std::regex allowed(
        R"(t: (Samsung maker note version not supported|)"
        R"(unknown TIFF field type; discarding \(Samsung[A-Za-z]+\)))");
    for (bool big : {false, true})
        for (Note::Base base : {Note::Base::Note, Note::Base::Tiff}) {
            Note n = phonenote(big, base);
            n.srationals(0, 0x0043, {{355, 10}}).shorts(0, 0xA003, {1, 2, 3});
            const fx::Tiff t = picture(!big, n);
            const Bytes whole = fx::endingatnote(t, n);
            fx::expectdamagesurvived(whole, fx::notestart(t), whole.size(), allowed);
        }
}

// ---------------------------------------------------------------------------
// Real pictures.

TEST(SamsungCorpus, NotesReadOrWarnAsTheirLayoutSays) {
    std::vector<std::string> missing;
    std::vector<fx::CorpusRead> reads = fx::readmake("samsung", missing);
    if (reads.empty()) GTEST_SKIP() << "no Samsung pictures at " << fx::kCorpusDir;
    for (const fx::CorpusRead &c : reads) {
        SCOPED_TRACE(c.pic.path);
        EXPECT_EQ(c.err.find("maker note not supported"), std::string::npos) << c.err;
        if (c.pic.notelayout == "none") {
            // The SM-G930F's picture has no note.
            EXPECT_EQ(c.parsed.err, "");
            EXPECT_TRUE(c.parsed.makerprops().empty());
        } else if (c.parsed.makerprops().empty()) {
            // Binary notes: a JPEG inside the Digimax i50's.
            EXPECT_EQ(c.parsed.err, kWarning);
            EXPECT_EQ(c.err, fx::warnings({"Samsung maker note version not supported"}));
        } else {
            EXPECT_EQ(c.parsed.err, "");
            EXPECT_EQ(prop(c.parsed, "SamsungVersion").text, "0100");
            fx::expectmakerprinted(c);
        }
    }
    if (!missing.empty())
        GTEST_SKIP() << missing.size() << " pictures absent, first " << missing.front();
}

}  // namespace
