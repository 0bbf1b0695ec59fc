// The Asahi/Pentax maker note: its three layouts and their byte orders, the
// value tables, the standard properties it supersedes, the headerless table,
// notes cut short, damaged notes, and the real pictures.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "exif.h"
#include "fixture.h"
#include "makertest.h"
#include "notecorpus.h"

namespace {

using fx::Bytes;
using fx::Note;

constexpr const char *kWarning = "t: Asahi maker note version not supported\n";

constexpr uint16_t TAG_WHITEBALANCE = 0xA403;
constexpr uint16_t TAG_CONTRAST = 0xA408;
constexpr uint16_t TAG_SATURATION = 0xA409;
constexpr uint16_t TAG_SHARPNESS = 0xA40A;

using Shorts = std::vector<std::pair<uint16_t, uint16_t>>;

// A note of the lead bytes and one IFD of single SHORTs.
Note note(bool big, const Bytes &lead, const Shorts &entries) {
    Note n(big);
    n.lead(lead);
    for (const auto &[tag, value] : entries) n.shorts(0, tag, {value});
    return n;
}

// "AOC", a NUL and the two marker bytes.
Bytes aoc(uint8_t a, uint8_t b) { return {'A', 'O', 'C', 0, a, b}; }
const Bytes kSpaces = aoc(' ', ' ');
const Bytes kZeros = aoc(0, 0);

fx::Tiff picture(bool big, const Note &n, const char *make = "PENTAX Corporation") {
    return fx::makerpicture(big, make, "PENTAX *ist DS", n);
}

// Ten entries, the fewest a headerless note may have, the quality first.
Shorts headerless(uint16_t quality) {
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
        {"AOC MM", true, aoc('M', 'M'), true, kSuper, false, nullptr, 0, kWarning},
        {"AOC II", false, aoc('I', 'I'), false, kSuper, false, nullptr, 0, kWarning},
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
        Note n(true);
        n.lead(kSpaces).shorts(0, 0x0008, {0}).ascii(0, 0x0300, "a text out of line");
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
            fx::Parsed r = fx::parse(picture(big, note(big, kZeros, {{c.tag, c.value}})));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            auto props = r.makerprops();
            ASSERT_EQ(props.size(), 1u);
            EXPECT_STREQ(props[0]->name, c.name);
            EXPECT_STREQ(props[0]->descr, c.descr);
            EXPECT_EQ(props[0]->level, c.level);
            EXPECT_EQ(props[0]->text, c.text);
        }
}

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

TEST(AsahiOverrides, ShotinfoListsTheStandardWhiteBalanceAmongOtherProperties) {
    fx::Tiff t = picture(false, note(true, kSpaces, {{0x0019, 1}}));
    t.shorts(1, TAG_WHITEBALANCE, {0});
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.line("White Balance"), (fx::Line{'I', "White Balance: Daylight"}));
    std::vector<fx::Line> wb;
    for (const fx::Line &l : s.lines)
        if (l.text.rfind("White Balance: ", 0) == 0) wb.push_back(l);
    EXPECT_EQ(wb, (std::vector<fx::Line>{{'I', "White Balance: Daylight"},
                                         {'O', "White Balance: Auto"}}));
}

TEST(AsahiOverrides, UnsupportedNoteLeavesTheStandardPropertiesVisible) {
    fx::Tiff t = withstandard(true, note(true, aoc('M', 'M'), {{0x0019, 1}, {0x0020, 2}}));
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
// Damaged notes.

// Everything the parse may say about a damaged Asahi note.  Entries of the
// chain's later IFDs, which have no maker-note parent, are checked against
// the table like standard entries.
bool allowed(const std::string &line) {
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
        ASSERT_EQ(whole.size(), start + f.n.size()) << "the note ends the data";
        {
            fx::Parsed r = fx::parse(whole);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "") << f.what;
            EXPECT_GE(r.makerprops().size(), 8u) << f.what;
        }
        for (size_t keep = 0; keep < f.n.size(); keep++) {
            Bytes cut(whole.begin(), whole.begin() + start + keep);
            fx::Parsed r = fx::parse(cut);
            ASSERT_TRUE(r.ps) << f.what << " cut at " << keep;
            expectonlyallowed(r, std::string(f.what) + " cut at " + std::to_string(keep));
        }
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

// ---------------------------------------------------------------------------
// Real pictures.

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
            EXPECT_TRUE(warned) << c.parsed.err;
            EXPECT_NE(c.err.find(fx::warnings({"Asahi maker note version not supported"})),
                      std::string::npos)
                << c.err;
            EXPECT_TRUE(c.parsed.makerprops().empty());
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
