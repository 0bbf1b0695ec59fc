// The Asahi/Pentax maker note, shared by the makers "asahi" and "pentax".
// Older cameras write an "AOC" header with two blanks or two NULs, or an IFD
// right at the start of the note; their texts come from the value tables
// alone.  The DSLR bodies mark the header with "MM" or "II", and some later
// compacts write "PENTAX " with its own marker; those notes number many more
// tags, several of which the formatter decodes.
#include <cstdio>
#include <optional>
#include <string>

#include "exif.h"

namespace {

constexpr valdesc asahi_qual[] = {
    {0, "Economy"},
    {1, "Fine"},
    {2, "Super Fine"},
    {-1, "Unknown"},
};

constexpr valdesc asahi_res[] = {
    {0, "640x480"},
    {2, "1024x768"},
    {4, "1600x1200"},
    {22, "2304x1728"},
    {-1, "Unknown"},
};

constexpr valdesc asahi_focus[] = {
    {0, "Normal"},
    {1, "Macro"},
    {2, "Macro"},
    {3, "Infinity"},
    {-1, "Unknown"},
};

constexpr valdesc asahi_whiteb[] = {
    {0, "Auto"},
    {1, "Daylight"},
    {2, "Shade"},
    {3, "Fluorescent"},
    {4, "Tungsten"},
    {5, "Manual"},
    {-1, "Unknown"},
};

constexpr valdesc asahi_range[] = {
    {0, "Soft"},
    {1, "Normal"},
    {2, "Hard"},
    {3, "Medium Soft"},
    {4, "Medium Hard"},
    {-1, "Unknown"},
};

// Notes with the "AOC" header.
constexpr tagdef asahi_tags[] = {
    {0x0008, TIFF_SHORT, 1, LEVEL_IMAGE, "AsahiQuality", "Quality Level", asahi_qual},
    {0x0009, TIFF_SHORT, 1, LEVEL_VERBOSE, "AsahiRes", "Recorded Pixels", asahi_res},
    {0x000D, TIFF_SHORT, 1, LEVEL_IMAGE, "AsahiFocus", "Focusing Mode", asahi_focus},
    {0x0019, TIFF_SHORT, 1, LEVEL_IMAGE, "AsahiWhiteB", "White Balance", asahi_whiteb},
    {0x001F, TIFF_SHORT, 1, LEVEL_IMAGE, "AsahiSaturate", "Saturation", asahi_range},
    {0x0020, TIFF_SHORT, 1, LEVEL_IMAGE, "AsahiContrast", "Contrast", asahi_range},
    {0x0021, TIFF_SHORT, 1, LEVEL_IMAGE, "AsahiSharp", "Sharpness", asahi_range},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "AsahiUnknown", "Asahi Unknown", nullptr},
};

// Headerless notes of the older cameras number their tags otherwise; only
// the quality is known there.
constexpr tagdef asahi_tags2[] = {
    {0x0002, TIFF_SHORT, 1, LEVEL_IMAGE, "AsahiQuality", "Quality Level", asahi_qual},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "AsahiUnknown", "Asahi Unknown", nullptr},
};

// ---------------------------------------------------------------------------
// Notes with a marked header ("AOC", NUL, "MM" or "II"; "PENTAX ", NUL and a
// marker).  Their tables extend today's; the tables above stay as they are,
// so that the older notes print what they always have.

constexpr valdesc asahi_qual3[] = {
    {0, "Economy"},
    {1, "Fine"},
    {2, "Super Fine"},
    {3, "TIFF"},
    {4, "RAW"},
    {5, "Premium"},
    {7, "RAW (Pixel Shift)"},
    {8, "Dynamic Pixel Shift"},
    {9, "Monochrome"},
    {65535, "n/a"},
    {-1, "Unknown"},
};

constexpr valdesc asahi_res3[] = {
    {0, "640x480"},
    {1, "Full"},
    {2, "1024x768"},
    {3, "1280x960"},
    {4, "1600x1200"},
    {5, "2048x1536"},
    {8, "2560x1920 or 2304x1728"},
    {9, "3072x2304"},
    {10, "3264x2448"},
    {19, "320x240"},
    {20, "2288x1712"},
    {21, "2592x1944"},
    {22, "2304x1728"},
    {23, "3056x2296"},
    {25, "2816x2212 or 2816x2112"},
    {27, "3648x2736"},
    {29, "4000x3000"},
    {30, "4288x3216"},
    {31, "4608x3456"},
    {129, "1920x1080"},
    {135, "4608x2592"},
    {257, "3216x3216"},
    {-1, "Unknown"},
};

// A value keyed by two numbers; unlisted pairs read "Unknown (n m)".
struct pairdesc {
    uint16_t first, second;
    const char *descr;
};

constexpr pairdesc asahi_res2[] = {
    {0, 0, "2304x1728"},
    {4, 0, "1600x1200"},
    {5, 0, "2048x1536"},
    {8, 0, "2560x1920"},
    {32, 2, "960x640"},
    {33, 2, "1152x768"},
    {34, 2, "1536x1024"},
    {35, 1, "2400x1600"},
    {36, 0, "3008x2008 or 3040x2024"},
    {37, 0, "3008x2000"},
};

constexpr valdesc asahi_flash[] = {
    {0x000, "Auto, Did not fire"},
    {0x001, "Off, Did not fire"},
    {0x002, "On, Did not fire"},
    {0x003, "Auto, Did not fire, Red-eye reduction"},
    {0x005, "On, Did not fire, Wireless (Master)"},
    {0x100, "Auto, Fired"},
    {0x102, "On, Fired"},
    {0x103, "Auto, Fired, Red-eye reduction"},
    {0x104, "On, Red-eye reduction"},
    {0x105, "On, Wireless (Master)"},
    {0x106, "On, Wireless (Control)"},
    {0x108, "On, Soft"},
    {0x109, "On, Slow-sync"},
    {0x10A, "On, Slow-sync, Red-eye reduction"},
    {0x10B, "On, Trailing-curtain Sync"},
    {-1, "Unknown"},
};

// Today's focus table reads the *ist D's manual focus, 3, as "Infinity".
constexpr valdesc asahi_focus2[] = {
    {0, "Normal"},
    {1, "Macro"},
    {2, "Infinity"},
    {3, "Manual"},
    {4, "Super Macro"},
    {5, "Pan Focus"},
    {16, "AF-S"},
    {17, "AF-C"},
    {18, "AF-A"},
    {32, "Contrast-detect"},
    {33, "Tracking Contrast-detect"},
    {272, "AF-S (Release-priority)"},
    {273, "AF-C (Release-priority)"},
    {274, "AF-A (Release-priority)"},
    {288, "Contrast-detect (Release-priority)"},
    {-1, "Unknown"},
};

constexpr valdesc asahi_afpoint[] = {
    {0x0000, "None"},
    {0x0001, "Upper-left"},
    {0x0002, "Top"},
    {0x0003, "Upper-right"},
    {0x0004, "Left"},
    {0x0005, "Mid-left"},
    {0x0006, "Center"},
    {0x0007, "Mid-right"},
    {0x0008, "Right"},
    {0x0009, "Lower-left"},
    {0x000A, "Bottom"},
    {0x000B, "Lower-right"},
    {0xFFFB, "AF Select"},
    {0xFFFC, "Face Detect AF"},
    {0xFFFD, "Automatic Tracking AF"},
    {0xFFFE, "Fixed Center"},
    {0xFFFF, "Auto"},
    {-1, "Unknown"},
};

// The text is the speed: third stops from 3, the speed itself on the Optio
// bodies, half stops from 258.
constexpr valdesc asahi_iso[] = {
    {3, "50"}, {4, "64"}, {5, "80"}, {6, "100"}, {7, "125"}, {8, "160"}, {9, "200"},
    {10, "250"}, {11, "320"}, {12, "400"}, {13, "500"}, {14, "640"}, {15, "800"}, {16, "1000"},
    {17, "1250"}, {18, "1600"}, {19, "2000"}, {20, "2500"}, {21, "3200"}, {22, "4000"},
    {23, "5000"}, {24, "6400"}, {25, "8000"}, {26, "10000"}, {27, "12800"}, {28, "16000"},
    {29, "20000"}, {30, "25600"}, {31, "32000"}, {32, "40000"}, {33, "51200"}, {34, "64000"},
    {35, "80000"}, {36, "102400"}, {37, "128000"}, {38, "160000"}, {39, "204800"},
    {40, "256000"}, {41, "320000"}, {42, "409600"}, {43, "512000"}, {44, "640000"},
    {45, "819200"},
    {50, "50"}, {100, "100"}, {200, "200"}, {400, "400"}, {800, "800"}, {1600, "1600"},
    {3200, "3200"},
    {258, "50"}, {259, "70"}, {260, "100"}, {261, "140"}, {262, "200"}, {263, "280"},
    {264, "400"}, {265, "560"}, {266, "800"}, {267, "1100"}, {268, "1600"}, {269, "2200"},
    {270, "3200"}, {271, "4500"}, {272, "6400"}, {273, "9000"}, {274, "12800"}, {275, "18000"},
    {276, "25600"}, {277, "36000"}, {278, "51200"}, {279, "72000"}, {280, "102400"},
    {281, "144000"}, {282, "204800"}, {283, "288000"}, {284, "409600"}, {285, "576000"},
    {286, "819200"},
    {65534, "Auto"}, {65535, "Auto"},
    {-1, "Unknown"},
};

constexpr valdesc asahi_meter[] = {
    {0, "Multi-segment"},
    {1, "Center-weighted average"},
    {2, "Spot"},
    {6, "Highlight"},
    {-1, "Unknown"},
};

constexpr valdesc asahi_whiteb3[] = {
    {0, "Auto"},
    {1, "Daylight"},
    {2, "Shade"},
    {3, "Fluorescent"},
    {4, "Tungsten"},
    {5, "Manual"},
    {6, "Daylight Fluorescent"},
    {7, "Day White Fluorescent"},
    {8, "White Fluorescent"},
    {9, "Flash"},
    {10, "Cloudy"},
    {11, "Warm White Fluorescent"},
    {14, "Multi Auto"},
    {15, "Color Temperature Enhancement"},
    {17, "Kelvin"},
    {65534, "Unknown"},
    {65535, "User-Selected"},
    {-1, "Unknown"},
};

constexpr valdesc asahi_range3[] = {
    {0, "Soft"},
    {1, "Normal"},
    {2, "Hard"},
    {3, "Medium Soft"},
    {4, "Medium Hard"},
    {5, "Very Soft"},
    {6, "Very Hard"},
    {7, "Minimum"},
    {8, "Maximum"},
    {65535, "None"},
    {-1, "Unknown"},
};

// By exposure program and scene or program variant.
constexpr pairdesc asahi_pictmode[] = {
    {0, 0, "Program"},
    {0, 1, "Hi-speed Program"},
    {0, 2, "DOF Program"},
    {0, 3, "MTF Program"},
    {0, 4, "Standard"},
    {0, 5, "Portrait"},
    {0, 6, "Landscape"},
    {0, 7, "Macro"},
    {0, 8, "Sport"},
    {0, 9, "Night Scene Portrait"},
    {0, 10, "No Flash"},
    {0, 11, "Night Scene"},
    {0, 12, "Surf & Snow"},
    {0, 13, "Text"},
    {0, 14, "Sunset"},
    {0, 15, "Kids"},
    {0, 16, "Pet"},
    {0, 17, "Candlelight"},
    {0, 18, "Museum"},
    {0, 19, "Food"},
    {0, 20, "Stage Lighting"},
    {0, 21, "Night Snap"},
    {1, 4, "Auto PICT (Standard)"},
    {1, 5, "Auto PICT (Portrait)"},
    {1, 6, "Auto PICT (Landscape)"},
    {1, 7, "Auto PICT (Macro)"},
    {1, 8, "Auto PICT (Sport)"},
    {2, 0, "Program (HyP)"},
    {2, 1, "Hi-speed Program (HyP)"},
    {2, 2, "DOF Program (HyP)"},
    {2, 3, "MTF Program (HyP)"},
    {2, 22, "Shallow DOF (HyP)"},
    {3, 0, "Green Mode"},
    {4, 0, "Shutter Speed Priority"},
    {5, 0, "Aperture Priority"},
    {6, 0, "Program Tv Shift"},
    {7, 0, "Program Av Shift"},
    {8, 0, "Manual"},
    {9, 0, "Bulb"},
    {10, 0, "Aperture Priority, Off-Auto-Aperture"},
    {11, 0, "Manual, Off-Auto-Aperture"},
    {12, 0, "Bulb, Off-Auto-Aperture"},
    {13, 0, "Shutter & Aperture Priority AE"},
    {15, 0, "Sensitivity Priority AE"},
    {16, 0, "Flash X-Sync Speed AE"},
    {18, 0, "Auto Program (Normal)"},
    {18, 1, "Auto Program (Hi-speed)"},
    {18, 2, "Auto Program (DOF)"},
    {18, 3, "Auto Program (MTF)"},
    {18, 22, "Auto Program (Shallow DOF)"},
    {19, 0, "Astrotracer"},
    {20, 22, "Blur Control"},
    {26, 0, "Shutter and Aperture Priority (TAv)"},
};

// The four bytes of the drive mode: frames, self-timer, remote, exposure.
constexpr valdesc asahi_drive0[] = {
    {0, "Single-frame"},
    {1, "Continuous"},
    {2, "Continuous (Lo)"},
    {3, "Burst"},
    {4, "Continuous (Medium)"},
    {5, "Continuous (Low)"},
    {255, "Video"},
    {-1, "Unknown"},
};

constexpr valdesc asahi_drive1[] = {
    {1, "Self-timer (12 s)"},
    {2, "Self-timer (2 s)"},
    {15, "Video"},
    {16, "Mirror Lock-up"},
    {-1, nullptr},
};

constexpr valdesc asahi_drive2[] = {
    {1, "Remote Control (3 s delay)"},
    {2, "Remote Control"},
    {4, "Remote Continuous Shooting"},
    {-1, nullptr},
};

constexpr valdesc asahi_drive3[] = {
    {0x01, "Multiple Exposure"},
    {0x10, "HDR"},
    {0x20, "HDR Strong 1"},
    {0x30, "HDR Strong 2"},
    {0x40, "HDR Strong 3"},
    {0xE0, "HDR Auto"},
    {-1, nullptr},
};

// By lens series and number.
constexpr pairdesc asahi_lens[] = {
    {3, 28, "smc PENTAX-F 35-70mm F3.5-4.5 or Tokina Lens"},
    {3, 29, "PENTAX-F 28-80mm F3.5-4.5 or Sigma or Tokina Lens"},
    {3, 44, "Sigma or Tamron Lens (3 44)"},
    {4, 24, "smc PENTAX-FA 77mm F1.8 Limited"},
    {4, 230, "Tamron SP AF 17-50mm F2.8 XR Di II"},
    {4, 252, "smc PENTAX-DA 18-55mm F3.5-5.6 AL"},
};

constexpr valdesc asahi_tone[] = {
    {0, "Natural"},
    {1, "Bright"},
    {2, "Portrait"},
    {3, "Landscape"},
    {4, "Vibrant"},
    {5, "Monochrome"},
    {6, "Muted"},
    {7, "Reversal Film"},
    {8, "Bleach Bypass"},
    {9, "Radiant"},
    {10, "Cross Processing"},
    {11, "Flat"},
    {-1, "Unknown"},
};

constexpr valdesc asahi_sr[] = {
    {0, "Off"},
    {1, "On"},
    {4, "Off (4)"},
    {5, "On but Disabled"},
    {6, "On (Video)"},
    {7, "On (7)"},
    {15, "On (15)"},
    {39, "On (mode 2)"},
    {135, "On (135)"},
    {167, "On (mode 1)"},
    {-1, "Unknown"},
};

// Types and counts are what the bodies write; maker-note entries are not
// checked against them.  Rows without a value table are decoded by the
// formatter.
constexpr tagdef asahi_tags3[] = {
    {0x0000, TIFF_BYTE, 4, LEVEL_VERBOSE, "AsahiVersion", "Pentax Note Version", nullptr},
    {0x0008, TIFF_SHORT, 0, LEVEL_IMAGE, "AsahiQuality", "Quality Level", asahi_qual3},
    {0x0009, TIFF_SHORT, 0, LEVEL_VERBOSE, "AsahiRes", "Recorded Pixels", asahi_res3},
    {0x000C, TIFF_SHORT, 0, LEVEL_IMAGE, "AsahiFlashMode", "Flash Mode", asahi_flash},
    {0x000D, TIFF_SHORT, 0, LEVEL_IMAGE, "AsahiFocus", "Focusing Mode", asahi_focus2},
    {0x000E, TIFF_SHORT, 0, LEVEL_IMAGE, "AsahiAFPoint", "AF Point Selected", asahi_afpoint},
    {0x0014, TIFF_SHORT, 0, LEVEL_IMAGE, "AsahiISO", "ISO Speed", asahi_iso},
    {0x0017, TIFF_SHORT, 0, LEVEL_IMAGE, "AsahiMetering", "Metering Mode", asahi_meter},
    {0x0019, TIFF_SHORT, 0, LEVEL_IMAGE, "AsahiWhiteB", "White Balance", asahi_whiteb3},
    {0x001F, TIFF_SHORT, 0, LEVEL_IMAGE, "AsahiSaturate", "Saturation", asahi_range3},
    {0x0020, TIFF_SHORT, 0, LEVEL_IMAGE, "AsahiContrast", "Contrast", asahi_range3},
    {0x0021, TIFF_SHORT, 0, LEVEL_IMAGE, "AsahiSharp", "Sharpness", asahi_range3},
    {0x0033, TIFF_BYTE, 3, LEVEL_IMAGE, "AsahiPictMode", "Picture Mode", nullptr},
    {0x0034, TIFF_BYTE, 4, LEVEL_IMAGE, "AsahiDriveMode", "Drive Mode", nullptr},
    {0x003F, TIFF_BYTE, 0, LEVEL_LENS, "AsahiLensType", "Lens Type", nullptr},
    {0x004F, TIFF_SHORT, 1, LEVEL_IMAGE, "AsahiImageTone", "Image Tone", asahi_tone},
    {0x005C, TIFF_BYTE, 4, LEVEL_IMAGE, "AsahiSRInfo", "Shake Reduction", nullptr},
    {0x005D, TIFF_UNDEFINED, 4, LEVEL_IMAGE, "AsahiShutterCount", "Shutter Count", nullptr},
    {0x0215, TIFF_LONG, 0, LEVEL_UNKNOWN, "AsahiCameraInfo", "Camera Info", nullptr},
    {0x0229, TIFF_ASCII, 0, LEVEL_CAMERA, "AsahiSerial", "Serial Number", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "AsahiUnknown", "Asahi Unknown", nullptr},
};

// Maker tag and the standard tag of the same meaning.
struct supersede {
    uint16_t tag;
    uint16_t standard;
};

constexpr supersede asahi_overrides[] = {
    {0x0019, 0xA403},  // WhiteBalance
    {0x001F, 0xA409},  // Saturation
    {0x0020, 0xA408},  // Contrast
    {0x0021, 0xA40A},  // Sharpness
};

// The marked notes' rows supersede these as well; the lens type only when
// its pair is listed, and the serial only when it is not blank.
constexpr supersede asahi_overrides3[] = {
    {0x0014, 0x8827},  // ISOSpeedRatings
    {0x0017, 0x9207},  // MeteringMode
    {0x0019, 0xA403},  // WhiteBalance
    {0x001F, 0xA409},  // Saturation
    {0x0020, 0xA408},  // Contrast
    {0x0021, 0xA40A},  // Sharpness
    {0x003F, 0xA434},  // LensModel
    {0x0229, 0xA431},  // BodySerialNumber
};

// Bodies whose AF points lie in other grids: the point is shown as its
// number.
constexpr const char *kOtherGridBodies[] = {"K-1", "KP", "645Z"};

constexpr uint16_t TAG_ISOSPEED = 0x8827;
constexpr uint16_t TAG_DATE = 0x0006;  // year (big-endian), month, day
constexpr uint16_t TAG_TIME = 0x0007;  // hour, minute, second

constexpr uint32_t kHeaderSize = 6;        // "AOC", NUL, two marker bytes
constexpr uint32_t kPentaxHeaderSize = 10;  // "PENTAX ", NUL, two marker bytes
constexpr uint32_t kMinHeaderless = 10;    // fewer entries: not a note we know
constexpr uint32_t kMaxMarkedEntries = 255;

void unsupported() { exifwarn("Asahi maker note version not supported"); }

// ---------------------------------------------------------------------------
// Reading the note.

// Whether the entry count at offset, read in the context's byte order, is
// that of an IFD that fits in the data.
bool plausibleifd(uint64_t offset, const tiffctx &ctx) {
    std::optional<uint32_t> n = ctx.get2(offset);
    return n && *n >= 1 && *n <= kMaxMarkedEntries && ctx.inrange(offset, 2 + 12 * uint64_t{*n});
}

// The chain after a marked header, in the marker's byte order unless only
// the other order's entry count makes sense: some bodies write "MM" before
// a little-endian IFD.
std::vector<ifdrec> readmarked(uint64_t ifdoffset, int bigendian, tiffctx &ctx) {
    ctx.bigendian = bigendian;
    if (!plausibleifd(ifdoffset, ctx)) {
        ctx.bigendian = !bigendian;
        if (!plausibleifd(ifdoffset, ctx)) {
            unsupported();
            return {};
        }
    }
    return readifds(static_cast<uint32_t>(ifdoffset), asahi_tags3, ctx);
}

// The byte order two marker bytes name, or none.
std::optional<int> marker(uint64_t at, const tiffctx &ctx) {
    if (ctx.matches(at, "MM", 2)) return 1;
    if (ctx.matches(at, "II", 2)) return 0;
    return std::nullopt;
}

// The chain after an "AOC" header, whose marker bytes give the byte order.
std::vector<ifdrec> readaoc(uint32_t offset, tiffctx &ctx) {
    const uint64_t mark = uint64_t{offset} + 4;
    if (std::optional<int> order = marker(mark, ctx))
        return readmarked(uint64_t{offset} + kHeaderSize, *order, ctx);
    if (ctx.matches(mark, "  ", 2)) {
        ctx.bigendian = 1;
    } else if (!ctx.matches(mark, "\0\0", 2)) {
        unsupported();
        return {};
    }
    return readifds(offset + kHeaderSize, asahi_tags, ctx);
}

// A "PENTAX " note counts its offsets from its own first byte.
std::vector<ifdrec> readpentax(uint32_t offset, tiffctx &ctx) {
    std::optional<int> order = marker(uint64_t{offset} + 8, ctx);
    if (!order) {
        unsupported();
        return {};
    }
    ctx.movebase(offset);
    return readmarked(kPentaxHeaderSize, *order, ctx);
}

// An IFD at the note's first byte: its entry count is judged in the
// picture's byte order, the IFD itself is big-endian.
std::vector<ifdrec> readheaderless(uint32_t offset, tiffctx &ctx) {
    std::optional<uint32_t> count = ctx.get2(offset);
    if (!count || *count < kMinHeaderless) {
        unsupported();
        return {};
    }
    ctx.bigendian = 1;
    return readifds(offset, asahi_tags2, ctx);
}

// ---------------------------------------------------------------------------
// Values of the marked notes.

bool onebyte(const proprec &prop) {
    return prop.ftype == TIFF_BYTE || prop.ftype == TIFF_UNDEFINED;
}

// The value of a property of one-byte elements when it holds exactly n
// bytes, in file order; none otherwise, or when it lies outside the data.
std::optional<std::vector<unsigned char>> valuebytes(const proprec &prop, const tiffctx &ctx,
                                                     uint32_t n) {
    if (!onebyte(prop) || prop.count != n) return std::nullopt;
    if (n <= 4) {
        const std::array<unsigned char, 4> b = fieldbytes(prop, ctx.bigendian);
        return std::vector<unsigned char>(b.begin(), b.begin() + n);
    }
    const unsigned char *p = ctx.at(prop.rawval, n);
    if (!p) return std::nullopt;
    return std::vector<unsigned char>(p, p + n);
}

// The first element in file order of a SHORT value: several tags hold two
// or more SHORTs, of which the first is the setting.
std::optional<uint32_t> firstelement(const proprec &prop, const tiffctx &ctx) {
    const bool shorts = prop.ftype == TIFF_SHORT || prop.ftype == TIFF_SSHORT;
    if (!shorts || prop.count <= 1) return prop.rawval & 0xFFFF;
    if (prop.count == 2) {
        const std::array<unsigned char, 4> b = fieldbytes(prop, ctx.bigendian);
        return static_cast<uint32_t>(exif2byte(b.data(), ctx.bigendian));
    }
    return ctx.get2(prop.rawval);
}

// A property its rule can give no text: shown only among the unsupported
// ones, as its raw number.
void notext(proprec &prop) {
    prop.text.reset();
    prop.level = LEVEL_UNKNOWN;
}

const char *pairtext(const pairdesc *rows, size_t nrows, uint32_t first, uint32_t second) {
    for (size_t i = 0; i < nrows; i++)
        if (rows[i].first == first && rows[i].second == second) return rows[i].descr;
    return nullptr;
}

template <size_t N>
void setpairtext(proprec &prop, const pairdesc (&rows)[N], uint32_t first, uint32_t second) {
    if (const char *descr = pairtext(rows, N, first, second))
        settabletext(prop, descr);
    else
        settextf(prop, 32, "Unknown (%u %u)", first, second);
}

// The row's table keyed by the first element.
void firstelementtext(proprec &prop, const tiffctx &ctx) {
    const std::optional<uint32_t> v = firstelement(prop, ctx);
    if (!v) return notext(prop);
    settabletext(prop, descrof(findtag(asahi_tags3, prop.tagnum)->values, *v));
}

void versiontext(proprec &prop, const tiffctx &ctx) {
    const auto b = valuebytes(prop, ctx, 4);
    if (!b) return notext(prop);
    settextf(prop, 32, "%d.%d.%d.%d", (*b)[0], (*b)[1], (*b)[2], (*b)[3]);
}

// One number names a size (the row's table has given its text); two SHORTs
// are a size and a variant.
void resolutiontext(proprec &prop, const tiffctx &ctx) {
    if (prop.count == 1) return;
    if (prop.count != 2 || prop.ftype != TIFF_SHORT) return notext(prop);
    const std::array<unsigned char, 4> b = fieldbytes(prop, ctx.bigendian);
    setpairtext(prop, asahi_res2, static_cast<uint32_t>(exif2byte(b.data(), ctx.bigendian)),
                static_cast<uint32_t>(exif2byte(b.data() + 2, ctx.bigendian)));
}

// "K-3" is that body and its successors ("K-3 II"), not the K-30.
bool k3body(const std::string &model) {
    return model == "PENTAX K-3" || model.rfind("PENTAX K-3 ", 0) == 0;
}

bool othergrid(const propset &ps) {
    if (!ps.model) return false;
    if (k3body(*ps.model)) return true;
    for (const char *body : kOtherGridBodies)
        if (ps.model->find(body) != std::string::npos) return true;
    return false;
}

void afpointtext(proprec &prop, const propset &ps) {
    const std::optional<uint32_t> v = firstelement(prop, ps.mkrtiff);
    if (!v) return notext(prop);
    if (othergrid(ps))
        settextf(prop, 32, "%u", *v);
    else
        settabletext(prop, descrof(asahi_afpoint, *v));
}

void picturemodetext(proprec &prop, const tiffctx &ctx) {
    const auto b = valuebytes(prop, ctx, 3);
    if (!b) return notext(prop);
    setpairtext(prop, asahi_pictmode, (*b)[0], (*b)[1]);  // byte 2, the EV step, is not shown
}

// The text of a drive-mode byte other than the first.
void appenddrive(std::string &text, const valdesc *table, unsigned byte) {
    const char *descr = descrof(table, byte);
    text += ", ";
    if (descr) {
        text += descr;
    } else {
        char num[24];
        snprintf(num, sizeof num, "Unknown (%u)", byte);
        text += num;
    }
}

void drivetext(proprec &prop, const tiffctx &ctx) {
    const auto b = valuebytes(prop, ctx, 4);
    if (!b) return notext(prop);
    std::string &text = prop.text.emplace(descrof(asahi_drive0, (*b)[0]));
    if ((*b)[1] != 0 && (*b)[1] != 255) appenddrive(text, asahi_drive1, (*b)[1]);
    if ((*b)[2] != 0) appenddrive(text, asahi_drive2, (*b)[2]);
    if ((*b)[3] != 0) appenddrive(text, asahi_drive3, (*b)[3]);
}

// Later bodies add bytes after the series and number.
void lenstext(proprec &prop, const tiffctx &ctx) {
    if (!onebyte(prop) || prop.count < 2) return notext(prop);
    const auto b = valuebytes(prop, ctx, prop.count);
    if (!b) return notext(prop);
    setpairtext(prop, asahi_lens, (*b)[0], (*b)[1]);
}

void shakereductiontext(proprec &prop, const tiffctx &ctx) {
    const auto b = valuebytes(prop, ctx, 4);
    if (!b) return notext(prop);
    settabletext(prop, descrof(asahi_sr, (*b)[1]));
}

uint32_t bigendian4(const std::vector<unsigned char> &b) {
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// The camera enciphers the count with the picture's date and time, which
// the note holds in two tags before it.
void shuttercounttext(proprec &prop, propset &ps) {
    const tiffctx &ctx = ps.mkrtiff;
    const proprec *date = findprop(ps.props, asahi_tags3, TAG_DATE);
    const proprec *time = findprop(ps.props, asahi_tags3, TAG_TIME);
    const auto c = valuebytes(prop, ctx, 4);
    const auto d = date ? valuebytes(*date, ctx, 4) : std::nullopt;
    auto t = time ? valuebytes(*time, ctx, 3) : std::nullopt;
    if (!c || !d || !t) return notext(prop);
    t->push_back(0);
    settextf(prop, 32, "%u", bigendian4(*c) ^ bigendian4(*d) ^ (0xFFFFFFFFu - bigendian4(*t)));
}

// Manufacture date: the decimal number yyyymmdd.
void manufacturedate(proprec &info, uint32_t v, propset &ps) {
    if (v < 10000000 || v > 99999999) return;
    proprec &date = childprop(ps, info);
    date.name = "AsahiMfgDate";
    date.descr = "Manufacture Date";
    date.level = LEVEL_VERBOSE;
    settextf(date, 32, "%04u:%02u:%02u", v / 10000, v / 100 % 100, v % 100);
}

// The camera information record: LONGs, of which two are split out.  The
// children are made last first, since each goes right after the record.
void camerainfo(proprec &info, propset &ps) {
    const tiffctx &ctx = ps.mkrtiff;
    if (info.ftype != TIFF_LONG || info.count < 5) return;
    const unsigned char *p = ctx.at(info.rawval, 4 * uint64_t{info.count});
    if (!p) return;
    manufacturedate(info, exif4byte(p + 4, ctx.bigendian), ps);
    proprec &serial = childprop(ps, info);
    serial.name = "AsahiIntSerial";
    serial.descr = "Internal Serial Number";
    serial.level = LEVEL_CAMERA;
    settextf(serial, 32, "%u", exif4byte(p + 16, ctx.bigendian));
}

// White space and control characters only, or nothing.
bool blank(const proprec &prop) {
    if (!prop.text) return true;
    for (char c : *prop.text)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}

// "Auto" is the mode the camera chose its speed in, not a speed: a speed
// the standard tag records stays the one shown.
bool autoiso(const proprec &prop, const propset &ps) {
    const proprec *standard = ps.findstd(TAG_ISOSPEED);
    return prop.tagnum == 0x0014 && prop.text && *prop.text == "Auto" && standard &&
           standard->rawval != 0;
}

// A field that says nothing, or that its rule could not read, hides no
// standard property.
bool maysupersede(const proprec &prop) {
    if (prop.level == LEVEL_UNKNOWN || blank(prop)) return false;
    if (prop.tagnum == 0x003F) return prop.text->rfind("Unknown (", 0) != 0;
    return true;
}

void markedprop(proprec &prop, propset &ps) {
    const tiffctx &ctx = ps.mkrtiff;
    switch (prop.tagnum) {
    case 0x0000: versiontext(prop, ctx); break;
    case 0x0009: resolutiontext(prop, ctx); break;
    case 0x0008:
    case 0x000C:
    case 0x000D:
    case 0x0014:
    case 0x0017:
    case 0x0019:
    case 0x001F:
    case 0x0020:
    case 0x0021: firstelementtext(prop, ctx); break;
    case 0x000E: afpointtext(prop, ps); break;
    case 0x0033: picturemodetext(prop, ctx); break;
    case 0x0034: drivetext(prop, ctx); break;
    case 0x003F: lenstext(prop, ctx); break;
    case 0x005C: shakereductiontext(prop, ctx); break;
    case 0x005D: shuttercounttext(prop, ps); break;
    case 0x0215: camerainfo(prop, ps); break;
    default: break;
    }
    if (autoiso(prop, ps)) {
        prop.level = LEVEL_VERBOSE;
        return;
    }
    if (!maysupersede(prop)) return;
    for (const supersede &s : asahi_overrides3)
        if (s.tag == prop.tagnum) prop.overrides = s.standard;
}

}  // namespace

std::vector<ifdrec> asahi_ifd(uint32_t offset, uint32_t, tiffctx &ctx) {
    if (ctx.matches(offset, "AOC\0", 4)) return readaoc(offset, ctx);
    if (ctx.matches(offset, "PENTAX \0", 8)) return readpentax(offset, ctx);
    return readheaderless(offset, ctx);
}

void asahi_prop(proprec &prop, propset &ps) {
    if (prop.table == asahi_tags3) return markedprop(prop, ps);
    // The headerless table's tags mean other things; they supersede nothing.
    if (prop.table != asahi_tags) return;
    for (const supersede &s : asahi_overrides)
        if (s.tag == prop.tagnum) prop.overrides = s.standard;
}
