// The Sanyo maker note: where its IFD lies, the shooting-mode children, the
// quality pair, the digital zoom, colour adjustment, the value tables, and
// damaged and real notes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "corpus.h"
#include "damage.h"
#include "exif.h"
#include "fixture.h"
#include "makertest.h"

namespace {

using fx::Bytes;
using fx::Note;

constexpr const char *kMake = "SANYO Electric Co.,Ltd.";

// The signature is eight bytes: the five letters, a NUL, then 1 and 0. The reader test spells out
// the same bytes in its first case, so the two have to agree.
Note signednote(bool big) {
    Note n(big);
    n.lead("SANYO\0\1\0");
    return n;
}

// Tests that need offsets or the raw block take the picture from here; the others go straight
// through parsenote.
fx::Tiff picture(bool big, const Note &n) { return fx::makerpicture(big, kMake, "SR6", n); }

// With withdebug set, the trace ends up in the result's out; messages about bad data go to err,
// which the tests check separately.
fx::Parsed parsenote(bool big, const Note &n, bool withdebug = false) {
    return fx::parse(picture(big, n), withdebug);
}

// Besides labelling failures, these words are part of the trace header that one reader test
// searches for, so they have to match the library's wording.
std::string order(bool big) { return big ? "big-endian" : "little-endian"; }

// The one maker property of a note holding a single entry.
const proprec *onlyprop(const fx::Parsed &r) {
    // ASSERT cannot be used in a function that returns a value, so a wrong number is recorded with
    // EXPECT and an empty note gives null. Callers must check the pointer before using it.
    std::vector<const proprec *> mk = r.makerprops();
    EXPECT_EQ(mk.size(), 1u);
    return mk.empty() ? nullptr : mk[0];
}

// The children split out of the shooting mode, in list order.  They carry
// the parent's field type, so they are found by their parent alone.
std::vector<const proprec *> children(const fx::Parsed &r, const proprec &mode) {
    // Parents are compared by address, so mode has to be the record inside r itself; a copy of it
    // would have no children.
    std::vector<const proprec *> v;
    for (const proprec *p : r.all())
        if (p->parent == &mode) v.push_back(p);
    return v;
}

// ---------------------------------------------------------------------------
// Reader.

TEST(SanyoReader, IfdLiesAfterTheSignatureOrAtTheFirstByte) {
    // Where read is false the picture must still parse, without messages, but give no maker
    // properties.
    struct Case {
        const char *what;
        Bytes lead;
        bool read;
    } cases[] = {
        {"signature", Bytes{'S', 'A', 'N', 'Y', 'O', 0, 1, 0}, true},
        {"no signature", Bytes{}, true},
        // Read at the first byte: its letters make far too many entries.
        {"sixth byte not NUL", Bytes{'S', 'A', 'N', 'Y', 'O', '!', 1, 0}, false},
        {"other maker's signature", Bytes{'O', 'L', 'Y', 'M', 'P', 0, 1, 0}, false},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << order(big));
            Note n(big);
            // Two entries with known texts show that the IFD was found at the right byte. Without
            // a valid signature, the count is taken from the lead: S and A give 21313 entries in
            // big-endian data and 16723 in little-endian.
            n.lead(c.lead).shorts(0, 0x0202, {1}).shorts(0, 0x0225, {3});
            fx::Parsed r = parsenote(big, n);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            std::vector<const proprec *> mk = r.makerprops();
            if (!c.read) {
                EXPECT_TRUE(mk.empty());
                continue;
            }
            ASSERT_EQ(mk.size(), 2u);
            EXPECT_EQ(mk[0]->text, "Macro");
            EXPECT_EQ(mk[1]->text, "Red-Eye");
        }
}

TEST(SanyoReader, ReadsOnlyTheFirstIfd) {
    Note n = signednote(true);
    int second = n.addifd();
    // The second IFD is properly linked and holds a tag the library knows, so its absence from the
    // result can only mean that the next link was not followed.
    n.shorts(0, 0x0202, {0}).next(0, second).shorts(second, 0x0225, {1});
    fx::Parsed r = parsenote(true, n);
    ASSERT_EQ(r.makerprops().size(), 1u);
    EXPECT_FALSE(r.named("SanyoFlash"));
}

TEST(SanyoReader, NoteShorterThanTheSignatureHoldsNoIfd) {
    for (bool big : {false, true}) {
        // Six zero bytes are the smallest complete IFD: a two-byte count of 0 and a four-byte next
        // offset of 0. They are fewer than the eight bytes of the signature, so looking for one
        // must not run past the end.
        fx::Tiff t = picture(big, Note::raw({0, 0, 0, 0, 0, 0}));
        Bytes block = fx::exif(t);
        const size_t at = fx::notestart(t);
        // The note has to be the last thing in the block; otherwise the cuts below would take away
        // other data instead of the note's tail.
        ASSERT_EQ(block.size(), at + 6);
        const std::string header = "Processing MakerNote directory, 0 entries, " + order(big);
        // With 2 bytes left the count is there but not the next offset, and with 5 the offset is
        // one byte short. Just the full 6 may be announced as a directory.
        for (size_t left : {0, 2, 5, 6}) {
            SCOPED_TRACE(testing::Message() << left << " bytes, " << order(big));
            // An empty directory yields no properties, so the trace is the only sign of whether it
            // was processed.
            fx::Parsed r = fx::parse(Bytes(block.begin(), block.begin() + at + left), true);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.find(header) != std::string::npos, left == 6) << r.out;
        }
    }
}

// ---------------------------------------------------------------------------
// Shooting mode.

TEST(SanyoShootMode, WordsBecomeChildrenInReverseOrder) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        Note n = signednote(big);
        // The macro entry serves as a marker: it is the record that must follow the last child,
        // which shows that the children sit between their parent and the next entry.
        n.longs(0, 0x0200, {3, 0, 2}).shorts(0, 0x0202, {0});
        fx::Parsed r = parsenote(big, n);
        EXPECT_EQ(r.err, "");
        const proprec *mode = r.named("SanyoShootMode");
        ASSERT_TRUE(mode);
        EXPECT_EQ(mode->level, LEVEL_VERBOSE);
        EXPECT_FALSE(mode->text);
        std::vector<const proprec *> kids = children(r, *mode);
        ASSERT_EQ(kids.size(), 3u);
        // The child of the last word comes right behind the parent and that of the first word
        // comes last: words 3, 0, 2 are listed as 2, 0, 3.
        EXPECT_EQ(mode->next, kids[0]);
        EXPECT_EQ(kids[2]->next, r.named("SanyoMacroMode"));
        struct Want {
            const char *name, *descr;
            uint16_t tag, level;
            uint32_t rawval;
            const char *text;
        } want[] = {
            {"SanyoPanDir", "Panoramic Direction", 2, LEVEL_IMAGE, 2, "Right to Left"},
            // Stored as 0, printed counting from 1, and not worth showing.
            {"SanyoSeqNum", "Sequence Number", 1, LEVEL_VERBOSE, 1, nullptr},
            {"SanyoPicMode", "Picture Mode", 0, LEVEL_IMAGE, 3, "Panorama"},
        };
        for (size_t i = 0; i < 3; i++) {
            SCOPED_TRACE(want[i].name);
            // A child's tag number is the position of its word, counted from 0, and not a tag of
            // the note.
            EXPECT_STREQ(kids[i]->name, want[i].name);
            EXPECT_STREQ(kids[i]->descr, want[i].descr);
            EXPECT_EQ(kids[i]->tagnum, want[i].tag);
            EXPECT_EQ(kids[i]->level, want[i].level);
            EXPECT_EQ(kids[i]->rawval, want[i].rawval);
            EXPECT_EQ(kids[i]->ftype, TIFF_LONG);
            EXPECT_EQ(kids[i]->count, 1u);
            ASSERT_TRUE(kids[i]->table);
            // The positions 0, 1 and 2 mean something only in the children's own table, so a child
            // must not point to the table of its parent.
            EXPECT_NE(kids[i]->table, mode->table);
            if (want[i].text)
                EXPECT_EQ(kids[i]->text, want[i].text);
            else
                EXPECT_FALSE(kids[i]->text);
        }
    }
}

TEST(SanyoShootMode, EachWordReadsByItsPosition) {
    // A text starting with # stands for a child that has no text and whose number is compared
    // instead. Sequence numbers are stored from 0 and reported from 1, so the word 6 gives #7; a
    // stored 0 gives #1 and drops to the verbose level. In the third case 0x10003 reads as 3, its
    // low 16 bits, and gives Panorama, and 0x20004 reads as 4.
    struct Case {
        const char *what;
        std::vector<uint32_t> words;
        // The children in list order: name, level, text (empty: none) or number.
        std::vector<std::tuple<std::string, uint16_t, std::string>> kids;
    } cases[] = {
        {"two words", {2, 6}, {{"SanyoSeqNum", LEVEL_IMAGE, "#7"}, {"SanyoPicMode", LEVEL_IMAGE, "Fast"}}},
        {"unlisted picture mode and direction",
         {1, 4, 0},
         {{"SanyoPanDir", LEVEL_IMAGE, "Unknown"},
          {"SanyoSeqNum", LEVEL_IMAGE, "#5"},
          {"SanyoPicMode", LEVEL_IMAGE, "Unknown"}}},
        {"low half of the word",
         {0x10003, 0, 0x20004},
         {{"SanyoPanDir", LEVEL_IMAGE, "Top to Bottom"},
          {"SanyoSeqNum", LEVEL_VERBOSE, "#1"},
          {"SanyoPicMode", LEVEL_IMAGE, "Panorama"}}},
        {"a fourth word",
         {0, 0, 1, 77},
         {{"SanyoShootUnknown", LEVEL_UNKNOWN, "#77"},
          {"SanyoPanDir", LEVEL_IMAGE, "Left to Right"},
          {"SanyoSeqNum", LEVEL_VERBOSE, "#1"},
          {"SanyoPicMode", LEVEL_IMAGE, "Normal"}}},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << order(big));
            Note n = signednote(big);
            n.longs(0, 0x0200, c.words);
            fx::Parsed r = parsenote(big, n);
            const proprec *mode = r.named("SanyoShootMode");
            ASSERT_TRUE(mode);
            std::vector<const proprec *> kids = children(r, *mode);
            // The sizes are settled with ASSERT because the loop below indexes both lists with the
            // same counter.
            ASSERT_EQ(kids.size(), c.kids.size());
            for (size_t i = 0; i < kids.size(); i++) {
                const auto &[name, level, text] = c.kids[i];
                EXPECT_EQ(kids[i]->name, name);
                EXPECT_EQ(kids[i]->level, level);
                if (text[0] == '#') {
                    EXPECT_FALSE(kids[i]->text);
                    EXPECT_EQ(std::to_string(kids[i]->rawval), text.substr(1));
                } else {
                    EXPECT_EQ(kids[i]->text, text);
                }
            }
        }
}

TEST(SanyoShootMode, WordPastTheThirdTakesTheEndRow) {
    Note n = signednote(false);
    n.longs(0, 0x0200, {0, 0, 0, 0});
    fx::Parsed r = parsenote(false, n);
    // Children are listed last word first, so the fourth word is at index 0. Its tag number stays
    // its position, 3, although the row that describes it is the general one for unknown words.
    const proprec *first = children(r, *r.named("SanyoShootMode")).at(0);
    EXPECT_STREQ(first->descr, "Sanyo Shooting Unknown");
    EXPECT_EQ(first->tagnum, 3);
}

// Words that do not all lie inside the data make no children at all.
TEST(SanyoShootMode, WordsOutsideTheDataMakeNoChildren) {
    // Count and field are written as given and no words are stored, so the same picture can claim
    // words anywhere.
    auto build = [](uint32_t count, uint32_t field) {
        Note n = signednote(false);
        n.rawentry(0, 0x0200, TIFF_LONG, count, field);
        return picture(false, n);
    };
    // An entry takes the same room whatever its count and field, so a trial build gives the size
    // that all the cases share.
    const uint32_t size = static_cast<uint32_t>(build(3, 0).build().size());
    // Three words need 12 bytes: at size - 12 they just fit, at size - 8 they run 4 bytes over,
    // and two words fit there again. The large numbers would slip past 32-bit arithmetic:
    // 0x40000000 words of 4 bytes wrap to 0, and 0xFFFFFFFC plus 12 wraps to 8.
    struct Case {
        uint32_t count, field;
        size_t children;
    } cases[] = {{3, size - 12, 3}, {3, size - 8, 0},          {2, size - 8, 2},
                 {0, size, 0},      {0x40000000, 8, 0},        {0xFFFFFFFF, 8, 0},
                 {3, 0xFFFFFFFC, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " words at " << c.field);
        fx::Parsed r = fx::parse(build(c.count, c.field));
        EXPECT_EQ(r.err, "");
        const proprec *mode = r.named("SanyoShootMode");
        // The parent entry must survive even when its words are out of reach; it merely has no
        // children.
        ASSERT_TRUE(mode);
        EXPECT_EQ(children(r, *mode).size(), c.children);
    }
}

TEST(SanyoShootMode, TraceNamesTheWords) {
    Note n = signednote(false);
    n.longs(0, 0x0200, {3, 0, 2});
    fx::Parsed r = parsenote(false, n, true);
    // The trace follows the order in which the words are stored, the reverse of the property list.
    // The sequence number already appears as 1 here although 0 is stored.
    EXPECT_NE(r.out.find("Processing SanyoShootMode (0x0200) directory, 3 entries\n"
                         "   SanyoPicMode (0x0000): long, 1; 3, 0x0003\n"
                         "   SanyoSeqNum (0x0001): long, 1; 1, 0x0001\n"
                         "   SanyoPanDir (0x0002): long, 1; 2, 0x0002\n"),
              std::string::npos)
        << r.out;
    // Without the trace the formatter prints nothing.
    fx::Parsed quiet = parsenote(false, n);
    EXPECT_EQ(quiet.out, "");
}

// ---------------------------------------------------------------------------
// The other formatting rules.

TEST(SanyoFormatter, QualityNamesLevelAndResolution) {
    // The high byte selects the level and the low byte the resolution: 0x0105 splits into 1, Fine,
    // and 5, High Resolution. An unlisted half becomes Unknown without affecting the other, as
    // 0x0209 and 0x0300 show.
    struct Case {
        uint16_t value;
        const char *text;
    } cases[] = {{0x0105, "Fine, High Resolution"},
                 {0x0209, "Superfine, Unknown Resolution"},
                 {0x0007, "Normal, Super High Resolution"},
                 {0x0300, "Unknown, Very Low Resolution"},
                 {0x0204, "Superfine, Medium High Resolution"}};
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.value << ", " << order(big));
            Note n = signednote(big);
            n.shorts(0, 0x0201, {c.value});
            fx::Parsed r = parsenote(big, n);
            const proprec *p = onlyprop(r);
            ASSERT_TRUE(p);
            EXPECT_STREQ(p->descr, "Quality Setting");
            EXPECT_EQ(p->level, LEVEL_IMAGE);
            EXPECT_EQ(p->text, c.text);
        }
}

// Stored as text, the value still reads from the number in the field.
TEST(SanyoFormatter, QualityStoredAsTextIsReplaced) {
    for (bool big : {false, true}) {
        Note n = signednote(big);
        // Two bytes fit into the entry's value field, so there is no offset to follow. In
        // big-endian data they land in the upper half of the number; the lower 16 bits are 0,
        // which gives level 0 and resolution 0.
        n.asciiraw(0, 0x0201, std::string("\x05\x01", 2));
        fx::Parsed r = parsenote(big, n);
        const proprec *p = onlyprop(r);
        ASSERT_TRUE(p);
        // Field bytes 05 01 00 00: 0x0105 in little-endian data, 0x05010000 in big.
        EXPECT_EQ(p->text, big ? "Normal, Very Low Resolution" : "Fine, High Resolution");
    }
}

TEST(SanyoFormatter, DigitalZoomReadsAsAFactor) {
    // A zero on either side of the fraction, or a ratio of exactly 1, means no zoom, so 5/0 must
    // not be divided. Other ratios keep one decimal, 1/3 giving x0.3. The largest numerator has to
    // stay unsigned and exact: a float would turn it into 4294967296.0.
    struct Case {
        uint32_t n, d;
        const char *text;
    } cases[] = {{0, 0, "None"},      {0, 100, "None"}, {100, 100, "None"}, {5, 0, "None"},
                 {250, 100, "x2.5"},  {1, 3, "x0.3"},   {0xFFFFFFFF, 1, "x4294967295.0"}};
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.n << "/" << c.d << ", " << order(big));
            Note n = signednote(big);
            n.rationals(0, 0x0204, {{c.n, c.d}});
            fx::Parsed r = parsenote(big, n);
            const proprec *p = onlyprop(r);
            ASSERT_TRUE(p);
            EXPECT_STREQ(p->name, "SanyoDigiZoom");
            EXPECT_EQ(p->level, LEVEL_IMAGE);
            EXPECT_EQ(p->text, c.text);
        }
}

TEST(SanyoFormatter, DigitalZoomOutsideTheDataGetsNoText) {
    // A rational takes 8 bytes. In 32-bit arithmetic 0xFFFFFFF8 plus 8 wraps to 0 and 0xFFFFFFFF
    // plus 8 to 7, so a wrapped end would look as if it lay inside the data. The entry stays in
    // the list, without a text and without a message.
    for (uint32_t field : {0xFFFFFFF8u, 0xFFFFFFFFu}) {
        Note n = signednote(false);
        n.rawentry(0, 0x0204, TIFF_RATIONAL, 1, field);
        fx::Parsed r = parsenote(false, n);
        const proprec *p = onlyprop(r);
        ASSERT_TRUE(p);
        EXPECT_FALSE(p->text);
        EXPECT_EQ(r.err, "");
    }
}

TEST(SanyoFormatter, ColorAdjustIsOnForAnyNonZeroValue) {
    // 0x10000 has nothing in its low 16 bits, so it reads as On only if the whole 32-bit value is
    // tested, unlike the shooting-mode words, where the low half decides.
    struct Case {
        uint32_t value;
        bool islong;
        const char *text;
    } cases[] = {{0, false, "Off"}, {1, false, "On"}, {7, false, "On"}, {0x10000, true, "On"}};
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.value << ", " << order(big));
            Note n = signednote(big);
            // 0x10000 does not fit into a short, so that case is written as a long.
            if (c.islong)
                n.longs(0, 0x0210, {c.value});
            else
                n.shorts(0, 0x0210, {static_cast<uint16_t>(c.value)});
            fx::Parsed r = parsenote(big, n);
            const proprec *p = onlyprop(r);
            ASSERT_TRUE(p);
            EXPECT_STREQ(p->descr, "Color Adjustment");
            EXPECT_EQ(p->text, c.text);
        }
}

TEST(SanyoFormatter, TablesGiveTheOtherTexts) {
    // A value missing from a tag's list gives Unknown, as with 9 for the flash, whereas a tag
    // without such a list has no text at all. Tag 0x0300 stands for tags the table does not name;
    // it still yields a property, at the unknown level.
    struct Case {
        uint16_t tag, value;
        const char *name, *descr;
        uint16_t level;
        const char *text;  // null: none
    } cases[] = {
        {0x0202, 1, "SanyoMacroMode", "Macro Mode", LEVEL_IMAGE, "Macro"},
        {0x020E, 3, "SanyoSeqShot", "Sequential Shot Method", LEVEL_IMAGE, "Adjust Exposure"},
        {0x020F, 1, "SanyoWideRange", "Wide Range", LEVEL_IMAGE, "On"},
        {0x0213, 2, "SanyoQuickShot", "Quick Shot", LEVEL_IMAGE, "Unknown"},
        {0x0217, 1, "SanyoRecShutter", "Record Shutter Release", LEVEL_IMAGE,
         "Press to Start, Stop"},
        {0x0219, 0, "SanyoOpticalZoom", "Optical Zoom", LEVEL_IMAGE, "Disabled"},
        // The switch shares its name with the ratio and is read by its table.
        {0x021B, 1, "SanyoDigiZoom", "Digital Zoom", LEVEL_IMAGE, "Enabled"},
        {0x021E, 1, "SanyoResaved", "Image Re-saved", LEVEL_IMAGE, "Yes"},
        {0x021F, 4, "SanyoScene", "Scene Selection", LEVEL_IMAGE, "User 1"},
        {0x0224, 3, "SanyoSeqInterval", "Sequential Shot Interval", LEVEL_IMAGE,
         "20 frames/sec"},
        {0x0225, 3, "SanyoFlash", "Flash Mode", LEVEL_IMAGE, "Red-Eye"},
        {0x0225, 9, "SanyoFlash", "Flash Mode", LEVEL_IMAGE, "Unknown"},
        {0x0223, 5, "SanyoFocalDist", "Focal Distance", LEVEL_IMAGE, nullptr},
        {0x0100, 5, "SanyoThumb", "JPEG Thumbnail", LEVEL_UNKNOWN, nullptr},
        {0x0300, 5, "SanyoUnknown", "Sanyo Unknown", LEVEL_UNKNOWN, nullptr},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << c.value << ", " << order(big));
            Note n = signednote(big);
            // A single short is stored in the entry itself, so these notes have no value data
            // outside their IFD.
            n.shorts(0, c.tag, {c.value});
            fx::Parsed r = parsenote(big, n);
            const proprec *p = onlyprop(r);
            ASSERT_TRUE(p);
            EXPECT_STREQ(p->name, c.name);
            EXPECT_STREQ(p->descr, c.descr);
            EXPECT_EQ(p->level, c.level);
            EXPECT_EQ(p->overrides, 0);
            if (c.text)
                EXPECT_EQ(p->text, c.text);
            else
                EXPECT_FALSE(p->text);
            EXPECT_EQ(r.err, "");
        }
}

TEST(SanyoShow, ListsTheNoteBySection) {
    Note n = signednote(false);
    n.longs(0, 0x0200, {3, 0, 2})
        .shorts(0, 0x0201, {0x0105})
        .rationals(0, 0x0204, {{250, 100}})
        .ascii(0, 0x0207, "V06P-74")
        .shorts(0, 0x0210, {7})
        .shorts(0, 0x021B, {0});
    fx::Tiff t = picture(false, n);
    // Three longs do not fit into an entry, so its field holds their offset, and that number is
    // what the listing prints for the shooting mode. Offsets count from the start of the TIFF
    // data: the note's own position plus the position of the words within the note. IFD 1 of the
    // picture is the one that holds the maker note.
    const uint32_t shootat = t.valueoffset(1, 0x927C) + n.valueoffset(0, 0x0200);
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, "");
    const std::vector<fx::Line> want = {
        {'I', "Panoramic Direction: Right to Left"},
        {'I', "Picture Mode: Panorama"},
        {'I', "Quality Setting: Fine, High Resolution"},
        {'I', "Digital Zoom: x2.5"},
        {'I', "Firmware Version: V06P-74"},
        {'I', "Color Adjustment: On"},
        {'I', "Digital Zoom: Disabled"},
        {'O', "Shooting Mode: " + std::to_string(shootat)},
        {'O', "Sequence Number: 1"},
    };
    // Lines that are not wanted, such as the picture's own properties, are passed over. The rest
    // keep their printed order, and a wanted line printed twice is also added twice, so the
    // comparison catches reordering, loss and repetition.
    std::vector<fx::Line> got;
    for (const fx::Line &l : s.lines)
        for (const fx::Line &w : want)
            if (l == w) got.push_back(l);
    EXPECT_EQ(got, want);
}

// The firmware version says what the standard camera firmware says: the
// default listing shows one of them, the note's when it says something.
TEST(SanyoShow, FirmwareSupersedesTheStandardOneUnlessBlank) {
    struct Case {
        std::string stored;  // the note's firmware
        std::vector<fx::Line> want;
    } cases[] = {
        {"V06P-74",
         {{'I', "Firmware Version: V06P-74"}, {'O', "Camera Firmware: V06P-74"}}},
        {"    ", {{'C', "Camera Firmware: V06P-74"}, {'O', "Firmware Version: "}}},
        {"", {{'C', "Camera Firmware: V06P-74"}, {'O', "Firmware Version: "}}},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "[" << c.stored << "] big " << big);
            Note n = signednote(big);
            n.ascii(0, 0x0207, c.stored);
            fx::Tiff t = picture(big, n);
            t.ascii(1, 0xA439, "V06P-74");
            fx::Shown s = fx::show(t);
            EXPECT_EQ(s.status, 0);
            EXPECT_EQ(s.err, "");
            std::vector<fx::Line> got;
            for (const fx::Line &l : s.lines)
                if (l.text.find("Firmware") != std::string::npos) got.push_back(l);
            EXPECT_EQ(got, c.want);
        }
    // Another field of the note supersedes nothing.
    Note n = signednote(false);
    n.shorts(0, 0x0201, {0x0105});
    fx::Tiff t = picture(false, n);
    t.ascii(1, 0xA439, "V06P-74");
    EXPECT_EQ(fx::show(t).line("Camera Firmware"), (fx::Line{'C', "Camera Firmware: V06P-74"}));
}

// ---------------------------------------------------------------------------
// Damaged notes: never a read outside the data, no messages of this note's
// own; only entries of unknown types are dropped with the core's message.

TEST(SanyoDamage, CutAndFlippedNotesStayInsideTheData) {
    const std::vector<std::string> allowed = {"t: unknown TIFF field type; discarding (*"};
    for (bool big : {false, true}) {
        Note n = signednote(big);
        // The entries cover the shooting mode, the quality pair, the zoom and colour rules, a
        // plain text and a table value. The last one is a tag without a name whose 16 bytes lie
        // outside its entry.
        n.longs(0, 0x0200, {3, 1, 2})
            .shorts(0, 0x0201, {0x0105})
            .rationals(0, 0x0204, {{250, 100}})
            .ascii(0, 0x0207, "V06P-74")
            .shorts(0, 0x0210, {1})
            .shorts(0, 0x0225, {3})
            .longs(0, 0x0F00, {1, 2, 3, 4});
        fx::Tiff t = picture(big, n);
        Bytes block = fx::exif(t);
        // The range begins at the note, so the damage is aimed at the note and what follows it,
        // not at the directories that lead to it.
        for (const fx::Damaged &d : fx::damagedblocks(block, fx::notestart(t), block.size())) {
            SCOPED_TRACE(testing::Message() << d.what << ", " << order(big));
            // The trace is switched on so that the code that prints entries also runs on the
            // damaged values.
            fx::Parsed r = fx::parse(d.block, true);
            ASSERT_TRUE(r.ps);
            // Comparing with an empty list, rather than testing for emptiness, makes a failure
            // show the offending lines.
            EXPECT_EQ(fx::unexpectedlines(r.err, allowed), std::vector<std::string>{});
        }
    }
}

// ---------------------------------------------------------------------------
// Real pictures: every note is read, with its shooting mode split and its
// quality pair named, silently.

TEST(SanyoCorpus, RealNotesListTheirProperties) {
    std::vector<fx::Picture> pics = fx::corpusfolder("sanyo");
    if (pics.empty()) GTEST_SKIP() << "no sanyo pictures in " << fx::kCorpusDir;
    for (const fx::Picture &pic : pics) {
        const std::string file = fx::corpusfile(pic);
        // A missing file ends the whole test as skipped; pictures later in the list are then not
        // tried.
        if (!std::filesystem::exists(file)) GTEST_SKIP() << "missing " << file;
        SCOPED_TRACE(pic.path);
        ASSERT_EQ(pic.notelayout, "sanyo");
        // Each picture goes through the real program twice, because the directory headers appear
        // in the trace and the section letters in the listing.
        fx::RunResult trace = fx::run(SHOTINFO_BIN, {"-d", file});
        fx::RunResult list = fx::run(SHOTINFO_BIN, {"-a", "-u", file});
        EXPECT_EQ(list.status, 0);
        EXPECT_EQ(list.err, "");
        EXPECT_EQ(trace.err, "");
        EXPECT_NE(trace.out.find("Processing MakerNote directory"), std::string::npos);
        // The count in the header requires exactly three shooting-mode words in each of these
        // pictures.
        EXPECT_NE(trace.out.find("Processing SanyoShootMode (0x0200) directory, 3 entries\n"),
                  std::string::npos);
        std::vector<fx::Line> lines = fx::parselisting(list.out);
        bool quality = false, picmode = false;
        // The flags collect over all lines, so one match anywhere is enough. Calling rfind with
        // position 0 tests for a prefix, and looking for Resolution as well makes sure that the
        // second half of the quality pair was named.
        for (const fx::Line &l : lines) {
            quality |= l.sec == 'I' && l.text.rfind("Quality Setting: ", 0) == 0 &&
                       l.text.find(" Resolution") != std::string::npos;
            picmode |= l.sec == 'I' && l.text.rfind("Picture Mode: ", 0) == 0;
        }
        EXPECT_TRUE(quality) << list.out;
        EXPECT_TRUE(picmode) << list.out;
    }
}

}  // namespace
