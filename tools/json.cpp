#include "json.h"

#include <charconv>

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

void jsonstring(std::string &out, const char *s, size_t n) {
    if (plain(s, n)) {
        out += '"';
        out.append(s, n);
        out += '"';
        return;
    }
    static std::string recoded;
    if (!isutf8(s, n)) {
        recoded.clear();
        appendlatin1(recoded, s, n);
        s = recoded.data();
        n = recoded.size();
    }
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

void jsonnumber(std::string &out, int64_t v) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void jsonnumber(std::string &out, double v) {
    char buf[32];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
