// Nikon maker notes: the three layouts (the version 1.00 note after its
// "Nikon" prefix, the version 2.00/2.10 note with a TIFF header of its own,
// the plain IFD), their two tag tables and the formatter of their values.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exif.h"
#include "makerutil.h"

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

constexpr valdesc nikon_colorspace[] = {
    {1, "sRGB"},
    {2, "Adobe RGB"},
    {4, "BT.2100"},
    {-1, "Unknown"},
};

constexpr valdesc nikon_vr[] = {
    {0, "n/a"},
    {1, "On"},
    {2, "Off"},
    {-1, "Unknown"},
};

constexpr valdesc nikon_adl[] = {
    {0, "Off"},
    {1, "Low"},
    {3, "Normal"},
    {5, "High"},
    {7, "Extra High"},
    {8, "Extra High 1"},
    {9, "Extra High 2"},
    {10, "Extra High 3"},
    {11, "Extra High 4"},
    {65535, "Auto"},
    {-1, "Unknown"},
};

constexpr valdesc nikon_hiso[] = {
    {0, "Off"},
    {1, "Minimal"},
    {2, "Low"},
    {3, "Medium Low"},
    {4, "Normal"},
    {5, "Medium High"},
    {6, "High"},
    {-1, "Unknown"},
};

constexpr valdesc nikon_afmethod[] = {
    {0, "Phase Detect"},
    {1, "Contrast Detect"},
    {2, "Hybrid"},
    {-1, "Unknown"},
};

// The AF area modes of the phase-detect system, and of the contrast-detect
// one; the codes from 128 up are the same in both.
constexpr valdesc nikon_afarea_pd[] = {
    {0, "Single Area"},
    {1, "Dynamic Area"},
    {2, "Dynamic Area (closest subject)"},
    {3, "Group Dynamic"},
    {4, "Dynamic Area (9 points)"},
    {5, "Dynamic Area (21 points)"},
    {6, "Dynamic Area (51 points)"},
    {7, "Dynamic Area (51 points, 3D-tracking)"},
    {8, "Auto-area"},
    {9, "Dynamic Area (3D-tracking)"},
    {10, "Single Area (wide)"},
    {11, "Dynamic Area (wide)"},
    {12, "Dynamic Area (wide, 3D-tracking)"},
    {13, "Group Area"},
    {14, "Dynamic Area (25 points)"},
    {15, "Dynamic Area (72 points)"},
    {16, "Group Area (HL)"},
    {17, "Group Area (VL)"},
    {18, "Dynamic Area (49 points)"},
    {128, "Single"},
    {129, "Auto (41 points)"},
    {130, "Subject Tracking (41 points)"},
    {131, "Face Priority (41 points)"},
    {192, "Pinpoint"},
    {193, "Single"},
    {194, "Dynamic"},
    {195, "Wide (S)"},
    {196, "Wide (L)"},
    {197, "Auto"},
    {-1, "Unknown"},
};

constexpr valdesc nikon_afarea_cd[] = {
    {0, "Contrast-detect"},
    {1, "Contrast-detect (normal area)"},
    {2, "Contrast-detect (wide area)"},
    {3, "Contrast-detect (face priority)"},
    {4, "Contrast-detect (subject tracking)"},
    {128, "Single"},
    {129, "Auto (41 points)"},
    {130, "Subject Tracking (41 points)"},
    {131, "Face Priority (41 points)"},
    {192, "Pinpoint"},
    {193, "Single"},
    {194, "Dynamic"},
    {195, "Wide (S)"},
    {196, "Wide (L)"},
    {197, "Auto"},
    {-1, "Unknown"},
};

// The AF points of the three grids, by point number; point 1 is the centre
// of each.
constexpr valdesc nikon_af11[] = {
    {1, "Center"},
    {2, "Top"},
    {3, "Bottom"},
    {4, "Mid-left"},
    {5, "Upper-left"},
    {6, "Lower-left"},
    {7, "Far Left"},
    {8, "Mid-right"},
    {9, "Upper-right"},
    {10, "Lower-right"},
    {11, "Far Right"},
    {-1, "Unknown"},
};

constexpr valdesc nikon_af51[] = {
    {1, "C6 (Center)"},
    {2, "B6"},
    {3, "A5"},
    {4, "D6"},
    {5, "E5"},
    {6, "C7"},
    {7, "B7"},
    {8, "A6"},
    {9, "D7"},
    {10, "E6"},
    {11, "C5"},
    {12, "B5"},
    {13, "A4"},
    {14, "D5"},
    {15, "E4"},
    {16, "C8"},
    {17, "B8"},
    {18, "A7"},
    {19, "D8"},
    {20, "E7"},
    {21, "C9"},
    {22, "B9"},
    {23, "A8"},
    {24, "D9"},
    {25, "E8"},
    {26, "C10"},
    {27, "B10"},
    {28, "A9"},
    {29, "D10"},
    {30, "E9"},
    {31, "C11"},
    {32, "B11"},
    {33, "D11"},
    {34, "C4"},
    {35, "B4"},
    {36, "A3"},
    {37, "D4"},
    {38, "E3"},
    {39, "C3"},
    {40, "B3"},
    {41, "A2"},
    {42, "D3"},
    {43, "E2"},
    {44, "C2"},
    {45, "B2"},
    {46, "A1"},
    {47, "D2"},
    {48, "E1"},
    {49, "C1"},
    {50, "B1"},
    {51, "D1"},
    {-1, "Unknown"},
};

constexpr valdesc nikon_af39[] = {
    {1, "C6 (Center)"},
    {2, "B6"},
    {3, "A2"},
    {4, "D6"},
    {5, "E2"},
    {6, "C7"},
    {7, "B7"},
    {8, "A3"},
    {9, "D7"},
    {10, "E3"},
    {11, "C5"},
    {12, "B5"},
    {13, "A1"},
    {14, "D5"},
    {15, "E1"},
    {16, "C8"},
    {17, "B8"},
    {18, "D8"},
    {19, "C9"},
    {20, "B9"},
    {21, "D9"},
    {22, "C10"},
    {23, "B10"},
    {24, "D10"},
    {25, "C11"},
    {26, "B11"},
    {27, "D11"},
    {28, "C4"},
    {29, "B4"},
    {30, "D4"},
    {31, "C3"},
    {32, "B3"},
    {33, "D3"},
    {34, "C2"},
    {35, "B2"},
    {36, "D2"},
    {37, "C1"},
    {38, "B1"},
    {39, "D1"},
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
    {0x001D, TIFF_ASCII, 0, LEVEL_CAMERA, "NikonSerial2", "Serial Number", nullptr},
    {0x001E, TIFF_SHORT, 1, LEVEL_VERBOSE, "NikonColorSpace", "Color Space", nikon_colorspace},
    {0x001F, TIFF_UNDEFINED, 0, LEVEL_IMAGE, "NikonVRInfo", "Vibration Reduction", nullptr},
    {0x0022, TIFF_SHORT, 1, LEVEL_IMAGE, "NikonADLighting", "Active D-Lighting", nikon_adl},
    {0x0023, TIFF_UNDEFINED, 0, LEVEL_IMAGE, "NikonPictControl", "Picture Control", nullptr},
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
    {0x0098, TIFF_UNDEFINED, 0, LEVEL_UNKNOWN, "NikonLensData", "Lens Data", nullptr},
    {0x00A0, TIFF_ASCII, 0, LEVEL_CAMERA, "NikonSerial", "Serial Number", nullptr},
    {0x00A7, TIFF_LONG, 1, LEVEL_IMAGE, "NikonAcuations", "Camera Actuations", nullptr},
    {0x00A9, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonImageOpt", "Image Optimization", nullptr},
    {0x00AA, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonSaturate2", "Saturation 2", nullptr},
    {0x00AB, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonDigiProg", "Digital Vari-Program", nullptr},
    {0x00AC, TIFF_ASCII, 0, LEVEL_IMAGE, "NikonImageStab", "Image Stabilization", nullptr},
    {0x00B1, TIFF_SHORT, 1, LEVEL_IMAGE, "NikonHighISONR", "High ISO Noise Reduction",
     nikon_hiso},
    {0x00B7, TIFF_UNDEFINED, 0, LEVEL_UNKNOWN, "NikonAFInfo2", "AF Info", nullptr},
    // COOLPIX P bodies store the Picture Control record here.
    {0x00BD, TIFF_UNDEFINED, 0, LEVEL_IMAGE, "NikonPictControl", "Picture Control", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "Unknown", "Nikon Unknown", nullptr},
};

constexpr uint16_t TAG_WHITEBALANCE = 0xA403;
constexpr uint16_t TAG_SATURATION = 0xA409;
constexpr uint16_t TAG_BODYSERIAL = 0xA431;
constexpr uint16_t TAG_LENSSPEC = 0xA432;

// Texts of the formatter hold at most 30 characters unless a rule says
// otherwise.
constexpr size_t TEXTSIZE = 31;
// The auto-focus text names a mode and up to two positions; it has room for
// the longest of them (50 characters).
constexpr size_t AFTEXTSIZE = 51;
// The shooting and bracketing text has room for its longest form, "Remote
// Timer/Off, White Balance" (31 characters).
constexpr size_t SHOOTTEXTSIZE = 32;

// Records of later bodies begin with a version of four digit characters.
constexpr size_t VERSIONSIZE = 4;
// A Picture Control name, and its base's name after it, take 20 bytes each;
// the name follows the version, or from version "03" four bytes more.
constexpr size_t PICTNAMESIZE = 20;
constexpr size_t PICTNAMEAT = 4;
constexpr size_t PICTNAMEAT3 = 8;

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

// True when it wrote a range; "n/a" and the generic text of a shorter
// value are none.
bool lensrangetext(proprec &prop, const propset &ps) {
    // The four rationals must all be stored, and all inside the data.
    const unsigned char *p =
        prop.count < 4 ? nullptr : ps.mkrtiff.at(prop.rawval, 8 * uint64_t{prop.count});
    if (!p) return false;
    ratio f[4];
    for (int i = 0; i < 4; i++) {
        f[i] = {exif4byte(p + 8 * i, ps.mkrtiff.bigendian),
                exif4byte(p + 8 * i + 4, ps.mkrtiff.bigendian)};
        if (infinite(f[i])) {
            verbosetext(prop, "n/a");
            return false;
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
    return true;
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
    if (prop.text) putout("err, hello?  overwriting?\n");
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

// The record a property stores as bytes, of at least `need` bytes: its
// `count` bytes at rawval, or null when it is shorter, is stored with wider
// elements, or does not lie wholly inside the data.  Every record is longer
// than a value field, so it is never held in one.
const unsigned char *recordof(const proprec &prop, const propset &ps, uint32_t need) {
    if (!onebyte(prop.ftype) || prop.count < need || prop.count <= 4) return nullptr;
    return ps.mkrtiff.at(prop.rawval, prop.count);
}

bool hasversion(const unsigned char *r) {
    for (size_t i = 0; i < VERSIONSIZE; i++)
        if (r[i] < '0' || r[i] > '9') return false;
    return true;
}

bool isversion(const unsigned char *r, const char *version) {
    return memcmp(r, version, VERSIONSIZE) == 0;
}

// The row's text, or none when the value is not listed.
const char *listed(const valdesc *table, uint32_t value) {
    for (; table->value != -1; table++)
        if (static_cast<uint32_t>(table->value) == value) return table->descr;
    return nullptr;
}

proprec &newchild(propset &ps, proprec &parent, const char *name, const char *descr,
                  uint16_t level, uint32_t value) {
    proprec &child = childprop(ps, parent);
    child.name = name;
    child.descr = descr;
    child.level = level;
    child.rawval = value;
    return child;
}

// Vibration reduction: the byte after the version.
void vrinfotext(proprec &prop, const propset &ps) {
    const unsigned char *r = recordof(prop, ps, VERSIONSIZE + 1);
    if (!r || !hasversion(r)) {
        unsupported(prop);
        return;
    }
    settabletext(prop, descrof(nikon_vr, r[VERSIONSIZE]));
}

// The Picture Control's name is the property's text, printed as stored;
// the name of the one it was made from is a child.
void pictcontroltext(proprec &prop, propset &ps) {
    const unsigned char *r = recordof(prop, ps, PICTNAMEAT + PICTNAMESIZE);
    if (!r || !hasversion(r)) {
        unsupported(prop);
        return;
    }
    const size_t name = r[0] == '0' && r[1] == '3' ? PICTNAMEAT3 : PICTNAMEAT;
    if (prop.count < name + PICTNAMESIZE) {
        unsupported(prop);
        return;
    }
    prop.text = storedtext(r + name, PICTNAMESIZE);
    if (prop.text->empty()) prop.level = LEVEL_VERBOSE;
    if (prop.count < name + 2 * PICTNAMESIZE) return;
    std::string base = storedtext(r + name + PICTNAMESIZE, PICTNAMESIZE);
    if (!base.empty())
        newchild(ps, prop, "NikonPictBase", "Picture Control Base", LEVEL_VERBOSE, 0).text =
            base;
}

// Version "0101" alone stores the focus distance plainly, in byte 9: 40
// steps a decade from a centimetre, 0 for infinity.  Later versions are
// enciphered.
void lensdatatext(proprec &prop, propset &ps) {
    const unsigned char *r = recordof(prop, ps, 10);
    if (!r || !isversion(r, "0101")) return;
    const unsigned v = r[9];
    proprec &focus = newchild(ps, prop, "NikonLensFocus", "Lens Focus Distance", LEVEL_IMAGE, v);
    if (v == 0)
        focus.text = "inf";
    else
        settextf(focus, TEXTSIZE, "%.2f m", 0.01 * std::pow(10.0, v / 40.0));
}

const valdesc *afpointgrid(unsigned grid) {
    switch (grid) {
    case 1: return nikon_af51;
    case 2: return nikon_af11;
    case 3: return nikon_af39;
    default: return nullptr;
    }
}

// Version "0100": the detection method (byte 4), the area mode (byte 5),
// and the primary point (byte 7) in the grid that byte 6 names.
void afinfotext(proprec &prop, propset &ps) {
    const unsigned char *r = recordof(prop, ps, 8);
    if (!r || !isversion(r, "0100")) return;
    const unsigned method = r[4], area = r[5], grid = r[6], point = r[7];

    // Made last first: each child goes straight after the record.
    proprec &primary =
        newchild(ps, prop, "NikonAFPrimary", "Primary AF Point", LEVEL_IMAGE, point);
    const valdesc *points = afpointgrid(grid);
    if (point == 0 || grid == 0)
        primary.text = "(none)";
    else
        settabletext(primary, points ? descrof(points, point) : "Unknown");

    proprec &mode = newchild(ps, prop, "NikonAFArea", "AF Area Mode", LEVEL_IMAGE, area);
    if (const char *t = listed(method == 0 ? nikon_afarea_pd : nikon_afarea_cd, area))
        settabletext(mode, t);
    else
        settextf(mode, TEXTSIZE, "Unknown (%u)", area);

    settabletext(newchild(ps, prop, "NikonAFMethod", "AF Detection Method", LEVEL_IMAGE, method),
                 descrof(nikon_afmethod, method));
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
    case 0x001D:
        if (!prop.text) unsupported(prop);
        supersedeunlessblank(prop, TAG_BODYSERIAL);
        break;
    case 0x001F:
        vrinfotext(prop, ps);
        break;
    case 0x0023:
    case 0x00BD:
        pictcontroltext(prop, ps);
        break;
    case 0x0083:
        settabletext(prop, descrof(nikon_lenstype, leadbyte(prop, ps)));
        break;
    case 0x0084:
        if (lensrangetext(prop, ps)) prop.overrides = TAG_LENSSPEC;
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
    case 0x0098:
        lensdatatext(prop, ps);
        break;
    case 0x00A0:
        serialtext(prop);
        supersedeunlessblank(prop, TAG_BODYSERIAL);
        break;
    case 0x00AA:
        prop.overrides = TAG_SATURATION;
        break;
    case 0x00AC:
        if (!prop.text) unsupported(prop);
        break;
    case 0x00B7:
        afinfotext(prop, ps);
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
