// Samsung maker notes.
#include "exif.h"

std::vector<ifdrec> samsung_ifd(uint32_t, uint32_t, tiffctx &) { return {}; }

void samsung_prop(proprec &, propset &) {}
