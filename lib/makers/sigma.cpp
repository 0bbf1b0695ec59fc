// The Sigma maker note: an eight-byte signature ("SIGMA" or "FOVEON"), two
// more header bytes, then an IFD chain in the picture's byte order with
// offsets from the picture's TIFF header.  Its tags are text; several begin
// with a short label that the formatter removes.
#include <cstring>
#include <string>

#include "exif.h"

namespace {

constexpr tagdef sigma_tags[] = {
    {0x0002, TIFF_ASCII, 0, LEVEL_CAMERA, "SigmaSerial", "Serial Number", nullptr},
    {0x0003, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaDrive", "Drive Mode", nullptr},
    {0x0004, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaResolution", "Resolution", nullptr},
    {0x0005, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaAutofocus", "Autofocus Mode", nullptr},
    {0x0006, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaFocusSet", "Focus Setting", nullptr},
    {0x0007, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaWhiteBal", "White Balance", nullptr},
    {0x0008, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaExpMode", "Exposure Mode", nullptr},
    {0x0009, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaMeterMode", "Metering Mode", nullptr},
    {0x000A, TIFF_ASCII, 0, LEVEL_CAMERA, "SigmaLensRange", "Focal Length Range", nullptr},
    {0x000B, TIFF_ASCII, 0, LEVEL_VERBOSE, "SigmaColor", "Color Space", nullptr},
    {0x000C, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaExposure", "Exposure", nullptr},
    {0x000D, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaContrast", "Contrast", nullptr},
    {0x000E, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaShadow", "Shadow", nullptr},
    {0x000F, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaHighlight", "Highlight", nullptr},
    {0x0010, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaSaturate", "Saturation", nullptr},
    {0x0011, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaSharp", "Sharpness", nullptr},
    {0x0012, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaFill", "Fill Light", nullptr},
    {0x0014, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaColorAdj", "Color Adjustment", nullptr},
    {0x0015, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaAdjMode", "Adjustment Mode", nullptr},
    {0x0016, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaQuality", "Quality", nullptr},
    {0x0017, TIFF_ASCII, 0, LEVEL_CAMERA, "SigmaFirmware", "Firmware Version", nullptr},
    {0x0018, TIFF_ASCII, 0, LEVEL_CAMERA, "SigmaSoftware", "Camera Software", nullptr},
    {0x0019, TIFF_ASCII, 0, LEVEL_IMAGE, "SigmaAutoBrack", "Auto Bracket", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "SigmaUnknown", "Sigma Unknown", nullptr},
};

struct label {
    uint16_t tag;
    const char *text;
};

constexpr label sigma_labels[] = {
    {0x000C, "Expo:"},  // SigmaExposure
    {0x000D, "Cont:"},  // SigmaContrast
    {0x000E, "Shad:"},  // SigmaShadow
    {0x000F, "High:"},  // SigmaHighlight
    {0x0010, "Satu:"},  // SigmaSaturate
    {0x0011, "Shar:"},  // SigmaSharp
    {0x0012, "Fill:"},  // SigmaFill
    {0x0014, "CC:"},    // SigmaColorAdj
    {0x0016, "Qual:"},  // SigmaQuality
};

// Both signatures fill eight bytes with NULs; two header bytes follow.
constexpr uint32_t kSignatureSize = 8;
constexpr uint32_t kHeaderSize = 10;

bool hassignature(uint32_t offset, const tiffctx &ctx) {
    return ctx.matches(offset, "SIGMA\0\0\0", kSignatureSize) ||
           ctx.matches(offset, "FOVEON\0\0", kSignatureSize);
}

// Whether a text has more than white space and control characters: only
// such a field supersedes the standard tag that records the same.
bool sayssomething(const std::string &text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > ' ') return true;
    return false;
}

// Removes the label from the start of the text; other texts stay.
void sigma_deprefix(std::string &text, const char *lbl) {
    const size_t n = strlen(lbl);
    if (text.compare(0, n, lbl) == 0) text.erase(0, n);
}

}  // namespace

std::vector<ifdrec> sigma_ifd(uint32_t offset, uint32_t, tiffctx &ctx) {
    if (!hassignature(offset, ctx)) {
        exifwarn("Sigma maker note version not supported");
        return {};
    }
    return readifds(offset + kHeaderSize, sigma_tags, ctx);
}

void sigma_prop(proprec &prop, propset &) {
    if (!prop.text) return;
    for (const label &l : sigma_labels)
        if (l.tag == prop.tagnum) sigma_deprefix(*prop.text, l.text);
    if (!sayssomething(*prop.text)) return;
    if (prop.tagnum == 0x0002) prop.overrides = 0xA431;  // BodySerialNumber
    if (prop.tagnum == 0x0017) prop.overrides = 0xA439;  // CameraFirmware
}
