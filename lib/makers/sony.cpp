// Sony maker notes.  Compacts, camcorders and Xperia phones write a
// twelve-byte header, then one IFD in the picture's byte order with offsets
// from the picture's TIFF header; Sony Ericsson phones write "SEMC MS" and a
// TIFF header of their own, which sets the byte order and the base; the
// interchangeable-lens models write the IFD with no header.  Only the first
// IFD is read: the next-IFD link of these notes holds garbage.
//
// The 0x9xxx blocks and 0x2010 are enciphered and stay unknown: for the
// older compacts they hold all the photographic data.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "exif.h"

namespace {

// ---------------------------------------------------------------------------
// Value tables.

constexpr valdesc sony_quality[] = {
    {0, "RAW"},
    {1, "Super Fine"},
    {2, "Fine"},
    {3, "Standard"},
    {4, "Economy"},
    {5, "Extra Fine"},
    {6, "RAW + JPEG"},
    {7, "Compressed RAW"},
    {8, "Compressed RAW + JPEG"},
    {9, "Light"},
    {65535, "n/a"},
    {-1, "Unknown"},
};

constexpr valdesc sony_whitebal1[] = {
    {0x00, "Auto"},
    {0x01, "Color Temperature/Color Filter"},
    {0x10, "Daylight"},
    {0x20, "Cloudy"},
    {0x30, "Shade"},
    {0x40, "Tungsten"},
    {0x50, "Flash"},
    {0x60, "Fluorescent"},
    {0x70, "Custom"},
    {0x80, "Underwater"},
    {-1, "Unknown"},
};

constexpr valdesc sony_hisonr[] = {
    {0, "Off"},
    {1, "Low"},
    {2, "Normal"},
    {3, "High"},
    {256, "Auto"},
    {65535, "n/a"},
    {-1, "Unknown"},
};

// The setting word of the HDR value; the result code beside it is not shown.
constexpr valdesc sony_hdr[] = {
    {0x00, "Off"},
    {0x01, "Auto"},
    {0x10, "1.0 EV"},
    {0x11, "1.5 EV"},
    {0x12, "2.0 EV"},
    {0x13, "2.5 EV"},
    {0x14, "3.0 EV"},
    {0x15, "3.5 EV"},
    {0x16, "4.0 EV"},
    {0x17, "4.5 EV"},
    {0x18, "5.0 EV"},
    {0x19, "5.5 EV"},
    {0x1A, "6.0 EV"},
    {-1, "Unknown"},
};

constexpr valdesc sony_mfnr[] = {
    {0, "Off"},
    {1, "On"},
    {255, "n/a"},
    {-1, "Unknown"},
};

constexpr valdesc sony_softskin[] = {
    {0, "Off"},
    {1, "Low"},
    {2, "Mid"},
    {3, "High"},
    {65535, "n/a"},
    {-1, "Unknown"},
};

constexpr valdesc sony_scene[] = {
    {0, "Standard"},
    {1, "Portrait"},
    {2, "Text"},
    {3, "Night Scene"},
    {4, "Sunset"},
    {5, "Sports"},
    {6, "Landscape"},
    {7, "Night Portrait"},
    {8, "Macro"},
    {9, "Super Macro"},
    {16, "Auto"},
    {17, "Night View/Portrait"},
    {18, "Sweep Panorama"},
    {19, "Handheld Night Shot"},
    {20, "Anti Motion Blur"},
    {21, "Continuous Priority AE"},
    {22, "Auto+"},
    {23, "3D Sweep Panorama"},
    {24, "Superior Auto"},
    {25, "High Sensitivity"},
    {26, "Fireworks"},
    {27, "Food"},
    {28, "Pet"},
    {33, "HDR"},
    {65535, "n/a"},
    {-1, "Unknown"},
};

constexpr valdesc sony_dro1[] = {
    {0, "Off"},
    {1, "Standard"},
    {2, "Advanced Auto"},
    {3, "Auto"},
    {8, "Advanced Level 1"},
    {9, "Advanced Level 2"},
    {10, "Advanced Level 3"},
    {11, "Advanced Level 4"},
    {12, "Advanced Level 5"},
    {16, "Level 1"},
    {17, "Level 2"},
    {18, "Level 3"},
    {19, "Level 4"},
    {20, "Level 5"},
    {-1, "Unknown"},
};

constexpr valdesc sony_onoff[] = {
    {0, "Off"},
    {1, "On"},
    {65535, "n/a"},
    {-1, "Unknown"},
};

constexpr valdesc sony_colormode[] = {
    {0, "Standard"},
    {1, "Vivid"},
    {2, "Portrait"},
    {3, "Landscape"},
    {4, "Sunset"},
    {5, "Night View/Portrait"},
    {6, "Black & White"},
    {7, "Adobe RGB"},
    {12, "Neutral"},
    {13, "Clear"},
    {14, "Deep"},
    {15, "Light"},
    {16, "Autumn Leaves"},
    {17, "Sepia"},
    {100, "Neutral"},
    {101, "Clear"},
    {102, "Deep"},
    {103, "Light"},
    {104, "Night View"},
    {105, "Autumn Leaves"},
    {255, "Off"},
    {65535, "n/a"},
    {-1, "Unknown"},
};

constexpr valdesc sony_macro[] = {
    {0, "Off"},
    {1, "On"},
    {2, "Close Focus"},
    {65535, "n/a"},
    {-1, "Unknown"},
};

constexpr valdesc sony_shoot[] = {
    {0, "Program"},
    {1, "Portrait"},
    {2, "Beach"},
    {3, "Sports"},
    {4, "Snow"},
    {5, "Landscape"},
    {6, "Auto"},
    {7, "Aperture Priority"},
    {8, "Shutter Priority"},
    {9, "Night Scene"},
    {10, "High-Speed Shutter"},
    {11, "Night Portrait"},
    {12, "Soft Snap"},
    {13, "Fireworks"},
    {14, "Smile Shutter"},
    {15, "Manual"},
    {18, "High Sensitivity"},
    {19, "Macro"},
    {20, "Advanced Sports"},
    {29, "Underwater"},
    {33, "Food"},
    {34, "Sweep Panorama"},
    {35, "Handheld Night Shot"},
    {36, "Anti Motion Blur"},
    {37, "Pet"},
    {38, "Backlight Correction HDR"},
    {39, "Superior Auto"},
    {40, "Background Defocus"},
    {41, "Soft Skin"},
    {42, "3D Image"},
    {65535, "n/a"},
    {-1, "Unknown"},
};

constexpr valdesc sony_focus[] = {
    {1, "AF-S"},
    {2, "AF-C"},
    {4, "Permanent AF"},
    {65535, "n/a"},
    {-1, "Unknown"},
};

constexpr valdesc sony_afarea[] = {
    {0, "Default"},
    {1, "Multi"},
    {2, "Center"},
    {3, "Spot"},
    {4, "Flexible Spot"},
    {6, "Touch"},
    {14, "Tracking"},
    {15, "Face Tracking"},
    {65535, "n/a"},
    {-1, "Unknown"},
};

constexpr valdesc sony_afillum[] = {
    {0, "Off"},
    {1, "Auto"},
    {65535, "n/a"},
    {-1, "Unknown"},
};

constexpr valdesc sony_jpegqual[] = {
    {0, "Standard"},
    {1, "Fine"},
    {2, "Extra Fine"},
    {65535, "n/a"},
    {-1, "Unknown"},
};

constexpr valdesc sony_release[] = {
    {0, "Normal"},
    {2, "Continuous"},
    {5, "Exposure Bracketing"},
    {6, "White Balance Bracketing"},
    {8, "DRO Bracketing"},
    {65535, "n/a"},
    {-1, "Unknown"},
};

constexpr valdesc sony_antiblur[] = {
    {0, "Off"},
    {1, "On (Continuous)"},
    {2, "On (Shooting)"},
    {65535, "n/a"},
    {-1, "Unknown"},
};

constexpr valdesc sony_dro2[] = {
    {0, "Off"},
    {1, "Standard"},
    {2, "Plus"},
    {-1, "Unknown"},
};

constexpr valdesc sony_hisonr2[] = {
    {0, "Normal"},
    {1, "High"},
    {2, "Low"},
    {3, "Off"},
    {65535, "n/a"},
    {-1, "Unknown"},
};

constexpr valdesc sony_iauto[] = {
    {0, "Off"},
    {1, "On"},
    {2, "Advanced"},
    {-1, "Unknown"},
};

constexpr valdesc sony_whitebal2[] = {
    {0, "Auto"},
    {4, "Custom"},
    {5, "Daylight"},
    {6, "Cloudy"},
    {7, "Cool White Fluorescent"},
    {8, "Day White Fluorescent"},
    {9, "Daylight Fluorescent"},
    {10, "Incandescent 2"},
    {11, "Warm White Fluorescent"},
    {14, "Incandescent"},
    {15, "Flash"},
    {17, "Underwater (Blue Water)"},
    {18, "Underwater (Green Water)"},
    {19, "Underwater Auto"},
    {-1, "Unknown"},
};

constexpr valdesc sony_focus2[] = {
    {0, "Manual"},
    {2, "AF-S"},
    {3, "AF-C"},
    {5, "Semi-Manual"},
    {6, "Direct Manual Focus"},
    {-1, "Unknown"},
};

// Long exposure noise reduction, by the whole 32-bit value: a value table
// keys on the low 16 bits and would read 0x00010001 as 1.
struct longcode {
    uint32_t code;
    const char *text;
};

constexpr longcode sony_longexpnr[] = {
    {0x00000000, "Off"},
    {0x00000001, "On"},
    {0x00010001, "On (Dark Subtracted)"},
    {0xFFFF0000, "Off"},
    {0xFFFF0001, "On"},
    {0xFFFFFFFF, "n/a"},
};

// ---------------------------------------------------------------------------
// Tag tables.

// The IFD of every layout but "SEMC MS".
constexpr tagdef sony_tags[] = {
    {0x0102, TIFF_LONG, 1, LEVEL_IMAGE, "SonyQuality", "Image Quality", sony_quality},
    {0x0104, TIFF_SRATIONAL, 1, LEVEL_IMAGE, "SonyFlashComp", "Flash Exposure Compensation",
     nullptr},
    {0x0112, TIFF_LONG, 1, LEVEL_IMAGE, "SonyWBFineTune", "White Balance Fine Tune", nullptr},
    {0x0115, TIFF_LONG, 1, LEVEL_IMAGE, "SonyWhiteBal", "White Balance", sony_whitebal1},
    {0x2008, TIFF_LONG, 1, LEVEL_IMAGE, "SonyLongExpNR", "Long Exposure Noise Reduction",
     nullptr},
    {0x2009, TIFF_SHORT, 1, LEVEL_IMAGE, "SonyHighISONR", "High ISO Noise Reduction",
     sony_hisonr},
    {0x200A, TIFF_LONG, 1, LEVEL_IMAGE, "SonyHDR", "HDR Mode", sony_hdr},
    {0x200B, TIFF_LONG, 1, LEVEL_IMAGE, "SonyMultiFrameNR", "Multi-Frame Noise Reduction",
     sony_mfnr},
    {0x200F, TIFF_LONG, 1, LEVEL_IMAGE, "SonySoftSkin", "Soft Skin Effect", sony_softskin},
    {0x3000, TIFF_UNDEFINED, 0, LEVEL_UNKNOWN, "SonyShotInfo", "Shot Information", nullptr},
    {0xB020, TIFF_ASCII, 0, LEVEL_IMAGE, "SonyCreativeStyle", "Creative Style", nullptr},
    {0xB021, TIFF_LONG, 1, LEVEL_IMAGE, "SonyColorTemp", "Color Temperature", nullptr},
    {0xB023, TIFF_LONG, 1, LEVEL_IMAGE, "SonySceneMode", "Scene Mode", sony_scene},
    {0xB025, TIFF_LONG, 1, LEVEL_IMAGE, "SonyDRO", "Dynamic Range Optimizer", sony_dro1},
    {0xB026, TIFF_LONG, 1, LEVEL_IMAGE, "SonyStabilizer", "Image Stabilization", sony_onoff},
    {0xB027, TIFF_LONG, 1, LEVEL_LENS, "SonyLensType", "Lens Type", nullptr},
    {0xB029, TIFF_LONG, 1, LEVEL_IMAGE, "SonyColorMode", "Color Mode", sony_colormode},
    {0xB040, TIFF_SHORT, 1, LEVEL_IMAGE, "SonyMacro", "Macro Mode", sony_macro},
    {0xB041, TIFF_SHORT, 1, LEVEL_IMAGE, "SonyShootMode", "Shooting Mode", sony_shoot},
    {0xB042, TIFF_SHORT, 1, LEVEL_IMAGE, "SonyFocusMode", "Focus Mode", sony_focus},
    {0xB043, TIFF_SHORT, 1, LEVEL_IMAGE, "SonyAFArea", "AF Area Mode", sony_afarea},
    {0xB044, TIFF_SHORT, 1, LEVEL_IMAGE, "SonyAFIllum", "AF Illuminator", sony_afillum},
    {0xB047, TIFF_SHORT, 1, LEVEL_IMAGE, "SonyJPEGQuality", "JPEG Quality", sony_jpegqual},
    {0xB048, TIFF_SSHORT, 1, LEVEL_IMAGE, "SonyFlashLevel", "Flash Level", nullptr},
    {0xB049, TIFF_SHORT, 1, LEVEL_IMAGE, "SonyReleaseMode", "Release Mode", sony_release},
    {0xB04A, TIFF_SHORT, 1, LEVEL_IMAGE, "SonySequence", "Sequence Number", nullptr},
    {0xB04B, TIFF_SHORT, 1, LEVEL_IMAGE, "SonyAntiBlur", "Anti-Blur", sony_antiblur},
    {0xB04E, TIFF_SHORT, 1, LEVEL_UNKNOWN, "SonyFocusMode2", "Focus Mode", sony_focus2},
    {0xB04F, TIFF_SHORT, 1, LEVEL_IMAGE, "SonyDRO2", "Dynamic Range Optimizer", sony_dro2},
    {0xB050, TIFF_SHORT, 1, LEVEL_IMAGE, "SonyHighISONR2", "High ISO Noise Reduction",
     sony_hisonr2},
    {0xB052, TIFF_SHORT, 1, LEVEL_IMAGE, "SonyIntelAuto", "Intelligent Auto", sony_iauto},
    {0xB054, TIFF_SHORT, 1, LEVEL_IMAGE, "SonyWhiteBal2", "White Balance", sony_whitebal2},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "SonyUnknown", "Sony Unknown", nullptr},
};

// The IFD of the Sony Ericsson ("SEMC MS") notes.
constexpr tagdef sony_tags2[] = {
    {0x0201, 0, 0, LEVEL_UNKNOWN, "SonyPreviewStart", "Preview Image Offset", nullptr},
    {0x0202, 0, 0, LEVEL_UNKNOWN, "SonyPreviewLength", "Preview Image Length", nullptr},
    {0x2000, TIFF_UNDEFINED, 4, LEVEL_VERBOSE, "SonyVersion", "Sony Note Version", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "SonyUnknown", "Sony Unknown", nullptr},
};

// ---------------------------------------------------------------------------
// Note layout.

// The headers before an IFD at +12.  The "SONY PIC" header is compared on
// its first eleven bytes: the twelfth varies.
struct header {
    const char *bytes;
    uint32_t compared;
};

constexpr header sony_headers[] = {
    {"SONY DSC \0\0\0", 12},
    {"SONY CAM \0\0\0", 12},
    {"SONY MOBILE\0", 12},
    {"\0\0SONY PIC\0", 11},
};

constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kSemcHeader = 12;  // where the Sony Ericsson TIFF header begins

constexpr uint16_t TAG_WHITEBALANCE = 0xA403;
constexpr uint16_t TAG_SHOTINFO = 0x3000;

// The shot information block: its own byte-order mark first, the number of
// faces at 0x30 and the meta version at 0x34 to 0x43.
constexpr uint32_t kShotInfoSize = 0x44;
constexpr uint32_t kFacesAt = 0x30;
constexpr uint32_t kMetaAt = 0x34;
constexpr uint32_t kMetaSize = 0x10;
// The meta version of the DSC-HX9V generation and later, whose focus codes
// mean other things than the older compacts'.
constexpr char kLaterMeta[] = "DC7303320222000";

// Texts that fit whole: "-2147483648.00 EV", "4294967294 K", "-32768",
// "-2147483648".
constexpr size_t kCompSize = 24;
constexpr size_t kTempSize = 16;
constexpr size_t kNumberSize = 12;

bool hasheader(uint32_t offset, const tiffctx &ctx) {
    for (const header &h : sony_headers)
        if (ctx.matches(offset, h.bytes, h.compared)) return true;
    return false;
}

// A Sony Ericsson note: "SEMC MS", a NUL, four more bytes, then a TIFF
// header whose byte order and position every offset of the note follows.
std::vector<ifdrec> readsemc(uint32_t offset, tiffctx &ctx) {
    tiffctx own = ctx;
    const uint64_t header = uint64_t{offset} + kSemcHeader;
    if (ctx.matches(header, "MM", 2)) {
        own.bigendian = 1;
    } else if (ctx.matches(header, "II", 2)) {
        own.bigendian = 0;
    } else {
        exifwarn("invalid Sony TIFF header");
        return {};
    }
    own.movebase(static_cast<int64_t>(header));
    if (own.get2(2) != 42u) {
        exifwarn("invalid Sony TIFF header");
        return {};
    }
    ctx = own;
    std::optional<uint32_t> first = ctx.get4(4);
    if (!first) return {};
    return readoneifd(*first, sony_tags2, ctx);
}

// ---------------------------------------------------------------------------
// Formatting.

size_t typesize(uint16_t type) {
    const fieldtype *t = ftypes;
    while (t->type != 0 && t->type != type) t++;
    return static_cast<size_t>(t->size);
}

// The shot information block when it is long enough, lies wholly inside
// the data and begins with its byte-order mark; null otherwise.
const unsigned char *shotinfoblock(const proprec &prop, const propset &ps) {
    const uint64_t size = uint64_t{prop.count} * typesize(prop.ftype);
    if (size < kShotInfoSize) return nullptr;
    const unsigned char *b = ps.mkrtiff.at(prop.rawval, size);
    if (!b || !(memcmp(b, "II", 2) == 0 || memcmp(b, "MM", 2) == 0)) return nullptr;
    return b;
}

// The meta version's characters, up to the first NUL.
std::string metaversion(const unsigned char *block) {
    const unsigned char *p = block + kMetaAt;
    const void *nul = memchr(p, 0, kMetaSize);
    const size_t n = nul ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - p)
                         : kMetaSize;
    std::string s(reinterpret_cast<const char *>(p), n);
    // Control characters of a damaged block stay off the terminal, as in
    // the ASCII values.
    for (char &c : s)
        if (static_cast<unsigned char>(c) < ' ') c = '_';
    return s;
}

// Tag 0x3000: the number of faces detected and the meta version, listed
// after the block as SonyMetaVersion, then SonyFaces.
void shotinfochildren(proprec &prop, propset &ps) {
    const unsigned char *b = shotinfoblock(prop, ps);
    if (!b) return;
    const int faces = exif2byte(b + kFacesAt, b[0] == 'M');
    proprec &count = childprop(ps, prop);
    count.name = "SonyFaces";
    count.descr = "Faces Detected";
    count.level = faces == 0 ? LEVEL_VERBOSE : LEVEL_IMAGE;
    count.rawval = static_cast<uint32_t>(faces);
    settextf(count, 8, "%d", faces);

    proprec &meta = childprop(ps, prop);
    meta.name = "SonyMetaVersion";
    meta.descr = "Sony Meta Version";
    meta.level = LEVEL_UNKNOWN;
    meta.text = metaversion(b);
}

// True when the note's shot information names the later generation.  The
// block is read directly: a child has no table for findprop to find, and
// the 0x3000 entry may stand after the focus tags.
bool latergeneration(const propset &ps) {
    const proprec *info = findprop(ps.props, sony_tags, TAG_SHOTINFO);
    if (!info) return false;
    const unsigned char *b = shotinfoblock(*info, ps);
    return b && metaversion(b) == kLaterMeta;
}

// Tags 0xB042, 0xB043 and 0xB04E: which of the focus tags is meant depends
// on the generation; the texts stay.
void generationlevel(proprec &prop, const propset &ps) {
    if (!latergeneration(ps)) return;
    prop.level = prop.tagnum == 0xB04E ? LEVEL_IMAGE : LEVEL_UNKNOWN;
}

// Tag 0x0104: a signed rational in EV.
void flashcomptext(proprec &prop, const propset &ps) {
    if ((prop.ftype != TIFF_SRATIONAL && prop.ftype != TIFF_RATIONAL) || prop.count == 0) return;
    const unsigned char *p = ps.mkrtiff.at(prop.rawval, 8);
    if (!p) return;
    const int32_t num = exif4sbyte(p, ps.mkrtiff.bigendian);
    const int32_t den = exif4sbyte(p + 4, ps.mkrtiff.bigendian);
    if (den == 0) return;
    settextf(prop, kCompSize, "%.2f EV", static_cast<double>(num) / den);
}

void longexpnrtext(proprec &prop) {
    const char *text = "Unknown";
    for (const longcode &c : sony_longexpnr)
        if (c.code == prop.rawval) text = c.text;
    settabletext(prop, text);
}

void colortemptext(proprec &prop) {
    if (prop.rawval == 0)
        settabletext(prop, "Auto");
    else if (prop.rawval == 0xFFFFFFFF)
        settabletext(prop, "n/a");
    else
        settextf(prop, kTempSize, "%u K", prop.rawval);
}

// Tag 0xB048: thirds of a step, with end values of their own.  (A value
// table cannot hold -1, its end marker.)
void flashleveltext(proprec &prop) {
    const int s = static_cast<int16_t>(static_cast<uint16_t>(prop.rawval));
    if (s == -32768) {
        settabletext(prop, "Low");
    } else if (s == 32767) {
        settabletext(prop, "High");
    } else if (s == 128) {
        settabletext(prop, "n/a");
    } else if (s == 0) {
        settabletext(prop, "Normal");
        prop.level = LEVEL_VERBOSE;
    } else if (s >= -9 && s <= 9) {
        settextf(prop, kNumberSize, "%+d/3", s);
    } else {
        settextf(prop, kNumberSize, "%d", s);
    }
}

void sequencetext(proprec &prop) {
    if (prop.rawval == 0) {
        settabletext(prop, "Single");
        prop.level = LEVEL_VERBOSE;
    } else if (prop.rawval == 65535) {
        settabletext(prop, "n/a");
    } else {
        settextf(prop, kNumberSize, "%d", static_cast<int32_t>(prop.rawval));
    }
}

// Tag 0x200A: the LONG holds the setting word first, then a result code.
// Decoding keys on the low 16 bits, the first word of little-endian data;
// in big-endian data the first word is the high half.
void hdrtext(proprec &prop, const propset &ps) {
    if (ps.mkrtiff.bigendian != 1 || (prop.ftype != TIFF_LONG && prop.ftype != TIFF_SLONG) ||
        prop.count != 1)
        return;
    settabletext(prop, descrof(sony_hdr, prop.rawval >> 16));
}

// Tag 0x2000 of the Sony Ericsson notes: the characters of the value field
// in file order, up to a NUL.
void versiontext(proprec &prop, const propset &ps) {
    if (uint64_t{prop.count} * typesize(prop.ftype) > 4) return;
    const std::array<unsigned char, 4> b = fieldbytes(prop, ps.mkrtiff.bigendian);
    settextf(prop, 5, "%c%c%c%c", b[0], b[1], b[2], b[3]);
}

void sony_prop1(proprec &prop, propset &ps) {
    switch (prop.tagnum) {
    case 0x0104:
        flashcomptext(prop, ps);
        break;
    case 0x0115:
    case 0xB054:
        prop.overrides = TAG_WHITEBALANCE;
        break;
    case 0x2008:
        longexpnrtext(prop);
        break;
    case 0x200A:
        hdrtext(prop, ps);
        break;
    case TAG_SHOTINFO:
        shotinfochildren(prop, ps);
        break;
    case 0xB021:
        colortemptext(prop);
        break;
    case 0xB042:
    case 0xB043:
    case 0xB04E:
        generationlevel(prop, ps);
        break;
    case 0xB048:
        flashleveltext(prop);
        break;
    case 0xB04A:
        sequencetext(prop);
        break;
    default:
        break;
    }
}

}  // namespace

std::vector<ifdrec> sony_ifd(uint32_t offset, uint32_t, tiffctx &ctx) {
    if (hasheader(offset, ctx)) return readoneifd(uint64_t{offset} + kHeaderSize, sony_tags, ctx);
    if (ctx.matches(offset, "SEMC MS\0", 8)) return readsemc(offset, ctx);
    if (ctx.matches(offset, "SONY", 4) || ctx.matches(offset, "SEMC", 4)) {
        exifwarn("Sony maker note version not supported");
        return {};
    }
    // The interchangeable-lens models: the IFD at the note's first byte.
    return readoneifd(offset, sony_tags, ctx);
}

void sony_prop(proprec &prop, propset &ps) {
    if (prop.table == sony_tags)
        sony_prop1(prop, ps);
    else if (prop.table == sony_tags2 && prop.tagnum == 0x2000)
        versiontext(prop, ps);
}
