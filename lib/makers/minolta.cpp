// Minolta maker note: a plain IFD chain in the picture's byte order whose
// main content is one block of 32-bit camera settings (tag 0x0001 in the
// older layout, tag 0x0003 in the newer one).  Each setting becomes a child
// property of the block, named through a settings table chosen by the
// block's size.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "exif.h"

namespace {

// ---------------------------------------------------------------------------
// Value tables of the settings.

constexpr valdesc minolta_prog[] = {
    {0, "Program AE"},
    {1, "Aperture Priority"},
    {2, "Shutter Priority"},
    {3, "Manual"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_flash[] = {
    {0, "Fill Flash"},
    {1, "Red-Eye Reduction"},
    {2, "Rear Sync"},
    {3, "Remote"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_whitebal[] = {
    {0, "Auto"},
    {1, "Daylight"},
    {2, "Cloudy"},
    {3, "Tungsten"},
    {5, "Custom"},
    {7, "Fluorescent"},
    {8, "Fluorescent 2"},
    {11, "Custom 2"},
    {12, "Custom 3"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_size[] = {
    {0, "2560x1920"},
    {1, "1600x1200"},
    {2, "1280x960"},
    {3, "640x480"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_quality[] = {
    {0, "Raw"},
    {1, "Super Fine"},
    {2, "Fine"},
    {3, "Standard"},
    {4, "Economy"},
    {5, "Extra Fine"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_drive[] = {
    {0, "Single Frame"},
    {1, "Continous Advance"},
    {2, "Self Timer"},
    {4, "Bracketing"},
    {5, "Interval"},
    {6, "UHS"},
    {7, "HS"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_metermode[] = {
    {0, "Multi-Segment"},
    {1, "Center Weighted Average"},
    {2, "Spot"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_bool[] = {
    {0, "No"},
    {1, "Yes"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_brackstep[] = {
    {0, "1/3"},
    {1, "1/2"},
    {2, "1"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_sharp[] = {
    {0, "Hard"},
    {1, "Normal"},
    {2, "Soft"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_scene[] = {
    {0, "Normal"},
    {1, "Portrait"},
    {2, "Text"},
    {3, "Night Portrait"},
    {4, "Sunset"},
    {5, "Sports Action"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_iso[] = {
    {0, "100"},
    {1, "200"},
    {2, "400"},
    {3, "800"},
    {4, "Auto"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_model[] = {
    {0, "DiMAGE 7"},
    {1, "DiMAGE 5"},
    {4, "DiMAGE 7i"},
    {5, "DiMAGE 7Hi"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_folder[] = {
    {0, "Standard"},
    {1, "Date"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_color[] = {
    {0, "Natural Color"},
    {1, "Black & White"},
    {2, "Vivid Color"},
    {3, "Solarization"},
    {4, "Adobe RGB"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_widefocus[] = {
    {0, "No Zone"},
    {1, "Center"},
    {3, "Left"},
    {4, "Right"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_focusmode[] = {
    {0, "Auto"},
    {1, "Manual"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_focusarea[] = {
    {0, "Wide Area"},
    {1, "Spot Focus Point"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_brackmode[] = {
    {0, "Exposure"},
    {1, "Contrast"},
    {2, "Saturation"},
    {3, "Filter"},
    {-1, "Unknown"},
};

constexpr valdesc minolta_imprint[] = {
    {0, "None"},
    {1, "DataTime Y/M/D"},
    {2, "DataTime M/D H:M"},
    {3, "Text"},
    {4, "Text + ID"},
    {-1, "Unknown"},
};

// ---------------------------------------------------------------------------
// Value tables of the note's own tags of Konica Minolta era notes, looked up
// by their whole 32-bit value.  (The image quality has the same codes as the
// settings block's.)

constexpr valdesc minolta_scene2[] = {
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
    {21, "Cont. Priority AE"},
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

constexpr valdesc minolta_color2[] = {
    {0, "Natural color"},
    {1, "Black & White"},
    {2, "Vivid color"},
    {3, "Solarization"},
    {4, "Adobe RGB"},
    {5, "Sepia"},
    {9, "Natural"},
    {12, "Portrait"},
    {13, "Natural sRGB"},
    {14, "Natural+ sRGB"},
    {15, "Landscape"},
    {16, "Evening"},
    {17, "Night Scene"},
    {18, "Night Portrait"},
    {132, "Embed Adobe RGB"},
    {-1, "Unknown"},
};

// ---------------------------------------------------------------------------
// The note's tags.

constexpr tagdef minolta_tags[] = {
    {0x0000, TIFF_UNDEFINED, 4, LEVEL_UNKNOWN, "MinoltaMakerType", "Minolta Maker Note Type", nullptr},
    {0x0001, TIFF_UNDEFINED, 0, LEVEL_UNKNOWN, "Minolta1Tag", "Minolta Tag1 Offset", nullptr},
    {0x0003, TIFF_UNDEFINED, 0, LEVEL_UNKNOWN, "Minolta3Tag", "Minolta Tag3 Offset", nullptr},
    {0x0040, TIFF_LONG, 1, LEVEL_UNKNOWN, "MinoltaCompImgSz", "Minolta Compressed Image Size", nullptr},
    {0x0088, TIFF_LONG, 1, LEVEL_UNKNOWN, "MinoltaThumbOff", "Minolta Thumbnail Offset", nullptr},
    {0x0089, TIFF_LONG, 1, LEVEL_UNKNOWN, "MinoltaThumbLen", "Minolta Thumbnail Length", nullptr},
    // Looked up by the formatter: minolta_scene2, minolta_color2, minolta_quality.
    {0x0100, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaSceneMode", "Scene Mode", nullptr},
    {0x0101, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaColorMode2", "Color Mode", nullptr},
    {0x0102, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaQuality2", "Image Quality", nullptr},
    {0x0E00, TIFF_UNDEFINED, 0, LEVEL_UNKNOWN, "MinoltaPIM", "Minolta Print Image Management", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "Unknown", "Minolta Unknown", nullptr},
};

// ---------------------------------------------------------------------------
// The settings of the block, by row number.

constexpr tagdef minolta_MLT0[] = {
    {1, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaExpProg", "Exposure Program", minolta_prog},
    {2, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaFlashMode", "Flash Mode", minolta_flash},
    {3, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaWhiteB", "White Balance", minolta_whitebal},
    {4, TIFF_LONG, 1, LEVEL_UNKNOWN, "MinoltaSize", "Image Size", minolta_size},
    {5, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaQuality", "Image Quality", minolta_quality},
    {6, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaDriveMode", "Drive Mode", minolta_drive},
    {7, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaMeterMode", "Metering Mode", minolta_metermode},
    {8, TIFF_LONG, 1, LEVEL_UNKNOWN, "MinoltaFilmSpeed", "Film Speed", nullptr},
    {9, TIFF_LONG, 1, LEVEL_VERBOSE, "MinoltaExpTime", "Exposure Time", nullptr},
    {10, TIFF_LONG, 1, LEVEL_UNKNOWN, "MinoltaAperture", "Lens Aperture", nullptr},
    {11, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaMacro", "Macro", minolta_bool},
    {12, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaDigiZoom", "Digital Zoom", minolta_bool},
    {13, TIFF_LONG, 1, LEVEL_UNKNOWN, "MinoltaExpComp", "Exposure Compensation", nullptr},
    {14, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaBracketStep", "Bracketing Step", minolta_brackstep},
    {16, TIFF_LONG, 1, LEVEL_VERBOSE, "MinoltaIntrvlTime", "Interval Time", nullptr},
    {17, TIFF_LONG, 1, LEVEL_VERBOSE, "MinoltaIntrvlPics", "Interval Pics", nullptr},
    {18, TIFF_LONG, 1, LEVEL_UNKNOWN, "MinoltaFocalLen", "Focal Length", nullptr},
    {19, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaFocusDist", "Focus Distance", nullptr},
    {20, TIFF_LONG, 1, LEVEL_VERBOSE, "MinoltaFlash", "Flash Fired", minolta_bool},
    {21, TIFF_LONG, 1, LEVEL_VERBOSE, "MinoltaDate", "Date", nullptr},
    {22, TIFF_LONG, 1, LEVEL_VERBOSE, "MinoltaTime", "Time", nullptr},
    {23, TIFF_LONG, 1, LEVEL_UNKNOWN, "MinoltaMaxAperture", "Maximum Lens Aperture", nullptr},
    {26, TIFF_LONG, 1, LEVEL_VERBOSE, "MinoltaRmbrFileNum", "File Number Memory", minolta_bool},
    {27, TIFF_LONG, 1, LEVEL_VERBOSE, "MinoltaSequence", "Sequence Number", nullptr},
    {31, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaSaturate", "Saturation", nullptr},
    {32, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaContrast", "Contrast", nullptr},
    {33, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaSharpness", "Sharpness", minolta_sharp},
    {34, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaScene", "Scene Capture Type", minolta_scene},
    {35, TIFF_LONG, 1, LEVEL_UNKNOWN, "MinoltaFlashComp", "Flash Compensation", nullptr},
    {36, TIFF_LONG, 1, LEVEL_VERBOSE, "MinoltaISO", "ISO Speed Rating", minolta_iso},
    {37, TIFF_LONG, 1, LEVEL_UNKNOWN, "MinoltaModel", "Camera Model", minolta_model},
    {38, TIFF_LONG, 1, LEVEL_VERBOSE, "MinoltaIntervalMode", "Interval Mode", minolta_bool},
    {39, TIFF_LONG, 1, LEVEL_VERBOSE, "MinoltaFolder", "Folder Name", minolta_folder},
    {40, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaColorMode", "Color Mode", minolta_color},
    {41, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaColorFilt", "Color Warming", nullptr},
    {42, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaBWFilt", "Black & White Tone", nullptr},
    {43, TIFF_LONG, 1, LEVEL_VERBOSE, "MinoltaIntFlash", "Internal Flash", minolta_bool},
    {45, TIFF_LONG, 1, LEVEL_VERBOSE, "MinoltaFocusX", "AF Point X", nullptr},
    {46, TIFF_LONG, 1, LEVEL_VERBOSE, "MinoltaFocusY", "AF Point Y", nullptr},
    {47, TIFF_LONG, 1, LEVEL_VERBOSE, "MinoltaWFocusZone", "AF Zone", minolta_widefocus},
    {48, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaFocusMode", "Focus Mode", minolta_focusmode},
    {49, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaAFArea", "Wide Focus Area", minolta_focusarea},
    {50, TIFF_LONG, 1, LEVEL_IMAGE, "MinoltaBracketMode", "Bracketing Mode", minolta_brackmode},
    {51, TIFF_LONG, 1, LEVEL_VERBOSE, "MinoltaDataImprint", "Data Imprint", minolta_imprint},
    {0xFFFF, TIFF_LONG, 1, LEVEL_UNKNOWN, "MinoltaUnknown", "Minolta Field Unknown", nullptr},
};

// The table of blocks of a size no layout is known for: every value unnamed.
constexpr tagdef minolta_unkn[] = {
    {0xFFFF, TIFF_LONG, 1, LEVEL_UNKNOWN, "MinoltaUnknown", "Minolta Field Unknown", nullptr},
};

// ---------------------------------------------------------------------------
// Reading and formatting the note.

constexpr const char *kVersionUnsupported = "Minolta maker note version not supported";
constexpr const char *kNotFullySupported = "Minolta maker note not fully supported";

constexpr uint16_t TAG_MAKERTYPE = 0x0000;
constexpr uint16_t TAG_SETTINGS1 = 0x0001;
constexpr uint16_t TAG_SETTINGS3 = 0x0003;
constexpr uint16_t TAG_SCENEMODE = 0x0100;
constexpr uint16_t TAG_COLORMODE2 = 0x0101;
constexpr uint16_t TAG_QUALITY2 = 0x0102;
constexpr uint16_t TAG_EXPOSUREMODE = 0xA402;

// The sizes in bytes of the blocks whose layout is known.
constexpr uint32_t kSettings1Size = 156;  // 39 values
constexpr uint32_t kSettings3Size = 224;  // 56 values
constexpr uint32_t kSettings3HiSize = 228;  // 57 values

// The model value of the camera whose block holds one value more, at
// element 51, which moves every later value one row down.
constexpr uint32_t kModelDimage7Hi = 5;
constexpr uint32_t kShiftedElement = 51;

// Buffer sizes of the settings' texts: 14 characters, 8 for a time.
constexpr size_t kTextSize = 15;
constexpr size_t kTimeTextSize = 9;

// Printed once per run, before the first property of the first note.
bool headingprinted = false;

// Sets a text holding a derived number; a number that is not finite has no
// meaningful text, so the child keeps its stored value instead.
void setnumber(proprec &child, const char *fmt, double x) {
    if (std::isfinite(x)) settextf(child, kTextSize, fmt, x);
}

void filmspeedtext(proprec &child, uint32_t v) {
    const double x = std::trunc(3.125 * std::pow(2.0, v / 8.0 - 1));
    // The low 16 bits of the whole number, taken exactly even where the
    // number is far too large for an integer type.
    if (std::isfinite(x)) settextf(child, kTextSize, "%d", static_cast<int>(std::fmod(x, 65536.0)));
}

void exposuretimetext(proprec &child, uint32_t v) {
    const int64_t sv = static_cast<int32_t>(v);
    const double t = std::pow(2.0, static_cast<double>(std::llabs(48 - sv)) / 8);
    if (sv <= 55) {
        setnumber(child, "%0.1f", t);
    } else if (t <= INT32_MAX) {
        // A reciprocal too large for its format is left as the stored value.
        settextf(child, kTextSize, "1/%d", static_cast<int>(t));
    }
}

void compensationtext(proprec &child, uint32_t v) {
    if (v == 6)
        child.text = "Normal";
    else
        settextf(child, kTextSize, "%+0.1f EV", (static_cast<double>(v) - 6) / 3);
}

void offsettext(proprec &child, uint32_t v) {
    const int32_t adjusted = static_cast<int32_t>(v - 3);
    child.rawval = static_cast<uint32_t>(adjusted);
    if (adjusted == 0)
        child.text = "Normal";
    else
        settextf(child, kTextSize, "%+d", adjusted);
}

// The rule of settings row r for the element at index i with value v;
// remembers the camera model in `model`.
void settingrule(proprec &child, int r, uint32_t i, uint32_t v, std::optional<uint32_t> &model) {
    switch (r) {
    case 1:
        child.overrides = 0x8822;  // ExposureProgram
        break;
    case 3:
        child.overrides = 0xA403;  // WhiteBalance
        break;
    case 7:
        child.overrides = 0x9207;  // MeteringMode
        break;
    case 8:
        filmspeedtext(child, v);
        break;
    case 9:
        exposuretimetext(child, v);
        break;
    case 10:
    case 23:
        setnumber(child, "%0.1f", std::pow(2.0, v / 16.0 - 0.5));
        break;
    case 13:
    case 35:
        compensationtext(child, v);
        break;
    case 16:
    case 27:
        child.rawval = v + 1;  // counted from 0 in the block
        break;
    case 18:
        setnumber(child, "%02f", v / 256.0);
        break;
    case 19:
        if (v == 0)
            child.text = "Infinite";
        else
            setnumber(child, "%.1f", v / 1000.0);
        break;
    case 21:
        settextf(child, kTextSize, "%02d/%02d/%04d", static_cast<int>(v & 255),
                 static_cast<int>((v >> 8) & 255), static_cast<int>(v >> 16));
        break;
    case 22:
        settextf(child, kTimeTextSize, "%02d:%02d:%02d", static_cast<int>((v >> 16) & 255),
                 static_cast<int>((v >> 8) & 255), static_cast<int>(v & 255));
        break;
    case 28:
    case 29:
    case 30:
        setnumber(child, "%0.6f", v / 256.0);
        break;
    case 31:
    case 32:
        child.overrides = i == 31 ? 0xA409 : 0xA408;  // Saturation, Contrast
        offsettext(child, v);
        break;
    case 33:
        child.overrides = 0xA40A;  // Sharpness
        break;
    case 34:
        child.overrides = 0xA406;  // SceneCaptureType
        break;
    case 37:
        model = v;
        break;
    case 41:
        offsettext(child, v);
        break;
    default:
        break;
    }
}

// The value of element i of the block, read big-endian whatever the note's
// byte order; none when its bytes are not all inside the Exif data.  A
// block of four bytes or fewer is held in the entry's own value field.
std::optional<uint32_t> element(const proprec &block, const unsigned char *start,
                                const tiffctx &ctx, uint32_t i) {
    if (block.count <= 4) {
        if (i > 0) return std::nullopt;
        auto b = fieldbytes(block, ctx.bigendian);
        return exif4byte(b.data(), 1);
    }
    if (!start) return std::nullopt;
    const uint64_t off = static_cast<uint64_t>(ctx.offsetto(start)) + 4 * uint64_t{i};
    const unsigned char *p = ctx.at(off, 4);
    if (!p) return std::nullopt;
    return exif4byte(p, 1);
}

// Makes one child per value of the settings block, named and formatted
// through `table`.  A block that runs past the end of the Exif data yields
// the values that lie wholly inside it.
void minolta_cprop(proprec &prop, const unsigned char *block, propset &ps, const tagdef *table) {
    std::optional<uint32_t> model;
    const bool known = table == minolta_MLT0;
    const tagfinder findrow(table);
    for (uint32_t i = 0; uint64_t{4} * i < prop.count; i++) {
        std::optional<uint32_t> v = element(prop, block, ps.mkrtiff, i);
        if (!v) break;
        int r = static_cast<int>(i);
        if (known && i >= kShiftedElement && model == kModelDimage7Hi) {
            if (i == kShiftedElement) continue;
            r = static_cast<int>(i) - 1;
        }
        proprec &child = childprop(ps, prop);
        const tagdef *row = findrow(static_cast<uint32_t>(r));
        child.tagnum = static_cast<uint16_t>(i);
        child.rawval = *v;
        child.table = table;
        child.name = row->name;
        child.descr = row->descr;
        child.level = row->level;
        if (row->values) settabletext(child, descrof(row->values, *v));
        dumpprop(child, nullptr);
        if (known) settingrule(child, r, i, *v, model);
    }
}

// The first listed record of each element of the settings read with
// `table`, found in one walk: the rules below look up a few dozen elements,
// and a walk each would cross the whole list every time.
class settingindex {
public:
    settingindex(proprec *list, const tagdef *table) : list_(list), table_(table) {
        for (proprec *p = list; p; p = p->next)
            if (p->table == table && p->tagnum < first_.size() && !first_[p->tagnum])
                first_[p->tagnum] = p;
    }
    proprec *find(uint32_t n) const {
        return n < first_.size() ? first_[n] : findprop(list_, table_, n);
    }

private:
    proprec *list_;
    const tagdef *table_;
    std::array<proprec *, 64> first_{};
};

// Marks element n of the settings read with `table` as not applying to
// this picture: the first record with that table and number in the list
// from `first`.
void minolta_naval(proprec *first, const tagdef *table, uint32_t n) {
    proprec *p = findprop(first, table, n);
    if (!p) return;
    p->text = "n/a";
    p->level = LEVEL_NOTAPPLICABLE;
}

// The stored value of element n of the settings.
std::optional<uint32_t> settingvalue(const settingindex &settings, uint32_t n) {
    const proprec *p = settings.find(n);
    if (!p) return std::nullopt;
    return p->rawval;
}

// Settings that a mode makes meaningless for this picture read "n/a".
void notapplicable(propset &ps, const tagdef *table) {
    const settingindex settings(ps.props, table);
    // Each list given to minolta_naval starts at the element's first
    // record, or is empty when there is none.
    auto mark = [&](std::initializer_list<uint32_t> elements) {
        for (uint32_t n : elements) minolta_naval(settings.find(n), table, n);
    };
    auto differs = [&](uint32_t n, uint32_t v) {
        std::optional<uint32_t> s = settingvalue(settings, n);
        return s && *s != v;
    };
    if (differs(6, 4)) mark({14, 50});  // no bracketing
    if (settingvalue(settings, 48) == 1u) mark({45, 46, 47, 49});  // manual focus
    if (differs(20, 1)) mark({2, 35, 43});  // no flash
    const proprec *expmode = ps.findstd(TAG_EXPOSUREMODE);
    if (expmode && expmode->rawval == 1) mark({7, 13});  // manual exposure
    if (differs(1, 0)) mark({34});  // scene modes only in program AE
    if (differs(38, 1)) mark({16, 17});  // no interval shooting
}

void settingsblock(proprec &prop, propset &ps, bool known) {
    const tagdef *table = minolta_MLT0;
    if (!known) {
        exifwarn(kNotFullySupported);
        table = minolta_unkn;
    }
    const unsigned char *block = ps.mkrtiff.at(prop.rawval, 0);
    minolta_cprop(prop, block, ps, table);
    notapplicable(ps, table);
}

// The row of a table for the whole value of a single integer, signed as its
// type is.  Another type or count has no text, and the property is listed
// only among the unsupported ones.
void lookupwhole(proprec &prop, const valdesc *table) {
    std::optional<int64_t> v;
    if (prop.count == 1) {
        switch (prop.ftype) {
        case TIFF_SHORT:
        case TIFF_LONG: v = prop.rawval; break;
        case TIFF_SSHORT: v = static_cast<int16_t>(prop.rawval); break;
        case TIFF_SLONG: v = static_cast<int32_t>(prop.rawval); break;
        default: break;
        }
    }
    if (!v) {
        prop.text.reset();
        prop.level = LEVEL_UNKNOWN;
        return;
    }
    while (table->value != -1 && table->value != *v) table++;
    settabletext(prop, table->descr);
}

void makertype(proprec &prop, const propset &ps) {
    auto b = fieldbytes(prop, ps.mkrtiff.bigendian);
    size_t len = 0;
    while (len < b.size() && b[len] != 0) len++;
    prop.text = std::string(reinterpret_cast<const char *>(b.data()), len);
    if (*prop.text != "MLT0" && *prop.text != "mlt0")
        exifwarn2(kVersionUnsupported, prop.text->c_str());
}

}  // namespace

std::vector<ifdrec> minolta_ifd(uint32_t offset, uint32_t, tiffctx &ctx) {
    // Notes of this kind carry no IFD at their start.
    if (const unsigned char *p = ctx.at(offset, 3); p && memcmp(p, "+M\0", 3) == 0) {
        exifwarn(kVersionUnsupported);
        return {};
    }
    // A note too short for its entry count is no IFD either.
    std::optional<uint32_t> n = ctx.get2(offset);
    if (!n || *n < 2 || *n > 255) {
        exifwarn(kVersionUnsupported);
        return {};
    }
    return readifds(offset, minolta_tags, ctx);
}

void minolta_prop(proprec &prop, propset &ps) {
    if (debug) {
        if (!headingprinted) {
            printf("Processing Minolta Maker Note\n");
            headingprinted = true;
        }
        dumpprop(prop, nullptr);
    }
    switch (prop.tagnum) {
    case TAG_MAKERTYPE:
        if (prop.count > 3) makertype(prop, ps);
        break;
    case TAG_SETTINGS1:
        settingsblock(prop, ps, prop.count == kSettings1Size);
        break;
    case TAG_SETTINGS3:
        settingsblock(prop, ps, prop.count == kSettings3Size || prop.count == kSettings3HiSize);
        break;
    case TAG_SCENEMODE:
        lookupwhole(prop, minolta_scene2);
        break;
    case TAG_COLORMODE2:
        lookupwhole(prop, minolta_color2);
        break;
    case TAG_QUALITY2:
        lookupwhole(prop, minolta_quality);
        break;
    default:
        break;
    }
}
