// Writes the seed inputs of the fuzz targets into the named folder, one
// file per picture; with --exif, the Exif blocks (APP1 payloads beginning
// "Exif") of the pictures instead, for the target that parses one block.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "seeds.h"

namespace {

// The payloads of the Exif APP1 segments before the start of scan.
std::vector<fx::Bytes> exifblocks(const fx::Bytes &jpeg) {
    std::vector<fx::Bytes> blocks;
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
        const size_t len = size_t{jpeg[pos + 2]} << 8 | jpeg[pos + 3];
        if (len < 2 || pos + 2 + len > jpeg.size()) break;
        const uint8_t *payload = jpeg.data() + pos + 4;
        if (jpeg[pos + 1] == 0xE1 && len - 2 >= 6 && memcmp(payload, "Exif\0\0", 6) == 0)
            blocks.emplace_back(payload, payload + len - 2);
        pos += 2 + len;
    }
    return blocks;
}

bool writefile(const std::string &path, const fx::Bytes &bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char **argv) {
    const bool exif = argc == 3 && strcmp(argv[1], "--exif") == 0;
    if (argc != 2 && !exif) {
        std::fprintf(stderr, "usage: %s [--exif] folder\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[argc - 1];
    for (const fx::Seed &s : fx::seeds()) {
        std::vector<fx::Bytes> files = exif ? exifblocks(s.bytes) : std::vector<fx::Bytes>{s.bytes};
        for (size_t i = 0; i < files.size(); i++) {
            const std::string name = (i ? std::to_string(i) + "-" : "") + s.name;
            if (!writefile(folder + "/" + name, files[i])) {
                std::fprintf(stderr, "%s: cannot write %s\n", argv[0], name.c_str());
                return 1;
            }
        }
    }
    return 0;
}
