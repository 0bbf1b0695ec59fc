// ISO base media boxes: HEIF and AVIF items, Canon CR3 boxes, JPEG XL boxes.
//
// A box is a 4-byte big-endian size, a 4-byte type, a 64-bit size when the
// first is 1, a 16-byte user type when the type is `uuid`, then its body;
// size 0 runs to the end of the enclosing box.  The walks read box headers
// and tables through a window of the file, and the Exif data itself into
// the blocks they hold.
#include <brotli/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "container.h"

namespace formats {

namespace {

constexpr uint32_t fourcc(const char (&s)[5]) {
    return (uint32_t{static_cast<unsigned char>(s[0])} << 24) |
           (uint32_t{static_cast<unsigned char>(s[1])} << 16) |
           (uint32_t{static_cast<unsigned char>(s[2])} << 8) | static_cast<unsigned char>(s[3]);
}

constexpr uint32_t BOX_META = fourcc("meta"), BOX_IINF = fourcc("iinf"), BOX_INFE = fourcc("infe"),
                   BOX_ILOC = fourcc("iloc"), BOX_IREF = fourcc("iref"), BOX_IDAT = fourcc("idat"),
                   BOX_MOOV = fourcc("moov"), BOX_UUID = fourcc("uuid"), BOX_EXIF = fourcc("Exif"),
                   BOX_BROB = fourcc("brob");
constexpr uint32_t ITEM_EXIF = fourcc("Exif"), REF_ILOC = fourcc("iloc");

// The user type of the `uuid` box in a CR3's `moov` that holds the Exif
// boxes, and those boxes in the order the parser reads a picture's IFDs:
// IFD0, the Exif IFD, the GPS IFD (both queued from IFD0), then the maker
// note (queued from the Exif IFD).
constexpr unsigned char kCanonUuid[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                          0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
struct cmtbox {
    uint32_t type;
    const char *where;
    role part;
};
constexpr cmtbox kCmtBoxes[] = {
    {fourcc("CMT1"), "CR3 CMT1 box", role::ifd0},
    {fourcc("CMT2"), "CR3 CMT2 box", role::exififd},
    {fourcc("CMT4"), "CR3 CMT4 box", role::gpsifd},
    {fourcc("CMT3"), "CR3 CMT3 box", role::makernote},
};

constexpr uint64_t kWindow = 65536;           // bytes of box headers and tables read at once
constexpr uint64_t kRest = UINT64_MAX;        // a length that runs to the end of its data
constexpr size_t kMaxDepth = 8;               // items built from items built from ...
constexpr uint64_t kMaxSteps = 1 << 20;       // extents looked at while resolving a file's items
constexpr size_t kMaxItems = 1 << 16;         // iloc entries of one file
constexpr size_t kMaxExtents = 1 << 18;       // their extents
constexpr size_t kMaxRefs = 1 << 16;          // iref `iloc` references and their boxes
constexpr uint64_t kMaxTotal = 4 * kMaxHeld;  // the blocks of one file, held together
constexpr uint64_t kBlockCost = 256;          // what a block costs besides its bytes
constexpr uint64_t kSearch = 32;  // how far into an ExifDataBlock a TIFF header is looked for

// The bytes of a file read a window at a time: box headers and table
// entries are small and close together.
class window {
public:
    explicit window(const source &src) : src_(src), buf_(kWindow) {}

    bool read(uint64_t off, void *dst, size_t n) {
        if (n > kWindow) return src_.read(off, dst, n);
        if (off < start_ || off - start_ > held_ || n > held_ - (off - start_)) {
            if (off > src_.size()) return false;
            start_ = off;
            held_ = static_cast<size_t>(std::min<uint64_t>(kWindow, src_.size() - off));
            if (!src_.read(start_, buf_.data(), held_)) {
                held_ = 0;
                return false;
            }
            if (n > held_) return false;
        }
        if (n) memcpy(dst, buf_.data() + (off - start_), n);
        return true;
    }

private:
    const source &src_;
    std::vector<unsigned char> buf_;
    uint64_t start_ = 0;
    size_t held_ = 0;
};

// Big-endian numbers read in order from a range of the file; reading past
// its end fails once and for all.
class cursor {
public:
    cursor(window &w, uint64_t pos, uint64_t end) : w_(w), pos_(pos), end_(end) {}

    bool ok() const { return ok_; }
    uint64_t pos() const { return pos_; }

    // A number of 0 to 8 bytes.
    uint64_t num(unsigned n) {
        unsigned char b[8];
        if (!take(b, n)) return 0;
        uint64_t v = 0;
        for (unsigned i = 0; i < n; i++) v = (v << 8) | b[i];
        return v;
    }
    uint32_t u16() { return static_cast<uint32_t>(num(2)); }
    uint32_t u32() { return static_cast<uint32_t>(num(4)); }

    bool take(void *dst, size_t n) {
        if (!ok_ || pos_ > end_ || n > end_ - pos_ || !w_.read(pos_, dst, n)) return ok_ = false;
        pos_ += n;
        return true;
    }

private:
    window &w_;
    uint64_t pos_, end_;
    bool ok_ = true;
};

struct box {
    uint32_t type = 0;
    unsigned char user[16] = {};  // of a `uuid` box
    uint64_t start = 0, body = 0, end = 0;
    bool cut = false;  // ran past the enclosing range, and ends with it
};

// What the walk of one file has: its bytes, the blocks found, and whether
// its structure broke somewhere.
struct walker {
    const source &src;
    container &c;
    window win;
    bool broken = false;
    uint64_t held = 0;      // what the blocks held so far cost
    uint64_t steps = 0;     // extents looked at
    uint64_t inflated = 0;  // bytes of compressed data inflated
    bool toolarge = false;  // compressed data was left uninflated

    walker(const source &s, container &cont) : src(s), c(cont), win(s) {}

    // Charges a block of n bytes with e extents; false when the file's
    // blocks would hold too much together.
    bool charge(uint64_t n, size_t e) {
        const uint64_t cost = n + kBlockCost + e * sizeof(extent);
        if (cost > kMaxTotal - held) return false;
        held += cost;
        return true;
    }
    // One more extent looked at; false (and broken) past the bound.
    bool step() {
        if (++steps <= kMaxSteps) return true;
        broken = true;
        return false;
    }
};

// The header of the box at pos in the range [pos, end); false when it does
// not fit or says less than itself.
bool readbox(walker &w, uint64_t pos, uint64_t end, box &b) {
    cursor cur(w.win, pos, end);
    uint64_t size = cur.u32();
    b.type = cur.u32();
    const bool large = size == 1;
    if (large) size = cur.num(8);
    if (b.type == BOX_UUID) cur.take(b.user, sizeof b.user);
    if (!cur.ok()) return false;
    b.start = pos;
    b.body = cur.pos();
    if (size == 0 && !large) {
        b.end = end;
    } else if (size < b.body - pos) {
        return false;
    } else if (size > end - pos) {
        b.end = end;
        b.cut = true;
    } else {
        b.end = pos + size;
    }
    return true;
}

// Hands each box of [pos, end) to f in order, until f returns false.  A box
// that runs past end is handed over cut, as the last one; a header that
// breaks ends the walk.  Either breaks the structure.
template <class F>
void eachbox(walker &w, uint64_t pos, uint64_t end, F &&f) {
    while (pos < end) {
        box b;
        if (!readbox(w, pos, end, b)) {
            w.broken = true;
            return;
        }
        if (b.cut) w.broken = true;
        if (!f(b) || b.cut) return;
        pos = b.end;
    }
}

// ---------------------------------------------------------------------------
// Exif data held in blocks.

// Reads n bytes at pos of data stored in the file ranges `pieces`, joined
// in order.
bool readpieces(const source &src, const std::vector<extent> &pieces, uint64_t pos,
                unsigned char *dst, uint64_t n) {
    for (const extent &e : pieces) {
        if (n == 0) break;
        if (pos >= e.length) {
            pos -= e.length;
            continue;
        }
        const uint64_t piece = std::min(n, e.length - pos);
        if (!src.read(e.file + pos, dst, static_cast<size_t>(piece))) return false;
        dst += piece;
        n -= piece;
        pos = 0;
    }
    return n == 0;
}

// The ranges of [from, end of data) of data stored in pieces.
std::vector<extent> piecesfrom(const std::vector<extent> &pieces, uint64_t from) {
    std::vector<extent> out;
    for (const extent &e : pieces) {
        if (from >= e.length) {
            from -= e.length;
            continue;
        }
        out.push_back({e.file + from, e.length - from});
        from = 0;
    }
    return out;
}

// Where the TIFF header of an ExifDataBlock of n bytes lies: that many
// bytes past its 4-byte big-endian offset field, or, from writers that
// leave the field out or put something else there (`Exif\0\0`, an APP1
// marker and length), the first TIFF header among its first bytes.
template <class Read>
std::optional<uint64_t> exifdataheader(Read &&read, uint64_t n) {
    unsigned char h[8];
    if (n >= 4 && read(0, h, 4)) {
        const uint64_t at = 4 + uint64_t{exif4byte(h, 1)};
        if (n >= 8 && at <= n - 8 && read(at, h, 8) && istiffheader(h)) return at;
    }
    for (uint64_t at = 0; at <= kSearch && n >= 8 && at <= n - 8; at++)
        if (read(at, h, 8) && istiffheader(h)) return at;
    return std::nullopt;
}

// What became of data to be held in a block.
enum class holding {
    held,
    full,    // the file's blocks hold too much already: the data is not read
    failed,  // its bytes cannot be read
};

// Holds the TIFF data [tiff, n) of data stored in pieces in b, at most
// kMaxHeld bytes, with the extents it is written back through.
holding holdpieces(walker &w, const std::vector<extent> &pieces, uint64_t tiff, uint64_t n,
                   block &b) {
    const uint64_t length = std::min(n - tiff, kMaxHeld);
    std::vector<extent> ext = piecesfrom(pieces, tiff);
    // The extents end where the held bytes end.
    uint64_t left = length;
    for (size_t i = 0; i < ext.size(); i++) {
        if (ext[i].length >= left) {
            ext[i].length = left;
            ext.resize(i + 1);
            break;
        }
        left -= ext[i].length;
    }
    if (ext.empty()) return holding::failed;
    if (!w.charge(length, ext.size())) return holding::full;
    b.bytes.resize(static_cast<size_t>(length));
    if (!readpieces(w.src, ext, 0, b.bytes.data(), length)) return holding::failed;
    b.offset = ext.front().file;
    b.extents = std::move(ext);
    return holding::held;
}

// Appends b when it was held; false when its data could not be read.
bool keep(walker &w, holding h, block &b) {
    if (h == holding::held) w.c.blocks.push_back(std::move(b));
    return h != holding::failed;
}

// ---------------------------------------------------------------------------
// HEIF and AVIF: the items of type `Exif` of the top-level `meta` box.

// An item's place in `iloc`: how its data is built and from which extents.
struct location {
    uint32_t id = 0;
    unsigned method = 0;  // 0: file offsets, 1: offsets in `idat`, 2: offsets in another item
    uint32_t dataref = 0;
    uint64_t base = 0;
    size_t first = 0, count = 0;  // its extents in the table
};
struct locextent {
    uint64_t index, offset, length;
};
// The `iloc` references of an item: the items its extents' indexes name.
struct ilocrefs {
    uint32_t from;
    size_t first, count;
};

struct heifmeta {
    std::optional<box> iinf, iloc, iref, idat;
    std::vector<location> items;  // sorted by id; of equal ids the first counts
    std::vector<locextent> extents;
    bool refsread = false;
    std::vector<ilocrefs> refs;  // sorted by the item they are from
    std::vector<uint32_t> refto;
};

// The ids of the `Exif` items of `iinf`, in its order.  Item info entries
// of versions 0 and 1 have no item type.
std::vector<uint32_t> exifitems(walker &w, const box &iinf) {
    std::vector<uint32_t> ids;
    cursor cur(w.win, iinf.body, iinf.end);
    const uint32_t version = static_cast<uint32_t>(cur.num(1));
    cur.num(3);
    const uint32_t count = version == 0 ? cur.u16() : cur.u32();
    if (!cur.ok()) {
        w.broken = true;
        return ids;
    }
    uint32_t seen = 0;
    eachbox(w, cur.pos(), iinf.end, [&](const box &b) {
        if (seen == count) return false;
        seen++;
        if (b.type != BOX_INFE || b.cut) return true;
        cursor e(w.win, b.body, b.end);
        const uint32_t v = static_cast<uint32_t>(e.num(1));
        e.num(3);
        if (v != 2 && v != 3) return true;
        const uint32_t id = v == 2 ? e.u16() : e.u32();
        e.u16();  // protection index
        const uint32_t type = e.u32();
        if (!e.ok()) {
            w.broken = true;
            return false;
        }
        if (type == ITEM_EXIF) ids.push_back(id);
        return true;
    });
    if (seen < count) w.broken = true;
    return ids;
}

bool validsize(uint64_t n) { return n == 0 || n == 4 || n == 8; }

// The entries of `iloc`; false when the box breaks (the entries read
// before stay).
bool readiloc(walker &w, const box &iloc, heifmeta &m) {
    cursor cur(w.win, iloc.body, iloc.end);
    const unsigned version = static_cast<unsigned>(cur.num(1));
    cur.num(3);
    const unsigned sizes = cur.u16();
    const unsigned offsetsize = sizes >> 12, lengthsize = (sizes >> 8) & 15,
                   basesize = (sizes >> 4) & 15, indexsize = version >= 1 ? sizes & 15 : 0;
    const uint32_t count = version < 2 ? cur.u16() : cur.u32();
    if (!cur.ok() || version > 2 || !validsize(offsetsize) || !validsize(lengthsize) ||
        !validsize(basesize) || !validsize(indexsize))
        return false;
    for (uint32_t i = 0; i < count; i++) {
        location l;
        l.id = version < 2 ? cur.u16() : cur.u32();
        l.method = version >= 1 ? cur.u16() & 15 : 0;
        l.dataref = cur.u16();
        l.base = cur.num(basesize);
        l.count = cur.u16();
        l.first = m.extents.size();
        if (!cur.ok() || m.items.size() == kMaxItems || l.count > kMaxExtents - m.extents.size())
            return false;
        for (size_t j = 0; j < l.count; j++) {
            locextent e;
            e.index = cur.num(indexsize);
            e.offset = cur.num(offsetsize);
            e.length = cur.num(lengthsize);
            if (!cur.ok()) return false;
            m.extents.push_back(e);
        }
        m.items.push_back(l);
    }
    return true;
}

const location *findlocation(const heifmeta &m, uint32_t id) {
    auto it = std::lower_bound(m.items.begin(), m.items.end(), id,
                               [](const location &l, uint32_t v) { return l.id < v; });
    return it != m.items.end() && it->id == id ? &*it : nullptr;
}

// The `iloc` references of `iref`, read when an item first needs them.
void readirefs(walker &w, heifmeta &m) {
    m.refsread = true;
    if (!m.iref) return;
    cursor cur(w.win, m.iref->body, m.iref->end);
    const unsigned idsize = cur.num(1) == 0 ? 2 : 4;
    cur.num(3);
    if (!cur.ok()) {
        w.broken = true;
        return;
    }
    eachbox(w, cur.pos(), m.iref->end, [&](const box &b) {
        if (b.type != REF_ILOC || b.cut) return true;
        cursor r(w.win, b.body, b.end);
        const uint32_t from = static_cast<uint32_t>(r.num(idsize));
        const size_t count = r.u16();
        // Each box counts, so that boxes of no references are bounded too.
        if (!r.ok() || count + 1 > kMaxRefs - m.refto.size() - m.refs.size()) {
            w.broken = true;
            return false;
        }
        ilocrefs refs{from, m.refto.size(), count};
        for (size_t i = 0; i < count; i++) m.refto.push_back(static_cast<uint32_t>(r.num(idsize)));
        if (!r.ok()) {
            w.broken = true;
            m.refto.resize(refs.first);
            return false;
        }
        m.refs.push_back(refs);
        return true;
    });
    // An item has one box of references of each type: of several, the
    // first counts.
    std::stable_sort(m.refs.begin(), m.refs.end(),
                     [](const ilocrefs &a, const ilocrefs &b) { return a.from < b.from; });
    m.refs.erase(std::unique(m.refs.begin(), m.refs.end(),
                             [](const ilocrefs &a, const ilocrefs &b) { return a.from == b.from; }),
                 m.refs.end());
}

// The item that extent index `index` of item `from` takes its data from;
// an index left out (size 0) is the first.
std::optional<uint32_t> referenced(walker &w, heifmeta &m, uint32_t from, uint64_t index) {
    if (!m.refsread) readirefs(w, m);
    if (index == 0) index = 1;
    auto r = std::lower_bound(m.refs.begin(), m.refs.end(), from,
                              [](const ilocrefs &a, uint32_t v) { return a.from < v; });
    if (r == m.refs.end() || r->from != from || index > r->count) return std::nullopt;
    return m.refto[r->first + static_cast<size_t>(index - 1)];
}

// How an item's data is resolved: the items being resolved, outermost
// first, so that an item built from itself is caught.
struct resolving {
    walker &w;
    heifmeta &m;
    std::vector<uint32_t> chain;
};

bool itemlength(resolving &r, uint32_t id, uint64_t &length);

// The range of the data source of extent e of item l: the file (method 0),
// `idat`'s body (1), or another item's data (2, its id in ref).
bool extentrange(resolving &r, const location &l, const locextent &e, uint64_t &start,
                 uint64_t &length, std::optional<uint32_t> &ref) {
    if (!r.w.step()) return false;
    uint64_t sourcelength;
    if (l.method == 0) {
        sourcelength = r.w.src.size();
    } else if (l.method == 1) {
        if (!r.m.idat) return false;
        sourcelength = r.m.idat->end - r.m.idat->body;
    } else if (l.method == 2) {
        ref = referenced(r.w, r.m, l.id, e.index);
        if (!ref || !itemlength(r, *ref, sourcelength)) return false;
    } else {
        return false;
    }
    start = l.base + e.offset;
    if (start < l.base || start > sourcelength) return false;
    length = e.length == 0 ? sourcelength - start : e.length;
    return length <= sourcelength - start;
}

// The item's location, entered on the chain; null when it is missing, on
// the chain already, or too deep.
const location *enter(resolving &r, uint32_t id) {
    const location *l = findlocation(r.m, id);
    if (!l || l->dataref != 0 || r.chain.size() >= kMaxDepth ||
        std::find(r.chain.begin(), r.chain.end(), id) != r.chain.end())
        return nullptr;
    r.chain.push_back(id);
    return l;
}

// The length of an item's data: its extents' lengths added.
bool itemlength(resolving &r, uint32_t id, uint64_t &length) {
    const location *l = enter(r, id);
    if (!l) return false;
    length = 0;
    for (size_t i = 0; i < l->count; i++) {
        uint64_t start, n;
        std::optional<uint32_t> ref;
        if (!extentrange(r, *l, r.m.extents[l->first + i], start, n, ref)) return false;
        length = n > kRest - length ? kRest : length + n;
    }
    r.chain.pop_back();
    return true;
}

// Appends the file ranges of the bytes [from, from + n) of an item's data
// to out.
bool itemrange(resolving &r, uint32_t id, uint64_t from, uint64_t n, std::vector<extent> &out) {
    const location *l = enter(r, id);
    if (!l) return false;
    uint64_t at = 0;  // the data's offset of the current extent
    for (size_t i = 0; i < l->count && n > 0; i++) {
        uint64_t start, length;
        std::optional<uint32_t> ref;
        if (!extentrange(r, *l, r.m.extents[l->first + i], start, length, ref)) return false;
        // Lengths of items built from items add up without bound.
        const uint64_t stop = length > kRest - at ? kRest : at + length;
        if (from < stop) {
            const uint64_t skip = from > at ? from - at : 0;
            const uint64_t piece = std::min(n, length - skip);
            if (ref) {
                if (!itemrange(r, *ref, start + skip, piece, out)) return false;
            } else if (piece > 0) {
                const uint64_t file = (l->method == 1 ? r.m.idat->body : 0) + start + skip;
                out.push_back({file, piece});
            }
            from += piece;
            n -= piece;
        }
        at = stop;
    }
    r.chain.pop_back();
    return n == 0;
}

// The block of Exif item id, appended; false when the item cannot be
// resolved or holds no TIFF header.
bool heifitem(walker &w, heifmeta &m, uint32_t id) {
    const location *l = findlocation(m, id);
    if (l && l->dataref != 0) return true;  // stored in another file
    resolving r{w, m, {}};
    uint64_t length;
    if (!l || !itemlength(r, id, length)) return false;
    // Beyond its first kMaxHeld bytes an item is not read; nor beyond the
    // file's length, which only extents that take the same bytes again
    // and again (an item built from another) can pass.
    length = std::min({length, kMaxHeld, w.src.size()});
    std::vector<extent> pieces;
    r.chain.clear();
    if (!itemrange(r, id, 0, length, pieces)) return false;
    const std::optional<uint64_t> tiff = exifdataheader(
        [&](uint64_t pos, unsigned char *dst, uint64_t n) {
            return pos <= length && n <= length - pos && readpieces(w.src, pieces, pos, dst, n);
        },
        length);
    if (!tiff) return false;
    block b;
    b.where = "HEIF item " + std::to_string(id);
    // Built from another item, the data has no place of its own to write to.
    b.how = l->method == 2 ? writeback::refused : writeback::direct;
    return keep(w, holdpieces(w, pieces, *tiff, length, b), b);
}

void readmeta(walker &w, const box &meta) {
    cursor cur(w.win, meta.body, meta.end);
    cur.num(4);  // version and flags
    if (!cur.ok()) {
        w.broken = true;
        return;
    }
    heifmeta m;
    eachbox(w, cur.pos(), meta.end, [&](const box &b) {
        if (b.cut) return false;
        std::optional<box> *slot = b.type == BOX_IINF   ? &m.iinf
                                   : b.type == BOX_ILOC ? &m.iloc
                                   : b.type == BOX_IREF ? &m.iref
                                   : b.type == BOX_IDAT ? &m.idat
                                                        : nullptr;
        if (slot && !*slot) *slot = b;
        return true;
    });
    if (!m.iinf) return;
    const std::vector<uint32_t> ids = exifitems(w, *m.iinf);
    if (ids.empty()) return;
    if (!m.iloc || !readiloc(w, *m.iloc, m)) w.broken = true;
    std::stable_sort(m.items.begin(), m.items.end(),
                     [](const location &a, const location &b) { return a.id < b.id; });
    const size_t first = w.c.blocks.size();
    for (uint32_t id : ids) {
        if (w.steps > kMaxSteps) break;
        if (!heifitem(w, m, id)) w.broken = true;
    }
    std::stable_sort(w.c.blocks.begin() + static_cast<long>(first), w.c.blocks.end(),
                     [](const block &a, const block &b) { return a.offset < b.offset; });
}

void walkheif(walker &w) {
    bool seen = false;
    eachbox(w, 0, w.src.size(), [&](const box &b) {
        if (b.type == BOX_META && !seen) {
            seen = true;
            readmeta(w, b);
        }
        return true;
    });
}

// ---------------------------------------------------------------------------
// Canon CR3: the CMT boxes of the `uuid` box in `moov`.

// The body of a CMT box: a TIFF structure of its own.
bool cmtblock(walker &w, const box &b, const cmtbox &kind) {
    const uint64_t length = std::min(b.end - b.body, kMaxHeld);
    unsigned char h[8];
    if (length < 8 || !w.src.read(b.body, h, 8) || !istiffheader(h)) return false;
    block blk;
    blk.where = kind.where;
    blk.part = kind.part;
    return keep(w, holdpieces(w, {{b.body, length}}, 0, length, blk), blk);
}

void walkcr3(walker &w) {
    std::optional<box> found[std::size(kCmtBoxes)];
    bool moov = false, canon = false;
    eachbox(w, 0, w.src.size(), [&](const box &top) {
        if (top.type != BOX_MOOV || moov) return true;
        moov = true;
        eachbox(w, top.body, top.end, [&](const box &u) {
            if (u.type != BOX_UUID || canon || memcmp(u.user, kCanonUuid, 16) != 0) return true;
            canon = true;
            eachbox(w, u.body, u.end, [&](const box &b) {
                for (size_t i = 0; i < std::size(kCmtBoxes); i++)
                    if (b.type == kCmtBoxes[i].type && !b.cut && !found[i]) found[i] = b;
                return true;
            });
            return true;
        });
        return true;
    });
    for (size_t i = 0; i < std::size(kCmtBoxes); i++)
        if (found[i] && !cmtblock(w, *found[i], kCmtBoxes[i])) w.broken = true;
}

// ---------------------------------------------------------------------------
// JPEG XL: the `Exif` box, or a `brob` box of Brotli-compressed `Exif` data.

// The Brotli stream [pos, end) of the file inflated into out; false when it
// is broken or inflates beyond limit bytes (toolarge set).
bool inflate(const source &src, uint64_t pos, uint64_t end, uint64_t limit,
             std::vector<unsigned char> &out, bool &toolarge) {
    std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState *)> dec(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!dec) exifdie(strerror(ENOMEM));
    std::vector<unsigned char> in(kWindow), piece(kWindow);
    size_t availin = 0;
    const uint8_t *next = nullptr;
    for (;;) {
        if (availin == 0 && pos < end) {
            availin = static_cast<size_t>(std::min<uint64_t>(kWindow, end - pos));
            if (!src.read(pos, in.data(), availin)) return false;
            pos += availin;
            next = in.data();
        }
        size_t availout = piece.size();
        uint8_t *put = piece.data();
        const BrotliDecoderResult res =
            BrotliDecoderDecompressStream(dec.get(), &availin, &next, &availout, &put, nullptr);
        const size_t made = piece.size() - availout;
        if (out.size() + made > limit) {
            toolarge = true;
            return false;
        }
        out.insert(out.end(), piece.data(), piece.data() + made);
        if (res == BROTLI_DECODER_RESULT_SUCCESS) return true;
        if (res == BROTLI_DECODER_RESULT_ERROR) return false;
        if (res == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && availin == 0 && pos >= end)
            return false;
    }
}

bool jxlexif(walker &w, const box &b) {
    const uint64_t n = b.end - b.body;
    const std::optional<uint64_t> tiff = exifdataheader(
        [&](uint64_t pos, unsigned char *dst, uint64_t len) {
            return pos <= n && len <= n - pos && w.src.read(b.body + pos, dst, len);
        },
        n);
    if (!tiff) return false;
    block blk;
    blk.where = "JPEG XL Exif box";
    return keep(w, holdpieces(w, {{b.body, n}}, *tiff, n, blk), blk);
}

bool jxlbrob(walker &w, const box &b) {
    unsigned char type[4];
    if (b.end - b.body < 4 || !w.src.read(b.body, type, 4)) return false;
    if (exif4byte(type, 1) != BOX_EXIF) return true;
    // What one file's boxes inflate to is bounded as a whole, as the blocks
    // they give are.
    std::vector<unsigned char> data;
    bool toolarge = false;
    const bool inflated =
        inflate(w.src, b.body + 4, b.end, std::min(kMaxHeld, kMaxTotal - w.inflated), data, toolarge);
    w.inflated += data.size();
    if (!inflated) {
        if (!toolarge) return false;
        if (!w.toolarge) exifwarn("compressed Exif data too large");
        w.toolarge = true;
        return true;
    }
    const std::optional<uint64_t> tiff = exifdataheader(
        [&](uint64_t pos, unsigned char *dst, uint64_t len) {
            if (pos > data.size() || len > data.size() - pos) return false;
            memcpy(dst, data.data() + pos, static_cast<size_t>(len));
            return true;
        },
        data.size());
    if (!tiff) return false;
    block blk;
    blk.where = "JPEG XL brob box";
    blk.offset = b.body;
    blk.how = writeback::refused;  // compressed
    if (!w.charge(data.size() - *tiff, 0)) return true;
    blk.bytes.assign(data.begin() + static_cast<long>(*tiff), data.end());
    w.c.blocks.push_back(std::move(blk));
    return true;
}

void warnbroken(const walker &w, const char *kind) {
    if (!w.broken) return;
    const std::string msg = std::string("invalid ") + kind + " box structure";
    exifwarn(msg.c_str());
}

}  // namespace

void walkbmff(const source &src, container &c) {
    walker w(src, c);
    if (strcmp(c.kind, "CR3") == 0)
        walkcr3(w);
    else
        walkheif(w);
    warnbroken(w, c.kind);
}

void walkjxl(const source &src, container &c) {
    walker w(src, c);
    eachbox(w, 0, src.size(), [&](const box &b) {
        if (b.cut) return false;
        if ((b.type == BOX_EXIF && !jxlexif(w, b)) || (b.type == BOX_BROB && !jxlbrob(w, b)))
            w.broken = true;
        return true;
    });
    warnbroken(w, "JPEG XL");
}

}  // namespace formats
