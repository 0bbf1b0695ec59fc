// JPEG streams stored inside other containers (a RAF's preview, a RW2's
// JpgFromRaw): their marker segments walked up to the start of scan for
// the Exif APP1 payloads.  Read in byte ranges; the programs' own scanner
// reads JPEG files.
#include <cstring>

#include "container.h"

namespace formats {

namespace {

constexpr int M_SOI = 0xD8, M_EOI = 0xD9, M_SOS = 0xDA, M_APP1 = 0xE1, M_TEM = 0x01;

bool standalone(int marker) { return marker == M_TEM || (marker >= 0xD0 && marker <= 0xD7); }

}  // namespace

bool istiffheader(const unsigned char *h) {
    if (memcmp(h, "II*\0", 4) == 0 || memcmp(h, "MM\0*", 4) == 0) return true;
    return false;
}

bool holdblock(const source &src, uint64_t tiff, uint64_t n, const std::string &where,
               container &c) {
    if (n < 8 || n > kMaxHeld) return false;
    block b;
    b.bytes = src.bytes(tiff, static_cast<size_t>(n));
    if (b.bytes.empty() || !istiffheader(b.bytes.data())) return false;
    b.where = where;
    b.offset = tiff;
    b.extents = {{tiff, n}};
    c.blocks.push_back(std::move(b));
    return true;
}

bool embeddedjpeg(const source &src, uint64_t start, uint64_t length, const char *where,
                  container &c) {
    const uint64_t end = start + length;
    if (end > src.size() || end < start) return false;
    unsigned char m[6];
    if (length < 2 || !src.read(start, m, 2) || m[0] != 0xFF || m[1] != M_SOI) return false;
    uint64_t pos = start + 2;
    for (;;) {
        // A marker: 0xFF, fill bytes of 0xFF, its code.
        if (pos >= end || !src.read(pos, m, 1) || m[0] != 0xFF) return false;
        int marker;
        do {
            if (++pos >= end || !src.read(pos, m, 1)) return false;
            marker = m[0];
        } while (marker == 0xFF);
        pos++;
        if (marker == M_SOS || marker == M_EOI) return true;
        if (standalone(marker)) continue;
        if (pos + 2 > end || !src.read(pos, m, 2)) return false;
        const uint32_t len = (uint32_t{m[0]} << 8) | m[1];
        if (len < 2 || pos + len > end) return false;
        const uint64_t payload = pos + 2, n = len - 2;
        if (marker == M_APP1 && n >= 14 && src.read(payload, m, 6) && memcmp(m, "Exif\0\0", 6) == 0)
            holdblock(src, payload + 6, n - 6, where, c);
        pos += len;
    }
}

}  // namespace formats
