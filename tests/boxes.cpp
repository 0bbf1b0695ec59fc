#include "boxes.h"

#include <brotli/encode.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

namespace fx {

Bytes be16(uint32_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
Bytes be64(uint64_t v) {
    Bytes b = be32(uint32_t(v >> 32)), lo = be32(uint32_t(v));
    b.insert(b.end(), lo.begin(), lo.end());
    return b;
}

const Span &Built::box(const std::string &path) const {
    for (const Span &s : boxes)
        if (s.path == path) return s;
    throw std::out_of_range("no box " + path);
}

namespace {

void append(Bytes &out, const Bytes &b) { out.insert(out.end(), b.begin(), b.end()); }
void append(Bytes &out, const std::string &s) { out.insert(out.end(), s.begin(), s.end()); }

// A number of 0, 4 or 8 bytes.
Bytes sized(uint64_t v, int size) {
    if (size == 0) return {};
    if (size == 4) return be32(uint32_t(v));
    return be64(v);
}

Bytes filler(size_t n, uint8_t byte = 0xAA) { return Bytes(n, byte); }

// Boxes written in order, their sizes filled in when they end.
class Writer {
public:
    uint64_t pos() const { return out_.size(); }
    Bytes &out() { return out_; }

    void begin(const std::string &type, bool large = false, const Bytes &user = {}) {
        Span s;
        s.path = open_.empty() ? type : spans_[open_.back().span].path + "/" + type;
        s.start = pos();
        append(out_, be32(large ? 1 : 0));
        append(out_, type);
        if (large) append(out_, be64(0));
        append(out_, user);
        s.body = pos();
        open_.push_back({spans_.size(), large});
        spans_.push_back(s);
    }
    // A full box: its version and flags first.
    void beginfull(const std::string &type, uint8_t version, uint32_t flags = 0) {
        begin(type);
        const Bytes f = be32(flags);
        out_.push_back(version);
        out_.insert(out_.end(), f.begin() + 1, f.end());
    }
    void end() {
        const Open o = open_.back();
        open_.pop_back();
        Span &s = spans_[o.span];
        s.end = pos();
        const uint64_t size = s.end - s.start;
        if (o.large) {
            Bytes b = be64(size);
            std::copy(b.begin(), b.end(), out_.begin() + long(s.start + 8));
        } else {
            Bytes b = be32(uint32_t(size));
            std::copy(b.begin(), b.end(), out_.begin() + long(s.start));
        }
    }
    // Marks the last box ended as running to the end of the file (size 0).
    void sizezero() { std::fill_n(out_.begin() + long(spans_.back().start), 4, 0); }
    void put(const Bytes &b) { append(out_, b); }
    void leaf(const std::string &type, const Bytes &body) {
        begin(type);
        put(body);
        end();
    }

    Built built() {
        Built b;
        b.file = out_;
        b.boxes = spans_;
        return b;
    }

private:
    struct Open {
        size_t span;
        bool large;
    };
    Bytes out_;
    std::vector<Span> spans_;
    std::vector<Open> open_;
};

void ftyp(Writer &w, const std::string &major, const std::vector<std::string> &compatible) {
    Bytes body;
    append(body, major);
    append(body, be32(0));
    for (const std::string &c : compatible) append(body, c);
    w.leaf("ftyp", body);
}

}  // namespace

// ---------------------------------------------------------------------------
// HEIF.

uint64_t leadsize(ExifLead lead) {
    switch (lead) {
    case ExifLead::offset0: return 4;
    case ExifLead::offset6: return 10;
    case ExifLead::none: return 0;
    case ExifLead::exif6: return 6;
    case ExifLead::app1: return 10;
    }
    return 0;
}

Bytes exifdatablock(const Bytes &tiff, ExifLead lead) {
    const Bytes exif = {'E', 'x', 'i', 'f', 0, 0};
    Bytes out;
    switch (lead) {
    case ExifLead::offset0: append(out, be32(0)); break;
    case ExifLead::offset6:
        append(out, be32(6));
        append(out, exif);
        break;
    case ExifLead::none: break;
    case ExifLead::exif6: append(out, exif); break;
    case ExifLead::app1:
        append(out, Bytes{0xFF, 0xE1});
        append(out, be16(uint32_t(tiff.size() + 8)));
        append(out, exif);
        break;
    }
    append(out, tiff);
    return out;
}

Heif &Heif::item(HeifItem item) {
    items_.push_back(std::move(item));
    return *this;
}

Heif &Heif::exif(uint32_t id, const Bytes &tiff, ExifLead lead) {
    HeifItem it;
    it.id = id;
    it.data = exifdatablock(tiff, lead);
    it.tiff = leadsize(lead);
    return item(it);
}

Heif &Heif::iloc(int version, int offsetsize, int lengthsize, int basesize, int indexsize) {
    ilocversion_ = version;
    offsetsize_ = offsetsize;
    lengthsize_ = lengthsize;
    basesize_ = basesize;
    indexsize_ = indexsize;
    return *this;
}

Heif &Heif::iinf(int version, int infeversion) {
    iinfversion_ = version;
    infeversion_ = infeversion;
    return *this;
}

Heif &Heif::metalast(bool yes) {
    metalast_ = yes;
    return *this;
}

Heif &Heif::largemdat(bool yes) {
    largemdat_ = yes;
    return *this;
}

namespace {

// The extents of an item's data: [start, length) pairs.
std::vector<std::pair<uint64_t, uint64_t>> extentsof(const HeifItem &it) {
    std::vector<std::pair<uint64_t, uint64_t>> v;
    uint64_t start = 0;
    for (uint64_t s : it.splits) {
        v.push_back({start, s - start});
        start = s;
    }
    v.push_back({start, it.data.size() - start});
    return v;
}

// Stores the extents of an item in reverse order, filler between them;
// where records the position of each (from pos0).
void storeextents(Writer &w, const HeifItem &it, uint64_t pos0, std::vector<uint64_t> &where) {
    const auto ext = extentsof(it);
    where.assign(ext.size(), 0);
    for (size_t i = ext.size(); i-- > 0;) {
        where[i] = w.pos() - pos0;
        w.put(Bytes(it.data.begin() + long(ext[i].first),
                    it.data.begin() + long(ext[i].first + ext[i].second)));
        if (i > 0) w.put(filler(3));
    }
}

}  // namespace

Built Heif::build() const {
    // The image the file is of: its data sits on the far side of the
    // Exif data from `meta`.
    std::vector<HeifItem> items = items_;
    HeifItem image;
    image.id = 1;
    image.type = "hvc1";
    image.data = filler(40, 0x55);
    items.insert(items.begin(), image);
    const size_t n = items.size();
    bool anyidat = false, wide = false;
    for (const HeifItem &it : items) {
        anyidat |= it.method == 1;
        wide |= it.id > 0xFFFF;
    }

    // The second pass writes the places the first found.
    std::vector<std::vector<uint64_t>> place(n);
    Built out;
    for (int pass = 0; pass < 2; pass++) {
        std::vector<std::vector<uint64_t>> found(n);
        Writer w;
        ftyp(w, brand_, {brand_, "mif1", "miaf"});

        auto meta = [&]() {
            w.beginfull("meta", 0);
            w.beginfull("hdlr", 0);
            w.put(be32(0));
            w.put({'p', 'i', 'c', 't'});
            w.put(Bytes(13, 0));
            w.end();
            w.beginfull("pitm", 0);
            w.put(be16(1));
            w.end();

            w.beginfull("iloc", uint8_t(ilocversion_));
            w.put({uint8_t(offsetsize_ << 4 | lengthsize_),
                   uint8_t(basesize_ << 4 | (ilocversion_ >= 1 ? indexsize_ : 0))});
            w.put(ilocversion_ < 2 ? be16(uint32_t(n)) : be32(uint32_t(n)));
            for (size_t i = 0; i < n; i++) {
                const HeifItem &it = items[i];
                const auto ext = extentsof(it);
                std::vector<uint64_t> at(ext.size());
                for (size_t j = 0; j < ext.size(); j++)
                    at[j] = it.method == 2 ? it.fromoffset + ext[j].first
                                           : (place[i].empty() ? 0 : place[i][j]);
                const uint64_t base = basesize_ == 0     ? 0
                                      : offsetsize_ == 0 ? at[0]
                                                         : *std::min_element(at.begin(), at.end());
                w.put(ilocversion_ < 2 ? be16(it.id) : be32(it.id));
                if (ilocversion_ >= 1) w.put(be16(uint32_t(it.method)));
                w.put(be16(0));
                w.put(sized(base, basesize_));
                const uint32_t repeat = it.method == 2 ? it.repeat : 1;
                w.put(be16(uint32_t(ext.size() * repeat)));
                for (uint32_t r = 0; r < repeat; r++)
                    for (size_t j = 0; j < ext.size(); j++) {
                        if (ilocversion_ >= 1) w.put(sized(1, indexsize_));
                        w.put(sized(at[j] - base, offsetsize_));
                        w.put(sized(ext[j].second, lengthsize_));
                    }
            }
            w.end();

            w.beginfull("iinf", uint8_t(iinfversion_));
            w.put(iinfversion_ == 0 ? be16(uint32_t(n)) : be32(uint32_t(n)));
            for (const HeifItem &it : items) {
                w.beginfull("infe", uint8_t(infeversion_));
                w.put(infeversion_ == 2 ? be16(it.id) : be32(it.id));
                w.put(be16(0));
                w.put(Bytes(it.type.begin(), it.type.end()));
                w.put({0});
                w.end();
            }
            w.end();

            // The Exif items describe the image; items built from others
            // name them.
            w.beginfull("iref", wide ? 1 : 0);
            auto id = [&](uint32_t v) { w.put(wide ? be32(v) : be16(v)); };
            for (const HeifItem &it : items) {
                if (it.type == "Exif") {
                    w.begin("cdsc");
                    id(it.id);
                    w.put(be16(1));
                    id(1);
                    w.end();
                }
                if (it.method == 2) {
                    w.begin("iloc");
                    id(it.id);
                    w.put(be16(1));
                    id(it.from);
                    w.end();
                }
            }
            w.end();

            if (anyidat) {
                w.begin("idat");
                const uint64_t pos0 = w.pos();
                w.put(filler(5, 0x33));
                for (size_t i = 0; i < n; i++)
                    if (items[i].method == 1) storeextents(w, items[i], pos0, found[i]);
                w.end();
            }
            w.end();
        };
        auto mdat = [&]() {
            w.begin("mdat", largemdat_);
            const auto image = [&] { storeextents(w, items[0], 0, found[0]); };
            if (!metalast_) image();
            for (size_t i = 1; i < n; i++)
                if (items[i].method == 0) storeextents(w, items[i], 0, found[i]);
            if (metalast_) image();
            w.end();
        };
        if (metalast_) {
            mdat();
            meta();
        } else {
            meta();
            mdat();
        }
        place = found;
        out = w.built();
    }

    // Where the Exif items' TIFF headers lie; none for an item whose data
    // cannot be found (built from a missing item, or from itself).
    const uint64_t idat = anyidat ? out.box("meta/idat").body : 0;
    std::function<std::optional<uint64_t>(size_t, uint64_t, int)> fileof =
        [&](size_t i, uint64_t pos, int depth) -> std::optional<uint64_t> {
        const HeifItem &it = items[i];
        if (depth > 16) return std::nullopt;
        if (it.method == 2) {
            for (size_t k = 0; k < n; k++)
                if (items[k].id == it.from) return fileof(k, it.fromoffset + pos, depth + 1);
            return std::nullopt;
        }
        const auto ext = extentsof(it);
        for (size_t j = 0; j < ext.size(); j++)
            if (pos < ext[j].first + ext[j].second)
                return (it.method == 1 ? idat : 0) + place[i][j] + (pos - ext[j].first);
        return std::nullopt;
    };
    for (size_t i = 0; i < n; i++)
        if (items[i].type == "Exif")
            if (std::optional<uint64_t> at = fileof(i, items[i].tiff, 0)) out.blocks.push_back(*at);
    std::sort(out.blocks.begin(), out.blocks.end());
    return out;
}

// ---------------------------------------------------------------------------
// CR3.

Built cr3(const Tiff &ifd0, const Tiff &exififd, const Tiff &makernote, const Tiff &gps) {
    static const Bytes canon = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
    static const Bytes preview = {0xea, 0xf4, 0x2b, 0x5e, 0x1c, 0x98, 0x4b, 0x88,
                                  0xb9, 0xfb, 0xb7, 0xdc, 0x40, 0x6e, 0x4d, 0x16};
    Writer w;
    ftyp(w, "crx ", {"crx ", "isom"});
    w.begin("moov");
    w.begin("uuid", false, canon);
    const std::string version = "CanonCR3_001/00.09.00/00.00.00";
    w.leaf("CNCV", Bytes(version.begin(), version.end()));
    w.leaf("CCTP", filler(16, 0));
    w.leaf("CMT1", ifd0.build());
    w.leaf("CMT2", exififd.build());
    w.leaf("CMT3", makernote.build());
    w.leaf("CMT4", gps.build());
    w.leaf("THMB", filler(24, 0x77));
    w.end();
    w.beginfull("mvhd", 0);
    w.put(filler(96, 0));
    w.end();
    w.begin("trak");
    w.leaf("tkhd", filler(84, 0));
    w.end();
    w.end();
    w.begin("uuid", false, preview);
    w.put(filler(40, 0x66));
    w.end();
    w.leaf("mdat", filler(64, 0x55));
    Built b = w.built();
    for (const char *box : {"CMT1", "CMT2", "CMT4", "CMT3"})
        b.blocks.push_back(b.box(std::string("moov/uuid/") + box).body);
    return b;
}

// ---------------------------------------------------------------------------
// JPEG XL.

namespace {

Bytes brotli(const Bytes &in) {
    size_t size = BrotliEncoderMaxCompressedSize(in.size());
    Bytes out(size);
    if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(), in.data(),
                               &size, out.data()))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

}  // namespace

Built jxl(const Bytes &tiff, JxlExif how) {
    Writer w;
    w.leaf("JXL ", {0x0D, 0x0A, 0x87, 0x0A});
    ftyp(w, "jxl ", {"jxl "});
    w.leaf("jxll", {5});
    Bytes exifbody = be32(0);
    append(exifbody, tiff);
    if (how == JxlExif::before) w.leaf("Exif", exifbody);
    if (how == JxlExif::brob) {
        Bytes body = {'E', 'x', 'i', 'f'};
        append(body, brotli(exifbody));
        w.leaf("brob", body);
    }
    Bytes codestream = {0xFF, 0x0A};
    append(codestream, filler(30, 0x5A));
    w.leaf("jxlc", codestream);
    if (how == JxlExif::after)
        w.leaf("Exif", exifbody);
    else
        w.sizezero();
    Built b = w.built();
    if (how == JxlExif::brob)
        b.blocks.push_back(b.box("brob").body);
    else
        b.blocks.push_back(b.box("Exif").body + 4);
    return b;
}

}  // namespace fx
