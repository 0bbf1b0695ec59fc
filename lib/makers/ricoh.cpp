// Ricoh maker notes.
#include "exif.h"

std::vector<ifdrec> ricoh_ifd(uint32_t, uint32_t, tiffctx &) { return {}; }

void ricoh_prop(proprec &, propset &) {}
