// Casio maker note, in two formats: an IFD at the note's first byte, or a
// "QVC" signature followed by an IFD of another vocabulary.  Both are in the
// picture's byte order with value offsets from the picture's TIFF header.
// There is no formatter: the properties show their table texts or numbers.

#include "exif.h"

namespace {

constexpr valdesc casio_record[] = {
    {1, "Single Shutter"},
    {7, "Panorama"},
    {10, "Night Scene"},
    {15, "Portrait"},
    {16, "Landscape"},
    {-1, "Unknown"},
};

constexpr valdesc casio_qual[] = {
    {1, "Economy"},
    {2, "Normal"},
    {3, "Fine"},
    {-1, "Unknown"},
};

constexpr valdesc casio_focus[] = {
    {2, "Macro"},
    {3, "Auto"},
    {4, "Manual"},
    {5, "Infinity"},
    {-1, "Unknown"},
};

constexpr valdesc casio_flash[] = {
    {1, "Auto"},
    {2, "On"},
    {4, "Off"},
    {5, "Red Eye Reduction"},
    {-1, "Unknown"},
};

constexpr valdesc casio_intense[] = {
    {11, "Weak"},
    {13, "Normal"},
    {15, "Strong"},
    {-1, "Unknown"},
};

constexpr valdesc casio_whiteb[] = {
    {1, "Auto"},
    {2, "Tungsten"},
    {3, "Daylight"},
    {4, "Fluorescent"},
    {5, "Shade"},
    {129, "Manual"},
    {-1, "Unknown"},
};

constexpr valdesc casio_sharp[] = {
    {0, "Normal"},
    {1, "Soft"},
    {2, "Hard"},
    {-1, "Unknown"},
};

constexpr valdesc casio_range[] = {
    {0, "Normal"},
    {1, "Low"},
    {2, "High"},
    {-1, "Unknown"},
};

constexpr valdesc casio_sensitive[] = {
    {64, "Normal"},
    {80, "Normal"},
    {100, "High"},
    {125, "+1.0"},
    {244, "+3.0"},
    {250, "+2.0"},
    {-1, "Unknown"},
};

// The first format.
constexpr tagdef casio_tags0[] = {
    {0x0001, TIFF_SHORT, 1, LEVEL_IMAGE, "CasioRecord", "Recording Mode", casio_record},
    {0x0002, TIFF_SHORT, 1, LEVEL_IMAGE, "CasioQuality", "Quality Setting", casio_qual},
    {0x0003, TIFF_SHORT, 1, LEVEL_IMAGE, "CasioFocus", "Focusing Mode", casio_focus},
    {0x0004, TIFF_SHORT, 1, LEVEL_IMAGE, "CasioFlash", "Flash Mode", casio_flash},
    {0x0005, TIFF_SHORT, 1, LEVEL_IMAGE, "CasioIntensity", "Flash Intensity", casio_intense},
    {0x0006, TIFF_LONG, 1, LEVEL_VERBOSE, "CasioDistance", "Object Distance", nullptr},
    {0x0007, TIFF_SHORT, 1, LEVEL_IMAGE, "CasioWhiteB", "White Balance", casio_whiteb},
    {0x000A, TIFF_LONG, 1, LEVEL_UNKNOWN, "CasioDZoom", "Digital Zoom", nullptr},
    {0x000B, TIFF_SHORT, 1, LEVEL_IMAGE, "CasioSharp", "Sharpness", casio_sharp},
    {0x000C, TIFF_SHORT, 1, LEVEL_IMAGE, "CasioContrast", "Contrast", casio_range},
    {0x000D, TIFF_SHORT, 1, LEVEL_IMAGE, "CasioSaturate", "Saturation", casio_range},
    {0x0014, TIFF_SHORT, 1, LEVEL_IMAGE, "CasioSensitive", "Sensitivity", casio_sensitive},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "CasioUnknown", "Casio Unknown", nullptr},
};

// The second format.
constexpr tagdef casio_tags1[] = {
    {0x2001, TIFF_ASCII, 1, LEVEL_UNKNOWN, "CasioASCII1", "Casio ASCII Val 1", nullptr},
    {0x2002, TIFF_ASCII, 1, LEVEL_UNKNOWN, "CasioASCII2", "Casio ASCII Val 2", nullptr},
    {0x3006, TIFF_ASCII, 1, LEVEL_UNKNOWN, "CasioASCII3", "Casio ASCII Val 3", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "CasioUnknown", "Casio Unknown", nullptr},
};

// "QVC" and three NULs; the IFD follows at once.
constexpr unsigned char casio_qvcsig[] = {'Q', 'V', 'C', 0, 0, 0};
constexpr size_t casio_qvclen = sizeof casio_qvcsig;

}  // namespace

std::vector<ifdrec> casio_ifd(uint32_t offset, uint32_t, tiffctx &ctx) {
    // A note too short to hold the signature holds no IFD either.
    if (!ctx.inrange(offset, casio_qvclen)) return {};
    if (ctx.matches(offset, casio_qvcsig, casio_qvclen)) {
        // The IFD of this format is shown as read, though only a few of its
        // tags are known.
        std::vector<ifdrec> ifd = readoneifd(uint64_t{offset} + casio_qvclen, casio_tags1, ctx);
        exifwarn("Casio maker note version not supported");
        return ifd;
    }
    return readoneifd(offset, casio_tags0, ctx);
}
