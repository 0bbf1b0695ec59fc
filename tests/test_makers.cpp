// The maker table as the parser uses it, and the maker-note builder that the
// tests of every maker's interpreter build their notes with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "exif.h"
#include "fixture.h"
#include "makertest.h"
#include "seeds.h"

namespace {

using fx::Bytes;
using fx::Note;

// The row a Make value selects.
int rowof(const std::string &make, bool big = false) {
    // Parses a picture given nothing but a Make. The result is a position in makers, so a make
    // that matches no row gives the index of the end row, not that row's id of -1. A failed parse
    // gives -2, which can be neither a position nor the end row's id.
    fx::Tiff t(big);
    t.ascii(0, 0x010F, make);
    fx::Parsed r = fx::parse(t);
    EXPECT_TRUE(r.ps);
    return r.ps ? r.ps->mkrid : -2;
}

// The table ends at the first row whose id is -1. That row is counted too, so the last valid index
// is rowcount() - 1.
int rowcount() {
    int n = 0;
    while (makers[n].id != -1) n++;
    return n + 1;
}

TEST(MakerTable, EveryRowsIdIsItsPosition) {
    const int n = rowcount();
    EXPECT_EQ(n, 22);
    for (int i = 0; i + 1 < n; i++) EXPECT_EQ(makers[i].id, i) << makers[i].makername;
    EXPECT_STREQ(makers[0].makername, "unknown");
    EXPECT_STREQ(makers[n - 1].makername, "unknown");
    EXPECT_FALSE(makers[0].ifdfun || makers[0].propfun || makers[n - 1].ifdfun ||
                 makers[n - 1].propfun);
}

TEST(MakerTable, MakeValuesSelectTheirMakersRow) {
    struct Case {
        const char *make;
        const char *row;  // null: the end row
    } cases[] = {
        {"Canon", "canon"},
        {"OLYMPUS OPTICAL CO.,LTD", "olympus"},
        {"OLYMPUS IMAGING CORP.", "olympus"},
        {"FUJIFILM", "fujifilm"},
        {"NIKON CORPORATION", "nikon"},
        {"Nikon", "nikon"},
        {"CASIO COMPUTER CO.,LTD", "casio"},
        {"Minolta Co., Ltd.", "minolta"},
        {"MINOLTA CO.,LTD", "minolta"},
        {"SANYO Electric Co.,Ltd.", "sanyo"},
        {"Asahi Optical Co.,Ltd", "asahi"},
        {"PENTAX Corporation", "pentax"},
        {"LEICA", "leica"},
        {"Panasonic", "panasonic"},
        {"SIGMA", "sigma"},
        {"sigma but much longer than thirty-one characters", "sigma"},
        {"KONICA MINOLTA", "konica minolta"},
        {"FUJI PHOTO FILM CO., LTD.", "fuji photo film"},
        {"SONY", "sony"},
        {"Sony", "sony"},
        {"Sony Ericsson", "sony"},
        {"Apple", "apple"},
        {"SAMSUNG", "samsung"},
        {"samsung", "samsung"},
        {"Samsung Techwin", "samsung"},
        {"RICOH", "ricoh"},
        {"PENTAX RICOH IMAGING", "pentax"},
        {"Motorola", "motorola"},
        {"SEIKO EPSON CORP.", "seiko epson"},
        {"SEIKOEPSON", nullptr},
        {"Caplio", nullptr},
        {"KONICA CORPORATION", nullptr},
        {"EASTMAN KODAK COMPANY", nullptr},
        {"unknown", "unknown"},  // the first row is a row like the others
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(c.make);
            int row = rowof(c.make, big);
            ASSERT_GE(row, 0);
            ASSERT_LT(row, rowcount());
            if (c.row) {
                EXPECT_STREQ(makers[row].makername, c.row);
                EXPECT_NE(makers[row].id, -1);
            } else {
                EXPECT_EQ(makers[row].id, -1);
            }
        }
}

TEST(MakerTable, AsahiAndPentaxShareTheirInterpreter) {
    int asahi = rowof("Asahi Optical Co.,Ltd"), pentax = rowof("PENTAX Corporation");
    EXPECT_NE(asahi, pentax);
    EXPECT_EQ(makers[asahi].ifdfun, makers[pentax].ifdfun);
    EXPECT_EQ(makers[asahi].propfun, makers[pentax].propfun);
}

TEST(MakerTable, NoteOfAMakeWithoutReaderIsNotSupported) {
    Note n(false);
    n.shorts(0, 0x0001, {1});
    for (const char *make : {"KONICA CORPORATION", "EASTMAN KODAK COMPANY"}) {
        fx::Parsed r = fx::parse(fx::makerpicture(false, make, "X", n));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "t: maker note not supported\n") << make;
        EXPECT_TRUE(r.makerprops().empty());
    }
}

// ---------------------------------------------------------------------------
// The maker-note builder: where a note's offsets count from.

// The ASCII value of the first entry of the note's first IFD, resolved from
// the base `base` (an offset from the picture's TIFF header).
std::string firstvalue(const Bytes &tiff, uint32_t ifd, uint32_t base, bool big) {
    tiffctx ctx;
    ctx.bigendian = big;
    ctx.setdata(tiff.data(), tiff.data() + tiff.size());
    std::optional<uint32_t> count = ctx.get4(ifd + 2 + 4);
    std::optional<uint32_t> off = ctx.get4(ifd + 2 + 8);
    if (!count || !off) return "<entry outside>";
    const unsigned char *p = ctx.at(uint64_t{base} + *off, *count);
    if (!p) return "<value outside>";
    return std::string(reinterpret_cast<const char *>(p), *count - 1);
}

TEST(NoteBuilder, ValueOffsetsCountFromTheChosenBase) {
    // Picture and note take their byte orders independently, so a builder that wrote the note in
    // the picture's order would fail the two mixed rounds.
    for (bool pictbig : {false, true})
        for (bool notebig : {false, true}) {
            SCOPED_TRACE(testing::Message() << pictbig << notebig);
            Note fromtiff(notebig, Note::Base::Tiff);
            fromtiff.lead("SIG\0\1\0\0\0").ascii(0, 0x0001, "from the TIFF header");
            Note fromnote(notebig, Note::Base::Note);
            fromnote.lead("SIGNATURE\0\0\0").ascii(0, 0x0001, "from the first byte");
            Note fromheader(notebig);
            // The lead is 10 bytes and the TIFF header after it 8, which puts the first IFD at 18
            // while offsets count from 10.
            fromheader.lead("Nikon\0\2\x10\0\0").tiffheader();
            fromheader.ascii(0, 0x0001, "from the own header");

            struct {
                const Note *n;
                uint32_t lead;
                const char *text;
            } cases[] = {{&fromtiff, 8, "from the TIFF header"},
                         {&fromnote, 12, "from the first byte"},
                         {&fromheader, 18, "from the own header"}};
            for (const auto &c : cases) {
                fx::Tiff t = fx::makerpicture(pictbig, "Shotmaker", "", *c.n);
                Bytes tiff = t.build();
                const uint32_t at = t.valueoffset(1, 0x927C);
                EXPECT_EQ(c.n->ifdoffset(0), c.lead);
                // With the note at 200, the same kind of offset counts from 0, from 200, or from
                // 210 where the note's own TIFF header begins after its ten-byte lead.
                const uint32_t base = c.n == &fromtiff ? 0 : c.n == &fromnote ? at : at + 10;
                EXPECT_EQ(firstvalue(tiff, at + c.lead, base, notebig), c.text);
                // The note keeps its bytes wherever it is placed.
                Bytes placed(tiff.begin() + at, tiff.begin() + at + c.n->size());
                // Offsets that count from the picture's TIFF header change with the place of the
                // note, so that note built for position 0 would differ from the placed one.
                if (c.n != &fromtiff) {
                    EXPECT_EQ(placed, c.n->build(0));
                }
            }
        }
}

TEST(NoteBuilder, OwnTiffHeaderNamesTheFirstIfd) {
    for (bool big : {false, true}) {
        Note n(big);
        n.lead("Nikon\0\2\0\0\0").tiffheader().shorts(0, 0x0002, {0, 200});
        // Building for position 1000 shows that the header's offset to the first IFD stays 8: it
        // counts from the header itself and not from the picture.
        Bytes b = n.build(1000);
        ASSERT_GE(b.size(), 18u);
        EXPECT_EQ(std::string(b.begin() + 10, b.begin() + 12), big ? "MM" : "II");
        const Bytes fortytwo = n.u16(42), eight = n.u32(8);
        EXPECT_EQ(Bytes(b.begin() + 12, b.begin() + 14), fortytwo);
        EXPECT_EQ(Bytes(b.begin() + 14, b.begin() + 18), eight);
        // The position here counts from the note's first byte: 10 bytes of lead and 8 of header.
        EXPECT_EQ(n.ifdoffset(0), 18u);
    }
}

TEST(NoteBuilder, RawNoteIsItsBytes) {
    Bytes b = {'Q', 'V', 'C', 0, 0, 0, 1, 2};
    Note n = Note::raw(b);
    EXPECT_EQ(n.build(0), b);
    fx::Tiff t = fx::makerpicture(false, "CASIO", "", n);
    Bytes tiff = t.build();
    EXPECT_EQ(Bytes(tiff.begin() + t.valueoffset(1, 0x927C),
                    tiff.begin() + t.valueoffset(1, 0x927C) + b.size()),
              b);
}

// ---------------------------------------------------------------------------
// Damaged maker notes: the note of every maker layout of the seed pictures
// cut at its start, at every byte of its first 48 and at a spread of later
// offsets, and with each of its bytes changed in turn.  Every parse is of an
// exactly sized copy: it ends, its list holds every record once, and it
// prints only the library's messages.

const char *const kMessages[] = {
    "Asahi maker note version not supported",
    "Canon custom tag appears corrupt",
    "Canon maker tag appears corrupt",
    "Canon model unset; please report to author",
    "Casio maker note version not supported",
    "Custom function unsupported; please report to author",
    "Maker note format not supported",
    "Minolta maker note not fully supported",
    "Minolta maker note version not supported",
    "Nikon maker note version not supported",
    "Sigma maker note version not supported",
    "IFD tag refers to itself",
    "field count mismatch",
    "field type mismatch",
    "invalid Exif format: IFD length mismatch",
    "invalid Nikon TIFF header",
    "invalid field offset",
    "maker note not supported",
    "unexpected GPS coordinate values",
    "unknown TIFF field type; discarding",
};

// A known text has to fill the rest of the line or be followed by " (" and a detail. "t: field
// type mismatch (X)" passes, while "t: field type mismatches" fails on the two characters after
// the text.
bool knownmessage(const std::string &line) {
    if (line.rfind("t: ", 0) != 0) return false;
    const std::string msg = line.substr(3);
    for (const char *m : kMessages) {
        const size_t n = strlen(m);
        if (msg.compare(0, n, m) == 0 && (msg.size() == n || msg.compare(n, 2, " (") == 0))
            return true;
    }
    return false;
}

// The first Exif block of a JPEG byte string made by the fixture builder.
Bytes firstblock(const Bytes &jpeg) {
    // The first two bytes are the start-of-image marker, which has no length field, so the walk
    // over the segments begins after them.
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
        // A segment's length is big-endian and counts its own two bytes but not the marker. With
        // length 16 the payload is the 14 bytes from pos + 4, and the next marker stands at pos +
        // 18.
        const size_t len = size_t{jpeg[pos + 2]} << 8 | jpeg[pos + 3];
        if (jpeg[pos + 1] == 0xE1 && pos + 2 + len <= jpeg.size() &&
            memcmp(jpeg.data() + pos + 4, "Exif\0\0", 6) == 0)
            return Bytes(jpeg.begin() + pos + 4, jpeg.begin() + pos + 2 + len);
        pos += 2 + len;
    }
    return {};
}

// A parse that yields no result is an accepted outcome for damaged data; the list and the messages
// are checked only when there is one.
void damagedparse(const Bytes &block, const std::string &what) {
    fx::Parsed r = fx::parse(block);
    if (!r.ps) return;
    size_t n = 0;
    for (const proprec *p : r.all()) {
        // The count is compared at each step, so a list that loops back on itself ends in a
        // failure instead of running for ever. The comparison after the loop catches the opposite
        // case, a list with fewer properties than were recorded.
        ASSERT_LE(++n, r.ps->records) << what << ": the list runs on";
        ASSERT_NE(p->name, nullptr) << what;
        if (p->text) {
            EXPECT_EQ(p->text->find('\0'), std::string::npos) << what << ": " << p->name;
        }
    }
    EXPECT_EQ(n, r.ps->records) << what;
    for (const std::string &line : fx::splitlines(r.err))
        EXPECT_TRUE(knownmessage(line)) << what << ": " << line;
}

TEST(MakerDamage, EveryLayoutSurvivesCutsAndChangedBytes) {
    int notes = 0;
    for (const fx::Seed &seed : fx::pictures()) {
        const Bytes block = firstblock(seed.bytes);
        fx::Parsed clean = fx::parse(block);
        const proprec *note = clean.ps ? clean.find(tags, 0x927C) : nullptr;
        if (!note) continue;
        SCOPED_TRACE(seed.name);
        notes++;
        // The entry's offset counts from the TIFF header, which follows the six bytes "Exif\0\0"
        // at the start of the block.
        const size_t start = 6 + note->rawval;
        // The stored count may reach beyond the block, so the range to damage ends at whichever
        // comes first.
        const size_t end = std::min(block.size(), start + note->count);
        ASSERT_LT(start, end);
        // With start at 100 the cuts fall at 100, 101 and so on to 148, then at 153, 158 and
        // onwards. The first keeps nothing of the note.
        for (size_t cut = start; cut < end; cut += cut < start + 48 ? 1 : 5)
            damagedparse(Bytes(block.begin(), block.begin() + cut), "cut at " + std::to_string(cut));
        for (size_t at = start; at < end; at++)
            for (uint8_t mask : {uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x01}}) {
                // Each change starts from a fresh copy, so one byte is wrong at a time. A 0x02
                // becomes 0xFD, 0x82 or 0x03: all bits turned, a large value, or a close
                // neighbour.
                Bytes b = block;
                b[at] ^= mask;
                damagedparse(b, "byte " + std::to_string(at) + " ^ " + std::to_string(mask));
            }
    }
    // Every maker of the table has a layout among the pictures.
    EXPECT_GE(notes, 20);
}

}  // namespace
