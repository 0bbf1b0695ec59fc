// The Equipment (0x2010) and Camera Settings (0x2020) sub-IFDs of the
// Olympus maker note.  Their entries are read in place and become children
// of the pointer property, one per entry that has a row here; a real
// sub-IFD holds a hundred or more entries, most of them without one.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "olympus.h"

namespace {

// The standard tags that children stand for.
constexpr uint16_t TAG_METERING = 0x9207;
constexpr uint16_t TAG_WHITEBALANCE = 0xA403;
constexpr uint16_t TAG_BODYSERIAL = 0xA431;
constexpr uint16_t TAG_LENSMODEL = 0xA434;
constexpr uint16_t TAG_LENSSERIAL = 0xA435;
constexpr uint16_t TAG_FIRMWARE = 0xA439;

// ---------------------------------------------------------------------------
// Value tables of the Equipment sub-IFD.

// A lens by bytes 0, 2 and 3 of its six-byte lens type.
struct lensdesc {
    uint8_t make, model, variant;
    const char *descr;
};

constexpr lensdesc olympus_lens[] = {
    {0, 0x05, 0x00, "Olympus Zuiko Digital 14-54mm F2.8-3.5"},
    {0, 0x16, 0x10, "Olympus M.Zuiko Digital 17mm F1.8"},
    {0, 0x23, 0x00, "Olympus Zuiko Digital ED 14-42mm F3.5-5.6"},
};

// ---------------------------------------------------------------------------
// Value tables of the Camera Settings sub-IFD; the tables named "bits" list
// (bit number, name).

constexpr valdesc olympus_expmode[] = {
    {1, "Manual"},
    {2, "Program"},
    {3, "Aperture-priority AE"},
    {4, "Shutter speed priority AE"},
    {5, "Program-shift"},
    {-1, "Unknown"},
};

constexpr valdesc olympus_meter[] = {
    {2, "Center-weighted average"},
    {3, "Spot"},
    {5, "ESP"},
    {261, "Pattern+AF"},
    {515, "Spot+Highlight control"},
    {1027, "Spot+Shadow control"},
    {-1, "Unknown"},
};

constexpr valdesc olympus_focus[] = {
    {0, "Single AF"},
    {1, "Sequential shooting AF"},
    {2, "Continuous AF"},
    {3, "Multi AF"},
    {4, "Face Detect"},
    {10, "MF"},
    {-1, "Unknown"},
};

constexpr valdesc olympus_focusbits[] = {
    {0, "S-AF"},
    {2, "C-AF"},
    {4, "MF"},
    {5, "Face Detect"},
    {6, "Imager AF"},
    {7, "Live View Magnification Frame"},
    {8, "AF sensor"},
    {9, "Starry Sky AF"},
};

constexpr valdesc olympus_flashbits[] = {
    {0, "On"},
    {1, "Fill-in"},
    {2, "Red-eye"},
    {3, "Slow-sync"},
    {4, "Forced On"},
    {5, "2nd Curtain"},
};

constexpr valdesc olympus_wb[] = {
    {0, "Auto"},
    {1, "Auto (Keep Warm Color Off)"},
    {16, "7500K (Fine Weather with Shade)"},
    {17, "6000K (Cloudy)"},
    {18, "5300K (Fine Weather)"},
    {20, "3000K (Tungsten light)"},
    {21, "3600K (Tungsten light-like)"},
    {22, "Auto Setup"},
    {23, "5500K (Flash)"},
    {33, "6600K (Daylight fluorescent)"},
    {34, "4500K (Neutral white fluorescent)"},
    {35, "4000K (Cool white fluorescent)"},
    {36, "White Fluorescent"},
    {48, "3600K (Tungsten light-like)"},
    {67, "Underwater"},
    {256, "One Touch WB 1"},
    {257, "One Touch WB 2"},
    {258, "One Touch WB 3"},
    {259, "One Touch WB 4"},
    {512, "Custom WB 1"},
    {513, "Custom WB 2"},
    {514, "Custom WB 3"},
    {515, "Custom WB 4"},
    {-1, "Unknown"},
};

constexpr valdesc olympus_scene[] = {
    {0, "Standard"},
    {6, "Auto"},
    {7, "Sport"},
    {8, "Portrait"},
    {9, "Landscape+Portrait"},
    {10, "Landscape"},
    {11, "Night Scene"},
    {12, "Self Portrait"},
    {13, "Panorama"},
    {14, "2 in 1"},
    {15, "Movie"},
    {16, "Landscape+Portrait"},
    {17, "Night+Portrait"},
    {18, "Indoor"},
    {19, "Fireworks"},
    {20, "Sunset"},
    {21, "Beauty Skin"},
    {22, "Macro"},
    {23, "Super Macro"},
    {24, "Food"},
    {25, "Documents"},
    {26, "Museum"},
    {27, "Shoot & Select"},
    {28, "Beach & Snow"},
    {29, "Self Portrait+Timer"},
    {30, "Candle"},
    {31, "Available Light"},
    {32, "Behind Glass"},
    {33, "My Mode"},
    {34, "Pet"},
    {35, "Underwater Wide1"},
    {36, "Underwater Macro"},
    {37, "Shoot & Select1"},
    {38, "Shoot & Select2"},
    {39, "High Key"},
    {40, "Digital Image Stabilization"},
    {41, "Auction"},
    {42, "Beach"},
    {43, "Snow"},
    {44, "Underwater Wide2"},
    {45, "Low Key"},
    {46, "Children"},
    {47, "Vivid"},
    {48, "Nature Macro"},
    {49, "Underwater Snapshot"},
    {50, "Shooting Guide"},
    {54, "Face Portrait"},
    {57, "Bulb"},
    {59, "Smile Shot"},
    {60, "Quick Shutter"},
    {63, "Slow Shutter"},
    {64, "Bird Watching"},
    {65, "Multiple Exposure"},
    {66, "e-Portrait"},
    {67, "Soft Background Shot"},
    {142, "Hand-held Starlight"},
    {154, "HDR"},
    {197, "Panning"},
    {203, "Light Trails"},
    {204, "Backlight HDR"},
    {205, "Silent"},
    {206, "Multi Focus Shot"},
    {-1, "Unknown"},
};

constexpr valdesc olympus_pictmode[] = {
    {1, "Vivid"},
    {2, "Natural"},
    {3, "Muted"},
    {4, "Portrait"},
    {5, "i-Enhance"},
    {6, "e-Portrait"},
    {7, "Color Creator"},
    {8, "Underwater"},
    {9, "Color Profile 1"},
    {10, "Color Profile 2"},
    {11, "Color Profile 3"},
    {12, "Monochrome Profile 1"},
    {13, "Monochrome Profile 2"},
    {14, "Monochrome Profile 3"},
    {17, "Art Mode"},
    {18, "Monochrome Profile 4"},
    {256, "Monotone"},
    {512, "Sepia"},
    {-1, "Unknown"},
};

constexpr valdesc olympus_art[] = {
    {0, "Off"},
    {1, "Soft Focus"},
    {2, "Pop Art"},
    {3, "Pale & Light Color"},
    {4, "Light Tone"},
    {5, "Pin Hole"},
    {6, "Grainy Film"},
    {9, "Diorama"},
    {10, "Cross Process"},
    {12, "Fish Eye"},
    {13, "Drawing"},
    {14, "Gentle Sepia"},
    {15, "Pale & Light Color II"},
    {16, "Pop Art II"},
    {17, "Pin Hole II"},
    {18, "Pin Hole III"},
    {19, "Grainy Film II"},
    {20, "Dramatic Tone"},
    {21, "Punk"},
    {22, "Soft Focus 2"},
    {23, "Sparkle"},
    {24, "Watercolor"},
    {25, "Key Line"},
    {26, "Key Line II"},
    {27, "Miniature"},
    {28, "Reflection"},
    {29, "Fragmented"},
    {31, "Cross Process II"},
    {32, "Dramatic Tone II"},
    {33, "Watercolor I"},
    {34, "Watercolor II"},
    {35, "Diorama II"},
    {36, "Vintage"},
    {37, "Vintage II"},
    {38, "Vintage III"},
    {39, "Partial Color"},
    {40, "Partial Color II"},
    {41, "Partial Color III"},
    {42, "Bleach Bypass"},
    {43, "Bleach Bypass II"},
    {44, "Instant Film"},
    {-1, "Unknown"},
};

constexpr valdesc olympus_drive[] = {
    {0, "Single Shot"},
    {1, "Continuous Shooting"},
    {2, "Exposure Bracketing"},
    {3, "White Balance Bracketing"},
    {4, "Exposure+WB Bracketing"},
    {-1, "Unknown"},
};

constexpr valdesc olympus_bracketbits[] = {
    {0, "AE"},
    {1, "WB"},
    {2, "FL"},
    {3, "MF"},
    {4, "ISO"},
    {5, "AE Auto"},
    {6, "Focus"},
};

constexpr valdesc olympus_is[] = {
    {0, "Off"},
    {1, "On, Mode 1"},
    {2, "On, Mode 2"},
    {3, "On, Mode 3"},
    {4, "On, Mode 4"},
    {-1, "Unknown"},
};

}  // namespace

// ---------------------------------------------------------------------------
// Sub-IFD rows.  A row's type and count (0: any) are what its rule reads;
// an entry of another type or count makes no child.  The two rows at
// LEVEL_UNKNOWN make no child either: their values are read by the rules
// of the rows after them.

const tagdef olympus_equip[] = {
    {0x0101, TIFF_ASCII, 0, LEVEL_CAMERA, "OlympusSerial", "Serial Number", nullptr},
    {0x0102, TIFF_ASCII, 0, LEVEL_CAMERA, "OlympusIntSerial", "Internal Serial Number", nullptr},
    {0x0104, TIFF_LONG, 1, LEVEL_CAMERA, "OlympusBodyFirmware", "Body Firmware Version", nullptr},
    {0x0201, TIFF_BYTE, 6, LEVEL_LENS, "OlympusLensType", "Lens Type", nullptr},
    {0x0202, TIFF_ASCII, 0, LEVEL_LENS, "OlympusLensSerial", "Lens Serial Number", nullptr},
    {0x0203, TIFF_ASCII, 0, LEVEL_LENS, "OlympusLensModel", "Lens Model", nullptr},
    {0x0204, TIFF_LONG, 1, LEVEL_VERBOSE, "OlympusLensFirmware", "Lens Firmware Version", nullptr},
    {0x0205, TIFF_SHORT, 1, LEVEL_UNKNOWN, "OlympusMinFocalAperture", "Max Aperture at Min Focal", nullptr},
    {0x0206, TIFF_SHORT, 1, LEVEL_LENS, "OlympusLensAperture", "Lens Max Aperture", nullptr},
    {0x0207, TIFF_SHORT, 1, LEVEL_UNKNOWN, "OlympusMinFocal", "Min Focal Length", nullptr},
    {0x0208, TIFF_SHORT, 1, LEVEL_LENS, "OlympusFocalRange", "Lens Focal Range", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "Unknown", "Olympus Unknown", nullptr},
};

const tagdef olympus_camset[] = {
    {0x0200, TIFF_SHORT, 0, LEVEL_IMAGE, "OlympusExpMode", "Exposure Mode", olympus_expmode},
    {0x0202, TIFF_SHORT, 0, LEVEL_IMAGE, "OlympusMetering", "Metering Mode", olympus_meter},
    {0x0301, TIFF_SHORT, 0, LEVEL_IMAGE, "OlympusFocusMode", "Focus Mode", olympus_focus},
    {0x0304, TIFF_LONG, 64, LEVEL_IMAGE, "OlympusAFAreas", "AF Areas", nullptr},
    {0x0305, TIFF_SRATIONAL, 5, LEVEL_VERBOSE, "OlympusAFPoint", "AF Point Selected", nullptr},
    {0x0400, TIFF_SHORT, 0, LEVEL_IMAGE, "OlympusFlashMode", "Flash Mode", nullptr},
    {0x0500, TIFF_SHORT, 0, LEVEL_IMAGE, "OlympusWhiteBal", "White Balance", olympus_wb},
    {0x0501, TIFF_SHORT, 0, LEVEL_IMAGE, "OlympusWBTemp", "White Balance Temperature", nullptr},
    {0x0509, TIFF_SHORT, 0, LEVEL_IMAGE, "OlympusSceneMode", "Scene Mode", olympus_scene},
    {0x0520, TIFF_SHORT, 0, LEVEL_IMAGE, "OlympusPictMode", "Picture Mode", olympus_pictmode},
    {0x0529, TIFF_SHORT, 0, LEVEL_IMAGE, "OlympusArtFilter", "Art Filter", olympus_art},
    {0x0600, TIFF_SHORT, 0, LEVEL_IMAGE, "OlympusDriveMode", "Drive Mode", olympus_drive},
    {0x0604, TIFF_LONG, 1, LEVEL_IMAGE, "OlympusStabilizer", "Image Stabilization", olympus_is},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "Unknown", "Olympus Unknown", nullptr},
};

// ---------------------------------------------------------------------------
// Reading the entries.

namespace {

// One entry of a sub-IFD, read in place.
struct subentry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    const unsigned char *field = nullptr;  // its four-byte value field
};

// Bytes per element of a field type; 0 for the types no row takes.
uint64_t elementsize(uint16_t type) {
    switch (type) {
    case TIFF_BYTE:
    case TIFF_ASCII:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED: return 1;
    case TIFF_SHORT:
    case TIFF_SSHORT: return 2;
    case TIFF_LONG:
    case TIFF_SLONG: return 4;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL: return 8;
    default: return 0;
    }
}

// The entries of one sub-IFD (inside the data, as readoneifd found them)
// and the context their values are read through.
class subifd {
public:
    explicit subifd(const ifdrec &ifd) : ifd_(ifd), findrow_(ifd.table) {}

    size_t size() const { return ifd_.numentries; }
    subentry entry(size_t i) const {
        const unsigned char *p = ifd_.entries + 12 * i;
        return {static_cast<uint16_t>(exif2byte(p, big())),
                static_cast<uint16_t>(exif2byte(p + 2, big())), exif4byte(p + 4, big()), p + 8};
    }
    // The entry's row, or null when it has none or its type or count differ.
    const tagdef *rowof(const subentry &e) const {
        const tagdef *row = findrow_(e.tag);
        if (row->tag == 0xFFFF || e.count == 0) return nullptr;
        if ((row->type && row->type != e.type) || (row->count && row->count != e.count))
            return nullptr;
        return row;
    }
    // The first entry of that tag that fits its row.
    std::optional<subentry> find(uint16_t tag) const {
        for (size_t i = 0; i < size(); i++) {
            const subentry e = entry(i);
            if (e.tag == tag && rowof(e)) return e;
        }
        return std::nullopt;
    }
    // The entry's value bytes: its field when they fit there, else where the
    // field points; null when they do not all lie inside the data.
    const unsigned char *values(const subentry &e) const {
        const uint64_t n = elementsize(e.type) * uint64_t{e.count};
        if (n == 0) return nullptr;
        if (n <= 4) return e.field;
        return ifd_.tiff.at(exif4byte(e.field, big()), n);
    }
    // Element i of values of an integer type, in the note's byte order.
    uint32_t element(const unsigned char *values, uint16_t type, uint32_t i) const {
        switch (type) {
        case TIFF_SHORT: return static_cast<uint32_t>(exif2byte(values + 2 * i, big()));
        case TIFF_LONG: return exif4byte(values + 4 * i, big());
        default: return values[i];
        }
    }
    int big() const { return ifd_.tiff.bigendian; }

private:
    const ifdrec &ifd_;
    tagfinder findrow_;
};

// The elements of an integer entry, all of them or none.
std::optional<std::vector<uint32_t>> elements(const subentry &e, const subifd &sub) {
    const unsigned char *p = sub.values(e);
    if (!p) return std::nullopt;
    std::vector<uint32_t> v(e.count);
    for (uint32_t i = 0; i < e.count; i++) v[i] = sub.element(p, e.type, i);
    return v;
}

// The first element alone: the key of a value table.
std::optional<uint32_t> firstelement(const subentry &e, const subifd &sub) {
    const unsigned char *p = sub.values(e);
    if (!p) return std::nullopt;
    return sub.element(p, e.type, 0);
}

// ---------------------------------------------------------------------------
// Texts.

// The text of a child, and the standard tag it stands for (0: none).
struct childtext {
    std::string text;
    uint16_t overrides = 0;
};

// A formatted text; every text made with it is short (at most 63
// characters, which the longest aperture fits).
std::string textf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string textf(const char *fmt, ...) {
    char buf[64];
    va_list ap;
    va_start(ap, fmt);
    const int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return std::string(buf, n < 0 ? 0 : std::min<size_t>(n, sizeof buf - 1));
}

// A value table's row of the whole value, or null when none lists it.
const char *listed(const valdesc *table, uint32_t value) {
    for (const valdesc *row = table;; row++) {
        if (row->value == -1) return nullptr;
        if (static_cast<uint32_t>(row->value) == value) return row->descr;
    }
}

// The row's text, or the table's fallback.
std::string tabletext(const valdesc *table, uint32_t value) {
    if (const char *descr = listed(table, value)) return descr;
    const valdesc *end = table;
    while (end->value != -1) end++;
    return end->descr;
}

// The names of the bits set in the value, joined; a value whose bits are
// all unlisted reads as its number.
template <size_t N>
std::string bitnames(const valdesc (&bits)[N], uint32_t value, const char *separator) {
    std::string s;
    for (const valdesc &b : bits) {
        if (!(value >> b.value & 1)) continue;
        if (!s.empty()) s += separator;
        s += b.descr;
    }
    if (s.empty() && value != 0) s = textf("Unknown (%u)", value);
    return s;
}

// Characters up to the first NUL, control characters made "_" and trailing
// blanks cut, as ASCII values are cleaned; none when nothing but white
// space and control characters is left.
std::optional<std::string> asciitext(const subentry &e, const subifd &sub) {
    const unsigned char *p = sub.values(e);
    if (!p) return std::nullopt;
    std::string s;
    bool blank = true;
    for (uint32_t i = 0; i < e.count && p[i]; i++) {
        const char c = static_cast<char>(p[i]);
        blank = blank && p[i] <= ' ';
        s += p[i] < ' ' ? '_' : c;
    }
    if (blank) return std::nullopt;
    while (s.back() == ' ') s.pop_back();
    return s;
}

// A firmware number's hexadecimal digits with a point before the last
// three: 0x1002 reads "1.002".
std::string firmwaretext(uint32_t v) {
    std::string digits = textf("%04x", v);
    digits.insert(digits.size() - 3, 1, '.');
    return digits;
}

std::optional<childtext> lenstype(const subentry &e, const subifd &sub) {
    const unsigned char *p = sub.values(e);
    if (!p) return std::nullopt;
    // No lens data at all.
    if (p[0] == 0 && p[2] == 0 && p[3] == 0) return std::nullopt;
    for (const lensdesc &l : olympus_lens)
        if (l.make == p[0] && l.model == p[2] && l.variant == p[3])
            return childtext{l.descr, TAG_LENSMODEL};
    return childtext{textf("Unknown (%x %02x %02x)", p[0], p[2], p[3])};
}

// An aperture stored as 256 times its value: f/sqrt(2)^(v/256).
std::string aperture(uint32_t v) { return textf("%.1f", std::pow(std::sqrt(2.0), v / 256.0)); }

std::optional<childtext> lensaperture(const subentry &e, const subifd &sub) {
    const std::optional<subentry> wide = sub.find(0x0205);
    const std::optional<uint32_t> a = wide ? firstelement(*wide, sub) : std::nullopt;
    const std::optional<uint32_t> z = firstelement(e, sub);
    if (!a || !z || *a == 0 || *z == 0) return std::nullopt;
    const std::string at = aperture(*a), zt = aperture(*z);
    return childtext{at == zt ? "f/" + at : "f/" + at + " - f/" + zt};
}

std::optional<childtext> focalrange(const subentry &e, const subifd &sub) {
    const std::optional<subentry> shortest = sub.find(0x0207);
    const std::optional<uint32_t> a = shortest ? firstelement(*shortest, sub) : std::nullopt;
    const std::optional<uint32_t> z = firstelement(e, sub);
    if (!a || !z || *a == 0 || *z == 0) return std::nullopt;
    return childtext{*a == *z ? textf("%u mm", *a) : textf("%u - %u mm", *a, *z)};
}

std::optional<childtext> focusmode(const subentry &e, const subifd &sub) {
    const std::optional<std::vector<uint32_t>> v = elements(e, sub);
    if (!v) return std::nullopt;
    std::string s = tabletext(olympus_focus, (*v)[0]);
    if (v->size() >= 2)
        s += "; " + ((*v)[1] == 0 ? std::string("(none)") : bitnames(olympus_focusbits, (*v)[1], ", "));
    return childtext{s};
}

// The three fixed areas of the E-1.
struct fixedarea {
    uint32_t value;
    const char *name;
};
constexpr fixedarea olympus_e1areas[] = {
    {0x36794285, "Left "},
    {0x79798585, "Center "},
    {0xBD79C985, "Right "},
};

// Each area is four bytes from the most significant: x1, y1, x2, y2.
std::optional<childtext> afareas(const subentry &e, const subifd &sub) {
    const std::optional<std::vector<uint32_t>> v = elements(e, sub);
    if (!v) return std::nullopt;
    std::string s;
    for (uint32_t area : *v) {
        if (area == 0) continue;
        if (!s.empty()) s += ", ";
        for (const fixedarea &f : olympus_e1areas)
            if (f.value == area) s += f.name;
        s += textf("(%u,%u)-(%u,%u)", area >> 24, area >> 16 & 0xFF, area >> 8 & 0xFF,
                    area & 0xFF);
    }
    return childtext{s.empty() ? "none" : s};
}

// Four of the five signed rationals as percentages, the first ignored.
std::optional<childtext> afpoint(const subentry &e, const subifd &sub) {
    const unsigned char *p = sub.values(e);
    if (!p) return std::nullopt;
    long long pct[4];
    for (int i = 0; i < 4; i++) {
        const int32_t n = exif4sbyte(p + 8 * (i + 1), sub.big());
        const int32_t d = exif4sbyte(p + 8 * (i + 1) + 4, sub.big());
        if (d == 0) return childtext{"n/a"};
        pct[i] = int64_t{n} * 100 / d;
    }
    return childtext{textf("(%lld%%,%lld%%) (%lld%%,%lld%%)", pct[0], pct[1], pct[2], pct[3])};
}

std::optional<childtext> flashmode(const subentry &e, const subifd &sub) {
    const std::optional<uint32_t> v = firstelement(e, sub);
    if (!v) return std::nullopt;
    return childtext{*v == 0 ? "Off" : bitnames(olympus_flashbits, *v, ", ")};
}

std::optional<childtext> wbtemp(const subentry &e, const subifd &sub) {
    const std::optional<uint32_t> v = firstelement(e, sub);
    if (!v) return std::nullopt;
    return childtext{*v == 0 ? "Auto" : textf("%u K", *v)};
}

// Mode, shot number, bracketing bits, one unused, shutter.
std::optional<childtext> drivemode(const subentry &e, const subifd &sub) {
    const std::optional<std::vector<uint32_t>> v = elements(e, sub);
    if (!v) return std::nullopt;
    const std::vector<uint32_t> &x = *v;
    std::string s;
    if (x[0] == 5 && x.size() >= 3) {
        s = bitnames(olympus_bracketbits, x[2], "+");
        s += s.empty() ? "Bracketing" : " Bracketing";
    } else if (const char *mode = listed(olympus_drive, x[0])) {
        s = mode;
    } else {
        s = textf("Unknown (%u)", x[0]);
    }
    if (x.size() >= 2 && x[1] != 0) s += textf(", Shot %u", x[1]);
    if (x.size() >= 5 && x[4] != 4) {
        if (x[4] == 0)
            s += "; Mechanical shutter";
        else if (x[4] == 2)
            s += "; Anti-shock";
        else
            s += textf("; Unknown (%u)", x[4]);
    }
    return childtext{s};
}

std::optional<childtext> tablechild(const tagdef &row, const subentry &e, const subifd &sub,
                                    uint16_t overrides = 0) {
    const std::optional<uint32_t> v = firstelement(e, sub);
    if (!v) return std::nullopt;
    return childtext{tabletext(row.values, *v), overrides};
}

std::optional<childtext> textchild(const subentry &e, const subifd &sub, uint16_t overrides) {
    std::optional<std::string> s = asciitext(e, sub);
    if (!s) return std::nullopt;
    return childtext{std::move(*s), overrides};
}

std::optional<childtext> firmwarechild(const subentry &e, bool zeroshown, uint16_t overrides,
                                       const subifd &sub) {
    const std::optional<uint32_t> v = firstelement(e, sub);
    if (!v || (*v == 0 && !zeroshown)) return std::nullopt;
    return childtext{firmwaretext(*v), overrides};
}

std::optional<childtext> equipchild(const tagdef &, const subentry &e, const subifd &sub) {
    switch (e.tag) {
    case 0x0101: return textchild(e, sub, TAG_BODYSERIAL);
    case 0x0102: return textchild(e, sub, 0);
    case 0x0104: return firmwarechild(e, true, TAG_FIRMWARE, sub);
    case 0x0201: return lenstype(e, sub);
    case 0x0202: return textchild(e, sub, TAG_LENSSERIAL);
    case 0x0203: return textchild(e, sub, TAG_LENSMODEL);
    case 0x0204: return firmwarechild(e, false, 0, sub);
    case 0x0206: return lensaperture(e, sub);
    case 0x0208: return focalrange(e, sub);
    default: return std::nullopt;
    }
}

std::optional<childtext> camsetchild(const tagdef &row, const subentry &e, const subifd &sub) {
    switch (e.tag) {
    case 0x0202: return tablechild(row, e, sub, TAG_METERING);
    case 0x0301: return focusmode(e, sub);
    case 0x0304: return afareas(e, sub);
    case 0x0305: return afpoint(e, sub);
    case 0x0400: return flashmode(e, sub);
    case 0x0500: return tablechild(row, e, sub, TAG_WHITEBALANCE);
    case 0x0501: return wbtemp(e, sub);
    case 0x0600: return drivemode(e, sub);
    default: return row.values ? tablechild(row, e, sub) : std::nullopt;
    }
}

}  // namespace

void olympus_subifd(proprec &prop, const tagdef *table, propset &ps) {
    // A pointer (of the IFD type or LONG), or the block that holds the IFD.
    if (prop.ftype != TIFF_IFD && prop.ftype != TIFF_LONG && prop.ftype != TIFF_UNDEFINED) return;
    const std::vector<ifdrec> found = readoneifd(prop.rawval, table, ps.mkrtiff);
    if (found.empty() || found.front().numentries == 0 || found.front().numentries > 255) return;
    const subifd sub(found.front());
    auto childof = table == olympus_equip ? equipchild : camsetchild;
    // childprop puts each child straight after the parent: the entries are
    // taken last first, so that the children list in the entries' order.
    for (size_t i = sub.size(); i-- > 0;) {
        const subentry e = sub.entry(i);
        const tagdef *row = sub.rowof(e);
        if (!row) continue;
        std::optional<childtext> t = childof(*row, e, sub);
        if (!t) continue;
        proprec &child = childprop(ps, prop);
        child.tagnum = e.tag;
        child.name = row->name;
        child.descr = row->descr;
        child.level = row->level;
        child.rawval = e.type == TIFF_SHORT && e.count == 1
                           ? static_cast<uint32_t>(exif2byte(e.field, sub.big()))
                           : exif4byte(e.field, sub.big());
        child.text = std::move(t->text);
        child.overrides = t->overrides;
    }
}
