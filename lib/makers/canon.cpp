// The Canon maker note: a plain IFD in the picture's byte order whose values
// are mostly arrays of 16-bit numbers.  Each array is split into one
// property per element; a few properties are derived from the elements, and
// some elements supersede the standard properties of the picture.  A note
// that editing software moved is found again through the footer many notes
// end with.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "canon.h"

// Value tables: rows in match order, ended by the fallback row (-1).

constexpr valdesc canon_macro[] = {
    {1, "Macro"},
    {2, "Normal"},
    {-1, "Unknown"},
};

constexpr valdesc canon_focustype[] = {
    {0, "Manual"},
    {1, "Auto"},
    {2, "Auto"},
    {3, "Close-Up (Macro Mode)"},
    {7, "Infinity Mode"},
    {8, "Locked (Pan Mode)"},
    {-1, "Unknown"},
};

constexpr valdesc canon_quality[] = {
    {2, "Normal"},
    {3, "Fine"},
    {5, "Superfine"},
    {-1, "Unknown"},
};

constexpr valdesc canon_flash[] = {
    {0, "Off"},
    {1, "Auto"},
    {2, "On"},
    {3, "Red-Eye Reduction"},
    {4, "Slow-Synchro"},
    {5, "Red-Eye Reduction (Auto)"},
    {6, "Red-Eye Reduction (On)"},
    {16, "External Flash"},
    {-1, "Unknown"},
};

constexpr valdesc canon_drive[] = {
    {0, "Single"},
    {1, "Continuous"},
    {-1, "Unknown"},
};

constexpr valdesc canon_focus1[] = {
    {0, "One-Shot"},
    {1, "AI Servo"},
    {2, "AI Focus"},
    {3, "Manual"},
    {4, "Single"},
    {5, "Continuous"},
    {6, "Manual"},
    {-1, "Unknown"},
};

constexpr valdesc canon_imagesz[] = {
    {0, "Large"},
    {1, "Medium"},
    {2, "Small"},
    {-1, "Unknown"},
};

constexpr valdesc canon_shoot[] = {
    {0, "Full Auto"},
    {1, "Manual"},
    {2, "Landscape"},
    {3, "Fast Shutter"},
    {4, "Slow Shutter"},
    {5, "Night"},
    {6, "Black & White"},
    {7, "Sepia"},
    {8, "Portrait"},
    {9, "Sports"},
    {10, "Macro/Close-Up"},
    {11, "Pan Focus"},
    {19, "Indoor"},
    {22, "Underwater"},
    {24, "Kids & Pets"},
    {25, "Night Snapshot"},
    {-1, "Unknown"},
};

// Not attached to a row: the digital-zoom element is formatted by hand.
constexpr valdesc canon_dzoom[] = {
    {0, "None"},
    {1, "x2"},
    {2, "x4"},
    {-1, "Unknown"},
};

constexpr valdesc canon_range[] = {
    {0, "Normal"},
    {1, "High"},
    {65535, "Low"},
    {-1, "Unknown"},
};

constexpr valdesc canon_iso[] = {
    {15, "Auto"},
    {16, "50"},
    {17, "100"},
    {18, "200"},
    {19, "400"},
    {-1, "Unknown"},
};

constexpr valdesc canon_meter[] = {
    {0, "Default"},
    {1, "Spot"},
    {3, "Evaluative"},
    {4, "Partial"},
    {5, "Center-Weighted"},
    {-1, "Unknown"},
};

constexpr valdesc canon_expmode[] = {
    {0, "Easy Shooting"},
    {1, "Program"},
    {2, "Tv-Priority"},
    {3, "Av-Priority"},
    {4, "Manual"},
    {5, "A-DEP"},
    {6, "DEP"},
    {-1, "Unknown"},
};

constexpr valdesc canon_whitebal[] = {
    {0, "Auto"},
    {1, "Daylight"},
    {2, "Cloudy"},
    {3, "Tungsten"},
    {4, "Fluorescent"},
    {5, "Flash"},
    {6, "Custom"},
    {7, "Black & White"},
    {8, "Shade"},
    {9, "Manual Temperature"},
    {14, "Daylight Fluorescent"},
    {15, "Custom 1"},
    {16, "Custom 2"},
    {17, "Underwater"},
    {-1, "Unknown"},
};

constexpr valdesc canon_picstyle[] = {
    {0, "None"},
    {1, "Standard"},
    {2, "Portrait"},
    {3, "High Saturation"},
    {4, "Adobe RGB"},
    {5, "Low Saturation"},
    {6, "CM Set 1"},
    {7, "CM Set 2"},
    {33, "User Def. 1"},
    {34, "User Def. 2"},
    {35, "User Def. 3"},
    {65, "PC 1"},
    {66, "PC 2"},
    {67, "PC 3"},
    {129, "Standard"},
    {130, "Portrait"},
    {131, "Landscape"},
    {132, "Neutral"},
    {133, "Faithful"},
    {134, "Monochrome"},
    {135, "Auto"},
    {136, "Fine Detail"},
    {255, "n/a"},
    {65535, "n/a"},
    {-1, "Unknown"},
};

constexpr valdesc canon_bracket[] = {
    {0, "Off"},
    {1, "AEB"},
    {2, "FEB"},
    {3, "ISO"},
    {4, "WB"},
    {-1, "Unknown"},
};

// Camera model ids are 32-bit numbers, beyond the 16-bit keys of value
// tables: a table of their own.
struct modelid {
    uint32_t id;
    const char *name;
};

constexpr modelid canon_modelid[] = {
    {0x01040000, "PowerShot S300 / Digital IXUS 300 / IXY Digital 300"},
    {0x01060000, "PowerShot A20"},
    {0x01100000, "PowerShot G2"},
    {0x01110000, "PowerShot S40"},
    {0x01120000, "PowerShot S30"},
    {0x01130000, "PowerShot A40"},
    {0x01140000, "EOS D30"},
    {0x01160000, "PowerShot S200 / Digital IXUS v2 / IXY Digital 200a"},
    {0x01180000, "PowerShot S330 / Digital IXUS 330 / IXY Digital 300a"},
    {0x01190000, "PowerShot G3"},
    {0x01230000, "PowerShot SD100 / Digital IXUS II / IXY Digital 30"},
    {0x01240000, "PowerShot S230 / Digital IXUS v3 / IXY Digital 320"},
    {0x01250000, "PowerShot A70"},
    {0x01270000, "PowerShot S400 / Digital IXUS 400 / IXY Digital 400"},
    {0x01340000, "PowerShot A80"},
    {0x01390000, "PowerShot S60"},
    {0x01490000, "PowerShot A85"},
    {0x01520000, "PowerShot S410 / Digital IXUS 430 / IXY Digital 450"},
    {0x01540000, "PowerShot SD300 / Digital IXUS 40 / IXY Digital 50"},
    {0x01560000, "PowerShot A520"},
    {0x01790000, "PowerShot A610"},
    {0x01900000, "PowerShot SD550 / Digital IXUS 750 / IXY Digital 700"},
    {0x01970000, "PowerShot SD600 / Digital IXUS 60 / IXY Digital 70"},
    {0x02120000, "PowerShot SD850 IS / Digital IXUS 950 IS / IXY Digital 810 IS"},
    {0x02140000, "PowerShot A560"},
    {0x02260000, "PowerShot A720 IS"},
    {0x02700000, "PowerShot G11"},
    {0x03510000, "PowerShot A2500"},
    {0x03750000, "PowerShot SX60 HS"},
    {0x06040000, "PowerShot S100 / Digital IXUS / IXY Digital"},
    {0x80000001, "EOS-1D"},
    {0x80000169, "EOS-1D Mark III"},
    {0x80000170, "EOS Digital Rebel / 300D / Kiss Digital"},
    {0x80000175, "EOS 20D"},
    {0x80000176, "EOS Digital Rebel XSi / 450D / Kiss X2"},
    {0x80000189, "EOS Digital Rebel XT / 350D / Kiss Digital N"},
    {0x80000234, "EOS 30D"},
    {0x80000254, "EOS Rebel XS / 1000D / Kiss F"},
    {0x80000286, "EOS Rebel T3i / 600D / Kiss X5"},
    {0x80000301, "EOS Rebel T4i / 650D / Kiss X6i"},
    {0x80000302, "EOS 6D"},
};

// The note's tag table.  Types and counts are what the cameras write; they
// are not checked.
const tagdef canon_tags[] = {
    {0x0001, TIFF_SHORT, 0, LEVEL_UNKNOWN, "Canon1Tag", "Canon Tag1 Offset", nullptr},
    {0x0004, TIFF_SHORT, 0, LEVEL_UNKNOWN, "Canon4Tag", "Canon Tag4 Offset", nullptr},
    {0x0006, TIFF_ASCII, 32, LEVEL_VERBOSE, "ImageType", "Image Type", nullptr},
    {0x0007, TIFF_ASCII, 24, LEVEL_CAMERA, "FirmwareVer", "Firmware Version", nullptr},
    {0x0008, TIFF_LONG, 1, LEVEL_IMAGE, "ImgNum", "Image Number", nullptr},
    {0x0009, TIFF_ASCII, 32, LEVEL_CAMERA, "OwnerName", "Owner Name", nullptr},
    {0x000C, TIFF_LONG, 1, LEVEL_CAMERA, "Serial", "Serial Number", nullptr},
    {0x000F, TIFF_SHORT, 0, LEVEL_UNKNOWN, "CustomFunc", "Custom Function", nullptr},
    {0x0010, TIFF_LONG, 1, LEVEL_VERBOSE, "CanonModelID", "Camera Model ID", nullptr},
    {0x0090, TIFF_SHORT, 0, LEVEL_UNKNOWN, "CustomFunc", "Custom Function", nullptr},
    {0x0093, TIFF_SHORT, 0, LEVEL_UNKNOWN, "Canon93Tag", "Canon Tag93 Offset", nullptr},
    {0x0095, TIFF_ASCII, 0, LEVEL_LENS, "CanonLensModel", "Lens Model", nullptr},
    {0x0096, TIFF_ASCII, 0, LEVEL_CAMERA, "CanonIntSerial", "Internal Serial Number", nullptr},
    {0x00A0, TIFF_SHORT, 0, LEVEL_UNKNOWN, "CanonA0Tag", "Canon TagA0 Offset", nullptr},
    {0x4019, TIFF_UNDEFINED, 0, LEVEL_LENS, "CanonLensInfo", "Lens Serial Number", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "CanonUnknown", "Canon Unknown", nullptr},
};

// Camera settings (tag 0x0001), by element.
const tagdef canon_tags01[] = {
    {0, TIFF_SHORT, 1, LEVEL_VERBOSE, "Canon1Len", "Canon Tag1 Length", nullptr},
    {1, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonMacroMode", "Macro Mode", canon_macro},
    {2, TIFF_SHORT, 1, LEVEL_VERBOSE, "CanonTimerLen", "Self-Timer Length", nullptr},
    {3, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonQuality", "Compression Setting", canon_quality},
    {4, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonFlashMode", "Flash Mode", canon_flash},
    {5, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonDriveMode", "Drive Mode", canon_drive},
    {7, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonFocusMode", "Focus Mode", canon_focus1},
    {10, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonImageSize", "Image Size", canon_imagesz},
    {11, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonShootMode", "Shooting Mode", canon_shoot},
    {12, TIFF_SHORT, 1, LEVEL_VERBOSE, "CanonDigiZoom", "Digital Zoom", nullptr},
    {13, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonContrast", "Contrast", canon_range},
    {14, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonSaturate", "Saturation", canon_range},
    {15, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonSharpness", "Sharpness", canon_range},
    {16, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonISO", "ISO Speed Rating", canon_iso},
    {17, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonMeterMode", "Metering Mode", canon_meter},
    {18, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonFocusType", "Focus Type", canon_focustype},
    {19, TIFF_SHORT, 1, LEVEL_UNKNOWN, "CanonAFPoint", "Autofocus Point", nullptr},
    {20, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonExpMode", "Exposure Mode", canon_expmode},
    {23, TIFF_SHORT, 1, LEVEL_UNKNOWN, "CanonMaxFocal", "Max Focal Length", nullptr},
    {24, TIFF_SHORT, 1, LEVEL_UNKNOWN, "CanonMinFocal", "Min Focal Length", nullptr},
    {25, TIFF_SHORT, 1, LEVEL_UNKNOWN, "CanonFocalUnits", "Focal Units/mm", nullptr},
    {28, TIFF_SHORT, 1, LEVEL_UNKNOWN, "CanonFlashAct", "Flash Activity", nullptr},
    {29, TIFF_SHORT, 1, LEVEL_UNKNOWN, "CanonFlashDet", "Flash Details", nullptr},
    {36, TIFF_SHORT, 1, LEVEL_VERBOSE, "CanonDZoomRes", "Zoomed Resolution", nullptr},
    {37, TIFF_SHORT, 1, LEVEL_VERBOSE, "CanonBZoomRes", "Base Zoom Resolution", nullptr},
    {0xFFFF, TIFF_SHORT, 1, LEVEL_UNKNOWN, "Canon01Unknown", "Canon Tag1 Unknown", nullptr},
};

// Shot information (tag 0x0004), by element.
const tagdef canon_tags04[] = {
    {0, TIFF_SHORT, 1, LEVEL_VERBOSE, "Canon4Len", "Canon Tag4 Length", nullptr},
    {2, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonSensorSpeed", "Sensor ISO Speed", nullptr},
    {6, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonExpComp", "Exposure Compensation", nullptr},
    {7, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonWhiteB", "White Balance", canon_whitebal},
    {9, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonSequence", "Sequence Number", nullptr},
    {14, TIFF_SHORT, 1, LEVEL_UNKNOWN, "CanonAFPoint2", "Autofocus Point", nullptr},
    {15, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonFlashBias", "Flash Bias", nullptr},
    {19, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonSubjDst", "Subject Distance", nullptr},
    {0xFFFF, TIFF_SHORT, 1, LEVEL_UNKNOWN, "Canon04Unknown", "Canon Tag4 Unknown", nullptr},
};

// Colour (tag 0x00A0), by element.
const tagdef canon_tagsA0[] = {
    {0, TIFF_SHORT, 1, LEVEL_VERBOSE, "CanonA0Len", "Canon TagA0 Length", nullptr},
    {9, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonColorTemp", "Color Temperature", nullptr},
    {10, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonPictureStyle", "Picture Style", canon_picstyle},
    {0xFFFF, TIFF_SHORT, 1, LEVEL_UNKNOWN, "CanonA0Unknown", "Canon TagA0 Unknown", nullptr},
};

// File number (tag 0x0093), by element.
const tagdef canon_tags93[] = {
    {0, TIFF_SHORT, 1, LEVEL_VERBOSE, "Canon93Len", "Canon Tag93 Length", nullptr},
    {1, TIFF_SHORT, 1, LEVEL_VERBOSE, "CanonActuateMult", "Actuation Multiplier", nullptr},
    {2, TIFF_SHORT, 1, LEVEL_VERBOSE, "CanonActuateCount", "Actuation Counter", nullptr},
    {3, TIFF_SHORT, 1, LEVEL_IMAGE, "CanonBracketMode", "Bracket Mode", canon_bracket},
    {4, TIFF_SHORT, 1, LEVEL_VERBOSE, "CanonBracketValue", "Bracket Value", nullptr},
    {5, TIFF_SHORT, 1, LEVEL_VERBOSE, "CanonBracketShot", "Bracket Shot Number", nullptr},
    {0xFFFF, TIFF_SHORT, 1, LEVEL_UNKNOWN, "Canon93Unknown", "Canon Tag93 Unknown", nullptr},
};

// Any other array, split only for the parse trace.
const tagdef canon_tagsunk[] = {
    {0xFFFF, TIFF_SHORT, 1, LEVEL_UNKNOWN, "CanonUnknown", "Canon Unknown", nullptr},
};

// ---------------------------------------------------------------------------
// Reading the arrays.

namespace {

int typesize(uint16_t type) {
    const fieldtype *t = ftypes;
    while (t->type != 0 && t->type != type) t++;
    return t->size;
}

// The four bytes of the value field in file order.  A single SHORT keeps
// only its first two bytes in rawval.
std::array<unsigned char, 4> valuefield(const proprec &prop, int bigendian) {
    if ((prop.ftype == TIFF_SHORT || prop.ftype == TIFF_SSHORT) && prop.count <= 1) {
        const auto v = static_cast<unsigned char>(prop.rawval & 0xFF);
        const auto hi = static_cast<unsigned char>(prop.rawval >> 8 & 0xFF);
        if (bigendian == 1) return {hi, v, 0, 0};
        return {v, hi, 0, 0};
    }
    return fieldbytes(prop, bigendian);
}

}  // namespace

std::optional<std::vector<uint32_t>> canon_elements(const proprec &array, const tiffctx &ctx) {
    const uint64_t count = array.count;
    const uint64_t stored = count * static_cast<uint64_t>(typesize(array.ftype));
    std::vector<uint32_t> elems;
    if (stored <= 4) {
        // A value of four bytes or less stands in the entry itself: rawval
        // holds the elements, not their offset.
        if (count > 2) return std::nullopt;
        const std::array<unsigned char, 4> b = valuefield(array, ctx.bigendian);
        for (uint64_t i = 0; i < count; i++)
            elems.push_back(static_cast<uint32_t>(exif2byte(b.data() + 2 * i, ctx.bigendian)));
        return elems;
    }
    const unsigned char *p = ctx.at(array.rawval, 2 * count);
    if (!p) return std::nullopt;
    elems.reserve(count);
    for (uint64_t i = 0; i < count; i++)
        elems.push_back(static_cast<uint32_t>(exif2byte(p + 2 * i, ctx.bigendian)));
    return elems;
}

namespace {

constexpr uint16_t TAG_ISOSPEED = 0x8827;
constexpr uint16_t TAG_METERING = 0x9207;
constexpr uint16_t TAG_SUBJECTDIST = 0x9206;
constexpr uint16_t TAG_WHITEBALANCE = 0xA403;
constexpr uint16_t TAG_OWNERNAME = 0xA430;
constexpr uint16_t TAG_BODYSERIAL = 0xA431;
constexpr uint16_t TAG_LENSMODEL = 0xA434;
constexpr uint16_t TAG_LENSSERIAL = 0xA435;
constexpr uint16_t TAG_FIRMWARE = 0xA439;

// "II*\0" or "MM\0*", then the note's offset when it was written.
constexpr uint32_t kFooterSize = 8;
constexpr size_t kLensSerialBytes = 5;

constexpr uint32_t WB_MANUALTEMP = 9;

// Formats one element of an array; returns 0 when it left the child alone.
using elemfun = int (*)(proprec &child, const proprec &array, const std::vector<uint32_t> &elems,
                        propset &ps);

int16_t signed16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

bool modelhas(const propset &ps, const char *word) {
    return ps.model && ps.model->find(word) != std::string::npos;
}

// Exposure value of a number in 1/32 EV, written "%.2f EV" into text when
// one is given.
double calcev(std::string *text, size_t size, int16_t value) {
    const double ev = value / 32.0;
    if (text) {
        // As snprintf into size bytes: at most size - 1 characters.
        char num[32];  // the longest, "-1024.00"
        const char *end = fixedtext(num, num + sizeof num, ev, 2);
        text->assign(num, static_cast<size_t>(end ? end - num : 0));
        text->append(" EV");
        if (text->size() + 1 > size) text->resize(size ? size - 1 : 0);
    }
    return ev;
}

// The text of an element no rule formats, "num %02d, val 0x%04X" of its
// index and value.  Most elements of the arrays are such, and shown only
// among the unknown properties, so the text is made without the formatter
// and only when it is read.
char *unnamedchars(char (&buf)[32], uint32_t index, uint32_t v) {
    static constexpr char hex[] = "0123456789ABCDEF";
    memcpy(buf, "num ", 4);
    char *p = buf + 4;
    if (index < 10) *p++ = '0';
    p = std::to_chars(p, buf + 16, index).ptr;  // at most ten digits
    memcpy(p, ", val 0x", 8);
    p += 8;
    for (int shift = 12; shift >= 0; shift -= 4) *p++ = hex[(v >> shift) & 0xF];
    return p;
}

void unnamedtext(proprec &child, size_t index, uint32_t v) {
    // An index counts the elements of an array, whose count is 32 bits.
    child.text.defer(unnamedchars, static_cast<uint32_t>(index), v);
}

// Splits the array into one child per element, named from the table.  With
// an element formatter, element 0 must hold the array's length in bytes.
int canon_subval(proprec &array, propset &ps, const tagdef *table, elemfun format) {
    std::optional<std::vector<uint32_t>> elems = canon_elements(array, ps.mkrtiff);
    if (!elems || (format && (elems->empty() || (*elems)[0] != 2 * uint64_t{array.count}))) {
        exifwarn("Canon maker tag appears corrupt");
        return 0;
    }
    if (debug)
        printf("Processing %s (0x%04X) directory, %d entries\n", array.name, array.tagnum,
               static_cast<int32_t>(array.count));

    const tagfinder findrow(table);
    for (size_t i = 0; i < elems->size(); i++) {
        const uint32_t v = (*elems)[i];
        const tagdef *row = findrow(static_cast<uint32_t>(i));
        proprec &child = childprop(ps, array);
        child.tagnum = static_cast<uint16_t>(i);
        child.rawval = v;
        child.table = table;
        child.name = row->name;
        child.descr = row->descr;
        child.level = row->level;
        if (row->values) settabletext(child, descrof(row->values, v));
        dumpprop(child, nullptr);
        if (format && !format(child, array, *elems, ps) && child.level == LEVEL_UNKNOWN)
            unnamedtext(child, i, v);
    }
    if (debug) printf("\n");
    return 1;
}

// The child of the array for that table and element, or null.
proprec *childof(proprec &array, const tagdef *table, uint16_t element) {
    for (proprec *p = array.next; p && p->parent == &array; p = p->next)
        if (p->table == table && p->tagnum == element) return p;
    return nullptr;
}

uint16_t levelby(uint32_t v) { return v == 0 ? LEVEL_VERBOSE : LEVEL_IMAGE; }

// Unknown ISO and metering texts stay in the background; known ones stand
// in for the standard property.
void supersedeknown(proprec &child, uint16_t tag) {
    if (child.text && *child.text == "Unknown")
        child.level = LEVEL_VERBOSE;
    else
        child.overrides = tag;
}

// "Auto" is the mode the camera chose its speed in, not a speed: the speed
// the picture records in the standard tag stays the one shown.
void isotext(proprec &child, const propset &ps) {
    const proprec *standard = ps.findstd(TAG_ISOSPEED);
    if (child.text && *child.text == "Auto" && standard && standard->rawval != 0)
        child.level = LEVEL_VERBOSE;
    else
        supersedeknown(child, TAG_ISOSPEED);
}

void digitalzoom(proprec &child, const std::vector<uint32_t> &elems) {
    const uint32_t v = child.rawval;
    child.level = levelby(v);
    // A zoom of 3 is the ratio of two resolutions; without the zoomed one
    // there is no ratio, and the table's text is shown.
    if (v == 3 && elems.size() >= 38 && elems[36] != 0)
        settextf(child, 31, "x%.1f", 2.0 * elems[37] / elems[36]);
    else
        settabletext(child, descrof(canon_dzoom, v));
}

int canon_prop01(proprec &child, const proprec &, const std::vector<uint32_t> &elems,
                 propset &ps) {
    const uint32_t v = child.rawval;
    switch (child.tagnum) {
    case 2:  // self-timer, in tenths of a second
        child.level = levelby(v);
        settextf(child, 31, "%d sec", static_cast<int>(v / 10));
        return 1;
    case 5:  // drive mode
        if (v == 0 && elems[2] != 0) child.text = "Timed";
        return 1;
    case 12:
        digitalzoom(child, elems);
        return 1;
    case 16:
        isotext(child, ps);
        return 1;
    case 17:
        supersedeknown(child, TAG_METERING);
        return 1;
    case 20:  // exposure mode
        child.level = levelby(v);
        return 1;
    default:
        return 0;
    }
}

// Sensor speed from its logarithmic code: 100 * 2^(s/32) / 32.
void sensorspeed(proprec &child) {
    const double s = signed16(child.rawval);
    const double speed = std::trunc(std::exp(std::log(2.0) * s / 32) * 100 / 32 + 0.5);
    // Codes far beyond any real speed would not fit the number: they keep
    // the stored value.
    if (speed <= INT32_MAX) settextf(child, 31, "%d", static_cast<int>(speed));
}

bool exactmodel(const propset &ps, const char *const *models) {
    if (!ps.model) return false;
    for (; *models; models++)
        if (*ps.model == *models) return true;
    return false;
}

// Models whose subject distance is counted in millimetres.
constexpr const char *millimetremodels[] = {
    "Canon PowerShot A10", "Canon PowerShot S110", "Canon PowerShot S30",
    "Canon PowerShot S40", "Canon EOS 10D",        nullptr,
};

void subjectdistance(proprec &child, propset &ps) {
    const uint32_t v = child.rawval;
    if (v == 0) {
        child.level = LEVEL_VERBOSE;
        child.text = "Unknown";
        return;
    }
    const double divisor = exactmodel(ps, millimetremodels) ? 1000 : 100;
    if (v == 0xFFFF)
        child.text = "Infinity";
    else
        settextf(child, 31, "%.3f m", v / divisor);

    // The standard distance wins when it says something; one that is
    // unknown, or that could not be read at all, gives way.
    const proprec *standard = ps.findstd(TAG_SUBJECTDIST);
    if (!standard) return;
    if (!standard->text || *standard->text == "Unknown")
        child.overrides = TAG_SUBJECTDIST;
    else
        child.level = LEVEL_VERBOSE;
}

int canon_prop04(proprec &child, const proprec &, const std::vector<uint32_t> &, propset &ps) {
    const uint32_t v = child.rawval;
    switch (child.tagnum) {
    case 2:
        sensorspeed(child);
        return 1;
    case 6:  // exposure compensation, in 1/32 EV
        calcev(&child.text.emplace(), 15, signed16(v));
        child.level = LEVEL_IMAGE;
        return 1;
    case 7:
        child.overrides = TAG_WHITEBALANCE;
        return 1;
    case 9:  // sequence number
        child.level = levelby(v);
        return 1;
    case 15:  // flash bias, in 1/32 EV
        if (calcev(&child.text.emplace(), 15, signed16(v)) == 0) child.level = LEVEL_VERBOSE;
        return 1;
    case 19:
        subjectdistance(child, ps);
        return 1;
    default:
        return 0;
    }
}

int canon_propA0(proprec &child, const proprec &, const std::vector<uint32_t> &, propset &) {
    if (child.tagnum != 9) return 0;
    settextf(child, 31, "%d K", static_cast<int>(child.rawval));
    return 1;
}

// A colour temperature applies only when it was set by hand.
void colourtemperature(proprec &array, propset &ps) {
    const proprec *wb = findprop(ps.props, canon_tags04, 7);
    if (!wb || wb->rawval == WB_MANUALTEMP) return;
    if (proprec *temp = childof(array, canon_tagsA0, 9)) temp->level = LEVEL_NOTAPPLICABLE;
}

// The lens's focal range from the camera settings.
void lenssize(proprec &array, propset &ps) {
    std::optional<std::vector<uint32_t>> elems = canon_elements(array, ps.mkrtiff);
    if (!elems || elems->size() < 26) return;
    const uint32_t max = (*elems)[23], min = (*elems)[24], units = (*elems)[25];
    if (units == 0 || (min == 0 && max == 0)) return;

    proprec &lens = childprop(ps, array);
    lens.name = "CanonLensSz";
    lens.descr = "Lens Size";
    const double u = units;
    if (min == max) {
        settextf(lens, 32, "%.2f mm", max / u);
        lens.level = LEVEL_VERBOSE;
    } else {
        settextf(lens, 32, "%.2f - %.2f mm", min / u, max / u);
        lens.level = LEVEL_LENS;
    }
}

// Tag 0x0008: directory and file number of the picture.
void imagenumber(proprec &prop) {
    settextf(prop, 31, "%03d-%04d", static_cast<int>(prop.rawval / 10000),
             static_cast<int>(prop.rawval % 10000));
    if (prop.rawval == 0) prop.level = LEVEL_VERBOSE;
}

// Bracketing, in the elements after the file number.
int canon_prop93(proprec &child, const proprec &, const std::vector<uint32_t> &, propset &) {
    switch (child.tagnum) {
    case 4:  // bracket value, signed
        settextf(child, 32, "%d", signed16(child.rawval));
        return 1;
    case 5:  // shot number
        settextf(child, 32, "%d", static_cast<int>(child.rawval));
        return 1;
    default:
        return 0;
    }
}

void imagenumberchild(proprec &array, uint32_t dir, uint32_t file, propset &ps) {
    proprec &num = childprop(ps, array);
    num.name = "ImgNum";
    num.descr = "Image Number";
    num.level = LEVEL_IMAGE;
    settextf(num, 31, "%03u-%04u", dir, file);
}

void actuationschild(proprec &array, uint32_t n, propset &ps) {
    if (n == 0) return;
    proprec &count = childprop(ps, array);
    count.name = "CanonActuations";
    count.descr = "Camera Actuations";
    count.level = LEVEL_IMAGE;
    count.rawval = n;
    settextf(count, 16, "%u", n);
}

// The 20D and 350D pack the directory and file number one way, the 30D
// and 400D another.
bool packedlikethe20d(const propset &ps) {
    return modelhas(ps, "20D") || modelhas(ps, "350D") ||
           (modelhas(ps, "REBEL XT") && !modelhas(ps, "REBEL XTi")) ||
           modelhas(ps, "Kiss Digital N");
}

bool packedlikethe30d(const propset &ps) {
    return modelhas(ps, "30D") || modelhas(ps, "400D") || modelhas(ps, "REBEL XTi") ||
           modelhas(ps, "Kiss Digital X") || modelhas(ps, "K236");
}

bool onedmarkii(const propset &ps) {
    return (modelhas(ps, "1D Mark II") || modelhas(ps, "1Ds Mark II")) &&
           !modelhas(ps, "Mark III");
}

// What the file-number word w says, by the model: an image number, the
// shutter count, or nothing known.
void filenumberword(proprec &array, uint32_t w, propset &ps) {
    if (packedlikethe20d(ps)) {
        const uint32_t dir = (w & 0xFFC0) >> 6;
        const uint32_t file = ((w >> 16) & 0xFF) + ((w & 0x3F) << 8);
        if (dir != 0) imagenumberchild(array, dir, file, ps);
    } else if (packedlikethe30d(ps)) {
        uint32_t dir = (w & 0xFFC00) >> 10;
        const uint32_t file = ((w & 0x3FF) << 4) + ((w >> 20) & 0x0F);
        if (dir == 0) return;
        // Directories are numbered from 100; the bits hold fewer.
        while (dir < 100) dir += 64;
        imagenumberchild(array, dir, file, ps);
    } else if (onedmarkii(ps)) {
        actuationschild(array, (w << 16) | (w >> 16), ps);
    } else if (ps.mkrtiff.bigendian == 1) {
        actuationschild(array, w, ps);
    }
    // The little-endian notes of other models hold no known count there.
}

// Tag 0x0093: elements 1 and 2 are one 32-bit word in the note's byte order.
void filenumber(proprec &prop, propset &ps) {
    if (!ps.model) {
        exifwarn("Canon model unset; please report to author");
        return;
    }
    if (!canon_subval(prop, ps, canon_tags93, canon_prop93)) return;
    const proprec *e1 = childof(prop, canon_tags93, 1);
    const proprec *e2 = childof(prop, canon_tags93, 2);
    if (!e1 || !e2) return;
    const uint32_t w = ps.mkrtiff.bigendian == 1 ? (e1->rawval << 16) | e2->rawval
                                                 : (e2->rawval << 16) | e1->rawval;
    filenumberword(prop, w, ps);
}

// Tag 0x000C, by the model's numbering.
void serialtext(proprec &prop, const propset &ps) {
    const uint32_t v = prop.rawval;
    if (modelhas(ps, "EOS D30"))
        settextf(prop, 32, "%04x%05u", v >> 16, v & 0xFFFF);
    else if (modelhas(ps, "EOS-1D"))
        settextf(prop, 32, "%06u", v);
    else
        settextf(prop, 32, "%010u", v);
    prop.overrides = TAG_BODYSERIAL;
}

// A property its rule can give no text: shown only among the unsupported
// ones, as its raw number.
void notext(proprec &prop) {
    prop.text.reset();
    prop.level = LEVEL_UNKNOWN;
}

// White space and control characters only, or nothing.
bool blank(const proprec &prop) {
    if (!prop.text) return true;
    for (char c : *prop.text)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}

// A text field that says something stands in for the standard tag of the
// same meaning; an empty one hides nothing.
void supersedeunlessblank(proprec &prop, uint16_t tag) {
    if (!blank(prop)) prop.overrides = tag;
}

void lensmodel(proprec &prop) {
    if (!prop.text) return notext(prop);
    supersedeunlessblank(prop, TAG_LENSMODEL);
}

// Tag 0x0010, looked up by its whole 32-bit value.
void modelidtext(proprec &prop) {
    if (prop.ftype != TIFF_LONG || prop.count != 1) return notext(prop);
    for (const modelid &m : canon_modelid)
        if (m.id == prop.rawval) return settabletext(prop, m.name);
    settextf(prop, 32, "Unknown (0x%08X)", prop.rawval);
}

// Tag 0x0096: text padded with 0xFF bytes; the 5D stores a binary record
// under the same number.
void internalserial(proprec &prop, const propset &ps) {
    if (modelhas(ps, "EOS 5D") || !prop.text) return notext(prop);
    std::string &s = *prop.text;
    while (!s.empty() && static_cast<unsigned char>(s.back()) == 0xFF) s.pop_back();
}

// Tag 0x4019: the lens serial number in its first five bytes.
void lensserial(proprec &prop, const tiffctx &ctx) {
    const bool onebyte = prop.ftype == TIFF_UNDEFINED || prop.ftype == TIFF_BYTE;
    const unsigned char *p =
        onebyte && prop.count >= kLensSerialBytes ? ctx.at(prop.rawval, kLensSerialBytes) : nullptr;
    if (!p || std::all_of(p, p + kLensSerialBytes, [](unsigned char b) { return b == 0; }))
        return notext(prop);
    settextf(prop, 32, "%02x%02x%02x%02x%02x", p[0], p[1], p[2], p[3], p[4]);
    prop.overrides = TAG_LENSSERIAL;
}

// Many notes end with eight bytes that give their byte order and the offset
// they were written at; editors that move a note keep them.
struct footer {
    int bigendian;
    uint32_t offset;  // the note's when it was written
};

// The footer in the last eight bytes of the note, when it has one.
std::optional<footer> readfooter(uint32_t offset, uint32_t length, const tiffctx &ctx) {
    if (length < kFooterSize) return std::nullopt;
    const uint64_t at = uint64_t{offset} + length - kFooterSize;
    int big;
    if (ctx.matches(at, "II*\0", 4))
        big = 0;
    else if (ctx.matches(at, "MM\0*", 4))
        big = 1;
    else
        return std::nullopt;
    const unsigned char *p = ctx.at(at + 4, 4);
    if (!p) return std::nullopt;
    return footer{big, exif4byte(p, big)};
}

// Tag 0x000F: the custom functions' numbering depends on the camera family.
const tagdef *customtable(const propset &ps) {
    if (!ps.model) {
        exifwarn("Canon model unset; please report to author");
        return nullptr;
    }
    if (modelhas(ps, "10D")) return canon_10dcustom;
    if (modelhas(ps, "D30") || modelhas(ps, "D60")) return canon_d30custom;
    if (modelhas(ps, "20D")) return canon_20dcustom;
    exifwarn2("Custom function unsupported; please report to author", ps.model->c_str());
    return nullptr;
}

}  // namespace

std::vector<ifdrec> canon_ifd(uint32_t offset, uint32_t length, tiffctx &ctx) {
    const std::optional<footer> f = readfooter(offset, length, ctx);
    if (!f) return readoneifd(offset, canon_tags, ctx);
    ctx.bigendian = f->bigendian;
    if (f->offset == offset) return readoneifd(offset, canon_tags, ctx);
    // An editor moved the note and left its offsets as they were: the base
    // goes where the note's TIFF header stood when it was written, which may
    // lie before the buffer.  The IFD is the same bytes, at its old offset.
    ctx.movebase(int64_t{offset} - int64_t{f->offset});
    return readoneifd(f->offset, canon_tags, ctx);
}

void canon_prop(proprec &prop, propset &ps) {
    switch (prop.tagnum) {
    case 0x0001:
        if (canon_subval(prop, ps, canon_tags01, canon_prop01)) lenssize(prop, ps);
        break;
    case 0x0004:
        canon_subval(prop, ps, canon_tags04, canon_prop04);
        break;
    case 0x0007:
        supersedeunlessblank(prop, TAG_FIRMWARE);
        break;
    case 0x0008:
        imagenumber(prop);
        break;
    case 0x0009:
        supersedeunlessblank(prop, TAG_OWNERNAME);
        break;
    case 0x000C:
        serialtext(prop, ps);
        break;
    case 0x000F:
        if (const tagdef *table = customtable(ps)) canon_custom(prop, table, ps);
        break;
    case 0x0010:
        modelidtext(prop);
        break;
    case 0x0090:
        canon_custom(prop, canon_1dcustom, ps);
        break;
    case 0x0093:
        filenumber(prop, ps);
        break;
    case 0x0095:
        lensmodel(prop);
        break;
    case 0x0096:
        internalserial(prop, ps);
        break;
    case 0x00A0:
        if (canon_subval(prop, ps, canon_tagsA0, canon_propA0)) colourtemperature(prop, ps);
        break;
    case 0x4019:
        lensserial(prop, ps.mkrtiff);
        break;
    default:
        if (debug && prop.ftype == TIFF_SHORT && prop.count > 1)
            canon_subval(prop, ps, canon_tagsunk, nullptr);
        break;
    }
}
