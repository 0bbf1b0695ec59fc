// Apple maker notes.
#include "exif.h"

std::vector<ifdrec> apple_ifd(uint32_t, uint32_t, tiffctx &) { return {}; }

void apple_prop(proprec &, propset &) {}
