// The Fujifilm maker note: the signed little-endian layout whose offsets
// count from the note, the unsigned layout read like any IFD, the value
// tables, the version text, damaged notes and the real pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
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

// Exif's MakerNote tag. makernote() looks it up in the parsed block, and the listing test uses it
// to ask the fixture where the note was placed.
constexpr uint16_t TAG_MAKERNOTE = 0x927C;

// A signed note: the signature and the IFD position counted from the note's
// first byte, then the IFD; little-endian, values placed after the IFD and
// their offsets counted from the note's first byte as well.
Note signednote() {
    // The first argument picks the byte order, false being little-endian. Base::Note makes the
    // builder count value offsets from the note, as the reader does once it has seen the
    // signature.
    Note n(false, Note::Base::Note);
    // The signature takes 8 bytes and the position word 4, so position 12 is the first byte after
    // the lead. Anything added to the lead must move this number too.
    n.lead("FUJIFILM").lead(Bytes{12, 0, 0, 0});
    return n;
}

// No NUL is appended, so text("0130") is exactly four bytes. The version tests depend on that,
// because a count of three or five gives no text.
Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Offset of the note's first byte in the Exif block.

// The block of the picture, ending right after the note's last byte.

const proprec *makernote(const fx::Parsed &r) { return r.find(tags, TAG_MAKERNOTE); }

// ---------------------------------------------------------------------------
// Layouts.

TEST(FujiLayout, SignedNoteIsLittleEndianWithOffsetsFromItsFirstByte) {
    Note n = signednote();
    n.undefined(0, 0x0000, text("0130"));
    n.asciiraw(0, 0x1000, std::string("FINE   ") + '\0');
    n.srationals(0, 0x1011, {{5, 10}});
    n.shorts(0, 0x1002, {512});
    n.longs(0, 0x1234, {7});
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM picture" : "II picture");
        fx::Tiff t = fx::makerpicture(big, "FUJIFILM", "FinePix", n);
        fx::Parsed r = fx::parse(t, true);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("Processing MakerNote directory, 5 entries, little-endian\n"),
                  std::string::npos)
            << r.out;

        std::vector<const proprec *> props = r.makerprops();
        ASSERT_EQ(props.size(), 5u);
        struct Want {
            const char *name, *descr, *text;
            uint16_t level;
        } want[] = {
            {"FujiVersion", "Maker Note Version", "0130", LEVEL_CAMERA},
            {"FujiQuality", "Quality Setting", "FINE", LEVEL_UNKNOWN},
            {"FujiFlashStrength", "Flash Strength", "1/2", LEVEL_UNKNOWN},
            {"FujiWhiteBal", "White Balance", "Cloudy", LEVEL_IMAGE},
            {"FujiUnknown", "Fuji Unknown", nullptr, LEVEL_UNKNOWN},
        };
        for (size_t i = 0; i < props.size(); i++) {
            SCOPED_TRACE(want[i].name);
            EXPECT_STREQ(props[i]->name, want[i].name);
            EXPECT_STREQ(props[i]->descr, want[i].descr);
            EXPECT_EQ(props[i]->level, want[i].level);
            if (want[i].text) {
                ASSERT_TRUE(props[i]->text);
                EXPECT_EQ(*props[i]->text, want[i].text);
            } else {
                EXPECT_FALSE(props[i]->text);
            }
        }
        EXPECT_EQ(props[4]->rawval, 7u);
        // Value offsets stay counted from the note's first byte.
        EXPECT_EQ(props[1]->rawval, n.valueoffset(0, 0x1000));
        EXPECT_EQ(props[2]->rawval, n.valueoffset(0, 0x1011));

        // The note's context is left on the note, little-endian, bounded by
        // the end of the Exif data.
        EXPECT_EQ(r.ps->mkrtiff.bigendian, 0);
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.block.data() + fx::notestart(t));
        EXPECT_EQ(r.ps->mkrtiff.dataend, r.block.data() + r.block.size());
        EXPECT_FALSE(makernote(r)->text);
    }
}

TEST(FujiLayout, IfdPositionIsTheLow16BitsCountedFromTheNote) {
    // Position 12 is 8 signature bytes plus the 4-byte word, and 16 adds four filler bytes. In the
    // last case the full word would be 0xCDAB0010, far outside the data; its low 16 bits are
    // 0x0010, or 16, where the IFD really starts.
    struct Case {
        const char *what;
        Bytes position;  // the bytes after the signature, filler included
    } cases[] = {
        {"IFD right after the position", {12, 0, 0, 0}},
        {"IFD after filler bytes", {16, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"upper half of the word ignored", {16, 0, 0xAB, 0xCD, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(c.what);
            // The note is built by hand instead of with signednote(), because the lead differs
            // from case to case.
            Note n(false, Note::Base::Note);
            n.lead("FUJIFILM").lead(c.position);
            n.shorts(0, 0x1001, {4});
            fx::Parsed r = fx::parse(fx::makerpicture(big, "FUJIFILM", "", n));
            ASSERT_TRUE(r.ps);
            const proprec *p = r.named("FujiSharpness");
            ASSERT_TRUE(p);
            ASSERT_TRUE(p->text);
            EXPECT_EQ(*p->text, "Hard");
            EXPECT_EQ(r.err, "");
        }
}

TEST(FujiLayout, NoteWithoutSignatureIsAnIfdAtItsFirstByteInThePicturesOrder) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Note n(big, Note::Base::Tiff);
        n.undefined(0, 0x0000, text("0130"));
        n.asciiraw(0, 0x1000, std::string("NORMAL ") + '\0');
        n.shorts(0, 0x1031, {256});
        fx::Tiff t = fx::makerpicture(big, "FUJIFILM", "", n);
        fx::Parsed r = fx::parse(t);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(r.makerprops().size(), 3u);
        // Offsets count from the picture's TIFF header, and the version's
        // characters come least significant byte of the field first.
        EXPECT_EQ(r.named("FujiQuality")->text.value_or("?"), "NORMAL");
        EXPECT_EQ(r.named("FujiPicMode")->text.value_or("?"), "Aperture Prior AE");
        EXPECT_EQ(r.named("FujiVersion")->text.value_or("?"), big ? "0310" : "0130");
        EXPECT_EQ(r.ps->mkrtiff.bigendian, r.ps->tiff.bigendian);
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.ps->tiff.tiffstart());
    }
}

// The older spelling of the Make selects this reader and formatter.
TEST(FujiLayout, FujiPhotoFilmMakeReadsTheSignedNote) {
    Note n = signednote();
    n.undefined(0, 0x0000, text("0130"));
    n.asciiraw(0, 0x1000, std::string("FINE   ") + '\0');
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM picture" : "II picture");
        fx::Tiff t = fx::makerpicture(big, "FUJI PHOTO FILM CO., LTD.", "SP-2500", n);
        fx::Parsed r = fx::parse(t);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(r.makerprops().size(), 2u);
        EXPECT_EQ(r.named("FujiVersion")->text.value_or("?"), "0130");
        EXPECT_EQ(r.named("FujiQuality")->text.value_or("?"), "FINE");  // offsets from the note
        EXPECT_EQ(r.ps->mkrtiff.bigendian, 0);
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.block.data() + fx::notestart(t));
    }
}

// Notes that end, with the Exif data, before their header or IFD does.
TEST(FujiLayout, NoteCutShortGivesNoPropertiesAndNoMessage) {
    const Bytes sig = text("FUJIFILM");
    auto plus = [&](const Bytes &more) {
        Bytes b = sig;
        b.insert(b.end(), more.begin(), more.end());
        return b;
    };
    // The signature fills bytes 0 to 7 and the position bytes 8 and 9. Position 12 in a 10-byte
    // note points past its end, while position 10 points right behind it: one byte there is half
    // an entry count, and the last signed case promises one 12-byte entry but supplies only 6
    // bytes of it.
    struct Case {
        const char *what;
        Bytes note;
    } cases[] = {
        {"part of the signature", text("FUJIF")},
        {"signature only", sig},
        {"half of the IFD position", plus({12})},
        {"IFD position past the data", plus({12, 0})},
        {"entry count cut", plus({10, 0, 1})},
        {"entries cut", plus({10, 0, 1, 0, 0x01, 0x10, 3, 0, 1, 0})},
        {"unsigned note of one byte", {0x01}},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(c.what);
            Note n = Note::raw(c.note);
            fx::Tiff t = fx::makerpicture(big, "FUJIFILM", "", n);
            // The block is ended at the note's last byte. Otherwise whatever followed the note in
            // the picture could complete the cut header or IFD, and the case would test nothing.
            fx::Parsed r = fx::parse(fx::endingatnote(t, n));
            ASSERT_TRUE(r.ps);
            EXPECT_TRUE(r.makerprops().empty());
            EXPECT_EQ(r.err, "");
            // A note that cannot be read still leaves its MakerNote property in the Exif data;
            // only the properties from inside it are absent.
            ASSERT_TRUE(makernote(r));
            EXPECT_FALSE(makernote(r)->text);
        }
}

TEST(FujiLayout, OnlyTheFirstIfdIsRead) {
    Note n = signednote();
    int second = n.addifd();
    n.shorts(0, 0x1001, {3});
    // The link to the second IFD is valid, so the missing white balance shows that the link is not
    // followed, not that it was broken.
    n.next(0, second);
    n.shorts(second, 0x1002, {256});
    fx::Parsed r = fx::parse(fx::makerpicture(false, "FUJIFILM", "", n));
    ASSERT_TRUE(r.ps);
    EXPECT_TRUE(r.named("FujiSharpness"));
    EXPECT_FALSE(r.named("FujiWhiteBal"));
}

// ---------------------------------------------------------------------------
// Values.

TEST(FujiValues, TablesGiveTheirTexts) {
    // Different values may share a text, as 4 and 5 both give "Hard" for sharpness, and a value
    // outside its table gives "Unknown", not a missing text.
    struct Case {
        uint16_t tag;
        uint16_t value;
        const char *name, *descr, *text;
    } cases[] = {
        {0x1001, 2, "FujiSharpness", "Sharpness", "Soft"},
        {0x1001, 5, "FujiSharpness", "Sharpness", "Hard"},
        {0x1001, 3, "FujiSharpness", "Sharpness", "Normal"},
        {0x1001, 0, "FujiSharpness", "Sharpness", "Unknown"},
        {0x1002, 0, "FujiWhiteBal", "White Balance", "Auto"},
        {0x1002, 769, "FujiWhiteBal", "White Balance", "Daywhite Color Fluorescence"},
        {0x1002, 770, "FujiWhiteBal", "White Balance", "White Fluorescence"},
        {0x1002, 3840, "FujiWhiteBal", "White Balance", "Custom"},
        {0x1002, 1, "FujiWhiteBal", "White Balance", "Unknown"},
        {0x1003, 256, "FujiColor", "Chroma Saturation", "High"},
        {0x1004, 512, "FujiTone", "Contrast", "Low"},
        {0x1010, 3, "FujiFlashMode", "Flash Mode", "Red Eye Reduction"},
        {0x1020, 1, "FujiMacro", "Macro Mode", "On"},
        {0x1021, 1, "FujiFocusMode", "Focus Mode", "Manual"},
        {0x1030, 7, "FujiSlowSync", "Slow Synchro Mode", "Unknown"},
        {0x1031, 4, "FujiPicMode", "Picture Mode", "Sports Scene"},
        {0x1031, 768, "FujiPicMode", "Picture Mode", "Manual Exposure"},
        {0x1100, 0, "FujiBracket", "Continuous/Bracketing Mode", "Off"},
        {0x1300, 1, "FujiBlurWarn", "Blur Status", "Blur Warning"},
        {0x1301, 1, "FujiFocusWarn", "Focus Status", "Out of Focus"},
        {0x1302, 1, "FujiAEWarn", "Auto Exposure Status", "Over Exposed"},
        {0x1302, 0, "FujiAEWarn", "Auto Exposure Status", "OK"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.value);
        Note n = signednote();
        n.shorts(0, c.tag, {c.value});
        // The picture is big-endian while the note is little-endian, so a value read in the wrong
        // order shows up: 256 is stored as 00 01 and would read as 1, which has another text or
        // none in these tables.
        fx::Parsed r = fx::parse(fx::makerpicture(true, "FUJIFILM", "", n));
        ASSERT_TRUE(r.ps);
        ASSERT_EQ(r.makerprops().size(), 1u);
        const proprec &p = *r.makerprops()[0];
        EXPECT_STREQ(p.name, c.name);
        EXPECT_STREQ(p.descr, c.descr);
        EXPECT_EQ(p.level, LEVEL_IMAGE);
        ASSERT_TRUE(p.text);
        EXPECT_EQ(*p.text, c.text);
    }
}

TEST(FujiValues, VersionIsTheFieldsFourCharacters) {
    // Text is given only for a count of exactly four. A NUL inside the four ends it early, so '0',
    // '1', NUL, '9' becomes "01" and the '9' is lost.
    struct Case {
        const char *what;
        bool signedlayout;  // else an unsigned big-endian note
        uint16_t type;
        Bytes value;
        std::optional<std::string> text;  // none: printed as its number
    } cases[] = {
        {"undefined, four characters", true, TIFF_UNDEFINED, text("0130"), "0130"},
        {"a NUL ends the text", true, TIFF_UNDEFINED, {'0', '1', 0, '9'}, "01"},
        {"three characters", true, TIFF_UNDEFINED, text("013"), std::nullopt},
        {"five characters", true, TIFF_UNDEFINED, text("01300"), std::nullopt},
        {"ASCII in a big-endian note, reversed", false, TIFF_ASCII, text("0130"), "0310"},
        {"undefined in a big-endian note, reversed", false, TIFF_UNDEFINED, text("0120"),
         "0210"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Note n = c.signedlayout ? signednote() : Note(true, Note::Base::Tiff);
        n.entry(0, 0x0000, c.type, static_cast<uint32_t>(c.value.size()), c.value);
        // An unsigned note is read in the picture's order, so its picture must be big-endian like
        // the note. The signed note gets a little-endian one.
        fx::Parsed r = fx::parse(fx::makerpicture(!c.signedlayout, "FUJIFILM", "", n));
        ASSERT_TRUE(r.ps);
        const proprec *p = r.named("FujiVersion");
        ASSERT_TRUE(p);
        EXPECT_EQ(p->level, LEVEL_CAMERA);
        // Both sides are optional, so a case without text passes only if the property has none; an
        // empty string would fail.
        EXPECT_EQ(p->text, c.text);
    }
}

TEST(FujiValues, NoOverridesAndTheTablesLevels) {
    Note n = signednote();
    // These maker tags are white balance, contrast and sharpness, the same settings as the
    // standard Exif tags added to the picture two lines below.
    n.shorts(0, 0x1002, {256}).shorts(0, 0x1004, {0}).shorts(0, 0x1001, {3});
    fx::Tiff t = fx::makerpicture(false, "FUJIFILM", "", n);
    t.shorts(1, 0xA403, {0}).shorts(1, 0xA408, {0}).shorts(1, 0xA40A, {0});
    fx::Parsed r = fx::parse(t);
    ASSERT_TRUE(r.ps);
    ASSERT_EQ(r.makerprops().size(), 3u);
    for (const proprec *p : r.makerprops()) {
        EXPECT_EQ(p->overrides, 0) << p->name;
        EXPECT_EQ(p->level, LEVEL_IMAGE) << p->name;
    }
    // The standard properties must keep their level as well: a maker value neither replaces nor
    // hides its Exif counterpart, so both get listed.
    for (uint16_t tag : {0xA403, 0xA408, 0xA40A}) {
        const proprec *std = r.find(tags, tag);
        ASSERT_TRUE(std);
        EXPECT_EQ(std->level, LEVEL_IMAGE) << std->name;
    }
}

// ---------------------------------------------------------------------------
// shotinfo's listing.

TEST(FujiShow, ListsTheNotesPropertiesInTheirSections) {
    Note n = signednote();
    n.undefined(0, 0x0000, text("0130"));
    n.asciiraw(0, 0x1000, std::string("FINE   ") + '\0');
    n.shorts(0, 0x1002, {512});
    n.srationals(0, 0x1011, {{-1, 3}});
    n.shorts(0, 0x1031, {256});
    n.longs(0, 0x1401, {7});
    n.longs(0, 0x1234, {9});
    fx::Tiff t = fx::makerpicture(true, "FUJIFILM", "FinePix S1", n);
    t.shorts(1, 0xA403, {0});
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, "");
    const std::vector<fx::Line> want = {
        {'C', "Equipment Make: FUJIFILM"},
        {'C', "Camera Model: FinePix S1"},
        {'C', "Maker Note Version: 0130"},
        {'I', "White Balance: Auto"},
        {'I', "White Balance: Cloudy"},
        {'I', "Picture Mode: Aperture Prior AE"},
        // 0x1401 is the film simulation now, and 7 lists none.
        {'I', "Film Simulation: Unknown"},
        {'O', "Exif IFD Pointer: " + std::to_string(t.ifdoffset(1))},
        {'U', "Manufacturer Notes: " + std::to_string(t.valueoffset(1, TAG_MAKERNOTE))},
        {'U', "Quality Setting: FINE"},
        {'U', "Flash Strength: -1/3"},
        {'U', "Fuji Unknown: 9"},
    };
    EXPECT_EQ(s.lines, want);
}

// ---------------------------------------------------------------------------
// The X series' tags.

// The note's only property, in a signed note, or in an unsigned one of the
// picture's byte order.
struct Layout {
    const char *what;
    bool signedlayout;
    bool big;
};
const Layout kLayouts[] = {
    {"signed", true, false}, {"signed in MM", true, true},
    {"unsigned II", false, false}, {"unsigned MM", false, true}};

fx::Parsed onevalue(const Layout &l, const std::function<void(Note &)> &add) {
    Note n = l.signedlayout ? signednote() : Note(l.big, Note::Base::Tiff);
    add(n);
    return fx::parse(fx::makerpicture(l.big, "FUJIFILM", "X-T3", n));
}

struct ValueCase {
    const char *what;
    std::function<void(Note &)> add;
    const char *name;
    std::optional<std::string> text;
    uint16_t level;
};

void expectvalues(const std::vector<ValueCase> &cases) {
    for (const ValueCase &c : cases)
        for (const Layout &l : kLayouts) {
            SCOPED_TRACE(std::string(c.what) + ", " + l.what);
            fx::Parsed r = onevalue(l, c.add);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            ASSERT_EQ(r.makerprops().size(), 1u);
            const proprec &p = *r.makerprops()[0];
            EXPECT_STREQ(p.name, c.name);
            EXPECT_EQ(p.text, c.text);
            EXPECT_EQ(p.level, c.level);
            EXPECT_EQ(p.overrides, 0);
        }
}

std::function<void(Note &)> shortval(uint16_t tag, std::vector<uint16_t> v) {
    return [tag, v](Note &n) { n.shorts(0, tag, v); };
}
std::function<void(Note &)> longval(uint16_t tag, uint32_t v, uint16_t type = TIFF_LONG) {
    return [tag, v, type](Note &n) { n.longs(0, tag, {v}, type); };
}

TEST(FujiXSeries, NamesDescriptionsAndTables) {
    struct Case {
        uint16_t tag;
        uint16_t value;
        const char *name, *descr, *text;
        uint16_t level;
    } cases[] = {
        {0x1050, 0, "FujiShutterType", "Shutter Type", "Mechanical", LEVEL_IMAGE},
        {0x1050, 3, "FujiShutterType", "Shutter Type", "Electronic Front Curtain", LEVEL_IMAGE},
        {0x1050, 4, "FujiShutterType", "Shutter Type", "Unknown", LEVEL_IMAGE},
        {0x1400, 1, "FujiDynRange", "Dynamic Range", "Standard", LEVEL_IMAGE},
        {0x1400, 3, "FujiDynRange", "Dynamic Range", "Wide", LEVEL_IMAGE},
        {0x1400, 2, "FujiDynRange", "Dynamic Range", "Unknown", LEVEL_IMAGE},
        {0x1401, 0x0, "FujiFilmMode", "Film Simulation", "F0/Standard (Provia)", LEVEL_IMAGE},
        {0x1401, 0x120, "FujiFilmMode", "Film Simulation",
         "F1b/Studio Portrait Smooth Skin Tone (Astia)", LEVEL_IMAGE},
        {0x1401, 0x501, "FujiFilmMode", "Film Simulation", "Pro Neg. Hi", LEVEL_IMAGE},
        {0x1401, 0x600, "FujiFilmMode", "Film Simulation", "Classic Chrome", LEVEL_IMAGE},
        {0x1401, 0xB00, "FujiFilmMode", "Film Simulation", "Reala ACE", LEVEL_IMAGE},
        {0x1401, 0x601, "FujiFilmMode", "Film Simulation", "Unknown", LEVEL_IMAGE},
        {0x1402, 0x0, "FujiDynRangeSet", "Dynamic Range Setting", "Auto", LEVEL_IMAGE},
        {0x1402, 0x201, "FujiDynRangeSet", "Dynamic Range Setting", "Wide2 (400%)", LEVEL_IMAGE},
        {0x1402, 0x8000, "FujiDynRangeSet", "Dynamic Range Setting", "Film Simulation",
         LEVEL_IMAGE},
        {0x1402, 0x2, "FujiDynRangeSet", "Dynamic Range Setting", "Unknown", LEVEL_IMAGE},
        {0x1403, 200, "FujiDevDynRange", "Development Dynamic Range", "200%", LEVEL_VERBOSE},
        {0x140B, 100, "FujiAutoDynRange", "Auto Dynamic Range", "100%", LEVEL_VERBOSE},
        {0x140B, 65535, "FujiAutoDynRange", "Auto Dynamic Range", "65535%", LEVEL_VERBOSE},
    };
    for (const Case &c : cases)
        for (const Layout &l : kLayouts) {
            SCOPED_TRACE(testing::Message() << c.name << " " << c.value << ", " << l.what);
            fx::Parsed r = onevalue(l, shortval(c.tag, {c.value}));
            ASSERT_TRUE(r.ps);
            ASSERT_EQ(r.makerprops().size(), 1u);
            const proprec &p = *r.makerprops()[0];
            EXPECT_STREQ(p.name, c.name);
            EXPECT_STREQ(p.descr, c.descr);
            EXPECT_EQ(p.level, c.level);
            EXPECT_EQ(p.text, c.text);
        }
}

// The effects and the optimizer are looked up by their whole 32-bit value.
TEST(FujiXSeries, LongValuesAreLookedUpWhole) {
    expectvalues({
        {"grain strong", longval(0x1047, 64, TIFF_SLONG), "FujiGrain", "Strong", LEVEL_IMAGE},
        {"grain weak", longval(0x1047, 32, TIFF_SLONG), "FujiGrain", "Weak", LEVEL_IMAGE},
        {"grain -1", longval(0x1047, 0xFFFFFFFF, TIFF_SLONG), "FujiGrain", "Unknown",
         LEVEL_IMAGE},
        // The low 16 bits alone would read "Weak".
        {"grain past 16 bits", longval(0x1047, 0x00010020, TIFF_SLONG), "FujiGrain", "Unknown",
         LEVEL_IMAGE},
        {"grain as SHORT", shortval(0x1047, {64}), "FujiGrain", "Strong", LEVEL_IMAGE},
        {"grain as SSHORT -1", [](Note &n) { n.shorts(0, 0x1047, {0xFFFF}, TIFF_SSHORT); },
         "FujiGrain", "Unknown", LEVEL_IMAGE},
        {"colour chrome off", longval(0x1048, 0, TIFF_SLONG), "FujiColorChrome", "Off",
         LEVEL_IMAGE},
        {"colour chrome strong as LONG", longval(0x1048, 64), "FujiColorChrome", "Strong",
         LEVEL_IMAGE},
        {"optimizer on", longval(0x1045, 1), "FujiLensModOpt", "On", LEVEL_VERBOSE},
        {"optimizer off", longval(0x1045, 0), "FujiLensModOpt", "Off", LEVEL_VERBOSE},
        {"optimizer past 16 bits", longval(0x1045, 0x00010001), "FujiLensModOpt", "Unknown",
         LEVEL_VERBOSE},
        // Anything but one integer has no text.
        {"grain of two", [](Note &n) { n.longs(0, 0x1047, {64, 0}, TIFF_SLONG); }, "FujiGrain",
         std::nullopt, LEVEL_UNKNOWN},
        {"optimizer as text", [](Note &n) { n.ascii(0, 0x1045, "1"); }, "FujiLensModOpt",
         std::nullopt, LEVEL_UNKNOWN},
    });
}

TEST(FujiXSeries, RatingAndPercentages) {
    expectvalues({
        {"rating 1", longval(0x1431, 1), "FujiRating", "1", LEVEL_IMAGE},
        {"rating 0", longval(0x1431, 0), "FujiRating", "0", LEVEL_IMAGE},
        {"rating -1", longval(0x1431, 0xFFFFFFFF), "FujiRating", "-1", LEVEL_IMAGE},
        {"rating as SHORT", shortval(0x1431, {5}), "FujiRating", "5", LEVEL_IMAGE},
        {"rating of two", [](Note &n) { n.longs(0, 0x1431, {1, 2}); }, "FujiRating",
         std::nullopt, LEVEL_UNKNOWN},
        {"rating as a rational", [](Note &n) { n.rationals(0, 0x1431, {{1, 1}}); },
         "FujiRating", std::nullopt, LEVEL_UNKNOWN},
        {"development range", shortval(0x1403, {100}), "FujiDevDynRange", "100%",
         LEVEL_VERBOSE},
        {"development range as LONG", longval(0x1403, 400), "FujiDevDynRange", "400%",
         LEVEL_VERBOSE},
        {"auto range of three", shortval(0x140B, {100, 200, 400}), "FujiAutoDynRange",
         std::nullopt, LEVEL_UNKNOWN},
    });
}

TEST(FujiXSeries, ImageStabilization) {
    expectvalues({
        {"optical, mode 1", shortval(0x1422, {1, 1, 0}), "FujiImageStab",
         "Optical; On (mode 1, continuous)", LEVEL_IMAGE},
        {"none", shortval(0x1422, {0, 0, 0}), "FujiImageStab", "None; Off", LEVEL_IMAGE},
        // The longest form is printed whole.
        {"longest", shortval(0x1422, {258, 2, 0}), "FujiImageStab",
         "IBIS/OIS + DIS; On (mode 2, shooting only)", LEVEL_IMAGE},
        {"unlisted", shortval(0x1422, {9, 3, 0}), "FujiImageStab", "Unknown; Unknown",
         LEVEL_IMAGE},
        // Two elements, held in the value field.
        {"two", shortval(0x1422, {2, 1}), "FujiImageStab", "Sensor-shift; On (mode 1, continuous)",
         LEVEL_IMAGE},
        {"single SHORT", shortval(0x1422, {1}), "FujiImageStab", std::nullopt, LEVEL_UNKNOWN},
        {"as LONGs", [](Note &n) { n.longs(0, 0x1422, {1, 1, 0}); }, "FujiImageStab",
         std::nullopt, LEVEL_UNKNOWN},
        {"outside the data", [](Note &n) { n.rawentry(0, 0x1422, TIFF_SHORT, 3, 0xFFFFFFF0); },
         "FujiImageStab", std::nullopt, LEVEL_UNKNOWN},
    });
}

TEST(FujiXSeries, InternalSerialIsPrintedAsStored) {
    expectvalues({
        {"serial", [](Note &n) { n.ascii(0, 0x0010, "FPX 20123456 592D35"); }, "FujiIntSerial",
         "FPX 20123456 592D35", LEVEL_CAMERA},
        {"blank", [](Note &n) { n.ascii(0, 0x0010, "    "); }, "FujiIntSerial", "",
         LEVEL_VERBOSE},
        {"undefined", [](Note &n) { n.undefined(0, 0x0010, text("FPX 20123456")); },
         "FujiIntSerial", std::nullopt, LEVEL_UNKNOWN},
        {"outside the data",
         [](Note &n) { n.rawentry(0, 0x0010, TIFF_ASCII, 33, 0xFFFFFFF0); }, "FujiIntSerial",
         std::nullopt, LEVEL_UNKNOWN},
    });
}

TEST(FujiShow, ListsTheXSeriesPropertiesInTheirSections) {
    Note n = signednote();
    n.ascii(0, 0x0010, "FPX 20123456");
    n.longs(0, 0x1045, {1});
    n.longs(0, 0x1047, {0}, TIFF_SLONG);
    n.longs(0, 0x1048, {32}, TIFF_SLONG);
    n.shorts(0, 0x1050, {1});
    n.shorts(0, 0x1400, {1});
    n.shorts(0, 0x1401, {0x700});
    n.shorts(0, 0x1402, {0});
    n.shorts(0, 0x140B, {100});
    n.shorts(0, 0x1422, {2, 1, 0});
    n.longs(0, 0x1431, {3});
    fx::Shown s = fx::show(fx::makerpicture(false, "FUJIFILM", "X-T3", n));
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, "");
    std::vector<fx::Line> got;
    for (const fx::Line &l : s.lines)
        if (l.text.rfind("Equipment Make", 0) != 0 && l.text.rfind("Camera Model", 0) != 0 &&
            l.text.rfind("Exif IFD Pointer", 0) != 0 && l.text.rfind("Manufacturer Notes", 0) != 0)
            got.push_back(l);
    const std::vector<fx::Line> want = {
        {'C', "Internal Serial Number: FPX 20123456"},
        {'I', "Grain Effect: Off"},
        {'I', "Color Chrome Effect: Weak"},
        {'I', "Shutter Type: Electronic"},
        {'I', "Dynamic Range: Standard"},
        {'I', "Film Simulation: Eterna"},
        {'I', "Dynamic Range Setting: Auto"},
        {'I', "Image Stabilization: Sensor-shift; On (mode 1, continuous)"},
        {'I', "Rating: 3"},
        {'O', "Lens Modulation Optimizer: On"},
        {'O', "Auto Dynamic Range: 100%"},
    };
    EXPECT_EQ(got, want);
}

// ---------------------------------------------------------------------------
// Damaged notes.

// The messages a damaged note may cause: a stored type outside the TIFF
// types drops the entry.  The reader and formatter have none of their own.
//
// The note is cut at every byte and each of its bytes changed in turn, the
// note being the last thing in the data.
void damage(bool big, const Note &n, const char *what) {
    SCOPED_TRACE(what);
    // The property name in the pattern must start with "Fuji", so a message about a tag outside
    // the note, or of any other kind, does not match.
    static const std::regex allowed(
        R"(t: unknown TIFF field type; discarding \(Fuji[A-Za-z]+\))");
    const fx::Tiff t = fx::makerpicture(big, "FUJIFILM", "", n);
    const Bytes whole = fx::endingatnote(t, n);
    // Since the block ends with the note, the range from the note's start to whole.size() covers
    // exactly the note's bytes and leaves the picture's own structure undamaged.
    fx::expectdamagesurvived(whole, fx::notestart(t), whole.size(), allowed);
}

Note fullnote(Note n) {
    // The note mixes values kept in the entry (the 4-byte version, the single short) with values
    // reached by offset (8, 8, 16 and 6 bytes), so damage hits both kinds. The caller passes in
    // the layout, already holding its lead if it has one.
    n.undefined(0, 0x0000, text("0130"));
    n.asciiraw(0, 0x1000, std::string("NORMAL ") + '\0');
    n.shorts(0, 0x1001, {3});
    n.srationals(0, 0x1011, {{0, 10}});
    n.undefined(0, 0x1400, Bytes(16, 0x41));
    n.shorts(0, 0x1401, {1, 2, 3});
    return n;
}

// The X series' values, each rule's.
Note xseriesnote(Note n) {
    n.ascii(0, 0x0010, "FPX 20123456");
    n.longs(0, 0x1045, {1});
    n.longs(0, 0x1047, {64}, TIFF_SLONG);
    n.shorts(0, 0x1403, {200});
    n.shorts(0, 0x1422, {1, 1, 0});
    n.longs(0, 0x1431, {1});
    return n;
}

TEST(FujiDamage, DamagedNotesStayInsideTheData) {
    damage(true, fullnote(signednote()), "signed");
    damage(false, fullnote(Note(false)), "unsigned II");
    damage(true, fullnote(Note(true)), "unsigned MM");
    damage(true, xseriesnote(signednote()), "X series, signed");
    damage(true, xseriesnote(Note(true)), "X series, unsigned MM");
}

// ---------------------------------------------------------------------------
// Real pictures.

size_t typesize(uint16_t type) {
    // The table ends with an entry of type 0. An unlisted type stops there and gets that entry's
    // size.
    const fieldtype *t = ftypes;
    while (t->type != 0 && t->type != type) t++;
    return static_cast<size_t>(t->size);
}

// Every maker value stored out of line lies inside the note's own bytes.
void valuesinsidenote(const fx::Parsed &r) {
    const proprec *mn = makernote(r);
    ASSERT_TRUE(mn);
    const unsigned char *first = r.ps->tiff.tiffstart() + mn->rawval;
    const unsigned char *last = first + mn->count;
    for (const proprec *p : r.makerprops()) {
        const uint64_t size = uint64_t{p->count} * typesize(p->ftype);
        if (size <= 4) continue;
        const unsigned char *v = r.ps->mkrtiff.tiffstart() + p->rawval;
        EXPECT_TRUE(v >= first && v + size <= last) << p->name << " at " << p->rawval;
    }
}

TEST(FujiCorpus, RealPicturesReadAsTheirLayoutSays) {
    std::vector<fx::Picture> pics = fx::corpusfolder("fuji");
    if (pics.empty()) GTEST_SKIP() << "no fuji pictures in " << fx::kCorpusDir;
    static const std::regex quality("[A-Z]+");
    for (const fx::Picture &pic : pics) {
        SCOPED_TRACE(pic.path);
        const std::string file = fx::corpusfile(pic);
        if (!std::filesystem::exists(file)) GTEST_SKIP() << "missing " << file;
        progname = "t";
        std::optional<Bytes> block = fx::firstexif(file);
        ASSERT_TRUE(block);
        fx::Parsed r = fx::parse(*block);
        ASSERT_TRUE(r.ps);
        const bool unsupported = r.err.find("t: maker note not supported\n") != std::string::npos;

        if (pic.notelayout.rfind("fujifilm", 0) == 0) {
            ASSERT_TRUE(pic.make.rfind("FUJIFILM", 0) == 0 ||
                        pic.make.rfind("FUJI PHOTO FILM", 0) == 0);
            EXPECT_FALSE(unsupported);
            ASSERT_FALSE(r.makerprops().empty());
            const proprec *version = r.named("FujiVersion");
            ASSERT_TRUE(version);
            EXPECT_EQ(version->text.value_or(""), "0130");
            // The quality is a word of capitals, not bytes of other fields.
            // (The SP-2500, a lab's scanner, records none.)
            if (pic.make.rfind("FUJIFILM", 0) == 0) {
                const proprec *q = r.named("FujiQuality");
                ASSERT_TRUE(q);
                ASSERT_TRUE(q->text);
                EXPECT_TRUE(std::regex_match(*q->text, quality)) << *q->text;
            }
            EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.ps->tiff.tiffstart() + makernote(r)->rawval);
            valuesinsidenote(r);
        } else {
            EXPECT_EQ(pic.notelayout, "none");
            EXPECT_FALSE(makernote(r));
            EXPECT_FALSE(unsupported);
            EXPECT_TRUE(r.makerprops().empty());
        }
    }
}

// shotinfo prints the note of every real picture that has a readable one.
TEST(FujiCorpus, ShotinfoPrintsTheMakerProperties) {
    std::vector<fx::Picture> pics = fx::corpusfolder("fuji");
    if (pics.empty()) GTEST_SKIP() << "no fuji pictures in " << fx::kCorpusDir;
    for (const fx::Picture &pic : pics) {
        SCOPED_TRACE(pic.path);
        const std::string file = fx::corpusfile(pic);
        if (!std::filesystem::exists(file)) GTEST_SKIP() << "missing " << file;
        fx::RunResult run = fx::run(SHOTINFO_BIN, {"-a", "-u", file});
        EXPECT_EQ(run.status, 0);
        std::vector<fx::Line> lines = fx::parselisting(run.out);
        bool version = false;
        for (const fx::Line &l : lines)
            if (l.text.rfind("Maker Note Version: ", 0) == 0) version = l.sec == 'C';
        EXPECT_EQ(version, pic.notelayout.rfind("fujifilm", 0) == 0) << run.out;
        EXPECT_EQ(run.err.find("maker note not supported"), std::string::npos) << run.err;
    }
}

// The X series' tags of the two later bodies in the folder.
TEST(FujiCorpus, XSeriesTagsReadAsListed) {
    struct Case {
        const char *path;
        std::vector<fx::Line> lines;
    } cases[] = {
        {"fuji/FujiTagsDRangeAutoRating1.jpg",
         {{'I', "Film Simulation: F0/Standard (Provia)"},
          {'I', "Dynamic Range: Standard"},
          {'I', "Shutter Type: Mechanical"},
          {'I', "Image Stabilization: None; Off"},
          {'I', "Grain Effect: Off"},
          {'I', "Color Chrome Effect: Off"},
          {'I', "Rating: 1"},
          {'O', "Lens Modulation Optimizer: On"}}},
        {"fuji/fujifilm_x_a5.jpg",
         {{'C', "Internal Serial Number: 592D353430303118080791B58UL14427"},
          {'I', "Film Simulation: F0/Standard (Provia)"},
          {'I', "Dynamic Range Setting: Auto"},
          {'O', "Auto Dynamic Range: 100%"}}},
        // A Make of the older spelling reads its note.
        {"fuji/FujiFilm SP-2500.jpg", {{'C', "Maker Note Version: 0130"}}},
    };
    size_t seen = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string file = fx::kCorpusDir + "/" + c.path;
        if (!std::filesystem::exists(file)) continue;
        seen++;
        fx::RunResult run = fx::run(SHOTINFO_BIN, {"-a", "-u", file});
        EXPECT_EQ(run.status, 0);
        std::vector<fx::Line> lines = fx::parselisting(run.out);
        for (const fx::Line &want : c.lines)
            EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
    }
    if (seen == 0) GTEST_SKIP() << "none of the pictures is in " << fx::kCorpusDir;
}

}  // namespace
