#include "rawfiles.h"

namespace fx {

namespace {

void put(Bytes &out, const Bytes &b) { out.insert(out.end(), b.begin(), b.end()); }

Bytes be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

}  // namespace

Bytes tifffile(Tiff t, uint16_t magic) { return t.magic(magic).build(); }

Bytes rw2file(Tiff raw, const Tiff &inner) {
    raw.undefined(0, 0x002E, jpeg(inner));
    return tifffile(raw, 0x55);
}

Bytes raffile(const Tiff &t) {
    const Bytes preview = jpeg(t);
    Bytes out;
    put(out, Bytes{'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 'C', 'C', 'D', '-', 'R', 'A', 'W', ' '});
    put(out, Bytes{'0', '2', '0', '1', 'F', 'F', '3', '8', '3', '5', '0', '1'});
    const std::string model = "FinePix Shot";
    Bytes name(model.begin(), model.end());
    name.resize(32, 0);
    put(out, name);                      // 28
    put(out, Bytes{'0', '1', '0', '0'});  // 60: the RAF version
    out.resize(84, 0);
    put(out, be32(kRafJpeg));
    put(out, be32(static_cast<uint32_t>(preview.size())));
    const uint32_t raw = kRafJpeg + static_cast<uint32_t>(preview.size());
    put(out, be32(raw));  // 92: the directory, here the raw data
    put(out, be32(16));
    out.resize(kRafJpeg, 0);
    put(out, preview);
    put(out, Bytes(16, 0x5A));
    return out;
}

Bytes mrwfile(const Tiff &t) {
    const Bytes tiff = t.build();
    Bytes blocks;
    put(blocks, Bytes{0, 'P', 'R', 'D'});
    put(blocks, be32(24));
    put(blocks, Bytes(24, 0x11));
    put(blocks, Bytes{0, 'T', 'T', 'W'});
    put(blocks, be32(static_cast<uint32_t>(tiff.size())));
    put(blocks, tiff);
    put(blocks, Bytes{0, 'P', 'A', 'D'});
    put(blocks, be32(4));
    put(blocks, Bytes(4, 0));
    Bytes out = {0, 'M', 'R', 'M'};
    put(out, be32(static_cast<uint32_t>(blocks.size())));
    put(out, blocks);
    put(out, Bytes(32, 0x22));  // the raw data
    return out;
}

Bytes dngprivate(const Note &n, uint32_t original) {
    const Bytes note = n.build(original);
    Bytes out = {'A', 'd', 'o', 'b', 'e', 0, 'M', 'a', 'k', 'N'};
    put(out, be32(static_cast<uint32_t>(note.size() + 6)));
    put(out, n.bigendian() ? Bytes{'M', 'M'} : Bytes{'I', 'I'});
    put(out, be32(original));
    put(out, note);
    return out;
}

}  // namespace fx
