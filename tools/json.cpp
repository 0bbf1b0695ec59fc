#include "json.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "exif.h"

namespace {

// Whether the bytes need no escape and no recoding: printable ASCII, no
// quote, no backslash.  Most texts are.
bool plain(const char *s, size_t n) {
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
    return std::to_chars(d, d + 32, n.q).ptr;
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
