// The Olympus maker note's sub-IFDs, shared by the two Olympus sources.
#pragma once

#include "exif.h"

// The rows of the Equipment (0x2010) and Camera Settings (0x2020) sub-IFDs.
extern const tagdef olympus_equip[];
extern const tagdef olympus_camset[];

// Splits the sub-IFD a pointer property locates into one child per entry
// that has a row in the table.  A sub-IFD that does not lie wholly inside
// the data, or that has no entries or more than 255, gives no children.
void olympus_subifd(proprec &prop, const tagdef *table, propset &ps);
