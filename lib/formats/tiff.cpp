// TIFF and the raw formats built on it (DNG, CR2, NEF, ARW, PEF, SRW, ORF
// with its own magic numbers, RW2 with its own, ...): the file is its own
// Exif block, read through a view.  A RW2 keeps a second, complete Exif
// block in the JPEG it stores under JpgFromRaw (0x002E): the two are one
// picture.
#include <cstring>

#include "container.h"

namespace formats {

namespace {

constexpr uint16_t TAG_JPGFROMRAW = 0x002E;
constexpr uint32_t MAGIC_TIFF = 42, MAGIC_ORF = 0x4F52, MAGIC_ORF2 = 0x5352, MAGIC_RW2 = 0x55;

// The JpgFromRaw entry of a RW2's IFD0: the JPEG's offset and length.
bool jpgfromraw(const tiffctx &ctx, uint32_t ifd0, uint32_t &offset, uint32_t &length) {
    const std::optional<uint32_t> n = ctx.get2(ifd0);
    if (!n) return false;
    for (uint32_t i = 0; i < *n; i++) {
        const uint64_t entry = uint64_t{ifd0} + 2 + 12 * uint64_t{i};
        if (ctx.get2(entry) != TAG_JPGFROMRAW) continue;
        const std::optional<uint32_t> count = ctx.get4(entry + 4), at = ctx.get4(entry + 8);
        if (!count || !at || *count <= 4) return false;
        offset = *at;
        length = *count;
        return true;
    }
    return false;
}

}  // namespace

void walktiff(const source &src, container &c) {
    unsigned char h[8];
    if (!src.read(0, h, sizeof h)) {
        exifwarn("invalid TIFF structure");
        return;
    }
    const int big = h[0] == 'M' ? 1 : 0;
    const uint32_t magic = static_cast<uint32_t>(exif2byte(h + 2, big));
    const uint32_t ifd0 = exif4byte(h + 4, big);
    if (magic != MAGIC_TIFF && magic != MAGIC_ORF && magic != MAGIC_ORF2 && magic != MAGIC_RW2) {
        exifwarn("invalid TIFF structure");
        return;
    }
    const uint64_t viewed = std::min(src.size(), kMaxView);
    c.view = std::make_unique<fileview>(src, viewed);
    if (!c.view->ok()) exifdie(strerror(ENOMEM));

    // IFD0 must lie in the file, or there is no Exif data to read.
    block b;
    b.where = "TIFF";
    b.inview = true;
    b.viewend = viewed;
    b.extents = {{0, viewed}};
    const tiffctx ctx = blockcontext(c, b);
    const std::optional<uint32_t> entries = ctx.get2(ifd0);
    if (!entries || !ctx.inrange(uint64_t{ifd0} + 2, 12 * uint64_t{*entries})) {
        exifwarn("invalid TIFF structure");
        return;
    }
    c.blocks.push_back(std::move(b));

    uint32_t offset, length;
    if (magic == MAGIC_RW2 && jpgfromraw(ctx, ifd0, offset, length)) {
        const size_t before = c.blocks.size();
        if (!embeddedjpeg(src, offset, length, "RW2 JpgFromRaw JPEG", c))
            exifwarn("invalid TIFF structure");
        c.onepicture = c.blocks.size() > before;
    }
}

}  // namespace formats
