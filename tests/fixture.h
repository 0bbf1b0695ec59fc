// Builds JPEG and Exif bytes for tests: IFDs laid out with real offsets, in
// either byte order, with entries that may be broken on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fx {

using Bytes = std::vector<uint8_t>;

struct Rat {
    uint32_t n, d;
};
struct SRat {
    int32_t n, d;
};

// TIFF data: header, IFDs in index order, each followed by the values of
// its entries that do not fit the 4-byte field.  IFD 0 always exists.
//
// Layout (offsets from the byte-order mark): header 8 bytes, IFD 0 at 8;
// every IFD is 2 + 12 * N + 4 bytes, followed by its out-of-line values in
// entry order, each padded to an even length; the next IFD follows.
class Tiff {
public:
    explicit Tiff(bool bigendian = false);

    bool bigendian() const { return big_; }

    int addifd();  // a new IFD; returns its index

    // Next-IFD link of `from`: the offset of IFD `to`, or a raw number.
    Tiff &next(int from, int to);
    Tiff &nextraw(int from, uint32_t offset);

    // An entry whose value bytes are given in file order; they go into the
    // value field when they take 4 bytes or less, else out of line.
    Tiff &entry(int ifd, uint16_t tag, uint16_t type, uint32_t count, const Bytes &value);
    // An entry whose 4-byte value field is the given number, in the data's
    // byte order, with no data behind it (for offsets out of range).
    Tiff &rawentry(int ifd, uint16_t tag, uint16_t type, uint32_t count, uint32_t field);
    // An entry whose value field points to IFD `target` (LONG, count 1).
    Tiff &pointer(int ifd, uint16_t tag, int target);

    Tiff &ascii(int ifd, uint16_t tag, const std::string &s);  // adds the NUL
    Tiff &asciiraw(int ifd, uint16_t tag, const std::string &s);  // exact bytes, no NUL
    Tiff &shorts(int ifd, uint16_t tag, const std::vector<uint16_t> &v,
                 uint16_t type = 3);
    Tiff &longs(int ifd, uint16_t tag, const std::vector<uint32_t> &v, uint16_t type = 4);
    Tiff &rationals(int ifd, uint16_t tag, const std::vector<Rat> &v);
    Tiff &srationals(int ifd, uint16_t tag, const std::vector<SRat> &v);
    Tiff &undefined(int ifd, uint16_t tag, const Bytes &v);
    Tiff &bytes(int ifd, uint16_t tag, const Bytes &v);

    // Overrides of the header, for broken files.
    Tiff &ifd0offset(uint32_t offset);
    Tiff &magic(uint16_t value);

    Bytes build() const;

    // Offsets in the built data (from the byte-order mark).
    uint32_t ifdoffset(int ifd) const;
    // Offset of the out-of-line value of the first entry with this tag in
    // the IFD, or its value field's offset when the value is inline.
    uint32_t valueoffset(int ifd, uint16_t tag) const;
    // Offset of the 12-byte entry itself.
    uint32_t entryoffset(int ifd, uint16_t tag) const;

    // Numbers in this data's byte order.
    Bytes u16(uint32_t v) const;
    Bytes u32(uint32_t v) const;

private:
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        Bytes value;         // file-order bytes
        bool rawfield;       // field given as a number
        uint32_t field;      // for rawfield
        int target;          // >= 0: pointer to that IFD
    };
    struct Ifd {
        std::vector<Entry> entries;
        int nextifd = -1;
        bool nextisraw = false;
        uint32_t nextraw = 0;
    };
    std::vector<uint32_t> layout() const;  // offset of each IFD
    uint32_t ifdsize(const Ifd &d) const;
    const Entry *find(int ifd, uint16_t tag, size_t *index) const;

    bool big_;
    std::vector<Ifd> ifds_;
    bool hasifd0_ = false;
    uint32_t ifd0_ = 0;
    uint16_t magic_ = 42;
};

// "Exif", two NULs and the TIFF data: an APP1 payload.
Bytes exif(const Tiff &t);

struct Segment {
    uint8_t marker;
    Bytes payload;
};
inline Segment app1(Bytes payload) { return {0xE1, std::move(payload)}; }
inline Segment app2(Bytes payload) { return {0xE2, std::move(payload)}; }

// SOI, the segments, a baseline frame header (8 bits, 16 x 16, 3 components),
// a start of scan with a few bytes of entropy data, EOI.
Bytes jpeg(const std::vector<Segment> &segments);
inline Bytes jpeg(const Tiff &t) { return jpeg({app1(exif(t))}); }

// File offset of the first segment's payload: SOI, marker, length field.
constexpr uint32_t kFirstPayload = 6;
// File offset of the TIFF data when its APP1 segment comes first.
constexpr uint32_t kFirstTiff = kFirstPayload + 6;

// A complete sample picture: camera, exposure, GPS, comment and timestamps.
Tiff sampletiff();
Bytes samplepicture();

}  // namespace fx
