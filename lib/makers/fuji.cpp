// Fujifilm maker note: a signature, the position of the note's IFD, and
// that one IFD, always little-endian.  Leica hands its notes of this format
// to the same reader and formatter.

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

constexpr tagdef fuji_tags[] = {
    {0x0000, TIFF_UNDEFINED, 4, LEVEL_CAMERA, "FujiVersion", "Maker Note Version", nullptr},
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
    {0x1100, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiBracket", "Continuous/Bracketing Mode", fuji_bool},
    {0x1300, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiBlurWarn", "Blur Status", fuji_blurw},
    {0x1301, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiFocusWarn", "Focus Status", fuji_focusw},
    {0x1302, TIFF_SHORT, 1, LEVEL_IMAGE, "FujiAEWarn", "Auto Exposure Status", fuji_aew},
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

void fuji_prop(proprec &prop, propset &) {
    if (prop.tagnum != 0x0000 || prop.count != 4) return;
    // The version's characters, least significant byte of the field first
    // (the stored order in a little-endian note), up to a NUL.
    const std::array<unsigned char, 4> b = fieldbytes(prop, 0);
    settextf(prop, 5, "%c%c%c%c", b[0], b[1], b[2], b[3]);
}
