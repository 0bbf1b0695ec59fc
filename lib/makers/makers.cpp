// The maker table of shotinfo: each camera maker's note reader and property
// formatter, found by the lower-case word its Make value begins with.  The
// first row whose word begins the value wins, so the order matters; a row's
// position is its id.
#include "exif.h"

const makerdef makers[] = {
    {0, "unknown", nullptr, nullptr},
    {1, "canon", canon_prop, canon_ifd},
    {2, "olympus", olympus_prop, olympus_ifd},
    {3, "fujifilm", fuji_prop, fuji_ifd},
    {4, "nikon", nikon_prop, nikon_ifd},
    {5, "casio", nullptr, casio_ifd},
    {6, "minolta", minolta_prop, minolta_ifd},
    {7, "sanyo", sanyo_prop, sanyo_ifd},
    {8, "asahi", asahi_prop, asahi_ifd},
    {9, "pentax", asahi_prop, asahi_ifd},
    {10, "leica", leica_prop, leica_ifd},
    {11, "panasonic", panasonic_prop, panasonic_ifd},
    {12, "sigma", sigma_prop, sigma_ifd},
    {13, "konica minolta", minolta_prop, minolta_ifd},
    {14, "fuji photo film", fuji_prop, fuji_ifd},
    {15, "sony", sony_prop, sony_ifd},
    {16, "apple", apple_prop, apple_ifd},
    {17, "samsung", samsung_prop, samsung_ifd},
    {18, "ricoh", ricoh_prop, ricoh_ifd},
    {19, "motorola", nullptr, motorola_ifd},
    {20, "seiko epson", olympus_prop, olympus_ifd},
    {-1, "unknown", nullptr, nullptr},
};
