// The Olympus maker note: where its IFD lies, the shooting-mode children,
// the digital zoom, the image number, and damaged and real notes.
#include <gtest/gtest.h>

#include <filesystem>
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
    // read says whether the two entries put behind the lead are expected back as properties. Both
    // outcomes must be silent.
    struct Case {
        const char *what;
        Bytes lead;
        bool read;
    } cases[] = {
        {"signature", Bytes{'O', 'L', 'Y', 'M', 'P', 0, 1, 0}, true},
        {"signature, other version", Bytes{'O', 'L', 'Y', 'M', 'P', 0, 0, 2}, true},
        {"no signature", Bytes{}, true},
        // Read at the first byte, whose letters make an entry count far
        // beyond the data.
        {"seven letters", Bytes{'O', 'L', 'Y', 'M', 'P', 'U', 'S', 0, 'I', 'I', 3, 0}, false},
        {"sixth byte not NUL", Bytes{'O', 'L', 'Y', 'M', 'P', 'X', 1, 0}, false},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << order(big));
            Note n(big);
            // The values are chosen to have texts: quality 2 reads "HQ" and macro 1 reads "Macro".
            n.lead(c.lead).shorts(0, 0x0201, {2}).shorts(0, 0x0202, {1});
            fx::Parsed r = parsenote(big, n);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            std::vector<const proprec *> mk = r.makerprops();
            // For a note that starts with "OL" the count would be 0x4C4F = 19535 entries in
            // little-endian data and 0x4F4C = 20300 in big-endian, at 12 bytes each. The note must
            // then stay a plain 0x927C property without text, and the loop moves on because the
            // checks below index into mk.
            if (!c.read) {
                EXPECT_TRUE(mk.empty());
                const proprec *note = r.find(tags, 0x927C);
                ASSERT_TRUE(note);
                EXPECT_FALSE(note->text);
                continue;
            }
            // Fatal on a wrong size, since the lines below use mk[0] and mk[1].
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
// Real pictures: notes with the signature list their properties; notes of
// the later layout and pictures without a note list none, all silently.

TEST(OlympusCorpus, RealNotesReadAsTheirLayoutSays) {
    std::vector<fx::Picture> pics = fx::corpusfolder("olympus");
    if (pics.empty()) GTEST_SKIP() << "no olympus pictures in " << fx::kCorpusDir;
    for (const fx::Picture &pic : pics) {
        const std::string file = fx::corpusfile(pic);
        // Skipping leaves the whole test, so pictures after the first absent one are not looked
        // at.
        if (!std::filesystem::exists(file)) GTEST_SKIP() << "missing " << file;
        SCOPED_TRACE(pic.path);
        // Two runs are needed: the trace tells whether an IFD was processed in the note, and the
        // listing tells what a user gets to see of it.
        fx::RunResult trace = fx::run(SHOTINFO_BIN, {"-d", file});
        fx::RunResult list = fx::run(SHOTINFO_BIN, {"-a", "-u", file});
        EXPECT_EQ(list.status, 0);
        EXPECT_EQ(list.err, "");
        EXPECT_EQ(trace.err, "");
        const bool noteread = trace.out.find("Processing MakerNote directory") != std::string::npos;
        // The line break in front ties the label to the start of a line, so the same words inside
        // another value do not count.
        const bool quality = list.out.find("\nCompression Setting: ") != std::string::npos;
        if (pic.notelayout == "olympus-OLYMP") {
            EXPECT_TRUE(noteread);
            EXPECT_NE(trace.out.find("   OlympusQuality (0x0201): short, 1; "), std::string::npos);
            EXPECT_TRUE(quality) << list.out;
            EXPECT_NE(list.out.find("\nMacro Mode: "), std::string::npos);
        } else if (pic.notelayout == "olympus-OLYMPUS-II" || pic.notelayout == "none") {
            EXPECT_FALSE(noteread);
            EXPECT_FALSE(quality);
            EXPECT_EQ(list.out.find("Olympus Unknown: "), std::string::npos);
            // The note itself is still listed as a standard property where there is one, even
            // though its content is not read.
            EXPECT_EQ(list.out.find("\nManufacturer Notes: ") != std::string::npos,
                      pic.notelayout != "none");
        } else {
            // A layout without rules here must fail, or new pictures would pass unchecked.
            ADD_FAILURE() << "layout " << pic.notelayout << " not expected here";
        }
    }
}

}  // namespace
