// Gives an Exif block a UserComment field it lacks, without moving any of
// its bytes: the IFD that gains an entry is copied, with the entry, to the
// end of the TIFF data, the comment value after it, and the one pointer to
// that IFD is changed.  Offsets into the block, a maker note's included,
// stay valid.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

using bytevec = std::vector<unsigned char>;

// The comment value (code and text) to store in a block of that byte order.
using commentmaker = std::function<bytevec(int bigendian)>;

// An APP1 payload's length field counts itself, and holds 16 bits.
constexpr size_t kMaxApp1Payload = 65533;

struct grownblock {
    bytevec payload;      // the new APP1 payload; empty when refused
    std::string refusal;  // why not, when refused
};

// The APP1 payload (identifier and TIFF data) with a UserComment entry
// added to its Exif IFD, or to a new Exif IFD when it has none.  Refused
// when the block's structure is damaged where the rebuild relies on it,
// or when the result would not fit an APP1 segment.
grownblock growexif(const unsigned char *payload, size_t n, const commentmaker &comment);

// A new big-endian APP1 payload whose IFD0 holds only the Exif IFD
// pointer and whose Exif IFD holds only the comment.
bytevec newexifblock(const commentmaker &comment);
