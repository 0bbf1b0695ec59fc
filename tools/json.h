// JSON text (RFC 8259): strings and numbers appended to an output buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A string, quoted and escaped: quotes, backslashes and control characters
// (as \u00XX).  JSON is UTF-8: a text that is not valid UTF-8 is taken, as
// a whole, as ISO 8859-1.
void jsonstring(std::string &out, const char *s, size_t n);
inline void jsonstring(std::string &out, const char *s) { jsonstring(out, s, std::char_traits<char>::length(s)); }

// An integer; a real number in the shortest form that reads back to the
// same double.
void jsonnumber(std::string &out, int64_t v);
void jsonnumber(std::string &out, double v);
