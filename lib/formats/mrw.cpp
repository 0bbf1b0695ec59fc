// Minolta MRW: "\0MRM", the length of the block area, then blocks of a
// four-byte name and a big-endian length; the data of "\0TTW" is a whole
// TIFF structure, offsets from its first byte.
#include <cstring>

#include "container.h"

namespace formats {

void walkmrw(const source &src, container &c) {
    unsigned char h[8];
    if (!src.read(0, h, sizeof h)) {
        exifwarn("invalid MRW block structure");
        return;
    }
    const uint64_t end = 8 + uint64_t{exif4byte(h + 4, 1)};
    if (end > src.size()) {
        exifwarn("invalid MRW block structure");
        return;
    }
    for (uint64_t pos = 8; pos < end;) {
        unsigned char b[8];
        if (pos + 8 > end || !src.read(pos, b, sizeof b)) {
            exifwarn("invalid MRW block structure");
            return;
        }
        const uint64_t data = pos + 8, length = exif4byte(b + 4, 1);
        if (length > end - data) {
            exifwarn("invalid MRW block structure");
            return;
        }
        unsigned char t[8];
        if (memcmp(b, "\0TTW", 4) == 0 && length >= 8 && src.read(data, t, sizeof t) &&
            istiffheader(t)) {
            if (!c.view) {
                c.view = std::make_unique<fileview>(src, std::min(src.size(), kMaxView));
                if (!c.view->ok()) exifdie(strerror(ENOMEM));
            }
            block tiff;
            tiff.where = "MRW TTW block";
            tiff.offset = data;
            tiff.inview = true;
            tiff.viewstart = data;
            tiff.viewend = std::min(data + length, c.view->length());
            tiff.extents = {{data, tiff.viewend - data}};
            c.blocks.push_back(std::move(tiff));
        }
        pos = data + length;
    }
}

}  // namespace formats
