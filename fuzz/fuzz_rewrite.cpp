// libFuzzer target: the rewriting paths of shotclock -w and of shotnote -w
// and -b, each on a fresh scratch copy of the input.  After every run in
// place the file must keep its length, and every byte outside the values
// the program may rewrite (the timestamps, or the user comment, of each
// Exif block, and in a PNG the CRC of the chunk that holds them) must be as
// it was.  A JPEG that shotnote -w gave a comment field must parse, carry
// the new comment and list every other property as before, with no byte
// changed outside the Exif segment that grew; no temporary file is left.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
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

// An Exif segment of a JPEG: where it lies in the file, marker to end,
// and its properties (read without the maker note).
struct exifsegment {
    span extent;
    size_t payload;  // file position of the payload
    std::unique_ptr<propset> ps;
};

// The APP1 segments of a JPEG that hold Exif data, as the programs' walk
// finds them; it stops where theirs would.
std::vector<exifsegment> exifsegments(const uint8_t *data, size_t size) {
    std::vector<exifsegment> segments;
    std::unique_ptr<FILE, int (*)(FILE *)> fp(
        fmemopen(const_cast<uint8_t *>(data), size ? size : 1, "rb"), fclose);
    if (!fp || size == 0) return segments;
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
            if (pos < 4 || static_cast<size_t>(pos) + length > size) break;
            const size_t at = static_cast<size_t>(pos);
            std::unique_ptr<propset> ps = exifscan(data + at, length, 0);
            if (ps) segments.push_back({{at - 4, at + length}, at, std::move(ps)});
            jpegskip(fp.get(), length);
        }
    } catch (const fuzz::programexit &) {
        // A broken marker stream: the programs stop here too.
    } catch (const brokenpicture &) {
    }
    return segments;
}

// The file positions of the values a program may rewrite: per Exif block,
// the properties of the tags, over the bytes the program takes.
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
    for (const exifsegment &seg : exifsegments(data, size)) {
        const size_t base = seg.payload + 6;
        if (comment) {
            const proprec *p = findprop(seg.ps->props, tags, kUserComment);
            if (p) spans.push_back({base + p->rawval, base + p->rawval + rewritten(*p, true)});
        } else {
            for (uint16_t tag : kStampTags)
                if (const proprec *p = findprop(seg.ps->props, tags, tag))
                    spans.push_back({base + p->rawval, base + p->rawval + rewritten(*p, false)});
        }
    }
    return spans;
}

constexpr char kComment[] = "A comment from the fuzzer";
constexpr uint16_t kExifPointer = 0x8769;

// What a listing shows of a property, and where it hangs.
using shown = std::tuple<const tagdef *, uint16_t, uint16_t, uint32_t, uint32_t, uint16_t,
                         bool, std::string, int>;

// The properties of every Exif segment, the comments and the Exif IFD
// pointers (whose value an added comment changes) left out; and the texts
// of the comments.
std::vector<shown> listing(const std::vector<exifsegment> &segments,
                           std::vector<std::string> &comments) {
    std::vector<shown> out;
    for (const exifsegment &seg : segments)
        for (const proprec *p = seg.ps->props; p; p = p->next) {
            const bool standard = p->table == tags;
            if (standard && p->tagnum == kUserComment) {
                comments.push_back(p->text ? p->text.value() : "(none)");
                continue;
            }
            if (standard && p->tagnum == kExifPointer) continue;
            out.emplace_back(p->table, p->tagnum, p->ftype, p->count, p->rawval, p->level,
                             p->text.has_value(), p->text ? p->text.value() : std::string(),
                             p->parent ? p->parent->tagnum : -1);
        }
    return out;
}

// A JPEG that grew by an added comment.
void checkgrown(const uint8_t *data, size_t size, const std::vector<uint8_t> &after) {
    if (size > 0 && data[0] != 0xFF && formats::recognise(data, std::min(size, formats::kHeadSize)))
        abort();  // only JPEGs are given a comment field
    const std::vector<exifsegment> before = exifsegments(data, size);
    const std::vector<exifsegment> now = exifsegments(after.data(), after.size());
    std::vector<std::string> oldcomments, newcomments;
    if (listing(before, oldcomments) != listing(now, newcomments)) abort();
    if (!oldcomments.empty() || newcomments != std::vector<std::string>{kComment}) abort();

    // Outside the one segment that grew (or where a new one went in) the
    // file is as it was.
    size_t pre = 0, post = 0;
    const size_t common = std::min(size, after.size());
    while (pre < common && data[pre] == after[pre]) pre++;
    while (post < common - pre && data[size - 1 - post] == after[after.size() - 1 - post]) post++;
    const span changed{pre, size - post};
    if (changed.from == changed.to) return;
    for (const exifsegment &seg : before)
        if (changed.from >= seg.extent.from && changed.to <= seg.extent.to) return;
    abort();
}

// No temporary file stays in the scratch folder.
void checkfolder(const std::string &file) {
    const std::string folder = file.substr(0, file.rfind('/'));
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(folder.c_str()), closedir);
    if (!dir) abort();
    while (const dirent *e = readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && folder + "/" + name != file) abort();
    }
}

bool inside(size_t i, const std::vector<span> &spans) {
    for (const span &s : spans)
        if (i >= s.from && i < s.to) return true;
    return false;
}

// Runs one rewriting command line on a fresh copy and checks the result;
// with `grows`, the file may have been given a comment field.
void rewrite(const uint8_t *data, size_t size, const std::vector<span> &spans,
             int (*body)(int, char **), void (*reset)(), std::vector<std::string> args,
             bool grows = false) {
    scratch().write(data, size);
    args.push_back(scratch().path());
    int status = fuzz::runprogram(body, reset, args);
    if (status != 0 && status != 1) abort();
    checkfolder(scratch().path());
    std::vector<uint8_t> after = scratch().read();
    if (after.size() != size) {
        if (!grows || status != 0) abort();
        checkgrown(data, size, after);
        return;
    }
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
    rewrite(data, size, comments, shotnote_main, shotnote_reset, {"shotnote", "-f", "-w", kComment},
            true);
    rewrite(data, size, comments, shotnote_main, shotnote_reset, {"shotnote", "-f", "-b"});
    return 0;
}
