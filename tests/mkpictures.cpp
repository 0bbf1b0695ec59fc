// Writes the well-formed pictures of the fixture builder (every maker-note
// layout, every tag with handling of its own) into the named folder; with
// --formats, its files of every container other than JPEG instead.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "seeds.h"

int main(int argc, char **argv) {
    const bool formats = argc == 3 && strcmp(argv[1], "--formats") == 0;
    if (argc != 2 && !formats) {
        std::fprintf(stderr, "usage: %s [--formats] folder\n", argv[0]);
        return 2;
    }
    for (const fx::Seed &s : formats ? fx::containerfiles() : fx::pictures()) {
        std::ofstream f(std::string(argv[argc - 1]) + "/" + s.name, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char *>(s.bytes.data()),
                static_cast<std::streamsize>(s.bytes.size()));
        if (!f) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], s.name.c_str());
            return 1;
        }
    }
    return 0;
}
