// The Panasonic maker note: a twelve-byte signature, then an IFD chain in
// the picture's byte order with offsets from the picture's TIFF header.

#include "exif.h"

namespace {

constexpr valdesc panasonic_quality[] = {
    {2, "Fine"},
    {3, "Standard"},
    {-1, "Unknown"},
};

constexpr valdesc panasonic_whitebal[] = {
    {1, "Auto"},
    {2, "Daylight"},
    {3, "Cloudy"},
    {4, "Halogen"},
    {5, "Manual"},
    {8, "Flash"},
    {-1, "Unknown"},
};

constexpr valdesc panasonic_focus[] = {
    {1, "Auto"},
    {2, "Manual"},
    {-1, "Unknown"},
};

// Keyed by the low half of the value field, whatever the stored type.
constexpr valdesc panasonic_spot[] = {
    {256, "On"},
    {4096, "Off"},
    {-1, "Unknown"},
};

constexpr valdesc panasonic_ois[] = {
    {2, "Mode 1"},
    {3, "Off"},
    {4, "Mode 2"},
    {-1, "Unknown"},
};

constexpr valdesc panasonic_macro[] = {
    {1, "Macro"},
    {2, "Normal"},
    {-1, "Unknown"},
};

constexpr valdesc panasonic_shoot[] = {
    {2, "Portrait"},
    {3, "Scenery"},
    {4, "Sports"},
    {5, "Night Portrait"},
    {6, "Program"},
    {7, "Aperture Priority"},
    {8, "Shutter Priority"},
    {9, "Macro"},
    {11, "Manual"},
    {13, "Panning"},
    {18, "Fireworks"},
    {19, "Party"},
    {20, "Snow"},
    {21, "Night Scenery"},
    {-1, "Unknown"},
};

constexpr valdesc panasonic_audio[] = {
    {1, "Yes"},
    {2, "No"},
    {-1, "Unknown"},
};

constexpr valdesc panasonic_color[] = {
    {1, "Off"},
    {2, "Warm"},
    {3, "Cool"},
    {4, "Black & White"},
    {5, "Sepia"},
    {-1, "Unknown"},
};

constexpr valdesc panasonic_range[] = {
    {0, "Standard"},
    {1, "Low"},
    {2, "High"},
    {-1, "Unknown"},
};

constexpr tagdef panasonic_tags0[] = {
    {0x0001, TIFF_SHORT, 1, LEVEL_IMAGE, "PanasonicQuality", "Image Quality", panasonic_quality},
    {0x0003, TIFF_SHORT, 1, LEVEL_IMAGE, "PanasonicWhiteB", "White Balance", panasonic_whitebal},
    {0x0007, TIFF_SHORT, 1, LEVEL_IMAGE, "PanasonicFocus", "Focus Mode", panasonic_focus},
    {0x000F, TIFF_BYTE, 1, LEVEL_IMAGE, "PanasonicSpotMode", "Spot Mode", panasonic_spot},
    {0x001A, TIFF_SHORT, 1, LEVEL_IMAGE, "PanasonicOIS", "Image Stabilizer", panasonic_ois},
    {0x001C, TIFF_SHORT, 1, LEVEL_IMAGE, "PanasonicMacroMode", "Macro Mode", panasonic_macro},
    {0x001F, TIFF_SHORT, 1, LEVEL_IMAGE, "PanasonicShootMode", "Shooting Mode", panasonic_shoot},
    {0x0020, TIFF_SHORT, 1, LEVEL_IMAGE, "PanasonicAudio", "Audio", panasonic_audio},
    {0x0023, TIFF_SHORT, 1, LEVEL_UNKNOWN, "PanasonicWBAdjust", "White Balance Adjust", nullptr},
    {0x0024, TIFF_SSHORT, 1, LEVEL_IMAGE, "PanasonicFlashBias", "Flash Bias", nullptr},
    {0x0028, TIFF_SHORT, 1, LEVEL_IMAGE, "PanasonicColorEffect", "Color Effect", panasonic_color},
    {0x002C, TIFF_SHORT, 1, LEVEL_IMAGE, "PanasonicContrast", "Contrast", panasonic_range},
    {0x002D, TIFF_SHORT, 1, LEVEL_IMAGE, "PanasonicNoiseReduce", "Noise Reduction",
     panasonic_range},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "PanasonicUnknown", "Panasonic Unknown", nullptr},
};

constexpr char kSignature[] = "Panasonic\0\0";  // with the literal's NUL: twelve bytes
constexpr uint32_t kSignatureSize = sizeof kSignature;
static_assert(kSignatureSize == 12);

constexpr uint16_t TAG_WHITEB = 0x0003;
constexpr uint16_t TAG_WBADJUST = 0x0023;
constexpr uint16_t TAG_FLASHBIAS = 0x0024;
constexpr uint16_t TAG_CONTRAST = 0x002C;

// Both numeric texts hold at most 8 characters.
constexpr size_t kNumberText = 9;

int16_t signed16(uint32_t rawval) { return static_cast<int16_t>(rawval & 0xFFFF); }

}  // namespace

std::vector<ifdrec> panasonic_ifd(uint32_t offset, uint32_t, tiffctx &ctx) {
    if (!ctx.matches(offset, kSignature, kSignatureSize)) {
        exifwarn("Maker note format not supported");
        return {};
    }
    return readifds(offset + kSignatureSize, panasonic_tags0, ctx);
}

void panasonic_prop(proprec &prop, propset &) {
    switch (prop.tagnum) {
    case TAG_WHITEB:
        prop.overrides = 0xA403;  // WhiteBalance
        break;
    case TAG_CONTRAST:
        prop.overrides = 0xA408;  // Contrast
        break;
    case TAG_WBADJUST:
        settextf(prop, kNumberText, "%d", signed16(prop.rawval));
        break;
    case TAG_FLASHBIAS:
        // Thirds of a step; a text longer than the limit is cut.
        settextf(prop, kNumberText, "%.2f EV", signed16(prop.rawval) / 3.0);
        break;
    default:
        break;
    }
}
