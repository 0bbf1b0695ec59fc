// The Sony maker note: the twelve-byte headers, the Sony Ericsson note with
// a TIFF header of its own, the headerless IFD, the value tables, the
// formatter's rules, the shot information block and its children, the
// generation rule, damaged notes and the real pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "corpus.h"
#include "damage.h"
#include "exif.h"
#include "fixture.h"
#include "makertest.h"
#include "notecorpus.h"

namespace {

using fx::Bytes;
using fx::Note;

constexpr uint16_t TAG_MAKERNOTE = 0x927C;
constexpr uint16_t TAG_WHITEBALANCE = 0xA403;

constexpr const char *kUnsupported = "t: Sony maker note version not supported\n";
constexpr const char *kBadHeader = "t: invalid Sony TIFF header\n";

// The leads of the notes whose IFD stands at +12; the "SONY PIC" one is
// compared on eleven bytes, so its twelfth is any byte.
const std::string kDsc("SONY DSC \0\0\0", 12);
const std::string kCam("SONY CAM \0\0\0", 12);
const std::string kMobile("SONY MOBILE\0", 12);
const std::string kPic("\0\0SONY PIC\0\x5A", 12);

Note headernote(bool big, const std::string &lead = kDsc) {
    Note n(big, Note::Base::Tiff);
    n.lead(lead);
    return n;
}

// A Sony Ericsson note: "SEMC MS", a NUL, four NULs, then a TIFF header in
// the note's own order whose offsets count from it.
Note semcnote(bool big) {
    Note n(big);
    n.lead(std::string("SEMC MS\0\0\0\0\0", 12)).tiffheader();
    return n;
}

fx::Tiff picture(bool big, const Note &n, const std::string &model = "DSC-W55") {
    return fx::makerpicture(big, "SONY", model, n);
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

const proprec *makernote(const fx::Parsed &r) { return r.find(tags, TAG_MAKERNOTE); }

// The shot information block: its byte-order mark, the number of faces at
// 0x30 in that order and the meta version at 0x34.
Bytes shotinfo(const std::string &mark, uint16_t faces, const std::string &meta,
               size_t size = 0x44) {
    Bytes b(size < 0x44 ? 0x44 : size, 0);
    std::copy(mark.begin(), mark.end(), b.begin());
    const bool big = mark == "MM";
    b[0x30] = static_cast<uint8_t>(big ? faces >> 8 : faces);
    b[0x31] = static_cast<uint8_t>(big ? faces : faces >> 8);
    std::copy(meta.begin(), meta.end(), b.begin() + 0x34);
    b.resize(size);
    return b;
}

const char kOlderMeta[] = "DC6303320222000";
const char kLaterMeta[] = "DC7303320222000";

bool haslines(const fx::Shown &s, const std::vector<fx::Line> &want) {
    bool all = true;
    for (const fx::Line &w : want) {
        bool found = false;
        for (const fx::Line &l : s.lines) found = found || l == w;
        if (!found) ADD_FAILURE() << "missing " << w;
        all = all && found;
    }
    return all;
}

// ---------------------------------------------------------------------------
// Layouts.

TEST(SonyLayout, TwelveByteHeadersPutTheIfdAtTwelveWithThePicturesOffsets) {
    for (const std::string *lead : {&kDsc, &kCam, &kMobile, &kPic})
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << testing::PrintToString(*lead) << " big " << big);
            Note n = headernote(big, *lead);
            n.ascii(0, 0xB020, "Standard").shorts(0, 0xB040, {2}).longs(0, 0x2000, {0});
            fx::Tiff t = picture(big, n);
            fx::Parsed r = fx::parse(t, true);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            EXPECT_NE(r.out.find(std::string("Processing MakerNote directory, 3 entries, ") +
                                 (big ? "big" : "little") + "-endian\n"),
                      std::string::npos)
                << r.out;
            std::vector<const proprec *> props = r.makerprops();
            ASSERT_EQ(props.size(), 3u);
            EXPECT_STREQ(props[0]->name, "SonyCreativeStyle");
            EXPECT_STREQ(props[0]->descr, "Creative Style");
            EXPECT_EQ(props[0]->level, LEVEL_IMAGE);
            EXPECT_EQ(props[0]->text, "Standard");
            // Out of line, counted from the picture's TIFF header.
            EXPECT_EQ(props[0]->rawval, fx::notestart(t) - 6 + n.valueoffset(0, 0xB020));
            EXPECT_EQ(props[1]->text, "Close Focus");
            EXPECT_STREQ(props[2]->name, "SonyUnknown");
            EXPECT_EQ(props[2]->level, LEVEL_UNKNOWN);
            // The context stays the picture's.
            EXPECT_EQ(r.ps->mkrtiff.bigendian, r.ps->tiff.bigendian);
            EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.ps->tiff.tiffstart());
            EXPECT_FALSE(makernote(r)->text);
        }
}

TEST(SonyLayout, EmptyIfdAfterTheHeaderGivesNoPropertiesAndNoMessage) {
    for (bool big : {false, true}) {
        fx::Parsed r = fx::parse(picture(big, headernote(big)));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.makerprops().empty());
        ASSERT_TRUE(makernote(r));
    }
}

TEST(SonyLayout, SonyEricssonNoteFollowsItsOwnTiffHeader) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM note in an II picture" : "II note in an MM picture");
        Note n = semcnote(big);
        n.undefined(0, 0x2000, text("0100"));
        n.longs(0, 0x0201, {1234}).longs(0, 0x0202, {56});
        n.ascii(0, 0x0300, "out of line");
        fx::Tiff t = picture(!big, n, "C905c");
        fx::Parsed r = fx::parse(t, true);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(std::string("Processing MakerNote directory, 4 entries, ") +
                             (big ? "big" : "little") + "-endian\n"),
                  std::string::npos)
            << r.out;
        std::vector<const proprec *> props = r.makerprops();
        ASSERT_EQ(props.size(), 4u);
        EXPECT_STREQ(props[0]->name, "SonyVersion");
        EXPECT_STREQ(props[0]->descr, "Sony Note Version");
        EXPECT_EQ(props[0]->level, LEVEL_VERBOSE);
        EXPECT_EQ(props[0]->text, "0100");
        EXPECT_STREQ(props[1]->name, "SonyPreviewStart");
        EXPECT_EQ(props[1]->rawval, 1234u);
        EXPECT_EQ(props[1]->level, LEVEL_UNKNOWN);
        EXPECT_STREQ(props[2]->name, "SonyPreviewLength");
        EXPECT_EQ(props[2]->rawval, 56u);
        // Offsets count from the note's own header, at note byte 12.
        EXPECT_STREQ(props[3]->name, "SonyUnknown");
        EXPECT_EQ(props[3]->text, "out of line");
        EXPECT_EQ(r.ps->mkrtiff.bigendian, big ? 1 : 0);
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.block.data() + fx::notestart(t) + 12);

        fx::Shown s = fx::show(t);
        EXPECT_EQ(s.err, "");
        haslines(s, {{'O', "Sony Note Version: 0100"},
                     {'U', "Preview Image Offset: 1234"},
                     {'U', "Sony Unknown: out of line"}});
    }
}

TEST(SonyLayout, SonyEricssonVersionEndsAtANulAndNeedsItsValueInTheField) {
    struct Case {
        const char *what;
        uint16_t type;
        Bytes value;
        std::optional<std::string> text;
    } cases[] = {
        {"NUL inside", TIFF_UNDEFINED, {'0', '2', 0, '9'}, "02"},
        {"three bytes", TIFF_UNDEFINED, text("020"), "020"},
        {"out of line", TIFF_UNDEFINED, text("010000"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Note n = semcnote(true);
        n.entry(0, 0x2000, c.type, static_cast<uint32_t>(c.value.size()), c.value);
        fx::Parsed r = fx::parse(picture(false, n));
        ASSERT_TRUE(r.ps);
        const proprec *p = r.named("SonyVersion");
        ASSERT_TRUE(p);
        EXPECT_EQ(p->text, c.text);
    }
}

TEST(SonyLayout, BadSonyEricssonHeadersWarnAndLeaveTheContext) {
    const std::string lead("SEMC MS\0\0\0\0\0", 12);
    auto plus = [&](const Bytes &more) {
        Bytes b = text(lead);
        b.insert(b.end(), more.begin(), more.end());
        return b;
    };
    struct Case {
        const char *what;
        Bytes note;
    } cases[] = {
        {"MX for MM", plus({'M', 'X', 0, 42, 0, 0, 0, 8, 0, 0})},
        {"43 for 42", plus({'M', 'M', 0, 43, 0, 0, 0, 8, 0, 0})},
        {"43 for 42, II", plus({'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0})},
        {"42 in the other order", plus({'M', 'M', 42, 0, 0, 0, 0, 8, 0, 0})},
        {"cut in the mark", text(lead + "M")},
        {"cut in the 42", text(lead + std::string("MM\0", 3))},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(c.what);
            Note n = Note::raw(c.note);
            fx::Tiff t = picture(big, n, "U10i");
            fx::Parsed r = fx::parse(fx::endingatnote(t, n));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, kBadHeader);
            EXPECT_TRUE(r.makerprops().empty());
            EXPECT_EQ(r.ps->mkrtiff.bigendian, r.ps->tiff.bigendian);
            EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.ps->tiff.tiffstart());
        }
    // An accepted header whose IFD offset is cut off reads nothing, quietly.
    Note n = Note::raw(text(lead + std::string("MM\0\x2A\0\0", 6)));
    fx::Tiff t = picture(false, n);
    fx::Parsed r = fx::parse(fx::endingatnote(t, n));
    ASSERT_TRUE(r.ps);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.makerprops().empty());
}

TEST(SonyLayout, OtherSonyAndSemcNotesAreNotSupported) {
    struct Case {
        const char *what;
        std::string note;
        bool cut;  // the data ends with the note
    } cases[] = {
        {"SONY PI", std::string("SONY PI\0\0\0\0\0\x01\0\0\0", 16), false},
        {"SONY PIC", std::string("SONY PIC\0\0\0\0\x01\0\0\0", 16), false},
        {"SEMC and other bytes", std::string("SEMC XYZ\0\0\0\0\x01\0\0\0", 16), false},
        {"cut after SONY DS", "SONY DS", true},
        {"cut after SEMC MS", "SEMC MS", true},
        {"cut after SONY", "SONY", true},
        {"SONY DSC header cut in its NULs", std::string("SONY DSC \0", 10), true},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(c.what);
            Note n = Note::raw(text(c.note));
            fx::Tiff t = picture(big, n);
            fx::Parsed r = c.cut ? fx::parse(fx::endingatnote(t, n)) : fx::parse(t);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, kUnsupported);
            EXPECT_TRUE(r.makerprops().empty());
        }
    fx::Shown s = fx::show(picture(false, Note::raw(text("SONY PI\0\0\0\0\0"))));
    EXPECT_EQ(s.err, fx::warnings({"Sony maker note version not supported"}));
    EXPECT_EQ(s.status, 0);
}

TEST(SonyLayout, HeaderlessNoteIsAnIfdAtItsFirstByte) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Note n(big, Note::Base::Tiff);
        n.ascii(0, 0xB020, "Vivid").longs(0, 0xB027, {65535}).shorts(0, 0xB041, {7});
        fx::Parsed r = fx::parse(picture(big, n, "DSLR-A700"));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(r.makerprops().size(), 3u);
        EXPECT_EQ(r.named("SonyCreativeStyle")->text, "Vivid");
        EXPECT_EQ(r.named("SonyShootMode")->text, "Aperture Priority");
        EXPECT_EQ(r.named("SonyLensType")->level, LEVEL_LENS);
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.ps->tiff.tiffstart());
    }
}

// Notes that the headers do not take and whose IFD does not fit the data.
TEST(SonyLayout, HeaderlessNoteThatDoesNotFitGivesNothingQuietly) {
    struct Case {
        const char *what;
        Bytes note;
    } cases[] = {
        {"count runs the entries past the data", {0x40, 0x00, 0x02, 0xB0, 3, 0, 1, 0, 0, 0}},
        {"one byte", {0x01}},
        {"three bytes of SONY", text("SON")},
        {"SEMC cut to three bytes", text("SEM")},
        {"SONY PIC lead cut", Bytes{0, 0, 'S', 'O', 'N', 'Y', ' ', 'P', 'I', 'C'}},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(c.what);
            Note n = Note::raw(c.note);
            fx::Tiff t = picture(big, n);
            fx::Parsed r = fx::parse(fx::endingatnote(t, n));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(r.makerprops().empty());
            ASSERT_TRUE(makernote(r));
        }
}

TEST(SonyLayout, OnlyTheFirstIfdIsRead) {
    for (bool semc : {false, true}) {
        SCOPED_TRACE(semc ? "SEMC MS" : "SONY DSC");
        Note n = semc ? semcnote(false) : headernote(false);
        int second = n.addifd();
        n.longs(0, 0x0201, {1});
        n.next(0, second);
        n.longs(second, 0x0202, {2});
        fx::Parsed r = fx::parse(picture(false, n));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.makerprops().size(), 1u);
        EXPECT_EQ(r.err, "");
    }
    // The link of the real notes holds garbage.
    Note n = headernote(true);
    n.shorts(0, 0xB040, {0}).nextraw(0, 1851880531);
    fx::Parsed r = fx::parse(picture(true, n));
    ASSERT_TRUE(r.ps);
    EXPECT_EQ(r.makerprops().size(), 1u);
    EXPECT_EQ(r.err, "");
}

// ---------------------------------------------------------------------------
// Value tables.

TEST(SonyTables, ValuesReadTheirTablesText) {
    struct Case {
        uint16_t tag, type;
        uint32_t value;
        const char *name, *descr, *text;
        uint16_t level;
    } cases[] = {
        {0x0102, TIFF_LONG, 2, "SonyQuality", "Image Quality", "Fine", LEVEL_IMAGE},
        {0x0102, TIFF_LONG, 8, "SonyQuality", "Image Quality", "Compressed RAW + JPEG",
         LEVEL_IMAGE},
        {0x0102, TIFF_LONG, 0xFFFFFFFF, "SonyQuality", "Image Quality", "n/a", LEVEL_IMAGE},
        {0x0102, TIFF_LONG, 10, "SonyQuality", "Image Quality", "Unknown", LEVEL_IMAGE},
        {0x0115, TIFF_LONG, 0x01, "SonyWhiteBal", "White Balance",
         "Color Temperature/Color Filter", LEVEL_IMAGE},
        {0x0115, TIFF_LONG, 0x80, "SonyWhiteBal", "White Balance", "Underwater", LEVEL_IMAGE},
        {0x0115, TIFF_LONG, 0x11, "SonyWhiteBal", "White Balance", "Unknown", LEVEL_IMAGE},
        {0x2009, TIFF_SHORT, 256, "SonyHighISONR", "High ISO Noise Reduction", "Auto",
         LEVEL_IMAGE},
        {0x2009, TIFF_SHORT, 2, "SonyHighISONR", "High ISO Noise Reduction", "Normal",
         LEVEL_IMAGE},
        {0x200B, TIFF_LONG, 255, "SonyMultiFrameNR", "Multi-Frame Noise Reduction", "n/a",
         LEVEL_IMAGE},
        {0x200B, TIFF_LONG, 1, "SonyMultiFrameNR", "Multi-Frame Noise Reduction", "On",
         LEVEL_IMAGE},
        {0x200F, TIFF_LONG, 2, "SonySoftSkin", "Soft Skin Effect", "Mid", LEVEL_IMAGE},
        {0xB023, TIFF_LONG, 0xFFFFFFFF, "SonySceneMode", "Scene Mode", "n/a", LEVEL_IMAGE},
        {0xB023, TIFF_LONG, 33, "SonySceneMode", "Scene Mode", "HDR", LEVEL_IMAGE},
        {0xB023, TIFF_LONG, 17, "SonySceneMode", "Scene Mode", "Night View/Portrait",
         LEVEL_IMAGE},
        {0xB023, TIFF_LONG, 10, "SonySceneMode", "Scene Mode", "Unknown", LEVEL_IMAGE},
        {0xB025, TIFF_LONG, 11, "SonyDRO", "Dynamic Range Optimizer", "Advanced Level 4",
         LEVEL_IMAGE},
        {0xB025, TIFF_LONG, 20, "SonyDRO", "Dynamic Range Optimizer", "Level 5", LEVEL_IMAGE},
        {0xB026, TIFF_LONG, 1, "SonyStabilizer", "Image Stabilization", "On", LEVEL_IMAGE},
        {0xB026, TIFF_LONG, 65535, "SonyStabilizer", "Image Stabilization", "n/a", LEVEL_IMAGE},
        {0xB029, TIFF_LONG, 6, "SonyColorMode", "Color Mode", "Black & White", LEVEL_IMAGE},
        {0xB029, TIFF_LONG, 104, "SonyColorMode", "Color Mode", "Night View", LEVEL_IMAGE},
        {0xB029, TIFF_LONG, 255, "SonyColorMode", "Color Mode", "Off", LEVEL_IMAGE},
        {0xB040, TIFF_SHORT, 1, "SonyMacro", "Macro Mode", "On", LEVEL_IMAGE},
        {0xB041, TIFF_SHORT, 12, "SonyShootMode", "Shooting Mode", "Soft Snap", LEVEL_IMAGE},
        {0xB041, TIFF_SHORT, 42, "SonyShootMode", "Shooting Mode", "3D Image", LEVEL_IMAGE},
        {0xB041, TIFF_SHORT, 16, "SonyShootMode", "Shooting Mode", "Unknown", LEVEL_IMAGE},
        {0xB042, TIFF_SHORT, 4, "SonyFocusMode", "Focus Mode", "Permanent AF", LEVEL_IMAGE},
        {0xB042, TIFF_SHORT, 0, "SonyFocusMode", "Focus Mode", "Unknown", LEVEL_IMAGE},
        {0xB043, TIFF_SHORT, 15, "SonyAFArea", "AF Area Mode", "Face Tracking", LEVEL_IMAGE},
        {0xB044, TIFF_SHORT, 1, "SonyAFIllum", "AF Illuminator", "Auto", LEVEL_IMAGE},
        {0xB047, TIFF_SHORT, 2, "SonyJPEGQuality", "JPEG Quality", "Extra Fine", LEVEL_IMAGE},
        {0xB049, TIFF_SHORT, 8, "SonyReleaseMode", "Release Mode", "DRO Bracketing",
         LEVEL_IMAGE},
        {0xB04B, TIFF_SHORT, 2, "SonyAntiBlur", "Anti-Blur", "On (Shooting)", LEVEL_IMAGE},
        {0xB04E, TIFF_SHORT, 6, "SonyFocusMode2", "Focus Mode", "Direct Manual Focus",
         LEVEL_UNKNOWN},
        {0xB04F, TIFF_SHORT, 2, "SonyDRO2", "Dynamic Range Optimizer", "Plus", LEVEL_IMAGE},
        {0xB050, TIFF_SHORT, 3, "SonyHighISONR2", "High ISO Noise Reduction", "Off",
         LEVEL_IMAGE},
        {0xB052, TIFF_SHORT, 2, "SonyIntelAuto", "Intelligent Auto", "Advanced", LEVEL_IMAGE},
        {0xB054, TIFF_SHORT, 18, "SonyWhiteBal2", "White Balance", "Underwater (Green Water)",
         LEVEL_IMAGE},
        {0xB054, TIFF_SHORT, 1, "SonyWhiteBal2", "White Balance", "Unknown", LEVEL_IMAGE},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " " << c.value << " big " << big);
            Note n = headernote(big);
            if (c.type == TIFF_SHORT)
                n.shorts(0, c.tag, {static_cast<uint16_t>(c.value)});
            else
                n.longs(0, c.tag, {c.value});
            fx::Parsed r = fx::parse(picture(big, n));
            ASSERT_TRUE(r.ps);
            ASSERT_EQ(r.makerprops().size(), 1u);
            const proprec &p = *r.makerprops()[0];
            EXPECT_STREQ(p.name, c.name);
            EXPECT_STREQ(p.descr, c.descr);
            EXPECT_EQ(p.level, c.level);
            EXPECT_EQ(p.text, c.text);
        }
}

TEST(SonyTables, UnlistedAndEncipheredTagsStayUnknown) {
    Note n = headernote(false);
    n.undefined(0, 0x9001, Bytes(148, 0xA5));
    n.undefined(0, 0x2010, Bytes(64, 0x11));
    n.undefined(0, 0x2000, {0});
    n.rationals(0, 0xB04C, {{10, 10}});
    n.shorts(0, 0xB045, {0});
    fx::Parsed r = fx::parse(picture(false, n));
    ASSERT_TRUE(r.ps);
    ASSERT_EQ(r.makerprops().size(), 5u);
    for (const proprec *p : r.makerprops()) {
        EXPECT_STREQ(p->name, "SonyUnknown");
        EXPECT_STREQ(p->descr, "Sony Unknown");
        EXPECT_EQ(p->level, LEVEL_UNKNOWN);
    }
    // The blocks are not decoded: no text beyond the generic one.
    EXPECT_FALSE(r.makerprops()[0]->text);
    EXPECT_FALSE(r.makerprops()[1]->text);
    EXPECT_EQ(r.makerprops()[3]->text, "1");
}

// ---------------------------------------------------------------------------
// The formatter's rules.

struct Rule {
    uint16_t tag, type;
    uint32_t value;
    const char *text;
    uint16_t level;
};

void expectrules(const std::vector<Rule> &rules) {
    for (bool big : {false, true})
        for (const Rule &c : rules) {
            SCOPED_TRACE(testing::Message() << std::hex << c.tag << " " << c.value << " big "
                                            << big);
            Note n = headernote(big);
            if (c.type == TIFF_SHORT || c.type == TIFF_SSHORT)
                n.shorts(0, c.tag, {static_cast<uint16_t>(c.value)}, c.type);
            else
                n.longs(0, c.tag, {c.value}, c.type);
            fx::Parsed r = fx::parse(picture(big, n));
            ASSERT_TRUE(r.ps);
            ASSERT_EQ(r.makerprops().size(), 1u);
            const proprec &p = *r.makerprops()[0];
            EXPECT_EQ(p.text, c.text);
            EXPECT_EQ(p.level, c.level);
        }
}

TEST(SonyRules, FlashLevelIsInThirdsWithEndsOfItsOwn) {
    expectrules({
        {0xB048, TIFF_SSHORT, 0xFFFF, "-1/3", LEVEL_IMAGE},
        {0xB048, TIFF_SSHORT, 0xFFFE, "-2/3", LEVEL_IMAGE},
        {0xB048, TIFF_SSHORT, 0, "Normal", LEVEL_VERBOSE},
        {0xB048, TIFF_SSHORT, 3, "+3/3", LEVEL_IMAGE},
        {0xB048, TIFF_SSHORT, 9, "+9/3", LEVEL_IMAGE},
        {0xB048, TIFF_SSHORT, 0xFFF7, "-9/3", LEVEL_IMAGE},
        {0xB048, TIFF_SSHORT, 10, "10", LEVEL_IMAGE},
        {0xB048, TIFF_SSHORT, 0xFFF6, "-10", LEVEL_IMAGE},
        {0xB048, TIFF_SSHORT, 12, "12", LEVEL_IMAGE},
        {0xB048, TIFF_SSHORT, 128, "n/a", LEVEL_IMAGE},
        {0xB048, TIFF_SSHORT, 0x8000, "Low", LEVEL_IMAGE},
        {0xB048, TIFF_SSHORT, 0x7FFF, "High", LEVEL_IMAGE},
        {0xB048, TIFF_SHORT, 0xFFFF, "-1/3", LEVEL_IMAGE},
    });
}

TEST(SonyRules, SequenceNumber) {
    expectrules({
        {0xB04A, TIFF_SHORT, 0, "Single", LEVEL_VERBOSE},
        {0xB04A, TIFF_SHORT, 3, "3", LEVEL_IMAGE},
        {0xB04A, TIFF_SHORT, 65535, "n/a", LEVEL_IMAGE},
    });
}

TEST(SonyRules, LongExposureNoiseReductionByTheWholeValue) {
    expectrules({
        {0x2008, TIFF_LONG, 0, "Off", LEVEL_IMAGE},
        {0x2008, TIFF_LONG, 1, "On", LEVEL_IMAGE},
        {0x2008, TIFF_LONG, 0x00010001, "On (Dark Subtracted)", LEVEL_IMAGE},
        {0x2008, TIFF_LONG, 0xFFFF0000, "Off", LEVEL_IMAGE},
        {0x2008, TIFF_LONG, 0xFFFF0001, "On", LEVEL_IMAGE},
        {0x2008, TIFF_LONG, 0xFFFFFFFF, "n/a", LEVEL_IMAGE},
        {0x2008, TIFF_LONG, 7, "Unknown", LEVEL_IMAGE},
        {0x2008, TIFF_LONG, 0x00010000, "Unknown", LEVEL_IMAGE},
    });
}

TEST(SonyRules, ColorTemperature) {
    expectrules({
        {0xB021, TIFF_LONG, 5500, "5500 K", LEVEL_IMAGE},
        {0xB021, TIFF_LONG, 0, "Auto", LEVEL_IMAGE},
        {0xB021, TIFF_LONG, 0xFFFFFFFF, "n/a", LEVEL_IMAGE},
        {0xB021, TIFF_LONG, 0xFFFFFFFE, "4294967294 K", LEVEL_IMAGE},
    });
}

TEST(SonyRules, HdrShowsTheSettingWordInEitherOrder) {
    // The setting word first, the result code second, as stored.
    struct Case {
        uint16_t setting, result;
        const char *text;
    } cases[] = {
        {0x00, 0, "Off"},        {0x01, 0, "Auto"},      {0x12, 5, "2.0 EV"},
        {0x1A, 3, "6.0 EV"},     {0x1B, 0, "Unknown"},   {0x02, 0x12, "Unknown"},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.setting << "/" << c.result << " big " << big);
            Note n = headernote(big);
            Bytes value = n.u16(c.setting);
            for (uint8_t b : n.u16(c.result)) value.push_back(b);
            n.entry(0, 0x200A, TIFF_LONG, 1, value);
            fx::Parsed r = fx::parse(picture(big, n));
            ASSERT_TRUE(r.ps);
            const proprec *p = r.named("SonyHDR");
            ASSERT_TRUE(p);
            EXPECT_STREQ(p->descr, "HDR Mode");
            EXPECT_EQ(p->level, LEVEL_IMAGE);
            EXPECT_EQ(p->text, c.text);
        }
}

TEST(SonyRules, FlashCompensationIsASignedQuotient) {
    struct Case {
        const char *what;
        std::vector<fx::SRat> value;
        std::optional<std::string> text;
    } cases[] = {
        {"-2/3", {{-2, 3}}, "-0.67 EV"},
        {"+1", {{10, 10}}, "1.00 EV"},
        {"zero denominator keeps the generic text", {{1, 0}}, rationaltext(1, 0, true)},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            Note n = headernote(big);
            n.srationals(0, 0x0104, c.value);
            fx::Parsed r = fx::parse(picture(big, n));
            ASSERT_TRUE(r.ps);
            const proprec *p = r.named("SonyFlashComp");
            ASSERT_TRUE(p);
            EXPECT_EQ(p->text, c.text);
        }
    // A value past the data, and one stored as a number, are not read.
    Note past = headernote(false);
    past.rawentry(0, 0x0104, TIFF_SRATIONAL, 1, 0xFFFFFF00);
    past.longs(0, 0xB021, {5500});
    fx::Parsed r = fx::parse(picture(false, past));
    ASSERT_TRUE(r.ps);
    EXPECT_FALSE(r.named("SonyFlashComp")->text);
    Note number = headernote(false);
    number.longs(0, 0x0104, {8}, TIFF_SLONG);
    r = fx::parse(picture(false, number));
    ASSERT_TRUE(r.ps);
    EXPECT_FALSE(r.named("SonyFlashComp")->text);
}

TEST(SonyRules, NumbersWithoutTextsPrintSigned) {
    Note n = headernote(false);
    n.longs(0, 0x0112, {0xFFFFFFFE}).longs(0, 0xB027, {65535});
    fx::Tiff t = picture(false, n);
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.err, "");
    haslines(s, {{'I', "White Balance Fine Tune: -2"}, {'C', "Lens Type: 65535"}});
    fx::Shown l = fx::show(t, {"-a", "-l"});
    haslines(l, {{'I', "Lens Type: 65535"}});
}

// ---------------------------------------------------------------------------
// The shot information block.

TEST(SonyShotInfo, MarkedBlockGivesFacesAndMetaVersion) {
    struct Case {
        const char *what;
        bool picturebig;
        Bytes block;
        const char *faces;
        uint16_t level;
    } cases[] = {
        {"II block in an II picture", false, shotinfo("II", 2, kOlderMeta), "2", LEVEL_IMAGE},
        {"MM block in an II picture", false, shotinfo("MM", 3, kOlderMeta), "3", LEVEL_IMAGE},
        {"II block in an MM picture", true, shotinfo("II", 0x0102, kOlderMeta), "258",
         LEVEL_IMAGE},
        {"no faces", false, shotinfo("II", 0, kOlderMeta), "0", LEVEL_VERBOSE},
        {"longer block", true, shotinfo("MM", 1, kOlderMeta, 0x94), "1", LEVEL_IMAGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Note n = headernote(c.picturebig);
        n.undefined(0, 0x3000, c.block).shorts(0, 0xB040, {0});
        fx::Parsed r = fx::parse(picture(c.picturebig, n, "DSC-HX5V"));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        const proprec *info = r.named("SonyShotInfo");
        ASSERT_TRUE(info);
        EXPECT_STREQ(info->descr, "Shot Information");
        EXPECT_EQ(info->level, LEVEL_UNKNOWN);
        // Listed right after the block: the meta version, then the faces.
        std::vector<const proprec *> kids = r.children(*info);
        ASSERT_EQ(kids.size(), 2u);
        EXPECT_EQ(info->next, kids[0]);
        EXPECT_EQ(kids[0]->next, kids[1]);
        EXPECT_STREQ(kids[0]->name, "SonyMetaVersion");
        EXPECT_STREQ(kids[0]->descr, "Sony Meta Version");
        EXPECT_EQ(kids[0]->level, LEVEL_UNKNOWN);
        EXPECT_EQ(kids[0]->text, kOlderMeta);
        EXPECT_STREQ(kids[1]->name, "SonyFaces");
        EXPECT_STREQ(kids[1]->descr, "Faces Detected");
        EXPECT_EQ(kids[1]->level, c.level);
        EXPECT_EQ(kids[1]->text, c.faces);
    }
}

TEST(SonyShotInfo, ShotinfoListsTheChildrenInTheirSections) {
    Note n = headernote(false);
    n.undefined(0, 0x3000, shotinfo("II", 2, kOlderMeta));
    const fx::Tiff t = picture(false, n, "DSC-HX5V");
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.err, "");
    haslines(s, {{'I', "Faces Detected: 2"},
                 {'U', "Sony Meta Version: DC6303320222000"},
                 {'U', "Shot Information: " +
                           std::to_string(fx::notestart(t) - 6 + n.valueoffset(0, 0x3000))}});
}

TEST(SonyShotInfo, MetaVersionStopsAtANulAndHidesControlCharacters) {
    Note n = headernote(false);
    Bytes block = shotinfo("II", 1, std::string("AB\x1b[2J", 6));
    n.undefined(0, 0x3000, block);
    fx::Parsed r = fx::parse(picture(false, n));
    ASSERT_TRUE(r.ps);
    const proprec *meta = r.named("SonyMetaVersion");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->text, "AB_[2J");
    // Sixteen characters without a NUL are all kept.
    Note full = headernote(false);
    full.undefined(0, 0x3000, shotinfo("II", 1, "0123456789ABCDEF"));
    r = fx::parse(picture(false, full));
    ASSERT_TRUE(r.ps);
    ASSERT_TRUE(r.named("SonyMetaVersion"));
    EXPECT_EQ(r.named("SonyMetaVersion")->text, "0123456789ABCDEF");
}

TEST(SonyShotInfo, ShortUnmarkedOrMisplacedBlocksGiveNoChildren) {
    struct Case {
        const char *what;
        std::function<void(Note &)> add;
        bool cut;  // the data ends with the note
    };
    const std::vector<Case> cases = {
        {"0x43 bytes", [](Note &n) { n.undefined(0, 0x3000, shotinfo("II", 2, kOlderMeta, 0x43)); },
         false},
        {"two zero bytes first",
         [](Note &n) { n.undefined(0, 0x3000, shotinfo(std::string(2, '\0'), 2, kOlderMeta)); },
         false},
        {"all zero (the E5823's)", [](Note &n) { n.undefined(0, 0x3000, Bytes(0x44, 0)); },
         false},
        {"offset past the data",
         [](Note &n) { n.rawentry(0, 0x3000, TIFF_UNDEFINED, 0x44, 0xFFFFFF00); }, false},
        {"partly past the data",
         [](Note &n) { n.rawentry(0, 0x3000, TIFF_UNDEFINED, 0x1000, 0); }, false},
        {"cut by the end of the data",
         [](Note &n) { n.undefined(0, 0x3000, shotinfo("II", 2, kOlderMeta)); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Note n = headernote(false);
        c.add(n);
        fx::Tiff t = picture(false, n);
        Bytes block = fx::endingatnote(t, n);
        if (c.cut) block.resize(block.size() - 1);
        fx::Parsed r = fx::parse(block);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        const proprec *info = r.named("SonyShotInfo");
        ASSERT_TRUE(info);
        EXPECT_TRUE(r.children(*info).empty());
        EXPECT_FALSE(r.named("SonyFaces"));
    }
}

TEST(SonyShotInfo, LaterGenerationSwapsTheFocusTagsLevels) {
    struct Case {
        const char *what;
        const char *meta;
        bool infofirst;
        uint16_t focus, area, focus2;
    } cases[] = {
        {"older, block first", kOlderMeta, true, LEVEL_IMAGE, LEVEL_IMAGE, LEVEL_UNKNOWN},
        {"later, block first", kLaterMeta, true, LEVEL_UNKNOWN, LEVEL_UNKNOWN, LEVEL_IMAGE},
        {"later, block last", kLaterMeta, false, LEVEL_UNKNOWN, LEVEL_UNKNOWN, LEVEL_IMAGE},
        {"no block", nullptr, true, LEVEL_IMAGE, LEVEL_IMAGE, LEVEL_UNKNOWN},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            Note n = headernote(big);
            auto block = [&] {
                if (c.meta) n.undefined(0, 0x3000, shotinfo(big ? "MM" : "II", 1, c.meta));
            };
            if (c.infofirst) block();
            n.shorts(0, 0xB042, {2}).shorts(0, 0xB043, {1}).shorts(0, 0xB04E, {3});
            if (!c.infofirst) block();
            fx::Parsed r = fx::parse(picture(big, n, "DSC-HX9V"));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.named("SonyFocusMode")->level, c.focus);
            EXPECT_EQ(r.named("SonyAFArea")->level, c.area);
            EXPECT_EQ(r.named("SonyFocusMode2")->level, c.focus2);
            // The texts stay.
            EXPECT_EQ(r.named("SonyFocusMode")->text, "AF-C");
            EXPECT_EQ(r.named("SonyAFArea")->text, "Multi");
            EXPECT_EQ(r.named("SonyFocusMode2")->text, "AF-C");
        }
    // A later block that lies outside the data decides nothing.
    Note n = headernote(false);
    n.rawentry(0, 0x3000, TIFF_UNDEFINED, 0x44, 0xFFFFFF00).shorts(0, 0xB04E, {3});
    fx::Parsed r = fx::parse(picture(false, n));
    ASSERT_TRUE(r.ps);
    EXPECT_EQ(r.named("SonyFocusMode2")->level, LEVEL_UNKNOWN);
}

// ---------------------------------------------------------------------------
// White balance and the standard one.

TEST(SonyOverrides, SonyWhiteBalancesSupersedeTheStandardOne) {
    struct Case {
        const char *what;
        uint16_t tag;  // 0: none
        uint16_t type;
        uint32_t value;
        const char *text;
        uint16_t standard;
    } cases[] = {
        {"SonyWhiteBal2", 0xB054, TIFF_SHORT, 5, "Daylight", LEVEL_OVERRIDDEN},
        {"SonyWhiteBal", 0x0115, TIFF_LONG, 0x10, "Daylight", LEVEL_OVERRIDDEN},
        {"neither", 0, 0, 0, nullptr, LEVEL_IMAGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Note n = headernote(false);
        n.shorts(0, 0xB040, {0});
        if (c.type == TIFF_SHORT) n.shorts(0, c.tag, {static_cast<uint16_t>(c.value)});
        if (c.type == TIFF_LONG) n.longs(0, c.tag, {c.value});
        fx::Tiff t = picture(false, n);
        t.shorts(1, TAG_WHITEBALANCE, {1});
        fx::Parsed r = fx::parse(t);
        ASSERT_TRUE(r.ps);
        const proprec *std = r.find(tags, TAG_WHITEBALANCE);
        ASSERT_TRUE(std);
        EXPECT_EQ(std->level, c.standard);
        if (c.tag) {
            const proprec *p = r.named(c.what);
            ASSERT_TRUE(p);
            EXPECT_EQ(p->text, c.text);
            EXPECT_EQ(p->overrides, TAG_WHITEBALANCE);
        }
        EXPECT_EQ(r.named("SonyMacro")->overrides, 0);

        fx::Shown s = fx::show(t);
        haslines(s, {{c.standard == LEVEL_IMAGE ? 'I' : 'O', "White Balance: Manual"}});
        if (c.tag) haslines(s, {{'I', std::string("White Balance: ") + c.text}});
    }
}

TEST(SonyWarnings, UnknownFieldTypeDropsOnlyThatEntry) {
    for (bool big : {false, true}) {
        Note n = headernote(big);
        n.shorts(0, 0xB040, {0});
        n.rawentry(0, 0xB041, 0, 0, 0).rawentry(0, 0x9999, 1032, 1, 0);
        n.shorts(0, 0xB047, {1});
        fx::Parsed r = fx::parse(picture(big, n, "DSC-V1"));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err,
                  "t: unknown TIFF field type; discarding (SonyShootMode)\n"
                  "t: unknown TIFF field type; discarding (SonyUnknown)\n");
        ASSERT_EQ(r.makerprops().size(), 2u);
        EXPECT_EQ(r.named("SonyMacro")->text, "Off");
        EXPECT_EQ(r.named("SonyJPEGQuality")->text, "Fine");
    }
}

// ---------------------------------------------------------------------------
// shotinfo's listing of a compact's note.

TEST(SonyShow, CompactNoteInTheSectionsOfItsProperties) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Note n = headernote(big);
        n.undefined(0, 0x2000, {0});
        n.asciiraw(0, 0xB020, std::string(9, '\0'));
        n.shorts(0, 0xB040, {0}).shorts(0, 0xB041, {12}).shorts(0, 0xB042, {1});
        n.shorts(0, 0xB043, {1}).shorts(0, 0xB044, {1}).shorts(0, 0xB047, {1});
        n.shorts(0, 0xB048, {0}, TIFF_SSHORT).shorts(0, 0xB049, {0}).shorts(0, 0xB04A, {0});
        n.shorts(0, 0xB04B, {0}).shorts(0, 0xB04E, {0});
        n.undefined(0, 0x9001, Bytes(26, 0x77));
        fx::Tiff t = picture(big, n);
        fx::Shown s = fx::show(t);
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.err, "");
        std::vector<fx::Line> sony;
        for (const fx::Line &l : s.lines)
            if (l.text.rfind("Equipment Make", 0) != 0 && l.text.rfind("Camera Model", 0) != 0 &&
                l.text.rfind("Exif IFD Pointer", 0) != 0 &&
                l.text.rfind("Manufacturer Notes", 0) != 0)
                sony.push_back(l);
        const std::vector<fx::Line> want = {
            {'I', "Macro Mode: Off"},
            {'I', "Shooting Mode: Soft Snap"},
            {'I', "Focus Mode: AF-S"},
            {'I', "AF Area Mode: Multi"},
            {'I', "AF Illuminator: Auto"},
            {'I', "JPEG Quality: Fine"},
            {'I', "Release Mode: Normal"},
            {'I', "Anti-Blur: Off"},
            {'O', "Creative Style: "},
            {'O', "Flash Level: Normal"},
            {'O', "Sequence Number: Single"},
            {'U', "Sony Unknown: 0"},
            {'U', "Focus Mode: Manual"},
            {'U', "Sony Unknown: " + std::to_string(fx::notestart(t) - 6 +
                                                    n.valueoffset(0, 0x9001))},
        };
        EXPECT_EQ(sony, want);
    }
}

TEST(SonyShow, SonyEricssonMakeIsCaughtByTheSonyRow) {
    Note n = semcnote(true);
    n.undefined(0, 0x2000, text("0200"));
    fx::Tiff t = fx::makerpicture(false, "Sony Ericsson", "U10i", n);
    fx::Parsed r = fx::parse(t);
    ASSERT_TRUE(r.ps);
    EXPECT_STREQ(makers[r.ps->mkrid].makername, "sony");
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.err, "");
    haslines(s, {{'O', "Sony Note Version: 0200"}});
}

TEST(SonyShow, MakesBeginningWithSonyAreReadAsSony) {
    struct Case {
        const char *make;
        bool sony;
    } cases[] = {{"SONY", true}, {"Sony", true}, {"Sony Ericsson", true}, {"SOMY", false}};
    Note n = headernote(false);
    n.shorts(0, 0xB040, {1});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.make);
        fx::Tiff t = fx::makerpicture(false, c.make, "", n);
        fx::Parsed r = fx::parse(t);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(std::strcmp(makers[r.ps->mkrid].makername, "sony") == 0, c.sony);
        EXPECT_EQ(r.named("SonyMacro") != nullptr, c.sony);
    }
}

// ---------------------------------------------------------------------------
// Damaged notes: cut at every byte and each byte changed, every parse of an
// exactly sized copy returns, and only these messages appear.

const std::regex &allowedmessages() {
    static const std::regex allowed(
        R"(t: (Sony maker note version not supported|invalid Sony TIFF header|)"
        R"(unknown TIFF field type; discarding \(Sony[A-Za-z0-9]+\)))");
    return allowed;
}

void damage(const Note &n, bool picturebig, const char *what) {
    SCOPED_TRACE(what);
    const fx::Tiff t = picture(picturebig, n, "DSC-HX5V");
    const Bytes whole = fx::endingatnote(t, n);
    {
        fx::Parsed r = fx::parse(whole);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(r.makerprops().empty());
    }
    fx::expectdamagesurvived(whole, fx::notestart(t), whole.size(), allowedmessages());
}

Note fullnote(Note n, bool big) {
    n.undefined(0, 0x2000, {0});
    n.longs(0, 0x0102, {2}).srationals(0, 0x0104, {{-2, 3}}).longs(0, 0x2008, {0x00010001});
    n.longs(0, 0x200A, {0x00050012});
    n.undefined(0, 0x3000, shotinfo(big ? "MM" : "II", 2, kLaterMeta));
    n.ascii(0, 0xB020, "Standard").longs(0, 0xB021, {5500});
    n.shorts(0, 0xB042, {1}).shorts(0, 0xB048, {0xFFFE}, TIFF_SSHORT).shorts(0, 0xB04A, {3});
    n.shorts(0, 0xB04E, {2}).shorts(0, 0xB054, {5});
    n.undefined(0, 0x9001, Bytes(26, 0x5A));
    return n;
}

TEST(SonyDamage, HeaderNotesStayInsideTheData) {
    for (bool big : {false, true}) {
        damage(fullnote(headernote(big), big), big, big ? "SONY DSC, MM" : "SONY DSC, II");
        damage(fullnote(headernote(big, kPic), big), big, "SONY PIC");
    }
}

TEST(SonyDamage, HeaderlessNotesStayInsideTheData) {
    for (bool big : {false, true})
        damage(fullnote(Note(big, Note::Base::Tiff), big), big, big ? "MM" : "II");
}

TEST(SonyDamage, SonyEricssonNotesStayInsideTheData) {
    for (bool big : {false, true}) {
        Note n = semcnote(big);
        n.undefined(0, 0x2000, text("0100")).longs(0, 0x0201, {4}).longs(0, 0x0202, {9});
        n.ascii(0, 0x0300, "some text");
        damage(n, !big, big ? "MM note" : "II note");
    }
}

// ---------------------------------------------------------------------------
// Real pictures: every picture whose Make selects the Sony row.

// The messages that reading the note adds: those of the whole parse that
// a parse without the note lacks.
std::vector<std::string> notemessages(const Bytes &block) {
    std::map<std::string, int> without;
    {
        progname = "t";
        testing::internal::CaptureStderr();
        std::unique_ptr<propset> ps = exifscan(block.data(), block.size(), 0);
        if (ps)
            for (proprec *p = ps->props; p; p = p->next) {
                postprop(*p, *ps);
                tweaklvl(*p, *ps);
            }
        for (const std::string &l : fx::splitlines(testing::internal::GetCapturedStderr()))
            without[l]++;
    }
    std::vector<std::string> added;
    for (const std::string &l : fx::splitlines(fx::parse(block).err))
        if (without[l]-- <= 0) added.push_back(l);
    return added;
}

// The notes of the DSC-V1, P12 and P52 say 12 entries where 8 are real.
std::vector<std::string> expectednotemessages(const fx::Picture &pic) {
    if (pic.model == "DSC-V1" || pic.model == "DSC-P12" || pic.model == "DSC-P52")
        return std::vector<std::string>(4, "t: unknown TIFF field type; discarding (SonyUnknown)");
    return {};
}

TEST(SonyCorpus, SonyPicturesReadTheirNotesWithoutUnexpectedWarnings) {
    if (!fx::havecorpus()) GTEST_SKIP() << "no corpus at " << fx::kCorpusDir;
    int sony = 0;
    for (const fx::Picture &pic : fx::manifest()) {
        const std::string file = fx::corpusfile(pic);
        if (!std::filesystem::exists(file)) continue;
        std::optional<Bytes> block = fx::firstexif(file);
        if (!block) continue;
        fx::Parsed r = fx::parse(*block);
        if (!r.ps || std::strcmp(makers[r.ps->mkrid].makername, "sony") != 0) continue;
        SCOPED_TRACE(pic.path);
        sony++;
        EXPECT_EQ(r.err.find("maker note not supported"), std::string::npos) << r.err;
        EXPECT_EQ(notemessages(*block), expectednotemessages(pic));

        const bool hasnote = makernote(r) != nullptr;
        EXPECT_EQ(hasnote, pic.notelayout != "none") << pic.notelayout;
        if (pic.notelayout.rfind("sony-", 0) == 0) {
            EXPECT_FALSE(r.makerprops().empty());
            EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.ps->tiff.tiffstart());
        }

        fx::RunResult run = fx::run(SHOTINFO_BIN, {"-a", "-u", file});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err.find("maker note not supported"), std::string::npos) << run.err;
        fx::expectmakerprinted({pic, std::move(r), fx::parselisting(run.out), run.err});
    }
    if (sony == 0) GTEST_SKIP() << "no Sony pictures in " << fx::kCorpusDir;
}

// The DSC-W55 of the damaged folder: its values as the camera recorded them.
TEST(SonyCorpus, DamagedW55ShowsItsSettings) {
    const std::string file = fx::kCorpusDir + "/damaged/gh-11.jpg";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "missing " << file;
    fx::RunResult run = fx::run(SHOTINFO_BIN, {"-a", "-u", file});
    std::vector<fx::Line> lines = fx::parselisting(run.out);
    fx::Shown s{lines, run.err, run.status};
    haslines(s, {{'I', "Macro Mode: Off"},
                 {'I', "Shooting Mode: Soft Snap"},
                 {'I', "Focus Mode: AF-S"},
                 {'I', "AF Area Mode: Multi"},
                 {'I', "AF Illuminator: Auto"},
                 {'I', "JPEG Quality: Fine"},
                 {'I', "Release Mode: Normal"},
                 {'I', "Anti-Blur: Off"},
                 {'O', "Creative Style: "},
                 {'O', "Flash Level: Normal"},
                 {'O', "Sequence Number: Single"}});
}

}  // namespace
