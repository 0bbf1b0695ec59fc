// exifscan on blocks built in code: the TIFF header, IFD reading and the
// decoding queue, and the decoding of single tags into property records.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exif.h"
#include "fixture.h"

namespace {

using fx::Bytes;

// A tag the standard table does not list: decoded by the generic rules only,
// with no type or count expectations.
constexpr uint16_t kFree = 0x0300;

// Keeps the scanned bytes and the result together. Moving a Scan moves the vector's heap buffer
// along with it, so pointers from the propset into the block stay valid when scan() returns by
// value. The members are destroyed in reverse order, so ps goes before the bytes it points into.
struct Scan {
    std::vector<unsigned char> block;  // the propset points into it
    std::unique_ptr<propset> ps;
    std::string err;

    // Walks the linked list in its own order, which is the order of decoding. Without a propset
    // the result is empty. The pointers are borrowed from the list and must not be used after ps
    // is released.
    std::vector<proprec *> all() const {
        std::vector<proprec *> v;
        for (proprec *p = ps ? ps->props : nullptr; p; p = p->next) v.push_back(p);
        return v;
    }
    // The table is part of the key because numbers repeat between tables: 0x0001 belongs to the
    // Interoperability IFD under tags and to GPSLatitudeRef under gpstags. A null result means no
    // record or no propset.
    proprec *find(uint16_t tag, const tagdef *table = tags) const {
        return ps ? findprop(ps->props, table, tag) : nullptr;
    }
    // Each comparison adds 0 or 1. Tables are compared by address, so a record with the same
    // number from another table does not count.
    size_t countof(uint16_t tag, const tagdef *table = tags) const {
        size_t n = 0;
        for (proprec *p : all()) n += p->tagnum == tag && p->table == table;
        return n;
    }
};

// Runs exifscan on an exactly sized heap copy, collecting standard error.
Scan scan(const Bytes &block, int mkrflag = 1) {
    Scan s;
    // The copy must be in place before exifscan runs, since the propset keeps pointers into
    // s.block; refilling the vector afterwards could leave them dangling.
    s.block.assign(block.begin(), block.end());
    testing::internal::CaptureStderr();
    s.ps = exifscan(s.block.data(), s.block.size(), mkrflag);
    // Ends the capture started above. GoogleTest allows one capture of standard error at a time,
    // so a test must not call scan() while it holds one of its own.
    s.err = testing::internal::GetCapturedStderr();
    return s;
}
// Takes a builder directly: fx::exif puts the six identifier bytes before the built TIFF data.
// Offsets in the TIFF data therefore lie 6 lower than positions in the block.
Scan scan(const fx::Tiff &t, int mkrflag = 1) { return scan(fx::exif(t), mkrflag); }

// Overwrites two bytes of a finished block in the given byte order: the value 2 becomes 00 02 in
// "MM" data and 02 00 in "II" data. The casts drop higher bits, and at() throws if the position is
// outside the block.
void put16(Bytes &b, size_t pos, uint32_t v, bool big) {
    b.at(pos) = uint8_t(big ? v >> 8 : v);
    b.at(pos + 1) = uint8_t(big ? v : v >> 8);
}

std::string order(bool big) { return big ? "MM" : "II"; }

// A UserComment value: the 8-byte character code, then the body.
Bytes comment(const std::string &code8, const std::string &body) {
    Bytes b(code8.begin(), code8.end());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}


// Sets the two globals the scanner reads, so that a test does not depend on what ran before it.
// Tests of the trace switch debug on themselves.
class ScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This name is the "t: " in front of each expected message below.
        progname = "t";
        debug = 0;
    }
    // Runs even when an ASSERT leaves the test early, so a trace switched on in one test cannot
    // fill the output of the next.
    void TearDown() override { debug = 0; }
};

// ---------------------------------------------------------------------------
// Header.

TEST_F(ScanTest, ReadsBothByteOrders) {
    for (bool big : {true, false}) {
        SCOPED_TRACE(order(big));
        fx::Tiff t(big);
        t.shorts(0, 0x0112, {6});
        t.ascii(0, 0x0110, "Model S");
        Bytes block = fx::exif(t);
        const Bytes head = big ? Bytes{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8}
                               : Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0};
        ASSERT_EQ(Bytes(block.begin(), block.begin() + 14), head);

        Scan s = scan(block);
        ASSERT_TRUE(s.ps);
        EXPECT_EQ(s.err, "");
        EXPECT_EQ(s.ps->tiff.bigendian, big ? 1 : 0);
        EXPECT_EQ(s.ps->tiff.tiffstart(), s.block.data() + 6);
        EXPECT_EQ(s.ps->tiff.dataend, s.block.data() + s.block.size());
        EXPECT_EQ(s.ps->mkrid, 0);
        EXPECT_EQ(s.ps->exifmajor, 0);
        EXPECT_EQ(s.ps->exifminor, 0);
        EXPECT_EQ(s.ps->model, nullptr);
        std::vector<proprec *> props = s.all();
        ASSERT_EQ(props.size(), 2u);
        EXPECT_EQ(props[0]->tagnum, 0x0112);
        EXPECT_EQ(props[0]->rawval, 6u);
        EXPECT_EQ(props[0]->text, "Right-Hand, Top");
        EXPECT_EQ(props[1]->tagnum, 0x0110);
        EXPECT_EQ(props[1]->text, "Model S");
        // The Model value lies right after IFD0, which starts at offset 8.
        EXPECT_EQ(props[1]->rawval, 8u + 2 + 2 * 12 + 4);
        for (proprec *p : props) {
            EXPECT_EQ(p->ifdno, 0);
            EXPECT_EQ(p->parent, nullptr);
            EXPECT_EQ(p->table, tags);
        }
    }
}

// Each block carries the right identifier, so it is taken as Exif data and a bad header has to be
// reported. That differs from a wrong identifier, which is passed over without a message.
TEST_F(ScanTest, InvalidTiffHeaderIsReported) {
    struct Case {
        const char *what;
        std::function<Bytes()> make;
    };
    const std::vector<Case> cases = {
        {"IM", [] {
             Bytes b = fx::exif(fx::Tiff(true));
             // Position 6 is the first byte after the identifier. Changing one of the two letters
             // gives the mixed mark "IM", which is neither byte order.
             b[6] = 'I';
             return b;
         }},
        {"mm", [] {
             Bytes b = fx::exif(fx::Tiff(true));
             b[6] = b[7] = 'm';
             return b;
         }},
        {"MM 43", [] { return fx::exif(fx::Tiff(true).magic(43)); }},
        {"II 43", [] { return fx::exif(fx::Tiff(false).magic(43)); }},
        {"II 42 stored big-endian", [] { return fx::exif(fx::Tiff(false).magic(0x2A00)); }},
        {"MM 0", [] { return fx::exif(fx::Tiff(true).magic(0)); }},
    };
    // The little-endian case with 0x2A00 stores the bytes 00 2A, which would be 42 if read the
    // other way round. It shows that the magic number is read in the order the mark announces.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scan s = scan(c.make());
        EXPECT_FALSE(s.ps);
        EXPECT_EQ(s.err, "t: invalid TIFF header\n");
    }
}

// A block with another identifier is simply not Exif data, so there is neither a result nor a
// message. XMP packets, for one, start with the longer identifier in the list.
TEST_F(ScanTest, OtherIdentifiersAreIgnoredSilently) {
    // The data behind the identifier is well formed, so the identifier alone decides the outcome.
    Bytes tiff = fx::Tiff(false).shorts(0, 0x0112, {1}).build();
    // The lengths are given because the strings contain NULs, at which a plain conversion from the
    // literal would stop. The 29 covers the 28 visible characters and the closing NUL.
    const std::vector<std::string> idents = {
        std::string("Exif\0\1", 6),
        std::string("exif\0\0", 6),
        std::string("Exif  ", 6),
        std::string("http://ns.adobe.com/xap/1.0/\0", 29),
        std::string("\0\0\0\0\0\0", 6),
    };
    for (const std::string &id : idents) {
        Bytes b(id.begin(), id.end());
        b.insert(b.end(), tiff.begin(), tiff.end());
        Scan s = scan(b);
        EXPECT_FALSE(s.ps) << id;
        EXPECT_EQ(s.err, "") << id;
    }
}

// Every prefix shorter than identifier + TIFF header, each in a heap block of
// exactly its size, so that a read past it is caught by the address checker.
TEST_F(ScanTest, BlocksShorterThan14BytesAreIgnoredSilently) {
    for (bool big : {false, true}) {
        Bytes full = fx::exif(fx::Tiff(big).shorts(0, 0x0112, {1}));
        // 14 is the six-byte identifier plus the eight-byte TIFF header. Lengths 6 to 13 hold a
        // complete identifier but a cut header and must stay silent too.
        for (size_t n = 0; n < 14; n++) {
            SCOPED_TRACE(testing::Message() << order(big) << " length " << n);
            // With length 0, new[] still gives a non-null pointer, which the data() of an empty
            // vector need not do. The exact size leaves no spare bytes that could hide a read past
            // the end.
            std::unique_ptr<unsigned char[]> heap(new unsigned char[n]);
            std::copy(full.begin(), full.begin() + n, heap.get());
            testing::internal::CaptureStderr();
            std::unique_ptr<propset> ps = exifscan(heap.get(), n, 1);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_FALSE(ps);
        }
    }
}

TEST_F(ScanTest, UnreadableIfd0IsReported) {
    for (bool big : {false, true}) {
        fx::Tiff t(big);
        t.shorts(0, 0x0112, {1});
        // The size without the identifier, because IFD offsets count from the TIFF header. Here it
        // is 8 + 2 + 12 + 4 = 26, so the offset L - 1 is 25 and leaves one byte where the entry
        // count needs two.
        const uint32_t L = static_cast<uint32_t>(t.build().size());
        struct Case {
            const char *what;
            uint32_t offset;
        };
        // The offsets near 2^32 are there for the bounds check: 0xFFFFFFFE plus the two bytes of
        // the entry count is 0 in 32 bits, so a check that adds first would accept it.
        const std::vector<Case> cases = {
            {"one byte before the end", L - 1},
            {"at the end", L},
            {"past the end", L + 100},
            {"16 below 2^32", 0xFFFFFFF0u},
            {"2^32 - 1", 0xFFFFFFFFu},
            {"2^32 - 2", 0xFFFFFFFEu},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << order(big) << " " << c.what);
            // Works on a copy, so that each case changes the offset of the same unspoiled builder.
            fx::Tiff moved = t;
            moved.ifd0offset(c.offset);
            Scan s = scan(moved);
            EXPECT_FALSE(s.ps);
            EXPECT_EQ(s.err, "t: invalid Exif format (couldn't read IFD0)\n");
        }
    }
}

TEST_F(ScanTest, Ifd0EntriesOutsideTheDataAreReported) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        // The block has one real entry. Position 14 is the entry count: 6 for the identifier and 8
        // for the header. After it come 12 bytes of entry and 4 of next-IFD offset, 16 in all,
        // while a count of 2 asks for 24.
        Bytes b = fx::exif(fx::Tiff(big).shorts(0, 0x0112, {1}));
        // One entry more than the data holds.
        put16(b, 14, 2, big);
        Scan s = scan(b);
        EXPECT_FALSE(s.ps);
        EXPECT_EQ(s.err, "t: invalid Exif format (couldn't read IFD0)\n");
    }
}

// IFD0 as the last thing in the data, its entries ending exactly at the end:
// it is read, and the missing next-IFD offset counts as 0.
TEST_F(ScanTest, Ifd0EndingExactlyAtTheEndIsRead) {
    for (bool big : {false, true}) {
        Bytes full = fx::exif(fx::Tiff(big).shorts(0, 0x0112, {3}).shorts(0, 0x0115, {3}));
        // Makes sure that nothing follows the next-IFD offset: 44 bytes, of which the last four
        // are that offset. The cuts below rely on this layout.
        ASSERT_EQ(full.size(), 6u + 8 + 2 + 24 + 4);
        // Cutting 4 removes the next-IFD offset completely; 2 and 1 leave a part of it, which must
        // not be read as an offset.
        for (size_t cut : {4, 2, 1}) {
            SCOPED_TRACE(testing::Message() << order(big) << " cut " << cut);
            Scan s = scan(Bytes(full.begin(), full.end() - cut));
            ASSERT_TRUE(s.ps);
            EXPECT_EQ(s.err, "");
            std::vector<proprec *> props = s.all();
            ASSERT_EQ(props.size(), 2u);
            EXPECT_EQ(props[0]->text, "Bottom, Right-Hand");
            EXPECT_EQ(props[1]->rawval, 3u);
        }
        // One byte less and the last entry is no longer whole.
        Scan s = scan(Bytes(full.begin(), full.end() - 5));
        EXPECT_FALSE(s.ps);
        EXPECT_EQ(s.err, "t: invalid Exif format (couldn't read IFD0)\n");
    }
}

// An entry count of 0 does not end the chain: the next-IFD offset then follows the count directly,
// at offset 10, and is used as usual.
TEST_F(ScanTest, Ifd0WithNoEntriesIsReadAndItsNextFollowed) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        fx::Tiff t(big);
        int ifd1 = t.addifd();
        t.next(0, ifd1);
        t.shorts(ifd1, 0x0112, {6});
        Scan s = scan(t);
        ASSERT_TRUE(s.ps);
        EXPECT_EQ(s.err, "");
        std::vector<proprec *> props = s.all();
        ASSERT_EQ(props.size(), 1u);
        EXPECT_EQ(props[0]->tagnum, 0x0112);
        // The empty IFD0 has used up number 0, although it left no record.
        EXPECT_EQ(props[0]->ifdno, 1);
    }
}

// A count of 0 in the last two bytes of the data is an empty IFD0: a result
// without records, no message.
TEST_F(ScanTest, EmptyIfd0AtTheEndGivesAnEmptyResult) {
    fx::Tiff t(false);
    t.shorts(0, 0x0112, {1});
    // With 26 bytes of data, L - 2 is 24. The count is read from bytes 24 and 25, both 0, and ends
    // exactly at the end of the data. There is no room for a next-IFD offset after it.
    const uint32_t L = static_cast<uint32_t>(t.build().size());
    t.ifd0offset(L - 2);  // the high half of IFD0's zero next-IFD offset
    Scan s = scan(t);
    ASSERT_TRUE(s.ps);
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.ps->props, nullptr);
}

// A bad next-IFD offset costs nothing but the rest of the chain. IFD0 is kept and no message is
// written, unlike a bad offset to IFD0 itself, which leaves no result at all.
TEST_F(ScanTest, NextIfdOffsetsOutsideTheDataEndTheChain) {
    for (bool big : {false, true}) {
        fx::Tiff base(big);
        base.shorts(0, 0x0112, {1});
        const uint32_t L = static_cast<uint32_t>(base.build().size());
        // With 26 bytes of data, L - 1 leaves one byte of an entry count and L leaves none. The
        // three large values test for wrap-around at 2^32.
        for (uint32_t next : {0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFFEu, L - 1, L, L + 1000}) {
            SCOPED_TRACE(testing::Message() << order(big) << " next " << next);
            fx::Tiff t = base;
            // Writes the offset as given, where next() takes the index of an IFD and works the
            // offset out.
            t.nextraw(0, next);
            Scan s = scan(t);
            ASSERT_TRUE(s.ps);
            EXPECT_EQ(s.err, "");
            ASSERT_EQ(s.all().size(), 1u);
            EXPECT_EQ(s.all()[0]->tagnum, 0x0112);
        }
    }
}

// IFD0 and IFD1 in the chain, then the sub-IFDs in the order their pointers
// are decoded.
TEST_F(ScanTest, IfdsAreNumberedInQueueOrder) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        fx::Tiff t(big);
        int ifd1 = t.addifd();
        int exif = t.addifd();
        int gps = t.addifd();
        int gps2 = t.addifd();
        int interop = t.addifd();
        int interop2 = t.addifd();
        int afterexif = t.addifd();
        // The links are made with IFD indices from addifd(), which need not agree with the numbers
        // the scanner gives later. The expected numbers come from the order of decoding.
        t.next(0, ifd1);
        t.shorts(0, 0x0112, {1});
        t.pointer(0, 0x8769, exif);
        t.pointer(0, 0x8825, gps);
        t.shorts(ifd1, 0x0103, {6});
        t.shorts(exif, 0x8822, {2});
        t.pointer(exif, 0xA005, interop);
        t.next(exif, afterexif);  // the Exif pointer reads one IFD only
        t.shorts(afterexif, 0x0128, {2});
        t.bytes(gps, 0x0005, {0});
        t.next(gps, gps2);  // GPS and Interoperability pointers read chains
        t.bytes(gps2, 0x0005, {1});
        t.asciiraw(interop, 0x0001, "R98");
        t.next(interop, interop2);
        t.shorts(interop2, 0x0112, {8});

        Scan s = scan(t);
        ASSERT_TRUE(s.ps);
        EXPECT_EQ(s.err, "");
        struct Want {
            uint16_t tag;
            const tagdef *table;
            int ifdno;
            uint16_t parenttag;  // 0: no parent
        };
        // IFD0 and IFD1 take 0 and 1. Decoding IFD0 queues the Exif IFD as 2 and the GPS chain as
        // 3 and 4. The Interoperability pointer is met later, while IFD 2 is decoded, so its chain
        // gets 5 and 6. Just the first IFD of a pointer's chain has a parent; 4 and 6 have none.
        const std::vector<Want> want = {
            {0x0112, tags, 0, 0},       {0x8769, tags, 0, 0},      {0x8825, tags, 0, 0},
            {0x0103, tags, 1, 0},       {0x8822, tags, 2, 0x8769}, {0xA005, tags, 2, 0x8769},
            {0x0005, gpstags, 3, 0x8825}, {0x0005, gpstags, 4, 0},
            {0x0001, tags, 5, 0xA005},  {0x0112, tags, 6, 0},
        };
        std::vector<proprec *> props = s.all();
        ASSERT_EQ(props.size(), want.size());
        for (size_t i = 0; i < want.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(props[i]->tagnum, want[i].tag);
            EXPECT_EQ(props[i]->table, want[i].table);
            EXPECT_EQ(props[i]->ifdno, want[i].ifdno);
            if (want[i].parenttag) {
                // An ASSERT, because the next lines dereference the parent.
                ASSERT_NE(props[i]->parent, nullptr);
                EXPECT_EQ(props[i]->parent->tagnum, want[i].parenttag);
                EXPECT_EQ(props[i]->parent->table, tags);
            } else {
                EXPECT_EQ(props[i]->parent, nullptr);
            }
        }
        // Followed pointers keep no text.
        EXPECT_FALSE(props[1]->text);
        EXPECT_FALSE(props[2]->text);
        EXPECT_FALSE(props[5]->text);
        // The raw value of a followed pointer remains the offset it was read with, even though the
        // record has no text.
        EXPECT_EQ(props[1]->rawval, t.ifdoffset(exif));
        // The IFD after the Exif IFD in its chain is never read.
        EXPECT_EQ(s.find(0x0128), nullptr);
    }
}

TEST_F(ScanTest, NextIfdChainLoopsEnd) {
    // Each case links the same two one-entry IFDs differently. The number of records shows how
    // many of them were decoded, since an IFD met a second time must add nothing.
    struct Case {
        const char *what;
        std::function<void(fx::Tiff &, int ifd1)> link;
        size_t records;
    };
    // In the second case IFD1 is built but no link leads to it, so one record is left.
    const std::vector<Case> cases = {
        {"IFD0 -> IFD1 -> IFD0", [](fx::Tiff &t, int i1) { t.next(0, i1).next(i1, 0); }, 2},
        {"IFD0 -> IFD0", [](fx::Tiff &t, int) { t.next(0, 0); }, 1},
        {"IFD0 -> IFD1 -> IFD1", [](fx::Tiff &t, int i1) { t.next(0, i1).next(i1, i1); }, 2},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << order(big) << " " << c.what);
            fx::Tiff t(big);
            int ifd1 = t.addifd();
            t.shorts(0, 0x0112, {1});
            t.shorts(ifd1, 0x0103, {6});
            c.link(t, ifd1);
            Scan s = scan(t);
            ASSERT_TRUE(s.ps);
            EXPECT_EQ(s.err, "");
            std::vector<proprec *> props = s.all();
            ASSERT_EQ(props.size(), c.records);
            EXPECT_EQ(props[0]->ifdno, 0);
            if (c.records == 2) {
                EXPECT_EQ(props[1]->ifdno, 1);
            }
        }
}

TEST_F(ScanTest, PointerInsideTheIfdItPointsToIsReported) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        fx::Tiff t(big);
        int exif = t.addifd();
        t.pointer(0, 0x8769, exif);
        t.shorts(exif, 0x8822, {2});
        // The entry sits in the IFD that a tag of the same number led to. The parent record has
        // this number too, and that is how the reference to itself is recognised.
        t.pointer(exif, 0x8769, exif);
        Scan s = scan(t);
        ASSERT_TRUE(s.ps);
        EXPECT_EQ(s.err, "t: IFD tag refers to itself (ExifOffset)\n");
        // The message does not stop the scan: the list holds the pointer in IFD0, the exposure
        // program and then the refused pointer, which is recorded but not followed.
        std::vector<proprec *> props = s.all();
        ASSERT_EQ(props.size(), 3u);
        EXPECT_EQ(props[2]->tagnum, 0x8769);
        EXPECT_EQ(props[2]->ifdno, 1);
        EXPECT_FALSE(props[2]->text);  // a LONG gets no generic text
        EXPECT_EQ(props[2]->rawval, t.ifdoffset(exif));
    }
}

TEST_F(ScanTest, GpsPointerInsideTheGpsIfdIsReportedByItsGpsName) {
    fx::Tiff t(false);
    int gps = t.addifd();
    // The pointer in IFD0 is looked up in the standard table, while the one inside the GPS IFD is
    // looked up in the GPS table. The latter has no row for it, so the message names the end row.
    t.pointer(0, 0x8825, gps);
    t.bytes(gps, 0x0005, {0});
    t.pointer(gps, 0x8825, gps);
    Scan s = scan(t);
    ASSERT_TRUE(s.ps);
    // The GPS table does not list 0x8825.
    EXPECT_EQ(s.err, "t: IFD tag refers to itself (Unknown)\n");
    EXPECT_EQ(s.all().size(), 3u);
}

TEST_F(ScanTest, LongerPointerLoopsEndSilently) {
    struct Case {
        const char *what;
        std::function<void(fx::Tiff &, int exif, int interop)> link;
        // The ifdno of each record, one number per entry, so the list shows both the order of
        // decoding and that no IFD was decoded twice.
        std::vector<int> ifdnos;  // of the records in list order
        std::string err = "";
    };
    // In the first case IFD0 gives one record, the Exif IFD two and the Interoperability IFD two,
    // hence 0, 1, 1, 2, 2. The last pointer leads back to a decoded IFD and adds nothing. It
    // causes no message, because its parent is the Interoperability pointer and not another Exif
    // pointer.
    const std::vector<Case> cases = {
        {"Exif -> Interop -> Exif",
         [](fx::Tiff &t, int exif, int interop) {
             t.pointer(0, 0x8769, exif);
             t.pointer(exif, 0xA005, interop);
             t.pointer(interop, 0x8769, exif);
         },
         {0, 1, 1, 2, 2}},
        // An Exif pointer inside the Exif IFD counts as pointing to itself,
        // whatever its offset.
        {"Exif -> IFD0",
         [](fx::Tiff &t, int exif, int) {
             t.pointer(0, 0x8769, exif);
             t.pointer(exif, 0x8769, 0);
         },
         {0, 1, 1}, "t: IFD tag refers to itself (ExifOffset)\n"},
        {"Exif -> Interop -> IFD0",
         [](fx::Tiff &t, int exif, int interop) {
             t.pointer(0, 0x8769, exif);
             t.pointer(exif, 0xA005, interop);
             t.pointer(interop, 0x8769, 0);
         },
         {0, 1, 1, 2, 2}},
        // IFD0 has no parent, so its pointer to itself is followed, and
        // the IFD already decoded is not decoded again.
        {"IFD0 -> IFD0",
         [](fx::Tiff &t, int, int) { t.pointer(0, 0x8769, 0); },
         {0}},
        {"Interop -> Interop chain",
         [](fx::Tiff &t, int exif, int interop) {
             t.pointer(0, 0x8769, exif);
             t.pointer(exif, 0xA005, interop);
             t.next(interop, interop);
         },
         {0, 1, 1, 2}},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << order(big) << " " << c.what);
            fx::Tiff t(big);
            int exif = t.addifd();
            int interop = t.addifd();
            // Each sub-IFD gets an entry of its own before it is linked, so a repeated decoding
            // would show as an extra record.
            t.shorts(exif, 0x8822, {2});
            t.asciiraw(interop, 0x0001, "R98");
            c.link(t, exif, interop);
            Scan s = scan(t);
            ASSERT_TRUE(s.ps);
            std::vector<int> got;
            for (proprec *p : s.all()) got.push_back(p->ifdno);
            EXPECT_EQ(got, c.ifdnos);
            EXPECT_EQ(s.err, c.err);
            // The count is 0 in the case where IFD0 points to itself, as nothing leads to the Exif
            // IFD there, and 1 in the others.
            EXPECT_LE(s.countof(0x8822), 1u);
        }
}

TEST_F(ScanTest, SubIfdPointersOutsideTheData) {
    // The pointer cannot be followed, but its record stays in the list with the raw offset and
    // without text. The GPS and Exif pointers report this; the Interoperability pointer says
    // nothing.
    struct Case {
        uint16_t tag;
        uint32_t offset;  // 0: one byte before the end
        const char *err;
    };
    const std::vector<Case> cases = {
        {0x8825, 0x10000, "t: invalid Exif format: IFD length mismatch (GPSInfo)\n"},
        {0x8825, 0xFFFFFFFF, "t: invalid Exif format: IFD length mismatch (GPSInfo)\n"},
        {0x8825, 0, "t: invalid Exif format: IFD length mismatch (GPSInfo)\n"},
        {0x8769, 0x10000, "t: invalid Exif format: IFD length mismatch (ExifOffset)\n"},
        {0x8769, 0xFFFFFFFE, "t: invalid Exif format: IFD length mismatch (ExifOffset)\n"},
        {0xA005, 0x10000, ""},
        {0xA005, 0xFFFFFFFF, ""},
        {0xA005, 0, ""},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << order(big) << " tag " << std::hex << c.tag << " "
                                            << c.offset);
            fx::Tiff t(big);
            t.shorts(0, 0x0112, {1});
            t.rawentry(0, c.tag, 4, 1, c.offset);
            const uint32_t L = static_cast<uint32_t>(t.build().size());
            // The last valid offset is known only after building. The size does not depend on the
            // offset stored, so the data is built once to measure it and again with the final
            // value: two entries make 8 + 2 + 24 + 4 = 38 bytes, and the pointer becomes 37.
            if (c.offset == 0) {
                t = fx::Tiff(big);
                t.shorts(0, 0x0112, {1});
                t.rawentry(0, c.tag, 4, 1, L - 1);
            }
            Scan s = scan(t);
            ASSERT_TRUE(s.ps);
            EXPECT_EQ(s.err, c.err);
            std::vector<proprec *> props = s.all();
            ASSERT_EQ(props.size(), 2u);
            EXPECT_EQ(props[1]->tagnum, c.tag);
            EXPECT_FALSE(props[1]->text);
            EXPECT_EQ(props[1]->rawval, c.offset ? c.offset : L - 1);
        }
}

// ---------------------------------------------------------------------------
// Tag decoding: raw fields.

TEST_F(ScanTest, RawvalOfShortsIsTheirFirstTwoBytes) {
    // The value is given as the four bytes of the field in file order, so that the two unused
    // bytes of a single SHORT can hold junk.
    struct Case {
        uint16_t type;
        uint32_t count;
        Bytes field;  // file order
        bool big;
        uint32_t rawval;
    };
    // For types 3 and 8 with a count below 2, the first two bytes are read alone: 00 06 AB CD
    // gives 6 in "MM" data. Otherwise the four bytes form one number, so 00 06 00 00 as a LONG
    // gives 0x00060000, which is 393216, and two SHORTs 6 and 7 give 0x00060007.
    const std::vector<Case> cases = {
        {3, 1, {0x00, 0x06, 0x00, 0x00}, true, 6},
        {3, 1, {0x00, 0x06, 0xAB, 0xCD}, true, 6},
        {3, 1, {0x06, 0x00, 0xAB, 0xCD}, false, 6},
        {3, 0, {0x00, 0x06, 0x01, 0x02}, true, 6},
        {8, 1, {0xFF, 0xFE, 0x12, 0x34}, true, 65534},  // not sign-extended
        {8, 1, {0xFE, 0xFF, 0x12, 0x34}, false, 65534},
        {3, 2, {0x00, 0x06, 0x00, 0x07}, true, 0x00060007},
        {3, 2, {0x06, 0x00, 0x07, 0x00}, false, 0x00070006},
        {4, 1, {0x00, 0x06, 0x00, 0x00}, true, 393216},
        {1, 1, {0x00, 0x06, 0x00, 0x00}, true, 393216},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << order(c.big) << " type " << c.type << " count "
                                        << c.count);
        fx::Tiff t(c.big);
        t.entry(0, kFree, c.type, c.count, c.field);
        Scan s = scan(t);
        ASSERT_TRUE(s.ps);
        ASSERT_EQ(s.all().size(), 1u);
        proprec *p = s.all()[0];
        EXPECT_EQ(p->tagnum, kFree);
        EXPECT_EQ(p->ftype, c.type);
        EXPECT_EQ(p->count, c.count);
        EXPECT_EQ(p->rawval, c.rawval);
        EXPECT_EQ(s.err, "");
    }
}

TEST_F(ScanTest, UnknownFieldTypesAreDiscarded) {
    // TIFF defines the field types 1 to 12, so these are the values just outside and the largest
    // possible one.
    for (uint16_t type : {0, 13, 0xFFFF}) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << order(big) << " type " << type);
            fx::Tiff t(big);
            t.shorts(0, 0x0112, {1});
            t.entry(0, 0x0100, type, 1, {1, 2, 3, 4});
            t.entry(0, kFree, type, 1, {1, 2, 3, 4});
            t.shorts(0, 0x0115, {3});
            Scan s = scan(t);
            ASSERT_TRUE(s.ps);
            EXPECT_EQ(s.err,
                      "t: unknown TIFF field type; discarding (ImageWidth)\n"
                      "t: unknown TIFF field type; discarding (Unknown)\n");
            // The discarded entries leave no record, and the entry after them is still decoded:
            // skipping one does not disturb the position of the next.
            std::vector<proprec *> props = s.all();
            ASSERT_EQ(props.size(), 2u);
            EXPECT_EQ(props[0]->tagnum, 0x0112);
            EXPECT_EQ(props[1]->tagnum, 0x0115);
        }
    }
}

TEST_F(ScanTest, TagRowsNameTheRecords) {
    fx::Tiff t(true);
    t.ascii(0, 0x010F, "Canon");
    // Neither kFree nor 0xFFFF has a row with a meaning. The search for both ends on the last row,
    // whose tag is 0xFFFF, and the records take its name and level.
    t.shorts(0, kFree, {1});
    t.shorts(0, 0xFFFF, {1});
    t.rationals(0, 0x9205, {{5, 1}});
    Scan s = scan(t);
    ASSERT_TRUE(s.ps);
    std::vector<proprec *> props = s.all();
    ASSERT_EQ(props.size(), 4u);
    EXPECT_STREQ(props[0]->name, "Make");
    EXPECT_STREQ(props[0]->descr, "Equipment Make");
    EXPECT_EQ(props[0]->level, LEVEL_CAMERA);
    for (proprec *p : {props[1], props[2]}) {
        EXPECT_STREQ(p->name, "Unknown");
        EXPECT_EQ(p->descr, nullptr);
        EXPECT_EQ(p->level, LEVEL_UNKNOWN);
        EXPECT_EQ(p->table, tags);
    }
    EXPECT_STREQ(props[3]->name, "MaxApertureValue");
    EXPECT_STREQ(props[3]->descr, "Maximum Lens Aperture");
    EXPECT_EQ(props[3]->level, LEVEL_LENS);
}

// ---------------------------------------------------------------------------
// Tag decoding: generic texts, one entry each, in both byte orders.

struct TextCase {
    // Lets a whole decoding test be one row: an entry to add, the text expected and the messages
    // expected. checktexts() runs each row in both byte orders.
    const char *what;
    std::function<void(fx::Tiff &)> add;  // adds one entry to IFD0
    // No value means that the decoder set no text at all. That is a different outcome from an
    // empty string, which it does set for some tags.
    std::optional<std::string> text;
    // Compared with everything written to standard error, so a row without messages also checks
    // that there were none.
    std::string err = "";
    const char *bigtext = nullptr;  // the text in "MM" data when it differs
};

void checktexts(const std::vector<TextCase> &cases) {
    for (bool big : {false, true})
        for (const TextCase &c : cases) {
            SCOPED_TRACE(testing::Message() << order(big) << " " << c.what);
            fx::Tiff t(big);
            c.add(t);
            Scan s = scan(t);
            ASSERT_TRUE(s.ps);
            // Makes the [0] below valid and shows that the entry was neither dropped nor recorded
            // twice.
            ASSERT_EQ(s.all().size(), 1u);
            // bigtext replaces the expectation in "MM" data only when a row gives one; a null
            // pointer stands for the same text in both orders.
            EXPECT_EQ(s.all()[0]->text, big && c.bigtext ? c.bigtext : c.text);
            EXPECT_EQ(s.err, c.err);
        }
}

// Builds the bytes of n equal 16-bit values in the builder's own byte order, for entry(), which
// takes the value as raw bytes.
Bytes repeat16(fx::Tiff &t, uint16_t v, size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; i++) {
        Bytes e = t.u16(v);
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}

TEST_F(ScanTest, ShortArrayTexts) {
    // Arrays of three to eight elements get a text; one, two and nine get none. Eight times -32768
    // is the longest text: 8 numbers of 6 characters and 7 separators of 2 make 62. The count
    // 0x80000004 is negative as a signed 32-bit number, and its size in bytes wraps to 8, which
    // would seem to fit.
    checktexts({
        {"three 8s", [](fx::Tiff &t) { t.shorts(0, kFree, {8, 8, 8}); }, "8, 8, 8"},
        {"one", [](fx::Tiff &t) { t.shorts(0, kFree, {8}); }, std::nullopt},
        {"two", [](fx::Tiff &t) { t.shorts(0, kFree, {8, 8}); }, std::nullopt},
        {"eight", [](fx::Tiff &t) { t.shorts(0, kFree, {1, 2, 3, 4, 5, 6, 7, 8}); },
         "1, 2, 3, 4, 5, 6, 7, 8"},
        {"nine", [](fx::Tiff &t) { t.shorts(0, kFree, {1, 2, 3, 4, 5, 6, 7, 8, 9}); },
         std::nullopt},
        {"unsigned", [](fx::Tiff &t) { t.shorts(0, kFree, {65535, 0, 1}); }, "65535, 0, 1"},
        {"sshort -32768 x8", [](fx::Tiff &t) { t.entry(0, kFree, 8, 8, repeat16(t, 0x8000, 8)); },
         "-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768"},
        {"sshort signs", [](fx::Tiff &t) { t.shorts(0, kFree, {0xFFFF, 0, 1}, 8); }, "-1, 0, 1"},
        {"sshort nine", [](fx::Tiff &t) { t.entry(0, kFree, 8, 9, repeat16(t, 1, 9)); },
         std::nullopt},
        {"out of range", [](fx::Tiff &t) { t.rawentry(0, kFree, 3, 3, 0xFFFFFFF0); },
         std::nullopt},
        {"count near 2^31", [](fx::Tiff &t) { t.rawentry(0, kFree, 3, 0x80000004, 20); },
         std::nullopt},
    });
}

TEST_F(ScanTest, AsciiTexts) {
    // With a count of up to four the characters are in the value field itself. The field is then
    // read up to a NUL or its four bytes, whatever the count, so count 2 still gives "NSXY" and
    // count 0 gives "a". Longer values are read at their offset and end at a NUL or at the count,
    // whichever comes first. The offset 0xFFFFFFF8 plus 10 wraps to 2 in 32 bits.
    checktexts({
        {"N and NUL", [](fx::Tiff &t) { t.asciiraw(0, kFree, std::string("N\0", 2)); }, "N"},
        {"four letters", [](fx::Tiff &t) { t.asciiraw(0, kFree, "ABCD"); }, "ABCD"},
        {"count 2, field of four letters",
         [](fx::Tiff &t) { t.entry(0, kFree, 2, 2, {'N', 'S', 'X', 'Y'}); }, "NSXY"},
        {"empty", [](fx::Tiff &t) { t.ascii(0, kFree, ""); }, ""},
        {"count 0", [](fx::Tiff &t) { t.entry(0, kFree, 2, 0, {'a', 0, 0, 0}); }, "a"},
        {"out of line", [](fx::Tiff &t) { t.ascii(0, kFree, "Canon EOS"); }, "Canon EOS"},
        {"NUL inside", [](fx::Tiff &t) { t.entry(0, kFree, 2, 5, {'a', 'b', 0, 'c', 'd'}); },
         "ab"},
        {"no NUL", [](fx::Tiff &t) { t.asciiraw(0, kFree, "ABCDEFG"); }, "ABCDEFG"},
        {"out of range", [](fx::Tiff &t) { t.rawentry(0, kFree, 2, 10, 0xFFFFFFF8); },
         std::nullopt},
        {"huge count", [](fx::Tiff &t) { t.rawentry(0, kFree, 2, 0xFFFFFFFF, 8); },
         std::nullopt},
    });
}

TEST_F(ScanTest, RationalTexts) {
    // The cases below 1 keep the fraction and the larger ones become decimal: 28/10 prints as 2.8,
    // 1/250 stays. Of several values the first is shown. For the last row, 0x20000000 values of 8
    // bytes are 2^32 bytes, which is 0 in 32 bits and would pass a size check done in that width.
    checktexts({
        {"28/10", [](fx::Tiff &t) { t.rationals(0, kFree, {{28, 10}}); }, "2.8"},
        {"1/250", [](fx::Tiff &t) { t.rationals(0, kFree, {{1, 250}}); }, "1/250"},
        {"-7/2", [](fx::Tiff &t) { t.srationals(0, kFree, {{-7, 2}}); }, "-3.5"},
        {"-1/3", [](fx::Tiff &t) { t.srationals(0, kFree, {{-1, 3}}); }, "-1/3"},
        {"4294967295/1 rational", [](fx::Tiff &t) { t.rationals(0, kFree, {{0xFFFFFFFF, 1}}); },
         "-1"},
        {"first of two", [](fx::Tiff &t) { t.rationals(0, kFree, {{1, 250}, {28, 10}}); },
         "1/250"},
        {"count 0", [](fx::Tiff &t) { t.entry(0, kFree, 5, 0, {}); }, std::nullopt},
        {"out of range", [](fx::Tiff &t) { t.rawentry(0, kFree, 5, 1, 0xFFFFFFFC); },
         std::nullopt},
        {"array wrapping 2^32 bytes", [](fx::Tiff &t) { t.rawentry(0, kFree, 10, 0x20000000, 8); },
         std::nullopt},
    });
}

TEST_F(ScanTest, OtherTypesHaveNoText) {
    // These records still exist with their type, count and raw value; they just have no generic
    // text. A type with a text rule, such as SHORT, is tested separately above.
    checktexts({
        {"byte", [](fx::Tiff &t) { t.bytes(0, kFree, {1, 2}); }, std::nullopt},
        {"sbyte", [](fx::Tiff &t) { t.entry(0, kFree, 6, 1, {0xFF}); }, std::nullopt},
        {"undefined", [](fx::Tiff &t) { t.undefined(0, kFree, {1, 2, 3, 4, 5}); }, std::nullopt},
        {"long", [](fx::Tiff &t) { t.longs(0, kFree, {5}); }, std::nullopt},
        {"slong", [](fx::Tiff &t) { t.longs(0, kFree, {5, 6}, 9); }, std::nullopt},
        {"float", [](fx::Tiff &t) { t.entry(0, kFree, 11, 1, t.u32(0x3F800000)); }, std::nullopt},
        {"double", [](fx::Tiff &t) { t.entry(0, kFree, 12, 1, Bytes(8, 0)); }, std::nullopt},
    });
}

// Values ending exactly at the end of the data are read; one byte short,
// they are not.
TEST_F(ScanTest, ValuesEndingAtTheEndOfTheData) {
    struct Case {
        const char *what;
        std::function<void(fx::Tiff &)> add;
        // More than four in each case, so the value lies outside the entry. With a single entry it
        // is the last thing in the data, which is what the cut below needs.
        uint32_t size;  // bytes of the value
        std::string text;
    };
    const std::vector<Case> cases = {
        {"ascii", [](fx::Tiff &t) { t.asciiraw(0, kFree, "ABCDEF"); }, 6, "ABCDEF"},
        {"rational", [](fx::Tiff &t) { t.rationals(0, kFree, {{28, 10}}); }, 8, "2.8"},
        {"shorts", [](fx::Tiff &t) { t.shorts(0, kFree, {1, 2, 3}); }, 6, "1, 2, 3"},
        {"comment",
         [](fx::Tiff &t) { t.undefined(0, 0x9286, comment(std::string("ASCII\0\0\0", 8), "Hi")); },
         10, "Hi"},
        {"make", [](fx::Tiff &t) { t.asciiraw(0, 0x010F, "Canon "); }, 6, "Canon "},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << order(big) << " " << c.what);
            fx::Tiff t(big);
            c.add(t);
            Bytes b = fx::exif(t);
            Scan whole = scan(b);
            ASSERT_TRUE(whole.ps);
            ASSERT_EQ(whole.all().size(), 1u);
            // The raw value is the offset of the value. For "ABCDEF" it is 26, right after the
            // IFD, and 26 + 6 = 32 is the size of the data without the identifier.
            EXPECT_EQ(whole.all()[0]->rawval + c.size, b.size() - 6);
            EXPECT_EQ(whole.all()[0]->text, c.text);
            EXPECT_EQ(whole.err, "");
            // Now the value is one byte too long for the data. The entry itself is whole, so its
            // record must remain and only the text is lost.
            b.pop_back();
            Scan cut = scan(b);
            ASSERT_TRUE(cut.ps);
            ASSERT_EQ(cut.all().size(), 1u);
            EXPECT_FALSE(cut.all()[0]->text);
            // Of these tags Make alone reports a value outside the data; the others just go
            // without a text.
            EXPECT_EQ(cut.err, whole.all()[0]->tagnum == 0x010F ? "t: invalid field offset (Make)\n" : "");
        }
}

// ---------------------------------------------------------------------------
// Value tables.

TEST_F(ScanTest, ValueTableTexts) {
    // A value not in its table gets the text of the end row, which is "Unknown" for most and empty
    // for the resolution unit. The LONG 65537 is 0x10001, whose low 16 bits are 1, so it finds
    // sRGB. For YCbCrSubSampling the second number is the key: 2 1 gives 4:2:2 and 2 2 gives
    // 4:2:0.
    checktexts({
        {"ColorSpace 0xFFFF", [](fx::Tiff &t) { t.shorts(0, 0xA001, {0xFFFF}); }, "Uncalibrated"},
        {"ColorSpace 2", [](fx::Tiff &t) { t.shorts(0, 0xA001, {2}); }, "Unknown"},
        {"ColorSpace LONG 65537", [](fx::Tiff &t) { t.longs(0, 0xA001, {65537}); }, "sRGB",
         "t: field type mismatch (ColorSpace)\n"},
        {"MeteringMode 0", [](fx::Tiff &t) { t.shorts(0, 0x9207, {0}); }, "Unknown"},
        {"MeteringMode 255", [](fx::Tiff &t) { t.shorts(0, 0x9207, {255}); }, "Other"},
        {"LightSource 0", [](fx::Tiff &t) { t.shorts(0, 0x9208, {0}); }, "Unknown"},
        {"LightSource 21", [](fx::Tiff &t) { t.shorts(0, 0x9208, {21}); }, "D65"},
        {"ResolutionUnit 1", [](fx::Tiff &t) { t.shorts(0, 0x0128, {1}); }, ""},
        {"ResolutionUnit 3", [](fx::Tiff &t) { t.shorts(0, 0x0128, {3}); }, "cm"},
        {"Orientation 9", [](fx::Tiff &t) { t.shorts(0, 0x0112, {9}); }, "Unknown"},
        {"Orientation 8", [](fx::Tiff &t) { t.shorts(0, 0x0112, {8}); }, "Left-Hand, Bottom"},
        {"SceneType 1", [](fx::Tiff &t) { t.undefined(0, 0xA301, {1}); },
         "Directly Photographed"},
        {"ComponentsConfiguration 1 2 3 0",
         [](fx::Tiff &t) { t.undefined(0, 0x9101, {1, 2, 3, 0}); }, "Y"},
        {"ComponentsConfiguration 4 5 6 0",
         [](fx::Tiff &t) { t.undefined(0, 0x9101, {4, 5, 6, 0}); }, "R"},
        {"YCbCrSubSampling 2 1", [](fx::Tiff &t) { t.shorts(0, 0x0212, {2, 1}); }, "YCbCr4:2:2"},
        {"YCbCrSubSampling 2 2", [](fx::Tiff &t) { t.shorts(0, 0x0212, {2, 2}); }, "YCbCr4:2:0"},
        {"SensingMethod 2", [](fx::Tiff &t) { t.shorts(0, 0xA217, {2}); }, "One-Chip Color Area"},
        {"Contrast and Sharpness share a table",
         [](fx::Tiff &t) { t.shorts(0, 0xA40A, {2}); }, "Hard"},
    });
}

// Outside the three standard tags with a fixed element, a value table is
// searched with the low 16 bits of the value field as read in the data's
// byte order, so a multi-element value finds different rows in "II" and
// "MM" data.
TEST_F(ScanTest, ValueKeyIsTheLowHalfOfTheFieldExceptForThreeTags) {
    // Shared by several rows. Where the type differs as well, the message about the type comes
    // first and this one follows.
    const std::string orientcount = "t: field count mismatch (Orientation)\n";
    // Two SHORTs 6 and 0 are stored as 06 00 00 00 in "II" data and read as 6. In "MM" data they
    // are 00 06 00 00, read as 0x00060000, whose low half is 0, which has no row. SceneType and
    // ComponentsConfiguration use their first byte instead, so their rows need no separate text
    // for "MM" data.
    checktexts({
        {"Orientation as SHORTs 6, 0", [](fx::Tiff &t) { t.shorts(0, 0x0112, {6, 0}); },
         "Right-Hand, Top", orientcount, "Unknown"},
        {"Orientation as SHORTs 0, 6", [](fx::Tiff &t) { t.shorts(0, 0x0112, {0, 6}); },
         "Unknown", orientcount, "Right-Hand, Top"},
        {"Orientation as BYTEs 3, 0", [](fx::Tiff &t) { t.bytes(0, 0x0112, {3, 0}); },
         "Bottom, Right-Hand", "t: field type mismatch (Orientation)\n" + orientcount,
         "Unknown"},
        {"ColorSpace as UNDEFINED 1", [](fx::Tiff &t) { t.undefined(0, 0xA001, {1}); },
         "sRGB", "t: field type mismatch (ColorSpace)\n", "Unknown"},
        {"SceneType as UNDEFINED 1, 0", [](fx::Tiff &t) { t.undefined(0, 0xA301, {1, 0}); },
         "Directly Photographed", "t: field count mismatch (SceneType)\n"},
        {"ComponentsConfiguration 5 4 6 0",
         [](fx::Tiff &t) { t.undefined(0, 0x9101, {5, 4, 6, 0}); }, "G"},
    });
}

// ---------------------------------------------------------------------------
// Type and count checks.

TEST_F(ScanTest, FieldTypeAndCountMismatchWarnings) {
    // A 0 in a table row means that any type or any count will do. ImageWidth has type 0, so a
    // LONG passes, but count 1, so two values do not. The DateTime case has 16 characters and a
    // NUL, 17 where the row wants 20. A mismatch is only a warning, and decoding goes on with what
    // is there.
    checktexts({
        {"Orientation as LONG", [](fx::Tiff &t) { t.longs(0, 0x0112, {1}); }, "Top, Left-Hand",
         "t: field type mismatch (Orientation)\n"},
        {"Orientation twice", [](fx::Tiff &t) { t.shorts(0, 0x0112, {1, 1}); }, "Top, Left-Hand",
         "t: field count mismatch (Orientation)\n"},
        {"Orientation as LONG, count 2",
         [](fx::Tiff &t) { t.entry(0, 0x0112, 4, 2, t.u32(1)); },
         "Top, Left-Hand",
         "t: field type mismatch (Orientation)\nt: field count mismatch (Orientation)\n"},
        {"DateTime of 17", [](fx::Tiff &t) { t.ascii(0, 0x0132, "2026:12:22 10:30"); },
         "2026:12:22 10:30", "t: field count mismatch (DateTime)\n"},
        {"ImageWidth any type", [](fx::Tiff &t) { t.longs(0, 0x0100, {640}); }, std::nullopt},
        {"ImageWidth twice", [](fx::Tiff &t) { t.shorts(0, 0x0100, {640, 480}); }, std::nullopt,
         "t: field count mismatch (ImageWidth)\n"},
        {"Model as BYTE", [](fx::Tiff &t) { t.bytes(0, 0x0110, {'a', 0}); }, std::nullopt,
         "t: field type mismatch (Model)\n"},
        {"UserComment as ASCII: no type warning",
         [](fx::Tiff &t) { t.entry(0, 0x9286, 2, 10, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'H', 'i'}); },
         "ASCII"},
        {"FileSource of two bytes: no count warning",
         [](fx::Tiff &t) { t.undefined(0, 0xA300, {3, 0}); }, "Digital Still Camera"},
        {"FileSource as BYTE", [](fx::Tiff &t) { t.bytes(0, 0xA300, {3}); },
         "Digital Still Camera", "t: field type mismatch (FileSource)\n"},
    });
}

TEST_F(ScanTest, GpsTableRowsAreChecked) {
    fx::Tiff t(false);
    int gps = t.addifd();
    t.pointer(0, 0x8825, gps);
    // The GPS row for this tag wants ASCII, so the BYTE type is reported. The next entry has the
    // right type and count and shows that matching rows stay silent.
    t.bytes(gps, 0x0001, {'N', 0});
    t.asciiraw(gps, 0x0003, std::string("W\0", 2));
    Scan s = scan(t);
    ASSERT_TRUE(s.ps);
    EXPECT_EQ(s.err, "t: field type mismatch (GPSLatitudeRef)\n");
}

// ---------------------------------------------------------------------------
// Structural tags.

TEST_F(ScanTest, ExifVersion) {
    struct Case {
        const char *what;
        std::function<void(fx::Tiff &)> add;
        const char *text;
        // The numbers kept in the propset, apart from the text in the record.
        int major, minor;
        std::string err;
    };
    // The four characters are two numbers of two characters each: "0220" is 02 and 20, shown as
    // 2.20. Reading stops at the first character that is not a digit, so "x9" counts as 0, while a
    // leading blank or sign is accepted. The second number is printed with two digits, as in 1.00.
    const std::vector<Case> cases = {
        {"0220", [](fx::Tiff &t) { t.undefined(0, 0x9000, {'0', '2', '2', '0'}); }, "2.20", 2, 20,
         ""},
        {"0210", [](fx::Tiff &t) { t.undefined(0, 0x9000, {'0', '2', '1', '0'}); }, "2.10", 2, 10,
         ""},
        {"0220 as ASCII", [](fx::Tiff &t) { t.asciiraw(0, 0x9000, "0220"); }, "2.20", 2, 20,
         "t: field type mismatch (ExifVersion)\n"},
        {"sign", [](fx::Tiff &t) { t.undefined(0, 0x9000, {'-', '1', '0', '5'}); }, "-1.05", -1, 5,
         ""},
        {"blank and no digits", [](fx::Tiff &t) { t.undefined(0, 0x9000, {' ', '1', 'x', '9'}); },
         "1.00", 1, 0, ""},
        {"zeros", [](fx::Tiff &t) { t.undefined(0, 0x9000, {0, 0, 0, 0}); }, "0.00", 0, 0, ""},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << order(big) << " " << c.what);
            fx::Tiff t(big);
            c.add(t);
            Scan s = scan(t);
            ASSERT_TRUE(s.ps);
            ASSERT_EQ(s.all().size(), 1u);
            EXPECT_EQ(s.all()[0]->text, c.text);
            EXPECT_EQ(s.ps->exifmajor, c.major);
            EXPECT_EQ(s.ps->exifminor, c.minor);
            EXPECT_EQ(s.err, c.err);
        }
}

TEST_F(ScanTest, UserComment) {
    const std::string ascii("ASCII\0\0\0", 8);
    struct Case {
        const char *what;
        std::function<void(fx::Tiff &)> add;
        std::optional<std::string> text;
        uint16_t level;
    };
    const std::vector<Case> cases = {
        {"Hi and six blanks",
         [&](fx::Tiff &t) { t.undefined(0, 0x9286, comment(ascii, "Hi      ")); }, "Hi",
         LEVEL_IMAGE},
        {"eight blanks",
         [&](fx::Tiff &t) { t.undefined(0, 0x9286, comment(ascii, "        ")); }, "",
         LEVEL_VERBOSE},
        {"exactly the code", [&](fx::Tiff &t) { t.undefined(0, 0x9286, comment(ascii, "")); }, "",
         LEVEL_VERBOSE},
        {"seven bytes",
         [&](fx::Tiff &t) { t.undefined(0, 0x9286, comment(ascii.substr(0, 7), "")); },
         std::nullopt, LEVEL_UNKNOWN},
        {"stops at NUL",
         [&](fx::Tiff &t) { t.undefined(0, 0x9286, comment(ascii, std::string("Hi\0there", 8))); },
         "Hi", LEVEL_IMAGE},
        {"all white space cut at the end",
         [&](fx::Tiff &t) { t.undefined(0, 0x9286, comment(ascii, "  A b\t\n\r\v\f ")); },
         "  A b", LEVEL_IMAGE},
        // UNICODE comments are decoded as 16-bit units in the block's byte
        // order, blank units cut at the end.
        {"UNICODE",
         [&](fx::Tiff &t) {
             fx::Bytes v = comment(std::string("UNICODE\0", 8), "");
             for (char c : std::string("Hi   ")) {
                 fx::Bytes unit = t.u16(static_cast<uint8_t>(c));
                 v.insert(v.end(), unit.begin(), unit.end());
             }
             t.undefined(0, 0x9286, v);
         },
         "Hi", LEVEL_IMAGE},
        {"UNICODE of blanks",
         [&](fx::Tiff &t) {
             fx::Bytes v = comment(std::string("UNICODE\0", 8), "");
             for (int i = 0; i < 2; i++) {
                 fx::Bytes unit = t.u16(' ');
                 v.insert(v.end(), unit.begin(), unit.end());
             }
             t.undefined(0, 0x9286, v);
         },
         "", LEVEL_VERBOSE},
        {"JIS",
         [&](fx::Tiff &t) {
             t.undefined(0, 0x9286, comment(std::string("JIS\0\0\0\0\0", 8), "Hi      "));
         },
         std::nullopt, LEVEL_UNKNOWN},
        {"undefined code",
         [&](fx::Tiff &t) { t.undefined(0, 0x9286, comment(std::string(8, '\0'), "Hi      ")); },
         std::nullopt, LEVEL_UNKNOWN},
        {"unlisted code",
         [&](fx::Tiff &t) { t.undefined(0, 0x9286, comment("ASCII   ", "Hi      ")); },
         std::nullopt, LEVEL_UNKNOWN},
        {"out of range", [](fx::Tiff &t) { t.rawentry(0, 0x9286, 7, 16, 0xFFFFFFF8); },
         std::nullopt, LEVEL_UNKNOWN},
        {"stored as BYTE",
         [&](fx::Tiff &t) { t.bytes(0, 0x9286, comment(ascii, "Hi")); }, std::nullopt,
         LEVEL_UNKNOWN},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << order(big) << " " << c.what);
            fx::Tiff t(big);
            c.add(t);
            Scan s = scan(t);
            ASSERT_TRUE(s.ps);
            ASSERT_EQ(s.all().size(), 1u);
            EXPECT_EQ(s.all()[0]->text, c.text);
            EXPECT_EQ(s.all()[0]->level, c.level);
            EXPECT_EQ(s.err, "");
        }
}

TEST_F(ScanTest, GpsProcessingMethodReadsLikeAComment) {
    const std::string ascii("ASCII\0\0\0", 8);
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        fx::Tiff t(big);
        int gps = t.addifd();
        t.pointer(0, 0x8825, gps);
        // The same tag number in IFD0 is looked up in the standard table, where it has no row, and
        // UNDEFINED data has no generic text.
        t.undefined(0, 0x001B, comment(ascii, "GPS"));  // in IFD0: not a comment
        t.undefined(gps, 0x001B, comment(ascii, "GPS "));
        t.undefined(gps, 0x001C, comment(ascii, "   "));
        Scan s = scan(t);
        ASSERT_TRUE(s.ps);
        EXPECT_EQ(s.err, "");
        // Checked first because the next line dereferences the result. The default table is tags,
        // so this finds the record of IFD0 and not the one of the GPS IFD.
        ASSERT_NE(s.find(0x001B), nullptr);
        EXPECT_FALSE(s.find(0x001B)->text);
        ASSERT_NE(s.find(0x001B, gpstags), nullptr);
        EXPECT_EQ(s.find(0x001B, gpstags)->text, "GPS");
        EXPECT_EQ(s.find(0x001B, gpstags)->level, LEVEL_IMAGE);
        ASSERT_NE(s.find(0x001C, gpstags), nullptr);
        EXPECT_EQ(s.find(0x001C, gpstags)->text, "");
        // The area name was blank after its code, so it ends with an empty text at the lower
        // level, just as a blank UserComment does.
        EXPECT_EQ(s.find(0x001C, gpstags)->level, LEVEL_VERBOSE);
    }
}

TEST_F(ScanTest, FileSourceReadsItsFirstByte) {
    // The byte is taken in file order, so each row gives the same text in both byte orders: 3 0 0
    // 0 is 3 and 0 3 is 0. The standard table lists no value table for this tag.
    checktexts({
        {"3", [](fx::Tiff &t) { t.undefined(0, 0xA300, {3}); }, "Digital Still Camera"},
        {"0", [](fx::Tiff &t) { t.undefined(0, 0xA300, {0}); }, "Other"},
        {"2", [](fx::Tiff &t) { t.undefined(0, 0xA300, {2}); }, "Scanner (Reflex)"},
        {"7", [](fx::Tiff &t) { t.undefined(0, 0xA300, {7}); }, "Unknown"},
        {"3 0 0 0", [](fx::Tiff &t) { t.undefined(0, 0xA300, {3, 0, 0, 0}); },
         "Digital Still Camera"},
        {"0 3", [](fx::Tiff &t) { t.undefined(0, 0xA300, {0, 3}); }, "Other"},
    });
}

TEST_F(ScanTest, MakeSelectsTheMakerRow) {
    // The stub table has only the two "unknown" rows: a Make starting with
    // that word selects row 0, every other Make the end row 1.
    struct Case {
        // Each row gives one Make entry, the row number expected in mkrid and the text that the
        // record keeps. The text is stored as written, whatever row is chosen.
        const char *what;
        std::function<void(fx::Tiff &)> add;
        int mkrid;
        std::optional<std::string> text;
        std::string err;
    };
    // The word is compared without regard to case and only at the start, so extra characters do
    // not matter. All seven letters must be present within the count and before a NUL: "unknow"
    // and "unkn" go to row 1. An offset of 0xFFFFFFF0 with count 0x100 ends at 240 in 32 bits, so
    // the check must not wrap.
    const std::vector<Case> cases = {
        {"Canon", [](fx::Tiff &t) { t.ascii(0, 0x010F, "Canon"); }, 1, "Canon", ""},
        {"NIKON CORPORATION", [](fx::Tiff &t) { t.ascii(0, 0x010F, "NIKON CORPORATION"); }, 1,
         "NIKON CORPORATION", ""},
        {"two letters in the entry", [](fx::Tiff &t) { t.entry(0, 0x010F, 2, 3, {'A', 'b', 0}); },
         1, "Ab", ""},
        {"UNKNOWN", [](fx::Tiff &t) { t.ascii(0, 0x010F, "UNKNOWN"); }, 0, "UNKNOWN", ""},
        {"Unknown Maker Co.", [](fx::Tiff &t) { t.ascii(0, 0x010F, "Unknown Maker Co."); }, 0,
         "Unknown Maker Co.", ""},
        {"long value", [](fx::Tiff &t) { t.ascii(0, 0x010F, "UnKnOwN" + std::string(60, 'x')); },
         0, "UnKnOwN" + std::string(60, 'x'), ""},
        {"shorter than the word", [](fx::Tiff &t) { t.asciiraw(0, 0x010F, "unknow"); }, 1,
         "unknow", ""},
        {"count 4 cuts the word", [](fx::Tiff &t) { t.asciiraw(0, 0x010F, "unkn"); }, 1, "unkn",
         ""},
        {"NUL inside the word",
         [](fx::Tiff &t) { t.entry(0, 0x010F, 2, 8, {'u', 'n', 'k', 0, 'n', 'o', 'w', 'n'}); }, 1,
         "unk", ""},
        {"out of range", [](fx::Tiff &t) { t.rawentry(0, 0x010F, 2, 20, 0xFFFFFF00); }, 0,
         std::nullopt, "t: invalid field offset (Make)\n"},
        {"out of range, wrapping", [](fx::Tiff &t) { t.rawentry(0, 0x010F, 2, 0x100, 0xFFFFFFF0); },
         0, std::nullopt, "t: invalid field offset (Make)\n"},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << order(big) << " " << c.what);
            fx::Tiff t(big);
            c.add(t);
            Scan s = scan(t);
            ASSERT_TRUE(s.ps);
            ASSERT_EQ(s.all().size(), 1u);
            // A 0 has two sources here: a Make that starts with the word, or one that could not be
            // read and left the initial value as it was.
            EXPECT_EQ(s.ps->mkrid, c.mkrid);
            EXPECT_EQ(s.all()[0]->text, c.text);
            EXPECT_EQ(s.err, c.err);
        }
}

TEST_F(ScanTest, LaterMakeDecides) {
    {
        fx::Tiff t(false);
        t.ascii(0, 0x010F, "Canon");
        t.ascii(0, 0x010F, "Unknown");
        Scan s = scan(t);
        ASSERT_TRUE(s.ps);
        // Both entries are decoded in turn and each sets the row, so the result of "Canon", row 1,
        // is replaced.
        EXPECT_EQ(s.ps->mkrid, 0);
    }
    {
        // A Make that cannot be read leaves the earlier result.
        fx::Tiff t(false);
        t.ascii(0, 0x010F, "Canon");
        // The offset 0x10000 lies far beyond the data. Row 1 can then only come from the first
        // entry, as a fresh start would leave 0.
        t.rawentry(0, 0x010F, 2, 20, 0x10000);
        Scan s = scan(t);
        ASSERT_TRUE(s.ps);
        EXPECT_EQ(s.ps->mkrid, 1);
        EXPECT_EQ(s.err, "t: invalid field offset (Make)\n");
    }
}

TEST_F(ScanTest, MakerNote) {
    for (bool big : {false, true}) {
        for (bool withmake : {true, false}) {
            SCOPED_TRACE(testing::Message() << order(big) << (withmake ? " Make" : " no Make"));
            fx::Tiff t(big);
            int exif = t.addifd();
            if (withmake) t.ascii(0, 0x010F, "NIKON");
            t.pointer(0, 0x8769, exif);
            t.undefined(exif, 0x927C, {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0});
            t.shorts(exif, 0x8822, {2});

            Scan off = scan(t, 0);
            ASSERT_TRUE(off.ps);
            EXPECT_EQ(off.err, "");
            ASSERT_NE(off.find(0x927C), nullptr);
            EXPECT_FALSE(off.find(0x927C)->text);
            EXPECT_EQ(off.find(0x927C)->rawval, t.valueoffset(exif, 0x927C));
            EXPECT_EQ(off.ps->mkrtiff.tiffstart(), nullptr);

            Scan on = scan(t, 1);
            ASSERT_TRUE(on.ps);
            EXPECT_EQ(on.err, "t: maker note not supported\n");
            ASSERT_NE(on.find(0x927C), nullptr);
            EXPECT_FALSE(on.find(0x927C)->text);
            EXPECT_EQ(on.ps->mkrtiff.bigendian, big ? 1 : 0);
            EXPECT_EQ(on.ps->mkrtiff.tiffstart(), on.block.data() + 6);
            EXPECT_EQ(on.ps->mkrtiff.dataend, on.block.data() + on.block.size());
            // The other properties are unaffected.
            EXPECT_EQ(on.all().size(), off.all().size());
            ASSERT_NE(on.find(0x8822), nullptr);
            EXPECT_EQ(on.find(0x8822)->text, "Normal Program");
        }
    }
}

TEST_F(ScanTest, FindpropFindsTheFirstIfdsRecord) {
    const std::string ascii("ASCII\0\0\0", 8);
    fx::Tiff t(false);
    int exif = t.addifd();
    // The same tag goes into two IFDs, with IFD0 decoded before the Exif IFD it points to. The
    // search takes the first match in list order.
    t.undefined(0, 0x9286, comment(ascii, "first"));
    t.pointer(0, 0x8769, exif);
    t.undefined(exif, 0x9286, comment(ascii, "second"));
    Scan s = scan(t);
    ASSERT_TRUE(s.ps);
    ASSERT_NE(s.find(0x9286), nullptr);
    EXPECT_EQ(s.find(0x9286)->text, "first");
    EXPECT_EQ(s.find(0x9286)->ifdno, 0);
    EXPECT_EQ(s.countof(0x9286), 2u);
}

TEST_F(ScanTest, ExiffreeReleasesAndAcceptsNone) {
    std::unique_ptr<propset> none;
    // An empty pointer is accepted and stays empty, so a caller need not test the result of a
    // failed scan first.
    exiffree(none);
    EXPECT_FALSE(none);
    Scan s = scan(fx::sampletiff());
    ASSERT_TRUE(s.ps);
    // The pointer is passed by reference and is empty afterwards. Records obtained from this
    // propset must not be used from here on; the block is separate and still belongs to the Scan.
    exiffree(s.ps);
    EXPECT_FALSE(s.ps);
}

// ---------------------------------------------------------------------------
// Parse trace.

std::string hex8(uint32_t v, bool big) {
    // Four pairs of digits and three blanks are 11 characters, 12 with the NUL, so 16 is enough.
    // The bytes are in file order: 38 becomes 00 00 00 26 for "MM" and 26 00 00 00 for "II".
    char b[16];
    if (big)
        snprintf(b, sizeof b, "%02X %02X %02X %02X", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF,
                 v & 0xFF);
    else
        snprintf(b, sizeof b, "%02X %02X %02X %02X", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF,
                 v >> 24);
    return b;
}

TEST_F(ScanTest, ParseTrace) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        fx::Tiff t(big);
        int exif = t.addifd();
        t.ascii(0, 0x010F, "Canon");
        // Type 13 is discarded with a message and leaves no line in the trace, but it still counts
        // among the 3 entries of the directory header.
        t.entry(0, 0x0100, 13, 1, {0, 0, 0, 1});
        t.pointer(0, 0x8769, exif);
        t.shorts(exif, 0x8822, {2});
        // The trace prints these offsets, so they are taken from the builder instead of being
        // written out, which would tie the test to its layout.
        const uint32_t makeoff = t.valueoffset(0, 0x010F);
        const uint32_t exifoff = t.ifdoffset(exif);

        // The trace goes to standard output and the messages to standard error. The capture here
        // and the one inside scan() concern different streams and can overlap.
        debug = 1;
        testing::internal::CaptureStdout();
        Scan s = scan(t);
        std::string out = testing::internal::GetCapturedStdout();
        // Switched off before the checks, since an ASSERT could leave the loop at that point.
        debug = 0;
        ASSERT_TRUE(s.ps);

        const std::string e = big ? "big" : "little";
        // IFD0 has no parent and is named by number, the sub-IFD by the pointer that led to it.
        // Each entry has two lines: the decoded name, tag, type, count and value, then the twelve
        // raw bytes in file order as tag, type, count and field. An empty line closes each
        // directory. "Canon" counts 6 because of its NUL.
        std::string want =
            "Processing directory 0, 3 entries, " + e + "-endian\n" +
            "   Make (0x010F): ascii, 6; " + std::to_string(makeoff) + "\n" +
            (big ? "       01 0F | 00 02 | 00 00 00 06 | " : "       0F 01 | 02 00 | 06 00 00 00 | ") +
            hex8(makeoff, big) + "\n" +
            "   ExifOffset (0x8769): long, 1; " + std::to_string(exifoff) + "\n" +
            (big ? "       87 69 | 00 04 | 00 00 00 01 | " : "       69 87 | 04 00 | 01 00 00 00 | ") +
            hex8(exifoff, big) + "\n" +
            "\n" +
            "Processing ExifOffset directory, 1 entries, " + e + "-endian\n" +
            "   ExposureProgram (0x8822): short, 1; 2\n" +
            (big ? "       88 22 | 00 03 | 00 00 00 01 | 00 02 00 00\n"
                 : "       22 88 | 03 00 | 01 00 00 00 | 02 00 00 00\n") +
            "\n";
        EXPECT_EQ(out, want);
        EXPECT_EQ(s.err, "t: unknown TIFF field type; discarding (ImageWidth)\n");
    }
}

TEST_F(ScanTest, NoTraceWithoutDebug) {
    testing::internal::CaptureStdout();
    // The sample is scanned with debug at 0, as SetUp leaves it; nothing may then reach standard
    // output.
    Scan s = scan(fx::sampletiff());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(s.ps);
}

// ---------------------------------------------------------------------------
// readifd, readifds and readtags called directly.

// A context over the TIFF data of a built block.
tiffctx contextof(const std::vector<unsigned char> &block, bool big) {
    tiffctx ctx;
    ctx.bigendian = big ? 1 : 0;
    ctx.setdata(block.data(), block.data() + block.size());
    ctx.setbase(block.data() + 6);
    return ctx;
}

TEST_F(ScanTest, ReadifdFillsTheSlot) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        fx::Tiff t(big);
        int ifd1 = t.addifd();
        t.next(0, ifd1);
        t.shorts(0, 0x0112, {1});
        t.shorts(0, 0x0115, {3});
        t.shorts(ifd1, 0x0103, {6});
        Bytes built = fx::exif(t);
        std::vector<unsigned char> block(built.begin(), built.end());
        tiffctx ctx = contextof(block, big);

        std::optional<ifdrec> slot;
        EXPECT_EQ(readifd(8, slot, gpstags, ctx), t.ifdoffset(ifd1));
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->numentries, 2);
        EXPECT_EQ(slot->entries, ctx.tiffstart() + 10);
        EXPECT_EQ(slot->table, gpstags);
        EXPECT_EQ(slot->parent, nullptr);
        EXPECT_EQ(slot->tiff.bigendian, ctx.bigendian);
        EXPECT_EQ(slot->tiff.tiffstart(), ctx.tiffstart());
        EXPECT_EQ(slot->tiff.dataend, ctx.dataend);

        EXPECT_EQ(readifd(t.ifdoffset(ifd1), slot, tags, ctx), 0u);
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->numentries, 1);

        const uint32_t L = static_cast<uint32_t>(block.size() - 6);
        for (uint32_t off : {L - 1, L, 0xFFFFFFFFu, 0xFFFFFFFEu}) {
            slot = ifdrec{};
            EXPECT_EQ(readifd(off, slot, tags, ctx), 0u) << off;
            EXPECT_FALSE(slot) << off;
        }
        // The entries of IFD1 cut by one byte: no record.
        tiffctx shorter = ctx;
        shorter.dataend = ctx.tiffstart() + t.ifdoffset(ifd1) + 2 + 12 - 1;
        slot = ifdrec{};
        EXPECT_EQ(readifd(t.ifdoffset(ifd1), slot, tags, shorter), 0u);
        EXPECT_FALSE(slot);
        // Whole entries but a partial next-IFD offset: the record, and 0.
        tiffctx partial = ctx;
        partial.dataend = ctx.tiffstart() + 8 + 2 + 24 + 3;
        EXPECT_EQ(readifd(8, slot, tags, partial), 0u);
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->numentries, 2);
    }
}

TEST_F(ScanTest, ReadifdsFollowsTheChainOnce) {
    fx::Tiff t(true);
    int a = t.addifd();
    int b = t.addifd();
    t.next(0, a).next(a, b).next(b, a);
    Bytes built = fx::exif(t);
    std::vector<unsigned char> block(built.begin(), built.end());
    tiffctx ctx = contextof(block, true);
    std::vector<ifdrec> chain = readifds(8, tags, ctx);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0].entries, ctx.tiffstart() + 8 + 2);
    EXPECT_EQ(chain[1].entries, ctx.tiffstart() + t.ifdoffset(a) + 2);
    EXPECT_EQ(chain[2].entries, ctx.tiffstart() + t.ifdoffset(b) + 2);
    for (const ifdrec &r : chain) EXPECT_EQ(r.parent, nullptr);
    EXPECT_TRUE(readifds(0xFFFFFFF0u, tags, ctx).empty());
}

// The row with the value -1 ends the table, and its text is used for values that were not found: 6
// gives "Six", and any other key gives "Other".
constexpr valdesc testvals[] = {
    {6, "Six"},
    {-1, "Other"},
};

// A maker's own table: structural tag numbers with and without a value table.
constexpr tagdef testmaker[] = {
    {0x010F, TIFF_ASCII, 1, LEVEL_CAMERA, "TestMake", "Test Make", testvals},
    {0x0001, TIFF_LONG, 2, LEVEL_IMAGE, "TestLong", nullptr, nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "TestUnknown", nullptr, nullptr},
};

// Decodes IFD0 of the built block as if it belonged to a property with the
// given tag number.
struct Direct {
    // Holds everything that the decoded records point into: the bytes, the parent and the propset.
    // It must therefore live as long as the records are looked at.
    std::vector<unsigned char> block;
    propset ps;
    proprec parent;
    // readtags puts the IFDs behind pointer tags in here. Nobody empties it in these tests, so
    // just the entries of IFD0 are decoded.
    ifdqueue queue;
    std::string out, err;
};

std::unique_ptr<Direct> decodeunder(const fx::Tiff &t, uint16_t parenttag, const tagdef *table,
                                    int ifdno) {
    // On the heap from the start, so that the address of the parent stays the same when the result
    // is returned; the records keep pointers to it.
    auto d = std::make_unique<Direct>();
    Bytes built = fx::exif(t);
    d->block.assign(built.begin(), built.end());
    d->ps.tiff = contextof(d->block, t.bigendian());
    d->parent.tagnum = parenttag;
    // The name alone does not decide what the trace header prints; the tag number counts as well,
    // as TraceHeaderNamesTheParent shows.
    d->parent.name = parenttag == 0x927C ? "MakerNote" : "Parent";
    d->parent.table = tags;
    std::optional<ifdrec> slot;
    readifd(8, slot, table, d->ps.tiff);
    // Without an IFD the property list and both outputs stay empty, so the checks of the caller
    // fail on the missing records.
    if (!slot) return d;
    // Must come after readifd, which writes a fresh record without a parent, and before readtags,
    // which decides about warnings by the parent's tag.
    slot->parent = &d->parent;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    readtags(*slot, ifdno, d->ps, 1, d->queue);
    d->err = testing::internal::GetCapturedStderr();
    d->out = testing::internal::GetCapturedStdout();
    return d;
}

TEST_F(ScanTest, MakerNoteIfdsGetNoMismatchWarnings) {
    fx::Tiff t(false);
    t.shorts(0, 0x010F, {6});           // value table wins over the Make handling
    t.shorts(0, 0x0001, {1, 2, 3});     // type and count differ from the row
    t.undefined(0, 0x9000, {'0', '2', '3', '0'});  // handled by tag number in any table
    // The entries differ from their rows in type or count, yet there is no message: under a maker
    // note such differences are not reported.
    std::unique_ptr<Direct> d = decodeunder(t, 0x927C, testmaker, 4);
    EXPECT_EQ(d->err, "");
    std::vector<proprec *> props;
    for (proprec *p = d->ps.props; p; p = p->next) props.push_back(p);
    ASSERT_EQ(props.size(), 3u);
    EXPECT_STREQ(props[0]->name, "TestMake");
    EXPECT_EQ(props[0]->text, "Six");
    // The text came from the value table, so the entry with the number of Make did not go through
    // the choice of a maker. The 0 is the initial value.
    EXPECT_EQ(d->ps.mkrid, 0);  // not taken as a Make
    EXPECT_EQ(props[1]->text, "1, 2, 3");
    EXPECT_STREQ(props[2]->name, "TestUnknown");
    // The version tag has no row in this table and is named after the end row. It is still split
    // into 02 and 30, because it is recognised by its number.
    EXPECT_EQ(props[2]->text, "2.30");
    EXPECT_EQ(d->ps.exifmajor, 2);
    EXPECT_EQ(d->ps.exifminor, 30);
    for (proprec *p : props) {
        EXPECT_EQ(p->parent, &d->parent);
        EXPECT_EQ(p->table, testmaker);
        EXPECT_EQ(p->ifdno, 4);
    }

    // The same IFD under another parent is checked against the table.
    std::unique_ptr<Direct> other = decodeunder(t, 0x8769, testmaker, 4);
    // The first entry has the count its row wants but the wrong type. The second has SHORT where
    // LONG is wanted and 3 values where 2 are. The version tag falls on the end row, whose zeros
    // accept anything.
    EXPECT_EQ(other->err,
              "t: field type mismatch (TestMake)\n"
              "t: field type mismatch (TestLong)\n"
              "t: field count mismatch (TestLong)\n");
}

TEST_F(ScanTest, IfdTypeIsReadInMakerNoteIfdsOnly) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        fx::Tiff t(big);
        t.entry(0, 0x0002, TIFF_IFD, 1, t.u32(0x1234));
        t.shorts(0, 0x0003, {7});
        std::unique_ptr<Direct> d = decodeunder(t, 0x927C, testmaker, 4);
        EXPECT_EQ(d->err, "");
        ASSERT_TRUE(d->ps.props);
        proprec &sub = *d->ps.props;
        EXPECT_EQ(sub.tagnum, 0x0002);
        EXPECT_EQ(sub.ftype, TIFF_IFD);
        EXPECT_EQ(sub.count, 1u);
        EXPECT_EQ(sub.rawval, 0x1234u);
        EXPECT_FALSE(sub.text);
        ASSERT_TRUE(sub.next);
        EXPECT_EQ(sub.next->tagnum, 0x0003);

        // Under any other parent the type is unknown, as in standard IFDs.
        std::unique_ptr<Direct> other = decodeunder(t, 0x8769, testmaker, 4);
        EXPECT_EQ(other->err, "t: unknown TIFF field type; discarding (TestUnknown)\n");
        ASSERT_TRUE(other->ps.props);
        EXPECT_EQ(other->ps.props->tagnum, 0x0003);
        EXPECT_FALSE(other->ps.props->next);
    }
}

TEST(TiffContext, BaseBeforeTheBufferReadsOnlyInsideIt) {
    const Bytes buf = {'M', 'M', 0, 42, 1, 2, 3, 4, 5, 6};
    tiffctx ctx;
    ctx.bigendian = 1;
    ctx.setdata(buf.data(), buf.data() + buf.size());
    ctx.setbase(buf.data() + 2);
    EXPECT_EQ(ctx.tiffstart(), buf.data() + 2);
    EXPECT_EQ(ctx.length(), 8u);
    EXPECT_EQ(ctx.get2(0), 42u);
    EXPECT_EQ(ctx.offsetto(buf.data() + 5), 3);

    // Moved 6 bytes back, the base lies 4 bytes before the first byte.
    ctx.movebase(-6);
    EXPECT_EQ(ctx.tiffstart(), nullptr);
    EXPECT_EQ(ctx.length(), 0u);
    for (uint64_t off : {0, 1, 2, 3}) EXPECT_FALSE(ctx.at(off, 1)) << off;
    EXPECT_FALSE(ctx.inrange(3, 2));  // starts before, ends inside
    EXPECT_EQ(ctx.at(4, 2), buf.data());
    EXPECT_EQ(ctx.get2(6), 42u);
    EXPECT_EQ(ctx.position(13, 1), 9u);
    EXPECT_FALSE(ctx.at(13, 2));
    EXPECT_EQ(ctx.at(14, 0), buf.data() + buf.size());
    EXPECT_FALSE(ctx.at(15, 0));
    EXPECT_TRUE(ctx.inrange(10, 4));
    EXPECT_EQ(ctx.offsetto(buf.data()), 4);

    // Offsets of any size never wrap around into the buffer.
    EXPECT_FALSE(ctx.at(UINT64_MAX, 1));
    EXPECT_FALSE(ctx.at(UINT64_MAX - 3, 4));
    tiffctx back = ctx, ahead = ctx;
    back.movebase(INT64_MIN / 2);
    EXPECT_FALSE(back.at(UINT32_MAX, 1));
    ahead.movebase(INT64_MAX / 2);
    EXPECT_FALSE(ahead.at(0, 1));
}

TEST_F(ScanTest, TraceHeaderNamesTheParent) {
    fx::Tiff t(true);
    t.shorts(0, 0x0112, {1});
    debug = 1;
    std::unique_ptr<Direct> mk = decodeunder(t, 0x927C, tags, 3);
    // 0xFFFF is the number of the end row, which stands for an unknown tag. The header then gives
    // the IFD number 5 instead of a name, although the parent record does carry one.
    std::unique_ptr<Direct> unk = decodeunder(t, 0xFFFF, tags, 5);
    debug = 0;
    const std::string trace =
        "   Orientation (0x0112): short, 1; 1\n"
        "       01 12 | 00 03 | 00 00 00 01 | 00 01 00 00\n"
        "\n";
    EXPECT_EQ(mk->out, "Processing MakerNote directory, 1 entries, big-endian\n" + trace);
    EXPECT_EQ(unk->out, "Processing directory 5, 1 entries, big-endian\n" + trace);
}

// ---------------------------------------------------------------------------
// The standard tag table and its value tables, row by row.

struct TagRow {
    // Mirrors one row of the standard table. A type or count of 0 means that the decoder does not
    // check it.
    uint16_t tag, type, count, level;
    const char *name;
    const char *descr;
    // A name and not a pointer; valuetable() looks it up in kValueTables below, so that the
    // expected rows are compared and not just the address.
    const char *values;  // name of the value table, or none
};

struct ValueTable {
    const char *name;
    std::vector<std::pair<int32_t, const char *>> rows;
    // The text expected in the end row, the one with the value -1. That row is left out of rows
    // and checked separately.
    const char *fallback;
};

const std::vector<TagRow> kTagRows = {
    {0x0100, 0, 1, LEVEL_IMAGE, "ImageWidth", "Image Width", nullptr},
    {0x0101, 0, 1, LEVEL_IMAGE, "ImageLength", "Image Height", nullptr},
    {0x0102, TIFF_SHORT, 3, LEVEL_IMAGE, "BitsPerSample", "Number of Bits Per Component", nullptr},
    {0x0103, TIFF_SHORT, 1, LEVEL_IMAGE, "Compression", "Compression Scheme", "compresss"},
    {0x0106, TIFF_SHORT, 1, LEVEL_IMAGE, "PhotometricInterpretation", "Pixel Composition", "pixelcomps"},
    {0x010A, 0, 0, LEVEL_UNKNOWN, "FillOrder", nullptr, nullptr},
    {0x010D, 0, 0, LEVEL_UNKNOWN, "DocumentName", nullptr, nullptr},
    {0x010E, TIFF_ASCII, 0, LEVEL_UNKNOWN, "ImageDescription", "Title", nullptr},
    {0x010F, TIFF_ASCII, 0, LEVEL_CAMERA, "Make", "Equipment Make", nullptr},
    {0x0110, TIFF_ASCII, 0, LEVEL_CAMERA, "Model", "Camera Model", nullptr},
    {0x0111, 0, 0, LEVEL_VERBOSE, "StripOffsets", "Image Data Location", nullptr},
    {0x0112, TIFF_SHORT, 1, LEVEL_IMAGE, "Orientation", "Image Orientation", "orients"},
    {0x0115, TIFF_SHORT, 1, LEVEL_VERBOSE, "SamplesPerPixel", "Number of Components", nullptr},
    {0x0116, 0, 1, LEVEL_VERBOSE, "RowsPerStrip", "Number of Rows Per Strip", nullptr},
    {0x0117, 0, 0, LEVEL_VERBOSE, "StripByteCounts", "Bytes per Compressed Strip", nullptr},
    {0x011A, TIFF_RATIONAL, 1, LEVEL_IMAGE, "XResolution", "Horizontal Resolution", nullptr},
    {0x011B, TIFF_RATIONAL, 1, LEVEL_IMAGE, "YResolution", "Vertical Resolution", nullptr},
    {0x011C, TIFF_SHORT, 1, LEVEL_IMAGE, "PlanarConfiguration", "Image Data Arrangement", "planarconfigs"},
    {0x0128, TIFF_SHORT, 1, LEVEL_VERBOSE, "ResolutionUnit", "Resolution Unit", "resunits"},
    {0x012D, TIFF_SHORT, 0, LEVEL_VERBOSE, "TransferFunction", "Transfer Function", nullptr},
    {0x0131, TIFF_ASCII, 0, LEVEL_CAMERA, "Software", "Camera Software", nullptr},
    {0x0132, TIFF_ASCII, 20, LEVEL_IMAGE, "DateTime", "Image Created", nullptr},
    {0x013B, TIFF_ASCII, 0, LEVEL_CAMERA, "Artist", "Photographer", nullptr},
    {0x013E, TIFF_RATIONAL, 2, LEVEL_IMAGE, "WhitePoint", "White Point Chromaticity", nullptr},
    {0x013F, TIFF_RATIONAL, 6, LEVEL_VERBOSE, "PrimaryChromaticities", "Chromaticities of Primary Colors", nullptr},
    {0x0156, 0, 0, LEVEL_UNKNOWN, "TransferRange", nullptr, nullptr},
    {0x0200, 0, 0, LEVEL_UNKNOWN, "JPEGProc", nullptr, nullptr},
    {0x0201, TIFF_LONG, 1, LEVEL_VERBOSE, "JPEGInterchangeFormat", "Offset to JPEG SOI", nullptr},
    {0x0202, TIFF_LONG, 1, LEVEL_VERBOSE, "JPEGInterchangeFormatLength", "Bytes of JPEG Data", nullptr},
    {0x0211, TIFF_RATIONAL, 3, LEVEL_VERBOSE, "YCbCrCoefficients", "Color Space Xform Matrix Coeff's", nullptr},
    {0x0212, TIFF_SHORT, 2, LEVEL_VERBOSE, "YCbCrSubSampling", "Chrominance Comp Samp Ratio", "chromratios"},
    {0x0213, TIFF_SHORT, 1, LEVEL_VERBOSE, "YCbCrPositioning", "Chrominance Comp Positioning", "chrompos"},
    {0x0214, TIFF_RATIONAL, 6, LEVEL_VERBOSE, "ReferenceBlackWhite", "Black and White Ref Point Values", nullptr},
    {0x828D, 0, 0, LEVEL_UNKNOWN, "CFARepeatPatternDim", nullptr, nullptr},
    {0x828E, 0, 0, LEVEL_UNKNOWN, "CFAPattern", nullptr, nullptr},
    {0x828F, 0, 0, LEVEL_UNKNOWN, "BatteryLevel", nullptr, nullptr},
    {0x8298, TIFF_ASCII, 0, LEVEL_UNKNOWN, "Copyright", "Copyright", nullptr},
    {0x829A, TIFF_RATIONAL, 1, LEVEL_IMAGE, "ExposureTime", "Exposure Time", nullptr},
    {0x829D, TIFF_RATIONAL, 1, LEVEL_IMAGE, "FNumber", "F-Number", nullptr},
    {0x83BB, 0, 0, LEVEL_UNKNOWN, "IPTC/NAA", nullptr, nullptr},
    {0x8769, TIFF_LONG, 1, LEVEL_VERBOSE, "ExifOffset", "Exif IFD Pointer", nullptr},
    {0x8773, 0, 0, LEVEL_UNKNOWN, "InterColorProfile", nullptr, nullptr},
    {0x8822, TIFF_SHORT, 1, LEVEL_IMAGE, "ExposureProgram", "Exposure Program", "expprogs"},
    {0x8824, TIFF_ASCII, 0, LEVEL_CAMERA, "SpectralSensitivity", "Spectral Sensitivity", nullptr},
    {0x8825, TIFF_LONG, 1, LEVEL_UNKNOWN, "GPSInfo", "GPS Info IFD Pointer", nullptr},
    {0x8827, TIFF_SHORT, 0, LEVEL_IMAGE, "ISOSpeedRatings", "ISO Speed Rating", nullptr},
    {0x8830, TIFF_SHORT, 1, LEVEL_VERBOSE, "SensitivityType", "Sensitivity Type", "senstypes"},
    {0x8831, TIFF_LONG, 1, LEVEL_VERBOSE, "StandardOutputSensitivity", "Standard Output Sensitivity", nullptr},
    {0x8832, TIFF_LONG, 1, LEVEL_VERBOSE, "RecommendedExposureIndex", "Recommended Exposure Index", nullptr},
    {0x8833, TIFF_LONG, 1, LEVEL_VERBOSE, "ISOSpeed", "ISO Speed Value", nullptr},
    {0x8834, TIFF_LONG, 1, LEVEL_VERBOSE, "ISOSpeedLatitudeyyy", "ISO Speed Latitude yyy", nullptr},
    {0x8835, TIFF_LONG, 1, LEVEL_VERBOSE, "ISOSpeedLatitudezzz", "ISO Speed Latitude zzz", nullptr},
    {0x8828, TIFF_UNDEFINED, 0, LEVEL_CAMERA, "OECF", "Opto-Electric Conversion Factor", nullptr},
    {0x9000, TIFF_UNDEFINED, 4, LEVEL_VERBOSE, "ExifVersion", "Exif Version", nullptr},
    {0x9003, TIFF_ASCII, 20, LEVEL_VERBOSE, "DateTimeOriginal", "Image Generated", nullptr},
    {0x9004, TIFF_ASCII, 20, LEVEL_VERBOSE, "DateTimeDigitized", "Image Digitized", nullptr},
    {0x9010, TIFF_ASCII, 7, LEVEL_IMAGE, "OffsetTime", "Image Created Time Zone", nullptr},
    {0x9011, TIFF_ASCII, 7, LEVEL_VERBOSE, "OffsetTimeOriginal", "Image Generated Time Zone", nullptr},
    {0x9012, TIFF_ASCII, 7, LEVEL_VERBOSE, "OffsetTimeDigitized", "Image Digitized Time Zone", nullptr},
    {0x9101, TIFF_UNDEFINED, 4, LEVEL_VERBOSE, "ComponentsConfiguration", "Meaning of Each Comp", "compconfig"},
    {0x9102, TIFF_RATIONAL, 1, LEVEL_VERBOSE, "CompressedBitsPerPixel", "Image Compression Mode", nullptr},
    {0x9201, TIFF_SRATIONAL, 1, LEVEL_IMAGE, "ShutterSpeedValue", "Shutter Speed", nullptr},
    {0x9202, TIFF_RATIONAL, 1, LEVEL_IMAGE, "ApertureValue", "Lens Aperture", nullptr},
    {0x9203, TIFF_SRATIONAL, 1, LEVEL_IMAGE, "BrightnessValue", "Brightness", nullptr},
    {0x9204, TIFF_SRATIONAL, 1, LEVEL_IMAGE, "ExposureBiasValue", "Exposure Bias", nullptr},
    {0x9205, TIFF_RATIONAL, 1, LEVEL_LENS, "MaxApertureValue", "Maximum Lens Aperture", nullptr},
    {0x9206, TIFF_RATIONAL, 1, LEVEL_IMAGE, "SubjectDistance", "Subject Distance", nullptr},
    {0x9207, TIFF_SHORT, 1, LEVEL_IMAGE, "MeteringMode", "Metering Mode", "metermodes"},
    {0x9208, TIFF_SHORT, 1, LEVEL_IMAGE, "LightSource", "Light Source", "lightsrcs"},
    {0x9209, TIFF_SHORT, 1, LEVEL_IMAGE, "Flash", "Flash", nullptr},
    {0x920A, TIFF_RATIONAL, 1, LEVEL_IMAGE, "FocalLength", "Focal Length", nullptr},
    {0x9214, TIFF_SHORT, 0, LEVEL_VERBOSE, "SubjectArea", "Subject Area", nullptr},
    {0x927C, TIFF_UNDEFINED, 0, LEVEL_UNKNOWN, "MakerNote", "Manufacturer Notes", nullptr},
    {0x9286, TIFF_UNDEFINED, 0, LEVEL_UNKNOWN, "UserComment", "Comment", nullptr},
    {0x9290, TIFF_ASCII, 0, LEVEL_VERBOSE, "SubsecTime", "DateTime Second Fraction", nullptr},
    {0x9291, TIFF_ASCII, 0, LEVEL_VERBOSE, "SubsecTimeOrginal", "DateTimeOriginal Second Fraction", nullptr},
    {0x9292, TIFF_ASCII, 0, LEVEL_VERBOSE, "SubsecTimeDigitized", "DateTimeDigitized Second Fraction", nullptr},
    {0x9400, TIFF_SRATIONAL, 1, LEVEL_IMAGE, "Temperature", "Ambient Temperature", nullptr},
    {0x9401, TIFF_RATIONAL, 1, LEVEL_IMAGE, "Humidity", "Relative Humidity", nullptr},
    {0x9402, TIFF_RATIONAL, 1, LEVEL_IMAGE, "Pressure", "Air Pressure", nullptr},
    {0x9403, TIFF_SRATIONAL, 1, LEVEL_IMAGE, "WaterDepth", "Water Depth", nullptr},
    {0x9404, TIFF_RATIONAL, 1, LEVEL_VERBOSE, "Acceleration", "Acceleration", nullptr},
    {0x9405, TIFF_SRATIONAL, 1, LEVEL_IMAGE, "CameraElevationAngle", "Camera Elevation Angle", nullptr},
    {0x9C9B, TIFF_BYTE, 0, LEVEL_IMAGE, "XPTitle", "Title (Windows)", nullptr},
    {0x9C9C, TIFF_BYTE, 0, LEVEL_IMAGE, "XPComment", "Comment (Windows)", nullptr},
    {0x9C9D, TIFF_BYTE, 0, LEVEL_CAMERA, "XPAuthor", "Author (Windows)", nullptr},
    {0x9C9E, TIFF_BYTE, 0, LEVEL_IMAGE, "XPKeywords", "Keywords (Windows)", nullptr},
    {0x9C9F, TIFF_BYTE, 0, LEVEL_IMAGE, "XPSubject", "Subject (Windows)", nullptr},
    {0xA000, TIFF_UNDEFINED, 4, LEVEL_UNKNOWN, "FlashPixVersion", "Supported FlashPix Version", nullptr},
    {0xA001, TIFF_SHORT, 1, LEVEL_IMAGE, "ColorSpace", "Color Space Information", "colorspcs"},
    {0xA002, 0, 1, LEVEL_IMAGE, "PixelXDimension", "Image Width", nullptr},
    {0xA003, 0, 1, LEVEL_IMAGE, "PixelYDimension", "Image Height", nullptr},
    {0xA004, TIFF_ASCII, 13, LEVEL_UNKNOWN, "RelatedSoundFile", "Related Audio File", nullptr},
    {0xA005, TIFF_LONG, 1, LEVEL_UNKNOWN, "InteroperabilityOffset", "Interoperability IFD Pointer", nullptr},
    {0xA20B, TIFF_RATIONAL, 1, LEVEL_IMAGE, "FlashEnergy", "Flash Energy", nullptr},
    {0xA20C, TIFF_UNDEFINED, 0, LEVEL_VERBOSE, "SpatialFrequencyResponse", "Spatial Frequency Response", nullptr},
    {0xA20E, TIFF_RATIONAL, 1, LEVEL_VERBOSE, "FocalPlaneXResolution", "Focal Plane Horiz Resolution", nullptr},
    {0xA20F, TIFF_RATIONAL, 1, LEVEL_VERBOSE, "FocalPlaneYResolution", "Focal Plane Vert Resolution", nullptr},
    {0xA210, TIFF_SHORT, 1, LEVEL_VERBOSE, "FocalPlaneResolutionUnit", "Focal Plane Res Unit", "resunits"},
    {0xA214, TIFF_SHORT, 2, LEVEL_VERBOSE, "SubjectLocation", "Subject Location", nullptr},
    {0xA215, TIFF_RATIONAL, 1, LEVEL_IMAGE, "ExposureIndex", "Exposure Index", nullptr},
    {0xA217, TIFF_SHORT, 1, LEVEL_CAMERA, "SensingMethod", "Sensing Method", "imgsensors"},
    {0xA300, TIFF_UNDEFINED, 1, LEVEL_VERBOSE, "FileSource", "File Source", nullptr},
    {0xA301, TIFF_UNDEFINED, 1, LEVEL_VERBOSE, "SceneType", "Scene Type", "scenetypes"},
    {0xA302, TIFF_UNDEFINED, 0, LEVEL_CAMERA, "CFAPattern", "Color Filter Array Pattern", nullptr},
    {0xA401, TIFF_SHORT, 1, LEVEL_IMAGE, "CustomRendered", "Rendering", "customrend"},
    {0xA402, TIFF_SHORT, 1, LEVEL_IMAGE, "ExposureMode", "Exposure Mode", "expmode"},
    {0xA403, TIFF_SHORT, 1, LEVEL_IMAGE, "WhiteBalance", "White Balance", "whitebal"},
    {0xA404, TIFF_RATIONAL, 1, LEVEL_IMAGE, "DigitalZoomRatio", "Digital Zoom Ratio", nullptr},
    {0xA405, TIFF_SHORT, 1, LEVEL_LENS, "FocalLenIn35mmFilm", "Focal Length (35mm Equiv)", nullptr},
    {0xA406, TIFF_SHORT, 1, LEVEL_IMAGE, "SceneCaptureType", "Scene Capture Type", "scenecaptypes"},
    {0xA407, TIFF_SHORT, 1, LEVEL_IMAGE, "GainControl", "Gain Control", "gainctrl"},
    {0xA408, TIFF_SHORT, 1, LEVEL_IMAGE, "Contrast", "Contrast", "processrange"},
    {0xA409, TIFF_SHORT, 1, LEVEL_IMAGE, "Saturation", "Saturation", "saturate"},
    {0xA40A, TIFF_SHORT, 1, LEVEL_IMAGE, "Sharpness", "Sharpness", "processrange"},
    {0xA40B, TIFF_UNDEFINED, 0, LEVEL_UNKNOWN, "DeviceSettingDescr", "Device Settings", nullptr},
    {0xA40C, TIFF_SHORT, 1, LEVEL_IMAGE, "SubjectDistRange", "Subject Distance Range", "subjdist"},
    {0xA420, TIFF_ASCII, 33, LEVEL_IMAGE, "ImageUniqueID", "Unique Image ID", nullptr},
    {0xA430, TIFF_ASCII, 0, LEVEL_CAMERA, "CameraOwnerName", "Camera Owner", nullptr},
    {0xA431, TIFF_ASCII, 0, LEVEL_CAMERA, "BodySerialNumber", "Camera Serial Number", nullptr},
    {0xA432, TIFF_RATIONAL, 4, LEVEL_LENS, "LensSpecification", "Lens Focal and Aperture Range", nullptr},
    {0xA433, TIFF_ASCII, 0, LEVEL_LENS, "LensMake", "Lens Make", nullptr},
    {0xA434, TIFF_ASCII, 0, LEVEL_LENS, "LensModel", "Lens Model", nullptr},
    {0xA435, TIFF_ASCII, 0, LEVEL_LENS, "LensSerialNumber", "Lens Serial Number", nullptr},
    {0xA436, TIFF_ASCII, 0, LEVEL_IMAGE, "ImageTitle", "Image Title", nullptr},
    {0xA437, TIFF_ASCII, 0, LEVEL_CAMERA, "Photographer", "Photographer Name", nullptr},
    {0xA438, TIFF_ASCII, 0, LEVEL_CAMERA, "ImageEditor", "Image Editor", nullptr},
    {0xA439, TIFF_ASCII, 0, LEVEL_CAMERA, "CameraFirmware", "Camera Firmware", nullptr},
    {0xA43A, TIFF_ASCII, 0, LEVEL_VERBOSE, "RAWDevelopingSoftware", "Raw Developing Software", nullptr},
    {0xA43B, TIFF_ASCII, 0, LEVEL_VERBOSE, "ImageEditingSoftware", "Image Editing Software", nullptr},
    {0xA43C, TIFF_ASCII, 0, LEVEL_VERBOSE, "MetadataEditingSoftware", "Metadata Editing Software", nullptr},
    {0xA460, TIFF_SHORT, 1, LEVEL_IMAGE, "CompositeImage", "Composite Image", "compimages"},
    {0xA461, TIFF_SHORT, 2, LEVEL_VERBOSE, "SourceImageNumberOfCompositeImage", "Source Images Used", nullptr},
    {0xA462, TIFF_UNDEFINED, 0, LEVEL_VERBOSE, "SourceExposureTimesOfCompositeImage", "Source Exposure Times", nullptr},
    // Gamma is shown among the other properties now that it has a rule.
    {0xA500, TIFF_RATIONAL, 1, LEVEL_VERBOSE, "GammaCoefficient", "Gamma Coefficient", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "Unknown", nullptr, nullptr},
};

const std::vector<ValueTable> kValueTables = {
    {"compresss", {{1, "Uncompressed"}, {6, "JPEG Compression (Thumbnail)"}}, "Unknown"},
    {"pixelcomps", {{2, "RGB"}, {6, "YCbCr"}}, "Unknown"},
    {"orients",
     {{1, "Top, Left-Hand"}, {2, "Top, Right-Hand"}, {3, "Bottom, Right-Hand"},
      {4, "Bottom, Left-Hand"}, {5, "Left-Hand, Top"}, {6, "Right-Hand, Top"},
      {7, "Right-Hand, Bottom"}, {8, "Left-Hand, Bottom"}},
     "Unknown"},
    {"planarconfigs", {{1, "Chunky Format"}, {2, "Planar Format"}}, "Unknown"},
    {"resunits", {{2, "i"}, {3, "cm"}}, ""},
    {"chromratios", {{1, "YCbCr4:2:2"}, {2, "YCbCr4:2:0"}}, "Unknown"},
    {"chrompos", {{1, "Centered"}, {2, "Co-Sited"}}, "Unknown"},
    {"expprogs",
     {{0, "Not Defined"}, {1, "Manual"}, {2, "Normal Program"}, {3, "Aperture Priority"},
      {4, "Shutter Priority"}, {5, "Creative"}, {6, "Action"}, {7, "Portrait Mode"},
      {8, "Landscape Mode"}},
     "Unknown"},
    {"compconfig",
     {{0, "Does Not Exist"}, {1, "Y"}, {2, "Cb"}, {3, "Cr"}, {4, "R"}, {5, "G"}, {6, "B"}},
     "Unknown"},
    {"metermodes",
     {{0, "Unknown"}, {1, "Average"}, {2, "Center Weighted Average"}, {3, "Spot"},
      {4, "Multi Spot"}, {5, "Pattern"}, {6, "Partial"}, {255, "Other"}},
     "Unknown"},
    {"lightsrcs",
     {{0, "Unknown"}, {1, "Daylight"}, {2, "Fluorescent"}, {3, "Tungsten"}, {4, "Flash"},
      {9, "Fine Weather"}, {10, "Cloudy Weather"}, {11, "Shade"},
      {12, "Daylight Fluorescent"}, {13, "Day White Fluorescent"},
      {14, "Cool White Fluorescent"}, {15, "White Fluorescent"}, {17, "Standard Light A"},
      {18, "Standard Light B"}, {19, "Standard Light C"}, {20, "D55"}, {21, "D65"},
      {22, "D75"}, {23, "D50"}, {24, "ISO Studio Tungsten"}, {255, "Other"}},
     "Unknown"},
    {"flash_fire", {{0, "No Flash"}, {1, "Flash"}}, "Unknown"},
    {"flash_return", {{4, "Return Not Detected"}, {6, "Return Detected"}}, "Unknown"},
    {"flash_mode", {{8, "Compulsory"}, {16, "Compulsory"}, {24, "Auto"}}, "Unknown"},
    {"flash_func", {{32, "No Flash Function"}}, "Unknown"},
    {"flash_redeye", {{64, "Red-Eye Reduce"}}, "Unknown"},
    {"colorspcs", {{1, "sRGB"}, {65535, "Uncalibrated"}}, "Unknown"},
    {"imgsensors",
     {{1, "Not Defined"}, {2, "One-Chip Color Area"}, {3, "Two-Chip Color Area"},
      {4, "Three-Chip Color Area"}, {5, "Color Sequential Area"}, {7, "Trilinear"},
      {8, "Color Sequential Linear"}},
     "Unknown"},
    {"filesrcs",
     {{0, "Other"}, {1, "Scanner (Transparent)"}, {2, "Scanner (Reflex)"},
      {3, "Digital Still Camera"}},
     "Unknown"},
    {"scenetypes", {{1, "Directly Photographed"}}, "Unknown"},
    {"customrend", {{0, "Normal"}, {1, "Custom"}}, "Unknown"},
    {"expmode", {{0, "Auto"}, {1, "Manual"}, {2, "Auto Bracket"}}, "Unknown"},
    {"whitebal", {{0, "Auto"}, {1, "Manual"}}, "Unknown"},
    {"scenecaptypes",
     {{0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night Scene"}},
     "Unknown"},
    {"gainctrl",
     {{0, "None"}, {1, "Low Gain Up"}, {2, "High Gain Up"}, {3, "Low Gain Down"},
      {4, "High Gain Down"}},
     "Unknown"},
    {"processrange", {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}}, "Unknown"},
    {"saturate", {{0, "Normal"}, {1, "Low"}, {2, "High"}}, "Unknown"},
    {"subjdist", {{1, "Macro"}, {2, "Close View"}, {3, "Distant View"}}, "Unknown"},
    {"senstypes",
     {{0, "Unknown"}, {1, "Standard Output Sensitivity"}, {2, "Recommended Exposure Index"},
      {3, "ISO Speed"}, {4, "Standard Output Sensitivity and Recommended Exposure Index"},
      {5, "Standard Output Sensitivity and ISO Speed"},
      {6, "Recommended Exposure Index and ISO Speed"},
      {7, "Standard Output Sensitivity, Recommended Exposure Index and ISO Speed"}},
     "Unknown"},
    {"compimages",
     {{0, "Unknown"}, {1, "Not a Composite Image"}, {2, "General Composite Image"},
      {3, "Composite Image Captured While Shooting"}},
     "Unknown"},
};


// Compares the characters of the names, as equal literals need not share an address. The pointer
// leads into kValueTables and stays valid for the whole run.
const ValueTable *valuetable(const char *name) {
    for (const ValueTable &v : kValueTables)
        if (std::string(v.name) == name) return &v;
    return nullptr;
}

// Walks both tables together and stops at the end of the shorter one, so neither is read past its
// end.
void expectrows(const valdesc *got, const ValueTable &want) {
    size_t i = 0;
    for (; got[i].value != -1 && i < want.rows.size(); i++) {
        EXPECT_EQ(got[i].value, want.rows[i].first) << want.name << " row " << i;
        EXPECT_STREQ(got[i].descr, want.rows[i].second) << want.name << " row " << i;
    }
    // Too few rows in the table make this check fail. With too many, it passes and the next one
    // fails, because the row reached is not yet the end row.
    EXPECT_EQ(i, want.rows.size()) << want.name;
    EXPECT_EQ(got[i].value, -1) << want.name;
    EXPECT_STREQ(got[i].descr, want.fallback) << want.name;
}

TEST(TagTable, RowsInOrder) {
    size_t n = 0;
    while (tags[n].tag != 0xFFFF) n++;
    // n counts the rows before the end row, so the full size is n + 1. This is an ASSERT because
    // the loop below would otherwise read beyond the shorter table.
    ASSERT_EQ(n + 1, kTagRows.size());
    for (size_t i = 0; i < kTagRows.size(); i++) {
        const TagRow &w = kTagRows[i];
        const tagdef &g = tags[i];
        SCOPED_TRACE(w.name);
        EXPECT_EQ(g.tag, w.tag);
        EXPECT_EQ(g.type, w.type);
        EXPECT_EQ(g.count, w.count);
        EXPECT_EQ(g.level, w.level);
        EXPECT_STREQ(g.name, w.name);
        // Some rows have no description. The string comparison accepts two null pointers as equal
        // and reports a null against a text as a failure.
        EXPECT_STREQ(g.descr, w.descr);
        if (!w.values) {
            EXPECT_EQ(g.values, nullptr);
            continue;
        }
        const ValueTable *v = valuetable(w.values);
        // Guards the dereference below. It fails when a row of kTagRows names a value table that
        // is missing from kValueTables.
        ASSERT_NE(v, nullptr);
        ASSERT_NE(g.values, nullptr);
        expectrows(g.values, *v);
    }
}

TEST(TagTable, TablesNotReachedThroughRows) {
    // The rows for Flash and FileSource have no value table, so the loop over the tags does not
    // reach these; they are compared directly. Each name must exist in kValueTables, since the
    // result is dereferenced unchecked.
    expectrows(flash_fire, *valuetable("flash_fire"));
    expectrows(flash_return, *valuetable("flash_return"));
    expectrows(flash_mode, *valuetable("flash_mode"));
    expectrows(flash_func, *valuetable("flash_func"));
    expectrows(flash_redeye, *valuetable("flash_redeye"));
    expectrows(filesrcs, *valuetable("filesrcs"));
    expectrows(resunits, *valuetable("resunits"));
}

TEST(TagTable, CommentCodes) {
    // Just the first code is marked TIFF_ASCII, and its comments are the ones that get a text. The
    // last code consists of eight NULs and is a row of its own, not the end of the table.
    const std::vector<std::pair<int32_t, std::string>> want = {
        {TIFF_ASCII, std::string("ASCII\0\0\0", 8)},
        {TIFF_UNDEFINED, std::string("JIS\0\0\0\0\0", 8)},
        {TIFF_UNDEFINED, std::string("UNICODE\0", 8)},
        {TIFF_UNDEFINED, std::string(8, '\0')},
    };
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(ucomment[i].type, want[i].first) << i;
        // An ASSERT, because the next line reads eight bytes through the pointer. The length is
        // given there since the codes contain NULs.
        ASSERT_NE(ucomment[i].code, nullptr) << i;
        EXPECT_EQ(std::string(ucomment[i].code, 8), want[i].second) << i;
    }
    EXPECT_EQ(ucomment[4].type, TIFF_UNDEFINED);
    // The table ends with a null code, not with an empty one, so a search has to test the pointer
    // before it compares the eight bytes.
    EXPECT_EQ(ucomment[4].code, nullptr);
}

}  // namespace
