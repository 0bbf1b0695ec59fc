// JSON text (RFC 8259) made in a buffer: strings and numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class propnumbers;

// Copies n bytes.  The pieces of a line are mostly short, and up to 32
// bytes are copied in two overlapping moves of fixed size, without a call.
inline void copypiece(char *d, const char *s, size_t n) {
    if (n > 16 && n <= 32) {
        memcpy(d, s, 16);
        memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8 && n <= 16) {
        memcpy(d, s, 8);
        memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        memcpy(d, s, 4);
        memcpy(d + n - 4, s + n - 4, 4);
    } else if (n > 32) {
        memcpy(d, s, n);
    } else {
        for (size_t i = 0; i < n; i++) d[i] = s[i];
    }
}

// The quotient num/den (den not 0) in the shortest form that reads back
// to the same double, as std::to_chars writes it, into at most 32 bytes at
// d; returns its end.
char *quotientchars(char *d, int64_t num, int64_t den);

class jsonbuffer {
public:
    const char *data() const { return buf_.data(); }
    size_t size() const { return used_; }
    void clear() { used_ = 0; }

    void raw(const char *s, size_t n) { copypiece(room(n), s, n); }
    void raw(const std::string &s) { raw(s.data(), s.size()); }
    void raw(const char *s) { raw(s, strlen(s)); }
    void raw(char c) { *room(1) = c; }

    // A string, quoted and escaped: quotes, backslashes and control
    // characters (as \u00XX).  JSON is UTF-8: a text that is not valid
    // UTF-8 is taken, as a whole, as ISO 8859-1.
    void string(const char *s, size_t n);
    void string(const char *s) { string(s, strlen(s)); }
    // An integer; a real number in the shortest form that reads back to
    // the same double.
    void number(int64_t v);
    void number(double v);
    // The numbers of a property: one alone, several as an array; a
    // quotient over a zero denominator is null.
    void numbers(const propnumbers &nums);

private:
    char *room(size_t n) {
        if (n > buf_.size() - used_) grow(n);
        char *at = buf_.data() + used_;
        used_ += n;
        return at;
    }
    void grow(size_t n);

public:
    // Called between the pieces of a long array, to write out what is kept.
    void (*flush_)(jsonbuffer &) = nullptr;

private:
    std::vector<char> buf_;
    size_t used_ = 0;
};
