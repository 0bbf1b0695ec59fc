// The Asahi/Pentax maker note: its three layouts and their byte orders, the
// value tables, the standard properties it supersedes, the headerless table,
// notes cut short, damaged notes, and the real pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <regex>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "exif.h"
#include "fixture.h"
#include "damage.h"
#include "makertest.h"
#include "notecorpus.h"

namespace {

using fx::Bytes;
using fx::Note;

// The whole text the parse leaves in its error buffer for a note it does not understand. Most
// checks compare the buffer with it for equality, so a second message would fail them too. Output
// of the shotinfo program is worded by fx::warnings instead.
constexpr const char *kWarning = "t: Asahi maker note version not supported\n";

// The standard Exif tags that the maker note can supersede. withstandard adds them to the picture,
// and the override tests look them up in the standard table.
constexpr uint16_t TAG_WHITEBALANCE = 0xA403;
constexpr uint16_t TAG_CONTRAST = 0xA408;
constexpr uint16_t TAG_SATURATION = 0xA409;
constexpr uint16_t TAG_SHARPNESS = 0xA40A;

using Shorts = std::vector<std::pair<uint16_t, uint16_t>>;

// A note of the lead bytes and one IFD of single SHORTs.
Note note(bool big, const Bytes &lead, const Shorts &entries) {
    // The note gets a byte order of its own, apart from the picture's, so that a test can write
    // the two differently and see which one the reader uses.
    Note n(big);
    n.lead(lead);
    // A single SHORT takes two of the four value bytes in its entry, so these notes keep nothing
    // out of line. Entries go in as listed, and a tag given twice yields two entries. An empty
    // lead makes the note headerless.
    for (const auto &[tag, value] : entries) n.shorts(0, tag, {value});
    return n;
}

// "AOC", a NUL and the two marker bytes.
Bytes aoc(uint8_t a, uint8_t b) { return {'A', 'O', 'C', 0, a, b}; }
// With spaces as marker the note is read big-endian whatever the picture's order. With zeros it is
// read in the picture's order. The layout test below has a row for each marker under both picture
// orders.
const Bytes kSpaces = aoc(' ', ' ');
const Bytes kZeros = aoc(0, 0);

// The byte order given here is the picture's alone. The note keeps the order it was built with,
// and the default make is one of the two that AsahiAndPentaxMakesReadTheSameNote accepts.
fx::Tiff picture(bool big, const Note &n, const char *make = "PENTAX Corporation") {
    return fx::makerpicture(big, make, "PENTAX *ist DS", n);
}

// Ten entries, the fewest a headerless note may have, the quality first.
Shorts headerless(uint16_t quality) {
    // The loop stops at ten entries, so the quality is followed by tags 0x0003 to 0x000B, each
    // with the value 1. These include 0x0008 and 0x0009, which have a meaning in "AOC" notes but
    // none here.
    Shorts s = {{0x0002, quality}};
    for (uint16_t tag = 0x0003; s.size() < 10; tag++) s.push_back({tag, 1});
    return s;
}

// ---------------------------------------------------------------------------
// Layouts.

TEST(AsahiLayout, HeaderAndCountChooseByteOrderAndTable) {
    const Shorts kSuper = {{0x0008, 2}}, kFine = {{0x0008, 1}};
    Shorts nine = headerless(0), twelve = headerless(0);
    nine.pop_back();
    twelve.insert(twelve.end(), {{0x0100, 1}, {0x0101, 1}});
    struct Case {
        const char *what;
        bool pictbig;
        Bytes lead;
        bool notebig;  // byte order the note is written in
        Shorts entries;
        bool readbig;  // byte order the note is read in
        const char *quality;  // text of AsahiQuality; null: no maker properties
        uint16_t qualitytag;
        const char *err;
    } cases[] = {
        {"AOC spaces, II picture", false, kSpaces, true, kSuper, true, "Super Fine", 0x0008, ""},
        {"AOC spaces, MM picture", true, kSpaces, true, kSuper, true, "Super Fine", 0x0008, ""},
        {"AOC zeros, II picture", false, kZeros, false, kFine, false, "Fine", 0x0008, ""},
        {"AOC zeros, MM picture", true, kZeros, true, kFine, true, "Fine", 0x0008, ""},
        // Marked headers are read with the table of the DSLR bodies, whose
        // quality of 2 is the same "Super Fine".
        {"AOC MM", true, aoc('M', 'M'), true, kSuper, true, "Super Fine", 0x0008, ""},
        {"AOC II", false, aoc('I', 'I'), false, kSuper, false, "Super Fine", 0x0008, ""},
        {"AOC other marker", false, aoc(1, 0), true, kSuper, false, nullptr, 0, kWarning},
        {"headerless, 10 entries, MM", true, {}, true, headerless(0), true, "Economy", 2, ""},
        {"headerless, 9 entries, MM", true, {}, true, nine, false, nullptr, 0, kWarning},
        // Counted in the picture's order, 9 big-endian entries are 2304.
        {"headerless, 9 big-endian entries, II", false, {}, true, nine, true, "Economy", 2, ""},
        // 12 little-endian entries pass the count but read big-endian they
        // are 3072, more than the data holds: nothing, and no message.
        {"headerless, 12 little-endian entries, II", false, {}, false, twelve, false, nullptr, 0,
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fx::Parsed r = fx::parse(picture(c.pictbig, note(c.notebig, c.lead, c.entries)));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, c.err);
        const proprec *q = r.named("AsahiQuality");
        if (!c.quality) {
            EXPECT_TRUE(r.makerprops().empty());
            continue;
        }
        ASSERT_NE(q, nullptr);
        ASSERT_TRUE(q->text);
        EXPECT_EQ(*q->text, c.quality);
        EXPECT_EQ(q->tagnum, c.qualitytag);
        EXPECT_EQ(q->level, LEVEL_IMAGE);
        EXPECT_STREQ(q->descr, "Quality Level");
        EXPECT_EQ(r.makerprops().size(), c.entries.size());
        // The reader's byte order stays in force for the note's values.
        EXPECT_EQ(r.ps->mkrtiff.bigendian, c.readbig);
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.ps->tiff.tiffstart());
    }
}

TEST(AsahiLayout, ValueOffsetsCountFromThePicturesTiffHeader) {
    for (bool pictbig : {false, true}) {
        // The note is big-endian under both picture orders. The quality fits in its entry, while
        // the text is longer than four bytes, so the reader must follow an offset to find it.
        Note n(true);
        n.lead(kSpaces).shorts(0, 0x0008, {0}).ascii(0, 0x0300, "a text out of line");
        // The second argument turns the parse trace on, which is collected in r.out. The entry
        // count and the byte order can then be checked as the reader saw them.
        fx::Parsed r = fx::parse(picture(pictbig, n), true);
        ASSERT_TRUE(r.ps);
        const proprec *p = r.named("AsahiUnknown");
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->text);
        EXPECT_EQ(*p->text, "a text out of line");
        EXPECT_EQ(p->level, LEVEL_UNKNOWN);
        EXPECT_STREQ(p->descr, "Asahi Unknown");
        EXPECT_NE(r.out.find("Processing MakerNote directory, 2 entries, big-endian\n"),
                  std::string::npos)
            << r.out;
    }
}

// Both makes must lead to the same reader, so the same bytes have to give the same white balance.
// Comparing the optional text directly also fails when there is no text.
TEST(AsahiLayout, AsahiAndPentaxMakesReadTheSameNote) {
    for (const char *make : {"Asahi Optical Co.,Ltd", "PENTAX Corporation"}) {
        fx::Parsed r = fx::parse(picture(true, note(true, kSpaces, {{0x0019, 3}}), make));
        ASSERT_TRUE(r.ps);
        const proprec *wb = r.named("AsahiWhiteB");
        ASSERT_NE(wb, nullptr) << make;
        EXPECT_EQ(wb->text, "Fluorescent");
    }
}

// Notes that end before their header or count does: the bytes past the data
// are never read, and the note is not understood.
TEST(AsahiLayout, NoteCutBeforeItsHeaderEndsWithTheWarning) {
    // The first two bytes of a note without the full "AOC" mark are taken as an entry count. "AO"
    // is 0x414F, or 16719, in an MM picture and 0x4F41, or 20289, in an II one. Both pass the
    // minimum of ten, so the note is accepted and then found not to fit. The bytes 00 0C likewise
    // pass as 12 or as 3072, which is why neither row warns.
    struct Case {
        const char *what;
        Bytes note;
        size_t keep;  // bytes of the note left inside the data
        const char *err;
    } cases[] = {
        {"AOC without marker bytes", kSpaces, 4, kWarning},
        {"AOC with one marker byte", kSpaces, 5, kWarning},
        // "AO" counts as an IFD far larger than the data: nothing is read.
        {"three bytes of AOC", kSpaces, 3, ""},
        {"one byte of a count", {0x00, 0x0C}, 1, kWarning},
        {"nothing left", kSpaces, 0, kWarning},
        // A whole header with no IFD behind it is understood but empty.
        {"AOC header alone", kSpaces, 6, ""},
        {"count alone", {0x00, 0x0C}, 2, ""},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            fx::Tiff t = picture(big, Note::raw(c.note));
            Bytes block = fx::exif(t);
            // The block is cut after it has been built, so the MakerNote entry still announces the
            // full length while the data ends early. The reader has to check against the end of
            // the data, not against the announced length. No row keeps more bytes than its note
            // has, so this never lengthens the note.
            block.resize(fx::notestart(t) + c.keep);
            fx::Parsed r = fx::parse(block);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, c.err);
            EXPECT_TRUE(r.makerprops().empty());
        }
}

// ---------------------------------------------------------------------------
// Value tables.

TEST(AsahiValues, TablesGiveTheirTexts) {
    // Each tag keeps its name, description and level for a value its table does not list; just the
    // text becomes "Unknown". Quality 3 and white balance 6 are such values.
    struct Case {
        uint16_t tag;
        uint16_t value;
        const char *name;
        const char *descr;
        uint16_t level;
        const char *text;
    } cases[] = {
        {0x0008, 0, "AsahiQuality", "Quality Level", LEVEL_IMAGE, "Economy"},
        {0x0008, 3, "AsahiQuality", "Quality Level", LEVEL_IMAGE, "Unknown"},
        {0x0009, 22, "AsahiRes", "Recorded Pixels", LEVEL_VERBOSE, "2304x1728"},
        {0x0009, 1, "AsahiRes", "Recorded Pixels", LEVEL_VERBOSE, "Unknown"},
        {0x000D, 1, "AsahiFocus", "Focusing Mode", LEVEL_IMAGE, "Macro"},
        {0x000D, 2, "AsahiFocus", "Focusing Mode", LEVEL_IMAGE, "Macro"},
        {0x000D, 3, "AsahiFocus", "Focusing Mode", LEVEL_IMAGE, "Infinity"},
        {0x0019, 0, "AsahiWhiteB", "White Balance", LEVEL_IMAGE, "Auto"},
        {0x0019, 5, "AsahiWhiteB", "White Balance", LEVEL_IMAGE, "Manual"},
        {0x0019, 6, "AsahiWhiteB", "White Balance", LEVEL_IMAGE, "Unknown"},
        {0x001F, 3, "AsahiSaturate", "Saturation", LEVEL_IMAGE, "Medium Soft"},
        {0x0020, 4, "AsahiContrast", "Contrast", LEVEL_IMAGE, "Medium Hard"},
        {0x0021, 0, "AsahiSharp", "Sharpness", LEVEL_IMAGE, "Soft"},
        {0x0021, 5, "AsahiSharp", "Sharpness", LEVEL_IMAGE, "Unknown"},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " " << c.value << " big " << big);
            // The zero marker makes the note follow the picture, so both are given the same order.
            // With different orders the value 1 would be read as 256 and come out as "Unknown".
            fx::Parsed r = fx::parse(picture(big, note(big, kZeros, {{c.tag, c.value}})));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            auto props = r.makerprops();
            // The count is asserted before the first property is used, since an empty list would
            // have no element 0.
            ASSERT_EQ(props.size(), 1u);
            EXPECT_STREQ(props[0]->name, c.name);
            EXPECT_STREQ(props[0]->descr, c.descr);
            EXPECT_EQ(props[0]->level, c.level);
            EXPECT_EQ(props[0]->text, c.text);
        }
}

// A tag outside the table keeps its number and gets no text, unlike a known tag with an unlisted
// value, which reads "Unknown". The picture is II and the note MM, so 77 also proves the order:
// swapped, it would be 19712.
TEST(AsahiValues, UnlistedTagIsUnknownWithoutText) {
    fx::Parsed r = fx::parse(picture(false, note(true, kSpaces, {{0x0001, 77}})));
    ASSERT_TRUE(r.ps);
    const proprec *p = r.named("AsahiUnknown");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->level, LEVEL_UNKNOWN);
    EXPECT_FALSE(p->text);
    EXPECT_EQ(p->rawval, 77u);
    EXPECT_EQ(p->overrides, 0);
}

// ---------------------------------------------------------------------------
// Superseded standard properties.

// A picture whose Exif IFD holds the four standard counterparts.
fx::Tiff withstandard(bool big, const Note &n) {
    // The four properties go into IFD 1, the Exif IFD, with the value 0. That reads as "Auto" for
    // the white balance and "Normal" for the others, which tells them apart from the maker's texts
    // in a listing.
    fx::Tiff t = picture(big, n);
    for (uint16_t tag : {TAG_WHITEBALANCE, TAG_CONTRAST, TAG_SATURATION, TAG_SHARPNESS})
        t.shorts(1, tag, {0});
    return t;
}

TEST(AsahiOverrides, MakerTagsSupersedeTheirStandardCounterparts) {
    struct Case {
        uint16_t tag;
        uint16_t standard;
    } cases[] = {
        {0x0019, TAG_WHITEBALANCE},
        {0x001F, TAG_SATURATION},
        {0x0020, TAG_CONTRAST},
        {0x0021, TAG_SHARPNESS},
    };
    // Each maker tag is tried alone, so that a wrong pairing shows up: its own counterpart must
    // drop to LEVEL_OVERRIDDEN and the other three must stay at LEVEL_IMAGE.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag);
        fx::Parsed r = fx::parse(withstandard(false, note(true, kSpaces, {{c.tag, 1}})));
        ASSERT_TRUE(r.ps);
        auto props = r.makerprops();
        ASSERT_EQ(props.size(), 1u);
        EXPECT_EQ(props[0]->overrides, c.standard);
        EXPECT_EQ(props[0]->level, LEVEL_IMAGE);  // its own level stays
        for (uint16_t std : {TAG_WHITEBALANCE, TAG_CONTRAST, TAG_SATURATION, TAG_SHARPNESS}) {
            const proprec *s = r.find(tags, std);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->level, std == c.standard ? LEVEL_OVERRIDDEN : LEVEL_IMAGE)
                << std::hex << std;
        }
    }
}

TEST(AsahiOverrides, OtherTagsSupersedeNothing) {
    fx::Parsed r = fx::parse(withstandard(
        true, note(true, kSpaces, {{0x0008, 1}, {0x0009, 2}, {0x000D, 0}, {0x0005, 1}})));
    ASSERT_TRUE(r.ps);
    ASSERT_EQ(r.makerprops().size(), 4u);
    for (const proprec *p : r.makerprops()) EXPECT_EQ(p->overrides, 0) << p->name;
    EXPECT_EQ(r.find(tags, TAG_WHITEBALANCE)->level, LEVEL_IMAGE);
}

// The maker's value reads "Daylight" and the standard one "Auto", so the text says which property
// a line came from. The superseded one must move to the other properties, not vanish.
TEST(AsahiOverrides, ShotinfoListsTheStandardWhiteBalanceAmongOtherProperties) {
    fx::Tiff t = picture(false, note(true, kSpaces, {{0x0019, 1}}));
    t.shorts(1, TAG_WHITEBALANCE, {0});
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.line("White Balance"), (fx::Line{'I', "White Balance: Daylight"}));
    std::vector<fx::Line> wb;
    // rfind with position 0 tests for a prefix. Collecting each white balance line and comparing
    // the whole list also checks that there is no third one and that the maker's line comes first.
    for (const fx::Line &l : s.lines)
        if (l.text.rfind("White Balance: ", 0) == 0) wb.push_back(l);
    EXPECT_EQ(wb, (std::vector<fx::Line>{{'I', "White Balance: Daylight"},
                                         {'O', "White Balance: Auto"}}));
}

TEST(AsahiOverrides, UnsupportedNoteLeavesTheStandardPropertiesVisible) {
    // An "MM" marker is read now: a marker no layout knows stands in.
    fx::Tiff t = withstandard(true, note(true, aoc('X', 'X'), {{0x0019, 1}, {0x0020, 2}}));
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.err, fx::warnings({"Asahi maker note version not supported"}));
    EXPECT_EQ(s.status, 0);
    for (const char *line : {"White Balance: Auto", "Contrast: Normal", "Saturation: Normal",
                             "Sharpness: Normal"}) {
        bool found = false;
        for (const fx::Line &l : s.lines) found = found || l == fx::Line{'I', line};
        EXPECT_TRUE(found) << line;
    }
    for (const fx::Line &l : s.lines) EXPECT_EQ(l.text.find("Asahi"), std::string::npos) << l;
}

// ---------------------------------------------------------------------------
// Headerless notes number their tags otherwise.

TEST(AsahiHeaderless, OnlyTheQualityIsKnownAndNothingIsSuperseded) {
    // The ten entries already hold 0x0008 with the value 1, so adding it again puts that tag in
    // the note twice. Both must come out as unknown, and the total is twelve properties.
    Shorts entries = headerless(1);
    entries.push_back({0x0008, 2});  // the quality of "AOC" notes
    entries.push_back({0x0019, 1});  // their white balance
    fx::Tiff t = withstandard(true, note(true, {}, entries));
    fx::Parsed r = fx::parse(t);
    ASSERT_TRUE(r.ps);
    EXPECT_EQ(r.err, "");
    auto props = r.makerprops();
    ASSERT_EQ(props.size(), entries.size());
    EXPECT_EQ(props[0]->tagnum, 0x0002);
    EXPECT_STREQ(props[0]->name, "AsahiQuality");
    EXPECT_EQ(props[0]->text, "Fine");
    for (size_t i = 1; i < props.size(); i++) {
        SCOPED_TRACE(props[i]->tagnum);
        EXPECT_STREQ(props[i]->name, "AsahiUnknown");
        EXPECT_EQ(props[i]->level, LEVEL_UNKNOWN);
        EXPECT_FALSE(props[i]->text);
        EXPECT_EQ(props[i]->overrides, 0);
    }
    for (uint16_t std : {TAG_WHITEBALANCE, TAG_CONTRAST, TAG_SATURATION, TAG_SHARPNESS})
        EXPECT_EQ(r.find(tags, std)->level, LEVEL_IMAGE) << std::hex << std;

    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.line("Quality Level"), (fx::Line{'I', "Quality Level: Fine"}));
    EXPECT_EQ(s.line("White Balance"), (fx::Line{'I', "White Balance: Auto"}));
    EXPECT_EQ(s.line("Asahi Unknown"), (fx::Line{'U', "Asahi Unknown: 1"}));
}

// ---------------------------------------------------------------------------
// Marked notes: "AOC", NUL, "MM" or "II", and "PENTAX ", NUL and a marker.

const Bytes kAocMM = aoc('M', 'M');
const Bytes kAocII = aoc('I', 'I');
const Bytes kPentaxMM = {'P', 'E', 'N', 'T', 'A', 'X', ' ', 0, 'M', 'M'};
const Bytes kPentaxII = {'P', 'E', 'N', 'T', 'A', 'X', ' ', 0, 'I', 'I'};

// A marked note, its offsets counted as the layout counts them.
Note marked(bool big, const Bytes &lead) {
    Note n(big, lead.size() == kPentaxMM.size() ? Note::Base::Note : Note::Base::Tiff);
    n.lead(lead);
    return n;
}

// A marked note of one entry of each tag, SHORTs of one element unless the
// test adds others.
Note marked(bool big, const Bytes &lead, const Shorts &entries) {
    Note n = marked(big, lead);
    for (const auto &[tag, value] : entries) n.shorts(0, tag, {value});
    return n;
}

fx::Parsed parsemarked(const Note &n, bool pictbig, const std::string &model = "PENTAX K10D") {
    return fx::parse(fx::makerpicture(pictbig, "PENTAX Corporation", model, n));
}

// The maker property of that tag, described as one line: name (descr):
// text or #rawval [level], and the standard tag it supersedes.
std::string describe(const fx::Parsed &r, uint16_t tag) {
    const proprec *p = nullptr;
    for (const proprec *q : r.makerprops())
        if (q->tagnum == tag) p = q;
    if (!p) return "<none>";
    std::string s = std::string(p->name) + " (" + p->descr + "): ";
    s += p->text ? *p->text : "#" + std::to_string(static_cast<int32_t>(p->rawval));
    switch (p->level) {
    case LEVEL_UNKNOWN: s += " [unknown]"; break;
    case LEVEL_CAMERA: s += " [camera]"; break;
    case LEVEL_IMAGE: s += " [image]"; break;
    case LEVEL_VERBOSE: s += " [verbose]"; break;
    case LEVEL_LENS: s += " [lens]"; break;
    default: s += " [?]"; break;
    }
    if (p->overrides) {
        char buf[16];
        snprintf(buf, sizeof buf, " over 0x%04X", p->overrides);
        s += buf;
    }
    return s;
}

TEST(AsahiMarked, MarkerAndEntryCountChooseTheByteOrder) {
    Shorts twelve;
    for (uint16_t tag = 0x0100; twelve.size() < 12; tag++) twelve.push_back({tag, 1});
    twelve.front() = {0x0019, 4};  // Tungsten
    struct Case {
        const char *what;
        bool pictbig;
        Bytes lead;
        bool notebig;  // byte order the IFD is written in
        bool readbig;  // byte order it is read in; unused when it warns
        bool warns;
    } cases[] = {
        {"AOC MM, big-endian IFD, II picture", false, kAocMM, true, true, false},
        {"AOC MM, big-endian IFD, MM picture", true, kAocMM, true, true, false},
        // The marker says "MM", the count only makes sense little-endian.
        {"AOC MM, little-endian IFD, II picture", false, kAocMM, false, false, false},
        {"AOC II, little-endian IFD, MM picture", true, kAocII, false, false, false},
        {"AOC II, big-endian IFD, II picture", false, kAocII, true, true, false},
        {"PENTAX II, II picture", false, kPentaxII, false, false, false},
        {"PENTAX II, MM picture", true, kPentaxII, false, false, false},
        {"PENTAX MM, II picture", false, kPentaxMM, true, true, false},
        {"PENTAX MM, little-endian IFD", true, kPentaxMM, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fx::Parsed r = parsemarked(marked(c.notebig, c.lead, twelve), c.pictbig);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(r.makerprops().size(), 12u);
        EXPECT_EQ(describe(r, 0x0019), "AsahiWhiteB (White Balance): Tungsten [image] over 0xA403");
        EXPECT_EQ(r.ps->mkrtiff.bigendian, c.readbig);
    }
}

TEST(AsahiMarked, EntryCountThatFitsNeitherOrderIsNotSupported) {
    struct Case {
        const char *what;
        Bytes count;  // the IFD's first bytes
    } cases[] = {
        {"no entries", {0x00, 0x00}},
        {"257 entries either way", {0x01, 0x01}},
        {"12 entries, none there", {0x0C, 0x00}},
        {"1 entry, not there", {0x00, 0x01, 0x00}},
    };
    for (const Bytes &lead : {kAocMM, kAocII, kPentaxMM, kPentaxII})
        for (const Case &c : cases)
            for (bool pictbig : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.what << ", " << lead.size() << "-byte header, "
                                                << (pictbig ? "MM" : "II") << " picture");
                Bytes bytes = lead;
                bytes.insert(bytes.end(), c.count.begin(), c.count.end());
                fx::Tiff t = fx::makerpicture(pictbig, "PENTAX Corporation", "PENTAX K10D",
                                              Note::raw(bytes));
                fx::Parsed r = fx::parse(fx::endingatnote(t, Note::raw(bytes)));
                ASSERT_TRUE(r.ps);
                EXPECT_EQ(r.err, kWarning);
                EXPECT_TRUE(r.makerprops().empty());
            }
}

TEST(AsahiMarked, AocOffsetsCountFromThePicturePentaxOffsetsFromTheNote) {
    for (const Bytes &lead : {kAocMM, kAocII, kPentaxMM, kPentaxII})
        for (bool pictbig : {false, true}) {
            const bool pentax = lead.size() == kPentaxMM.size();
            SCOPED_TRACE(testing::Message() << (pentax ? "PENTAX " : "AOC ") << lead.back()
                                            << (pictbig ? ", MM picture" : ", II picture"));
            Note n = marked(lead.back() == 'M', lead);
            n.ascii(0, 0x0229, "4321987");
            fx::Tiff t = fx::makerpicture(pictbig, "PENTAX Corporation", "PENTAX K-5", n);
            fx::Parsed r = fx::parse(t);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(describe(r, 0x0229), "AsahiSerial (Serial Number): 4321987 [camera] over 0xA431");
            const unsigned char *base = r.ps->tiff.tiffstart();
            EXPECT_EQ(r.ps->mkrtiff.tiffstart(), pentax ? base + t.valueoffset(1, 0x927C) : base);
        }
}

TEST(AsahiMarked, OtherPentaxMarkerIsNotSupported) {
    Note n = marked(true, {'P', 'E', 'N', 'T', 'A', 'X', ' ', 0, 'X', 'X'}, {{0x0019, 4}});
    fx::Parsed r = parsemarked(n, true);
    ASSERT_TRUE(r.ps);
    EXPECT_EQ(r.err, kWarning);
    EXPECT_TRUE(r.makerprops().empty());
}

// Tables keyed by one number, their rows and fallbacks.
TEST(AsahiMarked, TablesGiveTheirTexts) {
    struct Case {
        uint16_t tag, value;
        const char *want;
    } cases[] = {
        {0x0008, 2, "AsahiQuality (Quality Level): Super Fine [image]"},
        {0x0008, 7, "AsahiQuality (Quality Level): RAW (Pixel Shift) [image]"},
        {0x0008, 65535, "AsahiQuality (Quality Level): n/a [image]"},
        {0x0008, 6, "AsahiQuality (Quality Level): Unknown [image]"},
        {0x0009, 9, "AsahiRes (Recorded Pixels): 3072x2304 [verbose]"},
        {0x0009, 257, "AsahiRes (Recorded Pixels): 3216x3216 [verbose]"},
        {0x0009, 6, "AsahiRes (Recorded Pixels): Unknown [verbose]"},
        {0x000C, 0x000, "AsahiFlashMode (Flash Mode): Auto, Did not fire [image]"},
        {0x000C, 0x10B, "AsahiFlashMode (Flash Mode): On, Trailing-curtain Sync [image]"},
        {0x000C, 0x004, "AsahiFlashMode (Flash Mode): Unknown [image]"},
        {0x000D, 3, "AsahiFocus (Focusing Mode): Manual [image]"},
        {0x000D, 16, "AsahiFocus (Focusing Mode): AF-S [image]"},
        {0x000D, 288, "AsahiFocus (Focusing Mode): Contrast-detect (Release-priority) [image]"},
        {0x000D, 6, "AsahiFocus (Focusing Mode): Unknown [image]"},
        {0x000E, 0xFFFC, "AsahiAFPoint (AF Point Selected): Face Detect AF [image]"},
        {0x000E, 0x000B, "AsahiAFPoint (AF Point Selected): Lower-right [image]"},
        {0x000E, 0x000C, "AsahiAFPoint (AF Point Selected): Unknown [image]"},
        {0x0014, 3, "AsahiISO (ISO Speed): 50 [image] over 0x8827"},
        {0x0014, 9, "AsahiISO (ISO Speed): 200 [image] over 0x8827"},
        {0x0014, 45, "AsahiISO (ISO Speed): 819200 [image] over 0x8827"},
        {0x0014, 50, "AsahiISO (ISO Speed): 50 [image] over 0x8827"},
        {0x0014, 3200, "AsahiISO (ISO Speed): 3200 [image] over 0x8827"},
        {0x0014, 259, "AsahiISO (ISO Speed): 70 [image] over 0x8827"},
        {0x0014, 286, "AsahiISO (ISO Speed): 819200 [image] over 0x8827"},
        {0x0014, 65534, "AsahiISO (ISO Speed): Auto [image] over 0x8827"},
        {0x0014, 46, "AsahiISO (ISO Speed): Unknown [image] over 0x8827"},
        {0x0017, 6, "AsahiMetering (Metering Mode): Highlight [image] over 0x9207"},
        {0x0017, 3, "AsahiMetering (Metering Mode): Unknown [image] over 0x9207"},
        {0x0019, 17, "AsahiWhiteB (White Balance): Kelvin [image] over 0xA403"},
        {0x0019, 65535, "AsahiWhiteB (White Balance): User-Selected [image] over 0xA403"},
        {0x0019, 12, "AsahiWhiteB (White Balance): Unknown [image] over 0xA403"},
        {0x001F, 5, "AsahiSaturate (Saturation): Very Soft [image] over 0xA409"},
        {0x0020, 8, "AsahiContrast (Contrast): Maximum [image] over 0xA408"},
        {0x0021, 65535, "AsahiSharp (Sharpness): None [image] over 0xA40A"},
        {0x0021, 9, "AsahiSharp (Sharpness): Unknown [image] over 0xA40A"},
        {0x004F, 1, "AsahiImageTone (Image Tone): Bright [image]"},
        {0x004F, 11, "AsahiImageTone (Image Tone): Flat [image]"},
        {0x004F, 12, "AsahiImageTone (Image Tone): Unknown [image]"},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.tag << " " << std::dec << c.value
                                            << (big ? " MM" : " II"));
            fx::Parsed r = parsemarked(marked(big, big ? kAocMM : kAocII, {{c.tag, c.value}}), big);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(describe(r, c.tag), c.want);
        }
}

// Several SHORTs: the first in file order is the setting.
TEST(AsahiMarked, FirstElementKeysTheTable) {
    struct Case {
        uint16_t tag;
        std::vector<uint16_t> values;
        const char *want;
    } cases[] = {
        {0x001F, {1, 0}, "AsahiSaturate (Saturation): Normal [image] over 0xA409"},
        {0x0020, {2, 1}, "AsahiContrast (Contrast): Hard [image] over 0xA408"},
        {0x0008, {4, 0, 0}, "AsahiQuality (Quality Level): RAW [image]"},
        {0x0014, {9, 300}, "AsahiISO (ISO Speed): 200 [image] over 0x8827"},
        {0x0019, {4, 0, 0, 0}, "AsahiWhiteB (White Balance): Tungsten [image] over 0xA403"},
        {0x000D, {16, 0}, "AsahiFocus (Focusing Mode): AF-S [image]"},
        // Two SHORTs of the resolution are a size and its variant.
        {0x0009, {36, 0}, "AsahiRes (Recorded Pixels): 3008x2008 or 3040x2024 [verbose]"},
        {0x0009, {32, 2}, "AsahiRes (Recorded Pixels): 960x640 [verbose]"},
        {0x0009, {9, 9}, "AsahiRes (Recorded Pixels): Unknown (9 9) [verbose]"},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.tag << std::dec << " "
                                            << c.values.size() << (big ? " MM" : " II"));
            Note n = marked(big, big ? kAocMM : kAocII);
            n.shorts(0, c.tag, c.values);
            fx::Parsed r = parsemarked(n, !big);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(describe(r, c.tag), c.want);
        }
}

// Values its rule cannot read are listed only among the unsupported ones.
TEST(AsahiMarked, ValueTheRuleCannotReadHasNoText) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Note n = marked(big, big ? kAocMM : kAocII);
        n.rawentry(0, 0x0008, TIFF_SHORT, 3, 0xFFFFFF00);  // outside the data
        n.rawentry(0, 0x0014, TIFF_SHORT, 4, 0xFFFFFF00);
        n.bytes(0, 0x0000, {3, 0, 0});                     // a version of three bytes
        n.bytes(0, 0x0033, {2, 0});                        // a picture mode of two
        n.bytes(0, 0x0034, {0, 0, 0});                     // a drive mode of three
        n.bytes(0, 0x003F, {4});                           // a lens type of one
        n.bytes(0, 0x005C, {0, 1});                        // shake reduction of two
        n.shorts(0, 0x0009, {36, 0, 0});                   // neither a size nor a pair
        n.longs(0, 0x0009, {36, 0});
        fx::Parsed r = parsemarked(n, big);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(r.makerprops().size(), 9u);
        for (const proprec *p : r.makerprops()) {
            SCOPED_TRACE(p->name);
            EXPECT_FALSE(p->text);
            EXPECT_EQ(p->level, LEVEL_UNKNOWN);
            EXPECT_EQ(p->overrides, 0);
        }
    }
}

TEST(AsahiMarked, ByteRecords) {
    struct Case {
        uint16_t tag;
        Bytes value;
        const char *want;
    } cases[] = {
        {0x0000, {3, 0, 0, 0}, "AsahiVersion (Pentax Note Version): 3.0.0.0 [verbose]"},
        {0x0033, {2, 0, 1}, "AsahiPictMode (Picture Mode): Program (HyP) [image]"},
        {0x0033, {5, 0, 0}, "AsahiPictMode (Picture Mode): Aperture Priority [image]"},
        {0x0033, {26, 0, 3}, "AsahiPictMode (Picture Mode): Shutter and Aperture Priority (TAv) [image]"},
        {0x0033, {0, 255, 0}, "AsahiPictMode (Picture Mode): Unknown (0 255) [image]"},
        {0x0034, {0, 0, 0, 0}, "AsahiDriveMode (Drive Mode): Single-frame [image]"},
        {0x0034, {1, 1, 2, 0x10},
         "AsahiDriveMode (Drive Mode): Continuous, Self-timer (12 s), Remote Control, HDR [image]"},
        {0x0034, {255, 255, 0, 0}, "AsahiDriveMode (Drive Mode): Video [image]"},
        {0x0034, {0, 16, 0, 0xE0}, "AsahiDriveMode (Drive Mode): Single-frame, Mirror Lock-up, HDR Auto [image]"},
        {0x0034, {9, 3, 3, 2},
         "AsahiDriveMode (Drive Mode): Unknown, Unknown (3), Unknown (3), Unknown (2) [image]"},
        {0x003F, {4, 252}, "AsahiLensType (Lens Type): smc PENTAX-DA 18-55mm F3.5-5.6 AL [lens] over 0xA434"},
        {0x003F, {3, 44, 0}, "AsahiLensType (Lens Type): Sigma or Tamron Lens (3 44) [lens] over 0xA434"},
        {0x003F, {4, 24, 0, 0, 0, 0, 0}, "AsahiLensType (Lens Type): smc PENTAX-FA 77mm F1.8 Limited [lens] over 0xA434"},
        {0x003F, {9, 9}, "AsahiLensType (Lens Type): Unknown (9 9) [lens]"},
        {0x005C, {0x01, 0x01, 0x20, 0x00}, "AsahiSRInfo (Shake Reduction): On [image]"},
        {0x005C, {0x01, 0xA7, 0x20, 0x00}, "AsahiSRInfo (Shake Reduction): On (mode 1) [image]"},
        {0x005C, {0x01, 0x02, 0x20, 0x00}, "AsahiSRInfo (Shake Reduction): Unknown [image]"},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.tag << " " << c.value.size()
                                            << (big ? " MM" : " II"));
            Note n = marked(big, big ? kPentaxMM : kAocII);
            n.bytes(0, c.tag, c.value);
            fx::Parsed r = parsemarked(n, big);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(describe(r, c.tag), c.want);
        }
}

TEST(AsahiMarked, AFPointOfOtherGridsIsItsNumber) {
    struct Case {
        const char *model;
        const char *want;
    } cases[] = {
        {"PENTAX K10D", "Center"},   {"PENTAX K-3", "6"},      {"PENTAX K-3 II", "6"},
        {"PENTAX K-3 Mark III", "6"}, {"PENTAX K-30", "Center"}, {"PENTAX K-1", "6"},
        {"PENTAX K-1 Mark II", "6"}, {"PENTAX KP", "6"},        {"PENTAX 645Z", "6"},
        {"", "Center"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        fx::Parsed r = parsemarked(marked(true, kAocMM, {{0x000E, 6}}), false, c.model);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(describe(r, 0x000E),
                  std::string("AsahiAFPoint (AF Point Selected): ") + c.want + " [image]");
    }
}

// The count is enciphered with the date (0x0006) and time (0x0007).
TEST(AsahiMarked, ShutterCountIsDecipheredWithTheDateAndTime) {
    const Bytes kCount = {0xF4, 0x26, 0xED, 0x8D}, kDate = {0x07, 0xD8, 0x03, 0x02},
                kTime = {0x0C, 0x01, 0x17};
    struct Case {
        const char *what;
        Bytes count, date, time;  // empty: the tag is absent
        const char *want;
    } cases[] = {
        {"all three", kCount, kDate, kTime, "AsahiShutterCount (Shutter Count): 1648 [image]"},
        {"another picture", {0xF7, 0x3C, 0xDE, 0xC8}, {0x07, 0xDD, 0x01, 0x1E}, {0x0F, 0x1E, 0x34},
         "AsahiShutterCount (Shutter Count): 5161 [image]"},
        {"no time", kCount, kDate, {}, nullptr},
        {"no date", kCount, {}, kTime, nullptr},
        {"a time of four bytes", kCount, kDate, {0x0C, 0x01, 0x17, 0x00}, nullptr},
        {"a date of three bytes", kCount, {0x07, 0xD8, 0x03}, kTime, nullptr},
        {"a count of three bytes", {0xF4, 0x26, 0xED}, kDate, kTime, nullptr},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (big ? " MM" : " II"));
            Note n = marked(big, big ? kAocMM : kPentaxII);
            if (!c.date.empty()) n.undefined(0, 0x0006, c.date);
            if (!c.time.empty()) n.undefined(0, 0x0007, c.time);
            n.undefined(0, 0x005D, c.count);
            fx::Parsed r = parsemarked(n, !big);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            const std::string none =
                "AsahiShutterCount (Shutter Count): #" +
                std::to_string(static_cast<int32_t>(r.named("AsahiShutterCount")->rawval)) +
                " [unknown]";
            EXPECT_EQ(describe(r, 0x005D), c.want ? c.want : none);
        }
}

TEST(AsahiMarked, ShutterCountWithoutTheTimeIsListedAmongTheUnsupported) {
    Note n = marked(true, kAocMM);
    n.undefined(0, 0x0006, {0x07, 0xD8, 0x03, 0x02});
    n.undefined(0, 0x005D, {0xF4, 0x26, 0xED, 0x8D});
    fx::Shown s = fx::show(fx::makerpicture(true, "PENTAX Corporation", "PENTAX K10D", n));
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.line("Shutter Count"), (fx::Line{'U', "Shutter Count: -198775411"}));
}

TEST(AsahiMarked, CameraInfoGivesTheInternalSerialAndManufactureDate) {
    struct Case {
        std::vector<uint32_t> info;
        std::vector<std::string> want;  // the children, in list order
    } cases[] = {
        {{0x12994, 20041122, 1, 0, 6002203},
         {"AsahiIntSerial (Internal Serial Number): 6002203 [camera]",
          "AsahiMfgDate (Manufacture Date): 2004:11:22 [verbose]"}},
        {{0x12994, 20070913, 1, 0, 132352, 7},
         {"AsahiIntSerial (Internal Serial Number): 132352 [camera]",
          "AsahiMfgDate (Manufacture Date): 2007:09:13 [verbose]"}},
        // Seven digits, or nine, are no date.
        {{0x12994, 2004112, 1, 0, 6002203},
         {"AsahiIntSerial (Internal Serial Number): 6002203 [camera]"}},
        {{0x12994, 100000000, 1, 0, 4294967295u},
         {"AsahiIntSerial (Internal Serial Number): 4294967295 [camera]"}},
        {{0x12994, 20041122, 1, 0}, {}},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.info.size() << " LONGs" << (big ? " MM" : " II"));
            Note n = marked(big, big ? kAocMM : kAocII);
            n.longs(0, 0x0215, c.info);
            fx::Parsed r = parsemarked(n, big);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            const proprec *info = r.named("AsahiCameraInfo");
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->level, LEVEL_UNKNOWN);
            EXPECT_STREQ(info->descr, "Camera Info");
            std::vector<std::string> kids;
            for (const proprec *k : r.all()) {
                if (k->parent != info) continue;
                std::string s = std::string(k->name) + " (" + k->descr + "): " + k->text.value_or("") +
                                (k->level == LEVEL_CAMERA ? " [camera]" : " [verbose]");
                kids.push_back(s);
            }
            EXPECT_EQ(kids, c.want);
        }
}

TEST(AsahiMarked, CameraInfoOutsideTheDataGivesNoChildren) {
    Note n = marked(true, kAocMM);
    n.rawentry(0, 0x0215, TIFF_LONG, 5, 0xFFFFFF00);
    fx::Parsed r = parsemarked(n, true);
    ASSERT_TRUE(r.ps);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.all().back()->name, std::string("AsahiCameraInfo"));
}

// ---------------------------------------------------------------------------
// What the marked notes supersede.

TEST(AsahiMarkedOverrides, StandardPropertiesGiveWay) {
    struct Case {
        uint16_t tag, value, standard;
    } cases[] = {
        {0x0014, 9, 0x8827},  {0x0017, 0, 0x9207}, {0x0019, 4, TAG_WHITEBALANCE},
        {0x001F, 1, TAG_SATURATION}, {0x0020, 1, TAG_CONTRAST}, {0x0021, 1, TAG_SHARPNESS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag);
        fx::Tiff t =
            fx::makerpicture(false, "PENTAX Corporation", "PENTAX K10D",
                             marked(true, kAocMM, {{c.tag, c.value}}));
        for (uint16_t std : {uint16_t{0x8827}, uint16_t{0x9207}, TAG_WHITEBALANCE, TAG_CONTRAST,
                             TAG_SATURATION, TAG_SHARPNESS})
            t.shorts(1, std, {std == 0x8827 ? uint16_t{200} : uint16_t{1}});
        fx::Parsed r = fx::parse(t);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.makerprops().at(0)->overrides, c.standard);
        for (uint16_t std : {uint16_t{0x8827}, uint16_t{0x9207}, TAG_WHITEBALANCE, TAG_CONTRAST,
                             TAG_SATURATION, TAG_SHARPNESS})
            EXPECT_EQ(r.find(tags, std)->level, std == c.standard ? LEVEL_OVERRIDDEN : LEVEL_IMAGE)
                << std::hex << std;
    }
}

// The standard rows of serial and lens are tags of their own: the maker
// properties name them, whatever the standard table holds.
TEST(AsahiMarkedOverrides, SerialAndListedLensSupersedeTheirStandardTags) {
    struct Case {
        const char *what;
        uint16_t tag;
        Bytes lens;  // for 0x003F
        std::string serial;  // for 0x0229
        uint16_t overrides;
        uint16_t level;
    } cases[] = {
        {"serial", 0x0229, {}, "4321987", 0xA431, LEVEL_CAMERA},
        {"blank serial", 0x0229, {}, "   ", 0, LEVEL_VERBOSE},
        {"empty serial", 0x0229, {}, "", 0, LEVEL_VERBOSE},
        {"listed lens", 0x003F, {4, 230}, "", 0xA434, LEVEL_LENS},
        {"unlisted lens", 0x003F, {9, 9}, "", 0, LEVEL_LENS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Note n = marked(false, kAocII);
        if (c.tag == 0x0229)
            n.ascii(0, 0x0229, c.serial);
        else
            n.bytes(0, 0x003F, c.lens);
        fx::Parsed r = parsemarked(n, false);
        ASSERT_TRUE(r.ps);
        const proprec *p = r.makerprops().at(0);
        EXPECT_EQ(p->overrides, c.overrides);
        EXPECT_EQ(p->level, c.level);
    }
}

// "Auto" is the mode the speed was chosen in: a speed the picture records
// stays in front.
TEST(AsahiMarkedOverrides, AutoIsoLeavesTheRecordedSpeedShown) {
    struct Case {
        const char *what;
        std::optional<uint16_t> standard;
        std::vector<fx::Line> want;
    } cases[] = {
        {"over 400", 400, {{'I', "ISO Speed Rating: 400"}, {'O', "ISO Speed: Auto"}}},
        {"over 0", 0, {{'I', "ISO Speed: Auto"}, {'O', "ISO Speed Rating: 0"}}},
        {"alone", std::nullopt, {{'I', "ISO Speed: Auto"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fx::Tiff t = fx::makerpicture(true, "PENTAX Corporation", "PENTAX K10D",
                                      marked(true, kAocMM, {{0x0014, 65535}}));
        if (c.standard) t.shorts(1, 0x8827, {*c.standard});
        fx::Shown s = fx::show(t);
        EXPECT_EQ(s.err, "");
        std::vector<fx::Line> iso;
        for (const fx::Line &l : s.lines)
            if (l.text.rfind("ISO Speed", 0) == 0) iso.push_back(l);
        EXPECT_EQ(iso, c.want);
    }
}

TEST(AsahiMarkedOverrides, ShotinfoListsTheNoteInFrontOfTheStandardProperties) {
    Note n = marked(true, kAocMM, {{0x0014, 9}, {0x0017, 0}, {0x0019, 4}});
    n.bytes(0, 0x003F, {4, 252});
    n.ascii(0, 0x0229, "4321987");
    fx::Tiff t = fx::makerpicture(false, "PENTAX Corporation", "PENTAX *ist DS", n);
    t.shorts(1, 0x8827, {200});
    t.shorts(1, 0x9207, {5});
    t.shorts(1, TAG_WHITEBALANCE, {1});
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.err, "");
    for (const fx::Line &want : std::vector<fx::Line>{
             {'C', "Lens Type: smc PENTAX-DA 18-55mm F3.5-5.6 AL"},
             {'C', "Serial Number: 4321987"},
             {'I', "ISO Speed: 200"},
             {'I', "Metering Mode: Multi-segment"},
             {'I', "White Balance: Tungsten"},
             {'O', "ISO Speed Rating: 200"},
             {'O', "Metering Mode: Pattern"},
             {'O', "White Balance: Manual"},
         })
        EXPECT_NE(std::find(s.lines.begin(), s.lines.end(), want), s.lines.end()) << want;
}

// The older "AOC" notes keep their own table: their 0x0014 is not the ISO.
TEST(AsahiMarkedOverrides, OlderNotesKeepTheirTable) {
    fx::Tiff t = picture(true, note(true, kSpaces, {{0x0014, 9}, {0x0017, 0}}));
    t.shorts(1, 0x8827, {200});
    fx::Parsed r = fx::parse(t);
    ASSERT_TRUE(r.ps);
    EXPECT_EQ(describe(r, 0x0014), "AsahiUnknown (Asahi Unknown): #9 [unknown]");
    EXPECT_EQ(describe(r, 0x0017), "AsahiUnknown (Asahi Unknown): #0 [unknown]");
    EXPECT_EQ(r.find(tags, 0x8827)->level, LEVEL_IMAGE);
}

// ---------------------------------------------------------------------------
// Damaged notes.

// Everything the parse may say about a damaged Asahi note.  Entries of the
// chain's later IFDs, which have no maker-note parent, are checked against
// the table like standard entries.
bool allowed(const std::string &line) {
    // The set is built once, on the first call: the version warning and three messages for each of
    // eight names, 25 lines in all. They carry no newline, because the caller passes lines that
    // were already split.
    static const std::set<std::string> ok = [] {
        std::set<std::string> s = {"t: Asahi maker note version not supported"};
        for (const char *name : {"AsahiUnknown", "AsahiQuality", "AsahiRes", "AsahiFocus",
                                 "AsahiWhiteB", "AsahiSaturate", "AsahiContrast", "AsahiSharp"})
            for (const char *msg : {"unknown TIFF field type; discarding", "field type mismatch",
                                    "field count mismatch"})
                s.insert(std::string("t: ") + msg + " (" + name + ")");
        return s;
    }();
    return ok.count(line) > 0;
}

void expectonlyallowed(const fx::Parsed &r, const std::string &what) {
    for (const std::string &line : fx::splitlines(r.err))
        EXPECT_TRUE(allowed(line)) << what << ": " << line;
}

// Seven known tags and the text make at least eight properties in each undamaged "AOC" note. The
// headerless one starts with ten entries.
TEST(AsahiDamage, CutAndFlippedNotesStayInsideTheData) {
    Shorts all = {{0x0008, 2}, {0x0009, 22}, {0x000D, 1}, {0x0019, 4},
                  {0x001F, 0}, {0x0020, 1},  {0x0021, 2}};
    struct Fixture {
        const char *what;
        bool pictbig;
        Note n;
    } fixtures[] = {
        {"AOC spaces", false, note(true, kSpaces, all)},
        {"AOC zeros", true, note(true, kZeros, all)},
        {"headerless", true, note(true, {}, headerless(2))},
    };
    for (Fixture &f : fixtures) {
        f.n.ascii(0, 0x0300, "out of line");
        // A second IFD in the chain, so that its link can be damaged too.
        int second = f.n.addifd();
        f.n.shorts(second, 0x0008, {1}).next(0, second);
        fx::Tiff t = picture(f.pictbig, f.n);
        const Bytes whole = fx::exif(t);
        const size_t start = fx::notestart(t);
        // Because the note comes last, cutting the block removes bytes of the note and nothing
        // else. If other data followed, the loops below would damage that too.
        ASSERT_EQ(whole.size(), start + f.n.size()) << "the note ends the data";
        {
            fx::Parsed r = fx::parse(whole);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "") << f.what;
            EXPECT_GE(r.makerprops().size(), 8u) << f.what;
        }
        // Every shorter length is tried, from no byte of the note up to all but the last, so the
        // data ends once in each header byte, entry, value and link.
        for (size_t keep = 0; keep < f.n.size(); keep++) {
            Bytes cut(whole.begin(), whole.begin() + start + keep);
            fx::Parsed r = fx::parse(cut);
            ASSERT_TRUE(r.ps) << f.what << " cut at " << keep;
            expectonlyallowed(r, std::string(f.what) + " cut at " + std::to_string(keep));
        }
        // Changes start at the note, so the picture around it stays readable. The three masks
        // invert a byte, its top bit and its lowest bit. The headerless note has 11 entries by
        // now: its count byte 0x0B becomes 0xF4, 0x8B or 0x0A, and the last, ten, still passes the
        // minimum.
        for (size_t at = start; at < whole.size(); at++)
            for (uint8_t flip : {0xFF, 0x80, 0x01}) {
                Bytes damaged = whole;
                damaged[at] ^= flip;
                fx::Parsed r = fx::parse(damaged);
                ASSERT_TRUE(r.ps);
                expectonlyallowed(r, std::string(f.what) + " flipped at " +
                                         std::to_string(at - start));
            }
    }
}

// Every marked layout, cut and flipped through the whole note: the
// properties of its damaged bytes may go, and nothing is read outside the
// data.
TEST(AsahiDamage, MarkedNotesSurviveDamage) {
    const std::regex allowed(
        "t: (Asahi maker note version not supported|"
        "(unknown TIFF field type; discarding|field type mismatch|field count mismatch) "
        "\\(Asahi[A-Za-z]+\\))");
    struct Fixture {
        const char *what;
        bool pictbig, notebig;
        Bytes lead;
    } fixtures[] = {
        {"AOC MM", false, true, kAocMM},
        {"AOC MM over a little-endian IFD", false, false, kAocMM},
        {"AOC II", true, false, kAocII},
        {"PENTAX MM", false, true, kPentaxMM},
        {"PENTAX II", true, false, kPentaxII},
    };
    for (const Fixture &f : fixtures) {
        SCOPED_TRACE(f.what);
        Note n = marked(f.notebig, f.lead, {{0x0008, 1}, {0x0014, 9}, {0x0019, 4}});
        n.bytes(0, 0x0000, {3, 0, 0, 0});
        n.shorts(0, 0x001F, {1, 0});
        n.shorts(0, 0x0009, {36, 0});
        n.shorts(0, 0x000D, {16, 0, 0});
        n.bytes(0, 0x0033, {2, 0, 1});
        n.bytes(0, 0x0034, {1, 1, 2, 0x10});
        n.bytes(0, 0x003F, {4, 252, 0});
        n.undefined(0, 0x0006, {0x07, 0xD8, 0x03, 0x02});
        n.undefined(0, 0x0007, {0x0C, 0x01, 0x17});
        n.undefined(0, 0x005D, {0xF4, 0x26, 0xED, 0x8D});
        n.longs(0, 0x0215, {0x12994, 20041122, 1, 0, 6002203});
        n.ascii(0, 0x0229, "4321987");
        const int second = n.addifd();
        n.shorts(second, 0x0008, {1}).next(0, second);
        const fx::Tiff t = fx::makerpicture(f.pictbig, "PENTAX Corporation", "PENTAX K10D", n);
        const Bytes whole = fx::exif(t);
        const size_t start = fx::notestart(t);
        ASSERT_EQ(whole.size(), start + n.size()) << "the note ends the data";
        fx::Parsed clean = fx::parse(whole);
        ASSERT_TRUE(clean.ps);
        EXPECT_EQ(clean.err, "");
        EXPECT_EQ(describe(clean, 0x005D), "AsahiShutterCount (Shutter Count): 1648 [image]");
        EXPECT_EQ(describe(clean, 0x0229),
                  "AsahiSerial (Serial Number): 4321987 [camera] over 0xA431");
        fx::expectdamagesurvived(whole, start, whole.size(), allowed);
    }
}

// ---------------------------------------------------------------------------
// Real pictures.

// Lines the DSLR pictures' marked notes print.
const std::map<std::string, std::vector<fx::Line>> kMarkedLines = {
    {"pentax/pentax-istDS.jpg",
     {{'I', "Focusing Mode: AF-S"},
      {'I', "AF Point Selected: Auto"},
      {'I', "ISO Speed: 200"},
      {'I', "White Balance: Tungsten"},
      {'I', "Picture Mode: Program (HyP)"},
      {'I', "Drive Mode: Single-frame"},
      {'C', "Lens Type: smc PENTAX-DA 18-55mm F3.5-5.6 AL"},
      {'I', "Image Tone: Bright"},
      {'C', "Internal Serial Number: 6002203"},
      {'O', "Manufacture Date: 2004:11:22"}}},
    {"pentax/Pentax.jpg", {{'I', "Shutter Count: 1648"}, {'I', "Shake Reduction: On"}}},
    {"pentax/exiv2-bug884a.jpg", {{'I', "Shutter Count: 5074"}}},
    {"pentax/exiv2-bug884c.jpg", {{'I', "Shutter Count: 5161"}}},
};

// The standard properties the marked notes supersede: white balance,
// saturation, contrast, sharpness, metering mode and ISO speed.
constexpr uint16_t kSuperseded[] = {0xA403, 0xA409, 0xA408, 0xA40A, 0x9207, 0x8827};

TEST(AsahiCorpus, NotesReadAsTheirLayoutSays) {
    std::vector<std::string> missing;
    std::vector<fx::CorpusRead> reads = fx::readfolder("pentax", missing);
    if (reads.empty()) GTEST_SKIP() << "no pentax pictures at " << fx::kCorpusDir;
    for (const fx::CorpusRead &c : reads) {
        SCOPED_TRACE(c.pic.path);
        const std::string &layout = c.pic.notelayout;
        const bool warned = c.parsed.err.find(kWarning) != std::string::npos;
        if (layout == "asahi-ifd") {
            EXPECT_EQ(c.parsed.err, "");
            EXPECT_EQ(c.err, "");
            ASSERT_FALSE(c.parsed.makerprops().empty());
            const proprec *q = c.parsed.named("AsahiQuality");
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(q->tagnum, 0x0002);
            for (const proprec *p : c.parsed.makerprops()) EXPECT_EQ(p->overrides, 0);
            fx::expectmakerprinted(c);
        } else if (layout.rfind("pentax-aoc-MM", 0) == 0) {
            // The marked notes are read now, in whichever order their IFD is.
            EXPECT_FALSE(warned) << c.parsed.err;
            EXPECT_EQ(c.err.find("Asahi"), std::string::npos) << c.err;
            ASSERT_GE(c.parsed.makerprops().size(), 60u);
            EXPECT_EQ(c.parsed.makerprops().front()->table, c.parsed.named("AsahiISO")->table);
            auto want = kMarkedLines.find(c.pic.path);
            ASSERT_NE(want, kMarkedLines.end()) << "no lines named for it";
            for (const fx::Line &l : want->second)
                EXPECT_NE(std::find(c.lines.begin(), c.lines.end(), l), c.lines.end()) << l;
            for (uint16_t tag : kSuperseded) {
                const proprec *standard = c.parsed.find(tags, tag);
                ASSERT_NE(standard, nullptr) << std::hex << tag;
                EXPECT_EQ(standard->level, LEVEL_OVERRIDDEN) << std::hex << tag;
            }
            fx::expectmakerprinted(c);
        } else if (layout == "none") {
            EXPECT_FALSE(warned);
            EXPECT_TRUE(c.parsed.makerprops().empty());
            EXPECT_EQ(c.parsed.find(tags, 0x927C), nullptr);
        } else {
            ADD_FAILURE() << "layout " << layout << " is not checked";
        }
    }
    if (!missing.empty()) GTEST_SKIP() << missing.size() << " pictures absent, first "
                                       << missing.front();
}

}  // namespace
