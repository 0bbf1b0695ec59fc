// The floor of the benchmark: opens each named file, reads every segment up
// to the start of scan with stdio, as a JPEG parser must, and closes it.
// Prints the number of segments read, so that the work cannot be skipped.
#include <cstdio>
#include <vector>

namespace {

// Segments of one stream up to the start of scan or the end of image.
long walk(FILE *fp) {
    if (getc(fp) != 0xFF || getc(fp) != 0xD8) return 0;
    std::vector<unsigned char> payload;
    long segments = 0;
    for (;;) {
        int c = getc(fp);
        while (c != EOF && c != 0xFF) c = getc(fp);
        while (c == 0xFF) c = getc(fp);
        if (c == EOF || c == 0xDA || c == 0xD9) return segments;
        int hi = getc(fp), lo = getc(fp);
        if (hi == EOF || lo == EOF) return segments;
        const int len = (hi << 8 | lo) - 2;
        if (len < 0) return segments;
        payload.resize(static_cast<size_t>(len));
        if (fread(payload.data(), 1, payload.size(), fp) != payload.size()) return segments;
        segments++;
    }
}

}  // namespace

int main(int argc, char **argv) {
    long segments = 0;
    for (int i = 1; i < argc; i++) {
        FILE *fp = fopen(argv[i], "rb");
        if (!fp) continue;
        segments += walk(fp);
        fclose(fp);
    }
    printf("%ld segments\n", segments);
    return 0;
}
