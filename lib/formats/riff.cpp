// WebP: "RIFF", the little-endian size of what follows, "WEBP", then
// chunks of a four-character id, a little-endian data size, the data and a
// pad byte after an odd size.  The EXIF chunk's data is the TIFF data,
// though some writers put "Exif\0\0" first.  Its VP8X flag is not trusted:
// writers set EXIF chunks without it, and some put the chunk last.
#include <algorithm>
#include <cstring>

#include "container.h"

namespace formats {

namespace {

constexpr uint64_t kHeader = 12;  // "RIFF", size, "WEBP"
constexpr unsigned char kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};

void broken() { exifwarn("invalid WebP chunk structure"); }

void readexif(const source &src, uint64_t data, uint64_t size, container &c) {
    unsigned char h[sizeof kExifPrefix];
    uint64_t tiff = data;
    if (size >= sizeof h + 8 && src.read(data, h, sizeof h) &&
        memcmp(h, kExifPrefix, sizeof h) == 0)
        tiff += sizeof h;
    holdblock(src, tiff, data + size - tiff, "WebP EXIF chunk", c);
}

}  // namespace

void walkwebp(const source &src, container &c) {
    unsigned char h[8];
    if (!src.read(4, h, 4)) return broken();
    // The chunks lie within the RIFF chunk; when that runs past the end of
    // the file, the chunks before the end are still read.
    const uint64_t riffend = 8 + uint64_t{exif4byte(h, 0)};
    if (riffend < kHeader) return broken();
    const uint64_t end = std::min(riffend, src.size());
    for (uint64_t pos = kHeader; pos < end;) {
        if (end - pos < 8 || !src.read(pos, h, sizeof h)) return broken();
        const uint64_t data = pos + 8, size = exif4byte(h + 4, 0);
        if (size > end - data) return broken();
        if (memcmp(h, "EXIF", 4) == 0) readexif(src, data, size, c);
        // The pad byte of the last chunk may be missing.
        pos = data + size + (size & 1);
    }
    if (riffend > src.size()) broken();
}

}  // namespace formats
