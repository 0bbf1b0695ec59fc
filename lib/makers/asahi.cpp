// The Asahi/Pentax maker note, shared by the makers "asahi" and "pentax":
// an "AOC" header whose two marker bytes tell the byte order, or an IFD
// right at the start of the note.  Texts come from the value tables alone;
// the formatter only names the standard properties the note supersedes.

#include "exif.h"

namespace {

constexpr valdesc asahi_qual[] = {
    {0, "Economy"},
    {1, "Fine"},
    {2, "Super Fine"},
    {-1, "Unknown"},
};

constexpr valdesc asahi_res[] = {
    {0, "640x480"},
    {2, "1024x768"},
    {4, "1600x1200"},
    {22, "2304x1728"},
    {-1, "Unknown"},
};

constexpr valdesc asahi_focus[] = {
    {0, "Normal"},
    {1, "Macro"},
    {2, "Macro"},
    {3, "Infinity"},
    {-1, "Unknown"},
};

constexpr valdesc asahi_whiteb[] = {
    {0, "Auto"},
    {1, "Daylight"},
    {2, "Shade"},
    {3, "Fluorescent"},
    {4, "Tungsten"},
    {5, "Manual"},
    {-1, "Unknown"},
};

constexpr valdesc asahi_range[] = {
    {0, "Soft"},
    {1, "Normal"},
    {2, "Hard"},
    {3, "Medium Soft"},
    {4, "Medium Hard"},
    {-1, "Unknown"},
};

// Notes with the "AOC" header.
constexpr tagdef asahi_tags[] = {
    {0x0008, TIFF_SHORT, 1, LEVEL_IMAGE, "AsahiQuality", "Quality Level", asahi_qual},
    {0x0009, TIFF_SHORT, 1, LEVEL_VERBOSE, "AsahiRes", "Recorded Pixels", asahi_res},
    {0x000D, TIFF_SHORT, 1, LEVEL_IMAGE, "AsahiFocus", "Focusing Mode", asahi_focus},
    {0x0019, TIFF_SHORT, 1, LEVEL_IMAGE, "AsahiWhiteB", "White Balance", asahi_whiteb},
    {0x001F, TIFF_SHORT, 1, LEVEL_IMAGE, "AsahiSaturate", "Saturation", asahi_range},
    {0x0020, TIFF_SHORT, 1, LEVEL_IMAGE, "AsahiContrast", "Contrast", asahi_range},
    {0x0021, TIFF_SHORT, 1, LEVEL_IMAGE, "AsahiSharp", "Sharpness", asahi_range},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "AsahiUnknown", "Asahi Unknown", nullptr},
};

// Headerless notes of the older cameras number their tags otherwise; only
// the quality is known there.
constexpr tagdef asahi_tags2[] = {
    {0x0002, TIFF_SHORT, 1, LEVEL_IMAGE, "AsahiQuality", "Quality Level", asahi_qual},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "AsahiUnknown", "Asahi Unknown", nullptr},
};

// Maker tag and the standard tag of the same meaning.
struct supersede {
    uint16_t tag;
    uint16_t standard;
};

constexpr supersede asahi_overrides[] = {
    {0x0019, 0xA403},  // WhiteBalance
    {0x001F, 0xA409},  // Saturation
    {0x0020, 0xA408},  // Contrast
    {0x0021, 0xA40A},  // Sharpness
};

constexpr uint32_t kHeaderSize = 6;      // "AOC", NUL, two marker bytes
constexpr uint32_t kMinHeaderless = 10;  // fewer entries: not a note we know

void unsupported() { exifwarn("Asahi maker note version not supported"); }

// The chain after an "AOC" header, whose marker bytes give the byte order.
std::vector<ifdrec> readaoc(uint32_t offset, tiffctx &ctx) {
    if (ctx.matches(uint64_t{offset} + 4, "  ", 2)) {
        ctx.bigendian = 1;
    } else if (!ctx.matches(uint64_t{offset} + 4, "\0\0", 2)) {
        unsupported();
        return {};
    }
    return readifds(offset + kHeaderSize, asahi_tags, ctx);
}

// An IFD at the note's first byte: its entry count is judged in the
// picture's byte order, the IFD itself is big-endian.
std::vector<ifdrec> readheaderless(uint32_t offset, tiffctx &ctx) {
    std::optional<uint32_t> count = ctx.get2(offset);
    if (!count || *count < kMinHeaderless) {
        unsupported();
        return {};
    }
    ctx.bigendian = 1;
    return readifds(offset, asahi_tags2, ctx);
}

}  // namespace

std::vector<ifdrec> asahi_ifd(uint32_t offset, uint32_t, tiffctx &ctx) {
    if (ctx.matches(offset, "AOC\0", 4)) return readaoc(offset, ctx);
    return readheaderless(offset, ctx);
}

void asahi_prop(proprec &prop, propset &) {
    // The headerless table's tags mean other things; they supersede nothing.
    if (prop.table != asahi_tags) return;
    for (const supersede &s : asahi_overrides)
        if (s.tag == prop.tagnum) prop.overrides = s.standard;
}
