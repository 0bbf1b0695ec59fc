// Motorola maker notes.
#include "exif.h"

std::vector<ifdrec> motorola_ifd(uint32_t, uint32_t, tiffctx &) { return {}; }
