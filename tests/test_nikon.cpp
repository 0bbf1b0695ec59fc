// The Nikon maker-note interpreter: the three note layouts, the checks of
// each value against its table row, the formatting rules, damaged notes, and
// the real pictures of the corpus folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "corpus.h"
#include "damage.h"
#include "exif.h"
#include "fixture.h"
#include "makertest.h"

namespace {

using fx::Bytes;
using fx::Note;
using fx::Rat;
using fx::SRat;

// picture() passes this make to the builder for the synthetic pictures, so the tests share one
// maker string. The check on unsupported versions in the listing tests relies on its capitals: it
// searches the output for "Nikon", which "NIKON CORPORATION" does not match.
constexpr char kMake[] = "NIKON CORPORATION";

// "Nikon", a NUL, the version (big-endian) and two bytes before byte 10.
Bytes prefix(uint16_t version) {
    // The version is split by hand so that its high byte comes first whatever the note's own
    // order: 0x0210 gives the bytes 2 and 0x10. The casts keep the low eight bits of each half and
    // are needed because a braced list refuses a narrowing conversion.
    return {'N', 'i', 'k', 'o', 'n', 0, uint8_t(version >> 8), uint8_t(version), 0, 0};
}

// A version 2.00/2.10 note: its own TIFF header at byte 10, its own order.
Note ownheadernote(bool big, uint16_t version = 0x0210) {
    // Only the order is given here, unlike the two layouts below that pass Base::Tiff. Offsets in
    // this note therefore count from its own header, which lies 10 bytes in, after the prefix.
    Note n(big);
    n.lead(prefix(version)).tiffheader();
    return n;
}

// A version 1.00 note: the IFD 8 bytes in, offsets and numbers like the
// picture's.
Note v1note(bool big) {
    // Base::Tiff makes value offsets count from the picture's TIFF header. The caller must pass
    // the same order to picture(), since this note carries no byte-order mark of its own. Bytes 6
    // and 7 of the lead, 1 and 0, hold the version.
    Note n(big, Note::Base::Tiff);
    n.lead(Bytes{'N', 'i', 'k', 'o', 'n', 0, 1, 0});
    return n;
}

// A plain IFD with the picture's offsets and byte order.
Note plainnote(bool big) { return Note(big, Note::Base::Tiff); }

// The picture's order is a separate argument from the note's, so a test can make the two disagree.
// That makes sense only for a note with a header of its own.
fx::Tiff picture(bool big, const Note &n) { return fx::makerpicture(big, kMake, "NIKON D70", n); }

std::string order(bool big) { return big ? "MM" : "II"; }

// Gives the name under which a property is listed: its description where the table row has one,
// else its bare name. The corpus test builds the lines it expects from it.
std::string label(const proprec &p) { return p.descr ? p.descr : p.name; }

// ---------------------------------------------------------------------------
// Layouts.

TEST(NikonLayout, OwnHeaderSetsOrderAndBaseWhateverThePicturesOrder) {
    for (bool pictbig : {false, true})
        for (bool notebig : {false, true}) {
            SCOPED_TRACE("picture " + order(pictbig) + ", note " + order(notebig));
            Note n = ownheadernote(notebig);
            n.shorts(0, 0x0002, {0, 200});
            n.ascii(0, 0x0004, "FINE   ");
            n.rationals(0, 0x0086, {{3, 2}});
            fx::Tiff t = picture(pictbig, n);
            fx::Parsed r = fx::parse(t);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.ps->mkrtiff.bigendian, notebig ? 1 : 0);
            EXPECT_EQ(r.ps->mkrtiff.tiffstart() - r.block.data(),
                      static_cast<ptrdiff_t>(fx::notestart(t) + 10));
            EXPECT_EQ(r.ps->mkrtiff.dataend, r.block.data() + r.block.size());

            auto props = r.makerprops();
            ASSERT_EQ(props.size(), 3u);
            EXPECT_STREQ(props[0]->name, "NikonISOUsed");
            EXPECT_EQ(props[0]->text, "200");
            EXPECT_STREQ(props[1]->name, "NikonQuality");
            EXPECT_EQ(props[1]->text, "FINE");  // trailing blanks go in the tidying
            EXPECT_STREQ(props[2]->name, "NikonDigiZoom");
            EXPECT_EQ(props[2]->text, "x1.5");
        }
}

// The note's order is the opposite of the picture's in both passes, so reading the entry depends
// on the note's own header being used. The digits 0200 give "2.0" because the minor part is
// printed as a number, 00 becoming 0.
TEST(NikonLayout, Version200ReadsLike210) {
    for (bool big : {false, true}) {
        Note n = ownheadernote(big, 0x0200);
        n.undefined(0, 0x0001, {'0', '2', '0', '0'});
        fx::Parsed r = fx::parse(picture(!big, n));
        ASSERT_EQ(r.makerprops().size(), 1u);
        EXPECT_EQ(r.err, "");
        EXPECT_STREQ(r.makerprops()[0]->name, "NikonVersion");
        EXPECT_EQ(r.makerprops()[0]->text, "2.0");
    }
}

TEST(NikonLayout, Version100IsReadEightBytesInWithTheOlderTags) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        Note n = v1note(big);
        n.shorts(0, 0x0003, {5});
        n.rationals(0, 0x000A, {{3, 2}});
        fx::Tiff t = picture(big, n);
        fx::Parsed r = fx::parse(t);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        // The context stays the picture's.
        EXPECT_EQ(r.ps->mkrtiff.bigendian, r.ps->tiff.bigendian);
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.ps->tiff.tiffstart());
        auto props = r.makerprops();
        ASSERT_EQ(props.size(), 2u);
        // 0x0003 names the quality in the older set, the colour mode in the newer.
        EXPECT_STREQ(props[0]->name, "NikonQuality");
        EXPECT_EQ(props[0]->text, "SXGA Normal");
        EXPECT_STREQ(props[1]->name, "NikonDigiZoom");
        EXPECT_EQ(props[1]->text, "x1.5");
    }
}

TEST(NikonLayout, HeaderlessNoteIsAPlainIfdWithTheNewerTags) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        Note n = plainnote(big);
        n.ascii(0, 0x0003, "COLOR");
        n.rationals(0, 0x0085, {{3, 2}});
        fx::Parsed r = fx::parse(picture(big, n));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.ps->tiff.tiffstart());
        auto props = r.makerprops();
        ASSERT_EQ(props.size(), 2u);
        EXPECT_STREQ(props[0]->name, "NikonColorMode1");
        EXPECT_EQ(props[0]->text, "COLOR");
        EXPECT_STREQ(props[1]->name, "NikonFocusDist");
        EXPECT_EQ(props[1]->text, "x1.5 m");
    }
}

// A second IFD is linked through the first one's next pointer and holds a white balance that the
// tag table knows. Its absence from the properties shows that the link is not followed, as the tag
// itself would have been named.
TEST(NikonLayout, OnlyTheFirstIfdIsRead) {
    Note n = ownheadernote(false);
    int second = n.addifd();
    n.next(0, second);
    n.ascii(0, 0x0004, "FINE");
    n.ascii(second, 0x0005, "AUTO");
    fx::Parsed r = fx::parse(picture(false, n));
    ASSERT_EQ(r.makerprops().size(), 1u);
    EXPECT_EQ(r.named("NikonWhiteBal"), nullptr);
}

// Notes whose header is wrong: a warning and no maker properties.
TEST(NikonLayout, BadHeadersWarnAndReadNothing) {
    // Builds a raw note from a version, eight header bytes and an IFD that follows at once, which
    // is where the header's offset of 8 points. Working with raw bytes allows headers that the
    // Note class's own tiffheader() would not write.
    auto header = [](uint16_t version, const std::string &tiff) {
        Bytes b = prefix(version);
        b.insert(b.end(), tiff.begin(), tiff.end());
        // Read big-endian: one entry, tag 0x0004, type 2 (ASCII), count 1, a zero value, then a
        // zero link to the next IFD, 18 bytes in all. The fixed order is enough, since the one
        // case that gets as far as the IFD has an MM header.
        Bytes ifd = {0, 1, 0, 4, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};  // one MM entry
        b.insert(b.end(), ifd.begin(), ifd.end());
        return b;
    };
    using namespace std::string_literals;
    // The header strings need the s suffix: they contain NUL bytes, and a conversion from a plain
    // character pointer would stop at the first. Version 0x1002 is 0x0210 with its bytes swapped
    // and must be refused, as the version is big-endian even in little-endian notes. In "II\0\x2A"
    // the number reads as 0x2A00, not 42.
    struct Case {
        const char *what;
        Bytes note;
        const char *err;
    } cases[] = {
        {"version 3.00", header(0x0300, "MM\0\x2A\0\0\0\x08"s),
         "t: Nikon maker note version not supported\n"},
        {"version 0", header(0x0000, "MM\0\x2A\0\0\0\x08"s),
         "t: Nikon maker note version not supported\n"},
        {"version 2.10 little-endian", header(0x1002, "MM\0\x2A\0\0\0\x08"s),
         "t: Nikon maker note version not supported\n"},
        {"mixed byte-order mark", header(0x0210, "MI\0\x2A\0\0\0\x08"s),
         "t: invalid Nikon TIFF header\n"},
        {"no mark", header(0x0200, "\0\0\0\x2A\0\0\0\x08"s), "t: invalid Nikon TIFF header\n"},
        {"43", header(0x0210, "MM\0\x2B\0\0\0\x08"s), "t: invalid Nikon TIFF header\n"},
        {"42 in the other order", header(0x0210, "II\0\x2A\x08\0\0\0"s),
         "t: invalid Nikon TIFF header\n"},
        {"sound header", header(0x0210, "MM\0\x2A\0\0\0\x08"s), ""},
    };
    for (const Case &c : cases)
        for (bool pictbig : {false, true}) {
            SCOPED_TRACE(c.what);
            fx::Parsed r = fx::parse(picture(pictbig, Note::raw(c.note)));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, c.err);
            // The sound header is the control: it differs from the others only in what is being
            // tested, and its single entry must come through. Without it the zero counts could
            // also come from a broken IFD.
            EXPECT_EQ(r.makerprops().size(), *c.err ? 0u : 1u);
        }
}

// The prefix, version and header are compared only where they lie inside
// the data: a note cut short reads as far as it goes.
TEST(NikonLayout, NoteCutInItsHeader) {
    // The limits follow the layout: the prefix with its NUL ends at 6, the version at 8, the TIFF
    // header at 18 (10 + 8), and the entry count at 20. A cut at 6 or 7 leaves no whole version,
    // one from 8 to 17 no whole header, and 18 or 19 no whole count.
    struct Case {
        size_t keep;  // bytes of the note left before the end of the data
        const char *err;
    } cases[] = {
        {0, ""},   // no prefix to compare: a plain IFD, unreadable
        {3, ""},   // "Nik": the same
        {5, ""},   // "Nikon" without its NUL
        {6, "t: Nikon maker note version not supported\n"},
        {7, "t: Nikon maker note version not supported\n"},
        {8, "t: invalid Nikon TIFF header\n"},
        {11, "t: invalid Nikon TIFF header\n"},
        {12, "t: invalid Nikon TIFF header\n"},
        {17, "t: invalid Nikon TIFF header\n"},
        {18, ""},  // header whole, IFD count cut: nothing read
        {19, ""},
    };
    for (bool big : {false, true}) {
        Note n = ownheadernote(big);
        // The note is otherwise sound, so what a case reports comes from the cut alone.
        n.shorts(0, 0x0002, {0, 100});
        fx::Tiff t = picture(big, n);
        Bytes block = fx::exif(t);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << order(big) << " keep " << c.keep);
            // The copy ends exactly at the cut, with nothing from the rest of the picture after
            // it, so the parser's end of data is the end of the shortened note.
            Bytes cut(block.begin(), block.begin() + fx::notestart(t) + c.keep);
            fx::Parsed r = fx::parse(cut);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, c.err);
            EXPECT_TRUE(r.makerprops().empty());
        }
    }
}

// ---------------------------------------------------------------------------
// Checks against the table rows.

TEST(NikonRows, TypeAndCountAreCheckedForEachValue) {
    // Type and count are tested one by one, so a value wrong in both gives two warnings, type
    // first, as the version stored as two LONGs shows. Rows may leave either open: the shooting
    // mode takes any type but only one value, and an unlisted tag is not checked at all.
    struct Case {
        const char *what;
        std::function<void(Note &)> add;
        const char *err;
    } cases[] = {
        {"white balance bias of two values",
         [](Note &n) { n.shorts(0, 0x000B, {0, 0}, TIFF_SSHORT); },
         "t: field count mismatch (NikonWhiteBalBias)\n"},
        {"lens type as SHORT", [](Note &n) { n.shorts(0, 0x0083, {14}); },
         "t: field type mismatch (NikonLensType)\n"},
        {"version as LONG of two", [](Note &n) { n.longs(0, 0x0001, {1, 2}); },
         "t: field type mismatch (NikonVersion)\nt: field count mismatch (NikonVersion)\n"},
        {"shooting mode of any type", [](Note &n) { n.longs(0, 0x0089, {1}); }, ""},
        {"shooting mode of two", [](Note &n) { n.bytes(0, 0x0089, {1, 0}); },
         "t: field count mismatch (NikonShootBrack)\n"},
        {"ASCII of any count", [](Note &n) { n.ascii(0, 0x0095, "OFF"); }, ""},
        {"unlisted tag", [](Note &n) { n.longs(0, 0x0E00, {1, 2, 3}); }, ""},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(c.what);
            Note n = ownheadernote(big);
            c.add(n);
            fx::Parsed r = fx::parse(picture(false, n));
            EXPECT_EQ(r.err, c.err);
            // A mismatch only warns; the property is still made. The formatting tests below depend
            // on this when they store values in the wrong type.
            EXPECT_EQ(r.makerprops().size(), 1u);
        }
}

// Tag 0x0003 is called NikonColorMode1 in the newer set, so the names in the two warnings show
// that the checks used the older table. The quality has the wrong type with the right count, the
// white balance the right type with two values.
TEST(NikonRows, OlderTagsAreCheckedToo) {
    Note n = v1note(false);
    n.longs(0, 0x0003, {5});
    n.shorts(0, 0x0007, {1, 2});
    fx::Parsed r = fx::parse(picture(false, n));
    EXPECT_EQ(r.err,
              "t: field type mismatch (NikonQuality)\nt: field count mismatch (NikonWhiteBal)\n");
}

// Both tag sets must end in the same catch-all row. The property gets no text, so a listing falls
// back on its number, as "Nikon Unknown: 5" shows in the listing test.
TEST(NikonRows, UnlistedTagsAreUnknown) {
    for (bool v1 : {false, true}) {
        Note n = v1 ? v1note(false) : ownheadernote(false);
        n.shorts(0, 0x0E01, {7});
        fx::Parsed r = fx::parse(picture(false, n));
        ASSERT_EQ(r.makerprops().size(), 1u);
        const proprec &p = *r.makerprops()[0];
        EXPECT_STREQ(p.name, "Unknown");
        EXPECT_STREQ(p.descr, "Nikon Unknown");
        EXPECT_EQ(p.level, LEVEL_UNKNOWN);
        EXPECT_FALSE(p.text);
    }
}

// ---------------------------------------------------------------------------
// Formatting rules.  Each case adds one entry to a note and names the
// property's text, level and superseded tag; it runs in every combination
// of picture and note byte order.

struct RuleCase {
    // Shown in the failure trace together with the two byte orders.
    const char *what;
    // Must add exactly one entry, because runrules() requires a single property and compares that
    // one.
    std::function<void(Note &)> add;
    const char *name;
    // nullopt means that the property must have no text at all, which is a different outcome from
    // a text without characters.
    std::optional<std::string> text;
    uint16_t level;
    // The standard tag that the property supersedes, such as 0xA409 for the saturation; 0 when it
    // supersedes none.
    uint16_t overrides = 0;
    const char *err = "";
};

// Entries of one value, given as the bytes of its field in file order.
std::function<void(Note &)> longbytes(uint16_t tag, Bytes b) {
    // The lambda captures the tag and bytes by copy, as it runs long after these arguments are
    // gone. The bytes go into the entry as given, while longs() takes numbers; {0, 2, 0, 0} is
    // therefore the same field in both orders but a different number in each.
    return [tag, b](Note &n) { n.entry(0, tag, TIFF_LONG, 1, b); };
}
std::function<void(Note &)> undefbytes(uint16_t tag, Bytes b) {
    return [tag, b](Note &n) { n.undefined(0, tag, b); };
}
std::function<void(Note &)> onebyte(uint16_t tag, uint8_t b) {
    return [tag, b](Note &n) { n.bytes(0, tag, {b}); };
}
std::function<void(Note &)> asciival(uint16_t tag, std::string s) {
    return [tag, s](Note &n) { n.ascii(0, tag, s); };
}
std::function<void(Note &)> rationalval(uint16_t tag, std::vector<Rat> v) {
    return [tag, v](Note &n) { n.rationals(0, tag, v); };
}

// Notes with a header of their own run in every combination of picture and
// note byte order; the others take the picture's order.
void runrules(const std::vector<RuleCase> &cases, std::function<Note(bool)> makenote,
              bool ownheader = true) {
    // An own-header case runs four times, any other twice. The checks marked ASSERT leave this
    // function at once, so a first missing or extra property also skips the cases that follow it.
    for (const RuleCase &c : cases)
        for (bool pictbig : {false, true})
            for (bool notebig : {false, true}) {
                // A note without its own mark is read in the picture's order, so building it in
                // the other order would make its numbers come out reversed.
                if (!ownheader && pictbig != notebig) continue;
                SCOPED_TRACE(std::string(c.what) + ", picture " + order(pictbig) + ", note " +
                             order(notebig));
                Note n = makenote(notebig);
                c.add(n);
                fx::Parsed r = fx::parse(picture(pictbig, n));
                ASSERT_TRUE(r.ps);
                EXPECT_EQ(r.err, c.err);
                // Guards the index below and also catches a rule that adds or drops a property.
                ASSERT_EQ(r.makerprops().size(), 1u);
                const proprec &p = *r.makerprops()[0];
                EXPECT_STREQ(p.name, c.name);
                EXPECT_EQ(p.text, c.text);
                EXPECT_EQ(p.level, c.level);
                EXPECT_EQ(p.overrides, c.overrides);
            }
}

// Each half of the version is ten times its first byte plus its second, for digits and binary
// alike. The binary {0, 2, 1, 0} gives 2 and 10, so "2.10". For {0x1F, 0xFF, 0xFF, 0xFF} that is
// 310 + 255 = 565 and 2550 + 255 = 2805, and "565.2805" cut to six characters is "565.28".
TEST(NikonRules, Version) {
    runrules(
        {
            {"digits 0210", undefbytes(0x0001, {'0', '2', '1', '0'}), "NikonVersion", "2.10",
             LEVEL_VERBOSE},
            {"digits 0100", undefbytes(0x0001, {'0', '1', '0', '0'}), "NikonVersion", "1.0",
             LEVEL_VERBOSE},
            {"digits 0211", undefbytes(0x0001, {'0', '2', '1', '1'}), "NikonVersion", "2.11",
             LEVEL_VERBOSE},
            {"binary 1.0", undefbytes(0x0001, {0, 1, 0, 0}), "NikonVersion", "1.0",
             LEVEL_VERBOSE},
            {"binary 2.0", undefbytes(0x0001, {0, 2, 0, 0}), "NikonVersion", "2.0",
             LEVEL_VERBOSE},
            {"binary 2.10", undefbytes(0x0001, {0, 2, 1, 0}), "NikonVersion", "2.10",
             LEVEL_VERBOSE},
            {"binary largest is cut to six", undefbytes(0x0001, {0x1F, 0xFF, 0xFF, 0xFF}),
             "NikonVersion", "565.28", LEVEL_VERBOSE},
            {"blanks count as digits", undefbytes(0x0001, {' ', '2', ' ', '1'}), "NikonVersion",
             "2.1", LEVEL_VERBOSE},
            // A wider type keeps the digit reading of its field bytes.
            {"LONG", longbytes(0x0001, {0, 2, 0, 0}), "NikonVersion", "0.0", LEVEL_VERBOSE, 0,
             "t: field type mismatch (NikonVersion)\nt: field count mismatch (NikonVersion)\n"},
        },
        [](bool big) { return ownheadernote(big); });
}

// The speed is the second of the two values, so {100, 0} reads as 0. A speed used of 0 keeps its
// text but drops to LEVEL_VERBOSE. The value 65535 shows that the number is taken as unsigned.
TEST(NikonRules, IsoSpeeds) {
    runrules(
        {
            {"used", [](Note &n) { n.shorts(0, 0x0002, {0, 200}); }, "NikonISOUsed", "200",
             LEVEL_IMAGE},
            {"used 0", [](Note &n) { n.shorts(0, 0x0002, {0, 0}); }, "NikonISOUsed", "0",
             LEVEL_VERBOSE},
            {"first value ignored", [](Note &n) { n.shorts(0, 0x0002, {100, 0}); },
             "NikonISOUsed", "0", LEVEL_VERBOSE},
            {"requested", [](Note &n) { n.shorts(0, 0x0013, {0, 65535}); }, "NikonISOReq",
             "65535", LEVEL_IMAGE},
        },
        [](bool big) { return ownheadernote(big); });
}

// The first byte is a two's complement number divided by six and printed with one decimal: 0xF6 is
// -10, and -10/6 gives -1.7. The extremes are 0x7F, 127/6 = 21.2, and 0x80, -128/6 = -21.3. The
// LONG 0xFA000000 must give -1.0 in both orders, although in a little-endian note its 0xFA is the
// last byte of the field.
TEST(NikonRules, FlashCompensationsAreSignedSixthsOfTheFirstByte) {
    runrules(
        {
            {"0xFA", undefbytes(0x0012, {0xFA, 1, 6, 0}), "NikonFlashComp", "-1.0 EV",
             LEVEL_IMAGE},
            {"0xF6", undefbytes(0x0012, {0xF6, 1, 6, 0}), "NikonFlashComp", "-1.7 EV",
             LEVEL_IMAGE},
            {"0x06", undefbytes(0x0012, {0x06, 0, 0, 0}), "NikonFlashComp", "1.0 EV",
             LEVEL_IMAGE},
            {"0x7F", undefbytes(0x0012, {0x7F, 0, 0, 0}), "NikonFlashComp", "21.2 EV",
             LEVEL_IMAGE},
            {"0x80", undefbytes(0x0012, {0x80, 0, 0, 0}), "NikonFlashComp", "-21.3 EV",
             LEVEL_IMAGE},
            {"padding ignored", undefbytes(0x0012, {0, 1, 6, 0}), "NikonFlashComp", "0.0 EV",
             LEVEL_IMAGE},
            {"bracket", undefbytes(0x0018, {0x03, 0, 0, 0}), "NikonFlashBrackComp", "0.5 EV",
             LEVEL_IMAGE},
            {"bracket negative", undefbytes(0x0018, {0xFD, 0, 0, 0}), "NikonFlashBrackComp",
             "-0.5 EV", LEVEL_IMAGE},
            // A number stored wide: its most significant byte.
            {"LONG", [](Note &n) { n.longs(0, 0x0012, {0xFA000000}); }, "NikonFlashComp",
             "-1.0 EV", LEVEL_IMAGE, 0,
             "t: field type mismatch (NikonFlashComp)\nt: field count mismatch (NikonFlashComp)\n"},
        },
        [](bool big) { return ownheadernote(big); });
}

// The value is a signed fraction printed with one decimal, so -1/3 becomes -0.3. A non-zero number
// over zero becomes n/a and drops to LEVEL_VERBOSE. The rule applies to the signed type alone: the
// unsigned 1/3 is left with the text the general parser gave it.
TEST(NikonRules, AeBracketCompensation) {
    runrules(
        {
            {"-1/3", [](Note &n) { n.srationals(0, 0x0019, {{-1, 3}}); }, "NikonAEBrackComp",
             "-0.3 EV", LEVEL_IMAGE},
            {"2/1", [](Note &n) { n.srationals(0, 0x0019, {{2, 1}}); }, "NikonAEBrackComp",
             "2.0 EV", LEVEL_IMAGE},
            {"over zero", [](Note &n) { n.srationals(0, 0x0019, {{-1, 0}}); },
             "NikonAEBrackComp", "n/a", LEVEL_VERBOSE},
            // 0/0 counts as 0, as in the standard values.
            {"0/0", [](Note &n) { n.srationals(0, 0x0019, {{0, 0}}); }, "NikonAEBrackComp",
             "0.0 EV", LEVEL_IMAGE},
            {"stored unsigned keeps its text", rationalval(0x0019, {{1, 3}}),
             "NikonAEBrackComp", "1/3", LEVEL_IMAGE, 0,
             "t: field type mismatch (NikonAEBrackComp)\n"},
        },
        [](bool big) { return ownheadernote(big); });
}

// The series comes from one byte, 0x0E or 0x06, and other values read "Unknown" at an unchanged
// level. A wide number is judged by its top byte: 0x0E000000 as a LONG is a G lens, while the
// SHORT 14 is 0x0000000E in 32 bits and its top byte is 0.
TEST(NikonRules, LensTypeIsTheFirstByte) {
    runrules(
        {
            {"G", onebyte(0x0083, 0x0E), "NikonLensType", "Nikon G Series", LEVEL_IMAGE},
            {"D", onebyte(0x0083, 0x06), "NikonLensType", "Nikon D Series", LEVEL_IMAGE},
            {"other", onebyte(0x0083, 0x02), "NikonLensType", "Unknown", LEVEL_IMAGE},
            {"LONG", [](Note &n) { n.longs(0, 0x0083, {0x0E000000}); }, "NikonLensType",
             "Nikon G Series", LEVEL_IMAGE, 0, "t: field type mismatch (NikonLensType)\n"},
            // A single SHORT holds 16 bits: its most significant byte is 0.
            {"SHORT", [](Note &n) { n.shorts(0, 0x0083, {14}); }, "NikonLensType", "Unknown",
             LEVEL_IMAGE, 0, "t: field type mismatch (NikonLensType)\n"},
        },
        [](bool big) { return ownheadernote(big); });
}

// Every range the rule writes supersedes the standard lens specification
// (0xA432); "n/a" and a value too short for the rule supersede nothing.
TEST(NikonRules, LensRange) {
    runrules(
        {
            {"zoom", rationalval(0x0084, {{18, 1}, {70, 1}, {35, 10}, {45, 10}}),
             "NikonLensRange", "18.0 - 70.0 mm; f/3.5 - f/4.5", LEVEL_IMAGE, 0xA432},
            {"prime", rationalval(0x0084, {{50, 1}, {50, 1}, {14, 10}, {14, 10}}),
             "NikonLensRange", "50.0 mm; f/1.4", LEVEL_IMAGE, 0xA432},
            {"prime, two apertures", rationalval(0x0084, {{50, 1}, {50, 1}, {14, 10}, {16, 10}}),
             "NikonLensRange", "50.0 mm; f/1.4 - f/1.6", LEVEL_IMAGE, 0xA432},
            {"zoom, one aperture", rationalval(0x0084, {{17, 1}, {35, 1}, {28, 10}, {28, 10}}),
             "NikonLensRange", "17.0 - 35.0 mm; f/2.8", LEVEL_IMAGE, 0xA432},
            // Equal means equal numerators and equal denominators.
            {"same length written twice", rationalval(0x0084, {{50, 1}, {100, 2}, {2, 1}, {4, 2}}),
             "NikonLensRange", "50.0 - 50.0 mm; f/2.0 - f/2.0", LEVEL_IMAGE, 0xA432},
            {"over zero", rationalval(0x0084, {{18, 1}, {70, 1}, {35, 10}, {45, 0}}),
             "NikonLensRange", "n/a", LEVEL_VERBOSE},
            {"0/0 counts as 0", rationalval(0x0084, {{0, 0}, {70, 1}, {35, 10}, {45, 10}}),
             "NikonLensRange", "0.0 - 70.0 mm; f/3.5 - f/4.5", LEVEL_IMAGE, 0xA432},
            {"cut to 30 characters",
             rationalval(0x0084, {{10000, 1}, {20000, 1}, {1000, 1}, {2000, 1}}),
             "NikonLensRange", "10000.0 - 20000.0 mm; f/1000.0", LEVEL_IMAGE, 0xA432},
            // Fewer than four rationals keep the generic text of the first.
            {"one rational", rationalval(0x0084, {{18, 1}}), "NikonLensRange", "18",
             LEVEL_IMAGE, 0, "t: field count mismatch (NikonLensRange)\n"},
        },
        [](bool big) { return ownheadernote(big); });
}

// Both rules print the fraction with an x in front but treat special values differently. Equal
// numerator and denominator, or a zero denominator, give n/a for the distance and "None" for the
// zoom. A zero numerator is a real distance, x0.0 m, yet means no zoom. All the special outcomes
// except that distance drop to LEVEL_VERBOSE.
TEST(NikonRules, FocusDistanceAndDigitalZoom) {
    runrules(
        {
            {"distance", rationalval(0x0085, {{3, 2}}), "NikonFocusDist", "x1.5 m", LEVEL_IMAGE},
            {"distance 0", rationalval(0x0085, {{0, 5}}), "NikonFocusDist", "x0.0 m",
             LEVEL_IMAGE},
            {"distance n = d", rationalval(0x0085, {{7, 7}}), "NikonFocusDist", "n/a",
             LEVEL_VERBOSE},
            {"distance 0/0", rationalval(0x0085, {{0, 0}}), "NikonFocusDist", "n/a",
             LEVEL_VERBOSE},
            {"distance over zero", rationalval(0x0085, {{5, 0}}), "NikonFocusDist", "n/a",
             LEVEL_VERBOSE},
            {"zoom", rationalval(0x0086, {{3, 2}}), "NikonDigiZoom", "x1.5", LEVEL_IMAGE},
            {"zoom n = d", rationalval(0x0086, {{100, 100}}), "NikonDigiZoom", "None",
             LEVEL_VERBOSE},
            {"zoom 0", rationalval(0x0086, {{0, 100}}), "NikonDigiZoom", "None", LEVEL_VERBOSE},
            {"zoom over zero", rationalval(0x0086, {{2, 0}}), "NikonDigiZoom", "None",
             LEVEL_VERBOSE},
            // Stored signed: the generic text stays.
            {"zoom signed", [](Note &n) { n.srationals(0, 0x0086, {{3, 2}}); }, "NikonDigiZoom",
             "1.5", LEVEL_IMAGE, 0, "t: field type mismatch (NikonDigiZoom)\n"},
        },
        [](bool big) { return ownheadernote(big); });
}

// Only 9 and 0 have names. Unlike the lens type, a SHORT is matched here by its whole value, so 9
// stored as a SHORT still reads "Fired" where the lens type's 14 became "Unknown". The level stays
// LEVEL_VERBOSE in each case.
TEST(NikonRules, FlashUsedIsTheFirstByte) {
    runrules(
        {
            {"fired", onebyte(0x0087, 9), "NikonFlashUsed", "Fired", LEVEL_VERBOSE},
            {"no", onebyte(0x0087, 0), "NikonFlashUsed", "No", LEVEL_VERBOSE},
            {"other", onebyte(0x0087, 3), "NikonFlashUsed", "Unknown", LEVEL_VERBOSE},
            {"undefined", undefbytes(0x0087, {9}), "NikonFlashUsed", "Fired", LEVEL_VERBOSE, 0,
             "t: field type mismatch (NikonFlashUsed)\n"},
            // A SHORT is found by its value, as the table lookup does.
            {"SHORT", [](Note &n) { n.shorts(0, 0x0087, {9}); }, "NikonFlashUsed", "Fired",
             LEVEL_VERBOSE, 0, "t: field type mismatch (NikonFlashUsed)\n"},
        },
        [](bool big) { return ownheadernote(big); });
}

// If only the point is set, the text is the point's name alone; a further part brings the area
// mode in front. In the LONG 0x00010002 the selected point is 1, Top, and the focused one 2,
// Bottom, so both are named; in 0x01030003 both are 3 and "Left" is printed once. Area 7 and point
// 9 are not in the tables and read "Unknown" each.
TEST(NikonRules, AutoFocus) {
    runrules(
        {
            // Stored bytes: area mode, selected point, mask of focused points.
            {"one position", undefbytes(0x0088, {0, 1, 0, 0}), "NikonAutoFocus", "Top",
             LEVEL_IMAGE},
            {"centre", undefbytes(0x0088, {0, 0, 0, 0}), "NikonAutoFocus", "Center",
             LEVEL_IMAGE},
            {"single area with mask", undefbytes(0x0088, {0, 0, 0, 1}), "NikonAutoFocus",
             "Single Area, Center", LEVEL_IMAGE},
            {"dynamic area", undefbytes(0x0088, {1, 2, 0, 4}), "NikonAutoFocus",
             "Dynamic Area, Bottom", LEVEL_IMAGE},
            {"closest subject", undefbytes(0x0088, {2, 4, 0x10, 0}), "NikonAutoFocus",
             "Closest Subject, Right", LEVEL_IMAGE},
            {"unlisted", undefbytes(0x0088, {7, 9, 0, 0}), "NikonAutoFocus",
             "Unknown, Unknown", LEVEL_IMAGE},
            // A number stored wide: its bytes from the most significant.
            {"LONG selected and focused", [](Note &n) { n.longs(0, 0x0088, {0x00010002}); },
             "NikonAutoFocus", "Single Area, Top Selected, Bottom Focused", LEVEL_IMAGE, 0,
             "t: field type mismatch (NikonAutoFocus)\nt: field count mismatch "
             "(NikonAutoFocus)\n"},
            {"LONG one point", [](Note &n) { n.longs(0, 0x0088, {0x01030003}); },
             "NikonAutoFocus", "Dynamic Area, Left", LEVEL_IMAGE, 0,
             "t: field type mismatch (NikonAutoFocus)\nt: field count mismatch "
             "(NikonAutoFocus)\n"},
            {"LONG one position", [](Note &n) { n.longs(0, 0x0088, {0x00000400}); },
             "NikonAutoFocus", "Right", LEVEL_IMAGE, 0,
             "t: field type mismatch (NikonAutoFocus)\nt: field count mismatch "
             "(NikonAutoFocus)\n"},
        },
        [](bool big) { return ownheadernote(big); });
}

TEST(NikonRules, AutoFocusOverwritingATextSaysSo) {
    for (bool big : {false, true}) {
        // Stored as ASCII it has a text already; only the one-position form says so.
        Note one = ownheadernote(big);
        // The explicit length of 4 is needed: the value starts with a NUL, and a string built from
        // the pointer alone would be empty.
        one.asciiraw(0, 0x0088, std::string("\0\3\0\0", 4));
        fx::Parsed r = fx::parse(picture(false, one));
        ASSERT_EQ(r.makerprops().size(), 1u);
        EXPECT_EQ(r.makerprops()[0]->text, "Left");
        EXPECT_EQ(r.out, "err, hello?  overwriting?\n");

        Note two = ownheadernote(big);
        // Area mode 1 takes the two-part form, which replaces the existing text without the
        // message.
        two.asciiraw(0, 0x0088, std::string("\1\3\0\0", 4));
        // The new result replaces the old one, so property pointers must be fetched again with
        // makerprops() and not kept from the parse before.
        r = fx::parse(picture(false, two));
        EXPECT_EQ(r.makerprops()[0]->text, "Dynamic Area, Left");
        EXPECT_EQ(r.out, "");

        Note plain = ownheadernote(big);
        // The same bytes as in the first note, stored as UNDEFINED: the property has no text
        // beforehand, so nothing is overwritten and nothing is printed.
        plain.undefined(0, 0x0088, {0, 3, 0, 0});
        r = fx::parse(picture(false, plain));
        EXPECT_EQ(r.out, "");
    }
}

TEST(NikonRules, ShootingAndBracketingMode) {
    runrules(
        {
            {"byte 0x11", onebyte(0x0089, 0x11), "NikonShootBrack", "Continuous/On",
             LEVEL_IMAGE},
            {"byte 0x52", onebyte(0x0089, 0x52), "NikonShootBrack", "Timer/On, White Balance",
             LEVEL_IMAGE},
            {"byte 0x04", onebyte(0x0089, 0x04), "NikonShootBrack", "Single Frame/Off",
             LEVEL_IMAGE},
            // Texts hold 30 characters.
            // The longest form, once cut to 30 characters.
            {"byte 0x43", onebyte(0x0089, 0x43), "NikonShootBrack",
             "Remote Timer/Off, White Balance", LEVEL_IMAGE},
            {"SHORT 1", [](Note &n) { n.shorts(0, 0x0089, {1}); }, "NikonShootBrack",
             "Continuous/Off", LEVEL_IMAGE},
            {"SHORT 2", [](Note &n) { n.shorts(0, 0x0089, {2}); }, "NikonShootBrack",
             "Timer/Off", LEVEL_IMAGE},
            {"SHORT 49", [](Note &n) { n.shorts(0, 0x0089, {49}); }, "NikonShootBrack",
             "Continuous/On", LEVEL_IMAGE},
            {"LONG", [](Note &n) { n.longs(0, 0x0089, {0x51}); }, "NikonShootBrack",
             "Continuous/On, White Balance", LEVEL_IMAGE},
            {"undefined", undefbytes(0x0089, {0x12}), "NikonShootBrack", "Timer/On",
             LEVEL_IMAGE},
        },
        [](bool big) { return ownheadernote(big); });
}

// A single BYTE sits at the start of its four-byte field, which as one big-endian number would be
// 0x11000000. The property's value must be 0x11 in both orders, so code that reads it afterwards
// need not know the note's order.
TEST(NikonRules, ShootingModeValueBecomesTheMode) {
    for (bool big : {false, true}) {
        Note n = ownheadernote(big);
        n.bytes(0, 0x0089, {0x11});
        fx::Parsed r = fx::parse(picture(false, n));
        ASSERT_EQ(r.makerprops().size(), 1u);
        EXPECT_EQ(r.makerprops()[0]->rawval, 0x11u);
    }
}

TEST(NikonRules, ColorModeSaturationAndSerial) {
    runrules(
        {
            {"MODE1a", asciival(0x008D, "MODE1a"), "NikonColorMode2", "Portrait sRGB",
             LEVEL_IMAGE},
            {"MODE2", asciival(0x008D, "MODE2  "), "NikonColorMode2", "Adobe RGB", LEVEL_IMAGE},
            {"MODE3a", asciival(0x008D, "MODE3a"), "NikonColorMode2", "Landscape sRGB",
             LEVEL_IMAGE},
            {"MODE3", asciival(0x008D, "MODE3"), "NikonColorMode2", "MODE3", LEVEL_IMAGE},
            {"saturation 0", [](Note &n) { n.shorts(0, 0x0094, {0}, TIFF_SSHORT); },
             "NikonSaturate", "Normal", LEVEL_IMAGE, 0xA409},
            {"saturation -3 as SLONG",
             [](Note &n) { n.longs(0, 0x0094, {0xFFFFFFFD}, TIFF_SLONG); },
             "NikonSaturate", "Black & White", LEVEL_IMAGE, 0xA409,
             "t: field type mismatch (NikonSaturate)\n"},
            {"saturation -3 as SSHORT",
             [](Note &n) { n.shorts(0, 0x0094, {65533}, TIFF_SSHORT); },
             "NikonSaturate", std::nullopt, LEVEL_VERBOSE},
            {"saturation 1", [](Note &n) { n.shorts(0, 0x0094, {1}, TIFF_SSHORT); },
             "NikonSaturate", std::nullopt, LEVEL_VERBOSE},
            {"saturation 2", asciival(0x00AA, "ENHANCED"), "NikonSaturate2", "ENHANCED",
             LEVEL_IMAGE, 0xA409},
            {"white balance", asciival(0x0005, "AUTO"), "NikonWhiteBal", "AUTO", LEVEL_IMAGE,
             0xA403},
            // A serial that says something supersedes the standard body
            // serial number (0xA431); a blank one does not.
            {"serial NO=", asciival(0x00A0, "NO=  1234567"), "NikonSerial", "1234567",
             LEVEL_CAMERA, 0xA431},
            {"serial leading blanks", asciival(0x00A0, "  12 34"), "NikonSerial", "12 34",
             LEVEL_CAMERA, 0xA431},
            {"serial without the blank", asciival(0x00A0, "NO=123"), "NikonSerial", "NO=123",
             LEVEL_CAMERA, 0xA431},
            {"serial all blanks", asciival(0x00A0, "      "), "NikonSerial", "", LEVEL_VERBOSE},
        },
        [](bool big) { return ownheadernote(big); });
}

// Several tags mean something else here than in the newer set: 0x0005 is the image adjustment, not
// the white balance. The zoom rule differs as well: 100/100 prints x1.0 instead of "None", and a
// zero denominator leaves "Infinite" instead of "None". Tag 0x0001 has no row in this set, so even
// valid version digits stay unknown.
TEST(NikonRules, OlderTagSet) {
    runrules(
        {
            {"quality", [](Note &n) { n.shorts(0, 0x0003, {12}); }, "NikonQuality",
             "UXGA Fine", LEVEL_IMAGE},
            {"colour", [](Note &n) { n.shorts(0, 0x0004, {2}); }, "NikonColor", "Monochrome",
             LEVEL_IMAGE},
            {"adjustment", [](Note &n) { n.shorts(0, 0x0005, {3}); }, "NikonImgAdjust",
             "Contrast(+)", LEVEL_IMAGE},
            {"sensitivity", [](Note &n) { n.shorts(0, 0x0006, {5}); }, "NikonCCDSensitive",
             "ISO 100", LEVEL_IMAGE},
            {"white balance", [](Note &n) { n.shorts(0, 0x0007, {6}); }, "NikonWhiteBal",
             "Speedlight", LEVEL_IMAGE},
            {"white balance unlisted", [](Note &n) { n.shorts(0, 0x0007, {7}); },
             "NikonWhiteBal", "Unknown", LEVEL_IMAGE},
            {"adapter", [](Note &n) { n.shorts(0, 0x000B, {2}); }, "NikonAdapter", "Fisheye",
             LEVEL_IMAGE},
            {"focus", rationalval(0x0008, {{8, 10}}), "NikonFocus", "0.8", LEVEL_UNKNOWN},
            {"zoom", rationalval(0x000A, {{3, 2}}), "NikonDigiZoom", "x1.5", LEVEL_IMAGE},
            {"zoom 0", rationalval(0x000A, {{0, 100}}), "NikonDigiZoom", "None", LEVEL_VERBOSE},
            {"zoom 1", rationalval(0x000A, {{100, 100}}), "NikonDigiZoom", "x1.0", LEVEL_IMAGE},
            // A zoom over zero keeps the generic text.
            {"zoom over zero", rationalval(0x000A, {{5, 0}}), "NikonDigiZoom", "Infinite",
             LEVEL_IMAGE},
            // The newer set's rules do not apply to the older tags.
            {"no version rule", undefbytes(0x0001, {'0', '2', '1', '0'}), "Unknown",
             std::nullopt, LEVEL_UNKNOWN},
        },
        [](bool big) { return v1note(big); }, false);
}

// A sample of three rules is enough to show which set applies to a note without a prefix. A zoom
// of 0/100 reads "None" in both sets, but tag 0x0086 belongs to the newer one.
TEST(NikonRules, PlainNoteUsesTheNewerRules) {
    runrules(
        {
            {"version", undefbytes(0x0001, {0, 1, 0, 0}), "NikonVersion", "1.0", LEVEL_VERBOSE},
            {"auto focus", undefbytes(0x0088, {0, 2, 0, 0}), "NikonAutoFocus", "Bottom",
             LEVEL_IMAGE},
            {"digital zoom", rationalval(0x0086, {{0, 100}}), "NikonDigiZoom", "None",
             LEVEL_VERBOSE},
        },
        [](bool big) { return plainnote(big); }, false);
}

// A rational value outside the data has no text, and the rules that read
// rationals leave it alone.
TEST(NikonRules, RationalsOutsideTheDataAreNotRead) {
    for (uint16_t tag : {0x0019, 0x0084, 0x0085, 0x0086}) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << tag);
            Note n = ownheadernote(big);
            // Type and count are chosen to agree with each tag's row, so the offset is the only
            // thing out of order. Four rationals take 32 bytes, and 0xFFFFFFF0 + 32 passes the
            // 32-bit limit: a bounds check that adds in 32 bits would see an end of 0x10 and
            // accept it.
            n.rawentry(0, tag, tag == 0x0019 ? TIFF_SRATIONAL : TIFF_RATIONAL,
                       tag == 0x0084 ? 4 : 1, 0xFFFFFFF0);
            fx::Parsed r = fx::parse(picture(false, n));
            ASSERT_EQ(r.makerprops().size(), 1u);
            EXPECT_FALSE(r.makerprops()[0]->text);
            // The rules that turn a value into n/a or "None" also lower its level. An unchanged
            // level shows that they did not run.
            EXPECT_EQ(r.makerprops()[0]->level, LEVEL_IMAGE);
        }
    }
    // The older set has a zoom rule of its own, so it needs its own check.
    Note n = v1note(false);
    n.rawentry(0, 0x000A, TIFF_RATIONAL, 1, 0xFFFFFFF0);
    fx::Parsed r = fx::parse(picture(false, n));
    ASSERT_EQ(r.makerprops().size(), 1u);
    EXPECT_FALSE(r.makerprops()[0]->text);
}

// A lens range whose last rational passes the end of the data is not read.
TEST(NikonRules, LensRangeRunningPastTheDataIsNotRead) {
    Note n = ownheadernote(false);
    n.rationals(0, 0x0084, {{18, 1}, {70, 1}, {35, 10}, {45, 10}});
    fx::Tiff t = picture(false, n);
    Bytes block = fx::exif(t);
    // The range is the note's last value: drop its last byte.
    block.resize(fx::notestart(t) + n.size() - 1);
    fx::Parsed r = fx::parse(block);
    ASSERT_EQ(r.makerprops().size(), 1u);
    EXPECT_FALSE(r.makerprops()[0]->text);
}

// ---------------------------------------------------------------------------
// The later bodies' tags.

// A record of `size` bytes: the version's characters, then zeros, with the
// given bytes placed at their offsets.
Bytes record(const std::string &version, size_t size,
             const std::vector<std::pair<size_t, Bytes>> &at = {}) {
    Bytes b(size, 0);
    std::copy(version.begin(), version.end(), b.begin());
    for (const auto &[off, bytes] : at) std::copy(bytes.begin(), bytes.end(), b.begin() + off);
    return b;
}
Bytes chars(const std::string &s) { return Bytes(s.begin(), s.end()); }

// A Picture Control record of 58 bytes, as the corpus stores it: the name
// after the version (four bytes further from version "03"), the base's
// name after it.
Bytes pictcontrol(const std::string &version, const std::string &name, const std::string &base,
                  size_t size = 58) {
    const size_t at = version.rfind("03", 0) == 0 ? 8 : 4;
    return record(version, size, {{at, chars(name)}, {at + 20, chars(base)}});
}

TEST(NikonRules, LaterPlainTags) {
    runrules(
        {
            {"second serial", asciival(0x001D, "3105364"), "NikonSerial2", "3105364",
             LEVEL_CAMERA, 0xA431},
            {"second serial blank", asciival(0x001D, "   "), "NikonSerial2", "", LEVEL_VERBOSE},
            {"colour space sRGB", [](Note &n) { n.shorts(0, 0x001E, {1}); }, "NikonColorSpace",
             "sRGB", LEVEL_VERBOSE},
            {"colour space BT.2100", [](Note &n) { n.shorts(0, 0x001E, {4}); },
             "NikonColorSpace", "BT.2100", LEVEL_VERBOSE},
            {"colour space unlisted", [](Note &n) { n.shorts(0, 0x001E, {3}); },
             "NikonColorSpace", "Unknown", LEVEL_VERBOSE},
            {"colour space as LONG is still looked up", [](Note &n) { n.longs(0, 0x001E, {2}); },
             "NikonColorSpace", "Adobe RGB", LEVEL_VERBOSE, 0,
             "t: field type mismatch (NikonColorSpace)\n"},
            {"D-Lighting off", [](Note &n) { n.shorts(0, 0x0022, {0}); }, "NikonADLighting",
             "Off", LEVEL_IMAGE},
            {"D-Lighting extra high 4", [](Note &n) { n.shorts(0, 0x0022, {11}); },
             "NikonADLighting", "Extra High 4", LEVEL_IMAGE},
            {"D-Lighting auto", [](Note &n) { n.shorts(0, 0x0022, {65535}); },
             "NikonADLighting", "Auto", LEVEL_IMAGE},
            {"D-Lighting unlisted", [](Note &n) { n.shorts(0, 0x0022, {2}); },
             "NikonADLighting", "Unknown", LEVEL_IMAGE},
            {"high ISO NR off", [](Note &n) { n.shorts(0, 0x00B1, {0}); }, "NikonHighISONR",
             "Off", LEVEL_IMAGE},
            {"high ISO NR medium low", [](Note &n) { n.shorts(0, 0x00B1, {3}); },
             "NikonHighISONR", "Medium Low", LEVEL_IMAGE},
            {"high ISO NR unlisted", [](Note &n) { n.shorts(0, 0x00B1, {7}); },
             "NikonHighISONR", "Unknown", LEVEL_IMAGE},
            {"image stabilisation", asciival(0x00AC, "VR-ON "), "NikonImageStab", "VR-ON",
             LEVEL_IMAGE},
            // Texts that cannot be read are unsupported.
            {"second serial outside the data",
             [](Note &n) { n.rawentry(0, 0x001D, TIFF_ASCII, 8, 0xFFFFFFF0); }, "NikonSerial2",
             std::nullopt, LEVEL_UNKNOWN},
            {"image stabilisation undefined", undefbytes(0x00AC, chars("VR-ON")),
             "NikonImageStab", std::nullopt, LEVEL_UNKNOWN, 0,
             "t: field type mismatch (NikonImageStab)\n"},
        },
        [](bool big) { return ownheadernote(big); });
}

TEST(NikonRules, VibrationReductionRecord) {
    runrules(
        {
            {"on", undefbytes(0x001F, record("0100", 8, {{4, {1}}})), "NikonVRInfo", "On",
             LEVEL_IMAGE},
            {"off", undefbytes(0x001F, record("0100", 8, {{4, {2}}})), "NikonVRInfo", "Off",
             LEVEL_IMAGE},
            {"n/a", undefbytes(0x001F, record("0100", 8)), "NikonVRInfo", "n/a", LEVEL_IMAGE},
            // Any version of four digits, five bytes at least.
            {"five bytes, unlisted", undefbytes(0x001F, record("0207", 5, {{4, {9}}})),
             "NikonVRInfo", "Unknown", LEVEL_IMAGE},
            {"prefix not digits", undefbytes(0x001F, record("01x0", 8, {{4, {1}}})),
             "NikonVRInfo", std::nullopt, LEVEL_UNKNOWN},
            {"version alone", undefbytes(0x001F, chars("0100")), "NikonVRInfo", std::nullopt,
             LEVEL_UNKNOWN},
            {"stored as SHORTs", [](Note &n) { n.shorts(0, 0x001F, {0x3031, 0x3030, 1}); },
             "NikonVRInfo", std::nullopt, LEVEL_UNKNOWN, 0,
             "t: field type mismatch (NikonVRInfo)\n"},
            {"outside the data",
             [](Note &n) { n.rawentry(0, 0x001F, TIFF_UNDEFINED, 8, 0xFFFFFFF0); },
             "NikonVRInfo", std::nullopt, LEVEL_UNKNOWN},
        },
        [](bool big) { return ownheadernote(big); });
}

TEST(NikonRules, PictureControlRecord) {
    for (uint16_t tag : {0x0023, 0x00BD}) {
        SCOPED_TRACE(testing::Message() << std::hex << tag);
        runrules(
            {
                {"version 0100", undefbytes(tag, pictcontrol("0100", "STANDARD", "STANDARD")),
                 "NikonPictControl", "STANDARD", LEVEL_IMAGE},
                // Printed as stored; blanks at the end go as in ASCII values.
                {"version 0300", undefbytes(tag, pictcontrol("0300", "VIVID   ", "VIVID")),
                 "NikonPictControl", "VIVID", LEVEL_IMAGE},
                {"control characters", undefbytes(tag, pictcontrol("0100", "MY\tPC", "")),
                 "NikonPictControl", "MY_PC", LEVEL_IMAGE},
                {"name of 20 characters",
                 undefbytes(tag, pictcontrol("0100", "ABCDEFGHIJKLMNOPQRST", "NEUTRAL")),
                 "NikonPictControl", "ABCDEFGHIJKLMNOPQRST", LEVEL_IMAGE},
                {"blank name", undefbytes(tag, pictcontrol("0100", "  ", "NEUTRAL")),
                 "NikonPictControl", "", LEVEL_VERBOSE},
                {"record ending with the name",
                 undefbytes(tag, pictcontrol("0100", "STANDARD", "", 24)), "NikonPictControl",
                 "STANDARD", LEVEL_IMAGE},
                {"record cut in the name", undefbytes(tag, pictcontrol("0100", "STANDARD", "", 23)),
                 "NikonPictControl", std::nullopt, LEVEL_UNKNOWN},
                {"version 0300 cut in the name",
                 undefbytes(tag, pictcontrol("0300", "STANDARD", "", 27)), "NikonPictControl",
                 std::nullopt, LEVEL_UNKNOWN},
                {"prefix not digits", undefbytes(tag, pictcontrol("0A00", "STANDARD", "")),
                 "NikonPictControl", std::nullopt, LEVEL_UNKNOWN},
            },
            [](bool big) { return ownheadernote(big); });
    }
}

// The children a record gives, in list order: name, description, level
// and text of each.
struct Child {
    std::string name, descr;
    uint16_t level;
    std::string text;
    bool operator==(const Child &o) const {
        return name == o.name && descr == o.descr && level == o.level && text == o.text;
    }
};
std::ostream &operator<<(std::ostream &os, const Child &c) {
    return os << c.name << " [" << c.descr << "] " << c.level << " [" << c.text << "]";
}

TEST(NikonRecords, ChildrenOfTheRecords) {
    const Child base{"NikonPictBase", "Picture Control Base", LEVEL_VERBOSE, "STANDARD"};
    auto focus = [](const char *t) {
        return Child{"NikonLensFocus", "Lens Focus Distance", LEVEL_IMAGE, t};
    };
    auto af = [](const char *method, const char *area, const char *primary) {
        return std::vector<Child>{
            {"NikonAFMethod", "AF Detection Method", LEVEL_IMAGE, method},
            {"NikonAFArea", "AF Area Mode", LEVEL_IMAGE, area},
            {"NikonAFPrimary", "Primary AF Point", LEVEL_IMAGE, primary},
        };
    };
    // AF info 2: method, area, grid and point in bytes 4 to 7.
    auto afinfo = [](uint8_t method, uint8_t area, uint8_t grid, uint8_t point) {
        return undefbytes(0x00B7, record("0100", 30, {{4, {method, area, grid, point}}}));
    };
    struct Case {
        const char *what;
        std::function<void(Note &)> add;
        std::vector<Child> children;
    } cases[] = {
        {"Picture Control base", undefbytes(0x0023, pictcontrol("0100", "VIVID", "STANDARD")),
         {base}},
        {"Picture Control base, version 0300",
         undefbytes(0x00BD, pictcontrol("0300", "MINE", "STANDARD ")), {base}},
        {"Picture Control base blank", undefbytes(0x0023, pictcontrol("0100", "VIVID", " ")), {}},
        {"Picture Control base cut", undefbytes(0x0023, pictcontrol("0100", "VIVID", "X", 43)),
         {}},
        {"lens data focus at infinity", undefbytes(0x0098, record("0101", 31)), {focus("inf")}},
        {"lens data focus 80", undefbytes(0x0098, record("0101", 31, {{9, {80}}})),
         {focus("1.00 m")}},
        {"lens data focus 72", undefbytes(0x0098, record("0101", 31, {{9, {72}}})),
         {focus("0.63 m")}},
        {"lens data focus 255", undefbytes(0x0098, record("0101", 10, {{9, {255}}})),
         {focus("23713.74 m")}},
        {"lens data cut before the focus", undefbytes(0x0098, record("0101", 9)), {}},
        {"lens data enciphered", undefbytes(0x0098, record("0204", 33, {{9, {80}}})), {}},
        {"lens data 0100", undefbytes(0x0098, record("0100", 20, {{9, {80}}})), {}},
        {"AF contrast detect", afinfo(1, 2, 2, 1),
         af("Contrast Detect", "Contrast-detect (wide area)", "Center")},
        {"AF phase detect", afinfo(0, 2, 1, 1),
         af("Phase Detect", "Dynamic Area (closest subject)", "C6 (Center)")},
        {"AF hybrid, shared area code", afinfo(2, 197, 3, 39), af("Hybrid", "Auto", "D1")},
        {"AF area unlisted", afinfo(0, 99, 1, 51), af("Phase Detect", "Unknown (99)", "D1")},
        {"AF area of the other system", afinfo(1, 18, 1, 2),
         af("Contrast Detect", "Unknown (18)", "B6")},
        {"AF method unlisted", afinfo(3, 5, 3, 3), af("Unknown", "Unknown (5)", "A2")},
        {"AF grid 0", afinfo(0, 0, 0, 5), af("Phase Detect", "Single Area", "(none)")},
        {"AF point 0", afinfo(0, 0, 1, 0), af("Phase Detect", "Single Area", "(none)")},
        {"AF point off the grid", afinfo(0, 0, 2, 12),
         af("Phase Detect", "Single Area", "Unknown")},
        {"AF grid unlisted", afinfo(0, 0, 4, 1), af("Phase Detect", "Single Area", "Unknown")},
        {"AF info of another version", undefbytes(0x00B7, record("0101", 30, {{4, {1, 2, 2, 1}}})),
         {}},
        {"AF info cut", undefbytes(0x00B7, record("0100", 7, {{4, {1, 2, 2}}})), {}},
    };
    for (const Case &c : cases)
        for (bool pictbig : {false, true})
            for (bool notebig : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + ", picture " + order(pictbig) + ", note " +
                             order(notebig));
                Note n = ownheadernote(notebig);
                c.add(n);
                fx::Parsed r = fx::parse(picture(pictbig, n));
                ASSERT_TRUE(r.ps);
                EXPECT_EQ(r.err, "");
                auto props = r.makerprops();
                ASSERT_EQ(props.size(), 1u);
                std::vector<Child> got;
                for (const proprec *p : r.children(*props[0]))
                    got.push_back({p->name, label(*p), p->level, p->text.value_or("<none>")});
                EXPECT_EQ(got, c.children);
                // The records of lens data and AF info stay unsupported.
                if (props[0]->tagnum == 0x0098 || props[0]->tagnum == 0x00B7) {
                    EXPECT_FALSE(props[0]->text);
                    EXPECT_EQ(props[0]->level, LEVEL_UNKNOWN);
                }
            }
}

// Records outside the data, or running past its end, give no children.
TEST(NikonRecords, RecordsOutsideTheDataAreNotRead) {
    for (uint16_t tag : {0x0023, 0x0098, 0x00B7}) {
        SCOPED_TRACE(testing::Message() << std::hex << tag);
        Note far = ownheadernote(false);
        far.rawentry(0, tag, TIFF_UNDEFINED, 58, 0xFFFFFFF0);
        fx::Parsed r = fx::parse(picture(false, far));
        ASSERT_EQ(r.makerprops().size(), 1u);
        EXPECT_TRUE(r.children(*r.makerprops()[0]).empty());
        EXPECT_FALSE(r.makerprops()[0]->text);
        EXPECT_EQ(r.makerprops()[0]->level, LEVEL_UNKNOWN);

        // The record is the note's last value: its last byte is cut off
        // (an even size, so that no padding follows it).
        Note cut = ownheadernote(true);
        const Bytes rec = tag == 0x0023   ? pictcontrol("0100", "STANDARD", "STANDARD")
                          : tag == 0x0098 ? record("0101", 32, {{9, {80}}})
                                          : record("0100", 30, {{4, {0, 0, 1, 1}}});
        cut.undefined(0, tag, rec);
        fx::Tiff t = picture(false, cut);
        Bytes block = fx::exif(t);
        block.resize(fx::notestart(t) + cut.size() - 1);
        r = fx::parse(block);
        ASSERT_EQ(r.makerprops().size(), 1u);
        EXPECT_TRUE(r.children(*r.makerprops()[0]).empty());
        EXPECT_FALSE(r.makerprops()[0]->text);
    }
}

// The maker's serial numbers supersede the standard body serial number and
// its lens range the standard lens specification, when they say something.
TEST(NikonOverrides, SerialsAndLensRangeSupersedeTheStandardOnes) {
    struct Case {
        const char *what;
        std::function<void(Note &)> add;
        uint16_t overrides;
    } cases[] = {
        {"second serial", asciival(0x001D, "3105364"), 0xA431},
        {"second serial blank", asciival(0x001D, " \t "), 0},
        {"serial", asciival(0x00A0, "NO= 20025585"), 0xA431},
        {"serial NO= alone", asciival(0x00A0, "NO= "), 0},
        {"lens range", rationalval(0x0084, {{18, 1}, {70, 1}, {35, 10}, {45, 10}}), 0xA432},
        {"lens range n/a", rationalval(0x0084, {{0, 1}, {0, 1}, {1, 0}, {1, 0}}), 0},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(c.what);
            Note n = ownheadernote(big);
            c.add(n);
            fx::Tiff t = picture(!big, n);
            t.ascii(1, 0xA431, "3105364");
            t.rationals(1, 0xA432, {{18, 1}, {70, 1}, {35, 10}, {45, 10}});
            fx::Parsed r = fx::parse(t);
            ASSERT_TRUE(r.ps);
            auto props = r.makerprops();
            ASSERT_EQ(props.size(), 1u);
            EXPECT_EQ(props[0]->overrides, c.overrides);
        }
}

// ---------------------------------------------------------------------------
// Superseded standard properties.

TEST(NikonOverrides, WhiteBalanceAndSaturationSupersedeTheStandardOnes) {
    // Each case gives the expected level of both standard properties, so the one not superseded
    // serves as a control. A saturation of 2 is not recognised and must leave both as they were.
    struct Case {
        const char *what;
        std::function<void(Note &)> add;
        uint16_t whitebal, saturation;  // levels of the standard properties
    } cases[] = {
        {"white balance", asciival(0x0005, "AUTO"), LEVEL_OVERRIDDEN, LEVEL_IMAGE},
        {"saturation 2", asciival(0x00AA, "NORMAL"), LEVEL_IMAGE, LEVEL_OVERRIDDEN},
        {"saturation normal", [](Note &n) { n.shorts(0, 0x0094, {0}, TIFF_SSHORT); },
         LEVEL_IMAGE, LEVEL_OVERRIDDEN},
        {"saturation unrecognised", [](Note &n) { n.shorts(0, 0x0094, {2}, TIFF_SSHORT); },
         LEVEL_IMAGE, LEVEL_IMAGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Note n = ownheadernote(true);
        c.add(n);
        fx::Tiff t = picture(false, n);
        // The standard white balance and saturation are added to the picture's IFD 1, outside the
        // note, so both exist before anything can supersede them.
        t.shorts(1, 0xA403, {0});
        t.shorts(1, 0xA409, {0});
        fx::Parsed r = fx::parse(t);
        EXPECT_EQ(r.err, "");
        // A fatal check, since the results of find() are dereferenced below.
        ASSERT_TRUE(r.find(tags, 0xA403) && r.find(tags, 0xA409));
        EXPECT_EQ(r.find(tags, 0xA403)->level, c.whitebal);
        EXPECT_EQ(r.find(tags, 0xA409)->level, c.saturation);
    }
}

// ---------------------------------------------------------------------------
// shotinfo's listing.

bool haslines(const fx::Shown &s, const std::vector<fx::Line> &want) {
    // Looks for each wanted line anywhere in the listing. Order is not compared and extra lines
    // are allowed, so a test can name just the lines it cares about.
    for (const fx::Line &w : want) {
        bool found = false;
        for (const fx::Line &l : s.lines) found = found || l == w;
        if (!found) {
            // The failure is recorded here, which is why callers may ignore the returned value.
            // Only the first missing line is reported.
            ADD_FAILURE() << "missing " << w;
            return false;
        }
    }
    return true;
}

// Runs a note with twelve entries through the program and checks the section letter of each line:
// serial number under C, picture settings under I, verbose ones under O. The camera's white
// balance "AUTO" is under I, while the standard "Auto" it supersedes is still listed, under O.
TEST(NikonListing, DslrNoteInPictureOfTheOtherOrder) {
    Note n = ownheadernote(true);
    n.undefined(0, 0x0001, {'0', '2', '1', '0'});
    n.shorts(0, 0x0002, {0, 200});
    n.ascii(0, 0x0005, "AUTO       ");
    n.undefined(0, 0x0012, {0xF6, 1, 6, 0});
    n.undefined(0, 0x0018, {0, 1, 6, 0});
    n.bytes(0, 0x0083, {0x06});
    n.rationals(0, 0x0084, {{18, 1}, {70, 1}, {35, 10}, {45, 10}});
    n.bytes(0, 0x0087, {9});
    n.undefined(0, 0x0088, {0, 0, 0, 1});
    n.shorts(0, 0x0089, {1});
    n.ascii(0, 0x008D, "MODE2");
    n.ascii(0, 0x00A0, "NO= 1234567         ");
    fx::Tiff t = picture(false, n);
    t.shorts(1, 0xA403, {0});
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.status, 0);
    haslines(s, {
                    {'C', "Serial Number: 1234567"},
                    {'I', "ISO Speed Used: 200"},
                    {'I', "White Balance: AUTO"},
                    {'I', "Flash Compensation: -1.7 EV"},
                    {'I', "Flash Bracket Compensation: 0.0 EV"},
                    {'I', "Lens Type: Nikon D Series"},
                    {'I', "Lens Range: 18.0 - 70.0 mm; f/3.5 - f/4.5"},
                    {'I', "Auto Focus: Single Area, Center"},
                    {'I', "Shooting/Bracketing Mode: Continuous/Off"},
                    {'I', "Color Mode: Adobe RGB"},
                    {'O', "White Balance: Auto"},
                    {'O', "Nikon Note Version: 2.10"},
                    {'O', "Flash Used: Fired"},
                });
}

// Checks the two layouts that take the picture's order, one big-endian and one little-endian. The
// older focus value is listed under U though it has a text, and the unlisted tag 0x0E00 is listed
// there with its number 5.
TEST(NikonListing, CompactNotesOfBothOlderLayouts) {
    Note v1 = v1note(true);
    v1.shorts(0, 0x0003, {6});
    v1.rationals(0, 0x0008, {{1, 1}});
    v1.rationals(0, 0x000A, {{0, 100}});
    fx::Shown s = fx::show(picture(true, v1));
    EXPECT_EQ(s.err, "");
    haslines(s, {{'I', "Image Quality: SXGA Fine"},
                 {'O', "Digital Zoom: None"},
                 {'U', "Focus: 1"}});

    Note plain = plainnote(false);
    plain.undefined(0, 0x0001, {0, 1, 0, 0});
    plain.undefined(0, 0x0088, {0, 3, 0, 0});
    plain.shorts(0, 0x0E00, {5});
    s = fx::show(picture(false, plain));
    EXPECT_EQ(s.err, "");
    haslines(s, {{'I', "Auto Focus: Left"},
                 {'O', "Nikon Note Version: 1.0"},
                 {'U', "Nikon Unknown: 5"}});
}

// A mismatched value is still listed after its warning: the bias of two values shows its first,
// and the lens type stored as SHORT reads "Unknown".
TEST(NikonListing, WarningsGoToStandardError) {
    Note n = ownheadernote(false);
    n.shorts(0, 0x000B, {0, 0}, TIFF_SSHORT);
    n.shorts(0, 0x0083, {14});
    fx::Shown s = fx::show(picture(true, n));
    EXPECT_EQ(s.err, fx::warnings({"field count mismatch (NikonWhiteBalBias)",
                                   "field type mismatch (NikonLensType)"}));
    haslines(s, {{'U', "White Balance Bias: 0"}, {'I', "Lens Type: Unknown"}});

    // An unsupported version costs the note but not the picture: the exit status stays 0.
    fx::Shown bad = fx::show(picture(false, Note::raw(prefix(0x0110))));
    EXPECT_EQ(bad.err, fx::warnings({"Nikon maker note version not supported"}));
    EXPECT_EQ(bad.status, 0);
    // The labels "Nikon Note Version" and "Nikon Unknown" would contain this word, so no line may
    // have it. The search is case-sensitive, and the capitals of the make do not match.
    for (const fx::Line &l : bad.lines) EXPECT_EQ(l.text.find("Nikon"), std::string::npos) << l;
}

TEST(NikonListing, LaterTagsPrintInTheirSections) {
    Note n = ownheadernote(true);
    n.ascii(0, 0x001D, "3105364");
    n.shorts(0, 0x001E, {1});
    n.undefined(0, 0x001F, record("0100", 8, {{4, {1}}}));
    n.shorts(0, 0x0022, {0});
    n.undefined(0, 0x0023, pictcontrol("0100", "STANDARD", "STANDARD"));
    n.undefined(0, 0x0098, record("0101", 31, {{9, {72}}}));
    n.ascii(0, 0x00AC, "VR-ON");
    n.shorts(0, 0x00B1, {0});
    n.undefined(0, 0x00B7, record("0100", 30, {{4, {0, 0, 1, 1}}}));
    fx::Tiff t = picture(false, n);
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.status, 0);
    haslines(s, {
                    {'C', "Serial Number: 3105364"},
                    {'I', "Vibration Reduction: On"},
                    {'I', "Active D-Lighting: Off"},
                    {'I', "Picture Control: STANDARD"},
                    {'I', "Lens Focus Distance: 0.63 m"},
                    {'I', "Image Stabilization: VR-ON"},
                    {'I', "High ISO Noise Reduction: Off"},
                    {'I', "AF Detection Method: Phase Detect"},
                    {'I', "AF Area Mode: Single Area"},
                    {'I', "Primary AF Point: C6 (Center)"},
                    {'O', "Color Space: sRGB"},
                    {'O', "Picture Control Base: STANDARD"},
                });
    // The records themselves print as their offsets among the unsupported.
    EXPECT_EQ(s.line("Lens Data").sec, 'U');
    EXPECT_EQ(s.line("AF Info").sec, 'U');
}

// ---------------------------------------------------------------------------
// Damaged notes: cut at every byte and with bytes flipped, every parse of an
// exactly sized copy returns, and only these messages appear.

bool allowedmessage(const std::string &line) {
    // These messages carry no name and must match in full. The list below fixes only the start and
    // the closing bracket, because the property named in between depends on which bytes were
    // damaged.
    static const char *const exact[] = {
        "t: invalid Nikon TIFF header",
        "t: Nikon maker note version not supported",
    };
    static const char *const named[] = {
        "t: field type mismatch (",
        "t: field count mismatch (",
        "t: unknown TIFF field type; discarding (",  // an entry of the note's IFD
    };
    for (const char *m : exact)
        if (line == m) return true;
    // rfind() with position 0 can match only at the start of the line. It is tested first, so
    // back() is reached only for a line that is not empty.
    for (const char *m : named)
        if (line.rfind(m, 0) == 0 && line.back() == ')') return true;
    return false;
}

// The texts of the rules that always write one stay within their bounds,
// whatever the value's type.
void checktexts(const fx::Parsed &r) {
    // The bounds are the longest text each rule can give or its cut-off: "-21.3 EV" has 8
    // characters, "Nikon G Series" 14. Rules that may leave a property without text, such as those
    // for rationals, are not listed, because the loop below requires a text.
    struct Limit {
        const char *name;
        size_t chars;
    } limits[] = {{"NikonVersion", 6},    {"NikonFlashComp", 8}, {"NikonFlashBrackComp", 8},
                  {"NikonISOUsed", 30},   {"NikonISOReq", 30},   {"NikonShootBrack", 30},
                  {"NikonAutoFocus", 50}, {"NikonLensType", 14}};
    for (const proprec *p : r.makerprops())
        for (const Limit &l : limits)
            if (std::strcmp(p->name, l.name) == 0) {
                // The fatal check returns before the size is read through an empty optional; it
                // ends this helper only, and the calling test goes on to its next damaged note.
                ASSERT_TRUE(p->text) << p->name;
                EXPECT_LE(p->text->size(), l.chars) << p->name;
            }
}

struct Damaged {
    std::string what;
    fx::Tiff tiff;
    // Kept here because the Note is gone by the time the tests run; they need it to know how many
    // bytes after notestart() to cut or flip.
    size_t size;  // of the note
};

// Gives six notes, the three layouts in both orders. Together their entries reach the formatting
// rules for bytes, shorts, text and rationals, so damage can hit offsets and counts that those
// rules depend on.
std::vector<Damaged> damagednotes() {
    std::vector<Damaged> v;
    for (bool big : {false, true}) {
        Note own = ownheadernote(big);
        own.undefined(0, 0x0001, {'0', '2', '1', '0'});
        own.shorts(0, 0x0002, {0, 200});
        own.ascii(0, 0x0004, "FINE   ");
        own.undefined(0, 0x0012, {0xFA, 1, 6, 0});
        own.srationals(0, 0x0019, {{-1, 3}});
        own.bytes(0, 0x0083, {0x0E});
        own.rationals(0, 0x0084, {{18, 1}, {70, 1}, {35, 10}, {45, 10}});
        own.rationals(0, 0x0085, {{3, 2}});
        own.rationals(0, 0x0086, {{3, 2}});
        own.bytes(0, 0x0087, {9});
        own.undefined(0, 0x0088, {1, 2, 0, 4});
        own.shorts(0, 0x0089, {0x11});
        own.ascii(0, 0x008D, "MODE1a");
        own.shorts(0, 0x0094, {0}, TIFF_SSHORT);
        own.ascii(0, 0x00A0, "NO= 1234567");
        // The picture has the opposite order, so damage to the note's header or byte-order mark
        // cannot be hidden by a picture that happens to agree. The two other layouts must share
        // the picture's order.
        v.push_back({"own header " + order(big), picture(!big, own), own.size()});

        Note v1 = v1note(big);
        v1.shorts(0, 0x0003, {5});
        v1.shorts(0, 0x0007, {2});
        v1.rationals(0, 0x0008, {{8, 10}});
        v1.rationals(0, 0x000A, {{3, 2}});
        v.push_back({"version 1.00 " + order(big), picture(big, v1), v1.size()});

        Note plain = plainnote(big);
        plain.undefined(0, 0x0001, {0, 1, 0, 0});
        plain.ascii(0, 0x0003, "COLOR");
        plain.undefined(0, 0x0088, {0, 1, 0, 0});
        plain.rationals(0, 0x0086, {{0, 100}});
        v.push_back({"plain " + order(big), picture(big, plain), plain.size()});
    }
    return v;
}

// The values themselves are not compared, since damage may change them in many ways. What must
// hold is that parsing returns a result, warns only in known words and keeps its texts within
// bounds.
void parsedamaged(const Bytes &block, const std::string &what) {
    fx::Parsed r = fx::parse(block);
    ASSERT_TRUE(r.ps) << what;
    for (const std::string &line : fx::splitlines(r.err))
        EXPECT_TRUE(allowedmessage(line)) << what << ": " << line;
    checktexts(r);
}

TEST(NikonDamaged, CutNotes) {
    for (const Damaged &d : damagednotes()) {
        Bytes block = fx::exif(d.tiff);
        const size_t start = notestart(d.tiff);
        // The loop includes d.size, so the undamaged note is parsed too, with the picture ending
        // right after it. Each cut gets a fresh vector of exactly that length, so a read past the
        // end leaves the allocation, where a memory checker can notice it.
        for (size_t keep = 0; keep <= d.size; keep++)
            parsedamaged(Bytes(block.begin(), block.begin() + start + keep),
                         d.what + " cut at " + std::to_string(keep));
    }
}

TEST(NikonDamaged, FlippedBytes) {
    for (const Damaged &d : damagednotes()) {
        const Bytes block = fx::exif(d.tiff);
        const size_t start = notestart(d.tiff);
        for (size_t i = start; i < start + d.size; i++)
            for (uint8_t mask : {0xFF, 0x01, 0x80, 0x10}) {
                // Each pass starts from the whole block again, so exactly one byte differs and a
                // failure names it by its place in the note and its mask.
                Bytes b = block;
                b[i] ^= mask;
                parsedamaged(b, d.what + " byte " + std::to_string(i - start) + " ^ " +
                                    std::to_string(mask));
            }
    }
}

// A note of every later record, both byte orders, cut and flipped.
TEST(NikonDamaged, LaterRecords) {
    static const std::regex allowed(
        R"(t: (invalid Nikon TIFF header|Nikon maker note version not supported)"
        R"(|field (type|count) mismatch \([A-Za-z0-9]+\))"
        R"(|unknown TIFF field type; discarding \([A-Za-z0-9]+\)))");
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        Note n = ownheadernote(big);
        n.ascii(0, 0x001D, "3105364");
        n.shorts(0, 0x001E, {1});
        n.undefined(0, 0x001F, record("0100", 8, {{4, {1}}}));
        n.undefined(0, 0x0023, pictcontrol("0300", "STANDARD", "STANDARD", 48));
        n.undefined(0, 0x0098, record("0101", 12, {{9, {72}}}));
        n.undefined(0, 0x00B7, record("0100", 8, {{4, {1, 2, 3, 39}}}));
        fx::Tiff t = picture(!big, n);
        const Bytes whole = fx::endingatnote(t, n);
        fx::expectdamagesurvived(whole, fx::notestart(t), whole.size(), allowed);
    }
}

// ---------------------------------------------------------------------------
// The real pictures.

// What shotinfo warns about each picture of the folder that warns at all,
// by the camera model the manifest names (one picture each).
struct Expected {
    const char *model;
    std::vector<std::string> warnings;
};
// Returns one shared list, built on the first call. A model missing from it is expected to parse
// without warnings.
const std::vector<Expected> &expectedwarnings() {
    static const std::vector<Expected> v = {
        // Newer DSLRs store the white balance bias as two SSHORTs.
        {"NIKON D300", {"field count mismatch (NikonWhiteBalBias)"}},
        {"NIKON D5300", {"field count mismatch (NikonWhiteBalBias)"}},
        {"NIKON D7000", {"field count mismatch (NikonWhiteBalBias)"}},
        // An all-zero entry (type 0) after GPSVersionID in the GPS IFD.
        {"NIKON D1X", {"unknown TIFF field type; discarding (GPSVersionID)"}},
        // UserComment stored with type 14.
        {"E3200", {"unknown TIFF field type; discarding (UserComment)"}},
    };
    return v;
}

// The match is on the manifest's model text, so a second picture of a listed model would be held
// to the same warnings.
std::vector<std::string> expectedfor(const fx::Picture &pic) {
    for (const Expected &e : expectedwarnings())
        if (pic.model == e.model) return e.warnings;
    return {};
}

// Test names may hold only letters, digits and underscores, so other characters of the path become
// underscores: "a/b-1.jpg" gives "a_b_1_jpg". Paths that differ only in such characters would give
// the same name, which GoogleTest rejects. The cast is needed because isalnum() is undefined for a
// negative char.
std::string testname(const testing::TestParamInfo<fx::Picture> &info) {
    std::string n;
    for (char c : info.param.path) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
}

TEST(NikonCorpus, FolderIsThere) {
    if (fx::corpusfolder("nikon").empty())
        GTEST_SKIP() << "no nikon pictures in " << fx::kCorpusDir;
    // Each model with expected warnings must be in the folder, or its entry would go stale without
    // any test noticing.
    for (const Expected &e : expectedwarnings()) {
        bool listed = false;
        for (const fx::Picture &p : fx::corpusfolder("nikon")) listed = listed || p.model == e.model;
        EXPECT_TRUE(listed) << e.model;
    }
}

class NikonPicture : public testing::TestWithParam<fx::Picture> {};

TEST_P(NikonPicture, PrintsItsNoteAndWarnsOnlyWhereTheRulesDo) {
    const fx::Picture &pic = GetParam();
    const std::string file = fx::corpusfile(pic);
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "missing " << file;

    fx::RunResult run = fx::run(SHOTINFO_BIN, {"-a", "-u", file});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, fx::warnings(expectedfor(pic)));

    // The library's reading of the note, for the layout and the listing.
    std::optional<Bytes> block = fx::firstexif(file);
    ASSERT_TRUE(block);
    fx::Parsed r = fx::parse(*block);
    ASSERT_TRUE(r.ps);
    std::vector<const proprec *> props = r.makerprops();
    ASSERT_FALSE(props.empty()) << pic.notelayout;

    const proprec *note = r.find(tags, 0x927C);
    ASSERT_TRUE(note);
    const tiffctx &mk = r.ps->mkrtiff;
    const std::string &layout = pic.notelayout;
    const bool older = layout == "nikon-v1";
    EXPECT_STREQ(findtag(props[0]->table, 0x0003)->name,
                 older ? "NikonQuality" : "NikonColorMode1");
    if (layout.rfind("nikon-v2-tiff-", 0) == 0) {
        EXPECT_EQ(mk.tiffstart(), r.ps->tiff.tiffstart() + note->rawval + 10);
        EXPECT_EQ(mk.bigendian, layout.compare(19, 2, "MM") == 0 ? 1 : 0) << layout;
    } else {
        EXPECT_TRUE(older || layout == "nikon-headerless") << layout;
        EXPECT_EQ(mk.tiffstart(), r.ps->tiff.tiffstart());
        EXPECT_EQ(mk.bigendian, r.ps->tiff.bigendian);
    }

    // Every maker property is printed, with its text or its number.
    std::vector<fx::Line> listing = fx::parselisting(run.out);
    for (const proprec *p : props) {
        const std::string value =
            p->text ? *p->text : std::to_string(static_cast<int32_t>(p->rawval));
        const std::string line = label(*p) + ": " + value;
        bool found = false;
        for (const fx::Line &l : listing) found = found || l.text == line;
        EXPECT_TRUE(found) << line;
    }
}

// The later bodies' tags in the pictures that carry them, read from the
// corpus folders they are filed in.
TEST(NikonCorpus, LaterTagsReadAsListed) {
    if (!fx::havecorpus()) GTEST_SKIP() << "no picture folder at " << fx::kCorpusDir;
    const std::vector<fx::Line> p6000 = {{'I', "Picture Control: STANDARD"},
                                         {'I', "Active D-Lighting: Off"},
                                         {'I', "Image Stabilization: VR-ON"}};
    const std::vector<fx::Line> dslr = {{'O', "Color Space: sRGB"}};
    struct Case {
        const char *path;
        std::vector<fx::Line> lines;
    } cases[] = {
        {"nikon/32-lens_data.jpeg",
         {{'C', "Serial Number: 3105364"},
          {'I', "Vibration Reduction: On"},
          {'I', "Active D-Lighting: Off"},
          {'I', "Picture Control: STANDARD"},
          {'I', "High ISO Noise Reduction: Off"},
          {'I', "AF Detection Method: Phase Detect"},
          {'I', "AF Area Mode: Single Area"},
          {'I', "Primary AF Point: C6 (Center)"},
          {'O', "Color Space: sRGB"}}},
        {"nikon/NikonD70.jpg", {{'I', "Lens Focus Distance: 0.63 m"}}},
        {"nikon/87_OSError.jpg", {{'I', "Lens Focus Distance: 10.00 m"}}},
        {"gps/DSCN0010.jpg", p6000},
        {"gps/DSCN0021.jpg", p6000},
        {"gps/DSCN0029.jpg", p6000},
        {"gps/DSCN0040.jpg", p6000},
        {"nikon/Nikon_COOLPIX_P1.jpg", {{'I', "Image Stabilization: VR-OFF"}}},
        {"nikon/exiv2-bug1062.jpg", dslr},
        {"nikon/exiv2-bug1114.jpg", dslr},
        {"nikon/NikonD2Hs.jpg", dslr},
    };
    size_t seen = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string file = fx::kCorpusDir + "/" + c.path;
        if (!std::filesystem::exists(file)) continue;
        seen++;
        fx::RunResult run = fx::run(SHOTINFO_BIN, {"-a", "-u", file});
        EXPECT_EQ(run.status, 0);
        std::vector<fx::Line> listing = fx::parselisting(run.out);
        for (const fx::Line &want : c.lines)
            EXPECT_NE(std::find(listing.begin(), listing.end(), want), listing.end()) << want;
    }
    if (seen == 0) GTEST_SKIP() << "none of the pictures is there";
}

// The D70s records its serial and lens range in the note and in the
// standard tags: the note's supersede the standard ones.
TEST(NikonCorpus, SerialAndLensRangeSupersedeTheStandardOnes) {
    const std::string file = fx::kCorpusDir + "/nikon/87_OSError.jpg";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "missing " << file;
    std::optional<Bytes> block = fx::firstexif(file);
    ASSERT_TRUE(block);
    fx::Parsed r = fx::parse(*block);
    ASSERT_TRUE(r.ps);
    const proprec *serial = r.named("NikonSerial");
    const proprec *range = r.named("NikonLensRange");
    ASSERT_TRUE(serial && range);
    EXPECT_EQ(serial->text, "-1000f46");
    EXPECT_EQ(serial->overrides, 0xA431);
    EXPECT_EQ(range->overrides, 0xA432);
    for (uint16_t tag : {0xA431, 0xA432}) {
        const proprec *std = r.find(tags, tag);
        ASSERT_TRUE(std) << std::hex << tag;
        // Superseded once the standard table names the tag; an unnamed one
        // is unsupported whatever supersedes it.
        if (std::strcmp(std->name, "Unknown") != 0) {
            EXPECT_EQ(std->level, LEVEL_OVERRIDDEN) << std->name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, NikonPicture, testing::ValuesIn(fx::corpusfolder("nikon")),
                         testname);
// With no corpus folder the list of pictures is empty and the suite has no tests, which GoogleTest
// would otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(NikonPicture);

}  // namespace
