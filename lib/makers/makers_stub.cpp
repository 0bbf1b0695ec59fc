// The maker table of the tools that never read maker notes.
#include "exif.h"

const makerdef makers[] = {
    {0, "unknown", nullptr, nullptr},
    {-1, "unknown", nullptr, nullptr},
};
