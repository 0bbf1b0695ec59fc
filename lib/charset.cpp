// Characters in the user's encoding: whether the user's locale writes
// UTF-8, stored texts of unknown encoding made readable there, and 16-bit
// Unicode texts decoded.
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "exif.h"

namespace {

// The locale named by the user's environment for character handling: the
// first of LC_ALL, LC_CTYPE and LANG that is set and not empty; "C" when
// none is.
const char *ctypelocale() {
    for (const char *var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *v = getenv(var);
        if (v && *v) return v;
    }
    return "C";
}

// Whether a locale name's codeset part (after the dot, before any
// modifier) names UTF-8.
bool utf8name(const char *name) {
    const char *dot = strchr(name, '.');
    if (!dot) return false;
    std::string codeset(dot + 1, strcspn(dot + 1, "@"));
    return strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "utf8") == 0;
}

// -1 until decided.
int utf8mode = -1;

bool ishigh(unsigned char c) { return c >= 0x80; }

}  // namespace

bool utf8locale() {
    const char *name = ctypelocale();
    locale_t loc = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
    if (!loc) return utf8name(name);
    const bool utf8 = strcmp(nl_langinfo_l(CODESET, loc), "UTF-8") == 0;
    freelocale(loc);
    return utf8;
}

bool utf8output() {
    if (utf8mode < 0) utf8mode = utf8locale() ? 1 : 0;
    return utf8mode == 1;
}

void setutf8output(int mode) { utf8mode = mode < 0 ? -1 : (mode ? 1 : 0); }

const char *degreesign() { return utf8output() ? "\xC2\xB0" : "\xB0"; }

bool isutf8(const char *s, size_t n) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s), *end = p + n;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            p++;
            continue;
        }
        size_t len;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (static_cast<size_t>(end - p) < len) return false;
        for (size_t i = 1; i < len; i++) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and numbers past U+10FFFF are not
        // characters.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += len;
    }
    return true;
}

bool needsrecoding(const char *s, size_t n) {
    if (!utf8output()) return false;
    bool high = false;
    for (size_t i = 0; i < n && !high; i++) high = ishigh(static_cast<unsigned char>(s[i]));
    return high && !isutf8(s, n);
}

void appendlatin1(std::string &out, const char *s, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

void appenduser(std::string &out, const char *s, size_t n) {
    if (needsrecoding(s, n))
        appendlatin1(out, s, n);
    else
        out.append(s, n);
}

std::string usertext(const char *s) {
    std::string out;
    appenduser(out, s, strlen(s));
    return out;
}

void appendchar(std::string &out, uint32_t cp) {
    if (!utf8output()) {
        out += cp >= 1 && cp <= 0xFF ? static_cast<char>(cp) : '?';
        return;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf16text(const unsigned char *p, size_t n, int bigendian, uint32_t lone) {
    std::string out;
    const size_t units = n / 2;
    for (size_t i = 0; i < units; i++) {
        const uint32_t u = static_cast<uint32_t>(exif2byte(p + 2 * i, bigendian));
        if (u == 0) break;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint32_t low = static_cast<uint32_t>(exif2byte(p + 2 * i + 2, bigendian));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendchar(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i++;
                continue;
            }
        }
        appendchar(out, u >= 0xD800 && u <= 0xDFFF ? lone : u);
    }
    return out;
}
