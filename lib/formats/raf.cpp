// Fujifilm RAF: a header of big-endian fields, one of which places the
// preview JPEG whose APP1 holds the Exif block.
#include <cstring>

#include "container.h"

namespace formats {

namespace {

constexpr uint64_t kJpegField = 84;  // the preview's offset, then its length

}  // namespace

void walkraf(const source &src, container &c) {
    unsigned char f[8];
    if (!src.read(kJpegField, f, sizeof f)) {
        exifwarn("invalid RAF header");
        return;
    }
    const uint64_t offset = exif4byte(f, 1), length = exif4byte(f + 4, 1);
    if (offset + length > src.size() || !embeddedjpeg(src, offset, length, "RAF preview JPEG", c))
        exifwarn("invalid RAF header");
}

}  // namespace formats
