// The Canon maker-note tables and the custom-function decoder, shared by the
// two Canon sources and by their tests.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "exif.h"

// The note's own tag table and the tables its arrays are split with; a
// child's tag number is its element index.
extern const tagdef canon_tags[];
extern const tagdef canon_tags01[];  // camera settings (tag 0x0001)
extern const tagdef canon_tags04[];  // shot information (tag 0x0004)
extern const tagdef canon_tagsA0[];  // colour (tag 0x00A0)
extern const tagdef canon_tags93[];  // file number (tag 0x0093)
extern const tagdef canon_tagsunk[];

// Custom-function tables, one per camera family; a child's tag number is
// the function number.
extern const tagdef canon_d30custom[];
extern const tagdef canon_1dcustom[];
extern const tagdef canon_10dcustom[];
extern const tagdef canon_20dcustom[];

// The 16-bit elements of an array property, element 0 first, read in the
// note's byte order; none when they do not all lie inside the data.
std::optional<std::vector<uint32_t>> canon_elements(const proprec &array, const tiffctx &ctx);

// Splits a custom-function array into one child per function setting, named
// from the table; an array whose length element disagrees with its count
// makes no children.
void canon_custom(proprec &array, const tagdef *table, propset &ps);
