// The Motorola maker note: "MOT", a NUL and four more bytes, then one IFD in
// the picture's byte order whose value offsets count from the note's first
// byte.  There is no formatter: the shown tags are texts.
#include <vector>

#include "exif.h"

namespace {

// Type and count are informative: maker IFDs are not checked.
constexpr tagdef motorola_tags[] = {
    {0x5500, TIFF_ASCII, 0, LEVEL_CAMERA, "MotorolaBuild", "Software Build", nullptr},
    {0x5501, TIFF_ASCII, 0, LEVEL_CAMERA, "MotorolaSerial", "Serial Number", nullptr},
    {0x64D0, 0, 0, LEVEL_IMAGE, "MotorolaDrive", "Drive Mode", nullptr},
    {0x665E, TIFF_ASCII, 0, LEVEL_CAMERA, "MotorolaSensor", "Camera Sensor", nullptr},
    {0x6705, TIFF_ASCII, 0, LEVEL_CAMERA, "MotorolaMfgDate", "Manufacture Date", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "MotorolaUnknown", "Motorola Unknown", nullptr},
};

// The four bytes after it (01 01 01 01 wherever seen) are not compared.
constexpr unsigned char motorola_sig[] = {'M', 'O', 'T', 0};
constexpr uint32_t motorola_ifdpos = 8;

}  // namespace

std::vector<ifdrec> motorola_ifd(uint32_t offset, uint32_t, tiffctx &ctx) {
    if (!ctx.matches(offset, motorola_sig, sizeof motorola_sig)) {
        exifwarn("Motorola maker note version not supported");
        return {};
    }
    ctx.movebase(offset);
    return readoneifd(motorola_ifdpos, motorola_tags, ctx);
}
