// The Panasonic maker note: a twelve-byte signature, then an IFD chain in
// the picture's byte order with offsets from the picture's TIFF header.

#include <array>
#include <string>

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
    {4, "Auto, Focus button"},
    {5, "Auto, Continuous"},
    {6, "AF-S"},
    {7, "AF-C"},
    {8, "AF-F"},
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
    {5, "On, Optical Panning"},
    {6, "On, Body-only"},
    {7, "On, Body-only Panning"},
    {9, "Dual IS"},
    {10, "Dual IS Panning"},
    {11, "Dual2 IS"},
    {12, "Dual2 IS Panning"},
    {-1, "Unknown"},
};

constexpr valdesc panasonic_macro[] = {
    {1, "Macro"},
    {2, "Normal"},
    {-1, "Unknown"},
};

// Shooting and scene modes; 37 and 60 are the intelligent-auto modes.
constexpr valdesc panasonic_shoot[] = {
    {1, "Normal"},
    {2, "Portrait"},
    {3, "Scenery"},
    {4, "Sports"},
    {5, "Night Portrait"},
    {6, "Program"},
    {7, "Aperture Priority"},
    {8, "Shutter Priority"},
    {9, "Macro"},
    {10, "Spot"},
    {11, "Manual"},
    {12, "Movie Preview"},
    {13, "Panning"},
    {14, "Simple"},
    {15, "Color Effects"},
    {16, "Self Portrait"},
    {17, "Economy"},
    {18, "Fireworks"},
    {19, "Party"},
    {20, "Snow"},
    {21, "Night Scenery"},
    {22, "Food"},
    {23, "Baby"},
    {24, "Soft Skin"},
    {25, "Candlelight"},
    {26, "Starry Night"},
    {27, "High Sensitivity"},
    {28, "Panorama Assist"},
    {29, "Underwater"},
    {30, "Beach"},
    {31, "Aerial Photo"},
    {32, "Sunset"},
    {33, "Pet"},
    {34, "Intelligent ISO"},
    {35, "Clipboard"},
    {36, "High Speed Continuous Shooting"},
    {37, "Intelligent Auto"},
    {39, "Multi-aspect"},
    {41, "Transform"},
    {42, "Flash Burst"},
    {43, "Pin Hole"},
    {44, "Film Grain"},
    {45, "My Color"},
    {46, "Photo Frame"},
    {48, "Movie"},
    {51, "HDR"},
    {52, "Peripheral Defocus"},
    {55, "Handheld Night Shot"},
    {57, "3D"},
    {59, "Creative Control"},
    {60, "Intelligent Auto Plus"},
    {62, "Panorama"},
    {63, "Glass Through"},
    {64, "HDR"},
    {66, "Digital Filter"},
    {67, "Clear Portrait"},
    {68, "Silky Skin"},
    {69, "Backlit Softness"},
    {70, "Clear in Backlight"},
    {71, "Relaxing Tone"},
    {72, "Sweet Child's Face"},
    {73, "Distinct Scenery"},
    {74, "Bright Blue Sky"},
    {75, "Romantic Sunset Glow"},
    {76, "Vivid Sunset Glow"},
    {77, "Glistening Water"},
    {78, "Clear Nightscape"},
    {79, "Cool Night Sky"},
    {80, "Warm Glowing Nightscape"},
    {81, "Artistic Nightscape"},
    {82, "Glittering Illuminations"},
    {83, "Clear Night Portrait"},
    {84, "Soft Image of a Flower"},
    {85, "Appetizing Food"},
    {86, "Cute Dessert"},
    {87, "Freeze Animal Motion"},
    {88, "Clear Sports Shot"},
    {89, "Monochrome"},
    {90, "Creative Control"},
    {92, "Handheld Night Shot"},
    {-1, "Unknown"},
};

constexpr valdesc panasonic_burst[] = {
    {0, "Off"},
    {1, "On"},
    {2, "Auto Exposure Bracketing (AEB)"},
    {3, "Focus Bracketing"},
    {4, "Unlimited"},
    {8, "White Balance Bracketing"},
    {17, "On (with flash)"},
    {18, "Aperture Bracketing"},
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
    // An internal number (model code, date of manufacture, unit), not the
    // printed serial.
    {0x0025, TIFF_UNDEFINED, 16, LEVEL_CAMERA, "PanasonicIntSerial", "Internal Serial Number",
     nullptr},
    {0x0028, TIFF_SHORT, 1, LEVEL_IMAGE, "PanasonicColorEffect", "Color Effect", panasonic_color},
    {0x002A, TIFF_SHORT, 1, LEVEL_IMAGE, "PanasonicBurst", "Burst Mode", panasonic_burst},
    {0x002C, TIFF_SHORT, 1, LEVEL_IMAGE, "PanasonicContrast", "Contrast", panasonic_range},
    {0x002D, TIFF_SHORT, 1, LEVEL_IMAGE, "PanasonicNoiseReduce", "Noise Reduction",
     panasonic_range},
    // Interchangeable-lens bodies.
    {0x0051, TIFF_ASCII, 0, LEVEL_LENS, "PanasonicLensType", "Lens Type", nullptr},
    {0x0052, TIFF_ASCII, 0, LEVEL_LENS, "PanasonicLensSerial", "Lens Serial Number", nullptr},
    // 0 is "Off", the others name modes of the shooting-mode table.
    {0x8001, TIFF_SHORT, 1, LEVEL_IMAGE, "PanasonicSceneMode", "Scene Mode", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "PanasonicUnknown", "Panasonic Unknown", nullptr},
};

constexpr char kSignature[] = "Panasonic\0\0";  // with the literal's NUL: twelve bytes
constexpr uint32_t kSignatureSize = sizeof kSignature;
static_assert(kSignatureSize == 12);

constexpr uint16_t TAG_WHITEB = 0x0003;
constexpr uint16_t TAG_WBADJUST = 0x0023;
constexpr uint16_t TAG_FLASHBIAS = 0x0024;
constexpr uint16_t TAG_CONTRAST = 0x002C;
constexpr uint16_t TAG_INTSERIAL = 0x0025;
constexpr uint16_t TAG_LENSTYPE = 0x0051;
constexpr uint16_t TAG_LENSSERIAL = 0x0052;
constexpr uint16_t TAG_SCENEMODE = 0x8001;

constexpr uint16_t TAG_LENSMODEL = 0xA434;
constexpr uint16_t TAG_LENSSERIALNUMBER = 0xA435;

// Both numeric texts hold at most 8 characters.
constexpr size_t kNumberText = 9;

int16_t signed16(uint32_t rawval) { return static_cast<int16_t>(rawval & 0xFFFF); }

// A property its rule could not read is listed only among the unsupported
// ones, as its number.
void unsupported(proprec &prop) {
    prop.text.reset();
    prop.level = LEVEL_UNKNOWN;
}

// True when the text has a character other than white space and control
// characters: only such a text supersedes a standard one.
bool saysanything(const proprec &prop) {
    if (!prop.text) return false;
    for (char c : *prop.text)
        if (static_cast<unsigned char>(c) > ' ') return true;
    return false;
}

void supersede(proprec &prop, uint16_t tag) {
    if (saysanything(prop)) prop.overrides = tag;
}

// The internal serial: leading NUL bytes skipped, then the characters up to
// the next NUL, cleaned as ASCII values are (control characters made "_",
// trailing blanks cut).  Nothing left gives an empty text.
void intserialtext(proprec &prop, const propset &ps) {
    const std::array<unsigned char, 4> field = fieldbytes(prop, ps.mkrtiff.bigendian);
    const unsigned char *p =
        prop.count <= 4 ? field.data() : ps.mkrtiff.at(prop.rawval, prop.count);
    if (prop.ftype != TIFF_UNDEFINED || !p) {
        unsupported(prop);
        return;
    }
    const unsigned char *end = p + prop.count;
    while (p < end && *p == 0) p++;
    const unsigned char *stop = p;
    while (stop < end && *stop != 0) stop++;
    std::string s(reinterpret_cast<const char *>(p), static_cast<size_t>(stop - p));
    bool blank = true;
    for (char &c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u > ' ')
            blank = false;
        else if (u < ' ')
            c = '_';
    }
    if (blank) s.clear();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    prop.text = s;
    if (s.empty()) prop.level = LEVEL_VERBOSE;
}

void scenemodetext(proprec &prop) {
    const uint32_t v = prop.rawval & 0xFFFF;
    settabletext(prop, v == 0 ? "Off" : descrof(panasonic_shoot, v));
}

}  // namespace

std::vector<ifdrec> panasonic_ifd(uint32_t offset, uint32_t, tiffctx &ctx) {
    if (!ctx.matches(offset, kSignature, kSignatureSize)) {
        exifwarn("Maker note format not supported");
        return {};
    }
    return readifds(offset + kSignatureSize, panasonic_tags0, ctx);
}

void panasonic_prop(proprec &prop, propset &ps) {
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
    case TAG_INTSERIAL:
        intserialtext(prop, ps);
        break;
    case TAG_LENSTYPE:
        if (!prop.text) unsupported(prop);
        supersede(prop, TAG_LENSMODEL);
        break;
    case TAG_LENSSERIAL:
        if (!prop.text) unsupported(prop);
        supersede(prop, TAG_LENSSERIALNUMBER);
        break;
    case TAG_SCENEMODE:
        scenemodetext(prop);
        break;
    default:
        break;
    }
}
