// The Apple maker note: "Apple iOS", a NUL, a two-byte version and a
// byte-order mark, then one IFD at +14 in that order whose value offsets
// count from the note's first byte.  Editors that drop entries without
// fixing the offsets leave the values later than their offsets say; the
// reader re-bases such notes.
#include <array>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "exif.h"

namespace {

// ---------------------------------------------------------------------------
// Value tables.

constexpr valdesc apple_yesno[] = {
    {0, "No"},
    {1, "Yes"},
    {-1, "Unknown"},
};

constexpr valdesc apple_hdr[] = {
    {3, "HDR Image"},
    {4, "Original Image"},
    {-1, "Unknown"},
};

constexpr valdesc apple_capture[] = {
    {1, "ProRAW"},
    {2, "Portrait"},
    {10, "Photo"},
    {11, "Manual Focus"},
    {12, "Scene"},
    {-1, "Unknown"},
};

constexpr valdesc apple_camera[] = {
    {0, "Back Wide Angle"},
    {1, "Back Normal"},
    {6, "Front"},
    {-1, "Unknown"},
};

// ---------------------------------------------------------------------------
// Tag table.  Type and count are informative: maker IFDs are not checked.

constexpr tagdef apple_tags[] = {
    {0x0001, TIFF_SLONG, 1, LEVEL_VERBOSE, "AppleVersion", "Apple Note Version", nullptr},
    {0x0002, TIFF_UNDEFINED, 0, LEVEL_UNKNOWN, "AppleAEMatrix", "AE Matrix", nullptr},
    {0x0003, TIFF_UNDEFINED, 0, LEVEL_UNKNOWN, "AppleRunTime", "Run Time", nullptr},
    {0x0004, TIFF_SLONG, 1, LEVEL_VERBOSE, "AppleAEStable", "AE Stable", apple_yesno},
    {0x0005, TIFF_SLONG, 1, LEVEL_VERBOSE, "AppleAETarget", "AE Target", nullptr},
    {0x0006, TIFF_SLONG, 1, LEVEL_VERBOSE, "AppleAEAverage", "AE Average", nullptr},
    {0x0007, TIFF_SLONG, 1, LEVEL_VERBOSE, "AppleAFStable", "AF Stable", apple_yesno},
    {0x0008, TIFF_SRATIONAL, 3, LEVEL_IMAGE, "AppleAccel", "Acceleration Vector", nullptr},
    {0x000A, TIFF_SLONG, 1, LEVEL_IMAGE, "AppleHDRType", "HDR Image Type", apple_hdr},
    {0x000B, TIFF_ASCII, 0, LEVEL_IMAGE, "AppleBurstUUID", "Burst ID", nullptr},
    {0x000C, TIFF_SRATIONAL, 2, LEVEL_IMAGE, "AppleFocusRange", "Focus Distance Range", nullptr},
    {0x000F, TIFF_SLONG, 1, LEVEL_VERBOSE, "AppleOISMode", "Stabilization Mode", nullptr},
    {0x0011, TIFF_ASCII, 0, LEVEL_IMAGE, "AppleContentID", "Content Identifier", nullptr},
    {0x0014, TIFF_SLONG, 1, LEVEL_IMAGE, "AppleCaptureType", "Image Capture Type", apple_capture},
    {0x0015, TIFF_ASCII, 0, LEVEL_VERBOSE, "AppleGroupID", "Image Group ID", nullptr},
    {0x0017, TIFF_SLONG, 1, LEVEL_VERBOSE, "AppleLiveIndex", "Live Photo Video Index", nullptr},
    {0x001D, TIFF_SRATIONAL, 1, LEVEL_VERBOSE, "AppleLumNoise", "Luminance Noise Amplitude",
     nullptr},
    {0x0021, TIFF_SRATIONAL, 1, LEVEL_VERBOSE, "AppleHDRHeadroom", "HDR Headroom", nullptr},
    {0x0027, TIFF_SRATIONAL, 1, LEVEL_VERBOSE, "AppleSNR", "Signal to Noise Ratio", nullptr},
    {0x002B, TIFF_ASCII, 0, LEVEL_VERBOSE, "ApplePhotoID", "Photo Identifier", nullptr},
    {0x002D, TIFF_SLONG, 1, LEVEL_IMAGE, "AppleColorTemp", "Color Temperature", nullptr},
    {0x002E, TIFF_SLONG, 1, LEVEL_CAMERA, "AppleCameraType", "Camera Type", apple_camera},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "AppleUnknown", "Apple Unknown", nullptr},
};

constexpr uint16_t TAG_ACCEL = 0x0008;
constexpr uint16_t TAG_HDRTYPE = 0x000A;
constexpr uint16_t TAG_FOCUSRANGE = 0x000C;
constexpr uint16_t TAG_CAPTURETYPE = 0x0014;
constexpr uint16_t TAG_LUMNOISE = 0x001D;
constexpr uint16_t TAG_HDRHEADROOM = 0x0021;
constexpr uint16_t TAG_SNR = 0x0027;
constexpr uint16_t TAG_COLORTEMP = 0x002D;
constexpr uint16_t TAG_CAMERATYPE = 0x002E;

// "Apple iOS" and a NUL, the version (not compared), the byte-order mark.
constexpr unsigned char apple_sig[] = {'A', 'p', 'p', 'l', 'e', ' ', 'i', 'O', 'S', 0};
constexpr uint32_t apple_orderpos = 12;
constexpr uint32_t apple_ifdpos = 14;

// Room for the longest texts: three quotients of 32-bit numbers with three
// decimals (15 characters each) and their labels; two with two decimals.
constexpr size_t ACCELSIZE = 64;
constexpr size_t RANGESIZE = 48;
constexpr size_t TEXTSIZE = 32;

// ---------------------------------------------------------------------------
// Reading the note.

// Bytes of one element of the type, or 0 for a type that is not listed.
uint64_t typesize(uint16_t type) {
    const fieldtype *t = ftypes;
    while (t->type != 0 && t->type != type) t++;
    return static_cast<uint64_t>(t->size);
}

// The smallest value offset among the entries whose value does not fit in
// the four-byte field, or none when every value fits.
std::optional<uint32_t> firstoutside(const ifdrec &ifd) {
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

// In a regular note the first outside value starts right after the IFD and
// its next-IFD link.  One that starts earlier would overlap the entries: the
// values were left where they were while entries before them went, so
// offsets count from that many bytes later.
void rebase(ifdrec &ifd, tiffctx &ctx) {
    const uint32_t end = apple_ifdpos + 2 + 12 * uint32_t{ifd.numentries} + 4;
    std::optional<uint32_t> first = firstoutside(ifd);
    if (!first || *first >= end) return;
    const uint32_t shift = end - *first;
    // A base past the data, possible only when the next-IFD link is cut
    // off, leaves every outside value unreadable, as a cut note should.
    ifd.tiff.movebase(shift);
    ctx.movebase(shift);
    char detail[12];
    snprintf(detail, sizeof detail, "%" PRIu32, shift);
    exifwarn2("Apple maker note offsets adjusted", detail);
}

// ---------------------------------------------------------------------------
// Formatting helpers.

struct sratio {
    int32_t n, d;
};

// The count signed rationals at the value's offset, when they all lie in the
// data and none has a zero denominator.
template <size_t N>
std::optional<std::array<sratio, N>> srationals(const proprec &prop, const propset &ps) {
    if (prop.ftype != TIFF_SRATIONAL || prop.count != N) return std::nullopt;
    const unsigned char *p = ps.mkrtiff.at(prop.rawval, 8 * N);
    if (!p) return std::nullopt;
    std::array<sratio, N> v;
    for (size_t i = 0; i < N; i++) {
        v[i] = {exif4sbyte(p + 8 * i, ps.mkrtiff.bigendian),
                exif4sbyte(p + 8 * i + 4, ps.mkrtiff.bigendian)};
        if (v[i].d == 0) return std::nullopt;
    }
    return v;
}

double quotient(const sratio &r) { return static_cast<double>(r.n) / r.d; }

// Three quotients in g along the phone's axes.
void acceltext(proprec &prop, const propset &ps) {
    std::optional<std::array<sratio, 3>> v = srationals<3>(prop, ps);
    if (!v) return;
    settextf(prop, ACCELSIZE, "X %.3f, Y %.3f, Z %.3f g", quotient((*v)[0]), quotient((*v)[1]),
             quotient((*v)[2]));
}

// Near and far ends in metres, whatever order they are stored in.
void focusrangetext(proprec &prop, const propset &ps) {
    std::optional<std::array<sratio, 2>> v = srationals<2>(prop, ps);
    if (!v) return;
    double a = quotient((*v)[0]), b = quotient((*v)[1]);
    if (b < a) std::swap(a, b);
    settextf(prop, RANGESIZE, "%.2f - %.2f m", a, b);
}

// A rational that has its generic text, with four decimals; signed or not
// as stored.
void fourplaces(proprec &prop, const propset &ps) {
    if ((prop.ftype != TIFF_RATIONAL && prop.ftype != TIFF_SRATIONAL) || !prop.text) return;
    std::optional<uint32_t> n = ps.mkrtiff.get4(prop.rawval);
    std::optional<uint32_t> d = ps.mkrtiff.get4(uint64_t{prop.rawval} + 4);
    if (!n || !d || *d == 0) return;
    const double q = prop.ftype == TIFF_SRATIONAL
                         ? static_cast<double>(static_cast<int32_t>(*n)) / static_cast<int32_t>(*d)
                         : static_cast<double>(*n) / *d;
    settextf(prop, TEXTSIZE, "%.4f", q);
}

// True when a row other than the end row has the value, as decoding keys it.
bool listed(const valdesc *table, uint32_t rawval) {
    const int32_t key = static_cast<int32_t>(rawval & 0xFFFF);
    for (const valdesc *row = table; row->value != -1; row++)
        if (row->value == key) return true;
    return false;
}

// Codes not in the table read as their number rather than "Unknown".
void numberunlisted(proprec &prop, const valdesc *table) {
    if (!listed(table, prop.rawval))
        settextf(prop, TEXTSIZE, "%" PRId32, static_cast<int32_t>(prop.rawval));
}

// The temperature, when the value is the plain number the listing would
// print.
void colortemptext(proprec &prop) {
    if (prop.text) return;
    settextf(prop, TEXTSIZE, "%" PRId32 " K", static_cast<int32_t>(prop.rawval));
}

}  // namespace

std::vector<ifdrec> apple_ifd(uint32_t offset, uint32_t, tiffctx &ctx) {
    const uint64_t order = uint64_t{offset} + apple_orderpos;
    const bool big = ctx.matches(order, "MM", 2);
    if (!ctx.matches(offset, apple_sig, sizeof apple_sig) || (!big && !ctx.matches(order, "II", 2))) {
        exifwarn("Apple maker note version not supported");
        return {};
    }
    ctx.bigendian = big ? 1 : 0;
    ctx.movebase(offset);
    std::vector<ifdrec> ifd = readoneifd(apple_ifdpos, apple_tags, ctx);
    if (!ifd.empty()) rebase(ifd.front(), ctx);
    return ifd;
}

void apple_prop(proprec &prop, propset &ps) {
    switch (prop.tagnum) {
    case TAG_ACCEL:
        acceltext(prop, ps);
        break;
    case TAG_FOCUSRANGE:
        focusrangetext(prop, ps);
        break;
    case TAG_LUMNOISE:
    case TAG_HDRHEADROOM:
    case TAG_SNR:
        fourplaces(prop, ps);
        break;
    case TAG_HDRTYPE:
        numberunlisted(prop, apple_hdr);
        break;
    case TAG_CAPTURETYPE:
        numberunlisted(prop, apple_capture);
        break;
    case TAG_CAMERATYPE:
        numberunlisted(prop, apple_camera);
        break;
    case TAG_COLORTEMP:
        colortemptext(prop);
        break;
    default:
        break;
    }
}
