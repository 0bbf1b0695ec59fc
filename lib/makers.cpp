// The maker table of shotinfo: each camera maker's note reader and property
// formatter, found by the lower-case word its Make value begins with.
#include "exif.h"

const makerdef makers[] = {
    {0, "unknown", nullptr, nullptr},
    {-1, "unknown", nullptr, nullptr},
};
