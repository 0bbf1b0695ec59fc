// Leica maker note, in one of two formats: a note in the Fujifilm format,
// read and formatted as such, or Leica's own IFD chain, with or without an
// eight-byte header that begins "LEICA".
#include <cstring>

#include "exif.h"

namespace {

constexpr valdesc leica_compress[] = {
    {2, "Low"},
    {3, "Normal"},
    {6, "Very Low"},
    {7, "Raw"},
    {-1, "Unknown"},
};

constexpr valdesc leica_white[] = {
    {1, "Auto"},
    {2, "Sunshine"},
    {3, "Cloudy"},
    {4, "Halogen"},
    {5, "Manual"},
    {8, "Electronic Flash"},
    {10, "Black & White"},
    {-1, "Unknown"},
};

constexpr valdesc leica_focus[] = {
    {1, "Auto"},
    {2, "Manual"},
    {-1, "Unknown"},
};

constexpr valdesc leica_spotaf[] = {
    {256, "On"},
    {4096, "Off"},
    {-1, "Unknown"},
};

constexpr valdesc leica_bool[] = {
    {1, "On"},
    {2, "Off"},
    {-1, "Unknown"},
};

constexpr valdesc leica_aperture[] = {
    {6, "Auto"},
    {7, "Manual"},
    {-1, "Unknown"},
};

// Negative steps are stored as 16-bit two's complement.
constexpr valdesc leica_flashev[] = {
    {0, "0 EV"},
    {1, "0.33 EV"},
    {2, "0.67 EV"},
    {3, "1 EV"},
    {4, "1.33 EV"},
    {5, "1.67 EV"},
    {6, "2 EV"},
    {65530, "-2 EV"},
    {65531, "-1.67 EV"},
    {65532, "-1.33 EV"},
    {65533, "-1 EV"},
    {65534, "-0.67 EV"},
    {65535, "-0.33 EV"},
    {-1, "Unknown"},
};

constexpr valdesc leica_contrast[] = {
    {256, "Low"},
    {272, "Standard"},
    {288, "High"},
    {-1, "Unknown"},
};

constexpr tagdef leica_tags[] = {
    {0x0001, TIFF_ASCII, 8, LEVEL_IMAGE, "LeicaCompress", "Compression Rate", leica_compress},
    {0x0003, TIFF_SHORT, 1, LEVEL_IMAGE, "LeicaWhiteBal", "White Balance", leica_white},
    {0x0007, TIFF_SHORT, 1, LEVEL_IMAGE, "LeicaFocusMode", "Focus Mode", leica_focus},
    {0x000F, TIFF_SHORT, 1, LEVEL_IMAGE, "LeicaSpotAF", "Spot Autofocus", leica_spotaf},
    {0x001C, TIFF_SHORT, 1, LEVEL_IMAGE, "LeicaMacro", "Macro Mode", leica_bool},
    {0x001F, TIFF_SHORT, 1, LEVEL_IMAGE, "LeicaAperture", "Aperture Mode", leica_aperture},
    {0x0024, TIFF_SHORT, 1, LEVEL_IMAGE, "LeicaFlashEV", "Flash Compensation", leica_flashev},
    {0x002C, TIFF_SHORT, 1, LEVEL_IMAGE, "LeicaContrast", "Contrast", leica_contrast},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "LeicaUnknown", "Leica Unknown", nullptr},
};

constexpr uint16_t TAG_WHITEBALANCE = 0xA403;
constexpr uint16_t TAG_CONTRAST = 0xA408;

// Length of the header of Leica's own notes, which begins "LEICA".
constexpr uint32_t HEADERLEN = 8;

// True when the note's first bytes are the signature; a note that ends
// before the signature would does not begin with it.
bool beginswith(uint32_t offset, const tiffctx &ctx, const char *sig) {
    return ctx.matches(offset, sig, strlen(sig));
}

}  // namespace

std::vector<ifdrec> leica_ifd(uint32_t offset, uint32_t length, tiffctx &ctx) {
    if (beginswith(offset, ctx, "FUJIFILM")) return fuji_ifd(offset, length, ctx);
    if (!beginswith(offset, ctx, "LEICA")) return readifds(offset, leica_tags, ctx);
    // An IFD position past 2^32 cannot be reached by an offset.
    const uint64_t ifdpos = uint64_t{offset} + HEADERLEN;
    if (ifdpos > UINT32_MAX) return {};
    return readifds(static_cast<uint32_t>(ifdpos), leica_tags, ctx);
}

void leica_prop(proprec &prop, propset &ps) {
    if (prop.table != leica_tags) {
        fuji_prop(prop, ps);
        return;
    }
    if (prop.tagnum == 0x0003) prop.overrides = TAG_WHITEBALANCE;
    if (prop.tagnum == 0x002C) prop.overrides = TAG_CONTRAST;
}
