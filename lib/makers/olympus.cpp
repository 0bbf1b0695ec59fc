// Olympus maker note, also written by Epson: one IFD whose Equipment and
// Camera Settings sub-IFDs are split in olympus_sub.cpp.  Older notes hold
// the IFD in the picture's byte order with value offsets from the
// picture's TIFF header, after an optional "OLYMP" or "EPSON" signature;
// later ones begin "OLYMPUS" or "OM SYSTEM" with a byte-order mark of
// their own, and count their offsets from the note's first byte.

#include "olympus.h"

namespace {

constexpr valdesc olympus_quality[] = {
    {1, "SQ"},
    {2, "HQ"},
    {3, "SHQ"},
    {-1, "Unknown"},
};

constexpr valdesc olympus_macro[] = {
    {0, "Normal"},
    {1, "Macro"},
    {-1, "Unknown"},
};

constexpr tagdef olympus_tags[] = {
    {0x0200, TIFF_LONG, 3, LEVEL_UNKNOWN, "OlympusShootMode", "Shooting Mode", nullptr},
    {0x0201, TIFF_SHORT, 1, LEVEL_IMAGE, "OlympusQuality", "Compression Setting", olympus_quality},
    {0x0202, TIFF_SHORT, 1, LEVEL_IMAGE, "OlympusMacroMode", "Macro Mode", olympus_macro},
    {0x0204, TIFF_RATIONAL, 1, LEVEL_UNKNOWN, "OlympusDigiZoom", "Digital Zoom", nullptr},
    {0x0207, TIFF_ASCII, 5, LEVEL_UNKNOWN, "FirmwareVer", "Firmware Version", nullptr},
    {0x0208, TIFF_ASCII, 52, LEVEL_UNKNOWN, "OlympusPicInfo", "Picture Info", nullptr},
    {0x0209, 0, 32, LEVEL_UNKNOWN, "OlympusCameraID", "Camera ID", nullptr},
    {0x2010, 0, 0, LEVEL_UNKNOWN, "OlympusEquipment", "Equipment", nullptr},
    {0x2020, 0, 0, LEVEL_UNKNOWN, "OlympusCamSettings", "Camera Settings", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "Unknown", "Olympus Unknown", nullptr},
};

// The parts of the shooting-mode value, in the order they are stored.
struct shootpart {
    const char *name;
    const char *descr;
};
constexpr shootpart olympus_shootparts[] = {
    {"OlympusPicMode", "Picture Mode"},
    {"OlympusSeqNum", "Sequence Number"},
    {"OlympusPanDir", "Panoramic Direction"},
};

// The headers with a byte-order mark: the signature, the mark, two version
// bytes, then the IFD.
struct markedheader {
    const char *sig;
    uint32_t siglen;  // NULs included
    uint32_t markpos;
    uint32_t ifdpos;
};
constexpr markedheader olympus_marked[] = {
    {"OLYMPUS\0", 8, 8, 12},
    {"OM SYSTEM\0\0\0", 12, 12, 16},
};

// The signatures followed by two version bytes, then the IFD.
constexpr const char *olympus_sigs[] = {"OLYMP", "EPSON"};
constexpr size_t olympus_siglen = 6;  // the NUL counts
constexpr uint32_t olympus_ifdpos = 8;

constexpr uint16_t TAG_SHOOTMODE = 0x0200;
constexpr uint16_t TAG_DIGIZOOM = 0x0204;
constexpr uint16_t TAG_IMAGENUMBER = 0x0008;
constexpr uint16_t TAG_EQUIPMENT = 0x2010;
constexpr uint16_t TAG_CAMSETTINGS = 0x2020;

// Splits the three shooting-mode words into children.  When the words do
// not all lie inside the data, the property keeps only its own number.
void shootmode(proprec &prop, propset &ps) {
    constexpr size_t n = std::size(olympus_shootparts);
    const tiffctx &ctx = ps.mkrtiff;
    if (!ctx.inrange(prop.rawval, 4 * n)) return;
    for (size_t i = 0; i < n; i++) {
        proprec &child = childprop(ps, prop);
        child.name = olympus_shootparts[i].name;
        child.descr = olympus_shootparts[i].descr;
        child.level = LEVEL_UNKNOWN;
        child.rawval = *ctx.get4(uint64_t{prop.rawval} + 4 * i);
    }
}

// The zoom ratio as a factor.  A ratio outside the data keeps its text; a
// zero denominator reads as the generic rational rule has it.
void digizoom(proprec &prop, propset &ps) {
    const tiffctx &ctx = ps.mkrtiff;
    if (!ctx.inrange(prop.rawval, 8)) return;
    const uint32_t num = *ctx.get4(prop.rawval);
    const uint32_t den = *ctx.get4(uint64_t{prop.rawval} + 4);
    if (num == den)
        prop.text = "None";
    else if (den == 0)
        prop.text = "Infinite";
    else
        settextf(prop, 32, "x%.1f", static_cast<double>(num) / den);
}

// The byte order a mark at off gives: 1 for "MM", 0 for "II", none else.
std::optional<int> byteorder(uint64_t off, const tiffctx &ctx) {
    if (ctx.matches(off, "MM", 2)) return 1;
    if (ctx.matches(off, "II", 2)) return 0;
    return std::nullopt;
}

}  // namespace

std::vector<ifdrec> olympus_ifd(uint32_t offset, uint32_t, tiffctx &ctx) {
    for (const markedheader &h : olympus_marked) {
        if (!ctx.matches(offset, h.sig, h.siglen)) continue;
        const std::optional<int> order = byteorder(uint64_t{offset} + h.markpos, ctx);
        if (!order) break;
        ctx.bigendian = *order;
        ctx.movebase(offset);
        return readoneifd(h.ifdpos, olympus_tags, ctx);
    }
    // A note too short to hold the signature holds no IFD either.
    if (!ctx.inrange(offset, olympus_siglen)) return {};
    for (const char *sig : olympus_sigs)
        if (ctx.matches(offset, sig, olympus_siglen))
            return readoneifd(uint64_t{offset} + olympus_ifdpos, olympus_tags, ctx);
    return readoneifd(offset, olympus_tags, ctx);
}

void olympus_prop(proprec &prop, propset &ps) {
    switch (prop.tagnum) {
    case TAG_SHOOTMODE:
        shootmode(prop, ps);
        break;
    case TAG_DIGIZOOM:
        digizoom(prop, ps);
        break;
    case TAG_EQUIPMENT:
        olympus_subifd(prop, olympus_equip, ps);
        break;
    case TAG_CAMSETTINGS:
        olympus_subifd(prop, olympus_camset, ps);
        break;
    case TAG_IMAGENUMBER:
        settextf(prop, 32, "%03d-%04d", static_cast<int>(prop.rawval / 10000),
                 static_cast<int>(prop.rawval % 10000));
        break;
    default:
        break;
    }
}
