// The Minolta maker note: the reader's checks, the settings block and its
// tables, the derived texts, the row shift of the DiMAGE 7Hi, the settings
// that do not apply, damaged notes and the real pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corpus.h"
#include "exif.h"
#include "fixture.h"
#include "makertest.h"

namespace {

using fx::Bytes;
using fx::Note;

// The make begins with the name of the table's minolta row, which is what brings the picture to
// the reader under test.
constexpr const char *kMake = "Minolta Co., Ltd.";
// kType is the tag of the version characters. The two block tags have separate tables: tag 1 is
// named at 39 values, tag 3 at 56 or 57.
constexpr uint16_t kType = 0x0000, kBlock1 = 0x0001, kBlock3 = 0x0003;
// The "t: " is the program name under the parse helper; the shotinfo program puts its own path
// there, as the corpus test expects.
const std::string kVersionWarning = "t: Minolta maker note version not supported\n";
const std::string kPartialWarning = "t: Minolta maker note not fully supported\n";

// The values of a settings block: n zeros, then the given ones.
std::vector<uint32_t> values(size_t n, const std::map<uint32_t, uint32_t> &set = {}) {
    std::vector<uint32_t> v(n, 0);
    // at() throws for an element outside the block, so a case that sets one too many fails instead
    // of writing past the vector. A set from applicable() reaches element 38 and therefore needs
    // at least 39 values.
    for (auto [i, x] : set) v.at(i) = x;
    return v;
}

// Settings that make nothing "n/a": bracketing, flash fired, interval mode.
std::map<uint32_t, uint32_t> applicable(std::map<uint32_t, uint32_t> set = {}) {
    // try_emplace keeps a value that is already there, so a case's own choice wins:
    // applicable({{6, 1}}) leaves element 6 at 1. Left at zero, elements 6, 20 and 38 would turn
    // several other settings into "n/a" and hide the text a test looks for.
    set.try_emplace(6, 4);
    set.try_emplace(20, 1);
    set.try_emplace(38, 1);
    return set;
}

// A settings block: every value a big-endian 32-bit word, whatever the
// note's byte order.
Bytes block(const std::vector<uint32_t> &v) {
    Bytes b;
    // The shifts 24, 16, 8 and 0 write the highest byte first: 0x07D2030F becomes 07 D2 03 0F.
    for (uint32_t x : v)
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(x >> s));
    return b;
}

// A note of the version tag and one settings block.
Note settingsnote(bool big, uint16_t tag, const std::vector<uint32_t> &v,
                  const std::string &version = "MLT0") {
    // The version tag is more than decoration. The reader refuses a note with fewer than two
    // entries, so a block alone would not be read.
    Note n(big);
    n.undefined(0, kType, Bytes(version.begin(), version.end()));
    n.undefined(0, tag, block(v));
    return n;
}

// The model given here is the standard tag of the picture. It is separate from element 37 of the
// settings block, which names the model inside the note.
fx::Tiff picture(bool big, const Note &n, const std::string &model = "DiMAGE 7") {
    return fx::makerpicture(big, kMake, model, n);
}

// The child made for element i of the settings block named `blockname`.
const proprec *setting(const fx::Parsed &r, uint16_t i, const char *blockname = "Minolta3Tag") {
    // The child is looked up by its element number, not by its place in the list, because children
    // stand in descending order and the row shift leaves a number out. Null means that the block
    // or the element is absent.
    const proprec *b = r.named(blockname);
    if (!b) return nullptr;
    for (const proprec *c : r.children(*b))
        if (c->tagnum == i) return c;
    return nullptr;
}

// A missing property and one without text give the same result, so a test that must tell them
// apart asserts the pointer first.
std::string textof(const proprec *p) { return p && p->text ? *p->text : "<none>"; }

// ---------------------------------------------------------------------------
// Reading the note.

TEST(MinoltaReader, ReadsTheIfdInThePicturesByteOrder) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        Note n(big);
        // Tag 0x0777 is unknown to the maker's table. It still has to come through as a property
        // with its value, and without a message.
        n.undefined(0, kType, {'M', 'L', 'T', '0'}).longs(0, 0x0040, {123456});
        n.longs(0, 0x0088, {1000}).longs(0, 0x0089, {2000}).longs(0, 0x0777, {7});
        fx::Parsed r = fx::parse(picture(big, n));
        EXPECT_EQ(r.err, "");
        std::vector<const proprec *> m = r.makerprops();
        ASSERT_EQ(m.size(), 5u);
        const char *names[] = {"MinoltaMakerType", "MinoltaCompImgSz", "MinoltaThumbOff",
                               "MinoltaThumbLen", "Unknown"};
        const char *descrs[] = {"Minolta Maker Note Type", "Minolta Compressed Image Size",
                                "Minolta Thumbnail Offset", "Minolta Thumbnail Length",
                                "Minolta Unknown"};
        for (size_t i = 0; i < m.size(); i++) {
            EXPECT_STREQ(m[i]->name, names[i]);
            EXPECT_STREQ(m[i]->descr, descrs[i]);
            EXPECT_EQ(m[i]->level, LEVEL_UNKNOWN);
        }
        // 123456 is 0x0001E240. Read in the wrong byte order it would be 0x40E20100, so the value
        // shows which order was used.
        EXPECT_EQ(m[1]->rawval, 123456u);
        EXPECT_FALSE(m[1]->text);
        EXPECT_EQ(m[4]->rawval, 7u);
    }
}

TEST(MinoltaReader, EntryCountMustBeFromTwoTo255) {
    // The cases stand on both sides of each limit: 1 and 2 below, 255 and 256 above.
    struct Case {
        int entries;
        bool read;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {255, true}, {256, false}};
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.entries << " entries, big " << big);
            Note n(big);
            // The tags run upwards from 0x1000, clear of the version and settings tags, so the
            // formatter has nothing to warn about and a message can only concern the count.
            for (int i = 0; i < c.entries; i++) n.longs(0, static_cast<uint16_t>(0x1000 + i), {1});
            fx::Parsed r = fx::parse(picture(big, n));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, c.read ? "" : kVersionWarning);
            // The count is accepted or refused as a whole: a refused note gives no property, not
            // the first 255.
            EXPECT_EQ(r.makerprops().size(), c.read ? static_cast<size_t>(c.entries) : 0u);
            EXPECT_FALSE(r.named("MakerNote")->text);
        }
}

TEST(MinoltaReader, NoteOfThePlusMKindIsNotSupported) {
    for (bool big : {false, true}) {
        // Taken as an entry count, '+' and 'M' would be 0x2B4D or 0x4D2B, both above 255, so the
        // note fits the accepted range in neither byte order.
        fx::Parsed r = fx::parse(picture(big, Note::raw({'+', 'M', 0, 2, 0, 0, 0, 0})));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, kVersionWarning);
        EXPECT_TRUE(r.makerprops().empty());
    }
}

// A note standing at the very end of the Exif data, cut `keep` bytes after
// its first byte.
Bytes cutafternote(const fx::Tiff &t, uint32_t keep) {
    Bytes b = fx::exif(t);
    const size_t end = fx::notestart(t) + keep;
    // resize() would lengthen the data with zeros if the end lay beyond it, and the note would
    // then not be cut at all. The check is an EXPECT because an ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_LE(end, b.size());
    b.resize(end);
    return b;
}

TEST(MinoltaReader, NoteTooShortForItsFirstBytesIsNotSupported) {
    // Nothing, one byte, and the two bytes of the "+M" kind without its NUL:
    // nothing is compared or read past the end of the data.
    for (uint32_t keep : {0u, 1u, 2u}) {
        SCOPED_TRACE(keep);
        // The note has six bytes, more than the four that fit in an entry's value field. It
        // therefore stands outside its entry and can be cut while the entry goes on claiming its
        // full length.
        fx::Tiff t = picture(false, Note::raw({'+', 'M', 0, 0, 0, 0}));
        Bytes b = cutafternote(t, keep);
        fx::Parsed r = fx::parse(b);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, kVersionWarning);
        EXPECT_TRUE(r.makerprops().empty());
    }
}

TEST(MinoltaReader, IfdRunningPastTheDataYieldsNothingSilently) {
    // The count is plausible but the entries are cut off: there is no IFD
    // to read and no message for it.
    Note n = settingsnote(false, kBlock3, values(56));
    fx::Tiff t = picture(false, n);
    // What is kept is the entry count, the whole first entry and half of the second. The first
    // entry is complete, yet it is not reported either: the IFD is read in full or not at all.
    fx::Parsed r = fx::parse(cutafternote(t, 2 + 12 + 6));
    ASSERT_TRUE(r.ps);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.makerprops().empty());
}

TEST(MinoltaReader, ChainedIfdsAreReadButOnlyTheFirstIsFormatted) {
    for (bool big : {false, true}) {
        Note n(big);
        n.undefined(0, kType, {'M', 'L', 'T', '0'}).longs(0, 0x0040, {1});
        const int second = n.addifd();
        // Element 8 at 48 would show as film speed 100 if this block were formatted, so the
        // missing children below prove that the formatter did not reach it.
        n.undefined(second, kBlock1, block(values(39, {{8, 48}})));
        n.longs(second, 0x0088, {42});
        // Without this link nothing in the note leads to the second IFD, and the test would find
        // no block at all.
        n.next(0, second);
        fx::Parsed r = fx::parse(picture(big, n));
        EXPECT_EQ(r.err, "");
        // makerprops() gives the two entries of the first IFD; those of the second are found by
        // name.
        EXPECT_EQ(r.makerprops().size(), 2u);
        const proprec *b = r.named("Minolta1Tag");
        ASSERT_TRUE(b);
        EXPECT_FALSE(b->parent);
        EXPECT_TRUE(r.children(*b).empty());
        ASSERT_TRUE(r.named("MinoltaThumbOff"));
        EXPECT_EQ(r.named("MinoltaThumbOff")->rawval, 42u);
    }
}

// ---------------------------------------------------------------------------
// The version tag.

TEST(MinoltaFormatter, VersionTagShowsItsFourCharacters) {
    // A text is shown even when the version is refused, and the warning repeats it. Lower case is
    // accepted and kept as stored, and a NUL ends the text early, so 'M', 'L', 0, 0 shows as "ML".
    struct Case {
        Bytes stored;
        std::optional<std::string> text;
        std::string err;
    } cases[] = {
        {{'M', 'L', 'T', '0'}, "MLT0", ""},
        {{'m', 'l', 't', '0'}, "mlt0", ""},
        {{'M', 'L', 'Y', '9'}, "MLY9", "t: Minolta maker note version not supported (MLY9)\n"},
        {{'M', 'L', 0, 0}, "ML", "t: Minolta maker note version not supported (ML)\n"},
        {{'M', 'L', 'T'}, std::nullopt, ""},  // three bytes: left as stored
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << " big " << big);
            Note n(big);
            // The second entry is there to reach the least number of entries the reader takes; its
            // value does not matter.
            n.undefined(0, kType, c.stored).longs(0, 0x0040, {1});
            fx::Parsed r = fx::parse(picture(big, n));
            const proprec *p = r.named("MinoltaMakerType");
            ASSERT_TRUE(p);
            EXPECT_EQ(p->text, c.text);
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(p->level, LEVEL_UNKNOWN);
        }
}

// ---------------------------------------------------------------------------
// The settings block.

TEST(MinoltaSettings, BlockSizeChoosesTheTable) {
    // A size counts only for its own tag: 39 values are named under tag 1 but not under tag 3, and
    // 56 the other way round. The sizes next to the accepted ones, 40 and 58, show that the match
    // is exact.
    struct Case {
        uint16_t tag;
        size_t nvalues;
        bool named;
    } cases[] = {
        {kBlock1, 39, true},  {kBlock1, 40, false}, {kBlock1, 56, false},
        {kBlock3, 56, true},  {kBlock3, 57, true},  {kBlock3, 39, false},
        {kBlock3, 58, false}, {kBlock3, 71, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << ", " << c.nvalues << " values");
        fx::Parsed r = fx::parse(picture(false, settingsnote(false, c.tag, values(c.nvalues, applicable()))));
        EXPECT_EQ(r.err, c.named ? "" : kPartialWarning);
        const proprec *b = r.named(c.tag == kBlock1 ? "Minolta1Tag" : "Minolta3Tag");
        ASSERT_TRUE(b);
        // An unknown size costs the names and not the values: each value still becomes a child,
        // and the warning tells that they are unnamed.
        EXPECT_EQ(r.children(*b).size(), c.nvalues);
        const proprec *first = setting(r, 1, b->name);
        // Element 1 is left at zero, which the named table shows as "Program AE". An unnamed
        // element gets no text, so the same zero tells the two cases apart.
        ASSERT_TRUE(first);
        EXPECT_STREQ(first->name, c.named ? "MinoltaExpProg" : "MinoltaUnknown");
        EXPECT_STREQ(first->descr, c.named ? "Exposure Program" : "Minolta Field Unknown");
        EXPECT_EQ(first->level, c.named ? LEVEL_IMAGE : LEVEL_UNKNOWN);
        EXPECT_EQ(first->text, c.named ? std::optional<std::string>("Program AE") : std::nullopt);
    }
}

TEST(MinoltaSettings, ChildrenFollowTheBlockInDescendingOrder) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        std::vector<uint32_t> v = values(56);
        // Each value carries its own index and four different upper and lower bytes, so a swapped
        // byte order or a shifted element gives a wrong number. Element 37 becomes 0x01020325,
        // which is not the model value 5 that shifts the rows.
        for (size_t i = 0; i < v.size(); i++) v[i] = 0x01020300u + static_cast<uint32_t>(i);
        fx::Parsed r = fx::parse(picture(big, settingsnote(big, kBlock3, v)));
        std::vector<const proprec *> all = r.all();
        auto at = std::find(all.begin(), all.end(), r.named("Minolta3Tag"));
        ASSERT_NE(at, all.end());
        const proprec *b = *at;
        // at[k] is used below without a check of its own; the block and its 56 children need 57
        // records from here to the end.
        ASSERT_GE(all.end() - at, 57);
        for (int k = 1; k <= 56; k++) {
            const proprec *c = at[k];
            // The first record after the block is element 55 and the fifty-sixth is element 0.
            const uint32_t i = static_cast<uint32_t>(56 - k);
            EXPECT_EQ(c->tagnum, i);
            EXPECT_EQ(c->parent, b);
            EXPECT_EQ(c->ftype, 0);
            EXPECT_EQ(c->count, 0u);
            EXPECT_EQ(c->ifdno, b->ifdno);
            EXPECT_NE(c->table, nullptr);
            // Element numbers overlap with tag numbers: element 1 and tag 1 are different things.
            // The children therefore refer to a table of their own, the same one for the whole
            // block.
            EXPECT_NE(c->table, b->table);
            EXPECT_EQ(c->table, at[1]->table);
            // The stored value, read big-endian, where no rule changes it.
            if (i != 16 && i != 27 && i != 31 && i != 32 && i != 41) {
                // The elements left out are changed after reading: 16 and 27 gain one, while 31,
                // 32 and 41 lose three.
                EXPECT_EQ(c->rawval, 0x01020300u + i) << i;
            }
        }
        EXPECT_EQ(at[56]->tagnum, 0);
        EXPECT_STREQ(at[56]->name, "MinoltaUnknown");
    }
}

TEST(MinoltaSettings, ValueTablesNameTheSettings) {
    // A value without a name in its table shows "Unknown", as element 3 does at 4. An element
    // without a named row, such as 15, gets no text at all. The lookup uses the low 16 bits, so
    // 0x00010003 is found as 3, "Manual".
    struct Case {
        uint32_t element, value;
        const char *name, *text;
        uint16_t level;
    } cases[] = {
        {1, 1, "MinoltaExpProg", "Aperture Priority", LEVEL_IMAGE},
        {1, 0x00010003, "MinoltaExpProg", "Manual", LEVEL_IMAGE},  // low 16 bits
        {2, 3, "MinoltaFlashMode", "Remote", LEVEL_IMAGE},
        {3, 8, "MinoltaWhiteB", "Fluorescent 2", LEVEL_IMAGE},
        {3, 4, "MinoltaWhiteB", "Unknown", LEVEL_IMAGE},
        {4, 3, "MinoltaSize", "640x480", LEVEL_UNKNOWN},
        {5, 5, "MinoltaQuality", "Extra Fine", LEVEL_IMAGE},
        {6, 1, "MinoltaDriveMode", "Continous Advance", LEVEL_IMAGE},
        {7, 1, "MinoltaMeterMode", "Center Weighted Average", LEVEL_IMAGE},
        {11, 1, "MinoltaMacro", "Yes", LEVEL_IMAGE},
        {12, 2, "MinoltaDigiZoom", "Unknown", LEVEL_IMAGE},
        {14, 1, "MinoltaBracketStep", "1/2", LEVEL_IMAGE},
        {20, 1, "MinoltaFlash", "Yes", LEVEL_VERBOSE},
        {26, 0, "MinoltaRmbrFileNum", "No", LEVEL_VERBOSE},
        {33, 2, "MinoltaSharpness", "Soft", LEVEL_IMAGE},
        {34, 3, "MinoltaScene", "Night Portrait", LEVEL_IMAGE},
        {36, 4, "MinoltaISO", "Auto", LEVEL_VERBOSE},
        {37, 1, "MinoltaModel", "DiMAGE 5", LEVEL_UNKNOWN},
        {39, 1, "MinoltaFolder", "Date", LEVEL_VERBOSE},
        {40, 4, "MinoltaColorMode", "Adobe RGB", LEVEL_IMAGE},
        {43, 0, "MinoltaIntFlash", "No", LEVEL_VERBOSE},
        {47, 4, "MinoltaWFocusZone", "Right", LEVEL_VERBOSE},
        {48, 0, "MinoltaFocusMode", "Auto", LEVEL_IMAGE},
        {49, 1, "MinoltaAFArea", "Spot Focus Point", LEVEL_IMAGE},
        {50, 3, "MinoltaBracketMode", "Filter", LEVEL_IMAGE},
        {51, 2, "MinoltaDataImprint", "DataTime M/D H:M", LEVEL_VERBOSE},
        {15, 9, "MinoltaUnknown", nullptr, LEVEL_UNKNOWN},  // a row the table skips
        {55, 9, "MinoltaUnknown", nullptr, LEVEL_UNKNOWN},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << "element " << c.element << " big " << big);
            // The case's element is put in first and the settings that keep others applicable
            // after it. Without them element 2 would read "n/a" because of the flash, and element
            // 14 because of the drive mode.
            Note n = settingsnote(big, kBlock3, values(56, applicable({{c.element, c.value}})));
            fx::Parsed r = fx::parse(picture(big, n));
            EXPECT_EQ(r.err, "");
            const proprec *s = setting(r, static_cast<uint16_t>(c.element));
            ASSERT_TRUE(s);
            EXPECT_STREQ(s->name, c.name);
            EXPECT_EQ(s->level, c.level);
            // The lookup leaves the number alone: for 0x00010003 the raw value keeps its upper
            // half although the text comes from 3.
            EXPECT_EQ(s->rawval, c.value);
            EXPECT_EQ(s->text, c.text ? std::optional<std::string>(c.text) : std::nullopt);
        }
}

TEST(MinoltaSettings, DerivedTexts) {
    // Film speed in element 8 doubles every 8 steps: 48 is 100 and 56 is 200. At 9000 that is 1119
    // doublings of 100, beyond the range of a double, so there is no text. Exposure time in
    // element 9 halves every 8 steps from 1.0 at 48: 104 is 7 halvings, 1/128, and 288 is 30,
    // 1/1073741824. At 296 the reciprocal would be 2 to the 31st, one more than a signed 32-bit
    // number holds.
    struct Case {
        // The same bits are read differently by element. 0xFFFFFFFF is -1 in element 9, 49 steps
        // below 48, and 2 to the power 49/8 is 69.8. In element 10 it is a huge unsigned number
        // whose power of two is infinite, so no text is made. Apertures in elements 10 and 23
        // double every 16 steps: 48 gives 5.7 and 64 gives 11.3.
        uint32_t element, value;
        // Compensation in elements 13 and 35 counts thirds of a stop from 6, so 9 is +1.0 and 7 is
        // +0.3. Elements 18, 28 and 30 are divided by 256: 3195 gives 12.480469 and 352 gives
        // 1.375000. Dates and times are packed in bytes: 0x07D2 is 2002, 0x03 the month and 0x0F
        // the day 15, and 0x0E, 0x1E and 0x05 make 14:30:05.
        const char *text;  // null: none
        // The raw value differs from the stored one where a rule rewrites it. Elements 16 and 27
        // hold one less than they mean, so 4 becomes 5 and 0xFFFFFFFF wraps to 0. Elements 31, 32
        // and 41 are centred on 3: a stored 1 becomes -2, kept as 0xFFFFFFFE.
        uint32_t rawval;
    } cases[] = {
        {8, 48, "100", 48},
        {8, 56, "200", 56},
        {8, 8000, "0", 8000},  // beyond any integer type: its low 16 bits
        {8, 9000, nullptr, 9000},  // not a finite number
        {9, 48, "1.0", 48},
        {9, 40, "2.0", 40},
        {9, 55, "1.8", 55},
        {9, 104, "1/128", 104},
        {9, 288, "1/1073741824", 288},
        {9, 296, nullptr, 296},  // a reciprocal beyond its format
        {9, 0xFFFFFFFF, "69.8", 0xFFFFFFFF},  // -1 as a signed value
        {10, 64, "11.3", 64},
        {23, 48, "5.7", 48},
        {10, 0xFFFFFFFF, nullptr, 0xFFFFFFFF},
        {13, 6, "Normal", 6},
        {13, 9, "+1.0 EV", 9},
        {13, 3, "-1.0 EV", 3},
        {35, 7, "+0.3 EV", 7},
        {16, 4, nullptr, 5},
        {27, 32, nullptr, 33},
        {27, 0xFFFFFFFF, nullptr, 0},
        {18, 3195, "12.480469", 3195},
        {18, 0xFFFFFFFF, "16777215.99609", 0xFFFFFFFF},  // cut at 14 characters
        {19, 0, "Infinite", 0},
        {19, 1500, "1.5", 1500},
        {21, 0x07D2030F, "15/03/2002", 0x07D2030F},
        {22, 0x000E1E05, "14:30:05", 0x000E1E05},
        {22, 0x00FFFFFF, "255:255:", 0x00FFFFFF},  // cut at 8 characters
        {28, 352, "1.375000", 352},
        {30, 256, "1.000000", 256},
        {31, 3, "Normal", 0},
        {31, 4, "+1", 1},
        {32, 1, "-2", 0xFFFFFFFE},
        {41, 0, "-3", 0xFFFFFFFD},
        {41, 5, "+2", 2},
        {42, 5, nullptr, 5},  // no rule
        {45, 1280, nullptr, 1280},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << "element " << c.element << " value " << c.value
                                            << " big " << big);
            Note n = settingsnote(big, kBlock3, values(56, applicable({{c.element, c.value}})));
            fx::Parsed r = fx::parse(picture(big, n));
            EXPECT_EQ(r.err, "");
            const proprec *s = setting(r, static_cast<uint16_t>(c.element));
            ASSERT_TRUE(s);
            // Optionals are compared, so a case without text fails if the formatter leaves an
            // empty string instead of none.
            EXPECT_EQ(s->text, c.text ? std::optional<std::string>(c.text) : std::nullopt);
            EXPECT_EQ(s->rawval, c.rawval);
        }
}

TEST(MinoltaSettings, RulesApplyOnlyWithTheNamedTable) {
    // A block of unknown size keeps every value as stored.
    Note n = settingsnote(false, kBlock1, values(40, applicable({{8, 48}, {16, 4}, {21, 0x07D2030F}})));
    fx::Parsed r = fx::parse(picture(false, n));
    EXPECT_EQ(r.err, kPartialWarning);
    for (uint16_t i : {8, 16, 21}) {
        const proprec *s = setting(r, i, "Minolta1Tag");
        ASSERT_TRUE(s);
        EXPECT_FALSE(s->text) << i;
        EXPECT_STREQ(s->name, "MinoltaUnknown");
        EXPECT_EQ(s->overrides, 0);
    }
    // With the named table element 16 would have become 5, so the unchanged 4 shows that the
    // number was not rewritten either.
    EXPECT_EQ(setting(r, 16, "Minolta1Tag")->rawval, 4u);
}

TEST(MinoltaSettings, OverridesDemoteTheStandardSettings) {
    // Each pair joins a standard Exif tag with the settings element that says the same thing in
    // the maker's own terms.
    struct Std {
        uint16_t tag;
        uint32_t element;
    } stds[] = {{0x8822, 1}, {0xA403, 3},  {0x9207, 7},  {0xA409, 31},
                {0xA408, 32}, {0xA40A, 33}, {0xA406, 34}};
    for (bool named : {true, false})
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << "named " << named << " big " << big);
            // 56 values select the named table and 58 none. With 58 the elements are present but
            // their meaning is unknown, so they have no claim on the standard tags.
            fx::Tiff t = picture(big, settingsnote(big, kBlock3, values(named ? 56 : 58, applicable())));
            // The standard tags are added to the picture's own IFD 1, outside the maker note,
            // where the formatter has to find and demote them.
            for (const Std &s : stds) t.shorts(1, s.tag, {0});
            fx::Parsed r = fx::parse(t);
            for (const Std &s : stds) {
                const proprec *p = r.find(tags, s.tag);
                ASSERT_TRUE(p);
                EXPECT_EQ(p->level, named ? LEVEL_OVERRIDDEN : LEVEL_IMAGE) << p->name;
                const proprec *c = setting(r, static_cast<uint16_t>(s.element));
                ASSERT_TRUE(c);
                // The link is kept on both sides: the standard property changes its level, and the
                // setting records the tag it stands in for. Zero means that it replaces nothing.
                EXPECT_EQ(c->overrides, named ? s.tag : 0) << c->name;
            }
        }
}

TEST(MinoltaSettings, Dimage7HiHasOneValueMoreAfterElement50) {
    // Shifting needs both the model value 5 in element 37 and a block size that has a named table.
    // The 64-value case has the model but no table, the model 4 case the table but not the model.
    struct Case {
        uint32_t model;
        uint16_t tag;
        size_t nvalues;
        bool shifted;
    } cases[] = {
        {5, kBlock3, 57, true},   // DiMAGE 7Hi
        {5, kBlock3, 56, true},
        {4, kBlock3, 57, false},  // DiMAGE 7i
        {5, kBlock3, 64, false},  // unnamed values are never shifted
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << "model " << c.model << ", " << c.nvalues
                                            << " values, big " << big);
            // The standard Model tag stays at the helper's "DiMAGE 7" in each case, so the shift
            // depends on element 37 alone. Elements 51 and 52 hold different values, 7 and 3, to
            // show which of them is read.
            Note n = settingsnote(big, c.tag, values(c.nvalues, applicable({{37, c.model}, {51, 7}, {52, 3}})));
            fx::Parsed r = fx::parse(picture(big, n));
            const proprec *b = r.named("Minolta3Tag");
            ASSERT_TRUE(b);
            // The value at 51 gets no child, so a shifted block of 57 values has 56 children and
            // one of 56 has 55.
            EXPECT_EQ(r.children(*b).size(), c.nvalues - (c.shifted ? 1 : 0));
            const bool named = c.nvalues == 56 || c.nvalues == 57;
            ASSERT_TRUE(setting(r, 50));
            ASSERT_TRUE(setting(r, 52));
            if (c.shifted) {
                EXPECT_FALSE(setting(r, 51));
                // Element 52 takes the row that otherwise belongs to 51, and its text comes from
                // its own stored 3, not from the 7 that was passed over. Its number stays 52,
                // which leaves a gap at 51.
                EXPECT_STREQ(setting(r, 52)->name, "MinoltaDataImprint");
                EXPECT_EQ(textof(setting(r, 52)), "Text");
                // The shift begins after element 50, which keeps its own row.
                EXPECT_STREQ(setting(r, 50)->name, "MinoltaBracketMode");
            } else {
                ASSERT_TRUE(setting(r, 51));
                EXPECT_STREQ(setting(r, 51)->name, named ? "MinoltaDataImprint" : "MinoltaUnknown");
                EXPECT_STREQ(setting(r, 52)->name, "MinoltaUnknown");
            }
            if (c.nvalues > 56) {
                // Element 56 lies beyond the 56 named rows of an unshifted block, and it has no
                // name in the shifted one either.
                ASSERT_TRUE(setting(r, 56));
                EXPECT_STREQ(setting(r, 56)->name, "MinoltaUnknown");
            }
            EXPECT_EQ(textof(setting(r, 37)),
                      named ? (c.model == 5 ? "DiMAGE 7Hi" : "DiMAGE 7i") : "<none>");
        }
}

// ---------------------------------------------------------------------------
// Settings that do not apply to the picture.

TEST(MinoltaNotApplicable, ModesMarkTheSettingsTheyMakeMeaningless) {
    // set holds what differs from applicable(), and na lists the elements that must then read
    // "n/a". Pairs such as element 48 at 1 and at 2 show that one exact value triggers the rule
    // and not just a nonzero one. The last case sets off the rules together, with other trigger
    // values for elements 1 and 38.
    struct Case {
        std::map<uint32_t, uint32_t> set;
        std::optional<uint16_t> exposuremode;
        std::set<uint32_t> na;
    } cases[] = {
        {{}, std::nullopt, {}},
        {{{6, 0}}, std::nullopt, {14, 50}},
        {{{6, 5}}, std::nullopt, {14, 50}},
        {{{48, 1}}, std::nullopt, {45, 46, 47, 49}},
        {{{48, 2}}, std::nullopt, {}},
        {{{20, 0}}, std::nullopt, {2, 35, 43}},
        {{}, uint16_t{1}, {7, 13}},
        {{}, uint16_t{0}, {}},
        {{}, uint16_t{2}, {}},
        {{{1, 3}}, std::nullopt, {34}},
        {{{38, 0}}, std::nullopt, {16, 17}},
        {{{6, 1}, {20, 0}, {38, 2}, {1, 1}, {48, 1}}, uint16_t{1},
         {14, 50, 45, 46, 47, 49, 2, 35, 43, 7, 13, 34, 16, 17}},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << " big " << big);
            std::map<uint32_t, uint32_t> set = applicable(c.set);
            // These elements would otherwise show a text or a changed number: 13 at 9 reads "+1.0
            // EV". The rule has to overwrite what formatting has already made.
            set.try_emplace(2, 1);    // texts that "n/a" replaces
            set.try_emplace(13, 9);
            set.try_emplace(16, 4);
            fx::Tiff t = picture(big, settingsnote(big, kBlock3, values(56, set)));
            // Exposure mode is a standard Exif tag and not a setting of the block, so this rule
            // needs a property from outside the note. Without the tag elements 7 and 13 stay as
            // they are.
            if (c.exposuremode) t.shorts(1, 0xA402, {*c.exposuremode});
            fx::Parsed r = fx::parse(t);
            EXPECT_EQ(r.err, "");
            for (uint16_t i = 0; i < 56; i++) {
                const proprec *s = setting(r, i);
                ASSERT_TRUE(s);
                const bool na = c.na.count(i) > 0;
                // The comparison runs both ways over the 56 elements: one marked without reason
                // fails just like one that was missed. Text and level have to change together.
                EXPECT_EQ(textof(s) == "n/a", na) << i;
                EXPECT_EQ(s->level == LEVEL_NOTAPPLICABLE, na) << i;
            }
        }
}

TEST(MinoltaNotApplicable, RulesRunOnUnnamedValuesAndSkipMissingOnes) {
    // 24 unnamed values: drive mode 0 and flash fired 0 mark elements 14
    // and 2; elements 35, 43 and 50 do not exist, and without element 38
    // the interval settings 16 and 17 stay.
    Note n = settingsnote(false, kBlock1, values(24, {{2, 7}, {6, 0}, {14, 5}, {16, 1}}));
    // The formatter works on a block of a size it has no table for, so the rules must find their
    // elements by number and pass over those the block does not have.
    fx::Parsed r = fx::parse(picture(false, n));
    EXPECT_EQ(r.err, kPartialWarning);
    const proprec *b = r.named("Minolta1Tag");
    ASSERT_TRUE(b);
    ASSERT_EQ(r.children(*b).size(), 24u);
    for (uint16_t i = 0; i < 24; i++) {
        const proprec *s = setting(r, i, "Minolta1Tag");
        ASSERT_TRUE(s);
        const bool na = i == 2 || i == 14;
        EXPECT_EQ(textof(s), na ? "n/a" : "<none>") << i;
        // Elements without a name start at the unknown level, and marking raises just these two
        // out of it.
        EXPECT_EQ(s->level, na ? LEVEL_NOTAPPLICABLE : LEVEL_UNKNOWN) << i;
        EXPECT_STREQ(s->name, "MinoltaUnknown");
    }
}

// ---------------------------------------------------------------------------
// Blocks at the edge of the data.

TEST(MinoltaSettings, BlockRunningPastTheDataYieldsTheValuesInsideIt) {
    for (bool big : {false, true})
        for (uint32_t whole : {0u, 1u, 10u, 55u}) {
            SCOPED_TRACE(testing::Message() << whole << " whole values, big " << big);
            std::vector<uint32_t> v = values(56, applicable());
            // Each value is different and above 99, so a child made from the wrong word would not
            // look like an ordinary zero.
            for (size_t i = 0; i < v.size(); i++) v[i] += 100 + static_cast<uint32_t>(i);
            Note n = settingsnote(big, kBlock3, v);
            fx::Tiff t = picture(big, n);
            Bytes b = fx::exif(t);
            // The block's offset inside the note is added to the note's place in the Exif data,
            // giving the byte where value 0 begins.
            const uint32_t blockat = fx::notestart(t) + n.valueoffset(0, kBlock3);
            ASSERT_EQ(blockat + 224, b.size());  // the block is the data's last value
            // Three bytes of the next value are kept as well. With 10 whole values 43 bytes
            // remain, and the broken eleventh must not become a child.
            b.resize(blockat + 4 * whole + 3);
            fx::Parsed r = fx::parse(b);
            // The table is chosen by the size the entry claims, still 56 values, so the cut brings
            // no warning about partial support.
            EXPECT_EQ(r.err, "");
            const proprec *blk = r.named("Minolta3Tag");
            ASSERT_TRUE(blk);
            std::vector<const proprec *> kids = r.children(*blk);
            ASSERT_EQ(kids.size(), whole);
            // The children that remain are the first values of the block and keep their element
            // numbers.
            for (const proprec *k : kids) EXPECT_LT(k->tagnum, whole);
        }
}

TEST(MinoltaSettings, BlockOutsideTheDataHasNoValues) {
    for (bool big : {false, true}) {
        Note n(big);
        n.undefined(0, kType, {'M', 'L', 'T', '0'});
        // The entry is written by hand because the builder would give it a valid offset. It claims
        // 224 bytes, a size with a named table, from a place far beyond the data. The block's own
        // property must survive without children, and no warning is due.
        n.rawentry(0, kBlock3, TIFF_UNDEFINED, 224, 0xFFFFFF00);
        fx::Parsed r = fx::parse(picture(big, n));
        EXPECT_EQ(r.err, "");
        const proprec *b = r.named("Minolta3Tag");
        ASSERT_TRUE(b);
        EXPECT_TRUE(r.children(*b).empty());
    }
}

TEST(MinoltaSettings, BlockOfFourBytesOrFewerIsReadFromTheValueField) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        Note n(big);
        n.undefined(0, kType, {'M', 'L', 'T', '0'});
        // Four bytes fit in the entry's value field and stand there in place of an offset. Taking
        // them for an offset would lead to a place that has nothing to do with the block.
        n.undefined(0, kBlock1, {0, 0, 1, 2});
        fx::Parsed r = fx::parse(picture(big, n));
        EXPECT_EQ(r.err, kPartialWarning);
        const proprec *b = r.named("Minolta1Tag");
        ASSERT_TRUE(b);
        ASSERT_EQ(r.children(*b).size(), 1u);
        // The bytes 0, 0, 1, 2 are 0x0102 in a little-endian note as well, because settings words
        // are big-endian in either. One value matches no table size, hence the warning.
        EXPECT_EQ(r.children(*b)[0]->rawval, 0x0102u);
    }
}

// ---------------------------------------------------------------------------
// Through shotinfo.

TEST(MinoltaShow, SettingsPrintInTheirSections) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        // Flash fired at 0 turns flash mode, flash compensation and internal flash into "n/a", and
        // exposure program 1 does the same to the scene setting.
        std::map<uint32_t, uint32_t> set = applicable({{1, 1}, {8, 48}, {9, 104}, {20, 0}, {21, 0x07D2030F}});
        fx::Tiff t = picture(big, settingsnote(big, kBlock3, values(56, set)));
        // A standard exposure program that disagrees with element 1 makes it visible which of the
        // two is demoted.
        t.shorts(1, 0x8822, {2});
        fx::Shown s = fx::show(t);
        EXPECT_EQ(s.err, "");
        EXPECT_EQ(s.status, 0);
        const fx::Line expected[] = {
            {'I', "Exposure Program: Aperture Priority"},
            {'O', "Exposure Program: Normal Program"},  // the standard one, superseded
            {'O', "Flash Mode: n/a"},
            {'O', "Flash Compensation: n/a"},
            {'O', "Internal Flash: n/a"},
            {'O', "Flash Fired: No"},
            {'O', "Exposure Time: 1/128"},
            {'O', "Date: 15/03/2002"},
            {'O', "Scene Capture Type: n/a"},
            {'U', "Film Speed: 100"},
            {'U', "Minolta Maker Note Type: MLT0"},
            {'U', "Minolta Field Unknown: 0"},
        };
        // The listing may hold other lines as well; what is checked is that each expected line
        // appears with its section letter.
        for (const fx::Line &l : expected)
            EXPECT_NE(std::find(s.lines.begin(), s.lines.end(), l), s.lines.end()) << l;
    }
}

TEST(MinoltaShow, DebugHeadingIsPrintedOncePerRun) {
    fx::TempDir dir;
    std::vector<std::string> args = {"-d"};
    // Both pictures go through one process, so state kept from the first note is still there when
    // the second is formatted.
    for (bool big : {false, true})
        args.push_back(dir.write(big ? "b.jpg" : "l.jpg",
                                 fx::jpeg(picture(big, settingsnote(big, kBlock1, values(39))))));
    fx::RunResult r = fx::run(SHOTINFO_BIN, args);
    EXPECT_EQ(r.err, "");
    const std::string heading = "Processing Minolta Maker Note\n";
    const size_t first = r.out.find(heading);
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(heading, first + 1), std::string::npos);
    // Every property of both notes is traced by the formatter, the
    // version tag first, after the heading.
    const std::string type = "   MinoltaMakerType (0x0000): undefined, 4; ";
    const size_t decoded = r.out.find(type);
    // The version tag is traced once while the IFD is decoded and again by the formatter. The
    // decoding comes first, so it stands before the heading.
    ASSERT_LT(decoded, first);
    size_t n = 0;
    // The search goes on one character after each hit, so it ends when find() reports no further
    // one.
    for (size_t at = r.out.find(type); at != std::string::npos; at = r.out.find(type, at + 1))
        n++;
    EXPECT_EQ(n, 4u);  // decoding and formatting, in each of the two files
    // The second picture's formatter trace has no heading before it, so this pair can match only
    // where the first note is formatted.
    EXPECT_NE(r.out.find(heading + type), std::string::npos);
    EXPECT_NE(r.out.find("   MinoltaExpProg (0x0001): unknown, 0; 0, 0x0000\n"), std::string::npos);
    EXPECT_NE(r.out.find("   MinoltaUnknown (0x0000): unknown, 0; 0, 0x0000\n"), std::string::npos);
}

TEST(MinoltaTrace, ChildrenAreTracedWithTheirStoredValues) {
    // The second argument of parse() turns the trace on; its output is collected in r.out.
    fx::Parsed r = fx::parse(picture(true, settingsnote(true, kBlock1, values(39, {{16, 4}, {8, 48}}))), true);
    // Element 16 is traced as the stored 4, although its rule later makes it 5: the child is
    // traced before the rules run.
    EXPECT_NE(r.out.find("   MinoltaIntrvlTime (0x0010): unknown, 0; 4, 0x0004\n"), std::string::npos);
    EXPECT_NE(r.out.find("   MinoltaFilmSpeed (0x0008): unknown, 0; 48, 0x0030\n"), std::string::npos);
    const proprec *b = r.named("Minolta1Tag");
    ASSERT_TRUE(b);
    // The size is 39 values of 4 bytes, 156. The block's raw value depends on where the builder
    // put it, so the expected line is made from the property and not written out.
    char line[96];
    snprintf(line, sizeof line, "   Minolta1Tag (0x0001): undefined, 156; %d, 0x%04X\n",
             static_cast<int>(b->rawval), b->rawval);
    EXPECT_NE(r.out.find(line), std::string::npos);
}

// ---------------------------------------------------------------------------
// The note's own tags of Konica Minolta era notes.

TEST(MinoltaKonicaTags, LookedUpByTheirWholeValue) {
    struct Case {
        const char *what;
        uint16_t tag, type;
        std::vector<uint32_t> values;
        const char *name, *descr;
        std::optional<std::string> text;
        uint16_t level;
    } cases[] = {
        {"scene 0", 0x0100, TIFF_LONG, {0}, "MinoltaSceneMode", "Scene Mode", "Standard",
         LEVEL_IMAGE},
        {"scene 33", 0x0100, TIFF_LONG, {33}, "MinoltaSceneMode", "Scene Mode", "HDR",
         LEVEL_IMAGE},
        {"scene 65535", 0x0100, TIFF_LONG, {65535}, "MinoltaSceneMode", "Scene Mode", "n/a",
         LEVEL_IMAGE},
        // The low 16 bits alone would read "n/a" and "Standard".
        {"scene past 16 bits", 0x0100, TIFF_LONG, {0x1FFFF}, "MinoltaSceneMode", "Scene Mode",
         "Unknown", LEVEL_IMAGE},
        {"scene 0x10000", 0x0100, TIFF_LONG, {0x10000}, "MinoltaSceneMode", "Scene Mode",
         "Unknown", LEVEL_IMAGE},
        {"scene 10", 0x0100, TIFF_LONG, {10}, "MinoltaSceneMode", "Scene Mode", "Unknown",
         LEVEL_IMAGE},
        {"colour 9", 0x0101, TIFF_LONG, {9}, "MinoltaColorMode2", "Color Mode", "Natural",
         LEVEL_IMAGE},
        {"colour 0", 0x0101, TIFF_LONG, {0}, "MinoltaColorMode2", "Color Mode", "Natural color",
         LEVEL_IMAGE},
        {"colour 132", 0x0101, TIFF_LONG, {132}, "MinoltaColorMode2", "Color Mode",
         "Embed Adobe RGB", LEVEL_IMAGE},
        {"colour 6", 0x0101, TIFF_LONG, {6}, "MinoltaColorMode2", "Color Mode", "Unknown",
         LEVEL_IMAGE},
        {"colour -1", 0x0101, TIFF_SLONG, {0xFFFFFFFF}, "MinoltaColorMode2", "Color Mode",
         "Unknown", LEVEL_IMAGE},
        {"quality 5", 0x0102, TIFF_LONG, {5}, "MinoltaQuality2", "Image Quality", "Extra Fine",
         LEVEL_IMAGE},
        {"quality 2", 0x0102, TIFF_LONG, {2}, "MinoltaQuality2", "Image Quality", "Fine",
         LEVEL_IMAGE},
        {"quality 0", 0x0102, TIFF_LONG, {0}, "MinoltaQuality2", "Image Quality", "Raw",
         LEVEL_IMAGE},
        {"quality 6", 0x0102, TIFF_LONG, {6}, "MinoltaQuality2", "Image Quality", "Unknown",
         LEVEL_IMAGE},
        {"quality as SHORT", 0x0102, TIFF_SHORT, {3}, "MinoltaQuality2", "Image Quality",
         "Standard", LEVEL_IMAGE},
        // Anything but one integer has no text and is unsupported.
        {"quality of two", 0x0102, TIFF_LONG, {2, 2}, "MinoltaQuality2", "Image Quality",
         std::nullopt, LEVEL_UNKNOWN},
        {"colour as a rational", 0x0101, TIFF_RATIONAL, {9, 1}, "MinoltaColorMode2",
         "Color Mode", std::nullopt, LEVEL_UNKNOWN},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << ", big " << big);
            Note n(big);
            n.undefined(0, kType, {'M', 'L', 'T', '0'});
            if (c.type == TIFF_SHORT)
                n.shorts(0, c.tag, {static_cast<uint16_t>(c.values[0])});
            else if (c.type == TIFF_RATIONAL)
                n.rationals(0, c.tag, {{c.values[0], c.values[1]}});
            else
                n.longs(0, c.tag, c.values, c.type);
            fx::Parsed r = fx::parse(picture(big, n));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            std::vector<const proprec *> m = r.makerprops();
            ASSERT_EQ(m.size(), 2u);
            const proprec *p = m[1];
            EXPECT_EQ(p->tagnum, c.tag);
            EXPECT_STREQ(p->name, c.name);
            EXPECT_STREQ(p->descr, c.descr);
            EXPECT_EQ(p->text, c.text);
            EXPECT_EQ(p->level, c.level);
            EXPECT_EQ(p->overrides, 0);
        }
}

// Konica Minolta's spelling of the Make selects this reader and formatter.
TEST(MinoltaKonicaTags, KonicaMinoltaNotesAreRead) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        Note n(big);
        n.undefined(0, kType, {'M', 'L', 'T', '0'});
        n.longs(0, 0x0100, {0}).longs(0, 0x0101, {9}).longs(0, 0x0102, {2});
        fx::Tiff t = fx::makerpicture(big, "KONICA MINOLTA", "DiMAGE Z3", n);
        fx::Shown s = fx::show(t);
        EXPECT_EQ(s.err, "");
        EXPECT_EQ(s.status, 0);
        const fx::Line expected[] = {
            {'I', "Scene Mode: Standard"},
            {'I', "Color Mode: Natural"},
            {'I', "Image Quality: Fine"},
            {'U', "Minolta Maker Note Type: MLT0"},
        };
        for (const fx::Line &l : expected)
            EXPECT_NE(std::find(s.lines.begin(), s.lines.end(), l), s.lines.end()) << l;
    }
}

// ---------------------------------------------------------------------------
// Damaged notes.

bool allowedmessage(const std::string &line) {
    static const std::set<std::string> exact = {
        "t: Minolta maker note version not supported",
        "t: Minolta maker note not fully supported",
    };
    if (exact.count(line)) return true;
    auto startsends = [&](const std::string &head, const std::string &tail) {
        // The length is compared first, so head and tail cannot share characters and the
        // subtraction below cannot fall under zero.
        return line.size() >= head.size() + tail.size() && line.rfind(head, 0) == 0 &&
               line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    };
    // The version text is whatever the damaged field holds.  The decoder
    // drops an entry whose type is broken, and checks the entries of the
    // IFDs chained after the note's first one against the note's table.
    return startsends("t: Minolta maker note version not supported (", ")") ||
           startsends("t: unknown TIFF field type; discarding (", ")") ||
           startsends("t: field type mismatch (", ")") ||
           startsends("t: field count mismatch (", ")");
}

void expectonlyallowed(const fx::Parsed &r) {
    // Damage inside the note must not cost the picture its other properties, so a parse without a
    // result fails here. Like any fatal assertion it leaves just this helper, and the loops of the
    // caller go on.
    ASSERT_TRUE(r.ps);
    size_t pos = 0;
    while (pos < r.err.size()) {
        size_t end = r.err.find('\n', pos);
        // Each message has to end with a newline; a last line without one would be a message
        // broken off.
        ASSERT_NE(end, std::string::npos) << r.err;
        std::string line = r.err.substr(pos, end - pos);
        EXPECT_TRUE(allowedmessage(line)) << line;
        pos = end + 1;
    }
}

TEST(MinoltaDamaged, CutAndFlippedNotesStayInsideTheData) {
    struct Sample {
        bool big;
        Note note;
    };
    std::vector<Sample> samples;
    for (bool big : {false, true}) {
        samples.push_back({big, settingsnote(big, kBlock3, values(57, {{37, 5}, {6, 1}, {48, 1}}))});
        samples.push_back({big, settingsnote(big, kBlock1, values(39, {{20, 1}}), "mlt0")});
        Note chained(big);
        chained.undefined(0, kType, {'M', 'L', 'T', '0'}).undefined(0, kBlock3, block(values(56)));
        chained.longs(0, 0x0088, {1}).longs(0, 0x0089, {2});
        const int second = chained.addifd();
        chained.undefined(second, kBlock1, block(values(39))).longs(second, 0x0040, {3});
        chained.next(0, second);
        samples.push_back({big, chained});
        Note konica(big);
        konica.undefined(0, kType, {'M', 'L', 'T', '0'}).longs(0, 0x0100, {65535});
        konica.longs(0, 0x0101, {9}).longs(0, 0x0102, {5});
        samples.push_back({big, konica});
    }
    size_t parses = 0;
    for (const Sample &s : samples) {
        fx::Tiff t = picture(s.big, s.note);
        const Bytes whole = fx::exif(t);
        const uint32_t at = fx::notestart(t);
        ASSERT_LE(at + s.note.size(), whole.size());
        // Cut at every byte of the note.
        for (size_t end = at; end <= whole.size(); end++) {
            Bytes b(whole.begin(), whole.begin() + static_cast<long>(end));
            expectonlyallowed(fx::parse(b));
            parses++;
        }
        // Flip every byte of the note: its IFDs, links and blocks.
        for (size_t i = at; i < at + s.note.size(); i++)
            for (uint8_t mask : {0xFF, 0x80, 0x01}) {
                Bytes b = whole;
                b[i] ^= mask;
                expectonlyallowed(fx::parse(b));
                parses++;
            }
    }
    EXPECT_GT(parses, 3000u);
}

// ---------------------------------------------------------------------------
// The real pictures.

// Lines of a listing with that label, in any section.
std::vector<std::string> values_of(const std::vector<fx::Line> &lines, const std::string &label) {
    // The label has to stand at the start of the line with ": " right after it, so "Date" takes
    // "15/03/2002" from "Date: 15/03/2002" and passes over a longer label that merely begins the
    // same way.
    std::vector<std::string> v;
    for (const fx::Line &l : lines)
        if (l.text.rfind(label + ": ", 0) == 0) v.push_back(l.text.substr(label.size() + 2));
    return v;
}

TEST(MinoltaCorpus, PicturesPrintTheirSettingsAndWarnOnlyWhereExpected) {
    if (!fx::havecorpus()) GTEST_SKIP() << "no picture folder";
    struct Expect {
        const char *file;
        const char *warning;  // null: none
        bool settings;        // named settings are printed
    } expects[] = {
        {"minolta/Minolta.jpg", nullptr, true},                  // 56 values
        {"minolta/Minolta DiMAGE 5.jpg", nullptr, true},         // 39 values
        {"minolta/Minolta DiMAGE X.jpg", nullptr, false},        // no settings block
        {"minolta/Minolta DiMAGE A1.jpg", "Minolta maker note not fully supported", false},
        {"minolta/Minolta DiMAGE EX.jpg", "Minolta maker note version not supported", false},
        {"minolta/Konica_Minolta_DiMAGE_Z3.jpg", nullptr, false},
    };
    std::vector<fx::Picture> pics = fx::corpusfolder("minolta");
    if (pics.empty()) GTEST_SKIP() << "no Minolta pictures";
    size_t seen = 0;
    for (const fx::Picture &pic : pics) {
        SCOPED_TRACE(pic.path);
        const std::string file = fx::corpusfile(pic);
        if (!std::filesystem::exists(file)) continue;
        const Expect *e = nullptr;
        for (const Expect &x : expects)
            if (pic.path == x.file) e = &x;
        ASSERT_TRUE(e) << "a picture this check does not know";
        seen++;
        fx::RunResult r = fx::run(SHOTINFO_BIN, {"-a", "-u", file});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, e->warning ? std::string(SHOTINFO_BIN) + ": " + e->warning + "\n" : "");
        std::vector<fx::Line> lines = fx::parselisting(r.out);
        const bool note = !values_of(lines, "Minolta Maker Note Type").empty();
        const bool reader = pic.make.rfind("Minolta", 0) == 0 || pic.make.rfind("MINOLTA", 0) == 0 ||
                            pic.make.rfind("KONICA MINOLTA", 0) == 0;
        const bool rejected = e->warning && std::string(e->warning).find("version") != std::string::npos;
        EXPECT_EQ(note, reader && !rejected);
        if (!e->settings) {
            EXPECT_TRUE(values_of(lines, "Flash Fired").empty());
            continue;
        }
        // The settings agree with the standard tags the camera wrote.
        std::vector<std::string> original = values_of(lines, "Image Generated");
        ASSERT_EQ(original.size(), 1u);
        const std::string &dt = original[0];  // yyyy:mm:dd hh:mm:ss
        ASSERT_EQ(dt.size(), 19u);
        EXPECT_EQ(values_of(lines, "Date"),
                  std::vector<std::string>{dt.substr(8, 2) + "/" + dt.substr(5, 2) + "/" + dt.substr(0, 4)});
        EXPECT_EQ(values_of(lines, "Time"), std::vector<std::string>{dt.substr(11)});
        std::vector<std::string> models = values_of(lines, "Camera Model");
        ASSERT_EQ(models.size(), 2u);  // the standard tag and the setting
        EXPECT_EQ(models[0], models[1]);
        EXPECT_EQ(models[0], pic.model);
        EXPECT_EQ(values_of(lines, "Exposure Program").size(), 2u);
    }
    if (seen == 0) GTEST_SKIP() << "no Minolta picture present";
}

// The note's own tags of the Konica Minolta era in the pictures that carry
// them.
TEST(MinoltaCorpus, KonicaEraTagsReadAsListed) {
    struct Case {
        const char *path;
        std::vector<fx::Line> lines;
    } cases[] = {
        {"minolta/Konica_Minolta_DiMAGE_Z3.jpg",
         {{'U', "Minolta Maker Note Type: MLT0"},
          {'I', "Scene Mode: Standard"},
          {'I', "Color Mode: Natural"},
          {'I', "Image Quality: Fine"}}},
        {"minolta/Minolta DiMAGE A1.jpg",
         {{'I', "Scene Mode: Standard"},
          {'I', "Color Mode: Natural color"},
          {'I', "Image Quality: Fine"}}},
    };
    size_t seen = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string file = fx::kCorpusDir + "/" + c.path;
        if (!std::filesystem::exists(file)) continue;
        seen++;
        fx::RunResult r = fx::run(SHOTINFO_BIN, {"-a", "-u", file});
        EXPECT_EQ(r.status, 0);
        std::vector<fx::Line> lines = fx::parselisting(r.out);
        for (const fx::Line &want : c.lines)
            EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
        // The three are no longer unnamed numbers.
        std::optional<Bytes> block = fx::firstexif(file);
        ASSERT_TRUE(block);
        fx::Parsed parsed = fx::parse(*block);
        for (const proprec *p : parsed.makerprops())
            if (p->tagnum >= 0x0100 && p->tagnum <= 0x0102) {
                EXPECT_NE(std::string(p->name), "Unknown") << p->tagnum;
            }
    }
    if (seen == 0) GTEST_SKIP() << "none of the pictures is in " << fx::kCorpusDir;
}

}  // namespace
