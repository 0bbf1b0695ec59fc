// Small helpers several maker-note interpreters share: texts that say
// something, texts made from stored bytes, properties without a reading,
// and where a note's values begin.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "exif.h"

// Whether a text has a character other than white space and control
// characters: only such a maker field supersedes the standard tag that
// records the same.
inline bool saysanything(const std::string &s) { return !saysnothing(s.data(), s.size()); }
inline bool saysanything(const proptext &text) { return text && saysanything(*text); }
inline bool saysanything(const proprec &prop) { return saysanything(prop.text); }

// The property stands in for the standard tag of the same meaning when it
// says something; an empty field hides nothing.
inline void supersedeunlessblank(proprec &prop, uint16_t standard) {
    if (saysanything(prop)) prop.overrides = standard;
}

// The characters of n stored bytes up to the first NUL, cleaned as ASCII
// values are: control characters made "_", trailing blanks cut.  Empty
// when none of them says anything.
inline std::string storedtext(const unsigned char *p, size_t n) {
    const char *c = reinterpret_cast<const char *>(p);
    std::string s(c, strnlen(c, n));
    if (tidytext(s)) s.clear();
    return s;
}

// A property its rule could not read is listed only among the unsupported
// ones, as its raw number.
inline void unsupported(proprec &prop) {
    prop.text.reset();
    prop.level = LEVEL_UNKNOWN;
}

// Bytes of one element of the type, or 0 for a type that is not listed.
inline uint64_t typesize(uint16_t type) {
    const fieldtype *t = ftypes;
    while (t->type != 0 && t->type != type) t++;
    return static_cast<uint64_t>(t->size);
}

// The smallest value offset among the IFD's entries whose value does not
// fit in the four-byte field, or none when every value fits.
inline std::optional<uint32_t> firstoutside(const ifdrec &ifd) {
    const int big = ifd.tiff.bigendian;
    std::optional<uint32_t> first;
    for (int i = 0; i < ifd.numentries; i++) {
        const unsigned char *e = ifd.entries + 12 * i;
        const uint16_t type = static_cast<uint16_t>(exif2byte(e + 2, big));
        const uint64_t bytes = typesize(type) * exif4byte(e + 4, big);
        if (bytes <= 4) continue;
        const uint32_t off = exif4byte(e + 8, big);
        if (!first || off < *first) first = off;
    }
    return first;
}
