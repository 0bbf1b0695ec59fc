// Exif block parsing: TIFF header, IFD reading, the decoding queue, tag
// decoding with the generic value texts, and the interpretation pass.
#include <array>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "exif.h"

namespace {

constexpr uint16_t TAG_MAKE = 0x010F;
constexpr uint16_t TAG_EXIFOFFSET = 0x8769;
constexpr uint16_t TAG_GPSINFO = 0x8825;
constexpr uint16_t TAG_INTEROPOFFSET = 0xA005;
constexpr uint16_t TAG_MAKERNOTE = 0x927C;
constexpr uint16_t TAG_EXIFVERSION = 0x9000;
constexpr uint16_t TAG_USERCOMMENT = 0x9286;
constexpr uint16_t TAG_FILESOURCE = 0xA300;
constexpr uint16_t TAG_GPSPROCESSING = 0x001B;
constexpr uint16_t TAG_GPSAREA = 0x001C;
constexpr uint16_t TAG_SCENETYPE = 0xA301;
constexpr uint16_t TAG_COMPONENTSCONFIG = 0x9101;
constexpr uint16_t TAG_YCBCRSUBSAMPLING = 0x0212;
constexpr uint16_t NO_PARENT = 0xFFFF;

}  // namespace

// ---------------------------------------------------------------------------
// IFD reading.

namespace {

// Adds the value to a sorted set held in a vector; false when it was there
// already.  A block holds a handful of IFDs, so a vector beats a tree.
template <typename T>
bool firstvisit(std::vector<T> &seen, T value) {
    auto it = std::lower_bound(seen.begin(), seen.end(), value);
    if (it != seen.end() && *it == value) return false;
    seen.insert(it, value);
    return true;
}

}  // namespace

uint32_t readifd(uint32_t offset, std::optional<ifdrec> &slot, const tagdef *table,
                 const tiffctx &ctx) {
    slot.reset();
    std::optional<uint32_t> n = ctx.get2(offset);
    if (!n) return 0;
    const uint64_t entriesoff = uint64_t{offset} + 2;
    const uint64_t entrybytes = 12 * uint64_t{*n};
    if (!ctx.inrange(entriesoff, entrybytes)) return 0;

    ifdrec ifd;
    ifd.numentries = static_cast<uint16_t>(*n);
    ifd.entries = ctx.at(entriesoff, entrybytes);
    ifd.table = table;
    ifd.tiff = ctx;
    slot = ifd;
    return ctx.get4(entriesoff + entrybytes).value_or(0);
}

namespace {

// Appends the IFD at offset to out, its link to a next one ignored; false
// when it cannot be read.  Offsets past 32 bits read nothing.
bool appendone(uint64_t offset, const tagdef *table, const tiffctx &ctx, std::vector<ifdrec> &out) {
    if (offset > UINT32_MAX) return false;
    std::optional<ifdrec> slot;
    readifd(static_cast<uint32_t>(offset), slot, table, ctx);
    if (!slot) return false;
    out.push_back(*slot);
    return true;
}

// Appends the chain of IFDs from offset to out; false when not even the
// first can be read.  Decoding appends straight to its queue, without a
// list of its own per pointer.
bool appendchain(uint32_t offset, const tagdef *table, const tiffctx &ctx,
                 std::vector<ifdrec> &out) {
    const size_t before = out.size();
    // The offsets read, kept once a chain goes on past its first IFD: a
    // chain that leads back to itself ends there.  The list keeps its
    // storage from chain to chain; no chain is read inside another.  Each
    // thread that reads pictures has its own.
    thread_local std::vector<uint32_t> seen;
    seen.clear();
    for (;;) {
        std::optional<ifdrec> slot;
        const uint32_t next = readifd(offset, slot, table, ctx);
        if (!slot) break;
        out.push_back(*slot);
        if (next == 0) break;
        if (seen.empty()) seen.push_back(offset);
        if (!firstvisit(seen, next)) break;
        offset = next;
    }
    return out.size() > before;
}

}  // namespace

std::vector<ifdrec> readoneifd(uint64_t offset, const tagdef *table, const tiffctx &ctx) {
    std::vector<ifdrec> one;
    appendone(offset, table, ctx, one);
    return one;
}

std::vector<ifdrec> readifds(uint32_t offset, const tagdef *table, const tiffctx &ctx) {
    std::vector<ifdrec> chain;
    chain.reserve(2);
    appendchain(offset, table, ctx, chain);
    return chain;
}

// ---------------------------------------------------------------------------
// Generic value texts.

namespace {

// The text of a rational, written into buf; returns its end.
char *ratiochars(char (&buf)[32], uint32_t num, uint32_t den, bool issigned) {
    // Reduced numerator and denominator, held wide so that no step can
    // overflow; for unsigned data they are the unsigned words.
    int64_t n, d;
    if (issigned) {
        n = static_cast<int32_t>(num);
        d = static_cast<int32_t>(den);
        uint32_t g = gcd(static_cast<uint32_t>(std::llabs(n)), static_cast<uint32_t>(std::llabs(d)));
        if (g) {
            n /= g;
            d /= g;
        }
    } else {
        uint32_t g = gcd(num, den);
        if (g) {
            num /= g;
            den /= g;
        }
        n = num;
        d = den;
    }
    // The magnitudes compared are those of the words read as signed numbers.
    const int64_t an = std::llabs(static_cast<int32_t>(static_cast<uint32_t>(n)));
    const int64_t ad = std::llabs(static_cast<int32_t>(static_cast<uint32_t>(d)));
    // Rationals are many, so the text is made without the formatter, as
    // printf's "%lld", "%.1f" and "%d/%d" would write it.
    char *const end = buf + sizeof buf;
    auto quotient = [&]() -> long long {
        int64_t q = n / d;
        // Unsigned results print as the signed 32-bit word they form.
        return issigned ? q : static_cast<int32_t>(static_cast<uint32_t>(q));
    };
    // A quotient of 32-bit words has at most ten digits before its point,
    // so it always fits; should it not, the text is empty.
    auto tenths = [&](double v) {
        char *q = fixedtext(buf, end, v, 1);
        return q ? q : buf;
    };
    auto literal = [&](const char *text) {
        const size_t len = strlen(text);
        memcpy(buf, text, len);
        return buf + len;
    };
    if (n == 0) return literal("0");
    if (d == 0) return literal("Infinite");
    char *p;
    if (an == ad || ad == 1) {
        p = std::to_chars(buf, end, quotient()).ptr;
    } else if (an > ad) {
        p = tenths(static_cast<double>(n) / static_cast<double>(d));
    } else if (ad > 2 && an > 1 &&
               std::fabs(static_cast<double>(n) / static_cast<double>(d)) >= 0.1) {
        p = tenths(static_cast<double>(n) / static_cast<double>(d));
    } else {
        p = std::to_chars(buf, end, static_cast<int32_t>(static_cast<uint32_t>(n))).ptr;
        if (p < end) *p++ = '/';
        p = std::to_chars(p, end, static_cast<int32_t>(static_cast<uint32_t>(d))).ptr;
    }
    return p;
}

}  // namespace

std::string rationaltext(uint32_t num, uint32_t den, bool issigned) {
    char buf[32];
    return std::string(buf, ratiochars(buf, num, den, issigned));
}

char *rationalchars(char (&buf)[32], uint32_t num, uint32_t den) {
    return ratiochars(buf, num, den, false);
}

char *srationalchars(char (&buf)[32], uint32_t num, uint32_t den) {
    return ratiochars(buf, num, den, true);
}

propnumbers::propnumbers(const propset &ps, const proprec &prop) : prop_(prop) {
    switch (prop.ftype) {
    case TIFF_BYTE:
    case TIFF_SBYTE: size_ = 1; break;
    case TIFF_SHORT:
    case TIFF_SSHORT: size_ = 2; break;
    case TIFF_LONG:
    case TIFF_SLONG: size_ = 4; break;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL: size_ = 8; break;
    default: return;
    }
    if (prop.count == 0) return;
    const tiffctx &ctx = ps.contextof(prop);
    big_ = ctx.bigendian;
    const uint64_t bytes = uint64_t{prop.count} * size_;
    // A single SHORT is held as its number, in its field's first two bytes;
    // other values of four bytes or fewer lie in the field.
    if ((prop.ftype == TIFF_SHORT || prop.ftype == TIFF_SSHORT) && prop.count == 1) {
        field_[0] = static_cast<unsigned char>(big_ ? prop.rawval >> 8 : prop.rawval);
        field_[1] = static_cast<unsigned char>(big_ ? prop.rawval : prop.rawval >> 8);
        p_ = field_.data();
    } else if (bytes <= 4) {
        field_ = fieldbytes(prop, big_);
        p_ = field_.data();
    } else {
        p_ = ctx.at(prop.rawval, bytes);
    }
}

propnumber propnumbers::operator[](size_t k) const {
    const unsigned char *v = p_ + k * size_;
    propnumber num;
    num.is = propnumber::integer;
    switch (prop_.ftype) {
    case TIFF_BYTE: num.i = v[0]; break;
    case TIFF_SBYTE: num.i = static_cast<int8_t>(v[0]); break;
    case TIFF_SHORT: num.i = exif2byte(v, big_); break;
    case TIFF_SSHORT: num.i = exif2sbyte(v, big_); break;
    case TIFF_LONG: num.i = exif4byte(v, big_); break;
    case TIFF_SLONG: num.i = exif4sbyte(v, big_); break;
    default: {
        const uint32_t a = exif4byte(v, big_), b = exif4byte(v + 4, big_);
        const bool sig = prop_.ftype == TIFF_SRATIONAL;
        const double n = sig ? static_cast<double>(static_cast<int32_t>(a)) : a;
        const double d = sig ? static_cast<double>(static_cast<int32_t>(b)) : b;
        num.is = b == 0 ? propnumber::none : propnumber::quotient;
        num.q = b == 0 ? 0 : n / d;
        num.i = static_cast<int64_t>(n);
        num.den = static_cast<int64_t>(d);
    }
    }
    return num;
}

std::array<unsigned char, 4> fieldbytes(const proprec &prop, int bigendian) {
    std::array<unsigned char, 4> b{};
    byte4exif(prop.rawval, b.data(), bigendian);
    return b;
}

namespace {

std::array<unsigned char, 4> fieldbytes(const proprec &prop, const tiffctx &ctx) {
    return fieldbytes(prop, ctx.bigendian);
}

// Characters up to the first NUL, at most n of them.
size_t cstrlen(const unsigned char *p, size_t n) {
    const void *nul = memchr(p, 0, n);
    return nul ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - p) : n;
}

std::string cstring(const unsigned char *p, size_t n) {
    return std::string(reinterpret_cast<const char *>(p), cstrlen(p, n));
}

// The property's text made of the characters, in place.
void setcstring(proprec &prop, const unsigned char *p, size_t n) {
    prop.text.emplace(reinterpret_cast<const char *>(p), cstrlen(p, n));
}

void generictext(proprec &prop, const tiffctx &ctx) {
    switch (prop.ftype) {
    case TIFF_ASCII:
        if (prop.count <= 4) {
            auto b = fieldbytes(prop, ctx);
            setcstring(prop, b.data(), 4);
        } else if (const unsigned char *p = ctx.at(prop.rawval, prop.count)) {
            setcstring(prop, p, prop.count);
        }
        break;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
        // A count of 0 has no first element to show.
        if (const unsigned char *p = prop.count > 0 ? ctx.at(prop.rawval, uint64_t{prop.count} * 8)
                                                    : nullptr) {
            prop.text.defer(prop.ftype == TIFF_SRATIONAL ? srationalchars : rationalchars,
                            exif4byte(p, ctx.bigendian), exif4byte(p + 4, ctx.bigendian));
        }
        break;
    case TIFF_SHORT:
    case TIFF_SSHORT:
        if (prop.count >= 3 && prop.count <= 8) {
            const unsigned char *p = ctx.at(prop.rawval, uint64_t{prop.count} * 2);
            if (!p) break;
            std::string &s = prop.text.emplace();
            for (uint32_t i = 0; i < prop.count; i++) {
                int v = prop.ftype == TIFF_SHORT ? exif2byte(p + 2 * i, ctx.bigendian)
                                                 : exif2sbyte(p + 2 * i, ctx.bigendian);
                if (i) s += ", ";
                char num[12];
                s.append(num, std::to_chars(num, num + sizeof num, v).ptr);
            }
        }
        break;
    default:
        break;
    }
}

// The key a value table is searched with: the low 16 bits of rawval.  Three
// standard tags whose value is not a single SHORT take a fixed element
// instead, so that both byte orders find the same row: SceneType and
// ComponentsConfiguration their first stored byte, YCbCrSubSampling its
// second SHORT.
bool onebyte(uint16_t type) {
    return type == TIFF_BYTE || type == TIFF_ASCII || type == TIFF_SBYTE || type == TIFF_UNDEFINED;
}

uint32_t valuekey(const proprec &prop, const tiffctx &ctx) {
    if (prop.table == tags) {
        switch (prop.tagnum) {
        case TAG_SCENETYPE:
        case TAG_COMPONENTSCONFIG:
            if (onebyte(prop.ftype) && prop.count >= 1 && prop.count <= 4)
                return fieldbytes(prop, ctx)[0];
            break;
        case TAG_YCBCRSUBSAMPLING:
            if (prop.count == 2 && (prop.ftype == TIFF_SHORT || prop.ftype == TIFF_SSHORT)) {
                auto b = fieldbytes(prop, ctx);
                return static_cast<uint32_t>(exif2byte(b.data() + 2, ctx.bigendian));
            }
            break;
        default:
            break;
        }
    }
    return prop.rawval & 0xFFFF;
}

// ---------------------------------------------------------------------------
// Structural tags.

// Follows a sub-IFD pointer; true when an IFD was queued.
bool followpointer(proprec &prop, const ifdrec &ifd, ifdqueue &queue) {
    const size_t first = queue.size();
    const bool found =
        prop.tagnum == TAG_EXIFOFFSET
            ? appendone(prop.rawval, tags, ifd.tiff, queue)
            : appendchain(prop.rawval, prop.tagnum == TAG_GPSINFO ? gpstags : tags, ifd.tiff, queue);
    if (!found) return false;
    queue[first].parent = &prop;
    for (size_t i = first; i < queue.size(); i++) queue[i].part = ifd.part;
    return true;
}

// Reads the maker note through the maker's reader; true when IFDs were queued.
bool readmakernote(proprec &prop, const ifdrec &ifd, propset &ps, ifdqueue &queue) {
    ps.mkrtiff = ifd.tiff;
    const makerdef &maker = makers[ps.mkrid];
    if (!maker.ifdfun) {
        exifwarn("maker note not supported");
        return false;
    }
    std::vector<ifdrec> found = maker.ifdfun(prop.rawval, prop.count, ps.mkrtiff);
    if (found.empty()) return false;
    found.front().parent = &prop;
    for (ifdrec &r : found) r.part = ifd.part;
    queue.insert(queue.end(), found.begin(), found.end());
    return true;
}

// Selects the maker's row from the Make value; false when the value lies
// outside the data.
bool identifymaker(const proprec &prop, const tiffctx &ctx, propset &ps) {
    std::string value;
    if (prop.count <= 4) {
        auto b = fieldbytes(prop, ctx);
        value = cstring(b.data(), prop.count);
    } else if (const unsigned char *p = ctx.at(prop.rawval, prop.count)) {
        value = cstring(p, prop.count);
    } else {
        return false;
    }
    if (value.size() > 31) value.resize(31);
    // The programs keep the C locale, whose tolower maps A-Z alone.
    for (char &c : value)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

    int16_t row = 0;
    while (makers[row].id != -1 && value.compare(0, strlen(makers[row].makername),
                                                 makers[row].makername) != 0)
        row++;
    ps.mkrid = row;
    return true;
}

// Decimal number written by two characters (blanks and a sign allowed).
int16_t twodigits(const unsigned char *p) {
    char s[3] = {static_cast<char>(p[0]), static_cast<char>(p[1]), 0};
    return static_cast<int16_t>(atoi(s));
}

void exifversion(proprec &prop, const tiffctx &ctx, propset &ps) {
    auto b = fieldbytes(prop, ctx);
    ps.exifmajor = twodigits(b.data());
    ps.exifminor = twodigits(b.data() + 2);
    // "%d.%02d": every picture has its version, so without the formatter.
    textmaker text(prop, 8);
    text.num(ps.exifmajor).str(ps.exifminor >= 0 && ps.exifminor < 10 ? ".0" : ".");
    text.num(ps.exifminor);
}

constexpr unsigned char unicodecode[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};

// A UNICODE comment body: UCS-2 in the block's byte order unless a
// byte-order mark opens it, up to its first NUL character.
std::string unicodecomment(const unsigned char *p, size_t n, int bigendian) {
    if (n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
        bigendian = p[0] == 0xFE;
        p += 2;
        n -= 2;
    }
    return utf16text(p, n, bigendian, 0xFFFD);
}

// A character-coded comment; false when it is not shown as text (a JIS,
// undefined or unknown code).
bool usercomment(proprec &prop, const tiffctx &ctx) {
    const tagdef *row = findtag(tags, TAG_USERCOMMENT);
    if (prop.count <= 7 || (prop.ftype != row->type && row->type != 0)) return false;
    const unsigned char *p = ctx.at(prop.rawval, prop.count);
    if (!p) return false;

    const commentcode *code = ucomment;
    while (code->code && memcmp(code->code, p, 8) != 0) code++;
    std::string comment;
    if (code->type == TIFF_ASCII)
        comment = cstring(p + 8, prop.count - 8);
    else if (code->code && memcmp(code->code, unicodecode, 8) == 0)
        comment = unicodecomment(p + 8, prop.count - 8, ctx.bigendian);
    else
        return false;
    while (!comment.empty() && strchr(" \t\n\v\f\r", comment.back())) comment.pop_back();
    prop.level = comment.empty() ? LEVEL_VERBOSE : LEVEL_IMAGE;
    prop.text = std::move(comment);
    return true;
}

void parsetag(proprec &prop, const tagdef *row, const ifdrec &ifd, propset &ps, int mkrflag,
              ifdqueue &queue) {
    const tiffctx &ctx = ifd.tiff;
    if (row->values) {
        settabletext(prop, descrof(row->values, valuekey(prop, ctx)));
        return;
    }
    switch (prop.tagnum) {
    case TAG_EXIFOFFSET:
    case TAG_GPSINFO:
    case TAG_INTEROPOFFSET:
        if (prop.parent && prop.parent->tagnum == prop.tagnum) {
            exifwarn2("IFD tag refers to itself", prop.name);
        } else if (followpointer(prop, ifd, queue)) {
            return;
        } else if (prop.tagnum != TAG_INTEROPOFFSET) {
            exifwarn2("invalid Exif format: IFD length mismatch", prop.name);
        }
        break;
    case TAG_MAKERNOTE:
        if (!mkrflag) return;
        if (readmakernote(prop, ifd, ps, queue)) return;
        break;
    case TAG_MAKE:
        if (!identifymaker(prop, ctx, ps)) exifwarn2("invalid field offset", prop.name);
        break;
    case TAG_EXIFVERSION:
        exifversion(prop, ctx, ps);
        return;
    case TAG_USERCOMMENT:
        if (usercomment(prop, ctx)) return;
        break;
    case TAG_GPSPROCESSING:
    case TAG_GPSAREA:
        if (ifd.table == gpstags && usercomment(prop, ctx)) return;
        break;
    case TAG_FILESOURCE:
        settabletext(prop, descrof(filesrcs, fieldbytes(prop, ctx)[0]));
        return;
    default:
        break;
    }
    generictext(prop, ctx);
}

bool knowntype(uint16_t type) { return type >= TIFF_BYTE && type <= TIFF_DOUBLE; }

// Maker notes point to their sub-IFDs with entries of the IFD type, which
// standard IFDs never hold.
bool makernoteifd(uint16_t parenttag, const ifdrec &ifd) {
    return parenttag == TAG_MAKERNOTE && ifd.parent->table == tags;
}

void readtag(const unsigned char *entry, int ifdno, const ifdrec &ifd, const tagfinder &findrow,
             propset &ps, int mkrflag, ifdqueue &queue) {
    const int big = ifd.tiff.bigendian;
    const uint16_t parenttag = ifd.parent ? ifd.parent->tagnum : NO_PARENT;
    const uint16_t tagnum = static_cast<uint16_t>(exif2byte(entry, big));
    const uint16_t ftype = static_cast<uint16_t>(exif2byte(entry + 2, big));
    const tagdef *row = findrow(tagnum);
    if (!knowntype(ftype) && !(ftype == TIFF_IFD && makernoteifd(parenttag, ifd))) {
        exifwarn2("unknown TIFF field type; discarding", row->name);
        return;
    }

    proprec &prop = ps.newrecord();
    prop.tagnum = tagnum;
    prop.ftype = ftype;
    prop.count = exif4byte(entry + 4, big);
    if ((ftype == TIFF_SHORT || ftype == TIFF_SSHORT) && prop.count <= 1)
        prop.rawval = static_cast<uint32_t>(exif2byte(entry + 8, big));
    else
        prop.rawval = exif4byte(entry + 8, big);
    prop.ifdno = ifdno;
    prop.part = ifd.part;
    prop.parent = ifd.parent;
    prop.table = ifd.table;
    prop.name = row->name;
    prop.descr = row->descr;
    prop.level = row->level;

    if (parenttag != TAG_MAKERNOTE) {
        if (row->type && row->type != ftype && tagnum != TAG_USERCOMMENT)
            exifwarn2("field type mismatch", prop.name);
        if (row->count && row->count != prop.count && tagnum != TAG_FILESOURCE)
            exifwarn2("field count mismatch", prop.name);
    }
    dumpprop(prop, entry);
    parsetag(prop, row, ifd, ps, mkrflag, queue);
    listprop(ps, prop);
}

}  // namespace

void readtags(const ifdrec &ifd, int ifdno, propset &ps, int mkrflag, ifdqueue &queue) {
    if (debug) {
        const char *order = ifd.tiff.bigendian == 1 ? "big" : "little";
        if (!ifd.parent || ifd.parent->tagnum == NO_PARENT)
            printf("Processing directory %d, %d entries, %s-endian\n", ifdno, ifd.numentries,
                   order);
        else
            printf("Processing %s directory, %d entries, %s-endian\n", ifd.parent->name,
                   ifd.numentries, order);
    }
    const tagfinder findrow(ifd.table);
    for (int i = 0; i < ifd.numentries; i++)
        readtag(ifd.entries + 12 * i, ifdno, ifd, findrow, ps, mkrflag, queue);
    if (debug) printf("\n");
}

// ---------------------------------------------------------------------------
// Entry points.

namespace {

constexpr uint16_t TAG_DNGPRIVATE = 0xC634;

// A property that stands for a pointer or a note no entry of the part's
// data holds: the parent of the IFDs of a part read alone.  It is owned by
// the set but not listed.
proprec &standin(propset &ps, uint16_t tag, uint16_t part) {
    proprec &rec = ps.newrecord();
    const tagdef *row = findtag(tags, tag);
    rec.tagnum = tag;
    rec.name = row->name;
    rec.descr = row->descr;
    rec.level = row->level;
    rec.table = tags;
    rec.part = part;
    return rec;
}

// Queues the first IFDs of a part; false when none can be read.
bool queuepart(const tiffpart &part, uint16_t partno, propset &ps, int mkrflag, ifdqueue &queue) {
    const size_t first = queue.size();
    switch (part.role) {
    case ROLE_IFD0:
        if (!appendchain(part.ifd, tags, part.ctx, queue)) return false;
        break;
    case ROLE_EXIFIFD:
    case ROLE_GPSIFD: {
        const bool gps = part.role == ROLE_GPSIFD;
        if (!appendone(part.ifd, gps ? gpstags : tags, part.ctx, queue)) return false;
        queue[first].parent = &standin(ps, gps ? TAG_GPSINFO : TAG_EXIFOFFSET, partno);
        break;
    }
    case ROLE_MAKERNOTE: {
        if (!mkrflag) return true;
        ps.mkrtiff = part.ctx;
        const makerdef &maker = makers[ps.mkrid];
        if (!maker.ifdfun) {
            exifwarn("maker note not supported");
            return true;
        }
        std::vector<ifdrec> found = maker.ifdfun(part.ifd, part.length, ps.mkrtiff);
        if (found.empty()) return true;
        found.front().parent = &standin(ps, TAG_MAKERNOTE, partno);
        queue.insert(queue.end(), found.begin(), found.end());
        break;
    }
    }
    for (size_t i = first; i < queue.size(); i++) queue[i].part = partno;
    return true;
}

// Decodes the queue from next on, each IFD once.
void drain(ifdqueue &queue, size_t next, std::vector<const unsigned char *> &decoded, int &ifdno,
           propset &ps, int mkrflag) {
    for (; next < queue.size(); next++) {
        const ifdrec ifd = queue[next];  // a copy: decoding may grow the queue
        if (!firstvisit(decoded, ifd.entries)) continue;
        readtags(ifd, ifdno, ps, mkrflag, queue);
        ifdno++;
    }
}

// A DNG keeps the camera's maker note in its private data: "Adobe", NUL,
// "MakN", the length of what follows (4 bytes), the note's byte order (2),
// the offset it had in the original file (4), then the note, whose offsets
// still count as in that file.  Read when the Exif IFD has no maker note of
// its own.
void dngmakernote(propset &ps, ifdqueue &queue) {
    const proprec *priv = ps.findstd(TAG_DNGPRIVATE);
    if (!priv || ps.findstd(TAG_MAKERNOTE) || priv->part >= ps.parts.size()) return;
    const tiffctx &ctx = ps.parts[priv->part];
    static const unsigned char sig[] = {'A', 'd', 'o', 'b', 'e', 0, 'M', 'a', 'k', 'N'};
    const uint64_t at = priv->rawval;
    if (priv->count < sizeof sig + 10 || !ctx.matches(at, sig, sizeof sig)) return;
    const unsigned char *head = ctx.at(at + sizeof sig, 10);
    if (!head) return;
    const uint32_t counted = exif4byte(head, 1);
    const uint32_t original = exif4byte(head + 6, 1);
    int order;
    if (memcmp(head + 4, "MM", 2) == 0)
        order = 1;
    else if (memcmp(head + 4, "II", 2) == 0)
        order = 0;
    else
        return;
    const uint64_t copy = at + sizeof sig + 10;
    if (counted < 6 || counted > priv->count - sizeof sig - 4) return;
    const uint32_t length = counted - 6;
    if (!ctx.inrange(copy, length)) return;

    // The note's original offset resolves to the copy.
    tiffctx note = ctx;
    note.bigendian = order;
    note.movebase(static_cast<int64_t>(copy) - static_cast<int64_t>(original));
    const makerdef &maker = makers[ps.mkrid];
    if (!maker.ifdfun) {
        exifwarn("maker note not supported");
        return;
    }
    ps.mkrtiff = note;
    std::vector<ifdrec> found = maker.ifdfun(original, length, ps.mkrtiff);
    if (found.empty()) return;
    found.front().parent = &standin(ps, TAG_MAKERNOTE, priv->part);
    for (ifdrec &r : found) r.part = priv->part;
    queue.insert(queue.end(), found.begin(), found.end());
}

}  // namespace

bool tiffheader(const tiffctx &ctx, uint64_t off, int &bigendian, uint32_t &ifd0) {
    const unsigned char *h = ctx.at(off, 8);
    if (!h) return false;
    if (memcmp(h, "MM", 2) == 0)
        bigendian = 1;
    else if (memcmp(h, "II", 2) == 0)
        bigendian = 0;
    else
        return false;
    if (exif2byte(h + 2, bigendian) != 42) return false;
    ifd0 = exif4byte(h + 4, bigendian);
    return true;
}

std::unique_ptr<propset> scanparts(const std::vector<tiffpart> &parts, int mkrflag) {
    if (parts.empty()) return nullptr;
    auto ps = std::make_unique<propset>();
    ps->tiff = parts.front().ctx;
    for (const tiffpart &part : parts) ps->parts.push_back(part.ctx);

    // IFD0 and the IFDs it links to come first; decoding appends sub-IFDs
    // to the queue.  An IFD already decoded is not decoded again, so
    // pointers that lead back to it end there.  Each further part is
    // queued once the ones before it are decoded, so that its IFDs come
    // where a single block's decoding would reach them.  Both lists keep
    // their storage from block to block: the programs read one block at a
    // time, each thread its own.
    thread_local ifdqueue queue;
    thread_local std::vector<const unsigned char *> decoded;
    queue.clear();
    decoded.clear();
    int ifdno = 0;
    for (size_t i = 0; i < parts.size(); i++) {
        const size_t next = queue.size();
        if (debug && parts[i].banner) printf("%s\n", parts[i].banner);
        if (!queuepart(parts[i], static_cast<uint16_t>(i), *ps, mkrflag, queue) && i == 0) {
            exifwarn("invalid Exif format (couldn't read IFD0)");
            return nullptr;
        }
        drain(queue, next, decoded, ifdno, *ps, mkrflag);
    }
    if (mkrflag) {
        const size_t next = queue.size();
        dngmakernote(*ps, queue);
        drain(queue, next, decoded, ifdno, *ps, mkrflag);
    }
    return ps;
}

void interpret(propset &ps) {
    const bool split = ps.parts.size() > 1;
    for (proprec *p = ps.props; p; p = p->next) {
        if (split) ps.tiff = ps.contextof(*p);
        postprop(*p, ps);
        tweaklvl(*p, ps);
    }
    if (split) ps.tiff = ps.parts.front();
}

std::unique_ptr<propset> exifscan(const unsigned char *block, size_t length, int mkrflag) {
    // Too short for the identifier and the TIFF header: not an Exif block.
    if (length < 14 || memcmp(block, "Exif\0\0", 6) != 0) return nullptr;

    tiffpart part;
    part.ctx.setdata(block, block + length);
    part.ctx.setbase(block + 6);
    if (!tiffheader(part.ctx, 0, part.ctx.bigendian, part.ifd)) {
        exifwarn("invalid TIFF header");
        return nullptr;
    }
    part.length = static_cast<uint32_t>(length - 6);
    thread_local std::vector<tiffpart> one(1);
    one[0] = part;
    return scanparts(one, mkrflag);
}

std::unique_ptr<propset> exifparse(const unsigned char *block, size_t length) {
    std::unique_ptr<propset> ps = exifscan(block, length, 1);
    if (ps) interpret(*ps);
    return ps;
}

void exiffree(std::unique_ptr<propset> &ps) { ps.reset(); }

// ---------------------------------------------------------------------------
// Interpretation of standard values.

namespace {

constexpr uint16_t TAG_MODEL = 0x0110;
constexpr uint16_t TAG_RESUNIT = 0x0128;
constexpr uint16_t TAG_FPRESUNIT = 0xA210;
constexpr uint16_t TAG_SHUTTERSPEED = 0x9201;
constexpr uint16_t TAG_ARTIST = 0x013B;

struct ratio {
    uint32_t n, d;
};

// The rational of a property that was decoded as one: its eight bytes lie
// inside the data and it has its text.  Anything else is left alone.
std::optional<ratio> ratioof(const proprec &prop, const propset &ps) {
    if ((prop.ftype != TIFF_RATIONAL && prop.ftype != TIFF_SRATIONAL) || !prop.text)
        return std::nullopt;
    const unsigned char *p = ps.tiff.at(prop.rawval, 8);
    if (!p) return std::nullopt;
    return ratio{exif4byte(p, ps.tiff.bigendian), exif4byte(p + 4, ps.tiff.bigendian)};
}

// Quotient in single precision; 0/0 counts as 0.
float single(float n, float d) {
    float q = n / d;
    return std::isnan(q) ? 0.0f : q;
}
float single(const ratio &r) { return single(static_cast<float>(r.n), static_cast<float>(r.d)); }

bool infinite(const ratio &r) { return r.n != 0 && r.d == 0; }

void appendif(proprec &prop, size_t maxlen, const char *suffix) {
    if (prop.text && prop.text->size() <= maxlen) *prop.text += suffix;
}

void resolutiontext(proprec &prop, propset &ps, uint16_t unittag) {
    const proprec *unit = ps.findstd(unittag);
    std::optional<ratio> r = ratioof(prop, ps);
    // Without a denominator the generic text stays.
    if (!unit || !r || r->d == 0) return;
    textmaker(prop, 32).num(static_cast<int32_t>(r->n / r->d)).str(" dp").str(
        unit->text ? unit->text.c_str() : "");
}

// Text of a single-precision rule, or "Infinite" for a value over zero.
template <typename F>
void singletext(proprec &prop, propset &ps, F format) {
    std::optional<ratio> r = ratioof(prop, ps);
    if (!r) return;
    if (infinite(*r))
        prop.text = "Infinite";
    else
        format(*r);
}

void shutterspeedtext(proprec &prop, propset &ps) {
    std::optional<ratio> r = ratioof(prop, ps);
    if (!r) return;
    if (infinite(*r)) {
        prop.text = "Infinite";
        return;
    }
    const float tv = single(static_cast<float>(static_cast<int32_t>(r->n)),
                            static_cast<float>(static_cast<int32_t>(r->d)));
    // Exposures of a second and longer read in whole seconds.
    const double t = std::floor(std::pow(2.0, tv < 0 ? -tv : tv) + 0.5);
    if (!(t <= INT32_MAX)) return;  // keeps the generic text
    if (tv < 0) {
        textmaker(prop, 32).num(static_cast<int>(t)).str(" sec");
    } else {
        textmaker(prop, 32).str("1/").num(static_cast<int>(t));
        appendif(prop, 27, " sec");
    }
}

void flashtext(proprec &prop, const propset &ps) {
    const uint32_t mask = ps.exifmajor > 2 || ps.exifminor > 19 ? 0x7F : 0x07;
    const uint32_t v = prop.rawval & mask;
    constexpr size_t size = 96;
    std::string &s = prop.text.emplace();
    if (catdescr(s, flash_func, v & 0x20, size) == 0) {
        catdescr(s, flash_fire, v & 0x01, size);
        catdescr(s, flash_mode, v & 0x18, size);
        catdescr(s, flash_redeye, v & 0x40, size);
        catdescr(s, flash_return, v & 0x06, size);
    }
}

void digitalzoom(proprec &prop, propset &ps) {
    std::optional<ratio> r = ratioof(prop, ps);
    if (!r) return;
    if (r->n == 0) {
        prop.text = "Unused";
        prop.level = LEVEL_VERBOSE;
    } else if (r->n == r->d) {
        prop.level = LEVEL_VERBOSE;
    }
}

bool visible(uint16_t level) {
    return level == LEVEL_CAMERA || level == LEVEL_IMAGE || level == LEVEL_LENS;
}

// White space and control characters say nothing.
bool says(unsigned char c) { return c > ' '; }

}  // namespace

bool saysnothing(const char *s, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (says(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

bool tidytext(std::string &s) {
    // In one pass: whether the text is all blank, and its control
    // characters made '_'.  What white space is left at its end is then
    // blanks alone.
    bool blank = true;
    for (char &c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (says(u))
            blank = false;
        else if (u < ' ')
            c = '_';
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return blank;
}

namespace {

// The bytes of a value of one-byte elements, count of them: in the value
// field when they fit it (copied into field), else where it points; null
// when they do not all lie inside the data.
const unsigned char *bytevalue(const proprec &prop, const tiffctx &ctx,
                               std::array<unsigned char, 4> &field) {
    if (prop.count <= 4) {
        field = fieldbytes(prop, ctx);
        return field.data();
    }
    return ctx.at(prop.rawval, prop.count);
}

// The photographer's notice, a NUL, then the editor's notice, either of
// them blank when missing: the notices that say something, joined.  A
// copyright that says nothing stays unsupported with its text.
void copyrighttext(proprec &prop, const propset &ps) {
    if (prop.ftype != TIFF_ASCII) return;
    std::array<unsigned char, 4> field;
    const unsigned char *p = bytevalue(prop, ps.tiff, field);
    if (!p) return;
    const size_t n = prop.count;
    std::string text;
    auto keep = [&](const unsigned char *piece, size_t len) {
        const char *c = reinterpret_cast<const char *>(piece);
        if (saysnothing(c, len)) return;
        if (!text.empty()) text += "; ";
        text.append(c, len);
    };
    const size_t first = cstrlen(p, n);
    keep(p, first);
    if (first + 1 < n) keep(p + first + 1, cstrlen(p + first + 1, n - first - 1));
    if (text.empty()) return;
    prop.text = text;
    prop.level = LEVEL_CAMERA;
}

// Temperature, humidity, pressure, water depth, acceleration and elevation
// angle: the quotient in the unit of each.
void ambienttext(proprec &prop, const propset &ps) {
    std::optional<ratio> r = ratioof(prop, ps);
    if (!r) return;
    if (r->d == 0) {
        prop.text = "Unknown";
        prop.level = LEVEL_VERBOSE;
        return;
    }
    const double u = static_cast<double>(r->n) / r->d;
    // A negative depth lies above the water.
    const double s = static_cast<double>(static_cast<int32_t>(r->n)) / static_cast<int32_t>(r->d);
    textmaker text(prop, 32);
    switch (prop.tagnum) {
    case 0x9400:  // Temperature
        text.fixed(s, 1).str(" ").str(degreesign()).str("C");
        break;
    case 0x9401:  // Humidity
        text.fixed(u, 1).str("%");
        break;
    case 0x9402:  // Pressure
        text.fixed(u, 1).str(" hPa");
        break;
    case 0x9403:  // WaterDepth
        text.fixed(s, 2).str(" m");
        break;
    case 0x9404:  // Acceleration
        text.fixed(u, 1).str(" mGal");
        break;
    default:  // CameraElevationAngle
        text.fixed(s, 1).str(degreesign());
        break;
    }
}

// An element of the lens range that is not known is stored as 0/0.
bool unstated(const ratio &r) { return r.n == 0 && r.d == 0; }

// Whether two elements over non-zero denominators are the same number.
bool samequotient(const ratio &a, const ratio &b) {
    return uint64_t{a.n} * b.d == uint64_t{b.n} * a.d;
}

// "lo - hi", or one number when they agree or one is not known; nothing
// when neither is.  Each number "%.1f" after its prefix.
void rangepiece(std::string &s, const ratio &lo, const ratio &hi, const char *prefix,
                const char *suffix) {
    if (unstated(lo) && unstated(hi)) return;
    if (!s.empty()) s += "; ";
    auto put = [&](const ratio &r) {
        char buf[32];
        s += prefix;
        if (char *end = fixedtext(buf, buf + sizeof buf, static_cast<double>(r.n) / r.d, 1))
            s.append(buf, end);
    };
    if (unstated(lo)) {
        put(hi);
    } else if (unstated(hi) || samequotient(lo, hi)) {
        put(lo);
    } else {
        put(lo);
        s += " - ";
        put(hi);
    }
    s += suffix;
}

// Shortest and longest focal length, then the widest aperture at each.
void lensrangetext(proprec &prop, const propset &ps) {
    if ((prop.ftype != TIFF_RATIONAL && prop.ftype != TIFF_SRATIONAL) || !prop.text ||
        prop.count < 4)
        return;
    const unsigned char *p = ps.tiff.at(prop.rawval, 32);
    if (!p) return;
    ratio f[4];
    for (int i = 0; i < 4; i++) {
        f[i] = {exif4byte(p + 8 * i, ps.tiff.bigendian), exif4byte(p + 8 * i + 4, ps.tiff.bigendian)};
        if (infinite(f[i])) {
            prop.text = "n/a";
            prop.level = LEVEL_VERBOSE;
            return;
        }
    }
    std::string text;
    rangepiece(text, f[0], f[1], "", " mm");
    rangepiece(text, f[2], f[3], "f/", "");
    if (text.empty()) {
        prop.text = "Unknown";
        prop.level = LEVEL_VERBOSE;
        return;
    }
    if (text.size() > 47) text.resize(47);
    prop.text = text;
}

// The Exif 3.0 photographer repeats the artist of IFD0 in most pictures:
// the same name shows once.
void photographertext(proprec &prop, propset &ps) {
    const proprec *artist = ps.findstd(TAG_ARTIST);
    if (!artist || !prop.text || !artist->text || prop.ftype != TIFF_ASCII ||
        artist->ftype != TIFF_ASCII)
        return;
    std::string mine = *prop.text, theirs = *artist->text;
    if (tidytext(mine)) return;
    tidytext(theirs);
    if (mine == theirs) prop.overrides = TAG_ARTIST;
}

// Images used of the source images, two SHORTs in the value field.
void sourceimagestext(proprec &prop, const propset &ps) {
    if (prop.count != 2 || (prop.ftype != TIFF_SHORT && prop.ftype != TIFF_SSHORT)) return;
    const auto b = fieldbytes(prop, ps.tiff);
    const int big = ps.tiff.bigendian;
    textmaker(prop, 32).num(exif2byte(b.data() + 2, big)).str(" of ").num(exif2byte(b.data(), big));
}

// A record of seven RATIONALs (the capture's whole time, the exposures of
// the source and of the used images, then the longest and shortest of
// each), two SHORTs (sequences, source images in a sequence), then one
// RATIONAL per source image.
void exposuretimestext(proprec &prop, const propset &ps) {
    constexpr uint32_t kHead = 60;
    const tiffctx &ctx = ps.tiff;
    const unsigned char *p =
        onebyte(prop.ftype) && prop.count >= kHead ? ctx.at(prop.rawval, prop.count) : nullptr;
    if (!p) {
        prop.text.reset();
        prop.level = LEVEL_UNKNOWN;
        return;
    }
    const int big = ctx.bigendian;
    char period[32], used[32];
    *rationalchars(period, exif4byte(p, big), exif4byte(p + 4, big)) = '\0';
    *rationalchars(used, exif4byte(p + 16, big), exif4byte(p + 20, big)) = '\0';
    settextf(prop, 64, "%s sec period, %s sec used, %u x %u images", period, used,
             static_cast<unsigned>(exif2byte(p + 56, big)),
             static_cast<unsigned>(exif2byte(p + 58, big)));
}

// Windows writes its texts as 16-bit units, least significant byte first
// whatever the picture's byte order, ended by a unit 0.
void windowstext(proprec &prop, const propset &ps) {
    if (!onebyte(prop.ftype)) return;
    std::array<unsigned char, 4> field;
    const unsigned char *p = bytevalue(prop, ps.tiff, field);
    if (!p) return;
    std::string &s = prop.text.emplace(utf16text(p, prop.count, 0, '?'));
    if (tidytext(s)) prop.level = LEVEL_VERBOSE;
}

}  // namespace

void postprop(proprec &prop, propset &ps) {
    if (prop.parent && prop.parent->table == tags) {
        if (prop.parent->tagnum == TAG_GPSINFO) {
            gpsprop(prop, ps);
            return;
        }
        if (prop.parent->tagnum == TAG_MAKERNOTE && makers[ps.mkrid].propfun) {
            makers[ps.mkrid].propfun(prop, ps);
            return;
        }
    }
    if (prop.table != tags) return;

    switch (prop.tagnum) {
    case TAG_MODEL:
        ps.model = prop.text ? &*prop.text : nullptr;
        break;
    case 0x011A:
    case 0x011B:
        resolutiontext(prop, ps, TAG_RESUNIT);
        break;
    case 0xA20E:
    case 0xA20F:
        resolutiontext(prop, ps, TAG_FPRESUNIT);
        break;
    case 0x8298:
        copyrighttext(prop, ps);
        break;
    case 0x829A:  // ExposureTime
        if (prop.text && prop.text->size() <= 27) {
            *prop.text += " sec";
            prop.overrides = TAG_SHUTTERSPEED;
        }
        break;
    case 0x829D:  // FNumber
        singletext(prop, ps, [&](ratio r) { textmaker(prop, 32).str("f/").fixed(single(r), 1); });
        break;
    case TAG_SHUTTERSPEED:
        shutterspeedtext(prop, ps);
        break;
    case 0x9202:  // ApertureValue
    case 0x9205:  // MaxApertureValue
        singletext(prop, ps, [&](ratio r) {
            textmaker(prop, 32).str("f/").fixed(std::pow(1.4142, static_cast<double>(single(r))), 1);
        });
        break;
    case 0x9203:  // BrightnessValue
        if (std::optional<ratio> r = ratioof(prop, ps); r && r->n == 0xFFFFFFFF)
            prop.text = "Unknown";
        else
            appendif(prop, 28, " EV");
        break;
    case 0x9204:  // ExposureBiasValue
        appendif(prop, 28, " EV");
        break;
    case 0x9206:  // SubjectDistance
        if (std::optional<ratio> r = ratioof(prop, ps)) {
            if (r->n == 0xFFFFFFFF)
                prop.text = "Infinity";
            else if (r->d == 0)
                prop.text = "Unknown";
            else
                textmaker(prop, 32).fixed(single(*r), 2).str(" m");
        }
        break;
    case 0x9209:  // Flash
        flashtext(prop, ps);
        break;
    case 0x920A:  // FocalLength
        singletext(prop, ps, [&](ratio r) { textmaker(prop, 32).fixed(single(r), 2).str(" mm"); });
        break;
    case 0x9400:  // the ambient conditions
    case 0x9401:
    case 0x9402:
    case 0x9403:
    case 0x9404:
    case 0x9405:
        ambienttext(prop, ps);
        break;
    case 0x9C9B:  // the texts Windows writes
    case 0x9C9C:
    case 0x9C9D:
    case 0x9C9E:
    case 0x9C9F:
        windowstext(prop, ps);
        break;
    case 0xA404:
        digitalzoom(prop, ps);
        break;
    case 0xA405:  // FocalLenIn35mmFilm
        textmaker(prop, 16).num(static_cast<int32_t>(prop.rawval)).str(" mm");
        break;
    case 0xA432:  // LensSpecification
        lensrangetext(prop, ps);
        break;
    case 0xA437:  // Photographer
        photographertext(prop, ps);
        break;
    case 0xA460:  // CompositeImage
        // A picture that is no composite says so only verbosely.
        if (valuekey(prop, ps.tiff) <= 1) prop.level = LEVEL_VERBOSE;
        break;
    case 0xA461:
        sourceimagestext(prop, ps);
        break;
    case 0xA462:
        exposuretimestext(prop, ps);
        break;
    case 0xA500:  // GammaCoefficient
        if (std::optional<ratio> r = ratioof(prop, ps); r && r->d == 0) prop.text = "Unknown";
        break;
    default:
        break;
    }
}

void tweaklvl(proprec &prop, propset &ps) {
    if (prop.ftype == TIFF_ASCII) {
        const bool blank = prop.text ? tidytext(*prop.text) : true;
        if (blank && visible(prop.level)) prop.level = LEVEL_VERBOSE;
    }
    if (prop.ifdno == 1 && !prop.parent && prop.level != LEVEL_UNKNOWN) prop.level = LEVEL_VERBOSE;
    if (prop.overrides) {
        proprec *sup = ps.findstd(prop.overrides);
        if (sup && visible(sup->level)) sup->level = LEVEL_OVERRIDDEN;
    }
}
