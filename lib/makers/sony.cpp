// Sony maker notes.
#include "exif.h"

std::vector<ifdrec> sony_ifd(uint32_t, uint32_t, tiffctx &) { return {}; }

void sony_prop(proprec &, propset &) {}
