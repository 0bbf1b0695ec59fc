// The Panasonic maker note: its signature, the value tables (the spot mode
// keyed by the low half of the value field), the two numeric texts, the
// superseded standard properties, notes cut short, damaged notes, and the
// real pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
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

// The complete error output for a refused note, line end included, so comparing for equality also
// rules out a second message.
constexpr const char *kWarning = "t: Maker note format not supported\n";
// Nine letters and three NULs, twelve bytes in all. The tests below show that each part counts:
// other letters, another case or a last byte of 1 are refused.
const Bytes kSignature = {'P', 'a', 'n', 'a', 's', 'o', 'n', 'i', 'c', 0, 0, 0};

// The two standard properties that the note can supersede; the override tests put them in the
// picture beside the note.
constexpr uint16_t TAG_WHITEBALANCE = 0xA403;
constexpr uint16_t TAG_CONTRAST = 0xA408;

// Gives a note that starts with the signature and has an empty IFD 0 behind it, for the caller to
// fill.
Note signednote(bool big) {
    Note n(big);
    n.lead(kSignature);
    return n;
}

// Note and picture take their byte order separately, so callers pass the same flag for both.
fx::Tiff picture(bool big, const Note &n) {
    return fx::makerpicture(big, "Panasonic", "DMC-FZ3", n);
}

// The note's only property, read in a picture of that byte order.
fx::Parsed one(bool big, uint16_t tag, uint16_t type, const Bytes &value) {
    Note n = signednote(big);
    // The count is in units of the type: types 3 and 8 take two bytes each, the rest are counted
    // as single bytes. Two bytes of type 3 make a count of 1, four undefined bytes a count of 4.
    // Wider types would get a wrong count, so they must not be passed. The value is given in file
    // order and is not swapped.
    n.entry(0, tag, type, static_cast<uint32_t>(value.size() / (type == 3 || type == 8 ? 2 : 1)),
            value);
    return fx::parse(picture(big, n));
}

// ---------------------------------------------------------------------------
// Signature.

TEST(PanasonicLayout, SignedNoteIsReadInThePicturesByteOrder) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        Note n = signednote(big);
        n.shorts(0, 0x0001, {2}).ascii(0, 0x0100, "a text out of line");
        fx::Parsed r = fx::parse(picture(big, n));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        auto props = r.makerprops();
        ASSERT_EQ(props.size(), 2u);
        EXPECT_STREQ(props[0]->name, "PanasonicQuality");
        EXPECT_STREQ(props[0]->descr, "Image Quality");
        EXPECT_EQ(props[0]->text, "Fine");
        // Value offsets count from the picture's TIFF header.
        EXPECT_STREQ(props[1]->name, "PanasonicUnknown");
        EXPECT_STREQ(props[1]->descr, "Panasonic Unknown");
        EXPECT_EQ(props[1]->level, LEVEL_UNKNOWN);
        EXPECT_EQ(props[1]->text, "a text out of line");
        EXPECT_EQ(r.ps->mkrtiff.bigendian, big);
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.ps->tiff.tiffstart());
    }
}

TEST(PanasonicLayout, OtherLeadBytesAreNotSupported) {
    // Each lead is followed by a well-formed IFD, so it is the signature alone that decides. The
    // empty lead shows that, without a signature, no IFD is looked for at the first byte.
    const Bytes leads[] = {
        {'P', 'a', 'n', 'a', 's', 'o', 'n', 'i', 'c', 'A', 'B', 'C'},
        {'P', 'a', 'n', 'a', 's', 'o', 'n', 'i', 'c', 0, 0, 1},
        {'p', 'a', 'n', 'a', 's', 'o', 'n', 'i', 'c', 0, 0, 0},
        {},  // an IFD right at the start
    };
    for (bool big : {false, true})
        for (const Bytes &lead : leads) {
            SCOPED_TRACE(fx::str(lead));
            Note n(big);
            n.lead(lead).shorts(0, 0x0001, {2});
            fx::Parsed r = fx::parse(picture(big, n));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, kWarning);
            EXPECT_TRUE(r.makerprops().empty());
            // Looks through all properties, in case the entry was read but not filed under the
            // note.
            EXPECT_EQ(r.named("PanasonicQuality"), nullptr);
        }
}

TEST(PanasonicLayout, SignatureCutByTheEndOfTheDataIsNotSupported) {
    // Below twelve bytes the signature is incomplete and the note is refused with the warning.
    // From twelve on it is accepted, and the lack of a whole two-byte count behind it is no reason
    // for a message.
    struct Case {
        size_t keep;  // bytes of the note left inside the data
        const char *err;
    } cases[] = {{0, kWarning}, {9, kWarning}, {11, kWarning},
                 {12, ""},   // the whole signature, no IFD behind it
                 {13, ""}};  // one byte of a count
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.keep);
            Bytes raw = kSignature;
            raw.insert(raw.end(), {0, 1, 0, 1});
            fx::Tiff t = picture(big, Note::raw(raw));
            Bytes block = fx::exif(t);
            // The block is cut after it was built, so the limit comes from the end of the data and
            // not from the size the note was given in its entry.
            block.resize(fx::notestart(t) + c.keep);
            fx::Parsed r = fx::parse(block);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, c.err);
            EXPECT_TRUE(r.makerprops().empty());
        }
}

// ---------------------------------------------------------------------------
// Value tables.

TEST(PanasonicValues, TablesGiveTheirTexts) {
    struct Case {
        uint16_t tag;
        uint16_t value;
        const char *name;
        const char *descr;
        const char *text;
    } cases[] = {
        {0x0001, 3, "PanasonicQuality", "Image Quality", "Standard"},
        {0x0001, 1, "PanasonicQuality", "Image Quality", "Unknown"},
        {0x0003, 8, "PanasonicWhiteB", "White Balance", "Flash"},
        {0x0003, 4, "PanasonicWhiteB", "White Balance", "Halogen"},
        {0x0007, 2, "PanasonicFocus", "Focus Mode", "Manual"},
        {0x001A, 4, "PanasonicOIS", "Image Stabilizer", "Mode 2"},
        {0x001A, 3, "PanasonicOIS", "Image Stabilizer", "Off"},
        {0x001C, 1, "PanasonicMacroMode", "Macro Mode", "Macro"},
        {0x001F, 13, "PanasonicShootMode", "Shooting Mode", "Panning"},
        {0x001F, 21, "PanasonicShootMode", "Shooting Mode", "Night Scenery"},
        // 10 is a mode of the whole table now.
        {0x001F, 10, "PanasonicShootMode", "Shooting Mode", "Spot"},
        {0x001F, 38, "PanasonicShootMode", "Shooting Mode", "Unknown"},
        {0x0020, 2, "PanasonicAudio", "Audio", "No"},
        {0x0028, 4, "PanasonicColorEffect", "Color Effect", "Black & White"},
        {0x0028, 5, "PanasonicColorEffect", "Color Effect", "Sepia"},
        {0x002C, 2, "PanasonicContrast", "Contrast", "High"},
        {0x002D, 0, "PanasonicNoiseReduce", "Noise Reduction", "Standard"},
        {0x002D, 1, "PanasonicNoiseReduce", "Noise Reduction", "Low"},
        {0x002D, 3, "PanasonicNoiseReduce", "Noise Reduction", "Unknown"},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " " << c.value << " big " << big);
            Note n = signednote(big);
            n.shorts(0, c.tag, {c.value});
            fx::Parsed r = fx::parse(picture(big, n));
            ASSERT_TRUE(r.ps);
            auto props = r.makerprops();
            ASSERT_EQ(props.size(), 1u);
            EXPECT_STREQ(props[0]->name, c.name);
            EXPECT_STREQ(props[0]->descr, c.descr);
            EXPECT_EQ(props[0]->level, LEVEL_IMAGE);
            EXPECT_EQ(props[0]->text, c.text);
        }
}

// The spot mode is looked up with the low half of the value field as the
// picture's byte order reads it, whatever type and count it is stored with.
TEST(PanasonicValues, SpotModeIsKeyedByTheLowHalfOfTheValueField) {
    // The keys are 0x0100 for "On" and 0x1000 for "Off". Bytes 0, 1 give 0x0100 in little-endian
    // data; in big-endian data they fill the upper half and leave 0 below, hence "Unknown". A
    // short is taken as a number first, so in big-endian data 0x10, 0x00 does give 0x1000.
    struct Case {
        bool big;
        uint16_t type;
        Bytes value;  // in file order
        const char *text;
    } cases[] = {
        {false, TIFF_BYTE, {0, 1}, "On"},
        {false, TIFF_BYTE, {0, 0x10}, "Off"},
        {false, TIFF_UNDEFINED, {0, 1, 0, 0}, "On"},
        {true, TIFF_BYTE, {0, 1}, "Unknown"},  // big-endian: the low half is bytes 2 and 3
        {true, TIFF_BYTE, {0, 0, 1, 0}, "On"},
        {false, TIFF_BYTE, {1}, "Unknown"},
        {false, TIFF_SHORT, {0x00, 0x01}, "On"},
        {true, TIFF_SHORT, {0x10, 0x00}, "Off"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "big " << c.big << " type " << c.type << " "
                                        << c.value.size() << " bytes");
        fx::Parsed r = one(c.big, 0x000F, c.type, c.value);
        // The fatal checks here guard the uses of r and p below.
        ASSERT_TRUE(r.ps);
        const proprec *p = r.named("PanasonicSpotMode");
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->descr, "Spot Mode");
        EXPECT_EQ(p->level, LEVEL_IMAGE);
        EXPECT_EQ(p->text, c.text);
    }
}

// ---------------------------------------------------------------------------
// Numeric texts.

TEST(PanasonicNumbers, WhiteBalanceAdjustAndFlashBiasAreSignedNumbers) {
    // The adjustment prints the signed number as it is, and the flash bias counts thirds: -2 gives
    // -0.67 EV. Plain shorts are read as signed too, so 0xFFFF is -1. The full text for 300 would
    // be "100.00 EV", nine characters, of which eight remain.
    struct Case {
        uint16_t tag;
        uint16_t type;
        int16_t value;
        const char *text;
        uint16_t level;
    } cases[] = {
        {0x0023, TIFF_SHORT, 3, "3", LEVEL_UNKNOWN},
        {0x0023, TIFF_SHORT, -1, "-1", LEVEL_UNKNOWN},
        {0x0023, TIFF_SHORT, -32768, "-32768", LEVEL_UNKNOWN},
        {0x0024, TIFF_SSHORT, 2, "0.67 EV", LEVEL_IMAGE},
        {0x0024, TIFF_SSHORT, -2, "-0.67 EV", LEVEL_IMAGE},
        {0x0024, TIFF_SSHORT, -3, "-1.00 EV", LEVEL_IMAGE},
        {0x0024, TIFF_SSHORT, 0, "0.00 EV", LEVEL_IMAGE},
        {0x0024, TIFF_SHORT, 6, "2.00 EV", LEVEL_IMAGE},
        // Eight characters at most: the unit is cut.
        {0x0024, TIFF_SSHORT, -32, "-10.67 E", LEVEL_IMAGE},
        {0x0024, TIFF_SSHORT, 300, "100.00 E", LEVEL_IMAGE},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.tag << std::dec << " " << c.value
                                            << " big " << big);
            Note n = signednote(big);
            // The cast keeps the 16 bits of a negative value, so -2 is stored as 0xFFFE, and the
            // type of the case decides how the entry is labelled.
            n.shorts(0, c.tag, {static_cast<uint16_t>(c.value)}, c.type);
            fx::Parsed r = fx::parse(picture(big, n));
            ASSERT_TRUE(r.ps);
            auto props = r.makerprops();
            ASSERT_EQ(props.size(), 1u);
            EXPECT_EQ(props[0]->text, c.text);
            EXPECT_EQ(props[0]->level, c.level);
        }
}

TEST(PanasonicNumbers, TextStoredAsAsciiIsReplaced) {
    // "AB" and its NUL in the value field: the low half reads 0x4241 in
    // little-endian data and 0x0000 in big-endian data.  The cut flash bias
    // ends in a blank, which the tidying of ASCII texts then removes.
    for (bool big : {false, true}) {
        Note n = signednote(big);
        n.ascii(0, 0x0023, "AB").ascii(0, 0x0024, "AB");
        fx::Parsed r = fx::parse(picture(big, n));
        ASSERT_TRUE(r.ps);
        // 0x4241 is 16961 and prints unchanged.
        EXPECT_EQ(r.named("PanasonicWBAdjust")->text, big ? "0" : "16961");
        // A third of 16961 is 5653.67, and "5653.67 EV" cut to eight characters ends in the blank
        // that is then removed, leaving seven.
        EXPECT_EQ(r.named("PanasonicFlashBias")->text, big ? "0.00 EV" : "5653.67");
    }
}

TEST(PanasonicNumbers, ShotinfoPrintsTheAdjustmentAmongUnsupportedProperties) {
    Note n = signednote(false);
    // One property of each level: the adjustment is unknown-level and the flash bias image-level,
    // so leaving out -u must drop the first and keep the second.
    n.shorts(0, 0x0023, {3}).shorts(0, 0x0024, {static_cast<uint16_t>(-2)}, TIFF_SSHORT);
    fx::Shown s = fx::show(picture(false, n));
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.line("White Balance Adjust"), (fx::Line{'U', "White Balance Adjust: 3"}));
    EXPECT_EQ(s.line("Flash Bias"), (fx::Line{'I', "Flash Bias: -0.67 EV"}));
    // Without -u the adjustment is not listed.
    fx::Shown plain = fx::show(picture(false, n), {"-a"});
    // The section '?' stands for a label that was not found among the printed lines.
    EXPECT_EQ(plain.line("White Balance Adjust").sec, '?');
    EXPECT_EQ(plain.line("Flash Bias"), (fx::Line{'I', "Flash Bias: -0.67 EV"}));
}

// ---------------------------------------------------------------------------
// Superseded standard properties.

TEST(PanasonicOverrides, WhiteBalanceAndContrastSupersedeTheStandardOnes) {
    // The last two tags are controls: they are read from the same kind of note but must leave both
    // standard properties alone.
    struct Case {
        uint16_t tag;
        uint16_t overrides;  // 0: none
    } cases[] = {
        {0x0003, TAG_WHITEBALANCE},
        {0x002C, TAG_CONTRAST},
        {0x002D, 0},
        {0x0001, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag);
        Note n = signednote(true);
        n.shorts(0, c.tag, {1});
        fx::Tiff t = picture(true, n);
        // IFD 1 is the one that holds the note, so the standard properties stand beside it in the
        // same picture.
        t.shorts(1, TAG_WHITEBALANCE, {0}).shorts(1, TAG_CONTRAST, {0});
        fx::Parsed r = fx::parse(t);
        ASSERT_TRUE(r.ps);
        auto props = r.makerprops();
        ASSERT_EQ(props.size(), 1u);
        EXPECT_EQ(props[0]->overrides, c.overrides);
        // Both standard properties are checked each time, so superseding the wrong one or both
        // would show; an overrides value of 0 matches neither. The loop variable hides namespace
        // std, but a name before :: is looked up only among namespaces, types and templates, so
        // std::hex still works.
        for (uint16_t std : {TAG_WHITEBALANCE, TAG_CONTRAST})
            EXPECT_EQ(r.find(tags, std)->level,
                      std == c.overrides ? LEVEL_OVERRIDDEN : LEVEL_IMAGE)
                << std::hex << std;
    }
}

TEST(PanasonicOverrides, ShotinfoListsTheSupersededOnesAmongOtherProperties) {
    Note n = signednote(false);
    // The values are picked so that the texts differ from the standard ones: Cloudy against Auto
    // and Low against Normal. The labels are the same, so only section and text tell the lines
    // apart.
    n.shorts(0, 0x0003, {3}).shorts(0, 0x002C, {1});
    fx::Tiff t = picture(false, n);
    t.shorts(1, TAG_WHITEBALANCE, {0}).shorts(1, TAG_CONTRAST, {0});
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.err, "");
    std::vector<fx::Line> got;
    // rfind with position 0 tests for a prefix. The colon in the label keeps "White Balance
    // Adjust" out.
    for (const fx::Line &l : s.lines)
        if (l.text.rfind("White Balance: ", 0) == 0 || l.text.rfind("Contrast: ", 0) == 0)
            got.push_back(l);
    EXPECT_EQ(got, (std::vector<fx::Line>{{'I', "White Balance: Cloudy"},
                                          {'I', "Contrast: Low"},
                                          {'O', "White Balance: Auto"},
                                          {'O', "Contrast: Normal"}}));
}

// The tables of later bodies, and the modes that read "Unknown" before.
TEST(PanasonicValues, LaterTablesGiveTheirTexts) {
    struct Case {
        uint16_t tag;
        uint16_t value;
        const char *name, *descr, *text;
    } cases[] = {
        {0x0007, 1, "PanasonicFocus", "Focus Mode", "Auto"},
        {0x0007, 4, "PanasonicFocus", "Focus Mode", "Auto, Focus button"},
        {0x0007, 8, "PanasonicFocus", "Focus Mode", "AF-F"},
        {0x0007, 3, "PanasonicFocus", "Focus Mode", "Unknown"},
        {0x001A, 2, "PanasonicOIS", "Image Stabilizer", "Mode 1"},
        {0x001A, 5, "PanasonicOIS", "Image Stabilizer", "On, Optical Panning"},
        {0x001A, 12, "PanasonicOIS", "Image Stabilizer", "Dual2 IS Panning"},
        {0x001A, 8, "PanasonicOIS", "Image Stabilizer", "Unknown"},
        {0x001F, 1, "PanasonicShootMode", "Shooting Mode", "Normal"},
        {0x001F, 37, "PanasonicShootMode", "Shooting Mode", "Intelligent Auto"},
        {0x001F, 60, "PanasonicShootMode", "Shooting Mode", "Intelligent Auto Plus"},
        {0x001F, 72, "PanasonicShootMode", "Shooting Mode", "Sweet Child's Face"},
        {0x001F, 92, "PanasonicShootMode", "Shooting Mode", "Handheld Night Shot"},
        {0x001F, 91, "PanasonicShootMode", "Shooting Mode", "Unknown"},
        {0x002A, 0, "PanasonicBurst", "Burst Mode", "Off"},
        {0x002A, 2, "PanasonicBurst", "Burst Mode", "Auto Exposure Bracketing (AEB)"},
        {0x002A, 18, "PanasonicBurst", "Burst Mode", "Aperture Bracketing"},
        {0x002A, 5, "PanasonicBurst", "Burst Mode", "Unknown"},
        {0x8001, 0, "PanasonicSceneMode", "Scene Mode", "Off"},
        {0x8001, 37, "PanasonicSceneMode", "Scene Mode", "Intelligent Auto"},
        {0x8001, 4, "PanasonicSceneMode", "Scene Mode", "Sports"},
        {0x8001, 91, "PanasonicSceneMode", "Scene Mode", "Unknown"},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " " << c.value << " big " << big);
            Note n = signednote(big);
            n.shorts(0, c.tag, {c.value});
            fx::Parsed r = fx::parse(picture(big, n));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            auto props = r.makerprops();
            ASSERT_EQ(props.size(), 1u);
            EXPECT_STREQ(props[0]->name, c.name);
            EXPECT_STREQ(props[0]->descr, c.descr);
            EXPECT_EQ(props[0]->level, LEVEL_IMAGE);
            EXPECT_EQ(props[0]->text, c.text);
        }
}

Bytes bytesof(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Sixteen bytes: NULs, the text, NULs.
Bytes serialbytes(size_t nuls, const std::string &text, size_t size = 16) {
    Bytes b(nuls, 0);
    b.insert(b.end(), text.begin(), text.end());
    b.resize(size, 0);
    return b;
}

TEST(PanasonicText, InternalSerialSkipsItsLeadingNuls) {
    struct Case {
        const char *what;
        uint16_t type;
        Bytes value;
        std::optional<std::string> text;
        uint16_t level;
    } cases[] = {
        {"two NULs first", TIFF_UNDEFINED, serialbytes(2, "S010604030293"), "S010604030293",
         LEVEL_CAMERA},
        {"no NUL first", TIFF_UNDEFINED, serialbytes(0, "S000407190102"), "S000407190102",
         LEVEL_CAMERA},
        {"up to the next NUL", TIFF_UNDEFINED, serialbytes(1, std::string("S01\0X", 5)), "S01",
         LEVEL_CAMERA},
        {"sixteen characters, no NUL", TIFF_UNDEFINED, bytesof("S010604030293123"),
         "S010604030293123", LEVEL_CAMERA},
        {"cleaned as ASCII", TIFF_UNDEFINED, serialbytes(3, "S01\t23  "), "S01_23", LEVEL_CAMERA},
        {"all NULs", TIFF_UNDEFINED, Bytes(16, 0), "", LEVEL_VERBOSE},
        {"blanks", TIFF_UNDEFINED, serialbytes(2, "   "), "", LEVEL_VERBOSE},
        {"in the value field", TIFF_UNDEFINED, {0, 0, 'A', 'B'}, "AB", LEVEL_CAMERA},
        {"stored as ASCII", TIFF_ASCII, serialbytes(0, "S010604030293"), std::nullopt,
         LEVEL_UNKNOWN},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " big " << big);
            Note n = signednote(big);
            n.entry(0, 0x0025, c.type, static_cast<uint32_t>(c.value.size()), c.value);
            fx::Parsed r = fx::parse(picture(big, n));
            ASSERT_TRUE(r.ps);
            auto props = r.makerprops();
            ASSERT_EQ(props.size(), 1u);
            EXPECT_STREQ(props[0]->name, "PanasonicIntSerial");
            EXPECT_STREQ(props[0]->descr, "Internal Serial Number");
            EXPECT_EQ(props[0]->text, c.text);
            EXPECT_EQ(props[0]->level, c.level);
            EXPECT_EQ(props[0]->overrides, 0);
        }
}

// The serial and the lens's texts outside the data have no text and are
// unsupported.
TEST(PanasonicText, ValuesOutsideTheDataAreUnsupported) {
    for (uint16_t tag : {0x0025, 0x0051, 0x0052})
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << tag);
            Note n = signednote(big);
            n.rawentry(0, tag, tag == 0x0025 ? TIFF_UNDEFINED : TIFF_ASCII, 16, 0xFFFFFFF0);
            fx::Parsed r = fx::parse(picture(big, n));
            ASSERT_EQ(r.makerprops().size(), 1u);
            EXPECT_FALSE(r.makerprops()[0]->text);
            EXPECT_EQ(r.makerprops()[0]->level, LEVEL_UNKNOWN);
            EXPECT_EQ(r.makerprops()[0]->overrides, 0);
        }
}

// The lens type and lens serial supersede the standard lens model and lens
// serial number when they say something.
TEST(PanasonicOverrides, LensTypeAndSerialSupersedeTheStandardOnes) {
    struct Case {
        uint16_t tag;
        const char *stored;
        const char *name, *descr, *text;
        uint16_t level, overrides;
    } cases[] = {
        {0x0051, "LUMIX G VARIO 14-42/F3.5-5.6", "PanasonicLensType", "Lens Type",
         "LUMIX G VARIO 14-42/F3.5-5.6", LEVEL_LENS, 0xA434},
        {0x0051, "   ", "PanasonicLensType", "Lens Type", "", LEVEL_VERBOSE, 0},
        {0x0051, "", "PanasonicLensType", "Lens Type", "", LEVEL_VERBOSE, 0},
        {0x0052, "XA1234567", "PanasonicLensSerial", "Lens Serial Number", "XA1234567",
         LEVEL_LENS, 0xA435},
        // Blank: the tidying makes its control character "_".
        {0x0052, " \t", "PanasonicLensSerial", "Lens Serial Number", " _", LEVEL_VERBOSE, 0},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " [" << c.stored << "] big " << big);
            Note n = signednote(big);
            n.ascii(0, c.tag, c.stored);
            fx::Tiff t = picture(big, n);
            t.ascii(1, 0xA434, "LUMIX G VARIO 14-42/F3.5-5.6");
            t.ascii(1, 0xA435, "XA1234567");
            fx::Parsed r = fx::parse(t);
            ASSERT_TRUE(r.ps);
            auto props = r.makerprops();
            ASSERT_EQ(props.size(), 1u);
            EXPECT_STREQ(props[0]->name, c.name);
            EXPECT_STREQ(props[0]->descr, c.descr);
            EXPECT_EQ(props[0]->text, c.text);
            EXPECT_EQ(props[0]->level, c.level);
            EXPECT_EQ(props[0]->overrides, c.overrides);
        }
}

TEST(PanasonicShow, LaterTagsPrintInTheirSections) {
    Note n = signednote(true);
    n.shorts(0, 0x001F, {1});
    n.undefined(0, 0x0025, serialbytes(2, "S010604030293"));
    n.shorts(0, 0x002A, {0});
    n.ascii(0, 0x0051, "LUMIX G 20/F1.7");
    n.ascii(0, 0x0052, "XA1234567");
    n.shorts(0, 0x8001, {0});
    fx::Shown s = fx::show(picture(true, n));
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.line("Shooting Mode"), (fx::Line{'I', "Shooting Mode: Normal"}));
    EXPECT_EQ(s.line("Internal Serial Number"),
              (fx::Line{'C', "Internal Serial Number: S010604030293"}));
    EXPECT_EQ(s.line("Burst Mode"), (fx::Line{'I', "Burst Mode: Off"}));
    EXPECT_EQ(s.line("Lens Type"), (fx::Line{'C', "Lens Type: LUMIX G 20/F1.7"}));
    EXPECT_EQ(s.line("Lens Serial Number"), (fx::Line{'C', "Lens Serial Number: XA1234567"}));
    EXPECT_EQ(s.line("Scene Mode"), (fx::Line{'I', "Scene Mode: Off"}));

    // An empty internal serial prints among the other properties.
    Note empty = signednote(false);
    empty.undefined(0, 0x0025, Bytes(16, 0));
    fx::Shown e = fx::show(picture(false, empty));
    EXPECT_EQ(e.line("Internal Serial Number"), (fx::Line{'O', "Internal Serial Number: "}));
}

// ---------------------------------------------------------------------------
// Damaged notes.

const char *const kNames[] = {
    "PanasonicQuality",   "PanasonicWhiteB",      "PanasonicFocus",    "PanasonicSpotMode",
    "PanasonicOIS",       "PanasonicMacroMode",   "PanasonicShootMode", "PanasonicAudio",
    "PanasonicWBAdjust",  "PanasonicFlashBias",   "PanasonicColorEffect", "PanasonicContrast",
    "PanasonicNoiseReduce", "PanasonicUnknown",
};

// Everything the parse may say about a damaged note.  Entries of the
// chain's later IFDs, which have no maker-note parent, are checked against
// the table like standard entries.
bool allowed(const std::string &line) {
    // Built once, on the first call, since the damage test asks for many lines. It joins each of
    // the three messages with each of the 14 names and adds the warning, 43 lines in all.
    static const std::set<std::string> ok = [] {
        std::set<std::string> s = {"t: Maker note format not supported"};
        for (const char *name : kNames)
            for (const char *msg : {"unknown TIFF field type; discarding", "field type mismatch",
                                    "field count mismatch"})
                s.insert(std::string("t: ") + msg + " (" + name + ")");
        return s;
    }();
    // The whole line has to match, so a known message with a name outside the table is not let
    // through.
    return ok.count(line) > 0;
}

TEST(PanasonicDamage, CutAndFlippedNotesStayInsideTheData) {
    for (bool big : {false, true}) {
        Note n = signednote(big);
        // These entries mix table values, the two numeric texts and values stored out of line, so
        // that damage can hit each kind.
        n.shorts(0, 0x0001, {2})
            .shorts(0, 0x0003, {1})
            .bytes(0, 0x000F, {0, 1})
            .shorts(0, 0x001F, {6})
            .shorts(0, 0x0023, {0xFFFF})
            .shorts(0, 0x0024, {2}, TIFF_SSHORT)
            .shorts(0, 0x002C, {0})
            .ascii(0, 0x0100, "out of line")
            .shorts(0, 0x0101, {1, 2, 3});
        // A second IFD is chained on, so that damaged data is also read on the path where entries
        // have no maker-note parent.
        int second = n.addifd();
        n.shorts(second, 0x0001, {3}).next(0, second);
        fx::Tiff t = picture(big, n);
        const Bytes whole = fx::exif(t);
        const size_t start = fx::notestart(t);
        // With anything behind the note, cutting the block would remove other data first and the
        // cut positions would not be those of the note.
        ASSERT_EQ(whole.size(), start + n.size()) << "the note ends the data";
        {
            // The undamaged note must be silent and give the nine properties of its first IFD; the
            // second IFD adds none here. Only then can later messages be put down to the damage.
            fx::Parsed r = fx::parse(whole);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.makerprops().size(), 9u);
        }
        // Cuts at each length from nothing to one byte short of the whole note, through the
        // signature, the entries and the stored values.
        for (size_t keep = 0; keep < n.size(); keep++) {
            fx::Parsed r = fx::parse(Bytes(whole.begin(), whole.begin() + start + keep));
            ASSERT_TRUE(r.ps);
            for (const std::string &line : fx::splitlines(r.err))
                EXPECT_TRUE(allowed(line)) << "cut at " << keep << ": " << line;
        }
        // One byte is changed at a time, with all bits, the top bit or the lowest bit inverted.
        // This turns counts and offsets into both huge and slightly wrong ones. Each round starts
        // from a fresh copy, so damage does not add up.
        for (size_t at = start; at < whole.size(); at++)
            for (uint8_t flip : {0xFF, 0x80, 0x01}) {
                Bytes damaged = whole;
                damaged[at] ^= flip;
                fx::Parsed r = fx::parse(damaged);
                ASSERT_TRUE(r.ps);
                for (const std::string &line : fx::splitlines(r.err))
                    EXPECT_TRUE(allowed(line)) << "flipped at " << at - start << ": " << line;
                // A flipped tag number may become Make's, which selects
                // another maker row: then nothing of the note is formatted.
                if (makers[r.ps->mkrid].propfun != panasonic_prop) continue;
                // Whatever type, count or offset the damage leaves, the two numeric tags must
                // still have a text of at most eight characters. Its presence is a fatal check
                // because the next line dereferences it.
                for (const proprec *p : r.makerprops())
                    if (p->tagnum == 0x0023 || p->tagnum == 0x0024) {
                        ASSERT_TRUE(p->text) << "flipped at " << at - start;
                        EXPECT_LE(p->text->size(), 8u);
                    }
            }
    }
}

// A note of the later tags, cut at every byte and with its bytes flipped.
TEST(PanasonicDamage, LaterTagsStayInsideTheData) {
    static const std::regex allowed(
        R"(t: (Maker note format not supported)"
        R"(|(unknown TIFF field type; discarding|field type mismatch|field count mismatch))"
        R"( \(Panasonic[A-Za-z0-9]+\)))");
    for (bool big : {false, true}) {
        Note n = signednote(big);
        n.undefined(0, 0x0025, serialbytes(2, "S010604030293"));
        n.shorts(0, 0x002A, {1});
        n.ascii(0, 0x0051, "LUMIX G 20/F1.7");
        n.ascii(0, 0x0052, "XA1234567");
        n.shorts(0, 0x8001, {37});
        int second = n.addifd();
        n.undefined(second, 0x0025, Bytes(16, 0x41)).next(0, second);
        fx::Tiff t = picture(big, n);
        const Bytes whole = fx::endingatnote(t, n);
        fx::expectdamagesurvived(whole, fx::notestart(t), whole.size(), allowed);
    }
}

// ---------------------------------------------------------------------------
// Real pictures.

TEST(PanasonicCorpus, NotesReadAsTheirLayoutSays) {
    // Absent files are gathered in missing and do not stop the reading of the others.
    std::vector<std::string> missing;
    std::vector<fx::CorpusRead> reads = fx::readfolder("panasonic", missing);
    // Leaves before the loop when nothing could be read, so an absent collection shows as skipped
    // and not as passed.
    if (reads.empty()) GTEST_SKIP() << "no panasonic pictures at " << fx::kCorpusDir;
    for (const fx::CorpusRead &c : reads) {
        SCOPED_TRACE(c.pic.path);
        const std::string &layout = c.pic.notelayout;
        if (layout == "panasonic") {
            // The two error texts belong to the two views of a picture kept in each entry, the
            // parsed one and the other at its side, and both must be empty.
            EXPECT_EQ(c.parsed.err, "");
            EXPECT_EQ(c.err, "");
            ASSERT_FALSE(c.parsed.makerprops().empty());
            EXPECT_NE(c.parsed.named("PanasonicQuality"), nullptr);
            // The standard white balance gives way to the note's.
            const proprec *wb = c.parsed.find(tags, TAG_WHITEBALANCE);
            // A real picture may lack either property, so the rule is checked only where both are
            // there.
            if (wb && c.parsed.named("PanasonicWhiteB")) {
                EXPECT_EQ(wb->level, LEVEL_OVERRIDDEN);
            }
            fx::expectmakerprinted(c);
        } else if (layout == "none") {
            // A picture without a note must not be taken for one with an unsupported note, so the
            // warning may not appear, though other messages may.
            EXPECT_EQ(c.parsed.err.find(kWarning), std::string::npos);
            EXPECT_TRUE(c.parsed.makerprops().empty());
            EXPECT_EQ(c.parsed.find(tags, 0x927C), nullptr);
        } else {
            // Fails on a layout that has no rules here, so that added pictures cannot go by
            // unchecked.
            ADD_FAILURE() << "layout " << layout << " is not checked";
        }
    }
    // Reported only after the loop, so the pictures that are present have been checked in full and
    // any failure among them still counts.
    if (!missing.empty())
        GTEST_SKIP() << missing.size() << " pictures absent, first " << missing.front();
}

// The modes and numbers the later tables name in the folder's pictures.
TEST(PanasonicCorpus, LaterTagsReadAsListed) {
    struct Case {
        const char *path;
        std::vector<fx::Line> lines;
    } cases[] = {
        {"panasonic/Panasonic_DMC-FZ30.jpg",
         {{'I', "Shooting Mode: Normal"},
          {'C', "Internal Serial Number: S010604030293"},
          {'I', "Burst Mode: Off"}}},
        {"panasonic/Panasonic DMC-LC40.jpg", {{'I', "Shooting Mode: Normal"}}},
        {"panasonic/Panasonic.jpg",
         {{'C', "Internal Serial Number: S000407190102"}, {'I', "Burst Mode: Off"}}},
    };
    size_t seen = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string file = fx::kCorpusDir + "/" + c.path;
        if (!std::filesystem::exists(file)) continue;
        seen++;
        fx::RunResult run = fx::run(SHOTINFO_BIN, {"-a", "-u", file});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        std::vector<fx::Line> lines = fx::parselisting(run.out);
        for (const fx::Line &want : c.lines)
            EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
        for (const fx::Line &l : lines)
            EXPECT_NE(l.text, "Shooting Mode: Unknown");
    }
    if (seen == 0) GTEST_SKIP() << "none of the pictures is in " << fx::kCorpusDir;
}

}  // namespace
