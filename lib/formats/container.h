// Where the Exif blocks of a file in a container other than JPEG lie, and
// how a value inside one is written back in place.  Each container family
// has its walk in a file of its own (tiff.cpp, raf.cpp, mrw.cpp, bmff.cpp,
// png.cpp, riff.cpp); this interface is what the programs see of them.
//
// An Exif block is TIFF data wherever it is stored, and its offsets count
// from its TIFF header.  Most blocks are plain file bytes, in one range or
// in several joined in order (a HEIF item's extents); some are coded (the
// hexadecimal text of a PNG raw profile) or compressed.  The walks read the
// byte ranges they need, never a whole file; the TIFF data of the TIFF
// family is a view of the file whose pages are read when first used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exif.h"

namespace formats {

// ---------------------------------------------------------------------------
// The bytes of a file: read with pread from its descriptor, or held in
// memory (standard input).

class source {
public:
    // A file open for reading (and writing, for the writers).
    source(int fd, uint64_t size) : fd_(fd), size_(size) {}
    // Bytes held in memory, such as standard input read whole.
    explicit source(std::vector<unsigned char> bytes)
        : fd_(-1), size_(bytes.size()), memory_(std::move(bytes)) {}

    uint64_t size() const { return size_; }
    int fd() const { return fd_; }
    // Reads n bytes at off into dst; false when they are not all in the file
    // or cannot be read.
    bool read(uint64_t off, void *dst, size_t n) const;
    // The n bytes at off, or empty when they are not all there.  n is a
    // length checked against the file: callers bound it first.
    std::vector<unsigned char> bytes(uint64_t off, size_t n) const;

private:
    int fd_;
    uint64_t size_;
    std::vector<unsigned char> memory_;
};

// A view of a file's first bytes at stable addresses: reserved address
// space in which each page is read from the file when a bounded read of
// tiffctx first reaches it.  Pages the file cannot fill read as zeros.
class fileview : public pageloader {
public:
    fileview(const source &src, uint64_t length);
    ~fileview() override;
    fileview(const fileview &) = delete;
    fileview &operator=(const fileview &) = delete;

    bool ok() const { return base_ != nullptr; }
    const unsigned char *data() const { return base_; }
    uint64_t length() const { return length_; }
    void load(uint64_t pos, uint64_t n) override;

private:
    const source &src_;
    unsigned char *base_ = nullptr;
    uint64_t length_ = 0;
    size_t mapped_ = 0;
    std::vector<uint64_t> loaded_;  // one bit per page
};

// ---------------------------------------------------------------------------
// Blocks.

// Where a block's TIFF data is stored.
struct extent {
    uint64_t file;    // file offset of the first byte
    uint64_t length;  // bytes
};

// How a value inside a block is written back.
enum class writeback {
    direct,      // the TIFF bytes are the file bytes of the extents
    pngchunk,    // direct, then the CRC of the PNG chunk that holds them
    hexprofile,  // each byte is two hexadecimal digits of a PNG text chunk, then its CRC
    refused,     // compressed, built from another item, or a chunk whose CRC is wrong
};

// The part a block plays in a picture split over several blocks (a CR3's
// four boxes): IFD0 and its chain, the Exif IFD, the GPS IFD, or the
// maker note, each the first IFD of its own TIFF data.
enum class role { whole, ifd0, exififd, gpsifd, makernote };

// The hexadecimal digits of a raw profile: digit `digit` of the text (two
// per byte, counted from the first) lies at file offset `file`, and the
// digits after it on the same line follow it.
struct hexline {
    uint64_t digit;
    uint64_t file;
};

struct block {
    std::string where;    // the container's place, such as "HEIF item 3"
    uint64_t offset = 0;  // file offset where its bytes are stored
    role part = role::whole;

    // The TIFF data: the view's bytes (the TIFF family), or `bytes`.
    bool inview = false;
    uint64_t viewstart = 0, viewend = 0;  // the data's range in the view
    uint64_t header = 0;                  // its TIFF header's offset from viewstart;
                                          // for a raw profile, the decoded bytes before it
    std::vector<unsigned char> bytes;     // held: the TIFF data, header first

    // Writing back.
    writeback how = writeback::direct;
    std::vector<extent> extents;  // direct, pngchunk: where the TIFF bytes lie
    uint64_t chunk = 0;           // pngchunk, hexprofile: file offset of the chunk's type
    uint64_t chunklength = 0;     // its data length
    std::vector<hexline> hex;     // hexprofile
    bool upperhex = false;        // hexprofile: the text writes A-F

    // The length of the TIFF data.
    uint64_t length() const { return inview ? viewend - viewstart - header : bytes.size(); }
};

// What the walk of one file found.
struct container {
    const char *kind = "";  // "TIFF", "HEIF", ... (for messages)
    std::vector<block> blocks;
    // The blocks are copies of one picture's data (a RW2's TIFF and the
    // JPEG inside it): the writers show and ask about each timestamp once
    // and write it in every copy.
    bool onepicture = false;
    std::unique_ptr<fileview> view;  // the TIFF family's view of the file
};

// The container the first bytes of a file announce, or null: the JPEG way.
// n is at most kHeadSize; fewer bytes mean a shorter file.
constexpr size_t kHeadSize = 64;
const char *recognise(const unsigned char *head, size_t n);

// Walks a recognised file.  A structure that breaks gets its one warning
// ("invalid HEIF box structure" and the like); the blocks found before the
// break are kept.
container walk(const source &src, const char *kind);

// The context of a held or viewed block, for the parser.
tiffctx blockcontext(const container &c, const block &b);

// The propset of a block, or of the blocks of a split picture (a CR3),
// parsed with makers when mkrflag is set and interpreted when interpret
// is set.  Null when the data holds no Exif properties.
std::unique_ptr<propset> parseblock(const container &c, const block &b, int mkrflag, bool interpret);
std::unique_ptr<propset> parseparts(const container &c, const std::vector<const block *> &parts,
                                    int mkrflag, bool interpret);

// Writes n bytes at TIFF offset off of the block, then what the block's
// way of writing back needs (a CRC, hexadecimal digits).  False, with
// errno, when a write fails.  The block's held bytes follow the file.
bool writeblock(const source &src, block &b, uint64_t off, const unsigned char *bytes, size_t n);

// The blocks read together as one set of properties: each block alone, and
// the parts of a split picture (a CR3's boxes) as one, where its first
// part stands.
std::vector<std::vector<block *>> units(container &c);

// The file ranges a write of n bytes at TIFF offset off of the block
// changes: the bytes or their hexadecimal digits, and a CRC it must renew.
std::vector<extent> placesof(const block &b, uint64_t off, uint64_t n);

// Whether a block of the container cannot be rewritten in place.
bool refused(const container &c);

// ---------------------------------------------------------------------------
// For the programs: a file opened for the marker scan, looked at.

struct opened {
    const char *kind = nullptr;   // the container, or null: the JPEG way
    std::unique_ptr<source> src;  // a container's bytes
    FILE *jpeg = nullptr;         // the JPEG way's stream
    openfile replay;              // a stream that gives the bytes looked at again
    bool toolarge = false;        // a stream too large to hold
};

// Looks at the first bytes of fp: a file whose first byte is 0xFF goes the
// JPEG way at once.  A container on a stream that cannot seek (standard
// input, a pipe) is read whole, up to kMaxStream bytes; any other file
// that is no container goes the JPEG way, from its first byte.
opened lookat(FILE *fp);
constexpr uint64_t kMaxStream = uint64_t{1} << 30;

// The walks of the container families.
void walktiff(const source &src, container &c);
void walkraf(const source &src, container &c);
void walkmrw(const source &src, container &c);
void walkbmff(const source &src, container &c);
void walkjxl(const source &src, container &c);
void walkpng(const source &src, container &c);
void walkwebp(const source &src, container &c);

// The Exif APP1 segments of a JPEG stored at [start, start + length) of a
// file (a RAF's preview, a RW2's JpgFromRaw), as held blocks named where;
// false when its marker structure breaks before its start of scan.
bool embeddedjpeg(const source &src, uint64_t start, uint64_t length, const char *where,
                  container &c);

// The largest block held in memory, and the most a compressed one may
// inflate to.
constexpr uint64_t kMaxHeld = 16 << 20;

// The most of a file a view covers: every offset of TIFF data counts from
// a header in its first 4 GiB, with 32 bits.
constexpr uint64_t kMaxView = (uint64_t{1} << 32) + (1 << 20);

// Whether the 8 bytes at h are a TIFF header ("II" or "MM", 42).
bool istiffheader(const unsigned char *h);

// A held block of the bytes [tiff, tiff + n) of a file, named where, when
// they begin with a TIFF header: appended to c, written back directly.
bool holdblock(const source &src, uint64_t tiff, uint64_t n, const std::string &where,
               container &c);

}  // namespace formats
