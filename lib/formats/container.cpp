// The interface of the container walks: reading a file's bytes, the view
// of the TIFF family, recognising a container by its first bytes, parsing
// its blocks and writing values back into them.
#include "container.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace formats {

// ---------------------------------------------------------------------------
// Bytes of a file.

bool source::read(uint64_t off, void *dst, size_t n) const {
    if (off > size_ || n > size_ - off) return false;
    if (fd_ < 0) {
        if (n) memcpy(dst, memory_.data() + off, n);
        return true;
    }
    unsigned char *p = static_cast<unsigned char *>(dst);
    while (n > 0) {
        const ssize_t got = pread(fd_, p, n, static_cast<off_t>(off));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        off += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return true;
}

std::vector<unsigned char> source::bytes(uint64_t off, size_t n) const {
    std::vector<unsigned char> v(n);
    if (!read(off, v.data(), n)) v.clear();
    return v;
}

// ---------------------------------------------------------------------------
// The view.

namespace {

constexpr uint64_t kPage = 16384;

}  // namespace

fileview::fileview(const source &src, uint64_t length) : src_(src), length_(length) {
    const uint64_t pages = (length + kPage - 1) / kPage;
    mapped_ = static_cast<size_t>(std::max<uint64_t>(pages, 1) * kPage);
    void *p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        length_ = 0;
        mapped_ = 0;
        return;
    }
    base_ = static_cast<unsigned char *>(p);
    loaded_.assign(static_cast<size_t>(pages / 64 + 1), 0);
}

fileview::~fileview() {
    if (base_) munmap(base_, mapped_);
}

void fileview::load(uint64_t pos, uint64_t n) {
    if (!base_ || pos >= length_) return;
    const uint64_t end = std::min(length_, pos + std::max<uint64_t>(n, 1));
    uint64_t page = pos / kPage;
    const uint64_t last = (end - 1) / kPage;
    while (page <= last) {
        uint64_t &word = loaded_[page / 64];
        const uint64_t bit = uint64_t{1} << (page % 64);
        if (word & bit) {
            page++;
            continue;
        }
        // A run of pages not read yet, read at once.
        uint64_t stop = page;
        while (stop <= last && !(loaded_[stop / 64] & (uint64_t{1} << (stop % 64)))) {
            loaded_[stop / 64] |= uint64_t{1} << (stop % 64);
            stop++;
        }
        const uint64_t from = page * kPage;
        const uint64_t to = std::min(length_, stop * kPage);
        // Bytes the file no longer holds stay zero.
        if (!src_.read(from, base_ + from, static_cast<size_t>(to - from))) {
            for (uint64_t at = from; at < to; at += kPage) {
                const size_t piece = static_cast<size_t>(std::min(kPage, to - at));
                if (!src_.read(at, base_ + at, piece)) break;
            }
        }
        page = stop;
    }
}

// ---------------------------------------------------------------------------
// Recognition.

namespace {

bool begins(const unsigned char *head, size_t n, const void *magic, size_t m) {
    return n >= m && memcmp(head, magic, m) == 0;
}

// Brands of an ISO base media file's leading `ftyp` box, within the head.
const char *bmffkind(const unsigned char *head, size_t n) {
    if (n < 16 || memcmp(head + 4, "ftyp", 4) != 0) return nullptr;
    const uint64_t size = exif4byte(head, 1);
    const size_t end = static_cast<size_t>(std::min<uint64_t>(size < 16 ? 16 : size, n));
    bool heif = false, cr3 = false;
    for (size_t at = 8; at + 4 <= end; at += 4) {
        if (at == 12) continue;  // the minor version
        const unsigned char *b = head + at;
        if (memcmp(b, "crx ", 4) == 0) cr3 = true;
        for (const char *brand : {"heic", "heix", "mif1", "msf1", "avif", "avis"})
            if (memcmp(b, brand, 4) == 0) heif = true;
    }
    if (cr3) return "CR3";
    return heif ? "HEIF" : nullptr;
}

}  // namespace

const char *recognise(const unsigned char *head, size_t n) {
    static const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const unsigned char jxl[] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    for (const char *tiff : {"II*\0", "MM\0*", "IIRO", "MMOR", "IIRS", "IIU\0"})
        if (begins(head, n, tiff, 4)) return "TIFF";
    if (begins(head, n, "FUJIFILMCCD-RAW ", 16)) return "RAF";
    if (begins(head, n, "\0MRM", 4)) return "MRW";
    if (begins(head, n, png, sizeof png)) return "PNG";
    if (begins(head, n, jxl, sizeof jxl)) return "JPEG XL";
    if (n >= 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WEBP", 4) == 0) return "WebP";
    return bmffkind(head, n);
}

container walk(const source &src, const char *kind) {
    container c;
    c.kind = kind;
    const std::string k = kind;
    if (k == "TIFF")
        walktiff(src, c);
    else if (k == "RAF")
        walkraf(src, c);
    else if (k == "MRW")
        walkmrw(src, c);
    else if (k == "HEIF" || k == "CR3")
        walkbmff(src, c);
    else if (k == "JPEG XL")
        walkjxl(src, c);
    else if (k == "PNG")
        walkpng(src, c);
    else if (k == "WebP")
        walkwebp(src, c);
    return c;
}

std::vector<std::vector<block *>> units(container &c) {
    std::vector<std::vector<block *>> out;
    size_t split = SIZE_MAX;  // where the split picture's unit is
    for (block &b : c.blocks) {
        if (b.part == role::whole) {
            out.push_back({&b});
        } else if (split == SIZE_MAX) {
            split = out.size();
            out.push_back({&b});
        } else {
            out[split].push_back(&b);
        }
    }
    return out;
}

bool refused(const container &c) {
    for (const block &b : c.blocks)
        if (b.how == writeback::refused) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Looking at an opened file.

namespace {

// A stream that gives the bytes looked at, then the rest of the stream
// they were read from.
struct replaystate {
    std::vector<unsigned char> head;
    size_t at = 0;
    FILE *rest;
};

ssize_t replayread(void *cookie, char *buf, size_t n) {
    replaystate &r = *static_cast<replaystate *>(cookie);
    if (r.at < r.head.size()) {
        const size_t piece = std::min(n, r.head.size() - r.at);
        memcpy(buf, r.head.data() + r.at, piece);
        r.at += piece;
        return static_cast<ssize_t>(piece);
    }
    const size_t got = fread(buf, 1, n, r.rest);
    return got == 0 && ferror(r.rest) ? -1 : static_cast<ssize_t>(got);
}

int replayclose(void *cookie) {
    delete static_cast<replaystate *>(cookie);
    return 0;
}

FILE *replaystream(std::vector<unsigned char> head, FILE *rest) {
    auto *state = new replaystate{std::move(head), 0, rest};
    cookie_io_functions_t io{replayread, nullptr, nullptr, replayclose};
    FILE *fp = fopencookie(state, "rb", io);
    if (!fp) {
        delete state;
        exifdie(strerror(errno));
    }
    return fp;
}

bool seekable(FILE *fp, uint64_t &size) {
    struct stat st {};
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

}  // namespace

opened lookat(FILE *fp) {
    opened o;
    o.jpeg = fp;
    const int first = getc_unlocked(fp);
    if (first == EOF) return o;
    ungetc(first, fp);
    if (first == 0xFF) return o;

    std::vector<unsigned char> head(kHeadSize);
    head.resize(fread_unlocked(head.data(), 1, head.size(), fp));
    o.kind = recognise(head.data(), head.size());
    uint64_t size = 0;
    if (seekable(fp, size)) {
        if (fseek(fp, 0, SEEK_SET) != 0) exifdie(strerror(errno));
        if (o.kind) o.src = std::make_unique<source>(fileno(fp), size);
        return o;
    }
    if (!o.kind) {
        o.replay.reset(replaystream(std::move(head), fp));
        o.jpeg = o.replay.get();
        return o;
    }
    // A container on a stream: held whole, within a bound.
    unsigned char buf[65536];
    for (size_t got; (got = fread_unlocked(buf, 1, sizeof buf, fp)) > 0;) {
        if (head.size() + got > kMaxStream) {
            o.toolarge = true;
            o.kind = nullptr;
            return o;
        }
        head.insert(head.end(), buf, buf + got);
    }
    o.src = std::make_unique<source>(std::move(head));
    return o;
}

// ---------------------------------------------------------------------------
// Parsing.

tiffctx blockcontext(const container &c, const block &b) {
    tiffctx ctx;
    if (b.inview && c.view && c.view->ok()) {
        const unsigned char *data = c.view->data();
        ctx.setdata(data + b.viewstart, data + b.viewend);
        ctx.setbase(data + b.viewstart + b.header);
        ctx.loader = c.view.get();
    } else {
        ctx.setdata(b.bytes.data(), b.bytes.data() + b.bytes.size());
    }
    const unsigned char *h = ctx.at(0, 2);
    ctx.bigendian = h && h[0] == 'M' ? 1 : 0;
    return ctx;
}

namespace {

tiffrole roleof(role r) {
    switch (r) {
    case role::exififd: return ROLE_EXIFIFD;
    case role::gpsifd: return ROLE_GPSIFD;
    case role::makernote: return ROLE_MAKERNOTE;
    default: return ROLE_IFD0;
    }
}

// The line before a block's trace.
std::string bannerof(const block &b) {
    return "Exif block: " + b.where + " at offset " + std::to_string(b.offset) + ", " +
           std::to_string(b.length()) + " bytes";
}

}  // namespace

std::unique_ptr<propset> parseparts(const container &c, const std::vector<const block *> &parts,
                                    int mkrflag, bool interpreted) {
    std::vector<tiffpart> tp;
    std::vector<std::string> banners;
    banners.reserve(parts.size());
    for (const block *b : parts) {
        tiffpart p;
        p.ctx = blockcontext(c, *b);
        p.ifd = p.ctx.get4(4).value_or(0);
        p.length = static_cast<uint32_t>(std::min<uint64_t>(b->length(), UINT32_MAX));
        p.role = roleof(b->part);
        banners.push_back(bannerof(*b));
        p.banner = banners.back().c_str();
        tp.push_back(p);
    }
    std::unique_ptr<propset> ps = scanparts(tp, mkrflag);
    if (ps && interpreted) interpret(*ps);
    return ps;
}

std::unique_ptr<propset> parseblock(const container &c, const block &b, int mkrflag,
                                    bool interpreted) {
    return parseparts(c, {&b}, mkrflag, interpreted);
}

// ---------------------------------------------------------------------------
// Writing back.

namespace {

bool writeall(int fd, uint64_t off, const unsigned char *p, size_t n) {
    while (n > 0) {
        const ssize_t put = pwrite(fd, p, n, static_cast<off_t>(off));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        p += put;
        off += static_cast<uint64_t>(put);
        n -= static_cast<size_t>(put);
    }
    return true;
}

// The CRC of a PNG chunk: over its type and data, read back from the file.
bool rewritecrc(const source &src, const block &b) {
    uLong crc = crc32(0L, Z_NULL, 0);
    unsigned char buf[16384];
    const uint64_t end = b.chunk + 4 + b.chunklength;
    for (uint64_t at = b.chunk; at < end;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(sizeof buf, end - at));
        if (!src.read(at, buf, piece)) {
            errno = EIO;
            return false;
        }
        crc = crc32(crc, buf, static_cast<uInt>(piece));
        at += piece;
    }
    unsigned char out[4];
    byte4exif(static_cast<uint32_t>(crc), out, 1);
    return writeall(src.fd(), end, out, 4);
}

// The file offset of hexadecimal digit d of a raw profile.
uint64_t hexdigitat(const block &b, uint64_t d) {
    auto line = std::upper_bound(b.hex.begin(), b.hex.end(), d,
                                 [](uint64_t v, const hexline &l) { return v < l.digit; });
    --line;  // the walk starts the list at digit 0
    return line->file + (d - line->digit);
}

bool writedirect(const source &src, const block &b, uint64_t off, const unsigned char *bytes,
                 size_t n) {
    uint64_t at = 0;  // TIFF offset of the current extent's first byte
    for (const extent &e : b.extents) {
        const uint64_t from = std::max(off, at), to = std::min(off + n, at + e.length);
        if (from < to &&
            !writeall(src.fd(), e.file + (from - at), bytes + (from - off), static_cast<size_t>(to - from)))
            return false;
        at += e.length;
    }
    return true;
}

bool writehex(const source &src, const block &b, uint64_t off, const unsigned char *bytes,
              size_t n) {
    const char *digits = b.upperhex ? "0123456789ABCDEF" : "0123456789abcdef";
    for (size_t i = 0; i < n; i++) {
        const uint64_t d = 2 * (b.header + off + i);
        const unsigned char hi = static_cast<unsigned char>(digits[bytes[i] >> 4]);
        const unsigned char lo = static_cast<unsigned char>(digits[bytes[i] & 15]);
        if (!writeall(src.fd(), hexdigitat(b, d), &hi, 1) ||
            !writeall(src.fd(), hexdigitat(b, d + 1), &lo, 1))
            return false;
    }
    return true;
}

}  // namespace

std::vector<extent> placesof(const block &b, uint64_t off, uint64_t n) {
    std::vector<extent> out;
    if (b.how == writeback::refused || off > b.length() || n > b.length() - off) return out;
    if (b.how == writeback::hexprofile) {
        for (uint64_t d = 2 * (b.header + off); d < 2 * (b.header + off + n); d++)
            out.push_back({hexdigitat(b, d), 1});
    } else {
        uint64_t at = 0;
        for (const extent &e : b.extents) {
            const uint64_t from = std::max(off, at), to = std::min(off + n, at + e.length);
            if (from < to) out.push_back({e.file + (from - at), to - from});
            at += e.length;
        }
    }
    if (b.how != writeback::direct) out.push_back({b.chunk + 4 + b.chunklength, 4});
    return out;
}

bool writeblock(const source &src, block &b, uint64_t off, const unsigned char *bytes, size_t n) {
    if (b.how == writeback::refused || off > b.length() || n > b.length() - off) {
        errno = EINVAL;
        return false;
    }
    const bool ok = b.how == writeback::hexprofile ? writehex(src, b, off, bytes, n)
                                                   : writedirect(src, b, off, bytes, n);
    if (!ok) return false;
    if (!b.inview && !b.bytes.empty()) std::copy(bytes, bytes + n, b.bytes.begin() + static_cast<long>(off));
    if (b.how == writeback::pngchunk || b.how == writeback::hexprofile) return rewritecrc(src, b);
    return true;
}

}  // namespace formats
