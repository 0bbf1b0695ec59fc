// Leica maker note, in one of three formats: a note in the Fujifilm format,
// read and formatted as such; the Leica T's note, one IFD whose offsets
// count from the note; or Leica's own IFD chain, with or without an
// eight-byte header that begins "LEICA".
#include <array>
#include <cstring>
#include <optional>
#include <string>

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

// The Leica T's exposure mode, keyed by its first two bytes (the first as
// the high byte).
constexpr valdesc leica_expmode[] = {
    {0x0000, "Program AE"},
    {0x0100, "Aperture-priority AE"},
    {0x0101, "Aperture-priority AE (1)"},
    {0x0200, "Shutter speed priority AE"},
    {0x0300, "Manual"},
    {-1, "Unknown"},
};

// The Leica T (Typ 701).
constexpr tagdef leica_tags6[] = {
    {0x0303, TIFF_ASCII, 0, LEVEL_LENS, "LeicaLensType", "Lens Type", nullptr},
    {0x0407, TIFF_ASCII, 0, LEVEL_VERBOSE, "LeicaOrigFile", "Original File Name", nullptr},
    {0x0408, TIFF_ASCII, 0, LEVEL_VERBOSE, "LeicaOrigDir", "Original Directory", nullptr},
    {0x040A, TIFF_SHORT, 0, LEVEL_IMAGE, "LeicaFocusInfo", "Focus Distance", nullptr},
    {0x040D, TIFF_BYTE, 4, LEVEL_IMAGE, "LeicaExpMode", "Exposure Mode", nullptr},
    {0x0412, TIFF_ASCII, 0, LEVEL_IMAGE, "LeicaFilmMode", "Film Mode", nullptr},
    {0x0500, TIFF_UNDEFINED, 0, LEVEL_CAMERA, "LeicaIntSerial", "Internal Serial Number",
     nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "LeicaUnknown", "Leica Unknown", nullptr},
};

constexpr uint16_t TAG_WHITEBALANCE = 0xA403;
constexpr uint16_t TAG_CONTRAST = 0xA408;
constexpr uint16_t TAG_LENSMODEL = 0xA434;

// The Leica T's header: "LEICA", a NUL and its version, 6 and 0.
constexpr char kLeicaT[] = "LEICA\0\x06";  // with the literal's NUL: eight bytes
static_assert(sizeof kLeicaT == 8);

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
    // The Leica T counts its offsets from the note's first byte: the context
    // moves there, and the formatter reads the values through it.
    if (ctx.matches(offset, kLeicaT, sizeof kLeicaT)) {
        ctx.movebase(offset);
        return readoneifd(HEADERLEN, leica_tags6, ctx);
    }
    if (!beginswith(offset, ctx, "LEICA")) return readifds(offset, leica_tags, ctx);
    // An IFD position past 2^32 cannot be reached by an offset.
    const uint64_t ifdpos = uint64_t{offset} + HEADERLEN;
    if (ifdpos > UINT32_MAX) return {};
    return readifds(static_cast<uint32_t>(ifdpos), leica_tags, ctx);
}

namespace {

// The bytes of a value of one-byte elements, in file order: in the value
// field when they fit it, else at rawval; null when they are not all inside
// the data.
const unsigned char *leadingbytes(const proprec &prop, const tiffctx &ctx,
                                  std::array<unsigned char, 4> &field) {
    if (prop.count <= 4) {
        field = fieldbytes(prop, ctx.bigendian);
        return field.data();
    }
    return ctx.at(prop.rawval, prop.count);
}

// The first element of SHORTs: a single one is rawval itself, two fill the
// value field, more lie at rawval.
std::optional<uint32_t> firstshort(const proprec &prop, const tiffctx &ctx) {
    if (prop.ftype != TIFF_SHORT || prop.count == 0) return std::nullopt;
    if (prop.count == 1) return prop.rawval & 0xFFFF;
    if (prop.count == 2) {
        const std::array<unsigned char, 4> field = fieldbytes(prop, ctx.bigendian);
        return static_cast<uint32_t>(exif2byte(field.data(), ctx.bigendian));
    }
    if (!ctx.inrange(prop.rawval, 2 * uint64_t{prop.count})) return std::nullopt;
    return ctx.get2(prop.rawval);
}

// Thousandths of a metre in the first SHORT; 65535 is infinity.
void focustext(proprec &prop, const tiffctx &ctx) {
    std::optional<uint32_t> first = firstshort(prop, ctx);
    if (!first) return;
    const uint32_t v = *first;
    if (v == 65535)
        prop.text = "inf";
    else
        settextf(prop, 32, "%.3f m", v / 1000.0);
}

// The first two bytes name the mode; a pair no row lists shows its numbers.
void exposuremodetext(proprec &prop, const tiffctx &ctx) {
    if (prop.ftype != TIFF_BYTE && prop.ftype != TIFF_UNDEFINED) return;
    if (prop.count < 2) return;
    std::array<unsigned char, 4> field;
    const unsigned char *p = leadingbytes(prop, ctx, field);
    if (!p) return;
    const int key = (p[0] << 8) | p[1];
    const valdesc *row = leica_expmode;
    while (row->value != -1 && row->value != key) row++;
    if (row->value != -1)
        settabletext(prop, row->descr);
    else
        settextf(prop, 32, "Unknown (%d %d)", p[0], p[1]);
}

// The characters up to the first NUL, cleaned as ASCII values are: control
// characters made "_", trailing blanks cut; a blank one is empty.
void serialtext(proprec &prop, const tiffctx &ctx) {
    if (prop.ftype != TIFF_UNDEFINED && prop.ftype != TIFF_BYTE) return;
    std::array<unsigned char, 4> field;
    const unsigned char *p = leadingbytes(prop, ctx, field);
    if (!p) return;
    const size_t len = strnlen(reinterpret_cast<const char *>(p), prop.count);
    std::string s(reinterpret_cast<const char *>(p), len);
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

// True when the text has a character other than white space and control
// characters: only such a text supersedes a standard one.
bool saysanything(const proprec &prop) {
    if (!prop.text) return false;
    for (char c : *prop.text)
        if (static_cast<unsigned char>(c) > ' ') return true;
    return false;
}

// The Leica T's properties.  The lens is the only one with a standard tag
// of the same meaning.
void leicat_prop(proprec &prop, const propset &ps) {
    switch (prop.tagnum) {
    case 0x0303:
        if (saysanything(prop)) prop.overrides = TAG_LENSMODEL;
        break;
    case 0x040A:
        focustext(prop, ps.mkrtiff);
        break;
    case 0x040D:
        exposuremodetext(prop, ps.mkrtiff);
        break;
    case 0x0500:
        serialtext(prop, ps.mkrtiff);
        break;
    default:
        break;
    }
    // What its rule could not read is listed only among the unsupported
    // properties, as its number.
    if (!prop.text) prop.level = LEVEL_UNKNOWN;
}

}  // namespace

void leica_prop(proprec &prop, propset &ps) {
    if (prop.table == leica_tags6) {
        leicat_prop(prop, ps);
        return;
    }
    // Only notes in the Fujifilm format have properties of other tables.
    if (prop.table != leica_tags) {
        fuji_prop(prop, ps);
        return;
    }
    if (prop.tagnum == 0x0003) prop.overrides = TAG_WHITEBALANCE;
    if (prop.tagnum == 0x002C) prop.overrides = TAG_CONTRAST;
}
