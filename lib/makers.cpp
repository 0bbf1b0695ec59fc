// The maker table of shotinfo: each camera maker's note reader and property
// formatter, found by the lower-case word its Make value begins with.  The
// first row whose word begins the value wins, so the order matters; a row's
// position is its id.
#include "exif.h"

const makerdef makers[] = {
    {0, "unknown", nullptr, nullptr},
    {1, "canon", nullptr, nullptr},
    {2, "olympus", olympus_prop, olympus_ifd},
    {3, "fujifilm", nullptr, nullptr},
    {4, "nikon", nullptr, nullptr},
    {5, "casio", nullptr, casio_ifd},
    {6, "minolta", nullptr, nullptr},
    {7, "sanyo", sanyo_prop, sanyo_ifd},
    {8, "asahi", nullptr, nullptr},
    {9, "pentax", nullptr, nullptr},
    {10, "leica", nullptr, nullptr},
    {11, "panasonic", nullptr, nullptr},
    {12, "sigma", nullptr, nullptr},
    {-1, "unknown", nullptr, nullptr},
};
