// The Samsung maker note of newer cameras and the phones: a plain IFD at the
// note's first byte whose first entry holds the version 0100.  Its byte
// order is found by reading that entry; its offsets count from the note's
// first byte in the phones' notes and from the picture's TIFF header in
// others, told apart by where the first outside value lies.  The binary
// notes of older compacts are not read.
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <vector>

#include "exif.h"

namespace {

// ---------------------------------------------------------------------------
// Value tables.

constexpr valdesc samsung_onoff[] = {
    {0, "Off"},
    {1, "On"},
    {-1, "Unknown"},
};

constexpr valdesc samsung_colorspace[] = {
    {0, "sRGB"},
    {1, "Adobe RGB"},
    {-1, "Unknown"},
};

constexpr valdesc samsung_wbsetup[] = {
    {0, "Auto"},
    {1, "Manual"},
    {-1, "Unknown"},
};

// Device types are whole 32-bit codes: the low half of 0x12000 is that of
// 0x2000, so a value table, keyed by the low half, cannot hold them.
struct devicecode {
    uint32_t code;
    const char *text;
};

constexpr devicecode samsung_devices[] = {
    {0x1000, "Compact Digital Camera"},
    {0x2000, "High-end NX Camera"},
    {0x3000, "HXM Video Camera"},
    {0x12000, "Cell Phone"},
    {0x300000, "SMX Video Camera"},
};

// ---------------------------------------------------------------------------
// Tag table.  Type and count are informative: maker IFDs are not checked.

constexpr tagdef samsung_tags[] = {
    {0x0001, TIFF_UNDEFINED, 4, LEVEL_VERBOSE, "SamsungVersion", "Samsung Note Version", nullptr},
    {0x0002, TIFF_LONG, 1, LEVEL_CAMERA, "SamsungDevice", "Device Type", nullptr},
    {0x0003, TIFF_LONG, 1, LEVEL_VERBOSE, "SamsungModelID", "Samsung Model ID", nullptr},
    {0x0041, TIFF_LONG, 1, LEVEL_IMAGE, "SamsungWBSetup", "White Balance Setup", samsung_wbsetup},
    {0x0043, TIFF_SRATIONAL, 1, LEVEL_VERBOSE, "SamsungCamTemp", "Camera Temperature", nullptr},
    {0x0100, TIFF_SHORT, 1, LEVEL_IMAGE, "SamsungFaceDetect", "Face Detection", samsung_onoff},
    {0x0120, TIFF_LONG, 1, LEVEL_IMAGE, "SamsungFaceRecog", "Face Recognition", samsung_onoff},
    {0xA001, TIFF_ASCII, 0, LEVEL_CAMERA, "SamsungFirmware", "Firmware Name", nullptr},
    {0xA002, TIFF_ASCII, 0, LEVEL_CAMERA, "SamsungSerial", "Serial Number", nullptr},
    {0xA003, TIFF_SHORT, 0, LEVEL_LENS, "SamsungLensType", "Lens Type", nullptr},
    {0xA004, TIFF_ASCII, 0, LEVEL_LENS, "SamsungLensFirmware", "Lens Firmware", nullptr},
    {0xA005, TIFF_ASCII, 0, LEVEL_LENS, "SamsungLensSerial", "Lens Serial Number", nullptr},
    {0xA011, TIFF_SHORT, 1, LEVEL_IMAGE, "SamsungColorSpace", "Color Space", samsung_colorspace},
    {0xA012, TIFF_SHORT, 1, LEVEL_IMAGE, "SamsungSmartRange", "Smart Range", samsung_onoff},
    {0xA013, TIFF_SRATIONAL, 1, LEVEL_IMAGE, "SamsungExpComp", "Exposure Compensation", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "SamsungUnknown", "Samsung Unknown", nullptr},
};

constexpr uint16_t TAG_VERSION = 0x0001;
constexpr uint16_t TAG_DEVICE = 0x0002;
constexpr uint16_t TAG_MODELID = 0x0003;
constexpr uint16_t TAG_CAMTEMP = 0x0043;
constexpr uint16_t TAG_LENSTYPE = 0xA003;
constexpr uint16_t TAG_EXPCOMP = 0xA013;

// The binary notes of older compacts begin so.
constexpr unsigned char samsung_stmn[] = {'S', 'T', 'M', 'N'};
// The first entry: tag 1, UNDEFINED, count 4, holding the characters 0100.
constexpr unsigned char samsung_version[] = {'0', '1', '0', '0'};

constexpr size_t TEXTSIZE = 32;

// ---------------------------------------------------------------------------
// Reading the note.

// Whether, read in the byte order of ctx, the note's first entry is the
// version entry.
bool versionfirst(uint64_t offset, const tiffctx &ctx) {
    return ctx.get2(offset + 2) == 1u && ctx.get2(offset + 4) == uint32_t{TIFF_UNDEFINED} &&
           ctx.get4(offset + 6) == 4u &&
           ctx.matches(offset + 10, samsung_version, sizeof samsung_version);
}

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

// The byte order in which the note is a version-0100 IFD, the picture's
// tried first; none for the binary notes.
std::optional<int> noteorder(uint32_t offset, const tiffctx &ctx) {
    if (ctx.matches(offset, samsung_stmn, sizeof samsung_stmn)) return std::nullopt;
    tiffctx note = ctx;
    for (int big : {ctx.bigendian, 1 - ctx.bigendian}) {
        note.bigendian = big;
        if (versionfirst(offset, note)) return big;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Formatting helpers.

// A rational that has its generic text, as a signed quotient; none for a
// zero denominator.
std::optional<double> signedquotient(const proprec &prop, const propset &ps) {
    if ((prop.ftype != TIFF_RATIONAL && prop.ftype != TIFF_SRATIONAL) || !prop.text)
        return std::nullopt;
    std::optional<uint32_t> n = ps.mkrtiff.get4(prop.rawval);
    std::optional<uint32_t> d = ps.mkrtiff.get4(uint64_t{prop.rawval} + 4);
    if (!n || !d || *d == 0) return std::nullopt;
    return static_cast<double>(static_cast<int32_t>(*n)) / static_cast<int32_t>(*d);
}

void onedecimal(proprec &prop, const propset &ps, const char *fmt) {
    if (std::optional<double> q = signedquotient(prop, ps)) settextf(prop, TEXTSIZE, fmt, *q);
}

// The bytes of the value field in file order, up to the first NUL, when
// the value lies in the field.
void versiontext(proprec &prop, const propset &ps) {
    const uint64_t bytes = typesize(prop.ftype) * prop.count;
    if (bytes == 0 || bytes > 4) return;
    auto b = fieldbytes(prop, ps.mkrtiff.bigendian);
    size_t n = 0;
    while (n < bytes && b[n] != 0) n++;
    prop.text.emplace(reinterpret_cast<const char *>(b.data()), n);
}

// The rules below turn a number into a text: they apply only to a value
// that the listing would print as that number.
void devicetext(proprec &prop) {
    if (prop.text) return;
    const char *text = "Unknown";
    for (const devicecode &d : samsung_devices)
        if (d.code == prop.rawval) text = d.text;
    settabletext(prop, text);
}

void modelidtext(proprec &prop) {
    if (!prop.text) settextf(prop, TEXTSIZE, "0x%08" PRIX32, prop.rawval);
}

// The first SHORT, from the value field or, for three or more, from the
// value's offset.
void lenstypetext(proprec &prop, const propset &ps) {
    if (prop.ftype != TIFF_SHORT || prop.count == 0) return;
    std::optional<uint32_t> first;
    if (prop.count == 1) {
        first = prop.rawval;  // decoding keeps a single SHORT as the number
    } else if (prop.count == 2) {
        auto b = fieldbytes(prop, ps.mkrtiff.bigendian);
        first = static_cast<uint32_t>(exif2byte(b.data(), ps.mkrtiff.bigendian));
    } else if (ps.mkrtiff.inrange(prop.rawval, 2 * uint64_t{prop.count})) {
        first = ps.mkrtiff.get2(prop.rawval);
    }
    if (first) settextf(prop, TEXTSIZE, "%" PRIu32, *first);
}

}  // namespace

std::vector<ifdrec> samsung_ifd(uint32_t offset, uint32_t, tiffctx &ctx) {
    std::optional<int> order = noteorder(offset, ctx);
    if (!order) {
        exifwarn("Samsung maker note version not supported");
        return {};
    }
    ctx.bigendian = *order;

    // The entries lie at the note's first byte whatever the offsets count
    // from; the first outside value tells that.
    std::vector<ifdrec> ifd = readoneifd(offset, samsung_tags, ctx);
    if (ifd.empty()) return ifd;
    const uint64_t end = uint64_t{offset} + 2 + 12 * uint64_t{ifd.front().numentries} + 4;
    const std::optional<uint32_t> first = firstoutside(ifd.front());
    if (first && *first == end) return ifd;
    // Counted from the note: also the choice when no value tells.
    ctx.movebase(offset);
    return readoneifd(0, samsung_tags, ctx);
}

void samsung_prop(proprec &prop, propset &ps) {
    switch (prop.tagnum) {
    case TAG_VERSION:
        versiontext(prop, ps);
        break;
    case TAG_DEVICE:
        devicetext(prop);
        break;
    case TAG_MODELID:
        modelidtext(prop);
        break;
    case TAG_CAMTEMP:
        onedecimal(prop, ps, "%.1f C");
        break;
    case TAG_EXPCOMP:
        onedecimal(prop, ps, "%.1f EV");
        break;
    case TAG_LENSTYPE:
        lenstypetext(prop, ps);
        break;
    default:
        break;
    }
}
