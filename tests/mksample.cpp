// Writes the project's sample picture to the named file.
#include <cstdio>
#include <fstream>

#include "fixture.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s file\n", argv[0]);
        return 2;
    }
    fx::Bytes pic = fx::samplepicture();
    std::ofstream f(argv[1], std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(pic.data()), static_cast<std::streamsize>(pic.size()));
    return f ? 0 : 1;
}
