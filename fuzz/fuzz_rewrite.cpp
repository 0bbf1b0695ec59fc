// libFuzzer target: the rewriting paths of shotclock -w and of shotnote -w
// and -b, each on a fresh scratch copy of the input.  After every run the
// file must keep its length, and every byte outside the values the program
// may rewrite (the timestamps, or the user comment, of each Exif block, and
// in a PNG the CRC of the chunk that holds them) must be as it was.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "container.h"
#include "exif.h"
#include "harness.h"
#include "programs.h"

namespace {

// The process's scratch file, removed when the process ends.
fuzz::Scratch &scratch() {
    static fuzz::Scratch file("in.jpg");
    return file;
}

struct span {
    size_t from, to;  // file positions, to excluded
};

constexpr uint16_t kStampTags[] = {0x0132, 0x9003, 0x9004};
constexpr uint16_t kUserComment = 0x9286;
constexpr size_t kStampSize = 20;

// The bytes a program may rewrite of one property: at most a timestamp's
// 20 for timestamps, the whole value for the comment.
size_t rewritten(const proprec &p, bool comment) {
    return comment ? p.count : std::min<size_t>(p.count, kStampSize);
}

// The same for a file in another container: through each block's way of
// writing back, with the CRC it renews.  The walk is the programs' own.
std::vector<span> rewritablein(const uint8_t *data, size_t size, const char *kind, bool comment) {
    std::vector<span> spans;
    formats::source src{std::vector<unsigned char>(data, data + size)};
    formats::container c = formats::walk(src, kind);
    for (std::vector<formats::block *> &unit : formats::units(c)) {
        std::unique_ptr<propset> ps = formats::parseparts(c, {unit.begin(), unit.end()}, 0, false);
        if (!ps) continue;
        for (const proprec *p = ps->props; p; p = p->next) {
            if (p->table != tags || p->part >= unit.size()) continue;
            const bool wanted = comment ? p->tagnum == kUserComment
                                        : std::find(std::begin(kStampTags), std::end(kStampTags),
                                                    p->tagnum) != std::end(kStampTags);
            if (!wanted) continue;
            for (const formats::extent &e : formats::placesof(*unit[p->part], p->rawval, rewritten(*p, comment)))
                spans.push_back({e.file, e.file + e.length});
        }
    }
    return spans;
}

// The file positions of the values a program may rewrite: per Exif block,
// the properties of the tags, over the bytes the program takes.  The walk
// is the programs' own; it stops where theirs would.
std::vector<span> rewritable(const uint8_t *data, size_t size, bool comment) {
    std::vector<span> spans;
    if (size > 0 && data[0] != 0xFF) {
        if (const char *kind = formats::recognise(data, std::min(size, formats::kHeadSize))) {
            try {
                return rewritablein(data, size, kind, comment);
            } catch (const fuzz::programexit &) {
                return spans;
            }
        }
    }
    std::unique_ptr<FILE, int (*)(FILE *)> fp(
        fmemopen(const_cast<uint8_t *>(data), size ? size : 1, "rb"), fclose);
    if (!fp || size == 0) return spans;
    try {
        for (bool first = true;; first = false) {
            int marker = 0;
            unsigned int length = 0;
            if (!jpegscan(fp.get(), marker, length, first)) break;
            if (marker != JPEG_M_APP1) {
                jpegskip(fp.get(), length);
                continue;
            }
            const long pos = ftell(fp.get());
            if (pos < 0 || static_cast<size_t>(pos) + length > size) break;
            std::vector<unsigned char> block(data + pos, data + pos + length);
            std::unique_ptr<propset> ps = exifscan(block.data(), block.size(), 0);
            if (ps) {
                const size_t base = static_cast<size_t>(pos) + 6;
                if (comment) {
                    const proprec *p = findprop(ps->props, tags, kUserComment);
                    if (p) spans.push_back({base + p->rawval, base + p->rawval + rewritten(*p, true)});
                } else {
                    for (uint16_t tag : kStampTags)
                        if (const proprec *p = findprop(ps->props, tags, tag))
                            spans.push_back({base + p->rawval, base + p->rawval + rewritten(*p, false)});
                }
            }
            jpegskip(fp.get(), length);
        }
    } catch (const fuzz::programexit &) {
        // A broken marker stream: the programs stop here too.
    }
    return spans;
}

bool inside(size_t i, const std::vector<span> &spans) {
    for (const span &s : spans)
        if (i >= s.from && i < s.to) return true;
    return false;
}

// Runs one rewriting command line on a fresh copy and checks the result.
void rewrite(const uint8_t *data, size_t size, const std::vector<span> &spans,
             int (*body)(int, char **), void (*reset)(), std::vector<std::string> args) {
    scratch().write(data, size);
    args.push_back(scratch().path());
    int status = fuzz::runprogram(body, reset, args);
    if (status != 0 && status != 1) abort();
    std::vector<uint8_t> after = scratch().read();
    if (after.size() != size) abort();
    for (size_t i = 0; i < size; i++)
        if (after[i] != data[i] && !inside(i, spans)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::setup();
    scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The adjustments vary with the input, so that every list gets tried.
    static const std::vector<std::vector<std::string>> adjustments = {
        {"-v+1y"},
        {"-v-3H", "-v+59M", "-v-61S"},
        {"-vfeb", "-v+1w", "-v-sunday"},
        {"-v+12m", "-v-400d"},
    };
    const std::vector<span> stamps = rewritable(data, size, false);
    std::vector<std::string> clock = {"shotclock", "-f", "-w", "-s", "|"};
    for (const std::string &a : adjustments[size % adjustments.size()]) clock.push_back(a);
    rewrite(data, size, stamps, shotclock_main, shotclock_reset, clock);

    const std::vector<span> comments = rewritable(data, size, true);
    rewrite(data, size, comments, shotnote_main, shotnote_reset,
            {"shotnote", "-f", "-w", "A comment from the fuzzer"});
    rewrite(data, size, comments, shotnote_main, shotnote_reset, {"shotnote", "-f", "-b"});
    return 0;
}
