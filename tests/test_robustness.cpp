// Damaged Exif blocks: deterministic mutation of rich blocks, every
// truncation, every single-byte overwrite.  Each parse gets a heap copy of
// exactly the block's size, so the address checker catches any read past it;
// the checks themselves only ask that parsing returns with sane texts.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "exif.h"
#include "fixture.h"

namespace {

using fx::Bytes;

// Standard error goes to /dev/null while the object lives.
class QuietStderr {
public:
    // The flush comes before the descriptor is switched, so text already buffered still reaches
    // the real standard error. Descriptor 2 itself is redirected, which also silences code that
    // writes to it without going through stdio.
    QuietStderr() {
        fflush(stderr);
        // This duplicate is the sole remaining handle on the original standard error once dup2 has
        // replaced descriptor 2, so it has to be taken first.
        saved_ = dup(2);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    }
    // Flushing first sends what is still buffered to /dev/null; restoring the descriptor before
    // that would let the noise out on the real standard error.
    ~QuietStderr() {
        fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time, so copying is ruled
    // out.
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

private:
    int saved_;
};

// Every IFD kind, both pointer kinds of chain, every generic value shape and
// every interpreted tag, in one block.
fx::Tiff richtiff(bool big) {
    // IFD 0 exists as soon as the object is built; the four calls below add the others and return
    // the numbers by which later calls address them.
    fx::Tiff t(big);
    int ifd1 = t.addifd();
    int exif = t.addifd();
    int gps = t.addifd();
    int interop = t.addifd();
    // IFD 1 hangs on the next link of IFD 0, while the Exif, GPS and interoperability IFDs are
    // reached through pointer tags, the last one nested inside the Exif IFD.
    t.next(0, ifd1);
    t.ascii(0, 0x010F, "NIKON CORPORATION");
    t.ascii(0, 0x0110, "NIKON D70");
    t.shorts(0, 0x0112, {1});
    t.rationals(0, 0x011A, {{300, 1}});
    t.rationals(0, 0x011B, {{300, 1}});
    t.shorts(0, 0x0128, {2});
    t.ascii(0, 0x0131, "Ver.1.00\t ");
    t.ascii(0, 0x0132, "2004:05:01 12:00:00");
    t.ascii(0, 0x013B, "   ");
    t.rationals(0, 0x013E, {{313, 1000}, {329, 1000}});
    t.shorts(0, 0x0212, {2, 1});
    t.pointer(0, 0x8769, exif);
    t.pointer(0, 0x8825, gps);
    t.shorts(ifd1, 0x0103, {6});
    t.rationals(ifd1, 0x011A, {{72, 1}});
    t.longs(ifd1, 0x0201, {1000});
    t.longs(ifd1, 0x0202, {5000});
    t.rationals(exif, 0x829A, {{10, 1250}});
    t.rationals(exif, 0x829D, {{56, 10}});
    t.shorts(exif, 0x8822, {2});
    t.shorts(exif, 0x8827, {200});
    t.undefined(exif, 0x9000, {'0', '2', '2', '1'});
    t.ascii(exif, 0x9003, "2004:05:01 12:00:00");
    t.undefined(exif, 0x9101, {1, 2, 3, 0});
    t.srationals(exif, 0x9201, {{-2, 1}});
    t.rationals(exif, 0x9202, {{3, 1}});
    // The numerator's bits are all ones, which reads as -1 in a signed rational; Exif reserves
    // this pattern for an unknown brightness.
    t.srationals(exif, 0x9203, {{static_cast<int32_t>(0xFFFFFFFF), 1}});
    t.srationals(exif, 0x9204, {{-1, 3}});
    t.rationals(exif, 0x9205, {{5, 1}});
    t.rationals(exif, 0x9206, {{123, 100}});
    t.shorts(exif, 0x9207, {5});
    t.shorts(exif, 0x9208, {0});
    t.shorts(exif, 0x9209, {0x4F});
    t.rationals(exif, 0x920A, {{70, 10}});
    t.shorts(exif, 0x9214, {100, 200, 30, 40});
    // Ten bytes of signature and version come before an inner TIFF header that is big-endian
    // whatever the outer order. Its first IFD offset, 8, counts from the MM at byte 10 and so
    // points to byte 18, exactly the end of the note.
    Bytes note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
    t.undefined(exif, 0x927C, note);
    // A user comment starts with an eight-byte character code, here ASCII padded with NULs; the
    // text follows, with trailing blanks.
    Bytes comment = {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'H', 'i', ' ', ' '};
    t.undefined(exif, 0x9286, comment);
    t.undefined(exif, 0xA000, {'0', '1', '0', '0'});
    t.shorts(exif, 0xA001, {0xFFFF});
    t.pointer(exif, 0xA005, interop);
    t.rationals(exif, 0xA20E, {{4000, 3}});
    t.shorts(exif, 0xA210, {3});
    t.undefined(exif, 0xA300, {3});
    t.undefined(exif, 0xA301, {1});
    t.rationals(exif, 0xA404, {{100, 100}});
    t.shorts(exif, 0xA405, {50});
    t.shorts(exif, 0xA40A, {1});
    // Three signed shorts (type 8) would take 6 bytes, but a single 16-bit number is supplied.
    t.entry(exif, 0x0300, 8, 3, t.u16(0x8000));  // short of values on purpose
    t.bytes(gps, 0x0000, {2, 2, 0, 0});
    // The explicit length keeps the NUL in the string; built from the bare literal, it would end
    // before it.
    t.asciiraw(gps, 0x0001, std::string("N\0", 2));
    t.rationals(gps, 0x0002, {{51, 1}, {30, 1}, {2612, 100}});
    t.asciiraw(gps, 0x0003, std::string("W\0", 2));
    t.rationals(gps, 0x0004, {{0, 1}, {741, 100}, {0, 1}});
    t.bytes(gps, 0x0005, {1});
    t.rationals(gps, 0x0006, {{125, 10}});
    t.rationals(gps, 0x0007, {{12, 1}, {34, 1}, {5678, 100}});
    t.ascii(gps, 0x0008, "05");
    t.asciiraw(gps, 0x0009, std::string("A\0", 2));
    t.asciiraw(gps, 0x000C, std::string("K\0", 2));
    t.undefined(gps, 0x001B, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'G', 'P', 'S'});
    t.ascii(gps, 0x001D, "2004:05:01");
    t.asciiraw(interop, 0x0001, std::string("R98\0", 4));
    t.undefined(interop, 0x0002, {'0', '1', '0', '0'});
    return t;
}

// The APP1 payload of the sample picture.
Bytes samplepayload() {
    Bytes jpg = fx::samplepicture();
    // Bytes 4 and 5 hold the segment length, high byte first, and that length includes its own two
    // bytes. With 0x01 0x0A the segment is 266 long and the payload 264.
    size_t len = (size_t{jpg.at(4)} << 8 | jpg.at(5)) - 2;
    return Bytes(jpg.begin() + fx::kFirstPayload, jpg.begin() + fx::kFirstPayload + len);
}

// A name for failure messages and the undamaged block. The block has six bytes ahead of its TIFF
// header, which is why the damage code finds the byte order at index 6.
struct Fixture {
    const char *name;
    Bytes block;
};

// The blocks are built anew on each call. Their order matters to RandomMutations, which derives a
// seed from the position in this list.
std::vector<Fixture> fixtures() {
    return {
        {"rich II", fx::exif(richtiff(false))},
        {"rich MM", fx::exif(richtiff(true))},
        {"sample", fx::exif(fx::sampletiff())},
        {"sample picture payload", samplepayload()},
    };
}

// The most characters a property's text may hold.
size_t textbound(const proprec &p) {
    // A property counts as plain when its row in the main table has no value list and its tag is
    // not one of the two named here. The lookup is skipped when the record has no table.
    const tagdef *row = p.table ? findtag(p.table, p.tagnum) : nullptr;
    const bool plain = p.table == tags && row && !row->values && p.tagnum != 0x9209 &&
                       p.tagnum != 0xA405;
    // ExposureTime, BrightnessValue and ExposureBiasValue append their unit
    // to whatever text they have.
    const size_t unit = p.tagnum == 0x829A ? 4 : p.tagnum == 0x9203 || p.tagnum == 0x9204 ? 3 : 0;
    // A plain ASCII property with count 10 may hold 10 characters, or 14 if it is ExposureTime;
    // with count 2 the floor of 4 applies.
    if (plain && p.ftype == TIFF_ASCII) return std::max<size_t>(4, p.count) + unit;
    if (plain && (p.ftype == TIFF_RATIONAL || p.ftype == TIFF_SRATIONAL)) return 31;
    // Text taken from raw bytes can grow with the count, so the fixed 95 serves only as the floor
    // here.
    if (p.ftype == TIFF_ASCII || p.ftype == TIFF_UNDEFINED)
        return std::max<size_t>(95, p.count);
    return 95;
}

// Checks every record of a result; returns the number of faults.
int checkprops(const propset *ps) {
    int faults = 0;
    // A damaged block may give no result at all, and that is acceptable.
    if (!ps) return 0;
    size_t n = 0;
    for (const proprec *p = ps->props; p; p = p->next) {
        // This bound also ends the walk if damage ever produced a circular list: with 5 records it
        // stops at the sixth step.
        if (++n > ps->records) {
            ADD_FAILURE() << "the list is longer than the records it holds";
            return faults + 1;
        }
        EXPECT_NE(p->name, nullptr);
        EXPECT_GE(p->ifdno, 0);
        if (!p->text) continue;
        if (p->text->size() > textbound(*p)) {
            ADD_FAILURE() << p->name << " (0x" << std::hex << p->tagnum << std::dec << ") type "
                          << p->ftype << " count " << p->count << ": text of "
                          << p->text->size() << " characters";
            faults++;
        }
        if (p->text->find('\0') != std::string::npos) {
            ADD_FAILURE() << p->name << ": NUL inside the text";
            faults++;
        }
    }
    // The loop has already ruled out a longer list, so this catches one that is shorter than its
    // count.
    EXPECT_EQ(n, ps->records);
    return faults;
}

// Parses an exactly sized heap copy both ways; returns the number of faults.
// Counts the parses that gave records.
int parseboth(const Bytes &data, size_t *decoded = nullptr) {
    // The vector is made from the range in one go, so its storage is requested for exactly this
    // many bytes. For empty input, data() may be null and the size is 0, a case EveryTruncation
    // includes.
    const std::vector<unsigned char> copy(data.begin(), data.end());
    int faults = 0;
    {
        std::unique_ptr<propset> ps = exifparse(copy.data(), copy.size());
        faults += checkprops(ps.get());
        // Only the exifparse result counts here; the exifscan pass below leaves the counter alone.
        if (decoded && ps && ps->props) ++*decoded;
        exiffree(ps);
    }
    {
        std::unique_ptr<propset> ps = exifscan(copy.data(), copy.size(), 0);
        faults += checkprops(ps.get());
        exiffree(ps);
    }
    return faults;
}

class RobustnessTest : public ::testing::Test {
protected:
    // Both are globals of the library, set before each test so that an earlier one leaves nothing
    // behind. The message expected in FixturesParseCleanly starts with this program name.
    void SetUp() override {
        progname = "t";
        debug = 0;
    }
};

TEST_F(RobustnessTest, FixturesParseCleanly) {
    for (const Fixture &f : fixtures()) {
        SCOPED_TRACE(f.name);
        const std::vector<unsigned char> copy(f.block.begin(), f.block.end());
        testing::internal::CaptureStderr();
        std::unique_ptr<propset> ps = exifparse(copy.data(), copy.size());
        // The capture ends before the first assertion, since a failing ASSERT leaves the test at
        // once and would otherwise leave standard error captured.
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ps);
        EXPECT_GT(ps->records, 10u);
        checkprops(ps.get());
        // Only the maker note is beyond the library without a maker table.
        EXPECT_TRUE(err == "" || err == "t: maker note not supported\n") << err;
    }
}

// Random damage of a few kinds, from fixed seeds.
Bytes mutate(const Bytes &base, std::mt19937 &rng) {
    Bytes b = base;
    // The argument must not be 0. The standard fixes the output of mt19937, so a plain remainder
    // repeats the same damage, which the standard distributions do not promise across libraries.
    auto below = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    // TIFF offsets count from after the six leading bytes, so L is the first offset past the end.
    // For a block of 106 bytes L is 100, and L - 4 is the last place where a 32-bit number still
    // fits.
    const uint32_t L = static_cast<uint32_t>(b.size() - 6);
    const uint32_t interesting[] = {0,          1,          2,          0xFFFF,     0xFFFFFFFF,
                                    0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, L,          L - 1,
                                    L - 2,      L - 4,      L - 8,      L + 1,      8};
    switch (below(5)) {
    case 0:  // flip bits
        for (size_t i = 0, n = 1 + below(8); i < n; i++) b[below(b.size())] ^= 1u << below(8);
        break;
    case 1:  // overwrite bytes
        for (size_t i = 0, n = 1 + below(4); i < n; i++) b[below(b.size())] = uint8_t(rng());
        break;
    case 2: {  // overwrite a number where one could stand
        // Two times in three the value comes from the list; otherwise it is any number up to 15
        // past L.
        uint32_t v = below(3) ? interesting[below(std::size(interesting))] : uint32_t(below(L + 16));
        // Positions lie an even distance from the TIFF header, and at least two bytes remain after
        // each, so the narrow write always fits.
        size_t pos = 6 + 2 * below((b.size() - 6) / 2);
        bool big = b[6] == 'M';
        bool wide = below(2) && pos + 4 <= b.size();
        for (int i = 0, n = wide ? 4 : 2; i < n; i++) {
            // The number is written in the block's own byte order. For 0x0102 in two bytes,
            // big-endian shifts by 8 then 0 and stores 01 02; little-endian stores 02 01. A narrow
            // write keeps the low 16 bits only.
            int shift = big ? 8 * (n - 1 - i) : 8 * i;
            b[pos + i] = uint8_t(v >> shift);
        }
        break;
    }
    case 3:  // truncate
        // At least one byte is lost, and the result may be empty.
        b.resize(below(b.size()));
        break;
    default:  // damage, then truncate
        for (size_t i = 0, n = 1 + below(6); i < n; i++) b[below(b.size())] = uint8_t(rng());
        // Up to a quarter of the block goes, possibly nothing: 400 bytes shrink to no fewer than
        // 300.
        b.resize(b.size() - below(b.size() / 4 + 1));
        break;
    }
    return b;
}

TEST_F(RobustnessTest, RandomMutations) {
    constexpr int kIterations = 12000;
    int faults = 0;
    std::vector<Fixture> fs = fixtures();
    for (size_t f = 0; f < fs.size(); f++) {
        size_t decoded = 0;
        {
            QuietStderr quiet;
            // Each fixture has its own seed, so one appended to the list leaves the damage of the
            // others unchanged. The generator runs on between iterations, so repeating iteration i
            // means replaying those before it.
            std::mt19937 rng(20261222u + static_cast<unsigned>(f));
            // The fault count runs across fixtures. Once it reaches ten, later fixtures are not
            // parsed, and their decode count below then fails as a consequence.
            for (int i = 0; i < kIterations && faults < 10; i++) {
                Bytes damaged = mutate(fs[f].block, rng);
                int got = parseboth(damaged, &decoded);
                if (got) ADD_FAILURE() << fs[f].name << " iteration " << i;
                faults += got;
            }
        }
        // Most damage leaves something to decode, so the decoding itself is
        // what gets exercised.
        EXPECT_GT(decoded, size_t{kIterations} / 2) << fs[f].name;
    }
    EXPECT_EQ(faults, 0);
}

TEST_F(RobustnessTest, EveryTruncation) {
    int faults = 0;
    QuietStderr quiet;
    for (const Fixture &f : fixtures())
        for (size_t n = 0; n <= f.block.size() && faults < 10; n++) {
            // The lengths run from empty up to and including the whole block, so the last parse
            // sees it undamaged.
            int got = parseboth(Bytes(f.block.begin(), f.block.begin() + n));
            if (got) ADD_FAILURE() << f.name << " cut to " << n;
            faults += got;
        }
    EXPECT_EQ(faults, 0);
}

TEST_F(RobustnessTest, EverySingleByteOverwrite) {
    int faults = 0;
    QuietStderr quiet;
    // The six leading bytes stay intact, so parsing gets as far as the TIFF data. The values are
    // the extremes of a byte, unsigned and signed, plus the original with its lowest bit flipped.
    // A fixed value may equal the byte already there, which merely repeats the undamaged parse.
    for (const Fixture &f : fixtures())
        for (size_t pos = 6; pos < f.block.size() && faults < 10; pos++)
            for (int v : {0x00, 0xFF, 0x80, 0x7F, f.block[pos] ^ 0x01}) {
                Bytes b = f.block;
                b[pos] = static_cast<uint8_t>(v);
                int got = parseboth(b);
                if (got) ADD_FAILURE() << f.name << " byte " << pos << " = " << v;
                faults += got;
            }
    EXPECT_EQ(faults, 0);
}

}  // namespace
