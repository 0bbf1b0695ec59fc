// Fujifilm maker note: a signature, the position of the note's IFD, and
// that one IFD, always little-endian.  Leica hands its notes of this format
// to the same reader and formatter.

#include <array>
#include <cstdint>
#include <optional>

#include "exif.h"

namespace {

constexpr valdesc fuji_sharp[] = {
    {1, "Soft"},
    {2, "Soft"},
    {3, "Normal"},
    {4, "Hard"},
    {5, "Hard"},
    {-1, "Unknown"},
};

// White fluorescent light takes the code after the other two fluorescent
// ones, so that it can be told from daywhite light.
constexpr valdesc fuji_white[] = {
    {0, "Auto"},
    {256, "Daylight"},
    {512, "Cloudy"},
    {768, "Daylight Color Fluorescence"},
    {769, "Daywhite Color Fluorescence"},
    {770, "White Fluorescence"},
    {1024, "Incandescence"},
    {3840, "Custom"},
    {-1, "Unknown"},
};

constexpr valdesc fuji_color[] = {
    {0, "Normal"},
    {256, "High"},
    {512, "Low"},
    {-1, "Unknown"},
};

constexpr valdesc fuji_flmode[] = {
    {0, "Auto"},
    {1, "On"},
    {2, "Off"},
    {3, "Red Eye Reduction"},
    {-1, "Unknown"},
};

constexpr valdesc fuji_bool[] = {
    {0, "Off"},
    {1, "On"},
    {-1, "Unknown"},
};

constexpr valdesc fuji_focus[] = {
    {0, "Auto"},
    {1, "Manual"},
    {-1, "Unknown"},
};

constexpr valdesc fuji_picture[] = {
    {0, "Auto"},
    {1, "Portrait"},
    {2, "Landscape"},
    {4, "Sports Scene"},
    {5, "Night Scene"},
    {6, "Program AE"},
    {256, "Aperture Prior AE"},
    {512, "Shutter Prior AE"},
    {768, "Manual Exposure"},
    {-1, "Unknown"},
};

constexpr valdesc fuji_blurw[] = {
    {0, "OK"},
    {1, "Blur Warning"},
    {-1, "Unknown"},
};

constexpr valdesc fuji_focusw[] = {
    {0, "OK"},
    {1, "Out of Focus"},
    {-1, "Unknown"},
};

constexpr valdesc fuji_aew[] = {
    {0, "OK"},
    {1, "Over Exposed"},
    {-1, "Unknown"},
};

constexpr valdesc fuji_dr[] = {
    {1, "Standard"},
    {3, "Wide"},
    {-1, "Unknown"},
};

constexpr valdesc fuji_film[] = {
    {0x0, "F0/Standard (Provia)"},
    {0x100, "F1/Studio Portrait"},
    {0x110, "F1a/Studio Portrait Enhanced Saturation"},
    {0x120, "F1b/Studio Portrait Smooth Skin Tone (Astia)"},
    {0x130, "F1c/Studio Portrait Increased Sharpness"},
    {0x200, "F2/Fujichrome (Velvia)"},
    {0x300, "F3/Studio Portrait Ex"},
    {0x400, "F4/Velvia"},
    {0x500, "Pro Neg. Std"},
    {0x501, "Pro Neg. Hi"},
    {0x600, "Classic Chrome"},
    {0x700, "Eterna"},
    {0x800, "Classic Negative"},
    {0x900, "Bleach Bypass"},
    {0xA00, "Nostalgic Neg"},
    {0xB00, "Reala ACE"},
    {-1, "Unknown"},
};

constexpr valdesc fuji_drset[] = {
    {0x0, "Auto"},
    {0x1, "Manual"},
    {0x100, "Standard (100%)"},
    {0x200, "Wide1 (230%)"},
    {0x201, "Wide2 (400%)"},
    {0x8000, "Film Simulation"},
    {-1, "Unknown"},
};

constexpr valdesc fuji_is_type[] = {
    {0, "None"},
    {1, "Optical"},
    {2, "Sensor-shift"},
    {3, "OIS Lens"},
    {258, "IBIS/OIS + DIS"},
    {512, "Digital"},
    {-1, "Unknown"},
};

constexpr valdesc fuji_is_mode[] = {
    {0, "Off"},
    {1, "On (mode 1, continuous)"},
    {2, "On (mode 2, shooting only)"},
    {-1, "Unknown"},
};

constexpr valdesc fuji_shutter[] = {
    {0, "Mechanical"},
    {1, "Electronic"},
    {2, "Electronic (long shutter speed)"},
    {3, "Electronic Front Curtain"},
    {-1, "Unknown"},
};

constexpr valdesc fuji_effect[] = {
    {0, "Off"},
    {32, "Weak"},
    {64, "Strong"},
    {-1, "Unknown"},
};

// Rows without a value table whose formatter rule names one look their
// value up whole, not by its low 16 bits.
constexpr tagdef fuji_tags[] = {
    {0x0000, TIFF_UNDEFINED, 4, LEVEL_CAMERA, "FujiVersion", "Maker Note Version", nullptr},
    {0x0010, TIFF_ASCII, 0, LEVEL_CAMERA, "FujiIntSerial", "Internal Serial Number", nullptr},
    {0x1000, TIFF_ASCII, 8, LEVEL_UNKNOWN, "FujiQuality", "Quality Setting", nullptr},
    {0x1001, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiSharpness", "Sharpness", fuji_sharp},
    {0x1002, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiWhiteBal", "White Balance", fuji_white},
    {0x1003, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiColor", "Chroma Saturation", fuji_color},
    {0x1004, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiTone", "Contrast", fuji_color},
    {0x1010, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiFlashMode", "Flash Mode", fuji_flmode},
    {0x1011, TIFF_SRATIONAL, 1, LEVEL_UNKNOWN, "FujiFlashStrength", "Flash Strength", nullptr},
    {0x1020, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiMacro", "Macro Mode", fuji_bool},
    {0x1021, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiFocusMode", "Focus Mode", fuji_focus},
    {0x1030, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiSlowSync", "Slow Synchro Mode", fuji_bool},
    {0x1031, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiPicMode", "Picture Mode", fuji_picture},
    {0x1045, TIFF_LONG, 1, LEVEL_VERBOSE, "FujiLensModOpt", "Lens Modulation Optimizer",
     nullptr},
    {0x1047, TIFF_SLONG, 1, LEVEL_IMAGE, "FujiGrain", "Grain Effect", nullptr},
    {0x1048, TIFF_SLONG, 1, LEVEL_IMAGE, "FujiColorChrome", "Color Chrome Effect", nullptr},
    {0x1050, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiShutterType", "Shutter Type", fuji_shutter},
    {0x1100, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiBracket", "Continuous/Bracketing Mode", fuji_bool},
    {0x1300, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiBlurWarn", "Blur Status", fuji_blurw},
    {0x1301, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiFocusWarn", "Focus Status", fuji_focusw},
    {0x1302, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiAEWarn", "Auto Exposure Status", fuji_aew},
    {0x1400, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiDynRange", "Dynamic Range", fuji_dr},
    // Absent when a black-and-white simulation is chosen.
    {0x1401, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiFilmMode", "Film Simulation", fuji_film},
    {0x1402, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiDynRangeSet", "Dynamic Range Setting",
     fuji_drset},
    {0x1403, TIFF_SHORT, 1, LEVEL_VERBOSE, "FujiDevDynRange", "Development Dynamic Range",
     nullptr},
    {0x140B, TIFF_SHORT, 1, LEVEL_VERBOSE, "FujiAutoDynRange", "Auto Dynamic Range", nullptr},
    {0x1422, TIFF_SHORT, 3, LEVEL_IMAGE, "FujiImageStab", "Image Stabilization", nullptr},
    {0x1431, TIFF_LONG, 1, LEVEL_IMAGE, "FujiRating", "Rating", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "FujiUnknown", "Fuji Unknown", nullptr},
};

constexpr char SIGNATURE[] = "FUJIFILM";
constexpr size_t SIGLEN = sizeof SIGNATURE - 1;

// True when the bytes at offset begin with the signature; a note that ends
// before the signature would does not.
bool hassignature(uint32_t offset, const tiffctx &ctx) {
    return ctx.matches(offset, SIGNATURE, SIGLEN);
}

std::vector<ifdrec> oneifd(uint32_t offset, const tiffctx &ctx) {
    return readoneifd(offset, fuji_tags, ctx);
}

}  // namespace

// A signed note counts its IFD position and its value offsets from its own
// first byte and is little-endian; so the context is moved to the note and
// every later read through it resolves from there.
std::vector<ifdrec> fuji_ifd(uint32_t offset, uint32_t, tiffctx &ctx) {
    if (!hassignature(offset, ctx)) return oneifd(offset, ctx);
    ctx.bigendian = 0;
    ctx.movebase(offset);
    std::optional<uint32_t> ifdpos = ctx.get2(SIGLEN);
    if (!ifdpos) return {};
    return oneifd(*ifdpos, ctx);
}

namespace {

// The percentages hold at most 14 characters, other numbers 31.
constexpr size_t PERCENTSIZE = 15;
// The stabilisation text has room for its longest form, "IBIS/OIS + DIS;
// On (mode 2, shooting only)" (42 characters).
constexpr size_t STABTEXTSIZE = 43;
constexpr size_t TEXTSIZE = 32;

// A property its rule could not read is listed only among the unsupported
// ones, as its number.
void unsupported(proprec &prop) {
    prop.text.reset();
    prop.level = LEVEL_UNKNOWN;
}

// The version's characters, least significant byte of the field first (the
// stored order in a little-endian note), up to a NUL.
void versiontext(proprec &prop) {
    if (prop.count != 4) return;
    const std::array<unsigned char, 4> b = fieldbytes(prop, 0);
    settextf(prop, 5, "%c%c%c%c", b[0], b[1], b[2], b[3]);
}

// The whole value of a single integer, signed as its type is; none for
// another type or count.
std::optional<int64_t> integerof(const proprec &prop) {
    if (prop.count != 1) return std::nullopt;
    switch (prop.ftype) {
    case TIFF_SHORT:
    case TIFF_LONG: return prop.rawval;
    case TIFF_SSHORT: return static_cast<int16_t>(prop.rawval);
    case TIFF_SLONG: return static_cast<int32_t>(prop.rawval);
    default: return std::nullopt;
    }
}

// The row of a table for the whole value; its fallback for a value that no
// row lists.
const char *wholedescr(const valdesc *table, int64_t value) {
    for (; table->value != -1; table++)
        if (table->value == value) return table->descr;
    return table->descr;
}

void lookupwhole(proprec &prop, const valdesc *table) {
    if (std::optional<int64_t> v = integerof(prop))
        settabletext(prop, wholedescr(table, *v));
    else
        unsupported(prop);
}

// "%d" of the value, as a 32-bit number.
void numbertext(proprec &prop, const char *fmt, size_t size) {
    if (std::optional<int64_t> v = integerof(prop))
        settextf(prop, size, fmt, static_cast<int>(static_cast<int32_t>(*v)));
    else
        unsupported(prop);
}

// The kind of stabilisation (element 0) and its mode (element 1); three
// SHORTs are stored, two are needed.
void stabilisationtext(proprec &prop, const propset &ps) {
    if (prop.ftype != TIFF_SHORT || prop.count < 2) {
        unsupported(prop);
        return;
    }
    const tiffctx &ctx = ps.mkrtiff;
    const std::array<unsigned char, 4> field = fieldbytes(prop, ctx.bigendian);
    const unsigned char *p =
        prop.count == 2 ? field.data() : ctx.at(prop.rawval, 2 * uint64_t{prop.count});
    if (!p) {
        unsupported(prop);
        return;
    }
    settextf(prop, STABTEXTSIZE, "%s; %s", descrof(fuji_is_type, exif2byte(p, ctx.bigendian)),
             descrof(fuji_is_mode, exif2byte(p + 2, ctx.bigendian)));
}

}  // namespace

void fuji_prop(proprec &prop, propset &ps) {
    switch (prop.tagnum) {
    case 0x0000:
        versiontext(prop);
        break;
    case 0x0010:
        // Printed as stored; a serial of another type, or outside the data,
        // has no text.
        if (prop.ftype != TIFF_ASCII || !prop.text) unsupported(prop);
        break;
    case 0x1045:
        lookupwhole(prop, fuji_bool);
        break;
    case 0x1047:
    case 0x1048:
        lookupwhole(prop, fuji_effect);
        break;
    case 0x1403:
    case 0x140B:
        numbertext(prop, "%d%%", PERCENTSIZE);
        break;
    case 0x1422:
        stabilisationtext(prop, ps);
        break;
    case 0x1431:
        numbertext(prop, "%d", TEXTSIZE);
        break;
    default:
        break;
    }
}
