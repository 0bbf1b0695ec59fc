#include "json.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "exif.h"

namespace {

// Whether eight bytes need no escape and no recoding.  With the high bits
// set aside, a byte below 0x20 is one whose high bit adding 0x60 leaves
// clear (no byte carries into the next), and a quote or a backslash is a
// byte that the character turns to zero.
bool plain8(uint64_t x) {
    constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const uint64_t low = x & ~highs;
    const uint64_t control = ~(low + 0x60 * ones) & highs;
    const uint64_t quote = low ^ ('"' * ones), backslash = low ^ ('\\' * ones);
    const uint64_t zero = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash);
    return ((x & highs) | control | (zero & highs)) == 0;
}

// Whether the bytes need no escape and no recoding: printable ASCII, no
// quote, no backslash.  Most texts are.  Eight bytes at a time, the last
// eight of a text of eight or more overlapping the ones before.
bool plain(const char *s, size_t n) {
    uint64_t x;
    if (n >= 8) {
        for (size_t i = 0; i + 8 <= n; i += 8) {
            memcpy(&x, s + i, 8);
            if (!plain8(x)) return false;
        }
        memcpy(&x, s + n - 8, 8);
        return plain8(x);
    }
    unsigned char bad = 0;
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        bad |= (c < 0x20) | (c >= 0x80) | (c == '"') | (c == '\\');
    }
    return !bad;
}

}  // namespace

void jsonbuffer::grow(size_t n) { buf_.resize(std::max(2 * buf_.size(), used_ + n + 256)); }

void jsonbuffer::string(const char *s, size_t n) {
    if (plain(s, n)) {
        char *d = room(n + 2);
        d[0] = '"';
        copypiece(d + 1, s, n);
        d[n + 1] = '"';
        return;
    }
    std::string recoded;
    if (!isutf8(s, n)) {
        appendlatin1(recoded, s, n);
        s = recoded.data();
        n = recoded.size();
    }
    static const char hex[] = "0123456789abcdef";
    raw('"');
    // The bytes between escapes are copied a run at a time.
    size_t run = 0;
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c != '"' && c != '\\' && c >= 0x20) continue;
        raw(s + run, i - run);
        run = i + 1;
        if (c == '"' || c == '\\') {
            char *d = room(2);
            d[0] = '\\';
            d[1] = static_cast<char>(c);
        } else {
            char *d = room(6);
            memcpy(d, "\\u00", 4);
            d[4] = hex[c >> 4];
            d[5] = hex[c & 15];
        }
    }
    raw(s + run, n - run);
    raw('"');
}

namespace {

// The decimal digits of v, written ending at end; returns their start.
// Two digits a step, from a table: numbers are many in arrays.
char *digitsof(uint64_t v, char *end) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    while (v >= 100) {
        const unsigned i = static_cast<unsigned>(v % 100) * 2;
        v /= 100;
        *--end = pairs[i + 1];
        *--end = pairs[i];
    }
    if (v >= 10) {
        const unsigned i = static_cast<unsigned>(v) * 2;
        *--end = pairs[i + 1];
        *--end = pairs[i];
    } else {
        *--end = static_cast<char>('0' + v);
    }
    return end;
}

unsigned digitcount(uint64_t v) {
    unsigned n = 1;
    while (v >= 10) {
        v /= 10;
        n++;
    }
    return n;
}

}  // namespace

// A denominator that divides 10^9 makes an exact decimal of the quotient.
// Of at most 15 significant digits that decimal is the shortest form (no
// two such decimals read as one double), and from 0.001 up its fixed
// notation is no longer than the scientific one, which to_chars would
// write only when shorter.  It is written from whole numbers, without the
// double's conversion; anything else goes to to_chars.
char *quotientchars(char *d, int64_t num, int64_t den) {
    const double q = static_cast<double>(num) / static_cast<double>(den);
    const uint64_t a = num < 0 ? 0 - static_cast<uint64_t>(num) : static_cast<uint64_t>(num);
    const uint64_t b = den < 0 ? 0 - static_cast<uint64_t>(den) : static_cast<uint64_t>(den);
    if (a == 0 || b == 0 || a > UINT32_MAX || b > UINT32_MAX) return std::to_chars(d, d + 32, q).ptr;
    unsigned twos = 0, fives = 0;
    uint64_t rest = b;
    while (rest % 2 == 0) {
        rest /= 2;
        twos++;
    }
    while (rest % 5 == 0) {
        rest /= 5;
        fives++;
    }
    const unsigned places = std::max(twos, fives);
    if (rest != 1 || places > 9) return std::to_chars(d, d + 32, q).ptr;
    uint64_t scale = 1;
    for (unsigned k = 0; k < places; k++) scale *= 10;
    const uint64_t scaled = a * (scale / b);  // below 2^32 * 10^9
    const uint64_t whole = scaled / scale;
    uint64_t fraction = scaled % scale;
    if (fraction == 0) return std::to_chars(d, d + 32, q).ptr;
    unsigned fractiondigits = places;
    while (fraction % 10 == 0) {
        fraction /= 10;
        fractiondigits--;
    }
    const unsigned leadingzeros = fractiondigits - digitcount(fraction);
    const unsigned significant = whole ? digitcount(whole) + fractiondigits : digitcount(fraction);
    if (significant > 15 || (whole == 0 && leadingzeros > 2)) return std::to_chars(d, d + 32, q).ptr;
    if ((num < 0) != (den < 0)) *d++ = '-';
    d = std::to_chars(d, d + 20, whole).ptr;
    *d++ = '.';
    for (unsigned k = 0; k < leadingzeros; k++) *d++ = '0';
    return std::to_chars(d, d + 20, fraction).ptr;
}

namespace {

// One number into at most 32 bytes at d; returns its end.
char *numberat(char *d, const propnumber &n) {
    if (n.is == propnumber::none) {
        memcpy(d, "null", 4);
        return d + 4;
    }
    // A whole quotient reads back from its digits alone, as the shortest
    // form of the double writes it.
    const bool whole = n.is == propnumber::quotient && n.q == std::floor(n.q) &&
                       std::fabs(n.q) < 1e15 && !(n.q == 0 && std::signbit(n.q));
    if (n.is == propnumber::integer || whole) {
        const int64_t i = whole ? static_cast<int64_t>(n.q) : n.i;
        char buf[24];
        const bool negative = i < 0;
        const uint64_t mag = negative ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
        char *start = digitsof(mag, buf + sizeof buf);
        if (negative) *--start = '-';
        const size_t len = static_cast<size_t>(buf + sizeof buf - start);
        memcpy(d, start, len);
        return d + len;
    }
    return quotientchars(d, n.i, n.den);
}

}  // namespace

void jsonbuffer::numbers(const propnumbers &nums) {
    const size_t count = nums.count();
    if (count == 1) {
        used_ = static_cast<size_t>(numberat(room(32), nums[0]) - buf_.data());
        return;
    }
    raw('[');
    // In pieces, so that an array of any length takes a bounded room.
    for (size_t k = 0; k < count;) {
        const size_t piece = std::min<size_t>(count - k, 256);
        char *d = room(33 * piece);
        for (size_t end = k + piece; k < end; k++) {
            if (k) *d++ = ',';
            d = numberat(d, nums[k]);
        }
        used_ = static_cast<size_t>(d - buf_.data());
        if (k < count && flush_) flush_(*this);
    }
    raw(']');
}

void jsonbuffer::number(int64_t v) {
    char *d = room(24);
    used_ = static_cast<size_t>(std::to_chars(d, d + 24, v).ptr - buf_.data());
}

void jsonbuffer::number(double v) {
    char *d = room(32);
    used_ = static_cast<size_t>(std::to_chars(d, d + 32, v).ptr - buf_.data());
}
