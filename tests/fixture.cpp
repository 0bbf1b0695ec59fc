/*
 * Turns a recorded list of IFDs and entries into Exif and JPEG bytes. The entry methods only
 * append to that list, so IFDs may be linked before they are filled; positions are worked out
 * afresh from the value sizes whenever data is built or an offset is asked for. The size sums and
 * the writer must apply the same rules for inline values and padding, since written offsets come
 * from the sums and not from the output. Maker notes are built inside the picture's build, once
 * their place is known, and are then wrapped in TIFF data, an Exif payload and a JPEG stream.
 */
#include "fixture.h"

#include <algorithm>
#include <stdexcept>

namespace fx {

template <class D>
int IfdBuilder<D>::addifd() {
    // The constructor has already made IFD 0, so the first call returns 1.
    ifds_.emplace_back();
    return static_cast<int>(ifds_.size()) - 1;
}

template <class D>
D &IfdBuilder<D>::next(int from, int to) {
    // Only `from` is checked here. `to` is looked up when the data is built, so it may name an IFD
    // added later; a negative value gives a link of 0.
    ifds_.at(from).nextifd = to;
    ifds_.at(from).nextisraw = false;
    return self();
}

template <class D>
D &IfdBuilder<D>::nextraw(int from, uint32_t offset) {
    // The flag takes precedence over any IFD set by next(), and the number is written as it is,
    // without the base adjustment.
    ifds_.at(from).nextisraw = true;
    ifds_.at(from).nextraw = offset;
    return self();
}

template <class D>
D &IfdBuilder<D>::entry(int ifd, uint16_t tag, uint16_t type, uint32_t count,
                        const Bytes &value) {
    // Entries stay in call order and are not sorted by tag. The count is not compared with the
    // value's length, so a test can make the two disagree.
    ifds_.at(ifd).entries.push_back({tag, type, count, value, false, 0, -1, nullptr});
    return self();
}

template <class D>
D &IfdBuilder<D>::rawentry(int ifd, uint16_t tag, uint16_t type, uint32_t count,
                           uint32_t field) {
    ifds_.at(ifd).entries.push_back({tag, type, count, {}, true, field, -1, nullptr});
    return self();
}

template <class D>
D &IfdBuilder<D>::pointer(int ifd, uint16_t tag, int target) {
    // The target's offset is not known yet; its index is kept and resolved when the data is built.
    ifds_.at(ifd).entries.push_back({tag, 4, 1, {}, false, 0, target, nullptr});
    return self();
}

template <class D>
D &IfdBuilder<D>::note(int ifd, uint16_t tag, const Note &n, uint16_t type) {
    // A note of 4 bytes or less would go into the value field; pad it so
    // that it always has an offset of its own.
    uint32_t size = n.size();
    // The placeholder's length is what the layout reserves, while the entry's count stays the real
    // size. A 3-byte note has count 3 but takes 5 bytes plus one of padding.
    Bytes placeholder(size > 4 ? size : 5, 0);
    // The note is copied, so later changes to the caller's object have no effect and the size
    // measured above stays right.
    ifds_.at(ifd).entries.push_back({tag, type, size, placeholder, false, 0, -1,
                                     std::make_shared<const Note>(n)});
    return self();
}

template <class D>
D &IfdBuilder<D>::ascii(int ifd, uint16_t tag, const std::string &s) {
    // The NUL is part of the count: "abc" gives 4 bytes and stays inline, "abcd" gives 5 and goes
    // out of line.
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return entry(ifd, tag, 2, static_cast<uint32_t>(b.size()), b);
}

template <class D>
D &IfdBuilder<D>::asciiraw(int ifd, uint16_t tag, const std::string &s) {
    Bytes b(s.begin(), s.end());
    return entry(ifd, tag, 2, static_cast<uint32_t>(b.size()), b);
}

// `type` changes only the type number written; each element still takes two bytes, so three of
// them (6 bytes) go out of line.
template <class D>
D &IfdBuilder<D>::shorts(int ifd, uint16_t tag, const std::vector<uint16_t> &v, uint16_t type) {
    Bytes b;
    for (uint16_t x : v) {
        Bytes e = u16(x);
        b.insert(b.end(), e.begin(), e.end());
    }
    return entry(ifd, tag, type, static_cast<uint32_t>(v.size()), b);
}

template <class D>
D &IfdBuilder<D>::longs(int ifd, uint16_t tag, const std::vector<uint32_t> &v, uint16_t type) {
    Bytes b;
    for (uint32_t x : v) {
        Bytes e = u32(x);
        b.insert(b.end(), e.begin(), e.end());
    }
    return entry(ifd, tag, type, static_cast<uint32_t>(v.size()), b);
}

template <class D>
D &IfdBuilder<D>::rationals(int ifd, uint16_t tag, const std::vector<Rat> &v) {
    Bytes b;
    for (const Rat &r : v) {
        Bytes n = u32(r.n), d = u32(r.d);
        b.insert(b.end(), n.begin(), n.end());
        b.insert(b.end(), d.begin(), d.end());
    }
    return entry(ifd, tag, 5, static_cast<uint32_t>(v.size()), b);
}

template <class D>
D &IfdBuilder<D>::srationals(int ifd, uint16_t tag, const std::vector<SRat> &v) {
    Bytes b;
    for (const SRat &r : v) {
        // The cast keeps the two's complement bits, so -1 is written as 0xFFFFFFFF.
        Bytes n = u32(static_cast<uint32_t>(r.n)), d = u32(static_cast<uint32_t>(r.d));
        b.insert(b.end(), n.begin(), n.end());
        b.insert(b.end(), d.begin(), d.end());
    }
    return entry(ifd, tag, 10, static_cast<uint32_t>(v.size()), b);
}

template <class D>
D &IfdBuilder<D>::undefined(int ifd, uint16_t tag, const Bytes &v) {
    return entry(ifd, tag, 7, static_cast<uint32_t>(v.size()), v);
}

template <class D>
D &IfdBuilder<D>::bytes(int ifd, uint16_t tag, const Bytes &v) {
    return entry(ifd, tag, 1, static_cast<uint32_t>(v.size()), v);
}

// Bits above the low 16 are dropped. 0x0110 becomes 01 10 in big-endian order and 10 01 in
// little-endian.
static Bytes order16(bool big, uint32_t v) {
    if (big) return {uint8_t(v >> 8), uint8_t(v)};
    return {uint8_t(v), uint8_t(v >> 8)};
}

static Bytes order32(bool big, uint32_t v) {
    if (big) return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

template <class D>
Bytes IfdBuilder<D>::u16(uint32_t v) const {
    return order16(big_, v);
}

template <class D>
Bytes IfdBuilder<D>::u32(uint32_t v) const {
    return order32(big_, v);
}

// Rounds up to an even number: 5 gives 6, and 6 stays 6.
static uint32_t padded(size_t n) { return static_cast<uint32_t>((n + 1) & ~size_t{1}); }

// Raw fields and IFD pointers count as inline whatever their value holds. buildifds makes the same
// choice with its own chain of tests; if the two differ, every later offset is wrong.
static bool outofline(const Bytes &value, bool rawfield, int target) {
    return !rawfield && target < 0 && value.size() > 4;
}

template <class D>
uint32_t IfdBuilder<D>::ifdsize(const Ifd &d) const {
    // Two entries, one of them with a 9-byte value, give 2 + 24 + 4 + 10 = 40 bytes.
    uint32_t size = 2 + 12 * static_cast<uint32_t>(d.entries.size()) + 4;
    for (const Entry &e : d.entries)
        if (outofline(e.value, e.rawfield, e.target)) size += padded(e.value.size());
    return size;
}

template <class D>
std::vector<uint32_t> IfdBuilder<D>::layout(uint32_t start) const {
    // With a start of 8 and a first IFD of 40 bytes, the second IFD lies at 8 + 40 = 48.
    std::vector<uint32_t> offs;
    uint32_t pos = start;
    for (const Ifd &d : ifds_) {
        offs.push_back(pos);
        pos += ifdsize(d);
    }
    return offs;
}

template <class D>
uint32_t IfdBuilder<D>::ifdoffsetat(uint32_t start, int ifd) const {
    return layout(start).at(ifd);
}

template <class D>
const typename IfdBuilder<D>::Entry *IfdBuilder<D>::find(int ifd, uint16_t tag,
                                                         size_t *index) const {
    // With duplicate tags the first entry is found. `index` is set only on success; an unknown tag
    // or IFD throws.
    const Ifd &d = ifds_.at(ifd);
    for (size_t i = 0; i < d.entries.size(); i++)
        if (d.entries[i].tag == tag) {
            *index = i;
            return &d.entries[i];
        }
    throw std::invalid_argument("no such tag in IFD");
}

template <class D>
uint32_t IfdBuilder<D>::entryoffsetat(uint32_t start, int ifd, uint16_t tag) const {
    size_t index = 0;
    find(ifd, tag, &index);
    // The third entry (index 2) of an IFD at 8 starts at 8 + 2 + 24 = 34.
    return layout(start).at(ifd) + 2 + 12 * static_cast<uint32_t>(index);
}

template <class D>
uint32_t IfdBuilder<D>::valueoffsetat(uint32_t start, int ifd, uint16_t tag) const {
    size_t index = 0;
    const Entry *e = find(ifd, tag, &index);
    const Ifd &d = ifds_.at(ifd);
    uint32_t base = layout(start).at(ifd);
    // The value field is the last 4 of the entry's 12 bytes, after tag, type and count.
    if (!outofline(e->value, e->rawfield, e->target)) return base + 2 + 12 * uint32_t(index) + 8;
    // Out-of-line values start after the whole entry table and the 4-byte link, so only the
    // earlier out-of-line values of this IFD are added, with their padding.
    uint32_t pos = base + 2 + 12 * static_cast<uint32_t>(d.entries.size()) + 4;
    for (size_t i = 0; i < index; i++)
        if (outofline(d.entries[i].value, d.entries[i].rawfield, d.entries[i].target))
            pos += padded(d.entries[i].value.size());
    return pos;
}

static void put(Bytes &out, const Bytes &b) { out.insert(out.end(), b.begin(), b.end()); }

template <class D>
Bytes IfdBuilder<D>::buildifds(uint32_t start, uint32_t where, int64_t adjust) const {
    std::vector<uint32_t> offs = layout(start);
    // The sum is made in 64 bits because the adjustment may be negative: position 18 with -10 is
    // written as 8.
    auto offset = [&](uint32_t pos) { return static_cast<uint32_t>(pos + adjust); };
    Bytes out;
    for (size_t i = 0; i < ifds_.size(); i++) {
        const Ifd &d = ifds_[i];
        put(out, u16(static_cast<uint32_t>(d.entries.size())));
        // Where `tail` will land in the block. The values are collected apart because the
        // remaining entries and the link must be written before them.
        uint32_t data = offs[i] + 2 + 12 * static_cast<uint32_t>(d.entries.size()) + 4;
        Bytes tail;
        for (const Entry &e : d.entries) {
            put(out, u16(e.tag));
            put(out, u16(e.type));
            put(out, u32(e.count));
            if (e.rawfield) {
                put(out, u32(e.field));
            } else if (e.target >= 0) {
                put(out, u32(offset(offs.at(e.target))));
            } else if (e.value.size() <= 4) {
                Bytes field = e.value;
                // Zeros fill the end of the field in both byte orders, so a big-endian short 1
                // becomes 00 01 00 00.
                field.resize(4, 0);
                put(out, field);
            } else {
                const uint32_t pos = data + static_cast<uint32_t>(tail.size());
                put(out, u32(offset(pos)));
                if (e.note) {
                    // `pos` counts from this block and `where` from the picture's TIFF header, so
                    // their sum is the note's own place there.
                    Bytes body = e.note->build(where + pos);
                    // Brings the note to the reserved length, which matters for one of 4 bytes or
                    // less; the parity test below relies on the same length.
                    body.resize(e.value.size(), 0);
                    put(tail, body);
                } else {
                    put(tail, e.value);
                }
                if (e.value.size() % 2) tail.push_back(0);
            }
        }
        // A link of 0 ends the chain. A raw link skips offset(), an IFD link goes through it.
        uint32_t link = 0;
        if (d.nextisraw) link = d.nextraw;
        else if (d.nextifd >= 0) link = offset(offs.at(d.nextifd));
        put(out, u32(link));
        put(out, tail);
    }
    return out;
}

// The member templates are defined in this file, so other files can link only to the instances
// made here. A new derived class needs its own line.
template class IfdBuilder<Tiff>;
template class IfdBuilder<Note>;

Tiff &Tiff::ifd0offset(uint32_t offset) {
    // A separate flag lets 0 itself be used as an override. Only the header changes; the IFDs stay
    // where they were.
    hasifd0_ = true;
    ifd0_ = offset;
    return *this;
}

Tiff &Tiff::magic(uint16_t value) {
    magic_ = value;
    return *this;
}

Bytes Tiff::build() const {
    Bytes out;
    out.push_back(bigendian() ? 'M' : 'I');
    out.push_back(bigendian() ? 'M' : 'I');
    put(out, u16(magic_));
    put(out, u32(hasifd0_ ? ifd0_ : ifdoffset(0)));
    // The mark, magic number and offset above take 2 + 2 + 4 = 8 bytes, which is why the IFDs
    // start at 8.
    put(out, buildifds(8, 0, 0));
    return out;
}

Note Note::raw(const Bytes &bytes) {
    Note n(false, Base::Note);
    n.lead_ = bytes;
    // The constructor still makes an IFD 0, and without this flag build would write it as 6 empty
    // bytes.
    n.ifds_ = false;
    return n;
}

Note &Note::lead(const Bytes &b) {
    put(lead_, b);
    return *this;
}

Note &Note::tiffheader() {
    base_ = Base::Header;
    // Must be taken before the header's bytes are appended, since start() is the current length of
    // the lead.
    header_ = start();
    lead_.push_back(bigendian() ? 'M' : 'I');
    lead_.push_back(bigendian() ? 'M' : 'I');
    put(lead_, u16(42));
    put(lead_, u32(0));  // the first IFD's offset, filled in by build
    return *this;
}

Note &Note::trail(const Bytes &b) {
    put(trail_, b);
    return *this;
}

// Offsets have a fixed width, so the length is the same wherever the note lies and 0 will do.
uint32_t Note::size() const { return static_cast<uint32_t>(build(0).size()); }

Bytes Note::build(uint32_t where) const {
    Bytes out = lead_;
    if (base_ == Base::Header) {
        // Filled in this late because lead() may still add bytes after the header. With 10 bytes
        // before it and none after, header_ is 10, start() is 18 and the offset is 8; the + 4
        // skips the mark and the 42.
        Bytes first = u32(start() - header_);
        std::copy(first.begin(), first.end(), out.begin() + header_ + 4);
    }
    if (ifds_) {
        // Stays 0 for offsets from the note's first byte. For a note at 200, position 50 is
        // written as 250 when counted from the picture's header.
        int64_t adjust = 0;
        if (base_ == Base::Tiff) adjust = where;
        else if (base_ == Base::Header) adjust = -int64_t{header_};
        put(out, buildifds(start(), where, adjust));
    }
    put(out, trail_);
    return out;
}

Tiff makerpicture(bool bigendian, const std::string &make, const std::string &model,
                  const Note &note) {
    Tiff t(bigendian);
    int exififd = t.addifd();
    t.ascii(0, 0x010F, make);
    if (!model.empty()) t.ascii(0, 0x0110, model);
    t.pointer(0, 0x8769, exififd);
    t.note(exififd, 0x927C, note);
    return t;
}

Bytes exif(const Tiff &t) {
    Bytes out = {'E', 'x', 'i', 'f', 0, 0};
    Bytes tiff = t.build();
    out.insert(out.end(), tiff.begin(), tiff.end());
    return out;
}

Bytes jpeg(const std::vector<Segment> &segments) {
    Bytes out = {0xFF, 0xD8};
    for (const Segment &s : segments) {
        // The length field counts its own two bytes, so a payload can have at most 65533.
        size_t len = s.payload.size() + 2;
        if (len > 0xFFFF) throw std::length_error("segment payload too long");
        out.push_back(0xFF);
        out.push_back(s.marker);
        // JPEG lengths are big-endian whatever the byte order of the TIFF data inside.
        out.push_back(uint8_t(len >> 8));
        out.push_back(uint8_t(len));
        put(out, s.payload);
    }
    // Baseline frame header: precision 8, 16 lines, 16 samples, 3 components.
    put(out, {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03,
              0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01});
    // Start of scan, then a few entropy-coded bytes and the end of image.
    put(out, {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11,
              0x00, 0x3F, 0x00, 0x12, 0x34, 0x56, 0xFF, 0xD9});
    return out;
}

Tiff sampletiff() {
    Tiff t(false);
    int exififd = t.addifd();
    int gpsifd = t.addifd();
    t.ascii(0, 0x010F, "Shotmaker");
    t.ascii(0, 0x0110, "Shotmaker S1");
    t.shorts(0, 0x0112, {1});
    t.rationals(0, 0x011A, {{72, 1}});
    t.rationals(0, 0x011B, {{72, 1}});
    t.shorts(0, 0x0128, {2});
    t.ascii(0, 0x0131, "shotinfo sample 1.0");
    t.ascii(0, 0x0132, "2026:12:22 10:30:00");
    t.pointer(0, 0x8769, exififd);
    t.pointer(0, 0x8825, gpsifd);
    t.rationals(exififd, 0x829A, {{1, 250}});
    t.rationals(exififd, 0x829D, {{56, 10}});
    t.shorts(exififd, 0x8822, {2});
    t.shorts(exififd, 0x8827, {200});
    t.undefined(exififd, 0x9000, {'0', '2', '2', '0'});
    t.ascii(exififd, 0x9003, "2026:12:22 10:29:58");
    t.ascii(exififd, 0x9004, "2026:12:22 10:29:58");
    t.srationals(exififd, 0x9201, {{8, 1}});
    t.rationals(exififd, 0x9202, {{5, 1}});
    t.srationals(exififd, 0x9204, {{-1, 3}});
    t.shorts(exififd, 0x9207, {5});
    t.shorts(exififd, 0x9209, {0x19});
    t.rationals(exififd, 0x920A, {{350, 10}});
    Bytes comment = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
    std::string words = "Harbour at dawn";
    comment.insert(comment.end(), words.begin(), words.end());
    // An 8-byte character code, then the text filled up with spaces to 64 bytes, 72 in all.
    comment.resize(8 + 64, ' ');
    t.undefined(exififd, 0x9286, comment);
    t.shorts(exififd, 0xA001, {1});
    t.shorts(exififd, 0xA403, {0});
    t.shorts(exififd, 0xA405, {52});
    t.bytes(gpsifd, 0x0000, {2, 2, 0, 0});
    // The explicit length keeps the NUL, which a plain literal would lose, so the count is 2.
    t.asciiraw(gpsifd, 0x0001, std::string("N\0", 2));
    t.rationals(gpsifd, 0x0002, {{51, 1}, {30, 1}, {2612, 100}});
    t.asciiraw(gpsifd, 0x0003, std::string("W\0", 2));
    t.rationals(gpsifd, 0x0004, {{0, 1}, {741, 100}, {0, 1}});
    t.bytes(gpsifd, 0x0005, {0});
    t.rationals(gpsifd, 0x0006, {{125, 10}});
    return t;
}

Bytes samplepicture() { return jpeg(sampletiff()); }

}  // namespace fx
