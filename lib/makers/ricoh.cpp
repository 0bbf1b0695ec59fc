// The Ricoh maker note of the Caplio models: "RICOH" and three NULs, or
// "Ricoh" and any three bytes, then one IFD in the picture's byte order with
// offsets from the picture's TIFF header.  The text notes of older cameras
// and the Pentax-style notes of newer ones are not read.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "exif.h"

namespace {

// ---------------------------------------------------------------------------
// Value table.

constexpr valdesc ricoh_sharpness[] = {
    {0, "Sharp"},
    {1, "Normal"},
    {2, "Soft"},
    {-1, "Unknown"},
};

// ---------------------------------------------------------------------------
// Tag table.  Type and count are informative: maker IFDs are not checked.

constexpr tagdef ricoh_tags[] = {
    {0x0001, TIFF_ASCII, 0, LEVEL_VERBOSE, "RicohType", "Ricoh Note Type", nullptr},
    {0x0002, TIFF_ASCII, 0, LEVEL_CAMERA, "RicohFirmware", "Firmware Version", nullptr},
    {0x0005, TIFF_UNDEFINED, 16, LEVEL_CAMERA, "RicohSerial", "Internal Serial Number", nullptr},
    {0x1001, TIFF_UNDEFINED, 0, LEVEL_UNKNOWN, "RicohImageInfo", nullptr, nullptr},
    // Its table is applied by the formatter, to the types that mean it.
    {0x1003, TIFF_LONG, 1, LEVEL_IMAGE, "RicohSharpness", "Sharpness", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "RicohUnknown", "Ricoh Unknown", nullptr},
};

// The parts of the image information block.
struct infopart {
    const char *name;
    const char *descr;
};
constexpr infopart ricoh_width = {"RicohWidth", "Ricoh Image Width"};
constexpr infopart ricoh_height = {"RicohHeight", "Ricoh Image Height"};
constexpr infopart ricoh_date = {"RicohDate", "Ricoh Image Date"};

constexpr uint16_t TAG_FIRMWARE = 0x0002;
constexpr uint16_t TAG_SERIAL = 0x0005;
constexpr uint16_t TAG_IMAGEINFO = 0x1001;
constexpr uint16_t TAG_SHARPNESS = 0x1003;
constexpr uint16_t TAG_STDSHARPNESS = 0xA40A;

constexpr unsigned char ricoh_sig[] = {'R', 'I', 'C', 'O', 'H', 0, 0, 0};
constexpr unsigned char ricoh_sig2[] = {'R', 'i', 'c', 'o', 'h'};  // three bytes follow
constexpr uint32_t ricoh_ifdpos = 8;

constexpr size_t SERIALBYTES = 16;
// The block holds the width and height, and from byte 6 the date in BCD.
constexpr uint32_t SIZEBYTES = 4;
constexpr uint32_t DATEPOS = 6;
constexpr uint32_t DATEBYTES = 13;
constexpr size_t TEXTSIZE = 32;

// ---------------------------------------------------------------------------
// Formatting helpers.

// "Rev" and four digits: the release, as in 1.04 for Rev0104.
void firmwaretext(proprec &prop) {
    if (!prop.text) return;
    const std::string &s = *prop.text;
    if (s.size() != 7 || s.compare(0, 3, "Rev") != 0) return;
    for (size_t i = 3; i < 7; i++)
        if (s[i] < '0' || s[i] > '9') return;
    const int major = (s[3] - '0') * 10 + (s[4] - '0');
    const int minor = (s[5] - '0') * 10 + (s[6] - '0');
    settextf(prop, TEXTSIZE, "%d.%02d", major, minor);
}

// The sixteen bytes as hexadecimal digits, whatever characters they are.
void serialtext(proprec &prop, const propset &ps) {
    if (prop.count != SERIALBYTES) return;
    const unsigned char *p = ps.mkrtiff.at(prop.rawval, SERIALBYTES);
    if (!p) return;
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string &s = prop.text.emplace();
    for (size_t i = 0; i < SERIALBYTES; i++) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 0x0F];
    }
}

proprec &infochild(propset &ps, proprec &parent, const infopart &part) {
    proprec &child = childprop(ps, parent);
    child.name = part.name;
    child.descr = part.descr;
    child.level = LEVEL_VERBOSE;
    return child;
}

// Width, height and date from the block.  Each child goes right after the
// block's own record, so they are made last first.
void imageinfo(proprec &prop, propset &ps) {
    const tiffctx &ctx = ps.mkrtiff;
    // A block of four bytes or fewer lies in the value field.
    std::array<unsigned char, 4> field = fieldbytes(prop, ctx.bigendian);
    const unsigned char *p = prop.count <= 4 ? field.data() : ctx.at(prop.rawval, prop.count);
    if (!p) return;
    if (prop.count >= DATEBYTES) {
        const unsigned char *d = p + DATEPOS;
        settextf(infochild(ps, prop, ricoh_date), TEXTSIZE, "%02x%02x:%02x:%02x %02x:%02x:%02x",
                 d[0], d[1], d[2], d[3], d[4], d[5], d[6]);
    }
    if (prop.count >= SIZEBYTES) {
        infochild(ps, prop, ricoh_height).rawval = static_cast<uint32_t>(exif2byte(p + 2, ctx.bigendian));
        infochild(ps, prop, ricoh_width).rawval = static_cast<uint32_t>(exif2byte(p, ctx.bigendian));
    }
}

// Stored as a LONG or SLONG it is the sharpness and supersedes the standard
// one; the GR models write a SHORT here that means something else.
void sharpness(proprec &prop) {
    if (prop.ftype == TIFF_LONG || prop.ftype == TIFF_SLONG) {
        settabletext(prop, descrof(ricoh_sharpness, prop.rawval));
        prop.overrides = TAG_STDSHARPNESS;
    } else {
        prop.level = LEVEL_UNKNOWN;
    }
}

}  // namespace

std::vector<ifdrec> ricoh_ifd(uint32_t offset, uint32_t, tiffctx &ctx) {
    if (!ctx.matches(offset, ricoh_sig, sizeof ricoh_sig) &&
        !ctx.matches(offset, ricoh_sig2, sizeof ricoh_sig2)) {
        exifwarn("Ricoh maker note version not supported");
        return {};
    }
    return readoneifd(uint64_t{offset} + ricoh_ifdpos, ricoh_tags, ctx);
}

void ricoh_prop(proprec &prop, propset &ps) {
    switch (prop.tagnum) {
    case TAG_FIRMWARE:
        firmwaretext(prop);
        break;
    case TAG_SERIAL:
        serialtext(prop, ps);
        break;
    case TAG_IMAGEINFO:
        imageinfo(prop, ps);
        break;
    case TAG_SHARPNESS:
        sharpness(prop);
        break;
    default:
        break;
    }
}
