// Nikon maker notes: the three layouts (the version 1.00 note after its
// "Nikon" prefix, the version 2.00/2.10 note with a TIFF header of its own,
// the plain IFD), their two tag tables and the formatter of their values.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "exif.h"

namespace {

// ---------------------------------------------------------------------------
// Value tables.

constexpr valdesc nikon_quality[] = {
    {1, "VGA Basic"},
    {2, "VGA Normal"},
    {3, "VGA Fine"},
    {4, "SXGA Basic"},
    {5, "SXGA Normal"},
    {6, "SXGA Fine"},
    {10, "UXGA Basic"},
    {11, "UXGA Normal"},
    {12, "UXGA Fine"},
    {-1, "Unknown"},
};

constexpr valdesc nikon_color[] = {
    {1, "Color"},
    {2, "Monochrome"},
    {-1, "Unknown"},
};

constexpr valdesc nikon_adjust[] = {
    {0, "Normal"},
    {1, "Bright(+)"},
    {2, "Bright(-)"},
    {3, "Contrast(+)"},
    {4, "Contrast(-)"},
    {-1, "Unknown"},
};

constexpr valdesc nikon_ccd[] = {
    {0, "ISO 80"},
    {2, "ISO 160"},
    {4, "ISO 320"},
    {5, "ISO 100"},
    {-1, "Unknown"},
};

constexpr valdesc nikon_white[] = {
    {0, "Auto"},
    {1, "Preset"},
    {2, "Daylight"},
    {3, "Incandescent"},
    {4, "Fluorescent"},
    {5, "Cloudy"},
    {6, "Speedlight"},
    {-1, "Unknown"},
};

constexpr valdesc nikon_convert[] = {
    {0, "None"},
    {2, "Fisheye"},
    {-1, "Unknown"},
};

constexpr valdesc nikon_flash[] = {
    {0, "No"},
    {9, "Fired"},
    {-1, "Unknown"},
};

constexpr valdesc nikon_lenstype[] = {
    {6, "Nikon D Series"},
    {14, "Nikon G Series"},
    {-1, "Unknown"},
};

constexpr valdesc nikon_shoot[] = {
    {0, "Single Frame"},
    {1, "Continuous"},
    {2, "Timer"},
    {3, "Remote Timer"},
    {4, "Remote"},
    {-1, "Unknown"},
};

constexpr valdesc nikon_afpos[] = {
    {0, "Center"},
    {1, "Top"},
    {2, "Bottom"},
    {3, "Left"},
    {4, "Right"},
    {-1, "Unknown"},
};

constexpr valdesc nikon_afmode[] = {
    {0, "Single Area"},
    {1, "Dynamic Area"},
    {2, "Closest Subject"},
    {-1, "Unknown"},
};

// ---------------------------------------------------------------------------
// Tag tables.  Type and count 0 accept anything.

// The version 1.00 note.
constexpr tagdef nikon_tags0[] = {
    {0x0003, TIFF_SHORT, 1, LEVEL_IMAGE, "NikonQuality", "Image Quality", nikon_quality},
    {0x0004, TIFF_SHORT, 1, LEVEL_IMAGE, "NikonColor", "Color Mode", nikon_color},
    {0x0005, TIFF_SHORT, 1, LEVEL_IMAGE, "NikonImgAdjust", "Image Adjustment", nikon_adjust},
    {0x0006, TIFF_SHORT, 1, LEVEL_IMAGE, "NikonCCDSensitive", "CCD Sensitivity", nikon_ccd},
    {0x0007, TIFF_SHORT, 1, LEVEL_IMAGE, "NikonWhiteBal", "White Balance", nikon_white},
    {0x0008, TIFF_RATIONAL, 1, LEVEL_UNKNOWN, "NikonFocus", "Focus", nullptr},
    {0x000A, TIFF_RATIONAL, 1, LEVEL_IMAGE, "NikonDigiZoom", "Digital Zoom", nullptr},
    {0x000B, TIFF_SHORT, 1, LEVEL_IMAGE, "NikonAdapter", "Lens Adapter", nikon_convert},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "Unknown", "Nikon Unknown", nullptr},
};

// The version 2.00/2.10 note and the plain IFD.
constexpr tagdef nikon_tags1[] = {
    {0x0001, TIFF_UNDEFINED, 4, LEVEL_VERBOSE, "NikonVersion", "Nikon Note Version", nullptr},
    {0x0002, TIFF_SHORT, 2, LEVEL_IMAGE, "NikonISOUsed", "ISO Speed Used", nullptr},
    {0x0003, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonColorMode1", "Color Mode", nullptr},
    {0x0004, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonQuality", "Image Quality", nullptr},
    {0x0005, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonWhiteBal", "White Balance", nullptr},
    {0x0006, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonImgSharp", "Image Sharpening", nullptr},
    {0x0007, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonFocusMode", "Focus Mode", nullptr},
    {0x0008, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonFlashSet", "Flash Setting", nullptr},
    {0x0009, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonAutoFlash", "Auto Flash Mode", nullptr},
    {0x000B, TIFF_SSHORT, 1, LEVEL_UNKNOWN, "NikonWhiteBalBias", "White Balance Bias", nullptr},
    {0x000F, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonISOSelect", "ISO Selection", nullptr},
    {0x0012, TIFF_UNDEFINED, 4, LEVEL_IMAGE, "NikonFlashComp", "Flash Compensation", nullptr},
    {0x0013, TIFF_SHORT, 2, LEVEL_IMAGE, "NikonISOReq", "ISO Speed Requested", nullptr},
    {0x0018, TIFF_UNDEFINED, 4, LEVEL_IMAGE, "NikonFlashBrackComp", "Flash Bracket Compensation",
     nullptr},
    {0x0019, TIFF_SRATIONAL, 1, LEVEL_IMAGE, "NikonAEBrackComp", "AE Bracket Compensation",
     nullptr},
    {0x0080, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonImgAdjust", "Image Adjustment", nullptr},
    {0x0081, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonToneComp", "Tone Compensation", nullptr},
    {0x0082, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonLensAdapter", "Lens Adapter", nullptr},
    {0x0083, TIFF_BYTE, 1, LEVEL_IMAGE, "NikonLensType", "Lens Type", nullptr},
    {0x0084, TIFF_RATIONAL, 4, LEVEL_IMAGE, "NikonLensRange", "Lens Range", nullptr},
    {0x0085, TIFF_RATIONAL, 1, LEVEL_IMAGE, "NikonFocusDist", "Focus Distance", nullptr},
    {0x0086, TIFF_RATIONAL, 1, LEVEL_IMAGE, "NikonDigiZoom", "Digital Zoom", nullptr},
    {0x0087, TIFF_BYTE, 1, LEVEL_VERBOSE, "NikonFlashUsed", "Flash Used", nikon_flash},
    {0x0088, TIFF_UNDEFINED, 4, LEVEL_IMAGE, "NikonAutoFocus", "Auto Focus", nullptr},
    {0x0089, 0, 1, LEVEL_IMAGE, "NikonShootBrack", "Shooting/Bracketing Mode", nullptr},
    {0x008D, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonColorMode2", "Color Mode", nullptr},
    {0x008F, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonSceneMode", "Scene Mode", nullptr},
    {0x0090, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonLighting", "Lighting Type", nullptr},
    {0x0092, TIFF_SSHORT, 1, LEVEL_UNKNOWN, "NikonHueAdjust", "Hue Adjustment", nullptr},
    {0x0094, TIFF_SSHORT, 1, LEVEL_IMAGE, "NikonSaturate", "Saturation", nullptr},
    {0x0095, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonNoiseReduce", "Noise Reduction", nullptr},
    {0x00A0, TIFF_ASCII, 0, LEVEL_CAMERA, "NikonSerial", "Serial Number", nullptr},
    {0x00A7, TIFF_LONG, 1, LEVEL_IMAGE, "NikonAcuations", "Camera Actuations", nullptr},
    {0x00A9, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonImageOpt", "Image Optimization", nullptr},
    {0x00AA, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonSaturate2", "Saturation 2", nullptr},
    {0x00AB, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonDigiProg", "Digital Vari-Program", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "Unknown", "Nikon Unknown", nullptr},
};

constexpr uint16_t TAG_WHITEBALANCE = 0xA403;
constexpr uint16_t TAG_SATURATION = 0xA409;

// Texts of the formatter hold at most 30 characters unless a rule says
// otherwise.
constexpr size_t TEXTSIZE = 31;
// The auto-focus text names a mode and up to two positions; it has room for
// the longest of them (50 characters).
constexpr size_t AFTEXTSIZE = 51;
// The shooting and bracketing text has room for its longest form, "Remote
// Timer/Off, White Balance" (31 characters).
constexpr size_t SHOOTTEXTSIZE = 32;

// ---------------------------------------------------------------------------
// Reading the note.

// A note of version 2.00 or 2.10: the TIFF header at byte 10 sets the byte
// order and the base of every offset in the note.
std::vector<ifdrec> readownheader(uint64_t header, tiffctx &ctx) {
    tiffctx own = ctx;
    if (ctx.matches(header, "MM", 2)) {
        own.bigendian = 1;
    } else if (ctx.matches(header, "II", 2)) {
        own.bigendian = 0;
    } else {
        exifwarn("invalid Nikon TIFF header");
        return {};
    }
    own.movebase(header);
    std::optional<uint32_t> magic = own.get2(2);
    std::optional<uint32_t> first = own.get4(4);
    if (!magic || *magic != 42 || !first) {
        exifwarn("invalid Nikon TIFF header");
        return {};
    }
    ctx = own;
    return readoneifd(*first, nikon_tags1, ctx);
}

}  // namespace

std::vector<ifdrec> nikon_ifd(uint32_t offset, uint32_t, tiffctx &ctx) {
    if (!ctx.matches(offset, "Nikon\0", 6)) return readoneifd(offset, nikon_tags1, ctx);
    // A note cut before its version has none of the three.
    std::optional<uint32_t> version;
    if (const unsigned char *p = ctx.at(uint64_t{offset} + 6, 2)) version = exif2byte(p, 1);
    if (version == 0x0200 || version == 0x0210) return readownheader(uint64_t{offset} + 10, ctx);
    if (version != 0x0100) {
        exifwarn("Nikon maker note version not supported");
        return {};
    }
    return readoneifd(uint64_t{offset} + 8, nikon_tags0, ctx);
}

namespace {

// ---------------------------------------------------------------------------
// Formatting helpers.

// Types whose elements are single bytes: their value field holds the stored
// bytes in file order whatever the note's byte order.
bool onebyte(uint16_t type) {
    return type == TIFF_BYTE || type == TIFF_ASCII || type == TIFF_SBYTE || type == TIFF_UNDEFINED;
}

// The value's leading byte: the first stored byte for one-byte types, the
// most significant byte of the number otherwise.
unsigned leadbyte(const proprec &prop, const propset &ps) {
    if (onebyte(prop.ftype)) return fieldbytes(prop, ps.mkrtiff.bigendian)[0];
    return prop.rawval >> 24;
}

struct ratio {
    uint32_t n, d;
};

// Quotient of a rational; 0/0 counts as 0, as the standard values do.
double quotient(uint32_t n, uint32_t d) {
    return n == 0 && d == 0 ? 0.0 : static_cast<double>(n) / static_cast<double>(d);
}
double quotient(const ratio &r) { return quotient(r.n, r.d); }

bool infinite(const ratio &r) { return r.n != 0 && r.d == 0; }

// The first rational of a property decoded as one of this type: it has the
// generic text, which it gets only when its numbers lie inside the data.
std::optional<ratio> ratioof(const proprec &prop, const propset &ps, uint16_t type) {
    if (prop.ftype != type || !prop.text) return std::nullopt;
    std::optional<uint32_t> n = ps.mkrtiff.get4(prop.rawval);
    std::optional<uint32_t> d = ps.mkrtiff.get4(uint64_t{prop.rawval} + 4);
    if (!n || !d) return std::nullopt;
    return ratio{*n, *d};
}

void verbosetext(proprec &prop, const char *text) {
    prop.text = text;
    prop.level = LEVEL_VERBOSE;
}

// ---------------------------------------------------------------------------
// The version 1.00 tag set.

void digizoom0(proprec &prop, const propset &ps) {
    std::optional<ratio> r = ratioof(prop, ps, TIFF_RATIONAL);
    // A zoom over zero keeps its generic text ("Infinite").
    if (!r || infinite(*r)) return;
    if (r->n == 0)
        verbosetext(prop, "None");
    else
        settextf(prop, TEXTSIZE, "x%.1f", quotient(*r));
}

void nikon_prop0(proprec &prop, propset &ps) {
    if (prop.tagnum == 0x000A) digizoom0(prop, ps);
}

// ---------------------------------------------------------------------------
// The version 2.00/2.10 tag set.

// Decimal number written by two characters (blanks and a sign allowed).
int twodigits(const unsigned char *p) {
    char s[3] = {static_cast<char>(p[0]), static_cast<char>(p[1]), 0};
    return atoi(s);
}

// Written as digit characters ("0210") or, by some compact cameras, as
// binary bytes (00 02 00 00).
void versiontext(proprec &prop, const propset &ps) {
    auto b = fieldbytes(prop, ps.mkrtiff.bigendian);
    int major, minor;
    if (onebyte(prop.ftype) && b[0] < 0x20) {
        major = 10 * b[0] + b[1];
        minor = 10 * b[2] + b[3];
    } else {
        major = twodigits(b.data());
        minor = twodigits(b.data() + 2);
    }
    settextf(prop, 7, "%d.%d", major, minor);
}

// The second of two SHORTs: the upper half of the number in little-endian
// notes, the lower half in big-endian ones.
void isotext(proprec &prop, const propset &ps) {
    const uint32_t v = ps.mkrtiff.bigendian == 1 ? prop.rawval & 0xFFFF : prop.rawval >> 16;
    settextf(prop, TEXTSIZE, "%d", static_cast<int>(v));
    if (v == 0) prop.level = LEVEL_VERBOSE;
}

// Sixths of an EV in a signed byte.
void flashcomptext(proprec &prop, const propset &ps) {
    const int b = static_cast<signed char>(leadbyte(prop, ps));
    settextf(prop, 9, "%.1f EV", b / 6.0);
}

void aebracktext(proprec &prop, const propset &ps) {
    std::optional<ratio> r = ratioof(prop, ps, TIFF_SRATIONAL);
    if (!r) return;
    const int32_t n = static_cast<int32_t>(r->n), d = static_cast<int32_t>(r->d);
    if (n != 0 && d == 0) {
        verbosetext(prop, "n/a");
        return;
    }
    settextf(prop, TEXTSIZE, "%.1f EV", d == 0 ? 0.0 : static_cast<double>(n) / d);
}

bool same(const ratio &a, const ratio &b) { return a.n == b.n && a.d == b.d; }

void lensrangetext(proprec &prop, const propset &ps) {
    // The four rationals must all be stored, and all inside the data.
    const unsigned char *p =
        prop.count < 4 ? nullptr : ps.mkrtiff.at(prop.rawval, 8 * uint64_t{prop.count});
    if (!p) return;
    ratio f[4];
    for (int i = 0; i < 4; i++) {
        f[i] = {exif4byte(p + 8 * i, ps.mkrtiff.bigendian),
                exif4byte(p + 8 * i + 4, ps.mkrtiff.bigendian)};
        if (infinite(f[i])) {
            verbosetext(prop, "n/a");
            return;
        }
    }
    const double q1 = quotient(f[0]), q2 = quotient(f[1]), q3 = quotient(f[2]),
                 q4 = quotient(f[3]);
    if (same(f[0], f[1])) {
        if (same(f[2], f[3]))
            settextf(prop, TEXTSIZE, "%.1f mm; f/%.1f", q1, q3);
        else
            settextf(prop, TEXTSIZE, "%.1f mm; f/%.1f - f/%.1f", q1, q3, q4);
    } else {
        if (same(f[2], f[3]))
            settextf(prop, TEXTSIZE, "%.1f - %.1f mm; f/%.1f", q1, q2, q3);
        else
            settextf(prop, TEXTSIZE, "%.1f - %.1f mm; f/%.1f - f/%.1f", q1, q2, q3, q4);
    }
}

void focusdisttext(proprec &prop, const propset &ps) {
    std::optional<ratio> r = ratioof(prop, ps, TIFF_RATIONAL);
    if (!r) return;
    if (r->n == r->d || infinite(*r))
        verbosetext(prop, "n/a");
    else
        settextf(prop, TEXTSIZE, "x%.1f m", quotient(*r));
}

void digizoomtext(proprec &prop, const propset &ps) {
    std::optional<ratio> r = ratioof(prop, ps, TIFF_RATIONAL);
    if (!r) return;
    if (r->n == r->d || r->n == 0 || r->d == 0)
        verbosetext(prop, "None");
    else
        settextf(prop, TEXTSIZE, "x%.1f", quotient(*r));
}

// A flash byte is found by its first stored byte, which the table lookup by
// the number's low half misses in big-endian notes.
void flashusedtext(proprec &prop, const propset &ps) {
    if (onebyte(prop.ftype)) settabletext(prop, descrof(nikon_flash, leadbyte(prop, ps)));
}

// The auto-focus point is one position, or an area mode with positions.
void setafposition(proprec &prop, unsigned pos) {
    if (prop.text) printf("err, hello?  overwriting?\n");
    settabletext(prop, descrof(nikon_afpos, pos));
}

// Stored bytes: the area mode, the selected point and a mask of the points
// in focus.
void autofocusbytes(proprec &prop, const propset &ps) {
    auto b = fieldbytes(prop, ps.mkrtiff.bigendian);
    if (b[0] == 0 && b[2] == 0 && b[3] == 0) {
        setafposition(prop, b[1]);
        return;
    }
    settextf(prop, AFTEXTSIZE, "%s, %s", descrof(nikon_afmode, b[0]), descrof(nikon_afpos, b[1]));
}

// A number: its bytes from the most significant are mode, selected point,
// position and focused point.
void autofocusnumber(proprec &prop) {
    const unsigned w = prop.rawval >> 24, x = (prop.rawval >> 16) & 0xFF,
                   y = (prop.rawval >> 8) & 0xFF, z = prop.rawval & 0xFF;
    if (w == 0 && x == 0 && z == 0) {
        setafposition(prop, y);
        return;
    }
    const char *mode = descrof(nikon_afmode, w), *focused = descrof(nikon_afpos, z);
    if (x == z)
        settextf(prop, AFTEXTSIZE, "%s, %s", mode, focused);
    else
        settextf(prop, AFTEXTSIZE, "%s, %s Selected, %s Focused", mode, descrof(nikon_afpos, x),
                 focused);
}

void autofocustext(proprec &prop, const propset &ps) {
    if (onebyte(prop.ftype))
        autofocusbytes(prop, ps);
    else
        autofocusnumber(prop);
}

const char *bracketing(uint32_t v) {
    if (v & 0x40) return v & 0x10 ? "On, White Balance" : "Off, White Balance";
    return v & 0x10 ? "On" : "Off";
}

void shoottext(proprec &prop, const propset &ps) {
    uint32_t v = prop.rawval;
    if (onebyte(prop.ftype))
        v = leadbyte(prop, ps);
    else if (prop.ftype == TIFF_SHORT)
        v = prop.rawval & 0xFFFF;
    prop.rawval = v;
    settextf(prop, SHOOTTEXTSIZE, "%s/%s", descrof(nikon_shoot, v & 3), bracketing(v));
}

bool begins(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

void colormodetext(proprec &prop) {
    if (!prop.text) return;
    if (begins(*prop.text, "MODE1a"))
        prop.text = "Portrait sRGB";
    else if (begins(*prop.text, "MODE2"))
        prop.text = "Adobe RGB";
    else if (begins(*prop.text, "MODE3a"))
        prop.text = "Landscape sRGB";
}

void saturationtext(proprec &prop) {
    if (prop.rawval == 0) {
        prop.text = "Normal";
    } else if (prop.rawval == 0xFFFFFFFD) {
        prop.text = "Black & White";
    } else {
        prop.level = LEVEL_VERBOSE;
        return;
    }
    prop.overrides = TAG_SATURATION;
}

void serialtext(proprec &prop) {
    if (!prop.text) return;
    std::string &s = *prop.text;
    if (begins(s, "NO= ")) s.erase(0, 4);
    const size_t first = s.find_first_not_of(' ');
    if (first != std::string::npos) s.erase(0, first);
}

void nikon_prop1(proprec &prop, propset &ps) {
    switch (prop.tagnum) {
    case 0x0001:
        versiontext(prop, ps);
        break;
    case 0x0002:
    case 0x0013:
        isotext(prop, ps);
        break;
    case 0x0005:
        prop.overrides = TAG_WHITEBALANCE;
        break;
    case 0x0012:
    case 0x0018:
        flashcomptext(prop, ps);
        break;
    case 0x0019:
        aebracktext(prop, ps);
        break;
    case 0x0083:
        settabletext(prop, descrof(nikon_lenstype, leadbyte(prop, ps)));
        break;
    case 0x0084:
        lensrangetext(prop, ps);
        break;
    case 0x0085:
        focusdisttext(prop, ps);
        break;
    case 0x0086:
        digizoomtext(prop, ps);
        break;
    case 0x0087:
        flashusedtext(prop, ps);
        break;
    case 0x0088:
        autofocustext(prop, ps);
        break;
    case 0x0089:
        shoottext(prop, ps);
        break;
    case 0x008D:
        colormodetext(prop);
        break;
    case 0x0094:
        saturationtext(prop);
        break;
    case 0x00A0:
        serialtext(prop);
        break;
    case 0x00AA:
        prop.overrides = TAG_SATURATION;
        break;
    default:
        break;
    }
}

}  // namespace

void nikon_prop(proprec &prop, propset &ps) {
    const tagdef *row = findtag(prop.table, prop.tagnum);
    if (row->type && row->type != prop.ftype) exifwarn2("field type mismatch", prop.name);
    if (row->count && row->count != prop.count) exifwarn2("field count mismatch", prop.name);
    if (prop.table == nikon_tags0)
        nikon_prop0(prop, ps);
    else if (prop.table == nikon_tags1)
        nikon_prop1(prop, ps);
}
