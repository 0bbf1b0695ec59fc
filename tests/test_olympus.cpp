// The Olympus maker note: where its IFD lies (the Epson signature and the
// later headers among them), the shooting-mode children, the digital zoom,
// the image number, the Equipment and Camera Settings sub-IFDs, and damaged
// and real notes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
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

// 0x010F carries this make in the pictures built here, and the note offset test writes it by hand
// because it does not go through picture().
constexpr const char *kMake = "OLYMPUS OPTICAL CO.,LTD";

// Gives a note whose first eight bytes are the signature, with IFD 0 still empty. The string has
// NULs of its own, so a length taken with strlen would stop after the five letters.
Note signednote(bool big) {
    Note n(big);
    n.lead("OLYMP\0\1\0");
    return n;
}

// Wraps the note in a picture of the given byte order. Nothing here checks that the note was built
// with the same order, so callers pass one flag to both.
fx::Tiff picture(bool big, const Note &n) { return fx::makerpicture(big, kMake, "C2000Z", n); }

// With withdebug set, the parser's trace is collected in r.out beside the messages in r.err.
fx::Parsed parsenote(bool big, const Note &n, bool withdebug = false) {
    return fx::parse(picture(big, n), withdebug);
}

// The words serve the failure traces, but one test also compares them with the parser's own debug
// header, so they must match its wording.
std::string order(bool big) { return big ? "big-endian" : "little-endian"; }

// ---------------------------------------------------------------------------
// Reader.

TEST(OlympusReader, IfdLiesAfterTheSignatureOrAtTheFirstByte) {
    struct Case {
        const char *what;
        Bytes lead;
        bool read;
    } cases[] = {
        {"signature", Bytes{'O', 'L', 'Y', 'M', 'P', 0, 1, 0}, true},
        {"signature, other version", Bytes{'O', 'L', 'Y', 'M', 'P', 0, 0, 2}, true},
        {"no signature", Bytes{}, true},
        {"Epson signature", Bytes{'E', 'P', 'S', 'O', 'N', 0, 1, 0}, true},
        // Read at the first byte, whose letters make an entry count far
        // beyond the data.  (Seven letters, a NUL and a byte-order mark
        // began a note that was read so too; that is now the later header,
        // read in OlympusLaterHeader.  Without its mark it still is.)
        {"seven letters, no byte-order mark",
         Bytes{'O', 'L', 'Y', 'M', 'P', 'U', 'S', 0, 'I', 'X', 3, 0}, false},
        {"sixth byte not NUL", Bytes{'O', 'L', 'Y', 'M', 'P', 'X', 1, 0}, false},
        {"Epson, sixth byte not NUL", Bytes{'E', 'P', 'S', 'O', 'N', 'X', 1, 0}, false},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << order(big));
            Note n(big);
            n.lead(c.lead).shorts(0, 0x0201, {2}).shorts(0, 0x0202, {1});
            fx::Parsed r = parsenote(big, n);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            std::vector<const proprec *> mk = r.makerprops();
            if (!c.read) {
                EXPECT_TRUE(mk.empty());
                const proprec *note = r.find(tags, 0x927C);
                ASSERT_TRUE(note);
                EXPECT_FALSE(note->text);
                continue;
            }
            ASSERT_EQ(mk.size(), 2u);
            EXPECT_STREQ(mk[0]->name, "OlympusQuality");
            EXPECT_EQ(mk[0]->text, "HQ");
            EXPECT_EQ(mk[0]->level, LEVEL_IMAGE);
            EXPECT_STREQ(mk[1]->name, "OlympusMacroMode");
            EXPECT_EQ(mk[1]->text, "Macro");
        }
}

TEST(OlympusReader, ReadsOnlyTheFirstIfd) {
    Note n = signednote(false);
    // The second IFD is linked behind the first and holds quality 3, which would read "SHQ" if the
    // chain were followed.
    int second = n.addifd();
    n.shorts(0, 0x0201, {1}).next(0, second).shorts(second, 0x0201, {3});
    fx::Parsed r = parsenote(false, n);
    ASSERT_EQ(r.makerprops().size(), 1u);
    EXPECT_EQ(r.makerprops()[0]->text, "SQ");
    int qualities = 0;
    // Counts over all properties, not only those that makerprops() returns, so a quality from the
    // second IFD would be found even if it were filed elsewhere. Comparing with a std::string
    // compares the letters, not the pointers.
    for (const proprec *p : r.all()) qualities += p->name == std::string("OlympusQuality");
    EXPECT_EQ(qualities, 1);
}

// A note with fewer bytes before the end of the data than the signature
// takes holds no IFD, even when an empty IFD would fit.
TEST(OlympusReader, NoteShorterThanTheSignatureHoldsNoIfd) {
    for (bool big : {false, true}) {
        // Six zero bytes are one complete empty IFD: a two-byte count of 0 and a four-byte offset
        // of 0 to the next IFD. The first two bytes alone already give a readable count.
        fx::Tiff t = picture(big, Note::raw({0, 0, 0, 0, 0, 0}));
        Bytes block = fx::exif(t);
        const size_t at = fx::notestart(t);
        // The note has to be the last thing in the block, or cutting the block at at + left would
        // not leave exactly left bytes of it.
        ASSERT_EQ(block.size(), at + 6);
        const std::string header = "Processing MakerNote directory, 0 entries, " + order(big);
        for (size_t left = 0; left <= 6; left++) {
            SCOPED_TRACE(testing::Message() << left << " bytes, " << order(big));
            // An empty IFD yields no property whether it is read or not, so the debug trace is the
            // only place where the two outcomes differ.
            fx::Parsed r = fx::parse(Bytes(block.begin(), block.begin() + at + left), true);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            // Only the uncut note reaches the six bytes that the signature check needs. With 2 to
            // 5 bytes left the count of 0 is readable, yet the header must not appear.
            EXPECT_EQ(r.out.find(header) != std::string::npos, left == 6) << r.out;
        }
    }
}

// A note offset whose signature would run past the end of the address
// range is never read.
TEST(OlympusReader, NoteOffsetNearTheTopReadsNothing) {
    // Six bytes on from 0xFFFFFFFA is 0 in 32-bit arithmetic, and from 0xFFFFFFFE it is 4. A
    // bounds check that wrapped would therefore take both offsets for ones inside the data.
    for (uint32_t field : {0xFFFFFFFAu, 0xFFFFFFFEu}) {
        fx::Tiff t(false);
        int exififd = t.addifd();
        t.ascii(0, 0x010F, kMake).pointer(0, 0x8769, exififd);
        // The raw entry sets the value field directly, which lets the offset point where no
        // builder would place a note.
        t.rawentry(exififd, 0x927C, TIFF_UNDEFINED, 6, field);
        fx::Parsed r = fx::parse(t);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.makerprops().empty());
        // The entry itself must survive as a standard property; only its content is out of reach.
        ASSERT_TRUE(r.find(tags, 0x927C));
    }
}

// ---------------------------------------------------------------------------
// Formatter.

TEST(OlympusFormatter, ShootingModeSplitsIntoThreeChildren) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        Note n = signednote(big);
        // Three different words make a mixed-up order visible, and the quality entry behind them
        // gives the last child a known successor.
        n.longs(0, 0x0200, {3, 5, 1}).shorts(0, 0x0201, {2});
        fx::Parsed r = parsenote(big, n);
        EXPECT_EQ(r.err, "");
        const proprec *mode = r.named("OlympusShootMode");
        ASSERT_TRUE(mode);
        // The parent gets no text of its own, because the words are shown by the children.
        EXPECT_FALSE(mode->text);
        EXPECT_EQ(mode->level, LEVEL_UNKNOWN);
        std::vector<const proprec *> kids = r.children(*mode);
        ASSERT_EQ(kids.size(), 3u);
        // The children are linked into the list right behind their parent, and the last one leads
        // on to the next entry's property, so nothing is lost from the chain.
        EXPECT_EQ(mode->next, kids[0]);
        EXPECT_EQ(kids[2]->next, r.named("OlympusQuality"));
        // Children come in the reverse of the stored order: from {3, 5, 1} the third word makes
        // the first child, with value 1, and the first word makes the last, with value 3.
        struct Want {
            const char *name, *descr;
            uint32_t value;
        } want[] = {{"OlympusPanDir", "Panoramic Direction", 1},
                    {"OlympusSeqNum", "Sequence Number", 5},
                    {"OlympusPicMode", "Picture Mode", 3}};
        for (size_t i = 0; i < 3; i++) {
            EXPECT_STREQ(kids[i]->name, want[i].name);
            EXPECT_STREQ(kids[i]->descr, want[i].descr);
            EXPECT_EQ(kids[i]->rawval, want[i].value);
            EXPECT_EQ(kids[i]->level, LEVEL_UNKNOWN);
            EXPECT_FALSE(kids[i]->text);
            // Children carry the parent's tag number, so a search by tag alone cannot tell them
            // from the parent; the names can.
            EXPECT_EQ(kids[i]->tagnum, 0x0200);
        }
    }
}

// The words are read wherever the value field points, within the data only.
TEST(OlympusFormatter, ShootingModeWordsOutsideTheDataMakeNoChildren) {
    // Builds a picture whose shooting-mode entry claims three longs at any offset wanted, without
    // storing any words for it.
    auto build = [](uint32_t field) {
        Note n = signednote(false);
        n.rawentry(0, 0x0200, TIFF_LONG, 3, field);
        return picture(false, n);
    };
    // The field has a fixed width, so its value does not change the size, and a build with 0
    // measures the data for all the cases.
    const uint32_t size = static_cast<uint32_t>(build(0).build().size());
    // Three longs take 12 bytes. At size - 12 they end exactly with the data, at size - 8 the last
    // word lies outside, and at size none is inside. 0xFFFFFFFC plus 12 wraps to 8 in 32 bits,
    // which must not pass for a valid end.
    struct Case {
        uint32_t field;
        size_t children;
    } cases[] = {{size - 12, 3}, {size - 8, 0}, {size, 0}, {0xFFFFFFFC, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        fx::Parsed r = fx::parse(build(c.field));
        EXPECT_EQ(r.err, "");
        const proprec *mode = r.named("OlympusShootMode");
        ASSERT_TRUE(mode);
        // It is all or nothing: with two of the three words inside the data there are still no
        // children.
        EXPECT_EQ(r.children(*mode).size(), c.children);
        EXPECT_FALSE(mode->text);
    }
}

TEST(OlympusFormatter, DigitalZoomReadsAsAFactor) {
    // Equal parts, 0/0 among them, read "None" and not "x1.0", while 0/100 is a real ratio and
    // reads "x0.0". The value 0xFFFFFFFF shows that the parts are unsigned and that single
    // precision would not do, as it would round to 4294967296.
    struct Case {
        uint32_t n, d;
        const char *text;
    } cases[] = {
        {100, 100, "None"},  {150, 100, "x1.5"},
        {0, 0, "None"},      {0, 100, "x0.0"},
        {1, 3, "x0.3"},      {0xFFFFFFFF, 1, "x4294967295.0"},
        {5, 0, "Infinite"},  // no ratio to show: the generic rational rule's word
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.n << "/" << c.d << ", " << order(big));
            Note n = signednote(big);
            n.rationals(0, 0x0204, {{c.n, c.d}});
            fx::Parsed r = parsenote(big, n);
            const proprec *zoom = r.named("OlympusDigiZoom");
            ASSERT_TRUE(zoom);
            EXPECT_EQ(zoom->text, c.text);
            EXPECT_STREQ(zoom->descr, "Digital Zoom");
            EXPECT_EQ(zoom->level, LEVEL_UNKNOWN);
            EXPECT_EQ(zoom->overrides, 0);
        }
}

TEST(OlympusFormatter, DigitalZoomOutsideTheDataGetsNoText) {
    // A rational takes eight bytes, so 0xFFFFFFF8 ends at 0 and 0xFFFFFFFF at 7 once 32 bits wrap.
    // Both must count as outside the data.
    for (uint32_t field : {0xFFFFFFF8u, 0xFFFFFFFFu}) {
        Note n = signednote(true);
        n.rawentry(0, 0x0204, TIFF_RATIONAL, 1, field);
        fx::Parsed r = parsenote(true, n);
        const proprec *zoom = r.named("OlympusDigiZoom");
        ASSERT_TRUE(zoom);
        // The streamed text is evaluated only when the check fails, and then there is a text to
        // dereference.
        EXPECT_FALSE(zoom->text) << *zoom->text;
        EXPECT_EQ(r.err, "");
    }
}

TEST(OlympusFormatter, TagEightReadsAsImageNumber) {
    // The text is value / 10000 and value % 10000, padded to at least three and exactly four
    // digits: 1000123 gives "100-0123". The largest value shows that the first part may grow past
    // three digits and that the number is unsigned.
    struct Case {
        uint32_t value;
        const char *text;
    } cases[] = {{100 * 10000 + 123, "100-0123"},
                 {12, "000-0012"},
                 {0, "000-0000"},
                 {0xFFFFFFFF, "429496-7295"}};
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.value << ", " << order(big));
            Note n = signednote(big);
            n.longs(0, 0x0008, {c.value});
            fx::Parsed r = parsenote(big, n);
            ASSERT_EQ(r.makerprops().size(), 1u);
            const proprec *p = r.makerprops()[0];
            // The tag keeps its generic name and level; only the text is made for it.
            EXPECT_STREQ(p->name, "Unknown");
            EXPECT_STREQ(p->descr, "Olympus Unknown");
            EXPECT_EQ(p->level, LEVEL_UNKNOWN);
            EXPECT_EQ(p->text, c.text);
        }
}

// Stored as text, the tag still reads as the number in its value field.
TEST(OlympusFormatter, TagEightStoredAsTextIsReplaced) {
    for (bool big : {false, true}) {
        Note n = signednote(big);
        // Two letters and a NUL are three bytes, which fit in the four-byte value field. The field
        // therefore holds the text itself and not an offset to it.
        n.ascii(0, 0x0008, "ab");
        fx::Parsed r = parsenote(big, n);
        // Read as a number, 0x00006261 is 25185 and gives 2 and 5185, while 0x61620000 is
        // 1633812480 and gives 163381 and 2480.
        const proprec *p = r.makerprops().at(0);
        // "ab" and a NUL: 0x00006261 in little-endian data, 0x61620000 in big.
        EXPECT_EQ(p->text, big ? "163381-2480" : "002-5185");
    }
}

TEST(OlympusFormatter, OtherTagsKeepTheirDecodedText) {
    struct Case {
        const char *what;
        uint16_t tag;
        uint32_t value;
        // Picks a long entry for a value that 16 bits cannot hold. As a short, 0x10002 would
        // already be cut to 2 by the builder and the case would prove nothing.
        bool islong;
        const char *name;
        uint16_t level;
        const char *text;  // null: none
    } cases[] = {
        {"quality 1", 0x0201, 1, false, "OlympusQuality", LEVEL_IMAGE, "SQ"},
        {"quality 3", 0x0201, 3, false, "OlympusQuality", LEVEL_IMAGE, "SHQ"},
        {"quality 7", 0x0201, 7, false, "OlympusQuality", LEVEL_IMAGE, "Unknown"},
        {"quality low bits", 0x0201, 0x10002, true, "OlympusQuality", LEVEL_IMAGE, "HQ"},
        {"macro 0", 0x0202, 0, false, "OlympusMacroMode", LEVEL_IMAGE, "Normal"},
        {"macro 2", 0x0202, 2, false, "OlympusMacroMode", LEVEL_IMAGE, "Unknown"},
        {"unlisted tag", 0x0300, 9, false, "Unknown", LEVEL_UNKNOWN, nullptr},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << order(big));
            Note n = signednote(big);
            if (c.islong)
                n.longs(0, c.tag, {c.value});
            else
                n.shorts(0, c.tag, {static_cast<uint16_t>(c.value)});
            fx::Parsed r = parsenote(big, n);
            ASSERT_EQ(r.makerprops().size(), 1u);
            const proprec *p = r.makerprops()[0];
            EXPECT_STREQ(p->name, c.name);
            EXPECT_EQ(p->level, c.level);
            // The raw value stays whole even where the lookup uses less of it: 0x10002 reads "HQ"
            // through its low 16 bits, 2.
            EXPECT_EQ(p->rawval, c.value);
            EXPECT_EQ(p->overrides, 0);
            // A null pointer cannot be compared as a string, so a missing text is checked on its
            // own.
            if (c.text)
                EXPECT_EQ(p->text, c.text);
            else
                EXPECT_FALSE(p->text);
        }
}

TEST(OlympusFormatter, TextTagsAndCameraIdAsDecoded) {
    // 0x0209 is binary data, so it must come out named but without a text, although its bytes are
    // printable letters.
    Note n = signednote(false);
    n.ascii(0, 0x0207, "SR951")
        .ascii(0, 0x0208, "[pictureInfo] Resolution=1")
        .undefined(0, 0x0209, Bytes(32, 'x'));
    fx::Parsed r = parsenote(false, n);
    std::vector<const proprec *> mk = r.makerprops();
    ASSERT_EQ(mk.size(), 3u);
    EXPECT_STREQ(mk[0]->descr, "Firmware Version");
    EXPECT_EQ(mk[0]->text, "SR951");
    EXPECT_STREQ(mk[1]->descr, "Picture Info");
    EXPECT_EQ(mk[1]->text, "[pictureInfo] Resolution=1");
    EXPECT_STREQ(mk[2]->name, "OlympusCameraID");
    EXPECT_FALSE(mk[2]->text);
    for (const proprec *p : mk) EXPECT_EQ(p->level, LEVEL_UNKNOWN);
}

TEST(OlympusShow, ListsTheNoteBySection) {
    Note n = signednote(false);
    n.longs(0, 0x0200, {0, 2, 1})
        .shorts(0, 0x0201, {3})
        .shorts(0, 0x0202, {1})
        .rationals(0, 0x0204, {{150, 100}})
        .ascii(0, 0x0207, "SR951")
        .longs(0, 0x0008, {1000123});
    fx::Tiff t = picture(false, n);
    // The shooting mode has no text and is printed as its value field, which is an offset from the
    // TIFF header. That is the note's place in the picture plus the place of the words in the
    // note.
    const uint32_t shootat = t.valueoffset(1, 0x927C) + n.valueoffset(0, 0x0200);
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, "");
    // The image properties come before the unknown ones. Within the second section the order is
    // that of the entries, with the three children behind their parent.
    const std::vector<fx::Line> want = {
        {'I', "Compression Setting: SHQ"},
        {'I', "Macro Mode: Macro"},
        {'U', "Shooting Mode: " + std::to_string(shootat)},
        {'U', "Panoramic Direction: 1"},
        {'U', "Sequence Number: 2"},
        {'U', "Picture Mode: 0"},
        {'U', "Digital Zoom: x1.5"},
        {'U', "Firmware Version: SR951"},
        {'U', "Olympus Unknown: 100-0123"},
    };
    std::vector<fx::Line> got;
    // Walking the printed lines in the outer loop keeps their order, and lines of other properties
    // are dropped. The comparison thus fails on a missing, repeated or misplaced line.
    for (const fx::Line &l : s.lines)
        for (const fx::Line &w : want)
            if (l == w) got.push_back(l);
    EXPECT_EQ(got, want);
}

// ---------------------------------------------------------------------------
// Damaged notes: never a read outside the data, no messages of this note's
// own; only entries of unknown types are dropped with the core's message.

TEST(OlympusDamage, CutAndFlippedNotesStayInsideTheData) {
    // Damage that reaches an entry's type field can bring up this message; any other line is a
    // failure.
    const std::vector<std::string> allowed = {"t: unknown TIFF field type; discarding (*"};
    for (bool big : {false, true}) {
        Note n = signednote(big);
        // One entry for each kind of value the tests above cover, some in the value field and some
        // out of line, so that damage reaches both offsets and stored data.
        n.longs(0, 0x0200, {3, 5, 1})
            .shorts(0, 0x0201, {2})
            .shorts(0, 0x0202, {1})
            .rationals(0, 0x0204, {{150, 100}})
            .ascii(0, 0x0207, "SR951")
            .ascii(0, 0x0208, "[pictureInfo] Resolution=1")
            .undefined(0, 0x0209, Bytes(32, 'x'))
            .longs(0, 0x0008, {1000123});
        fx::Tiff t = picture(big, n);
        Bytes block = fx::exif(t);
        const size_t at = fx::notestart(t);
        // The damage starts at the note, so the picture's own directories in front of it stay
        // whole and the parser still gets to the note.
        for (const fx::Damaged &d : fx::damagedblocks(block, at, block.size())) {
            SCOPED_TRACE(testing::Message() << d.what << ", " << order(big));
            fx::Parsed r = fx::parse(d.block);
            ASSERT_TRUE(r.ps);
            // Comparing with an empty list makes a failure print the unexpected lines themselves.
            EXPECT_EQ(fx::unexpectedlines(r.err, allowed), std::vector<std::string>{});
        }
    }
}

// ---------------------------------------------------------------------------
// The later headers: "OLYMPUS" or "OM SYSTEM", NULs, the note's own
// byte-order mark and two version bytes; the IFD follows, its value offsets
// counting from the note's first byte.

Note laternote(bool big, bool omsystem = false) {
    Note n(big, Note::Base::Note);
    if (omsystem)
        n.lead("OM SYSTEM\0\0\0");
    else
        n.lead("OLYMPUS\0");
    n.lead(big ? "MM" : "II").lead(Bytes{3, 0});
    return n;
}

std::string layout(bool omsystem) { return omsystem ? "OM SYSTEM" : "OLYMPUS"; }

// Writes a 16- or 32-bit number into the block.
void put16(Bytes &block, size_t at, uint16_t v, bool big) {
    block.at(at) = static_cast<uint8_t>(big ? v >> 8 : v);
    block.at(at + 1) = static_cast<uint8_t>(big ? v : v >> 8);
}
void put32(Bytes &block, size_t at, uint32_t v, bool big) {
    for (int i = 0; i < 4; i++)
        block.at(at + i) = static_cast<uint8_t>(v >> (big ? 24 - 8 * i : 8 * i));
}

// The builder writes pointers as LONGs; real notes store theirs with the
// IFD type.  Gives the entries of those tags in the note's IFD that type.
Bytes retyped(const fx::Tiff &t, const Note &n, std::vector<uint16_t> tagnums,
              uint16_t type = TIFF_IFD) {
    Bytes block = fx::exif(t);
    for (uint16_t tag : tagnums)
        put16(block, fx::notestart(t) + n.entryoffset(0, tag) + 2, type, n.bigendian());
    return block;
}

// A later note whose IFD points to an Equipment sub-IFD (IFD 1) and a
// Camera Settings sub-IFD (IFD 2), each pointer of the IFD type.
constexpr int kEquip = 1, kCamset = 2;
Note subnote(bool big, bool omsystem = false) {
    Note n = laternote(big, omsystem);
    n.addifd();
    n.addifd();
    n.pointer(0, 0x2010, kEquip).pointer(0, 0x2020, kCamset);
    return n;
}
Bytes subblock(bool picbig, const Note &n) {
    return retyped(picture(picbig, n), n, {0x2010, 0x2020});
}

// The children of the named pointer property.
std::vector<const proprec *> childrenof(const fx::Parsed &r, const char *pointer) {
    const proprec *p = r.named(pointer);
    return p ? r.children(*p) : std::vector<const proprec *>{};
}

TEST(OlympusLaterHeader, ReadsInTheNotesOwnOrderFromTheNotesFirstByte) {
    for (bool omsystem : {false, true})
        for (bool picbig : {false, true})
            for (bool notebig : {false, true}) {
                SCOPED_TRACE(testing::Message() << layout(omsystem) << ", picture " << order(picbig)
                                                << ", note " << order(notebig));
                Note n = laternote(notebig, omsystem);
                // The text lies out of line, at an offset from the note.
                n.shorts(0, 0x0201, {3}).shorts(0, 0x0202, {1}).ascii(0, 0x0207, "D4328x");
                fx::Parsed r = parsenote(picbig, n, true);
                ASSERT_TRUE(r.ps);
                EXPECT_EQ(r.err, "");
                const std::string header = "Processing MakerNote directory, 3 entries, " +
                                           order(notebig);
                EXPECT_NE(r.out.find(header), std::string::npos) << r.out;
                std::vector<const proprec *> mk = r.makerprops();
                ASSERT_EQ(mk.size(), 3u);
                EXPECT_EQ(mk[0]->text, "SHQ");
                EXPECT_EQ(mk[1]->text, "Macro");
                EXPECT_STREQ(mk[2]->name, "FirmwareVer");
                EXPECT_EQ(mk[2]->text, "D4328x");
            }
}

// The shooting-mode words are read through the moved base too.
TEST(OlympusLaterHeader, ShootingModeWordsReadFromTheNotesBase) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        Note n = laternote(big);
        n.longs(0, 0x0200, {3, 5, 1});
        fx::Parsed r = parsenote(!big, n);
        const proprec *mode = r.named("OlympusShootMode");
        ASSERT_TRUE(mode);
        std::vector<const proprec *> kids = r.children(*mode);
        ASSERT_EQ(kids.size(), 3u);
        EXPECT_EQ(kids[0]->rawval, 1u);
        EXPECT_EQ(kids[1]->rawval, 5u);
        EXPECT_EQ(kids[2]->rawval, 3u);
    }
}

// Without a byte-order mark in its place the header is not the later one:
// the note is read at its first byte, whose letters make no IFD.
TEST(OlympusLaterHeader, NeedsItsByteOrderMark) {
    struct Case {
        const char *what;
        Bytes lead;
    } cases[] = {
        {"OLYMPUS, no mark", Bytes{'O', 'L', 'Y', 'M', 'P', 'U', 'S', 0, 'M', 'I', 3, 0}},
        {"OLYMPUS, no NUL", Bytes{'O', 'L', 'Y', 'M', 'P', 'U', 'S', ' ', 'I', 'I', 3, 0}},
        {"OM SYSTEM, no mark",
         Bytes{'O', 'M', ' ', 'S', 'Y', 'S', 'T', 'E', 'M', 0, 0, 0, 'i', 'i', 3, 0}},
        {"OM SYSTEM, one NUL",
         Bytes{'O', 'M', ' ', 'S', 'Y', 'S', 'T', 'E', 'M', 0, 'I', 'I', 3, 0, 0, 0}},
        {"OM SYSTEM, mark too early",
         Bytes{'O', 'M', ' ', 'S', 'Y', 'S', 'T', 'E', 'M', 0, 0, 'I', 'I', 3, 0, 0}},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << order(big));
            Note n(big, Note::Base::Note);
            n.lead(c.lead).shorts(0, 0x0201, {3});
            fx::Parsed r = parsenote(big, n);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(r.makerprops().empty());
        }
}

// A header whose IFD does not fit before the end of the data reads nothing.
TEST(OlympusLaterHeader, IfdPastTheEndReadsNothing) {
    for (bool omsystem : {false, true}) {
        SCOPED_TRACE(layout(omsystem));
        Note n = laternote(false, omsystem);
        n.shorts(0, 0x0201, {3}).shorts(0, 0x0202, {1});
        fx::Tiff t = picture(false, n);
        const Bytes whole = fx::endingatnote(t, n);
        const size_t ifdat = fx::notestart(t) + (omsystem ? 16 : 12);
        // Cut inside the entries; the IFD's count alone lies inside.
        fx::Parsed r = fx::parse(Bytes(whole.begin(), whole.begin() + ifdat + 2 + 12 + 6));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.makerprops().empty());
    }
}

// ---------------------------------------------------------------------------
// Epson: the "EPSON" signature, read as the "OLYMP" one is, under the
// "seiko epson" row and the Olympus ones.

TEST(OlympusEpson, SignedNoteReadsAfterItsSignature) {
    for (const char *make : {"SEIKO EPSON CORP.", "Seiko Epson Corp.", kMake})
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << make << ", " << order(big));
            Note n(big);
            n.lead("EPSON\0\1\0")
                .shorts(0, 0x0201, {3})
                .shorts(0, 0x0202, {1})
                .rationals(0, 0x0204, {{100, 100}});
            fx::Parsed r = fx::parse(fx::makerpicture(big, make, "PhotoPC 3000Z", n));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            std::vector<const proprec *> mk = r.makerprops();
            ASSERT_EQ(mk.size(), 3u);
            EXPECT_STREQ(mk[0]->descr, "Compression Setting");
            EXPECT_EQ(mk[0]->text, "SHQ");
            EXPECT_EQ(mk[0]->level, LEVEL_IMAGE);
            EXPECT_STREQ(mk[1]->descr, "Macro Mode");
            EXPECT_EQ(mk[1]->text, "Macro");
            EXPECT_EQ(mk[1]->level, LEVEL_IMAGE);
            EXPECT_STREQ(mk[2]->descr, "Digital Zoom");
            EXPECT_EQ(mk[2]->text, "None");
            EXPECT_EQ(mk[2]->level, LEVEL_UNKNOWN);
        }
}

TEST(OlympusEpson, MakesOfNoRowAreNotRead) {
    for (const char *make : {"EPSON", "SEIKOEPSON"}) {
        SCOPED_TRACE(make);
        Note n(false);
        n.lead("EPSON\0\1\0").shorts(0, 0x0201, {3});
        fx::Parsed r = fx::parse(fx::makerpicture(false, make, "", n));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "t: maker note not supported\n");
        EXPECT_TRUE(r.makerprops().empty());
    }
}

TEST(OlympusEpson, ListsTheNoteBySection) {
    Note n(true);
    n.lead("EPSON\0\1\0")
        .shorts(0, 0x0201, {3})
        .shorts(0, 0x0202, {1})
        .rationals(0, 0x0204, {{100, 100}});
    fx::Shown s = fx::show(fx::makerpicture(true, "SEIKO EPSON CORP.", "PhotoPC 3000Z", n));
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.line("Compression Setting"), (fx::Line{'I', "Compression Setting: SHQ"}));
    EXPECT_EQ(s.line("Macro Mode"), (fx::Line{'I', "Macro Mode: Macro"}));
    EXPECT_EQ(s.line("Digital Zoom"), (fx::Line{'U', "Digital Zoom: None"}));
}

// ---------------------------------------------------------------------------
// Sub-IFD pointers: entries of the IFD type in the note, LONG pointers, and
// the E-1's blocks of UNDEFINED bytes that hold the IFD.

TEST(OlympusSubIfd, PointerOfTheIfdTypeIsSplitSilently) {
    for (bool omsystem : {false, true})
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << layout(omsystem) << ", " << order(big));
            Note n = subnote(big, omsystem);
            n.ascii(kEquip, 0x0101, "G21656736").shorts(kCamset, 0x0200, {2});
            fx::Parsed r = fx::parse(subblock(!big, n));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            const proprec *equip = r.named("OlympusEquipment");
            ASSERT_TRUE(equip);
            EXPECT_EQ(equip->ftype, TIFF_IFD);
            EXPECT_STREQ(equip->descr, "Equipment");
            EXPECT_EQ(equip->level, LEVEL_UNKNOWN);
            EXPECT_FALSE(equip->text);
            EXPECT_EQ(equip->rawval, n.ifdoffset(kEquip));
            std::vector<const proprec *> kids = r.children(*equip);
            ASSERT_EQ(kids.size(), 1u);
            EXPECT_EQ(equip->next, kids[0]);
            EXPECT_EQ(kids[0]->text, "G21656736");
            const proprec *camset = r.named("OlympusCamSettings");
            ASSERT_TRUE(camset);
            EXPECT_STREQ(camset->descr, "Camera Settings");
            kids = r.children(*camset);
            ASSERT_EQ(kids.size(), 1u);
            EXPECT_EQ(kids[0]->text, "Program");
            // The sub-IFDs are split, not decoded as IFDs of their own.
            int props = 0;
            for (const proprec *p : r.all()) props += p->parent == equip || p->parent == camset;
            EXPECT_EQ(props, 2);
        }
}

// Outside maker notes the IFD type is still unknown.
TEST(OlympusSubIfd, IfdTypeInAStandardIfdIsDiscarded) {
    Note n = subnote(false);
    n.ascii(kEquip, 0x0101, "G21656736");
    fx::Tiff t = picture(false, n);
    t.rawentry(0, 0xC000, TIFF_IFD, 1, 8);
    fx::Parsed r = fx::parse(retyped(t, n, {0x2010, 0x2020}));
    ASSERT_TRUE(r.ps);
    EXPECT_EQ(r.err, "t: unknown TIFF field type; discarding (Unknown)\n");
    EXPECT_EQ(childrenof(r, "OlympusEquipment").size(), 1u);
}

// A LONG pointer is followed alike; the other sub-IFDs are not split and
// their pointers, of any type, stay numbers.
TEST(OlympusSubIfd, LongPointersAndUnsplitSubIfds) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        Note n = subnote(big);
        int raw = n.addifd();
        n.pointer(0, 0x2030, raw).pointer(0, 0x2050, raw);
        n.ascii(kEquip, 0x0101, "C90500055").shorts(raw, 0x0101, {1});
        const fx::Tiff t = picture(big, n);
        // Equipment keeps its LONG; Camera Settings and 0x2050 get the IFD type.
        fx::Parsed r = fx::parse(retyped(t, n, {0x2020, 0x2050}));
        EXPECT_EQ(r.err, "");
        const proprec *equip = r.named("OlympusEquipment");
        ASSERT_TRUE(equip);
        EXPECT_EQ(equip->ftype, TIFF_LONG);
        ASSERT_EQ(r.children(*equip).size(), 1u);
        EXPECT_EQ(r.children(*equip)[0]->text, "C90500055");
        for (uint16_t tag : {0x2030, 0x2050}) {
            const proprec *p = nullptr;
            for (const proprec *q : r.makerprops())
                if (q->tagnum == tag) p = q;
            ASSERT_TRUE(p) << tag;
            EXPECT_STREQ(p->name, "Unknown");
            EXPECT_EQ(p->level, LEVEL_UNKNOWN);
            EXPECT_FALSE(p->text);
            EXPECT_TRUE(r.children(*p).empty());
        }
    }
}

// The E-1 stores each sub-IFD as a block of UNDEFINED bytes in an "OLYMP"
// note, its value offsets counting from the picture's TIFF header.
TEST(OlympusSubIfd, UndefinedBlockOfAnOlympNote) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        Note n(big);
        n.lead("OLYMP\0\2\0");
        n.addifd();
        n.shorts(0, 0x0201, {3}).pointer(0, 0x2010, 1);
        n.ascii(1, 0x0101, "143008611").bytes(1, 0x0201, {0, 0, 5, 0, 0, 0});
        const fx::Tiff t = picture(big, n);
        Bytes block = retyped(t, n, {0x2010}, TIFF_UNDEFINED);
        put32(block, fx::notestart(t) + n.entryoffset(0, 0x2010) + 4, 444, big);
        fx::Parsed r = fx::parse(block);
        EXPECT_EQ(r.err, "");
        const proprec *equip = r.named("OlympusEquipment");
        ASSERT_TRUE(equip);
        EXPECT_EQ(equip->ftype, TIFF_UNDEFINED);
        EXPECT_EQ(equip->count, 444u);
        std::vector<const proprec *> kids = r.children(*equip);
        ASSERT_EQ(kids.size(), 2u);
        EXPECT_EQ(kids[0]->text, "143008611");
        EXPECT_EQ(kids[1]->text, "Olympus Zuiko Digital 14-54mm F2.8-3.5");
        EXPECT_EQ(r.named("OlympusQuality")->text, "SHQ");
    }
}

// Pointers and sub-IFDs that cannot be read give no children and no
// message.
TEST(OlympusSubIfd, DamagedPointersAndSubIfdsGiveNoChildren) {
    struct Case {
        const char *what;
        std::function<Bytes(bool big)> make;
        size_t children;
    };
    auto withentries = [](bool big, int count) {
        Note n = subnote(big);
        for (int i = 0; i < count - 1; i++)
            n.shorts(kEquip, static_cast<uint16_t>(0x1000 + i), {0});
        n.ascii(kEquip, 0x0101, "G21656736");
        return subblock(big, n);
    };
    const Case cases[] = {
        {"255 entries", [&](bool big) { return withentries(big, 255); }, 1},
        {"256 entries", [&](bool big) { return withentries(big, 256); }, 0},
        {"no entries",
         [](bool big) {
             Note n = subnote(big);
             return subblock(big, n);
         },
         0},
        {"pointer past the data",
         [](bool big) {
             Note n = laternote(big);
             n.rawentry(0, 0x2010, TIFF_IFD, 1, 0xFFFFFFF0);
             return fx::exif(picture(big, n));
         },
         0},
        {"pointer to the last byte",
         [](bool big) {
             Note n = laternote(big);
             n.rawentry(0, 0x2010, TIFF_IFD, 1, 0);
             const fx::Tiff t = picture(big, n);
             Bytes block = fx::endingatnote(t, n);
             put32(block, fx::notestart(t) + n.entryoffset(0, 0x2010) + 8,
                   n.size() - 1, big);
             return block;
         },
         0},
        {"pointer stored as SHORT",
         [](bool big) {
             Note n = subnote(big);
             n.ascii(kEquip, 0x0101, "G21656736");
             return retyped(picture(big, n), n, {0x2010}, TIFF_SHORT);
         },
         0},
        {"pointer stored as ASCII",
         [](bool big) {
             Note n = subnote(big);
             n.ascii(kEquip, 0x0101, "G21656736");
             return retyped(picture(big, n), n, {0x2010}, TIFF_ASCII);
         },
         0},
        // The count says 20 entries; the data ends after 10.
        {"entries cut by the end of the data",
         [](bool big) {
             Note n = laternote(big);
             n.addifd();
             n.pointer(0, 0x2010, 1);
             n.ascii(1, 0x0101, "G21656736");
             for (int i = 0; i < 9; i++) n.shorts(1, static_cast<uint16_t>(0x1000 + i), {0});
             const fx::Tiff t = picture(big, n);
             Bytes block = retyped(t, n, {0x2010});
             const size_t sub = fx::notestart(t) + n.ifdoffset(1);
             put16(block, sub, 20, big);
             block.resize(sub + 2 + 12 * 10);
             return block;
         },
         0},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << order(big));
            fx::Parsed r = fx::parse(c.make(big));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            const proprec *equip = r.named("OlympusEquipment");
            ASSERT_TRUE(equip);
            EXPECT_EQ(r.children(*equip).size(), c.children);
            EXPECT_EQ(equip->level, LEVEL_UNKNOWN);
        }
}

// ---------------------------------------------------------------------------
// The children: one per entry with a row, in the entries' order, named from
// the row; entries whose type or count do not fit their rule make none.

struct ChildCase {
    const char *what;
    std::function<void(Note &, int ifd)> add;
    const char *text;  // null: no child
    uint16_t overrides = 0;
};

// Each case in a sub-IFD of its own (kEquip or kCamset), in both byte
// orders: the child its entries make, if any, is the sub-IFD's one child.
void expectchildren(int ifd, const char *name, const std::vector<ChildCase> &cases) {
    for (const ChildCase &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << ": " << c.what << ", " << order(big));
            Note n = subnote(big);
            c.add(n, ifd);
            fx::Parsed r = fx::parse(subblock(big, n));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            const std::vector<const proprec *> kids =
                childrenof(r, ifd == kEquip ? "OlympusEquipment" : "OlympusCamSettings");
            if (!c.text) {
                EXPECT_TRUE(kids.empty()) << *kids.at(0)->text;
                continue;
            }
            ASSERT_EQ(kids.size(), 1u);
            EXPECT_STREQ(kids[0]->name, name);
            EXPECT_EQ(kids[0]->text, c.text);
            EXPECT_EQ(kids[0]->overrides, c.overrides);
        }
}

std::vector<uint32_t> areas(std::vector<uint32_t> first) {
    first.resize(64, 0);
    return first;
}

TEST(OlympusEquipment, RowsNameTheChildrenInTheEntriesOrder) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        Note n = subnote(big);
        n.undefined(kEquip, 0x0000, {'0', '1', '0', '0'})
            .ascii(kEquip, 0x0100, "S0016")
            .ascii(kEquip, 0x0101, "G21656736                      ")
            .ascii(kEquip, 0x0102, "4060911015117001               ")
            .longs(kEquip, 0x0104, {4354})
            .bytes(kEquip, 0x0201, {0, 0, 0x23, 0, 1, 0})
            .asciiraw(kEquip, 0x0202, std::string("213022539") + std::string(23, '\0'))
            .ascii(kEquip, 0x0203, "OLYMPUS 14-42mm Lens")
            .longs(kEquip, 0x0204, {4869})
            .shorts(kEquip, 0x0205, {925})
            .shorts(kEquip, 0x0206, {1273})
            .shorts(kEquip, 0x0207, {14})
            .shorts(kEquip, 0x0208, {42})
            .shorts(kEquip, 0x020A, {1158});
        fx::Parsed r = fx::parse(subblock(big, n));
        EXPECT_EQ(r.err, "");
        struct Want {
            uint16_t tag;
            const char *name, *descr;
            uint16_t level;
            const char *text;
            uint16_t overrides;
        } want[] = {
            {0x0101, "OlympusSerial", "Serial Number", LEVEL_CAMERA, "G21656736", 0xA431},
            {0x0102, "OlympusIntSerial", "Internal Serial Number", LEVEL_CAMERA,
             "4060911015117001", 0},
            {0x0104, "OlympusBodyFirmware", "Body Firmware Version", LEVEL_CAMERA, "1.102",
             0xA439},
            {0x0201, "OlympusLensType", "Lens Type", LEVEL_LENS,
             "Olympus Zuiko Digital ED 14-42mm F3.5-5.6", 0xA434},
            {0x0202, "OlympusLensSerial", "Lens Serial Number", LEVEL_LENS, "213022539", 0xA435},
            {0x0203, "OlympusLensModel", "Lens Model", LEVEL_LENS, "OLYMPUS 14-42mm Lens", 0xA434},
            {0x0204, "OlympusLensFirmware", "Lens Firmware Version", LEVEL_VERBOSE, "1.305", 0},
            {0x0206, "OlympusLensAperture", "Lens Max Aperture", LEVEL_LENS, "f/3.5 - f/5.6", 0},
            {0x0208, "OlympusFocalRange", "Lens Focal Range", LEVEL_LENS, "14 - 42 mm", 0},
        };
        const proprec *equip = r.named("OlympusEquipment");
        ASSERT_TRUE(equip);
        std::vector<const proprec *> kids = r.children(*equip);
        ASSERT_EQ(kids.size(), std::size(want));
        const proprec *at = equip;
        for (size_t i = 0; i < kids.size(); i++) {
            SCOPED_TRACE(want[i].name);
            EXPECT_EQ(at->next, kids[i]);
            at = kids[i];
            EXPECT_EQ(kids[i]->tagnum, want[i].tag);
            EXPECT_STREQ(kids[i]->name, want[i].name);
            EXPECT_STREQ(kids[i]->descr, want[i].descr);
            EXPECT_EQ(kids[i]->level, want[i].level);
            EXPECT_EQ(kids[i]->text, want[i].text);
            EXPECT_EQ(kids[i]->overrides, want[i].overrides);
            EXPECT_EQ(kids[i]->ftype, 0);
        }
        EXPECT_EQ(at->next, r.named("OlympusCamSettings"));
    }
}

TEST(OlympusEquipment, TextsFirmwareAndLensType) {
    expectchildren(kEquip, "OlympusSerial", {
        {"trailing blanks cut", [](Note &n, int d) { n.ascii(d, 0x0101, "G216  "); },
         "G216", 0xA431},
        {"up to the first NUL",
         [](Note &n, int d) { n.asciiraw(d, 0x0101, std::string("AB\0CD", 5)); }, "AB", 0xA431},
        {"control characters", [](Note &n, int d) { n.ascii(d, 0x0101, "A\tB\n"); }, "A_B_",
         0xA431},
        {"in the value field", [](Note &n, int d) { n.ascii(d, 0x0101, "G21"); }, "G21", 0xA431},
        // An empty field never hides a filled standard one.
        {"blank", [](Note &n, int d) { n.ascii(d, 0x0101, "      "); }, nullptr},
        {"blank and controls", [](Note &n, int d) { n.ascii(d, 0x0101, " \t\r "); }, nullptr},
        {"empty", [](Note &n, int d) { n.asciiraw(d, 0x0101, std::string(32, '\0')); }, nullptr},
        {"stored as UNDEFINED", [](Note &n, int d) { n.undefined(d, 0x0101, {'A', 'B', 0}); },
         nullptr},
        {"outside the data",
         [](Note &n, int d) { n.rawentry(d, 0x0101, TIFF_ASCII, 32, 0xFFFFFFF0); }, nullptr},
    });
    expectchildren(kEquip, "OlympusLensModel", {
        {"model", [](Note &n, int d) { n.ascii(d, 0x0203, "OLYMPUS M.17mm F1.8"); },
         "OLYMPUS M.17mm F1.8", 0xA434},
        {"blank", [](Note &n, int d) { n.ascii(d, 0x0203, " "); }, nullptr},
    });
    expectchildren(kEquip, "OlympusLensSerial", {
        {"serial", [](Note &n, int d) { n.ascii(d, 0x0202, "ABC1234"); }, "ABC1234", 0xA435},
    });
    expectchildren(kEquip, "OlympusBodyFirmware", {
        {"4098", [](Note &n, int d) { n.longs(d, 0x0104, {4098}); }, "1.002", 0xA439},
        {"0x12345", [](Note &n, int d) { n.longs(d, 0x0104, {0x12345}); }, "12.345", 0xA439},
        {"three digits", [](Note &n, int d) { n.longs(d, 0x0104, {0x100}); }, "0.100", 0xA439},
        {"0", [](Note &n, int d) { n.longs(d, 0x0104, {0}); }, "0.000", 0xA439},
        {"stored as SHORT", [](Note &n, int d) { n.shorts(d, 0x0104, {4098}); }, nullptr},
        {"two LONGs", [](Note &n, int d) { n.longs(d, 0x0104, {4098, 1}); }, nullptr},
    });
    expectchildren(kEquip, "OlympusLensFirmware", {
        {"0x1305", [](Note &n, int d) { n.longs(d, 0x0204, {0x1305}); }, "1.305"},
        {"0: no lens", [](Note &n, int d) { n.longs(d, 0x0204, {0}); }, nullptr},
    });
    expectchildren(kEquip, "OlympusLensType", {
        {"listed", [](Note &n, int d) { n.bytes(d, 0x0201, {0, 7, 0x23, 0, 1, 0}); },
         "Olympus Zuiko Digital ED 14-42mm F3.5-5.6", 0xA434},
        {"listed, 17mm", [](Note &n, int d) { n.bytes(d, 0x0201, {0, 0, 0x16, 0x10, 0, 0}); },
         "Olympus M.Zuiko Digital 17mm F1.8", 0xA434},
        // An unlisted code supersedes nothing.
        {"unlisted", [](Note &n, int d) { n.bytes(d, 0x0201, {2, 9, 0x10, 0x01, 0, 0}); },
         "Unknown (2 10 01)"},
        {"unlisted make", [](Note &n, int d) { n.bytes(d, 0x0201, {0x1f, 0, 0x05, 0, 0, 0}); },
         "Unknown (1f 05 00)"},
        {"no lens data", [](Note &n, int d) { n.bytes(d, 0x0201, {0, 9, 0, 0, 7, 7}); }, nullptr},
        {"five bytes", [](Note &n, int d) { n.bytes(d, 0x0201, {0, 0, 0x23, 0, 1}); }, nullptr},
        {"stored as UNDEFINED",
         [](Note &n, int d) { n.undefined(d, 0x0201, {0, 0, 0x23, 0, 1, 0}); }, nullptr},
    });
}

TEST(OlympusEquipment, ApertureAndFocalRangeNeedTheirPartners) {
    expectchildren(kEquip, "OlympusLensAperture", {
        {"range", [](Note &n, int d) { n.shorts(d, 0x0205, {925}).shorts(d, 0x0206, {1273}); },
         "f/3.5 - f/5.6"},
        {"equal texts",
         [](Note &n, int d) { n.shorts(d, 0x0205, {768}).shorts(d, 0x0206, {769}); }, "f/2.8"},
        {"partner after it",
         [](Note &n, int d) { n.shorts(d, 0x0206, {512}).shorts(d, 0x0205, {256}); },
         "f/1.4 - f/2.0"},
        {"no 0x0205", [](Note &n, int d) { n.shorts(d, 0x0206, {1273}); }, nullptr},
        {"0x0205 zero", [](Note &n, int d) { n.shorts(d, 0x0205, {0}).shorts(d, 0x0206, {1273}); },
         nullptr},
        {"0x0206 zero", [](Note &n, int d) { n.shorts(d, 0x0205, {925}).shorts(d, 0x0206, {0}); },
         nullptr},
        {"0x0205 a LONG",
         [](Note &n, int d) { n.longs(d, 0x0205, {925}).shorts(d, 0x0206, {1273}); }, nullptr},
    });
    expectchildren(kEquip, "OlympusFocalRange", {
        {"range", [](Note &n, int d) { n.shorts(d, 0x0207, {14}).shorts(d, 0x0208, {42}); },
         "14 - 42 mm"},
        {"prime", [](Note &n, int d) { n.shorts(d, 0x0207, {17}).shorts(d, 0x0208, {17}); },
         "17 mm"},
        {"no 0x0207", [](Note &n, int d) { n.shorts(d, 0x0208, {42}); }, nullptr},
        {"0x0207 zero", [](Note &n, int d) { n.shorts(d, 0x0207, {0}).shorts(d, 0x0208, {42}); },
         nullptr},
        {"0x0208 zero", [](Note &n, int d) { n.shorts(d, 0x0207, {14}).shorts(d, 0x0208, {0}); },
         nullptr},
    });
    // The partners themselves make no children.
    expectchildren(kEquip, "", {
        {"0x0205 alone", [](Note &n, int d) { n.shorts(d, 0x0205, {925}); }, nullptr},
        {"0x0207 alone", [](Note &n, int d) { n.shorts(d, 0x0207, {14}); }, nullptr},
    });
}

TEST(OlympusCameraSettings, TablesAndFirstElements) {
    expectchildren(kCamset, "OlympusExpMode", {
        {"2", [](Note &n, int d) { n.shorts(d, 0x0200, {2}); }, "Program"},
        {"5", [](Note &n, int d) { n.shorts(d, 0x0200, {5}); }, "Program-shift"},
        {"9", [](Note &n, int d) { n.shorts(d, 0x0200, {9}); }, "Unknown"},
        {"stored as LONG", [](Note &n, int d) { n.longs(d, 0x0200, {2}); }, nullptr},
    });
    expectchildren(kCamset, "OlympusMetering", {
        {"5", [](Note &n, int d) { n.shorts(d, 0x0202, {5}); }, "ESP", 0x9207},
        {"1027", [](Note &n, int d) { n.shorts(d, 0x0202, {1027}); }, "Spot+Shadow control",
         0x9207},
        {"4", [](Note &n, int d) { n.shorts(d, 0x0202, {4}); }, "Unknown", 0x9207},
    });
    expectchildren(kCamset, "OlympusWhiteBal", {
        {"18", [](Note &n, int d) { n.shorts(d, 0x0500, {18}); }, "5300K (Fine Weather)", 0xA403},
        {"515", [](Note &n, int d) { n.shorts(d, 0x0500, {515}); }, "Custom WB 4", 0xA403},
        {"2", [](Note &n, int d) { n.shorts(d, 0x0500, {2}); }, "Unknown", 0xA403},
    });
    expectchildren(kCamset, "OlympusWBTemp", {
        {"0", [](Note &n, int d) { n.shorts(d, 0x0501, {0}); }, "Auto"},
        {"5300", [](Note &n, int d) { n.shorts(d, 0x0501, {5300}); }, "5300 K"},
    });
    expectchildren(kCamset, "OlympusSceneMode", {
        {"10", [](Note &n, int d) { n.shorts(d, 0x0509, {10}); }, "Landscape"},
        {"206", [](Note &n, int d) { n.shorts(d, 0x0509, {206}); }, "Multi Focus Shot"},
        {"1", [](Note &n, int d) { n.shorts(d, 0x0509, {1}); }, "Unknown"},
    });
    // Several SHORTs: the first in file order is the key.
    expectchildren(kCamset, "OlympusPictMode", {
        {"1, 2", [](Note &n, int d) { n.shorts(d, 0x0520, {1, 2}); }, "Vivid"},
        {"256, 0", [](Note &n, int d) { n.shorts(d, 0x0520, {256, 0}); }, "Monotone"},
        {"512", [](Note &n, int d) { n.shorts(d, 0x0520, {512}); }, "Sepia"},
        {"99, 1", [](Note &n, int d) { n.shorts(d, 0x0520, {99, 1}); }, "Unknown"},
    });
    expectchildren(kCamset, "OlympusArtFilter", {
        {"0, 0, 0, 0", [](Note &n, int d) { n.shorts(d, 0x0529, {0, 0, 0, 0}); }, "Off"},
        {"44, 1, 2, 3", [](Note &n, int d) { n.shorts(d, 0x0529, {44, 1, 2, 3}); },
         "Instant Film"},
        {"outside the data",
         [](Note &n, int d) { n.rawentry(d, 0x0529, TIFF_SHORT, 4, 0xFFFFFFFE); }, nullptr},
    });
    // A LONG keys its table by the whole value.
    expectchildren(kCamset, "OlympusStabilizer", {
        {"2", [](Note &n, int d) { n.longs(d, 0x0604, {2}); }, "On, Mode 2"},
        {"0", [](Note &n, int d) { n.longs(d, 0x0604, {0}); }, "Off"},
        {"0x10002", [](Note &n, int d) { n.longs(d, 0x0604, {0x10002}); }, "Unknown"},
        {"stored as SHORT", [](Note &n, int d) { n.shorts(d, 0x0604, {2}); }, nullptr},
    });
}

TEST(OlympusCameraSettings, FocusFlashAndDrive) {
    expectchildren(kCamset, "OlympusFocusMode", {
        {"0, 65", [](Note &n, int d) { n.shorts(d, 0x0301, {0, 65}); },
         "Single AF; S-AF, Imager AF"},
        {"0, 257", [](Note &n, int d) { n.shorts(d, 0x0301, {0, 257}); },
         "Single AF; S-AF, AF sensor"},
        {"0, 0", [](Note &n, int d) { n.shorts(d, 0x0301, {0, 0}); }, "Single AF; (none)"},
        {"10", [](Note &n, int d) { n.shorts(d, 0x0301, {10}); }, "MF"},
        {"7", [](Note &n, int d) { n.shorts(d, 0x0301, {7}); }, "Unknown"},
        {"2, unlisted bit", [](Note &n, int d) { n.shorts(d, 0x0301, {2, 2}); },
         "Continuous AF; Unknown (2)"},
    });
    expectchildren(kCamset, "OlympusFlashMode", {
        {"0", [](Note &n, int d) { n.shorts(d, 0x0400, {0}); }, "Off"},
        {"1", [](Note &n, int d) { n.shorts(d, 0x0400, {1}); }, "On"},
        {"5", [](Note &n, int d) { n.shorts(d, 0x0400, {5}); }, "On, Red-eye"},
        {"0x3A", [](Note &n, int d) { n.shorts(d, 0x0400, {0x3A}); },
         "Fill-in, Slow-sync, Forced On, 2nd Curtain"},
        {"unlisted bit", [](Note &n, int d) { n.shorts(d, 0x0400, {0x40}); }, "Unknown (64)"},
    });
    expectchildren(kCamset, "OlympusDriveMode", {
        {"5, 0, 3", [](Note &n, int d) { n.shorts(d, 0x0600, {5, 0, 3}); }, "AE+WB Bracketing"},
        {"5, 4, 0x50", [](Note &n, int d) { n.shorts(d, 0x0600, {5, 4, 0x50}); },
         "ISO+Focus Bracketing, Shot 4"},
        {"5, 0, 0", [](Note &n, int d) { n.shorts(d, 0x0600, {5, 0, 0}); }, "Bracketing"},
        {"5, 3: no bits", [](Note &n, int d) { n.shorts(d, 0x0600, {5, 3}); },
         "Unknown (5), Shot 3"},
        {"1, 2", [](Note &n, int d) { n.shorts(d, 0x0600, {1, 2}); },
         "Continuous Shooting, Shot 2"},
        {"0, 0, 0", [](Note &n, int d) { n.shorts(d, 0x0600, {0, 0, 0}); }, "Single Shot"},
        {"4", [](Note &n, int d) { n.shorts(d, 0x0600, {4}); }, "Exposure+WB Bracketing"},
        {"9", [](Note &n, int d) { n.shorts(d, 0x0600, {9}); }, "Unknown (9)"},
        {"anti-shock", [](Note &n, int d) { n.shorts(d, 0x0600, {0, 0, 0, 0, 2}); },
         "Single Shot; Anti-shock"},
        {"mechanical", [](Note &n, int d) { n.shorts(d, 0x0600, {0, 0, 0, 0, 0}); },
         "Single Shot; Mechanical shutter"},
        {"shutter 4", [](Note &n, int d) { n.shorts(d, 0x0600, {0, 0, 0, 0, 4}); },
         "Single Shot"},
        {"shutter 7", [](Note &n, int d) { n.shorts(d, 0x0600, {1, 3, 0, 0, 7}); },
         "Continuous Shooting, Shot 3; Unknown (7)"},
    });
}

TEST(OlympusCameraSettings, AfAreasAndPoint) {
    expectchildren(kCamset, "OlympusAFAreas", {
        {"center", [](Note &n, int d) { n.longs(d, 0x0304, areas({0x79798585})); },
         "Center (121,121)-(133,133)"},
        {"none", [](Note &n, int d) { n.longs(d, 0x0304, areas({})); }, "none"},
        {"free area", [](Note &n, int d) { n.longs(d, 0x0304, areas({0x496A6995})); },
         "(73,106)-(105,149)"},
        {"left and right, apart",
         [](Note &n, int d) { n.longs(d, 0x0304, areas({0x36794285, 0, 0, 0xBD79C985})); },
         "Left (54,121)-(66,133), Right (189,121)-(201,133)"},
        {"63 LONGs",
         [](Note &n, int d) {
             std::vector<uint32_t> v = areas({0x79798585});
             v.pop_back();
             n.longs(d, 0x0304, v);
         },
         nullptr},
        {"outside the data",
         [](Note &n, int d) { n.rawentry(d, 0x0304, TIFF_LONG, 64, 0xFFFFFF00); }, nullptr},
    });
    expectchildren(kCamset, "OlympusAFPoint", {
        {"E-420", [](Note &n, int d) {
             n.srationals(d, 0x0305, {{0, 0}, {178, 510}, {255, 510}, {178, 510}, {255, 510}});
         }, "(34%,50%) (34%,50%)"},
        {"negative, truncated", [](Note &n, int d) {
             n.srationals(d, 0x0305, {{1, 1}, {-1, 3}, {2, 3}, {1, 1}, {-7, -10}});
         }, "(-33%,66%) (100%,70%)"},
        {"a zero denominator", [](Note &n, int d) {
             n.srationals(d, 0x0305, {{0, 0}, {1, 2}, {1, 2}, {1, 0}, {1, 2}});
         }, "n/a"},
        {"four", [](Note &n, int d) {
             n.srationals(d, 0x0305, {{1, 2}, {1, 2}, {1, 2}, {1, 2}});
         }, nullptr},
        {"RATIONAL", [](Note &n, int d) {
             n.rationals(d, 0x0305, {{0, 0}, {1, 2}, {1, 2}, {1, 2}, {1, 2}});
         }, nullptr},
    });
}

// The entries of no row, and entries of types no rule takes, make no
// children and no message.
TEST(OlympusCameraSettings, EntriesWithoutARowOrOfOtherTypes) {
    expectchildren(kCamset, "", {
        {"no row", [](Note &n, int d) { n.shorts(d, 0x0203, {1}).longs(d, 0x0100, {1}); },
         nullptr},
        {"IFD type", [](Note &n, int d) { n.rawentry(d, 0x0200, TIFF_IFD, 1, 2); }, nullptr},
        {"unknown type", [](Note &n, int d) { n.rawentry(d, 0x0200, 99, 1, 2); }, nullptr},
        {"count 0", [](Note &n, int d) { n.rawentry(d, 0x0200, TIFF_SHORT, 0, 2); }, nullptr},
        {"huge count",
         [](Note &n, int d) { n.rawentry(d, 0x0600, TIFF_SHORT, 0xFFFFFFFF, 0); }, nullptr},
    });
}

// ---------------------------------------------------------------------------
// The standard properties the children stand for.

TEST(OlympusOverrides, MeteringAndWhiteBalanceMoveToTheOverriddenLevel) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        Note n = subnote(big);
        n.shorts(kCamset, 0x0202, {5}).shorts(kCamset, 0x0500, {18});
        fx::Tiff t = picture(big, n);
        t.shorts(1, 0x9207, {5}).shorts(1, 0xA403, {1});
        fx::Parsed r = fx::parse(retyped(t, n, {0x2010, 0x2020}));
        EXPECT_EQ(r.err, "");
        const proprec *metering = r.find(tags, 0x9207);
        const proprec *wb = r.find(tags, 0xA403);
        ASSERT_TRUE(metering && wb);
        EXPECT_EQ(metering->level, LEVEL_OVERRIDDEN);
        EXPECT_EQ(wb->level, LEVEL_OVERRIDDEN);
    }
}

// A standard property with no child to stand for it keeps its level.
TEST(OlympusOverrides, NoChildLeavesTheStandardPropertyShown) {
    Note n = subnote(false);
    n.shorts(kCamset, 0x0202, {5}).longs(kCamset, 0x0500, {18});
    fx::Tiff t = picture(false, n);
    t.shorts(1, 0x9207, {5}).shorts(1, 0xA403, {1});
    fx::Parsed r = fx::parse(retyped(t, n, {0x2010, 0x2020}));
    EXPECT_EQ(r.find(tags, 0x9207)->level, LEVEL_OVERRIDDEN);
    EXPECT_EQ(r.find(tags, 0xA403)->level, LEVEL_IMAGE);
}

// ---------------------------------------------------------------------------
// The listing.

fx::Shown showblock(const Bytes &block, std::vector<std::string> opts = {"-a", "-u"}) {
    fx::TempDir dir;
    opts.push_back(dir.write("shot.jpg", fx::jpeg({fx::app1(block)})));
    fx::RunResult r = fx::run(SHOTINFO_BIN, opts);
    return {fx::parselisting(r.out), r.err, r.status};
}

Note fullsubnote(bool big) {
    Note n = subnote(big);
    n.shorts(0, 0x0201, {3});
    n.ascii(kEquip, 0x0101, "G21656736")
        .longs(kEquip, 0x0104, {4354})
        .bytes(kEquip, 0x0201, {0, 0, 0x23, 0, 1, 0})
        .ascii(kEquip, 0x0202, "213022539")
        .ascii(kEquip, 0x0203, "OLYMPUS 14-42mm Lens")
        .longs(kEquip, 0x0204, {4869})
        .shorts(kEquip, 0x0205, {925})
        .shorts(kEquip, 0x0206, {1273})
        .shorts(kEquip, 0x0207, {14})
        .shorts(kEquip, 0x0208, {42});
    n.shorts(kCamset, 0x0200, {2})
        .shorts(kCamset, 0x0202, {5})
        .shorts(kCamset, 0x0301, {0, 257})
        .longs(kCamset, 0x0304, areas({0x496A6995}))
        .srationals(kCamset, 0x0305, {{0, 0}, {178, 510}, {255, 510}, {178, 510}, {255, 510}})
        .shorts(kCamset, 0x0400, {0})
        .shorts(kCamset, 0x0500, {18})
        .shorts(kCamset, 0x0501, {5300})
        .shorts(kCamset, 0x0509, {10})
        .shorts(kCamset, 0x0520, {1, 2})
        .shorts(kCamset, 0x0600, {0, 0, 0})
        .longs(kCamset, 0x0604, {0});
    return n;
}

TEST(OlympusShow, ListsTheSubIfdsBySection) {
    const Note n = fullsubnote(false);
    fx::Tiff t = picture(true, n);
    t.shorts(1, 0x9207, {5}).shorts(1, 0xA403, {1});
    const Bytes block = retyped(t, n, {0x2010, 0x2020});
    for (bool lens : {false, true}) {
        SCOPED_TRACE(lens ? "-l" : "no -l");
        fx::Shown s = showblock(block, lens ? std::vector<std::string>{"-a", "-u", "-l"}
                                            : std::vector<std::string>{"-a", "-u"});
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.err, "");
        // -l says the lens is removable: lens lines then print among the
        // image lines.
        const char l = lens ? 'I' : 'C';
        const std::vector<fx::Line> want = {
            {'C', "Serial Number: G21656736"},
            {'C', "Body Firmware Version: 1.102"},
            {l, "Lens Type: Olympus Zuiko Digital ED 14-42mm F3.5-5.6"},
            {l, "Lens Serial Number: 213022539"},
            {l, "Lens Model: OLYMPUS 14-42mm Lens"},
            {l, "Lens Max Aperture: f/3.5 - f/5.6"},
            {l, "Lens Focal Range: 14 - 42 mm"},
            {'I', "Exposure Mode: Program"},
            {'I', "Metering Mode: ESP"},
            {'I', "Focus Mode: Single AF; S-AF, AF sensor"},
            {'I', "AF Areas: (73,106)-(105,149)"},
            {'I', "Flash Mode: Off"},
            {'I', "White Balance: 5300K (Fine Weather)"},
            {'I', "White Balance Temperature: 5300 K"},
            {'I', "Scene Mode: Landscape"},
            {'I', "Picture Mode: Vivid"},
            {'I', "Drive Mode: Single Shot"},
            {'I', "Image Stabilization: Off"},
            // The note's own entry follows the pointers in this note.
            {'I', "Compression Setting: SHQ"},
            {'O', "Metering Mode: Pattern"},
            {'O', "White Balance: Manual"},
            {'O', "Lens Firmware Version: 1.305"},
            {'O', "AF Point Selected: (34%,50%) (34%,50%)"},
            {'U', "Equipment: " + std::to_string(n.ifdoffset(kEquip))},
            {'U', "Camera Settings: " + std::to_string(n.ifdoffset(kCamset))},
        };
        std::vector<fx::Line> got;
        for (const fx::Line &line : s.lines)
            for (const fx::Line &w : want)
                if (line == w) got.push_back(line);
        std::vector<fx::Line> ordered = want;
        std::stable_sort(ordered.begin(), ordered.end(), [](const fx::Line &a, const fx::Line &b) {
            return fx::rank(a.sec) < fx::rank(b.sec);
        });
        EXPECT_EQ(got, ordered);
    }
}

// ---------------------------------------------------------------------------
// Damaged notes of the new layouts: cut at every byte and each byte changed,
// the note last in the data.  The only message is the core's for entries of
// the note's IFD whose type is no TIFF type.

const std::regex kDamageAllowed(R"(t: unknown TIFF field type; discarding \([A-Za-z]+\))");

void damage(const Bytes &block, size_t notestart, size_t notesize) {
    const Bytes whole(block.begin(), block.begin() + notestart + notesize);
    fx::expectdamagesurvived(whole, notestart, whole.size(), kDamageAllowed);
}

TEST(OlympusDamage, LaterNotesSurviveCutsAndChangedBytes) {
    for (bool omsystem : {false, true})
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << layout(omsystem) << ", " << order(big));
            Note n = subnote(big, omsystem);
            n.longs(0, 0x0200, {0, 0, 0}).ascii(0, 0x0207, "D4328");
            n.ascii(kEquip, 0x0101, "G21656736")
                .longs(kEquip, 0x0104, {4354})
                .bytes(kEquip, 0x0201, {0, 0, 0x23, 0, 1, 0})
                .shorts(kEquip, 0x0205, {925})
                .shorts(kEquip, 0x0206, {1273});
            n.shorts(kCamset, 0x0301, {0, 257})
                .longs(kCamset, 0x0304, areas({0x79798585}))
                .srationals(kCamset, 0x0305, {{0, 0}, {1, 2}, {1, 2}, {1, 2}, {1, 2}})
                .shorts(kCamset, 0x0520, {1, 2})
                .shorts(kCamset, 0x0600, {5, 1, 3, 0, 2});
            const fx::Tiff t = picture(!big, n);
            damage(retyped(t, n, {0x2010, 0x2020}), fx::notestart(t), n.size());
        }
}

TEST(OlympusDamage, UndefinedBlockAndEpsonNotesSurviveCutsAndChangedBytes) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        Note e1(big);
        e1.lead("OLYMP\0\2\0");
        e1.addifd();
        e1.shorts(0, 0x0201, {3}).pointer(0, 0x2010, 1);
        e1.ascii(1, 0x0101, "143008611").bytes(1, 0x0201, {0, 0, 5, 0, 0, 0});
        e1.shorts(1, 0x0207, {14}).shorts(1, 0x0208, {54});
        const fx::Tiff t1 = picture(big, e1);
        damage(retyped(t1, e1, {0x2010}, TIFF_UNDEFINED), fx::notestart(t1), e1.size());

        Note epson(big);
        epson.lead("EPSON\0\1\0")
            .shorts(0, 0x0201, {3})
            .shorts(0, 0x0202, {1})
            .rationals(0, 0x0204, {{100, 100}});
        const fx::Tiff t2 = fx::makerpicture(big, "SEIKO EPSON CORP.", "PhotoPC 3000Z", epson);
        damage(fx::exif(t2), fx::notestart(t2), epson.size());
    }
}

// ---------------------------------------------------------------------------
// Real pictures: notes of either layout list their properties, pictures
// without a note list none, all silently.

TEST(OlympusCorpus, RealNotesReadAsTheirLayoutSays) {
    std::vector<fx::Picture> pics = fx::corpusfolder("olympus");
    if (pics.empty()) GTEST_SKIP() << "no olympus pictures in " << fx::kCorpusDir;
    for (const fx::Picture &pic : pics) {
        const std::string file = fx::corpusfile(pic);
        if (!std::filesystem::exists(file)) GTEST_SKIP() << "missing " << file;
        SCOPED_TRACE(pic.path);
        fx::RunResult trace = fx::run(SHOTINFO_BIN, {"-d", file});
        fx::RunResult list = fx::run(SHOTINFO_BIN, {"-a", "-u", file});
        EXPECT_EQ(list.status, 0);
        EXPECT_EQ(list.err, "");
        EXPECT_EQ(trace.err, "");
        const bool noteread = trace.out.find("Processing MakerNote directory") != std::string::npos;
        const bool quality = list.out.find("\nCompression Setting: ") != std::string::npos;
        if (pic.notelayout == "olympus-OLYMP") {
            EXPECT_TRUE(noteread);
            EXPECT_NE(trace.out.find("   OlympusQuality (0x0201): short, 1; "), std::string::npos);
            EXPECT_TRUE(quality) << list.out;
            EXPECT_NE(list.out.find("\nMacro Mode: "), std::string::npos);
        } else if (pic.notelayout == "olympus-OLYMPUS-II") {
            // Read since the later header is known; every such note has
            // its Equipment sub-IFD with the body's serial number.
            EXPECT_TRUE(noteread);
            EXPECT_NE(trace.out.find("   OlympusEquipment (0x2010): unknown, 1; "),
                      std::string::npos) << trace.out;
            EXPECT_NE(list.out.find("\nSerial Number: "), std::string::npos);
        } else if (pic.notelayout == "none") {
            EXPECT_FALSE(noteread);
            EXPECT_FALSE(quality);
            EXPECT_EQ(list.out.find("Olympus Unknown: "), std::string::npos);
            EXPECT_EQ(list.out.find("\nManufacturer Notes: "), std::string::npos);
        } else {
            ADD_FAILURE() << "layout " << pic.notelayout << " not expected here";
        }
    }
}

// The pictures whose sub-IFDs are split: the lines they gain, each in its
// section, and the standard lines the children stand for moved to the
// other properties.
TEST(OlympusCorpus, SubIfdsOfRealNotes) {
    struct Want {
        const char *path;
        std::vector<fx::Line> lines;
        size_t children;  // of both sub-IFDs
    };
    const Want wants[] = {
        {"olympus/Issue 339.jpg",
         {{'C', "Serial Number: G21656736"},
          {'C', "Internal Serial Number: 4060911015117001"},
          {'C', "Body Firmware Version: 1.102"},
          {'C', "Lens Type: Olympus Zuiko Digital ED 14-42mm F3.5-5.6"},
          {'C', "Lens Serial Number: 213022539"},
          {'C', "Lens Model: OLYMPUS 14-42mm Lens"},
          {'C', "Lens Max Aperture: f/3.5 - f/5.6"},
          {'C', "Lens Focal Range: 14 - 42 mm"},
          {'I', "Exposure Mode: Program"},
          {'I', "Metering Mode: ESP"},
          {'I', "Focus Mode: Single AF; S-AF, AF sensor"},
          {'I', "AF Areas: (73,106)-(105,149)"},
          {'I', "Flash Mode: Off"},
          {'I', "White Balance: 5300K (Fine Weather)"},
          {'I', "Scene Mode: Landscape"},
          {'I', "Picture Mode: Vivid"},
          {'I', "Drive Mode: Single Shot"},
          {'I', "Image Stabilization: Off"},
          {'O', "Metering Mode: Pattern"},
          {'O', "White Balance: Manual"}},
         21},
        {"olympus/Olympus2.jpg",
         {{'C', "Serial Number: C90500055"},
          {'C', "Body Firmware Version: 1.001"},
          {'I', "Compression Setting: SHQ"},
          {'I', "Macro Mode: Normal"},
          {'I', "Exposure Mode: Program"},
          {'I', "Metering Mode: ESP"},
          {'I', "Focus Mode: Single AF"},
          {'I', "AF Areas: none"},
          {'I', "White Balance: Auto"},
          {'I', "Scene Mode: Standard"},
          {'I', "Drive Mode: Single Shot"},
          {'O', "Metering Mode: Pattern"},
          {'O', "White Balance: Auto"}},
         12},
        {"damaged/corrupted.jpg",
         {{'C', "Serial Number: F70501740"},
          {'C', "Body Firmware Version: 1.002"},
          {'I', "Metering Mode: ESP"},
          {'I', "Scene Mode: Auto"},
          {'O', "Metering Mode: Pattern"}},
         12},
        {"olympus/OlympusE1.jpg",
         {{'C', "Serial Number: 143008611"},
          {'C', "Lens Type: Olympus Zuiko Digital 14-54mm F2.8-3.5"},
          {'C', "Lens Focal Range: 14 - 54 mm"},
          {'I', "AF Areas: Center (121,121)-(133,133)"},
          {'I', "Drive Mode: Continuous Shooting, Shot 2"},
          {'I', "Compression Setting: SHQ"},
          {'O', "Lens Firmware Version: 1.100"},
          {'O', "Metering Mode: Pattern"},
          {'O', "White Balance: Auto"}},
         15},
    };
    if (!fx::havecorpus()) GTEST_SKIP() << "no corpus in " << fx::kCorpusDir;
    for (const Want &w : wants) {
        SCOPED_TRACE(w.path);
        const std::string file = fx::kCorpusDir + "/" + w.path;
        if (!std::filesystem::exists(file)) GTEST_SKIP() << "missing " << file;
        fx::RunResult list = fx::run(SHOTINFO_BIN, {"-a", "-u", file});
        EXPECT_EQ(list.status, 0);
        EXPECT_EQ(list.err, "");
        const std::vector<fx::Line> lines = fx::parselisting(list.out);
        for (const fx::Line &want : w.lines)
            EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
        // The pointers stay numbers among the unsupported properties.
        bool pointer = false;
        for (const fx::Line &l : lines)
            pointer = pointer || (l.sec == 'U' && l.text.rfind("Equipment: ", 0) == 0);
        EXPECT_TRUE(pointer);

        std::optional<Bytes> block = fx::firstexif(file);
        ASSERT_TRUE(block);
        fx::Parsed r = fx::parse(*block);
        EXPECT_EQ(childrenof(r, "OlympusEquipment").size() +
                      childrenof(r, "OlympusCamSettings").size(),
                  w.children);
    }
}

}  // namespace
