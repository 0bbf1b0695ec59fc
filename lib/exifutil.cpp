// Byte order, numbers, diagnostics, and the property-record helpers.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <numeric>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include "exif.h"

const char *progname = "";
int debug = 0;

// ---------------------------------------------------------------------------
// Byte order.

void byte4exif(uint32_t value, unsigned char *b, int bigendian) {
    for (int i = 0; i < 4; i++) {
        int shift = bigendian == 1 ? 24 - 8 * i : 8 * i;
        b[i] = static_cast<unsigned char>(value >> shift);
    }
}

// The standard library's takes shifts where Euclid's takes divisions.
uint32_t gcd(uint32_t a, uint32_t b) { return std::gcd(a, b); }

// ---------------------------------------------------------------------------
// Diagnostics.

void (*exitfun)(int status) = nullptr;
void (*messagehook)(const char *msg, const char *detail) = nullptr;

namespace {
thread_local keptoutput *keeping = nullptr;
}  // namespace

void exifexit(int status) {
    if (exitfun) exitfun(status);
    exit(status);
}

void exifdie(const char *msg) {
    if (keeping) throw givenup{};
    exifwarn(msg);
    exifexit(1);
}

namespace {

// True when standard output and standard error lead to one place: one
// terminal, pipe or file.  Messages then go into standard output's stream,
// which puts them in order with the output around them, as a flush of it
// and a write to standard error would, without two system calls for every
// message.
bool oneplace = false;

bool sameplace(int a, int b) {
    struct stat sa {}, sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// "progname: msg\n", or "progname: msg (detail)\n".
void writemessage(const char *msg, const char *detail) {
    if (oneplace) {
        // A missing name reads as printf writes it.
        fputs_unlocked(progname ? progname : "(null)", stdout);
        fputs_unlocked(": ", stdout);
        fputs_unlocked(msg, stdout);
        if (detail) {
            fputs_unlocked(" (", stdout);
            fputs_unlocked(detail, stdout);
            putc_unlocked(')', stdout);
        }
        putc_unlocked('\n', stdout);
        return;
    }
    fflush(stdout);
    if (detail)
        fprintf(stderr, "%s: %s (%s)\n", progname, msg, detail);
    else
        fprintf(stderr, "%s: %s\n", progname, msg);
}

void message(const char *msg, const char *detail) {
    if (messagehook) messagehook(msg, detail);
    if (keeping)
        keeping->message(msg, detail);
    else
        writemessage(msg, detail);
}

// The bytes all threads keep: the listings of a few hundred pictures.
constexpr size_t kKeptBound = size_t{1} << 20;
// The storage one listing starts with, enough for most text listings; up
// to kKeptReused it stays for the next listing (JSON listings are a few
// KiB, and growing their storage anew each time costs more than writing
// them).
constexpr size_t kKeptStart = 2048;
constexpr size_t kKeptReused = 16384;
constexpr size_t kKeptMessages = 8;
std::atomic<size_t> keptbytes{0};

}  // namespace

void picturebroken(const char *msg) { throw brokenpicture{msg}; }

void reportbroken(const brokenpicture &broken, const char *fname, bool several) {
    if (several)
        exifwarn2(broken.msg, fname);
    else
        exifwarn(broken.msg);
}

namespace {

// The fatal message of lost output goes straight to standard error: the
// output stream is the one failing.
void outputlost(int err) {
    fprintf(stderr, "%s: %s\n", progname, strerror(err ? err : EIO));
}

}  // namespace

void flushstdout() {
    errno = 0;
    if (fflush(stdout) == 0 && !ferror(stdout)) return;
    outputlost(errno);
    exifexit(1);
}

bool closestdout() {
    errno = 0;
    const bool flushed = fflush(stdout) == 0;
    int err = errno;
    const bool failed = !flushed || ferror(stdout);
    errno = 0;
    const bool closed = fclose(stdout) == 0;
    if (!failed && closed) return true;
    if (!failed) err = errno;
    outputlost(err);
    return false;
}

void exifmain(int (*body)(int, char **), int argc, char **argv) {
    // Output to a file or a pipe goes out in blocks of 64 KiB rather than
    // the stream's default of one disk block; a terminal keeps its line
    // buffering.  Messages still flush what stands before them, or join it
    // where both streams lead to one place.
    static char outbuf[1 << 16];
    if (!isatty(STDOUT_FILENO)) setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
    oneplace = sameplace(STDOUT_FILENO, STDERR_FILENO);
    int status;
    try {
        status = body(argc, argv);
    } catch (const std::bad_alloc &) {
        exifdie(strerror(ENOMEM));
    }
    if (!closestdout()) status = 1;
    exit(status);
}

void exifwarn(const char *msg) { message(msg, nullptr); }

void keepoutput(keptoutput *kept) { keeping = kept; }

void putout(const char *s, size_t n) {
    if (keeping)
        keeping->write(s, n);
    else
        fwrite_unlocked(s, 1, n, stdout);
}

// The storage a kept output holds counts against the bound.
void keptoutput::charge() {
    const size_t now = bytes_.capacity() + messages_.capacity() * sizeof(kept);
    if (now <= charged_) return;
    const size_t more = now - charged_;
    charged_ = now;
    if (keptbytes.fetch_add(more) + more > kKeptBound) throw givenup{};
}

void keptoutput::write(const char *s, size_t n) {
    const size_t room = bytes_.capacity();
    if (bytes_.empty() && room < kKeptStart) bytes_.reserve(kKeptStart);
    bytes_.append(s, n);
    if (bytes_.capacity() != room) charge();
}

void keptoutput::message(const char *msg, const char *detail) {
    messages_.push_back({bytes_.size(), msg, detail ? detail : "", detail != nullptr});
    charge();
}

void keptoutput::replay() {
    size_t done = 0;
    for (const kept &k : messages_) {
        fwrite_unlocked(bytes_.data() + done, 1, k.at - done, stdout);
        done = k.at;
        writemessage(k.msg.c_str(), k.hasdetail ? k.detail.c_str() : nullptr);
    }
    fwrite_unlocked(bytes_.data() + done, 1, bytes_.size() - done, stdout);
    clear();
}

void keptoutput::clear() {
    bytes_.clear();
    messages_.clear();
    // The storage of most listings is kept for the next; that of a long
    // one goes with it.
    if (bytes_.capacity() <= kKeptReused && messages_.capacity() <= kKeptMessages) return;
    std::string().swap(bytes_);
    std::vector<kept>().swap(messages_);
    release();
}

void keptoutput::release() {
    keptbytes.fetch_sub(charged_);
    charged_ = 0;
}

keptoutput::~keptoutput() { release(); }

void exifwarn2(const char *msg, const char *detail) { message(msg, detail); }

// ---------------------------------------------------------------------------
// Property records.

std::unique_ptr<proprec> newprop() { return std::make_unique<proprec>(); }

namespace {

// The bit of stdseen a tag number sets.
std::pair<size_t, uint64_t> stdbit(uint32_t tag) {
    const uint32_t h = (tag * 0x9E3779B1u) >> 24;
    return {h >> 6, uint64_t{1} << (h & 63)};
}

}  // namespace

void listprop(propset &ps, proprec &p) {
    if (p.table == tags) {
        const auto [word, bit] = stdbit(p.tagnum);
        ps.stdseen[word] |= bit;
    }
    if (ps.last)
        ps.last->next = &p;
    else
        ps.props = &p;
    ps.last = &p;
}

namespace {

constexpr size_t kBlockRecords = 64;
// Blocks kept for later propsets: enough for large notes; the blocks of an
// outsize one are let go.
constexpr size_t kSpareBlocks = 8;

// Each thread that reads pictures keeps its own.
std::vector<std::unique_ptr<proprec[]>> &spareblocks() {
    thread_local std::vector<std::unique_ptr<proprec[]>> spare;
    return spare;
}

}  // namespace

propset::~propset() {
    std::vector<std::unique_ptr<proprec[]>> &spare = spareblocks();
    for (std::unique_ptr<proprec[]> &b : blocks)
        if (spare.size() < kSpareBlocks) spare.push_back(std::move(b));
}

void propset::nextblock() {
    if (blocks.empty()) blocks.reserve(8);
    std::vector<std::unique_ptr<proprec[]>> &spare = spareblocks();
    if (spare.empty()) {
        blocks.push_back(std::make_unique<proprec[]>(kBlockRecords));
    } else {
        blocks.push_back(std::move(spare.back()));
        spare.pop_back();
    }
    blockfree = kBlockRecords;
    nextfree = blocks.back().get();
}

proprec &appendprop(propset &ps, proprec &&rec) {
    proprec &p = ps.newrecord();
    p = std::move(rec);
    listprop(ps, p);
    return p;
}

proprec &childprop(propset &ps, proprec &parent) {
    proprec &rec = ps.newrecord();
    rec.tagnum = parent.tagnum;
    rec.name = parent.name;
    rec.descr = parent.descr;
    rec.level = parent.level;
    rec.ifdno = parent.ifdno;
    rec.parent = &parent;
    rec.next = parent.next;
    parent.next = &rec;
    if (ps.last == &parent) ps.last = &rec;
    return rec;
}

proprec *propset::findstd(uint32_t tag) const {
    const auto [word, bit] = stdbit(tag);
    return stdseen[word] & bit ? findprop(props, tags, tag) : nullptr;
}

proprec *findprop(proprec *first, const tagdef *table, uint32_t tag) {
    for (proprec *p = first; p; p = p->next)
        if (p->table == table && p->tagnum == tag) return p;
    return nullptr;
}

// Built once per table, on its first use.
tagindex::tagindex(const tagdef *rows) : table(rows) {
    size_t n = 0;
    while (table[n].tag != 0xFFFF) n++;
    end = table + n;
    size_t size = 16;
    while (size < 2 * n) size *= 2;
    slots.assign(size, slot{kEmpty, 0});
    mask = size - 1;
    for (uint32_t r = 0; r < n; r++) {
        const uint32_t tag = table[r].tag;
        size_t i = hash(tag) & mask;
        while (slots[i].tag != kEmpty && slots[i].tag != tag) i = (i + 1) & mask;
        if (slots[i].tag == kEmpty) slots[i] = slot{tag, r};
    }
}

namespace {

// Every entry of every picture is looked up, so each table is indexed once,
// on first use, for every thread: the indexes are published in a table by
// the tagdef table's address, read without a lock.  A small cache of each
// thread's own by the same address finds the index of a table in use at
// once.
constexpr size_t kIndexSlots = 256;  // many more than there are tables
struct publishedindex {
    std::atomic<const tagdef *> table{nullptr};  // set last
    std::atomic<const tagindex *> index{nullptr};
};
publishedindex published[kIndexSlots];
std::mutex indexing;
std::vector<std::unique_ptr<tagindex>> indexes;  // their storage, under indexing
thread_local std::pair<const tagdef *, const tagindex *> indexcache[16];

size_t indexslot(const tagdef *table) {
    return (reinterpret_cast<uintptr_t>(table) / sizeof(tagdef)) % kIndexSlots;
}

const tagindex *findpublished(const tagdef *table) {
    for (size_t n = 0, i = indexslot(table); n < kIndexSlots; n++, i = (i + 1) % kIndexSlots) {
        const tagdef *t = published[i].table.load(std::memory_order_acquire);
        if (t == table) return published[i].index.load(std::memory_order_acquire);
        if (!t) break;
    }
    return nullptr;
}

const tagindex &publish(const tagdef *table) {
    std::lock_guard<std::mutex> lock(indexing);
    if (const tagindex *index = findpublished(table)) return *index;
    indexes.push_back(std::make_unique<tagindex>(table));
    const tagindex *index = indexes.back().get();
    for (size_t n = 0, i = indexslot(table); n < kIndexSlots; n++, i = (i + 1) % kIndexSlots) {
        if (published[i].table.load(std::memory_order_relaxed)) continue;
        published[i].index.store(index, std::memory_order_release);
        published[i].table.store(table, std::memory_order_release);
        break;
    }
    return *index;
}

const tagindex &indexof(const tagdef *table) {
    auto &slot = indexcache[(reinterpret_cast<uintptr_t>(table) / sizeof(tagdef)) % 16];
    if (slot.first == table) return *slot.second;
    const tagindex *index = findpublished(table);
    if (!index) index = &publish(table);
    slot = {table, index};
    return *index;
}

}  // namespace

const tagdef *findtag(const tagdef *table, uint32_t tag) { return tagfinder(table)(tag); }

tagfinder::tagfinder(const tagdef *table) : index_(&indexof(table)) {}

// The row of a value table for the value's low 16 bits, or its end row.
static const valdesc *findvalue(const valdesc *table, uint32_t value) {
    const int32_t key = static_cast<int32_t>(value & 0xFFFF);
    const valdesc *row = table;
    while (row->value != -1 && row->value != key) row++;
    return row;
}

std::string finddescr(const valdesc *table, uint32_t value) {
    return findvalue(table, value)->descr;
}

const char *descrof(const valdesc *table, uint32_t value) { return findvalue(table, value)->descr; }

int catdescr(std::string &buf, const valdesc *table, uint32_t value, size_t size) {
    const valdesc *row = findvalue(table, value);
    if (row->value == -1) return 0;
    const size_t limit = size ? size - 1 : 0;
    if (buf.size() > limit) buf.resize(limit);
    int meant = static_cast<int>(strlen(row->descr));
    if (!buf.empty()) {
        buf.append(", ", 0, limit - buf.size() < 2 ? limit - buf.size() : 2);
        meant += 2;
    }
    buf.append(row->descr, 0, limit - buf.size());
    return meant;
}

// ---------------------------------------------------------------------------
// Fixed-point numbers.  The decimal text of a double with a few places is
// made from its exact binary value: x = m * 2^e, so x * 10^p rounded to the
// nearest integer, ties to even, as the C library rounds, is m * 10^p
// shifted right by -e with the bits shifted out deciding the rounding.
// Values too large for that go to to_chars, which writes the same.

char *fixedtext(char *buf, char *end, double x, int places) {
    static constexpr uint64_t pow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    const bool exact = std::isfinite(x) && places >= 0 && places <= 6 &&
                       std::fabs(x) < 9007199254740992.0;  // 2^53
    if (!exact) {
        std::to_chars_result r = std::to_chars(buf, end, x, std::chars_format::fixed, places);
        return r.ec == std::errc() ? r.ptr : nullptr;
    }
    // |x| = m * 2^e, read from the bits: a normal number has the hidden bit.
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t m = bits & ((uint64_t{1} << 52) - 1);
    int e = -1074;
    if (field != 0) {
        m |= uint64_t{1} << 52;
        e = field - 1075;
    }
    using u128 = unsigned __int128;
    const u128 scaled = u128{m} * pow10[places];
    u128 n;
    if (e >= 0) {
        n = scaled << e;  // below 2^53 * 10^6: fits
    } else if (-e >= 127) {
        n = 0;  // below a half
    } else {
        const int shift = -e;
        n = scaled >> shift;
        const u128 rest = scaled & ((u128{1} << shift) - 1);
        const u128 half = u128{1} << (shift - 1);
        if (rest > half || (rest == half && (n & 1))) n++;
    }
    char digits[48];
    char *const dend = digits + sizeof digits;
    char *d = dend;
    // Most numbers fit 64 bits, whose digits cost no wide division.
    uint64_t low = static_cast<uint64_t>(n);
    if (n > UINT64_MAX) {
        do {
            *--d = static_cast<char>('0' + static_cast<int>(n % 10));
            n /= 10;
        } while (n > UINT64_MAX);
        low = static_cast<uint64_t>(n);
    }
    do {
        *--d = static_cast<char>('0' + static_cast<int>(low % 10));
        low /= 10;
    } while (low != 0);
    // At least one digit before the point.
    while (dend - d < places + 1) *--d = '0';
    const size_t len = static_cast<size_t>(dend - d);
    const size_t need = (std::signbit(x) ? 1 : 0) + len + (places ? 1 : 0);
    if (need > static_cast<size_t>(end - buf)) return nullptr;
    char *p = buf;
    if (std::signbit(x)) *p++ = '-';
    const size_t whole = len - static_cast<size_t>(places);
    memcpy(p, d, whole);
    p += whole;
    if (places) {
        *p++ = '.';
        memcpy(p, d + whole, static_cast<size_t>(places));
        p += places;
    }
    return p;
}

textmaker &textmaker::num(long long v) {
    char buf[24];
    return put(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

textmaker &textmaker::fixed(double v, int places) {
    char buf[400];  // the longest double, with its places
    if (char *end = fixedtext(buf, buf + sizeof buf, v, places))
        put(buf, static_cast<size_t>(end - buf));
    return *this;
}

// ---------------------------------------------------------------------------
// Formatting of property texts.  Every picture has dozens of texts made
// from printf formats, and the C library's formatter costs more than the
// rest of the parse.  quickformat writes what vsnprintf writes for the
// conversions the texts use: %d %i %u %x %X %c %s %f %%, the flags '0' and
// '+', a width, a precision for %s and %f, and the lengths l and ll for
// integers.  Anything else, and any text longer than its staging buffer, is
// left to vsnprintf.

namespace {

class textbuf {
public:
    bool put(char c) {
        if (len_ == sizeof buf_) return false;
        buf_[len_++] = c;
        return true;
    }
    bool put(const char *s, size_t n) {
        if (n > sizeof buf_ - len_) return false;
        memcpy(buf_ + len_, s, n);
        len_ += n;
        return true;
    }
    bool pad(char c, size_t n) {
        for (size_t i = 0; i < n; i++)
            if (!put(c)) return false;
        return true;
    }
    const char *data() const { return buf_; }
    size_t size() const { return len_; }

private:
    char buf_[256];
    size_t len_ = 0;
};

struct convspec {
    bool zero = false, plus = false;
    size_t width = 0;
    int precision = -1;
    int length = 0;  // 1: l, 2: ll
    char conv = 0;
};

// Reads one conversion after its '%'; false for what quickformat leaves to
// the C library.
bool readspec(const char *&f, convspec &s) {
    for (;; f++) {
        if (*f == '0') s.zero = true;
        else if (*f == '+') s.plus = true;
        else break;
    }
    for (; *f >= '0' && *f <= '9'; f++) {
        s.width = s.width * 10 + static_cast<size_t>(*f - '0');
        if (s.width > 64) return false;
    }
    if (*f == '.') {
        s.precision = 0;
        for (f++; *f >= '0' && *f <= '9'; f++) {
            s.precision = s.precision * 10 + (*f - '0');
            if (s.precision > 40) return false;
        }
    }
    for (; *f == 'l' && s.length < 2; f++) s.length++;
    s.conv = *f;
    if (!s.conv) return false;
    f++;
    switch (s.conv) {
    case 'd': case 'i': case 'u': case 'x': case 'X':
        return s.precision < 0 && !(s.plus && s.conv != 'd' && s.conv != 'i');
    case 'c':
        return s.precision < 0 && !s.zero && !s.plus && s.length == 0;
    case 's':
        return !s.zero && !s.plus && s.length == 0;
    case 'f':
        return s.length == 0;
    case '%':
        return !s.zero && !s.plus && s.width == 0 && s.precision < 0 && s.length == 0;
    default:
        return false;
    }
}

// A number's text: sign (or '+'), then digits, padded to the width with
// zeros after the sign or with blanks before it.
bool putnumber(textbuf &out, const convspec &s, const char *digits, size_t n) {
    const bool negative = n && digits[0] == '-';
    const char *sign = negative ? "-" : s.plus ? "+" : "";
    if (negative) {
        digits++;
        n--;
    }
    const size_t len = strlen(sign) + n;
    const size_t fill = s.width > len ? s.width - len : 0;
    if (!s.zero && !out.pad(' ', fill)) return false;
    if (!out.put(sign, strlen(sign))) return false;
    if (s.zero && !out.pad('0', fill)) return false;
    return out.put(digits, n);
}

bool quickformat(textbuf &out, const char *f, va_list ap) {
    while (*f) {
        if (*f != '%') {
            if (!out.put(*f++)) return false;
            continue;
        }
        f++;
        convspec s;
        if (!readspec(f, s)) return false;
        char num[64];
        char *end = num + sizeof num;
        char *p;
        switch (s.conv) {
        case '%':
            if (!out.put('%')) return false;
            break;
        case 'd':
        case 'i':
            if (s.length == 2)
                p = std::to_chars(num, end, va_arg(ap, long long)).ptr;
            else if (s.length == 1)
                p = std::to_chars(num, end, va_arg(ap, long)).ptr;
            else
                p = std::to_chars(num, end, va_arg(ap, int)).ptr;
            if (!putnumber(out, s, num, static_cast<size_t>(p - num))) return false;
            break;
        case 'u':
        case 'x':
        case 'X': {
            const int base = s.conv == 'u' ? 10 : 16;
            if (s.length == 2)
                p = std::to_chars(num, end, va_arg(ap, unsigned long long), base).ptr;
            else if (s.length == 1)
                p = std::to_chars(num, end, va_arg(ap, unsigned long), base).ptr;
            else
                p = std::to_chars(num, end, va_arg(ap, unsigned), base).ptr;
            if (s.conv == 'X')
                for (char *q = num; q < p; q++) *q = static_cast<char>(toupper(*q));
            if (!putnumber(out, s, num, static_cast<size_t>(p - num))) return false;
            break;
        }
        case 'c': {
            const char c = static_cast<char>(va_arg(ap, int));
            if (!out.pad(' ', s.width > 1 ? s.width - 1 : 0) || !out.put(c)) return false;
            break;
        }
        case 's': {
            const char *str = va_arg(ap, const char *);
            if (!str) return false;  // the C library's "(null)"
            const size_t n = s.precision < 0 ? strlen(str)
                                             : strnlen(str, static_cast<size_t>(s.precision));
            if (!out.pad(' ', s.width > n ? s.width - n : 0) || !out.put(str, n)) return false;
            break;
        }
        case 'f': {
            const double v = va_arg(ap, double);
            // The C library's texts of infinities and NaNs pad otherwise.
            if (!std::isfinite(v)) return false;
            char *q = fixedtext(num, end, v, s.precision < 0 ? 6 : s.precision);
            if (!q) return false;
            // A negative zero keeps its sign, as in the C library.
            if (!putnumber(out, s, num, static_cast<size_t>(q - num))) return false;
            break;
        }
        }
    }
    return true;
}

}  // namespace

void settextf(proprec &prop, size_t size, const char *fmt, ...) {
    va_list ap, copy;
    va_start(ap, fmt);
    va_copy(copy, ap);
    textbuf quick;
    const bool done = quickformat(quick, fmt, ap);
    va_end(ap);
    if (done) {
        // As vsnprintf into size bytes: at most size - 1 characters, and
        // the text ends at a NUL the formatting wrote.
        const size_t n = size ? std::min(quick.size(), size - 1) : 0;
        const char *nul = static_cast<const char *>(memchr(quick.data(), '\0', n));
        const size_t len = nul ? static_cast<size_t>(nul - quick.data()) : n;
        prop.text.emplace(quick.data(), len);
    } else {
        std::unique_ptr<char[]> buf = std::make_unique<char[]>(size ? size : 1);
        buf[0] = '\0';
        if (size) vsnprintf(buf.get(), size, fmt, copy);
        settext(prop, buf.get());
    }
    va_end(copy);
}

void settext(proprec &prop, const char *text) { prop.text.emplace(text); }

std::ostream &operator<<(std::ostream &os, const proptext &t) {
    if (!t) return os << "(no text)";
    return os << '"' << *t << '"';
}

// ---------------------------------------------------------------------------
// Parse trace.

void hexprint(const unsigned char *b, size_t n) {
    for (size_t i = 0; i < n; i++) printf(" %02X", b[i]);
}

static const char *typename_of(uint16_t type) {
    const fieldtype *t = ftypes;
    while (t->type != 0 && t->type != type) t++;
    return t->name;
}

void dumpprop(const proprec &prop, const unsigned char *entry) {
    if (!debug) return;
    const char *tname = typename_of(prop.ftype);
    const int count = static_cast<int32_t>(prop.count);
    const int raw = static_cast<int32_t>(prop.rawval);
    if (entry) {
        printf("   %s (0x%04X): %s, %d; %d\n", prop.name, prop.tagnum, tname, count, raw);
        printf("      ");
        hexprint(entry, 2);
        printf(" |");
        hexprint(entry + 2, 2);
        printf(" |");
        hexprint(entry + 4, 4);
        printf(" |");
        hexprint(entry + 8, 4);
        printf("\n");
    } else {
        printf("   %s (0x%04X): %s, %d; %d, 0x%04X\n", prop.name, prop.tagnum, tname, count, raw,
               prop.rawval);
    }
}
