// The Leica maker note: Leica's own IFD chain with or without its "LEICA"
// header, notes in the Fujifilm format, the value tables, the overrides of
// the standard white balance and contrast, damaged notes and the real
// pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "corpus.h"
#include "exif.h"
#include "fixture.h"
#include "damage.h"
#include "makertest.h"

namespace {

using fx::Bytes;
using fx::Note;

// Exif tag numbers of the standard properties. The tests store the last three in IFD 1 of the
// built picture, its Exif IFD, to see whether a maker property supersedes them.
constexpr uint16_t TAG_MAKERNOTE = 0x927C;
constexpr uint16_t TAG_WHITEBALANCE = 0xA403;
constexpr uint16_t TAG_CONTRAST = 0xA408;
constexpr uint16_t TAG_SATURATION = 0xA409;

// Copies the string's whole length and adds no terminating NUL. A text with NULs inside must come
// in as a std::string with an explicit length, as "LEICA\0\0\0" with 8 does; a bare literal would
// end at the first NUL.
Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Leica's own note: the header's bytes, then the IFD chain in the
// picture's byte order, offsets from the picture's TIFF header.
Note leicanote(bool big, const Bytes &header = text(std::string("LEICA\0\0\0", 8))) {
    // Base::Tiff makes the stored offsets count from the picture's TIFF header, so they stay right
    // whatever the length of the lead bytes, even with an empty header.
    Note n(big, Note::Base::Tiff);
    n.lead(header);
    return n;
}

// The Leica T's note: its header, then one IFD in the picture's byte
// order, offsets from the note's first byte.
Note leicatnote(bool big) {
    Note n(big, Note::Base::Note);
    n.lead(text(std::string("LEICA\0\x06\0", 8)));
    return n;
}

// A note in the Fujifilm format: signature, IFD position, one IFD, all
// little-endian with offsets from the note's first byte.
Note fujinote() {
    // The position 12 is the 8 bytes of the signature plus the 4 bytes of the position itself, so
    // the IFD follows directly. The byte order is fixed to little-endian here, whatever order the
    // surrounding picture uses.
    Note n(false, Note::Base::Note);
    n.lead("FUJIFILM").lead(Bytes{12, 0, 0, 0});
    return n;
}


// The block of the picture, ending right after the note's last byte.

std::string textof(const fx::Parsed &r, const char *name) {
    // Returns a marker instead of failing, so a comparison shows whether the property is missing
    // or is there without a text. Neither marker equals a text the tests expect.
    const proprec *p = r.named(name);
    if (!p) return "<absent>";
    return p->text.value_or("<no text>");
}

// ---------------------------------------------------------------------------
// Layouts.

TEST(LeicaLayout, OwnNoteIsAChainInThePicturesOrder) {
    struct Case {
        const char *what;
        Bytes header;
    } cases[] = {
        {"LEICA and three NULs", text(std::string("LEICA\0\0\0", 8))},
        {"LEICA and three other bytes", text("LEICA\x01\x02\x03")},
        {"no header", {}},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (big ? " MM" : " II"));
            Note n = leicanote(big, c.header);
            int second = n.addifd();
            n.shorts(0, 0x0003, {10});
            n.asciiraw(0, 0x0100, "out of line text");
            n.shorts(0, 0x0024, {65533});
            n.next(0, second);
            n.shorts(second, 0x0007, {2});
            fx::Tiff t = fx::makerpicture(big, "LEICA", "D-LUX", n);
            fx::Parsed r = fx::parse(t);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");

            std::vector<const proprec *> first = r.makerprops();
            ASSERT_EQ(first.size(), 3u);
            EXPECT_STREQ(first[0]->name, "LeicaWhiteBal");
            EXPECT_EQ(first[0]->text.value_or(""), "Black & White");
            EXPECT_STREQ(first[1]->name, "LeicaUnknown");
            EXPECT_STREQ(first[1]->descr, "Leica Unknown");
            EXPECT_EQ(first[1]->level, LEVEL_UNKNOWN);
            EXPECT_EQ(first[1]->text.value_or(""), "out of line text");
            EXPECT_STREQ(first[2]->name, "LeicaFlashEV");
            EXPECT_EQ(first[2]->text.value_or(""), "-1 EV");
            // The chain goes on: the next IFD is read with the same table.
            EXPECT_EQ(textof(r, "LeicaFocusMode"), "Manual");
            // The context stays the picture's.
            EXPECT_EQ(r.ps->mkrtiff.bigendian, r.ps->tiff.bigendian);
            EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.ps->tiff.tiffstart());
        }
}

TEST(LeicaLayout, FujifilmFormatIsReadAsAFujifilmNote) {
    Note n = fujinote();
    n.undefined(0, 0x0000, text("0130"));
    n.asciiraw(0, 0x1000, std::string("FINE   ") + '\0');
    n.shorts(0, 0x1002, {1024});
    n.shorts(0, 0x1004, {256});
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        fx::Tiff t = fx::makerpicture(big, "Leica Camera AG", "DIGILUX", n);
        t.shorts(1, TAG_WHITEBALANCE, {0}).shorts(1, TAG_CONTRAST, {0});
        fx::Parsed r = fx::parse(t);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(r.makerprops().size(), 4u);
        EXPECT_EQ(textof(r, "FujiVersion"), "0130");
        EXPECT_EQ(r.named("FujiVersion")->level, LEVEL_CAMERA);
        EXPECT_EQ(textof(r, "FujiQuality"), "FINE");  // offsets from the note
        EXPECT_EQ(textof(r, "FujiWhiteBal"), "Incandescence");
        EXPECT_EQ(textof(r, "FujiTone"), "High");
        for (const proprec *p : r.makerprops()) EXPECT_EQ(p->overrides, 0) << p->name;
        EXPECT_EQ(r.find(tags, TAG_WHITEBALANCE)->level, LEVEL_IMAGE);
        EXPECT_EQ(r.find(tags, TAG_CONTRAST)->level, LEVEL_IMAGE);
        EXPECT_EQ(r.ps->mkrtiff.bigendian, 0);
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.block.data() + fx::notestart(t));
    }
}

// Notes that end, with the Exif data, before their signature, header or
// IFD does: no properties and no message.
TEST(LeicaLayout, NoteCutShortGivesNoPropertiesAndNoMessage) {
    // Each note breaks off at a different step of recognising and reading it. In the last case the
    // count reads as 1 in II and as 256 in MM, but only four bytes follow it, less than one
    // 12-byte entry, so both orders must yield nothing.
    struct Case {
        const char *what;
        Bytes note;
    } cases[] = {
        {"LEI", text("LEI")},
        {"LEICA", text("LEICA")},
        {"header without IFD", text(std::string("LEICA\0\0\0", 8))},
        {"header and half a count", text(std::string("LEICA\0\0\0\1", 9))},
        {"part of the Fujifilm signature", text("FUJIFIL")},
        {"Fujifilm signature only", text("FUJIFILM")},
        {"headerless, one byte", {0x01}},
        {"headerless, entries cut", {0x01, 0x00, 0x03, 0x00, 0x03, 0x00}},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(c.what);
            // Takes the bytes as they stand, without building an IFD, which is the way to get a
            // note that is incomplete.
            Note n = Note::raw(c.note);
            fx::Tiff t = fx::makerpicture(big, "LEICA", "", n);
            // Cutting the block behind the note matters: otherwise the bytes that follow it in the
            // picture could be taken for the rest of the header or IFD.
            fx::Parsed r = fx::parse(fx::endingatnote(t, n));
            ASSERT_TRUE(r.ps);
            EXPECT_TRUE(r.makerprops().empty());
            EXPECT_EQ(r.err, "");
            // The tag of the note itself must survive in the standard properties, but without a
            // text.
            ASSERT_TRUE(r.find(tags, TAG_MAKERNOTE));
            EXPECT_FALSE(r.find(tags, TAG_MAKERNOTE)->text);
        }
}

// ---------------------------------------------------------------------------
// Values and overrides.

TEST(LeicaValues, TablesGiveTheirTexts) {
    // Rows ending in "Unknown" use a value the table lacks, which must still give a property at
    // the normal level. The flash rows count signed thirds: 4 is 1.33 EV, 65530 is -6 and so -2
    // EV, 65535 is -1 and so -0.33 EV.
    struct Case {
        uint16_t tag;
        uint16_t value;
        const char *name, *descr, *text;
    } cases[] = {
        {0x0001, 3, "LeicaCompress", "Compression Rate", "Normal"},
        {0x0001, 7, "LeicaCompress", "Compression Rate", "Raw"},
        {0x0001, 1, "LeicaCompress", "Compression Rate", "Unknown"},
        {0x0003, 1, "LeicaWhiteBal", "White Balance", "Auto"},
        {0x0003, 8, "LeicaWhiteBal", "White Balance", "Electronic Flash"},
        {0x0007, 1, "LeicaFocusMode", "Focus Mode", "Auto"},
        {0x000F, 256, "LeicaSpotAF", "Spot Autofocus", "On"},
        {0x000F, 4096, "LeicaSpotAF", "Spot Autofocus", "Off"},
        {0x001C, 2, "LeicaMacro", "Macro Mode", "Off"},
        {0x001F, 7, "LeicaAperture", "Aperture Mode", "Manual"},
        {0x001F, 1, "LeicaAperture", "Aperture Mode", "Unknown"},
        {0x0024, 0, "LeicaFlashEV", "Flash Compensation", "0 EV"},
        {0x0024, 4, "LeicaFlashEV", "Flash Compensation", "1.33 EV"},
        {0x0024, 65530, "LeicaFlashEV", "Flash Compensation", "-2 EV"},
        {0x0024, 65535, "LeicaFlashEV", "Flash Compensation", "-0.33 EV"},
        {0x0024, 7, "LeicaFlashEV", "Flash Compensation", "Unknown"},
        {0x002C, 272, "LeicaContrast", "Contrast", "Standard"},
        {0x002C, 288, "LeicaContrast", "Contrast", "High"},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << c.value << (big ? " MM" : " II"));
            Note n = leicanote(big);
            n.shorts(0, c.tag, {c.value});
            fx::Parsed r = fx::parse(fx::makerpicture(big, "LEICA", "", n));
            ASSERT_TRUE(r.ps);
            ASSERT_EQ(r.makerprops().size(), 1u);
            // The reference is to the property that the list points to, not to an element of the
            // list, so it stays usable after the temporary list is gone. It does need r to live
            // on.
            const proprec &p = *r.makerprops()[0];
            EXPECT_STREQ(p.name, c.name);
            EXPECT_STREQ(p.descr, c.descr);
            EXPECT_EQ(p.level, LEVEL_IMAGE);
            ASSERT_TRUE(p.text);
            EXPECT_EQ(*p.text, c.text);
        }
}

// The compression rate is looked up by the low half of its stored value,
// whatever type it was stored with.
TEST(LeicaValues, CompressionStoredAsTextIsLookedUpByItsValueField) {
    Note n = leicanote(false);
    // Two ASCII bytes fit the value field, so 6 and 0 lie in the entry itself. Read as a
    // little-endian 16-bit number they are 6, which the table gives as "Very Low"; treated as text
    // they would match nothing.
    n.entry(0, 0x0001, TIFF_ASCII, 2, {6, 0});
    fx::Parsed r = fx::parse(fx::makerpicture(false, "LEICA", "", n));
    ASSERT_TRUE(r.ps);
    EXPECT_EQ(textof(r, "LeicaCompress"), "Very Low");
}

TEST(LeicaOverrides, WhiteBalanceAndContrastSupersedeTheStandardOnes) {
    // Each row lists the tags put into the note and the levels the standard white balance and
    // contrast must end up with. The single-tag rows show that one override does not drag the
    // other along, and the last row includes a tag unknown to the table, 0x0999.
    struct Case {
        const char *what;
        std::vector<uint16_t> makertags;
        uint16_t wblevel, contrastlevel;
    } cases[] = {
        {"both", {0x0003, 0x002C}, LEVEL_OVERRIDDEN, LEVEL_OVERRIDDEN},
        {"white balance", {0x0003}, LEVEL_OVERRIDDEN, LEVEL_IMAGE},
        {"contrast", {0x002C}, LEVEL_IMAGE, LEVEL_OVERRIDDEN},
        {"neither", {0x0001, 0x0007, 0x000F, 0x001C, 0x001F, 0x0024, 0x0999}, LEVEL_IMAGE,
         LEVEL_IMAGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Note n = leicanote(true);
        for (uint16_t tag : c.makertags) n.shorts(0, tag, {1});
        fx::Tiff t = fx::makerpicture(true, "LEICA", "", n);
        t.shorts(1, TAG_WHITEBALANCE, {0}).shorts(1, TAG_CONTRAST, {0});
        // Saturation is the control: no row supersedes it, so it must stay at LEVEL_IMAGE even
        // when both of the others are overridden.
        t.shorts(1, TAG_SATURATION, {0});
        fx::Parsed r = fx::parse(t);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.find(tags, TAG_WHITEBALANCE)->level, c.wblevel);
        EXPECT_EQ(r.find(tags, TAG_CONTRAST)->level, c.contrastlevel);
        EXPECT_EQ(r.find(tags, TAG_SATURATION)->level, LEVEL_IMAGE);
        for (const proprec *p : r.makerprops()) {
            // The overrides field holds the tag number of the standard property that is
            // superseded, or 0 for none. The maker property keeps its own level; only the standard
            // one is demoted.
            const uint16_t want = p->tagnum == 0x0003   ? TAG_WHITEBALANCE
                                  : p->tagnum == 0x002C ? TAG_CONTRAST
                                                        : 0;
            EXPECT_EQ(p->overrides, want) << p->name;
            EXPECT_NE(p->level, LEVEL_OVERRIDDEN) << p->name;
        }
    }
}

// Only the chain's first IFD is the note's: the properties of the later
// ones are never formatted, so they override nothing.
TEST(LeicaOverrides, LaterIfdsOfTheChainOverrideNothing) {
    Note n = leicanote(false);
    int second = n.addifd();
    n.shorts(0, 0x0007, {1});
    n.next(0, second);
    // The same tag in the first IFD would supersede the standard white balance. Here it is read
    // and can be found by name, yet its overrides field must stay 0.
    n.shorts(second, 0x0003, {2});
    fx::Tiff t = fx::makerpicture(false, "LEICA", "", n);
    t.shorts(1, TAG_WHITEBALANCE, {0});
    fx::Parsed r = fx::parse(t);
    ASSERT_TRUE(r.ps);
    const proprec *wb = r.named("LeicaWhiteBal");
    ASSERT_TRUE(wb);
    EXPECT_EQ(wb->overrides, 0);
    EXPECT_EQ(r.find(tags, TAG_WHITEBALANCE)->level, LEVEL_IMAGE);
}

// ---------------------------------------------------------------------------
// The Leica T.

TEST(LeicaT, NoteIsOneIfdWithOffsetsFromTheNote) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Note n = leicatnote(big);
        int second = n.addifd();
        n.ascii(0, 0x0303, "Summicron-T 1:2/23 ASPH.");
        n.ascii(0, 0x0407, "L1000123.DNG");
        n.next(0, second);
        n.ascii(second, 0x0412, "Standard");
        fx::Tiff t = fx::makerpicture(big, "LEICA CAMERA AG", "LEICA T (Typ 701)", n);
        fx::Parsed r = fx::parse(t);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        std::vector<const proprec *> props = r.makerprops();
        ASSERT_EQ(props.size(), 2u);
        EXPECT_STREQ(props[0]->name, "LeicaLensType");
        EXPECT_EQ(props[0]->text.value_or(""), "Summicron-T 1:2/23 ASPH.");
        EXPECT_STREQ(props[1]->name, "LeicaOrigFile");
        EXPECT_EQ(props[1]->text.value_or(""), "L1000123.DNG");
        // Only the first IFD is the note's.
        EXPECT_FALSE(r.named("LeicaFilmMode"));
        EXPECT_EQ(r.ps->mkrtiff.bigendian, r.ps->tiff.bigendian);
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.block.data() + fx::notestart(t));
    }
}

// Other versions of the "LEICA" header keep today's reading: a chain with
// offsets from the picture's TIFF header, named by the older table.
TEST(LeicaT, OtherVersionsReadFromTheTiffHeader) {
    const std::string headers[] = {std::string("LEICA\0\0\0", 8), std::string("LEICA\0\x05\0", 8),
                                   std::string("LEICA\0\x06\x01", 8)};
    for (const std::string &h : headers)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << testing::PrintToString(h) << (big ? " MM" : " II"));
            Note n = leicanote(big, text(h));
            n.ascii(0, 0x0303, "Summicron-T 1:2/23 ASPH.");
            n.shorts(0, 0x0003, {2});
            fx::Parsed r = fx::parse(fx::makerpicture(big, "LEICA", "", n));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            std::vector<const proprec *> props = r.makerprops();
            ASSERT_EQ(props.size(), 2u);
            EXPECT_STREQ(props[0]->name, "LeicaUnknown");
            EXPECT_EQ(props[0]->text.value_or(""), "Summicron-T 1:2/23 ASPH.");
            EXPECT_EQ(props[0]->overrides, 0);
            EXPECT_EQ(textof(r, "LeicaWhiteBal"), "Sunshine");
            EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.ps->tiff.tiffstart());
        }
}

struct TCase {
    const char *what;
    std::function<void(Note &)> add;
    const char *name, *descr;
    std::optional<std::string> text;
    uint16_t level;
    uint16_t overrides = 0;
};

void expectleicat(const std::vector<TCase> &cases) {
    for (const TCase &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (big ? ", MM" : ", II"));
            Note n = leicatnote(big);
            c.add(n);
            fx::Parsed r = fx::parse(fx::makerpicture(big, "LEICA CAMERA AG", "LEICA T", n));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            std::vector<const proprec *> props = r.makerprops();
            ASSERT_EQ(props.size(), 1u);
            EXPECT_STREQ(props[0]->name, c.name);
            EXPECT_STREQ(props[0]->descr, c.descr);
            EXPECT_EQ(props[0]->text, c.text);
            EXPECT_EQ(props[0]->level, c.level);
            EXPECT_EQ(props[0]->overrides, c.overrides);
        }
}

std::function<void(Note &)> asciiof(uint16_t tag, std::string v) {
    return [tag, v](Note &n) { n.ascii(0, tag, v); };
}
std::function<void(Note &)> shortsof(uint16_t tag, std::vector<uint16_t> v) {
    return [tag, v](Note &n) { n.shorts(0, tag, v); };
}
std::function<void(Note &)> bytesof(uint16_t tag, Bytes v, uint16_t type = TIFF_BYTE) {
    return [tag, v, type](Note &n) {
        n.entry(0, tag, type, static_cast<uint32_t>(v.size()), v);
    };
}

TEST(LeicaT, TextsOfTheTable) {
    expectleicat({
        {"lens", asciiof(0x0303, "Summilux-TL 1:1.4/35 ASPH."), "LeicaLensType", "Lens Type",
         "Summilux-TL 1:1.4/35 ASPH.", LEVEL_LENS, 0xA434},
        // A blank lens supersedes nothing.
        {"lens blank", asciiof(0x0303, "  "), "LeicaLensType", "Lens Type", "", LEVEL_VERBOSE},
        {"original file", asciiof(0x0407, "L1000123.DNG"), "LeicaOrigFile",
         "Original File Name", "L1000123.DNG", LEVEL_VERBOSE},
        {"original directory", asciiof(0x0408, "100LEICA"), "LeicaOrigDir",
         "Original Directory", "100LEICA", LEVEL_VERBOSE},
        {"film mode", asciiof(0x0412, "Vivid  "), "LeicaFilmMode", "Film Mode", "Vivid",
         LEVEL_IMAGE},
        {"text outside the data",
         [](Note &n) { n.rawentry(0, 0x0412, TIFF_ASCII, 20, 0xFFFFFFF0); }, "LeicaFilmMode",
         "Film Mode", std::nullopt, LEVEL_UNKNOWN},
        {"focus 568", shortsof(0x040A, {568}), "LeicaFocusInfo", "Focus Distance", "0.568 m",
         LEVEL_IMAGE},
        {"focus infinity", shortsof(0x040A, {65535}), "LeicaFocusInfo", "Focus Distance", "inf",
         LEVEL_IMAGE},
        {"focus, two SHORTs", shortsof(0x040A, {1200, 7}), "LeicaFocusInfo", "Focus Distance",
         "1.200 m", LEVEL_IMAGE},
        {"focus, three SHORTs", shortsof(0x040A, {50, 7, 9}), "LeicaFocusInfo",
         "Focus Distance", "0.050 m", LEVEL_IMAGE},
        {"focus as LONG", [](Note &n) { n.longs(0, 0x040A, {568}); }, "LeicaFocusInfo",
         "Focus Distance", std::nullopt, LEVEL_UNKNOWN},
        {"exposure program", bytesof(0x040D, {0, 0, 0, 0}), "LeicaExpMode", "Exposure Mode",
         "Program AE", LEVEL_IMAGE},
        {"exposure aperture (1)", bytesof(0x040D, {1, 1, 0, 0}), "LeicaExpMode",
         "Exposure Mode", "Aperture-priority AE (1)", LEVEL_IMAGE},
        {"exposure manual", bytesof(0x040D, {3, 0, 5, 6}), "LeicaExpMode", "Exposure Mode",
         "Manual", LEVEL_IMAGE},
        {"exposure unlisted", bytesof(0x040D, {4, 0, 0, 0}), "LeicaExpMode", "Exposure Mode",
         "Unknown (4 0)", LEVEL_IMAGE},
        {"exposure unlisted second byte", bytesof(0x040D, {2, 255, 0, 0}), "LeicaExpMode",
         "Exposure Mode", "Unknown (2 255)", LEVEL_IMAGE},
        {"exposure of six bytes", bytesof(0x040D, {2, 0, 0, 0, 0, 0}), "LeicaExpMode",
         "Exposure Mode", "Shutter speed priority AE", LEVEL_IMAGE},
        {"exposure of one byte", bytesof(0x040D, {1}), "LeicaExpMode", "Exposure Mode",
         std::nullopt, LEVEL_UNKNOWN},
        {"exposure as SHORTs", shortsof(0x040D, {1, 1}), "LeicaExpMode", "Exposure Mode",
         std::nullopt, LEVEL_UNKNOWN},
        {"serial", bytesof(0x0500, text(std::string("5123456\0\0\0", 10)), TIFF_UNDEFINED),
         "LeicaIntSerial", "Internal Serial Number", "5123456", LEVEL_CAMERA},
        {"serial in the value field", bytesof(0x0500, text("AB\tC"), TIFF_UNDEFINED),
         "LeicaIntSerial", "Internal Serial Number", "AB_C", LEVEL_CAMERA},
        {"serial empty", bytesof(0x0500, Bytes(12, 0), TIFF_UNDEFINED), "LeicaIntSerial",
         "Internal Serial Number", "", LEVEL_VERBOSE},
        {"serial outside the data",
         [](Note &n) { n.rawentry(0, 0x0500, TIFF_UNDEFINED, 12, 0xFFFFFFF0); },
         "LeicaIntSerial", "Internal Serial Number", std::nullopt, LEVEL_UNKNOWN},
        {"unlisted", shortsof(0x0999, {5}), "LeicaUnknown", "Leica Unknown", std::nullopt,
         LEVEL_UNKNOWN},
        // Not handed to the Fujifilm formatter: no version text.
        {"entry 0x0000", bytesof(0x0000, text("0130"), TIFF_UNDEFINED), "LeicaUnknown",
         "Leica Unknown", std::nullopt, LEVEL_UNKNOWN},
    });
}

TEST(LeicaT, ShotinfoListsThePropertiesInTheirSections) {
    Note n = leicatnote(false);
    n.ascii(0, 0x0303, "Summicron-T 1:2/23 ASPH.");
    n.ascii(0, 0x0407, "L1000123.DNG");
    n.ascii(0, 0x0408, "100LEICA");
    n.shorts(0, 0x040A, {568});
    n.bytes(0, 0x040D, {1, 0, 0, 0});
    n.ascii(0, 0x0412, "Standard");
    n.undefined(0, 0x0500, text(std::string("5123456\0\0\0", 10)));
    fx::Tiff t = fx::makerpicture(false, "LEICA CAMERA AG", "LEICA T (Typ 701)", n);
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, "");
    const std::vector<fx::Line> want = {
        {'C', "Equipment Make: LEICA CAMERA AG"},
        {'C', "Camera Model: LEICA T (Typ 701)"},
        {'C', "Lens Type: Summicron-T 1:2/23 ASPH."},
        {'C', "Internal Serial Number: 5123456"},
        {'I', "Focus Distance: 0.568 m"},
        {'I', "Exposure Mode: Aperture-priority AE"},
        {'I', "Film Mode: Standard"},
        {'O', "Exif IFD Pointer: " + std::to_string(t.ifdoffset(1))},
        {'O', "Original File Name: L1000123.DNG"},
        {'O', "Original Directory: 100LEICA"},
        {'U', "Manufacturer Notes: " + std::to_string(t.valueoffset(1, TAG_MAKERNOTE))},
    };
    EXPECT_EQ(s.lines, want);
}

// A note cut before its IFD is whole gives nothing, silently.
TEST(LeicaT, NoteCutShortGivesNoPropertiesAndNoMessage) {
    for (bool big : {false, true}) {
        Note n = leicatnote(big);
        n.shorts(0, 0x040A, {568}).shorts(0, 0x0412, {1});
        fx::Tiff t = fx::makerpicture(big, "LEICA", "LEICA T", n);
        const Bytes whole = fx::endingatnote(t, n);
        // The header and the IFD without its link to a next one.
        const size_t ifdend = fx::notestart(t) + 8 + 2 + 2 * 12;
        for (size_t end = fx::notestart(t) + 8; end < ifdend; end++) {
            SCOPED_TRACE(end - fx::notestart(t));
            fx::Parsed r = fx::parse(Bytes(whole.begin(), whole.begin() + end));
            ASSERT_TRUE(r.ps);
            EXPECT_TRUE(r.makerprops().empty());
            EXPECT_EQ(r.err, "");
        }
    }
}

// A note in the Fujifilm format gets the Fujifilm rules of the later
// bodies too.
TEST(LeicaLayout, FujifilmFormatGetsTheLaterFujifilmRules) {
    Note n = fujinote();
    n.longs(0, 0x1431, {3});
    fx::Parsed r = fx::parse(fx::makerpicture(true, "Leica Camera AG", "", n));
    ASSERT_TRUE(r.ps);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(textof(r, "FujiRating"), "3");
    fx::Shown s = fx::show(fx::makerpicture(true, "Leica Camera AG", "", n));
    EXPECT_EQ(s.line("Rating"), (fx::Line{'I', "Rating: 3"}));
}

// ---------------------------------------------------------------------------
// shotinfo's listing.

TEST(LeicaShow, SupersededStandardPropertiesMoveToOtherProperties) {
    Note n = leicanote(false);
    // Covers the three ways into the listing: 0x0001 has no standard counterpart in this test,
    // 0x0003 and 0x002C each supersede one, and 0x0050 is unknown to the table.
    n.shorts(0, 0x0001, {3}).shorts(0, 0x0003, {2}).shorts(0, 0x002C, {256});
    n.shorts(0, 0x0050, {9});
    fx::Tiff t = fx::makerpicture(false, "LEICA", "D-LUX", n);
    t.shorts(1, TAG_WHITEBALANCE, {0}).shorts(1, TAG_CONTRAST, {1});
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, "");
    // The letter is the section a line is printed in, and the order of the lines counts as well.
    // White balance and contrast appear twice: the note's values (2 is Sunshine, 256 is Low) among
    // the image properties, the standard ones (0 is Auto, 1 is Soft) among the others. The two
    // pointers are taken from the built picture because they depend on its layout.
    const std::vector<fx::Line> want = {
        {'C', "Equipment Make: LEICA"},
        {'C', "Camera Model: D-LUX"},
        {'I', "Compression Rate: Normal"},
        {'I', "White Balance: Sunshine"},
        {'I', "Contrast: Low"},
        {'O', "Exif IFD Pointer: " + std::to_string(t.ifdoffset(1))},
        {'O', "White Balance: Auto"},
        {'O', "Contrast: Soft"},
        {'U', "Manufacturer Notes: " + std::to_string(t.valueoffset(1, TAG_MAKERNOTE))},
        {'U', "Leica Unknown: 9"},
    };
    EXPECT_EQ(s.lines, want);
}

// ---------------------------------------------------------------------------
// Damaged notes.

// The messages a damaged note may cause: a stored type outside the TIFF
// types drops the entry, and the IFDs chained after the note's first one,
// which are not the note's, have their types and counts checked against the
// table.  The reader and formatter have none of their own.
// The note is cut at every byte and each of its bytes changed in turn, the
// note being the last thing in the data.
void damage(bool big, const Note &n, const char *what) {
    // Adds the note's description to failures reported further down, as the same helper runs for
    // several notes.
    SCOPED_TRACE(what);
    // Only the unknown type message is accepted for Fujifilm names. The mismatch messages come
    // from IFDs chained behind the first, which the Fujifilm note used here does not have. The
    // leading "t" is the program name in the messages.
    static const std::regex allowed(
        R"(t: (unknown TIFF field type; discarding \((Leica|Fuji)[A-Za-z]+\))"
        R"(|field (type|count) mismatch \(Leica[A-Za-z]+\)))");
    const fx::Tiff t = fx::makerpicture(big, "LEICA", "", n);
    const Bytes whole = fx::endingatnote(t, n);
    // The range runs from the note's start to the end of the data, so the picture's own structure
    // stays intact and any trouble must come from the note. The start found in t is valid for the
    // shortened copy too.
    fx::expectdamagesurvived(whole, fx::notestart(t), whole.size(), allowed);
}

// Works on its own copy of the note, so each caller hands in a fresh layout and gets the filled
// one back.
Note withentries(Note n) {
    int second = n.addifd();
    // The entries mix a value held in the entry itself with text, shorts and a rational of 8 bytes
    // each, which are stored by offset. Changing bytes therefore hits counts, types, offsets and
    // values alike, and the 12 bytes in the second IFD do the same for the chain.
    n.shorts(0, 0x0003, {1});
    n.asciiraw(0, 0x0001, "NORMAL  ");
    n.shorts(0, 0x0100, {1, 2, 3, 4});
    n.rationals(0, 0x0101, {{1, 3}});
    n.next(0, second);
    n.shorts(second, 0x002C, {272});
    n.undefined(second, 0x0102, Bytes(12, 0x41));
    return n;
}

TEST(LeicaDamage, DamagedNotesStayInsideTheData) {
    damage(false, withentries(leicanote(false)), "LEICA II");
    damage(true, withentries(leicanote(true)), "LEICA MM");
    damage(true, withentries(leicanote(true, {})), "headerless MM");
    Note fuji = fujinote();
    fuji.undefined(0, 0x0000, text("0130"));
    fuji.asciiraw(0, 0x1000, std::string("FINE   ") + '\0');
    fuji.srationals(0, 0x1011, {{0, 10}});
    damage(true, fuji, "Fujifilm format");
    for (bool big : {false, true}) {
        Note t = leicatnote(big);
        t.ascii(0, 0x0303, "Summicron-T 1:2/23 ASPH.");
        t.shorts(0, 0x040A, {568, 0, 0});
        t.bytes(0, 0x040D, {1, 1, 0, 0});
        t.undefined(0, 0x0500, text(std::string("5123456\0\0\0", 10)));
        damage(big, t, big ? "Leica T MM" : "Leica T II");
    }
}

// ---------------------------------------------------------------------------
// Real pictures.

TEST(LeicaCorpus, RealPicturesReadAsTheirLayoutSays) {
    std::vector<fx::Picture> pics = fx::corpusfolder("leica");
    if (pics.empty()) GTEST_SKIP() << "no leica pictures in " << fx::kCorpusDir;
    for (const fx::Picture &pic : pics) {
        SCOPED_TRACE(pic.path);
        const std::string file = fx::corpusfile(pic);
        if (!std::filesystem::exists(file)) GTEST_SKIP() << "missing " << file;
        progname = "t";
        std::optional<Bytes> block = fx::firstexif(file);
        ASSERT_TRUE(block);
        fx::Parsed r = fx::parse(*block);
        ASSERT_TRUE(r.ps);
        // Only messages that mention the maker note fail the test; a real picture may cause others
        // for its remaining data.
        EXPECT_EQ(r.err.find("maker note"), std::string::npos) << r.err;
        if (pic.notelayout == "none") {
            EXPECT_TRUE(r.makerprops().empty());
            continue;
        }
        std::vector<const proprec *> props = r.makerprops();
        ASSERT_FALSE(props.empty());
        // rfind with position 0 can match at the very start only, so this tests for a prefix.
        // Every layout name beginning with "fujifilm" must give Fuji properties, all the rest
        // Leica ones.
        const bool fujiformat = pic.notelayout.rfind("fujifilm", 0) == 0;
        for (const proprec *p : props) {
            const std::string name = p->name;
            EXPECT_EQ(name.rfind(fujiformat ? "Fuji" : "Leica", 0), 0u) << name;
        }
        // A white balance of the note's own supersedes the standard one.
        const proprec *wb = r.named("LeicaWhiteBal");
        // Both must be present for the check to apply. A note in the Fujifilm format has no
        // property named LeicaWhiteBal, so it passes by.
        const proprec *stdwb = r.find(tags, TAG_WHITEBALANCE);
        if (wb && stdwb) {
            EXPECT_EQ(stdwb->level, LEVEL_OVERRIDDEN);
        }
    }
}

TEST(LeicaCorpus, ShotinfoPrintsTheMakerProperties) {
    std::vector<fx::Picture> pics = fx::corpusfolder("leica");
    if (pics.empty()) GTEST_SKIP() << "no leica pictures in " << fx::kCorpusDir;
    for (const fx::Picture &pic : pics) {
        SCOPED_TRACE(pic.path);
        const std::string file = fx::corpusfile(pic);
        if (!std::filesystem::exists(file)) GTEST_SKIP() << "missing " << file;
        fx::RunResult run = fx::run(SHOTINFO_BIN, {"-a", "-u", file});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // Counts the lines that show the note was read. One is enough, since which properties a
        // picture has depends on its note.
        size_t leica = 0;
        for (const fx::Line &l : fx::parselisting(run.out))
            if (l.text.rfind("Compression Rate: ", 0) == 0 ||
                l.text.rfind("Leica Unknown: ", 0) == 0 ||
                l.text.rfind("Maker Note Version: ", 0) == 0)
                leica++;
        // Compares in both directions: a picture with a note must print at least one such line,
        // and one whose layout is "none" must print none at all.
        EXPECT_EQ(leica > 0, pic.notelayout != "none") << run.out;
    }
}

}  // namespace
