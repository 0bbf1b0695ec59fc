#include "exifgrow.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "exif.h"

namespace {

constexpr uint16_t TAG_EXIFIFD = 0x8769;
constexpr uint16_t TAG_GPSIFD = 0x8825;
constexpr uint16_t TAG_INTEROPIFD = 0xA005;
constexpr uint16_t TAG_USERCOMMENT = 0x9286;
constexpr uint16_t NO_PARENT = 0;

constexpr uint64_t kEntry = 12;
constexpr size_t kIdent = 6;  // "Exif", two NULs
constexpr unsigned char exifident[kIdent] = {'E', 'x', 'i', 'f', 0, 0};

// The whole of an IFD: entry count, entries, link to a next IFD.
uint64_t ifdsize(uint64_t entries) { return 2 + kEntry * entries + 4; }

struct ifdplace {
    uint32_t offset;
    uint32_t entries;
};

// Where the IFD at offset lies, when all of it is inside the data.
std::optional<ifdplace> wholeifd(const tiffctx &ctx, uint64_t offset) {
    if (offset > UINT32_MAX) return std::nullopt;
    std::optional<uint32_t> n = ctx.get2(offset);
    if (!n || !ctx.inrange(offset, ifdsize(*n))) return std::nullopt;
    return ifdplace{static_cast<uint32_t>(offset), *n};
}

uint64_t entryat(const ifdplace &ifd, uint32_t i) { return uint64_t{ifd.offset} + 2 + kEntry * i; }

// The first entry of the IFD with the tag, by its index.
std::optional<uint32_t> findentry(const tiffctx &ctx, const ifdplace &ifd, uint16_t tag) {
    for (uint32_t i = 0; i < ifd.entries; i++)
        if (ctx.get2(entryat(ifd, i)) == tag) return i;
    return std::nullopt;
}

// Bytes of a value of the field type; 0 for an unknown type.
uint64_t typesize(uint32_t type) {
    const fieldtype *row = ftypes;
    while (row->type && row->type != type) row++;
    return static_cast<uint64_t>(row->size);
}

// How often the sub-IFD pointers and chain links the parser follows point
// at each offset, IFD0's own pointer in the header not counted; the bytes
// the parser reads, as values and as IFDs other than IFD0; and the
// shortest data in which a read that now runs past the end would succeed,
// so that bytes added there would be read.  The walk reads what the parser
// reads, in its order: an IFD is looked into once, a pointer that leads to
// the IFD holding it is not followed, and an IFD is read when its count
// and entries lie in the data.
class references {
public:
    // False when IFD0's chain leads back into itself.
    bool walk(const tiffctx &ctx, uint32_t ifd0) {
        ifd0_ = ifd0;
        if (!chain(ctx, ifd0, NO_PARENT, true)) return false;
        for (size_t i = 0; i < queue_.size(); i++) {
            const pending ifd = queue_[i];
            if (looked_.insert(ifd.offset).second) lookinto(ctx, ifd);
        }
        return true;
    }
    int to(uint32_t offset) const {
        auto it = count_.find(offset);
        return it == count_.end() ? 0 : it->second;
    }
    // Whether the offset is one of IFD0's chain.
    bool inchain(uint32_t offset) const { return ifd0chain_.count(offset) != 0; }
    // The length of TIFF data from which appended bytes would be read.
    uint64_t reach() const { return reach_; }
    // Whether a value, or an IFD other than IFD0, takes any of the bytes
    // [from, to).
    bool reads(uint64_t from, uint64_t to) const {
        for (const auto &[start, end] : read_)
            if (start < to && from < end) return true;
        return false;
    }

private:
    struct pending {
        uint32_t offset;
        uint16_t parenttag;
    };

    // A read of the bytes up to end that failed for lack of data.
    void pastend(uint64_t end) { reach_ = std::min(reach_, end); }

    bool readable(const tiffctx &ctx, uint64_t offset) {
        std::optional<uint32_t> n = ctx.get2(offset);
        if (!n) {
            pastend(offset + 2);
            return false;
        }
        if (ctx.inrange(offset + 2, kEntry * *n)) return true;
        pastend(offset + 2 + kEntry * *n);
        return false;
    }

    // Queues the IFDs of a chain; false when the chain returns to an IFD
    // of its own (the parser stops there).
    bool chain(const tiffctx &ctx, uint32_t offset, uint16_t parenttag, bool first) {
        std::set<uint32_t> seen;
        while (readable(ctx, offset)) {
            queue_.push_back({offset, parenttag});
            if (first) ifd0chain_.insert(offset);
            seen.insert(offset);
            parenttag = NO_PARENT;
            const uint64_t link = uint64_t{offset} + 2 + kEntry * *ctx.get2(offset);
            std::optional<uint32_t> next = ctx.get4(link);
            if (!next) pastend(link + 4);
            if (next.value_or(0) == 0) break;
            count_[*next]++;
            if (seen.count(*next)) return false;
            offset = *next;
        }
        return true;
    }

    void lookinto(const tiffctx &ctx, const pending &ifd) {
        const uint32_t n = *ctx.get2(ifd.offset);
        if (ifd.offset != ifd0_) read_.emplace_back(ifd.offset, ifd.offset + ifdsize(n));
        for (uint32_t i = 0; i < n; i++) {
            const uint64_t e = uint64_t{ifd.offset} + 2 + kEntry * i;
            const uint32_t tag = *ctx.get2(e), type = *ctx.get2(e + 2), count = *ctx.get4(e + 4);
            // Entries of unknown types are discarded unread.
            if (type < TIFF_BYTE || type > TIFF_DOUBLE) continue;
            const uint64_t size = typesize(type) * count;
            if (size > 4) {
                const uint64_t value = *ctx.get4(e + 8);
                if (!ctx.inrange(value, size))
                    pastend(value + size);
                else
                    read_.emplace_back(value, value + size);
            }
            const bool pointer = tag == TAG_EXIFIFD || tag == TAG_GPSIFD || tag == TAG_INTEROPIFD;
            if (!pointer || tag == ifd.parenttag) continue;
            const bool shortfield = (type == TIFF_SHORT || type == TIFF_SSHORT) && count <= 1;
            const uint32_t target = shortfield ? *ctx.get2(e + 8) : *ctx.get4(e + 8);
            count_[target]++;
            if (tag == TAG_EXIFIFD) {
                if (readable(ctx, target)) queue_.push_back({target, static_cast<uint16_t>(tag)});
            } else {
                chain(ctx, target, static_cast<uint16_t>(tag), false);
            }
        }
    }

    std::map<uint32_t, int> count_;
    std::vector<pending> queue_;
    std::set<uint32_t> looked_;
    std::set<uint32_t> ifd0chain_;
    uint64_t reach_ = UINT64_MAX;
    std::vector<std::pair<uint64_t, uint64_t>> read_;
    uint32_t ifd0_ = 0;
};

// Numbers written in one byte order.
class writer {
public:
    explicit writer(int bigendian) : big_(bigendian) {}
    void put2(bytevec &out, uint32_t v) const {
        const unsigned char hi = static_cast<unsigned char>(v >> 8);
        const unsigned char lo = static_cast<unsigned char>(v);
        out.push_back(big_ ? hi : lo);
        out.push_back(big_ ? lo : hi);
    }
    void put4(bytevec &out, uint32_t v) const {
        unsigned char b[4];
        byte4exif(v, b, big_);
        out.insert(out.end(), b, b + 4);
    }
    void set4(bytevec &out, size_t at, uint32_t v) const { byte4exif(v, out.data() + at, big_); }
    bytevec entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t field) const {
        bytevec e;
        put2(e, tag);
        put2(e, type);
        put4(e, count);
        put4(e, field);
        return e;
    }

private:
    int big_;
};

// The IFD at place with one more entry, in tag order (before the first
// entry of a higher tag), its link to a next IFD kept.
bytevec withentry(const tiffctx &ctx, const writer &w, const ifdplace &ifd, uint16_t tag,
                  const bytevec &entry) {
    bytevec out;
    w.put2(out, ifd.entries + 1);
    bool placed = false;
    for (uint32_t i = 0; i < ifd.entries; i++) {
        const unsigned char *e = ctx.at(entryat(ifd, i), kEntry);
        if (!placed && *ctx.get2(entryat(ifd, i)) > tag) {
            out.insert(out.end(), entry.begin(), entry.end());
            placed = true;
        }
        out.insert(out.end(), e, e + kEntry);
    }
    if (!placed) out.insert(out.end(), entry.begin(), entry.end());
    const unsigned char *link = ctx.at(entryat(ifd, ifd.entries), 4);
    out.insert(out.end(), link, link + 4);
    return out;
}

grownblock refused(const char *damage) {
    return {{}, std::string("damaged Exif data (") + damage + "); comment not added"};
}

grownblock toolarge() { return {{}, "Exif data too large to add a comment"}; }

}  // namespace

grownblock growexif(const unsigned char *payload, size_t n, const commentmaker &comment) {
    if (n > kMaxApp1Payload) return toolarge();
    tiffctx ctx;
    ctx.setdata(payload, payload + n);
    ctx.setbase(payload + kIdent);
    uint32_t ifd0 = 0;
    if (n < kIdent || memcmp(payload, exifident, kIdent) != 0 ||
        !tiffheader(ctx, 0, ctx.bigendian, ifd0))
        return refused("no TIFF header");
    const writer w(ctx.bigendian);

    references refs;
    if (!refs.walk(ctx, ifd0)) return refused("IFD loop");
    std::optional<ifdplace> first = wholeifd(ctx, ifd0);
    if (!first) return refused("IFD0 does not fit");
    if (first->entries >= 0xFFFF) return toolarge();

    // The additions go at the end of the TIFF data, at an even offset.
    bytevec out(payload, payload + n);
    if ((n - kIdent) % 2) out.push_back(0);
    const uint32_t end = static_cast<uint32_t>(out.size() - kIdent);
    const bytevec value = comment(ctx.bigendian);

    if (std::optional<uint32_t> ptr = findentry(ctx, *first, TAG_EXIFIFD)) {
        const uint64_t e = entryat(*first, *ptr);
        if (ctx.get2(e + 2) != TIFF_LONG || ctx.get4(e + 4) != 1u)
            return refused("Exif IFD pointer of another type");
        const uint32_t exifoff = *ctx.get4(e + 8);
        if (!ctx.inrange(exifoff, 2)) return refused("Exif IFD pointer outside the data");
        std::optional<ifdplace> exif = wholeifd(ctx, exifoff);
        if (!exif) return refused("Exif IFD does not fit");
        // Anything else that leads to the old Exif IFD would read it where
        // it was, and no longer as the Exif IFD.
        if (refs.to(exifoff) != 1 || refs.inchain(exifoff))
            return refused("Exif IFD pointed at more than once");
        if (findentry(ctx, *exif, TAG_USERCOMMENT)) return refused("unreadable comment entry");
        if (refs.reads(e + 8, e + 12)) return refused("Exif IFD pointer inside another value");
        if (exif->entries >= 0xFFFF) return toolarge();

        const uint32_t at = end;
        const uint32_t valueat = at + static_cast<uint32_t>(ifdsize(exif->entries + 1));
        const bytevec entry =
            w.entry(TAG_USERCOMMENT, TIFF_UNDEFINED, static_cast<uint32_t>(value.size()), valueat);
        const bytevec moved = withentry(ctx, w, *exif, TAG_USERCOMMENT, entry);
        out.insert(out.end(), moved.begin(), moved.end());
        w.set4(out, kIdent + e + 8, at);
    } else {
        // No Exif IFD: IFD0 moves to the end with a pointer to a new one.
        if (refs.to(ifd0) != 0) return refused("IFD0 pointed at from inside");
        if (refs.reads(4, 8)) return refused("TIFF header inside a value");
        const uint32_t at = end;
        const uint32_t exifat = at + static_cast<uint32_t>(ifdsize(first->entries + 1));
        const uint32_t valueat = exifat + static_cast<uint32_t>(ifdsize(1));
        const bytevec pointer = w.entry(TAG_EXIFIFD, TIFF_LONG, 1, exifat);
        const bytevec moved = withentry(ctx, w, *first, TAG_EXIFIFD, pointer);
        out.insert(out.end(), moved.begin(), moved.end());
        w.put2(out, 1);
        const bytevec entry =
            w.entry(TAG_USERCOMMENT, TIFF_UNDEFINED, static_cast<uint32_t>(value.size()), valueat);
        out.insert(out.end(), entry.begin(), entry.end());
        w.put4(out, 0);
        w.set4(out, kIdent + 4, at);
    }
    if (value.size() > kMaxApp1Payload || out.size() + value.size() > kMaxApp1Payload)
        return toolarge();
    out.insert(out.end(), value.begin(), value.end());
    // What ran past the old end must not find the new bytes there.
    if (refs.reach() <= out.size() - kIdent)
        return refused("value or IFD past the end of the data");
    return {std::move(out), {}};
}

bytevec newexifblock(const commentmaker &comment) {
    const writer w(1);
    const bytevec value = comment(1);
    bytevec out(exifident, exifident + kIdent);
    const unsigned char header[] = {'M', 'M', 0, 42};
    out.insert(out.end(), header, header + 4);
    const uint32_t ifd0 = 8;
    const uint32_t exifat = ifd0 + static_cast<uint32_t>(ifdsize(1));
    const uint32_t valueat = exifat + static_cast<uint32_t>(ifdsize(1));
    w.put4(out, ifd0);
    w.put2(out, 1);
    const bytevec pointer = w.entry(TAG_EXIFIFD, TIFF_LONG, 1, exifat);
    out.insert(out.end(), pointer.begin(), pointer.end());
    w.put4(out, 0);
    w.put2(out, 1);
    const bytevec entry =
        w.entry(TAG_USERCOMMENT, TIFF_UNDEFINED, static_cast<uint32_t>(value.size()), valueat);
    out.insert(out.end(), entry.begin(), entry.end());
    w.put4(out, 0);
    out.insert(out.end(), value.begin(), value.end());
    return out;
}
