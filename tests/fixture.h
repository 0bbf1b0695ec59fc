// Builds JPEG and Exif bytes for tests: IFDs laid out with real offsets, in
// either byte order, with entries that may be broken on purpose.
#pragma once

#include <cstdint>
#include <memory>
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

class Note;

// IFDs laid out with real offsets, in either byte order, with their entry
// values; the common part of TIFF data and of maker notes.
//
// Layout: the IFDs follow one another in index order from the block's first
// IFD position; every IFD is 2 + 12 * N + 4 bytes, followed by its
// out-of-line values in entry order, each padded to an even length.
// Offsets inside the block (value offsets, IFD links) are written as the
// position in the block plus a base adjustment that the block chooses.
template <class Derived>
class IfdBuilder {
public:
    explicit IfdBuilder(bool bigendian) : big_(bigendian) { ifds_.emplace_back(); }

    bool bigendian() const { return big_; }

    int addifd();  // a new IFD; returns its index

    // Next-IFD link of `from`: the offset of IFD `to`, or a raw number.
    Derived &next(int from, int to);
    Derived &nextraw(int from, uint32_t offset);

    // An entry whose value bytes are given in file order; they go into the
    // value field when they take 4 bytes or less, else out of line.
    Derived &entry(int ifd, uint16_t tag, uint16_t type, uint32_t count, const Bytes &value);
    // An entry whose 4-byte value field is the given number, in the data's
    // byte order, with no data behind it (for offsets out of range).
    Derived &rawentry(int ifd, uint16_t tag, uint16_t type, uint32_t count, uint32_t field);
    // An entry whose value field points to IFD `target` (LONG, count 1).
    Derived &pointer(int ifd, uint16_t tag, int target);
    // A MakerNote-like entry (UNDEFINED unless told) whose value is the
    // note, always out of line; the note learns where it was placed.
    Derived &note(int ifd, uint16_t tag, const Note &note, uint16_t type = 7);

    Derived &ascii(int ifd, uint16_t tag, const std::string &s);  // adds the NUL
    Derived &asciiraw(int ifd, uint16_t tag, const std::string &s);  // exact bytes, no NUL
    Derived &shorts(int ifd, uint16_t tag, const std::vector<uint16_t> &v,
                    uint16_t type = 3);
    Derived &longs(int ifd, uint16_t tag, const std::vector<uint32_t> &v, uint16_t type = 4);
    Derived &rationals(int ifd, uint16_t tag, const std::vector<Rat> &v);
    Derived &srationals(int ifd, uint16_t tag, const std::vector<SRat> &v);
    Derived &undefined(int ifd, uint16_t tag, const Bytes &v);
    Derived &bytes(int ifd, uint16_t tag, const Bytes &v);

    // Numbers in this data's byte order.
    Bytes u16(uint32_t v) const;
    Bytes u32(uint32_t v) const;

protected:
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        Bytes value;         // file-order bytes (a note: its size in zeros)
        bool rawfield;       // field given as a number
        uint32_t field;      // for rawfield
        int target;          // >= 0: pointer to that IFD
        std::shared_ptr<const Note> note;
    };
    struct Ifd {
        std::vector<Entry> entries;
        int nextifd = -1;
        bool nextisraw = false;
        uint32_t nextraw = 0;
    };

    // Offset of each IFD in the block when the first one starts at `start`.
    std::vector<uint32_t> layout(uint32_t start) const;
    // The IFDs and their values, for a block whose first IFD starts at
    // `start`, where `where` is the block's own offset from the picture's
    // TIFF header (for the notes inside) and `adjust` is added to every
    // offset written.
    Bytes buildifds(uint32_t start, uint32_t where, int64_t adjust) const;
    uint32_t ifdsize(const Ifd &d) const;
    uint32_t ifdoffsetat(uint32_t start, int ifd) const;
    uint32_t entryoffsetat(uint32_t start, int ifd, uint16_t tag) const;
    uint32_t valueoffsetat(uint32_t start, int ifd, uint16_t tag) const;
    const Entry *find(int ifd, uint16_t tag, size_t *index) const;
    size_t ifdcount() const { return ifds_.size(); }

private:
    Derived &self() { return static_cast<Derived &>(*this); }

    bool big_;
    std::vector<Ifd> ifds_;
};

// TIFF data: header, IFDs in index order, each followed by the values of
// its entries that do not fit the 4-byte field.  IFD 0 always exists, at
// offset 8 (from the byte-order mark).
class Tiff : public IfdBuilder<Tiff> {
public:
    explicit Tiff(bool bigendian = false) : IfdBuilder(bigendian) {}

    // Overrides of the header, for broken files.
    Tiff &ifd0offset(uint32_t offset);
    Tiff &magic(uint16_t value);

    Bytes build() const;

    // Offsets in the built data (from the byte-order mark).
    uint32_t ifdoffset(int ifd) const { return ifdoffsetat(8, ifd); }
    // Offset of the out-of-line value of the first entry with this tag in
    // the IFD, or its value field's offset when the value is inline.
    uint32_t valueoffset(int ifd, uint16_t tag) const { return valueoffsetat(8, ifd, tag); }
    // Offset of the 12-byte entry itself.
    uint32_t entryoffset(int ifd, uint16_t tag) const { return entryoffsetat(8, ifd, tag); }

private:
    bool hasifd0_ = false;
    uint32_t ifd0_ = 0;
    uint16_t magic_ = 42;
};

// A maker note: lead bytes (a signature, a version, a TIFF header of its
// own), then IFDs like those of TIFF data, then trailing bytes.  Its byte
// order is its own.  Offsets inside it count from one of three bases.
class Note : public IfdBuilder<Note> {
public:
    enum class Base {
        Tiff,    // the picture's TIFF header, like the standard IFDs
        Note,    // the note's first byte
        Header,  // the TIFF header of the note's own (see tiffheader)
    };

    explicit Note(bool bigendian, Base base = Base::Tiff) : IfdBuilder(bigendian), base_(base) {}
    // A note of the given bytes only, with no IFD.
    static Note raw(const Bytes &bytes);

    // Bytes before the IFDs (appended to those already there).
    Note &lead(const Bytes &b);
    Note &lead(const std::string &s) { return lead(Bytes(s.begin(), s.end())); }
    // A literal's bytes, NULs inside it included (not the final NUL).
    template <size_t N>
    Note &lead(const char (&s)[N]) {
        return lead(Bytes(s, s + N - 1));
    }
    // Appends a TIFF header in the note's byte order ("II"/"MM", 42, offset
    // of the first IFD from the header); offsets then count from it.
    Note &tiffheader();
    // Bytes after the IFDs.
    Note &trail(const Bytes &b);

    uint32_t size() const;
    // The note's bytes when its first byte lies `where` bytes after the
    // picture's TIFF header.
    Bytes build(uint32_t where) const;

    // Positions in the note (from its first byte).
    uint32_t ifdoffset(int ifd) const { return ifdoffsetat(start(), ifd); }
    uint32_t valueoffset(int ifd, uint16_t tag) const { return valueoffsetat(start(), ifd, tag); }
    uint32_t entryoffset(int ifd, uint16_t tag) const { return entryoffsetat(start(), ifd, tag); }

private:
    uint32_t start() const { return static_cast<uint32_t>(lead_.size()); }

    Base base_;
    Bytes lead_, trail_;
    uint32_t header_ = 0;  // position of the own TIFF header
    bool ifds_ = true;
};

// A picture with a maker note: IFD0 (index 0) holds Make, Model (when not
// empty) and the Exif IFD pointer; the Exif IFD (index 1) holds the note
// under MakerNote (0x927C).  More entries may be added to either IFD.
Tiff makerpicture(bool bigendian, const std::string &make, const std::string &model,
                  const Note &note);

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
