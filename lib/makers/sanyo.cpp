// Sanyo maker note: an IFD in the picture's byte order whose value offsets
// count from the picture's TIFF header, after an optional "SANYO" signature.

#include "exif.h"

namespace {

constexpr valdesc sanyo_macro[] = {
    {0, "Normal"},
    {1, "Macro"},
    {-1, "Unknown"},
};

constexpr valdesc sanyo_quality[] = {
    {0, "Normal"},
    {1, "Fine"},
    {2, "Superfine"},
    {-1, "Unknown"},
};

constexpr valdesc sanyo_res[] = {
    {0, "Very Low Resolution"},
    {1, "Low Resolution"},
    {2, "Medium Low Resolution"},
    {3, "Medium Resolution"},
    {4, "Medium High Resolution"},
    {5, "High Resolution"},
    {6, "Very High Resolution"},
    {7, "Super High Resolution"},
    {-1, "Unknown Resolution"},
};

constexpr valdesc sanyo_seqshot[] = {
    {0, "None"},
    {1, "Standard"},
    {2, "Best"},
    {3, "Adjust Exposure"},
    {-1, "Unknown"},
};

constexpr valdesc sanyo_offon[] = {
    {0, "Off"},
    {1, "On"},
    {-1, "Unknown"},
};

constexpr valdesc sanyo_shutter[] = {
    {0, "Record While Held"},
    {1, "Press to Start, Stop"},
    {-1, "Unknown"},
};

constexpr valdesc sanyo_toggle[] = {
    {0, "Disabled"},
    {1, "Enabled"},
    {-1, "Unknown"},
};

constexpr valdesc sanyo_noyes[] = {
    {0, "No"},
    {1, "Yes"},
    {-1, "Unknown"},
};

constexpr valdesc sanyo_scene[] = {
    {0, "Off"},
    {1, "Sport"},
    {2, "TV"},
    {3, "Night"},
    {4, "User 1"},
    {5, "User 2"},
    {-1, "Unknown"},
};

constexpr valdesc sanyo_interval[] = {
    {0, "5 frames/sec"},
    {1, "10 frames/sec"},
    {2, "15 frames/sec"},
    {3, "20 frames/sec"},
    {-1, "Unknown"},
};

constexpr valdesc sanyo_flash[] = {
    {0, "Auto"},
    {1, "Force"},
    {2, "Disabled"},
    {3, "Red-Eye"},
    {-1, "Unknown"},
};

constexpr valdesc sanyo_picmode[] = {
    {0, "Normal"},
    {2, "Fast"},
    {3, "Panorama"},
    {-1, "Unknown"},
};

constexpr valdesc sanyo_pandir[] = {
    {1, "Left to Right"},
    {2, "Right to Left"},
    {3, "Bottom to Top"},
    {4, "Top to Bottom"},
    {-1, "Unknown"},
};

constexpr tagdef sanyo_tags[] = {
    {0x0100, 0, 0, LEVEL_UNKNOWN, "SanyoThumb", "JPEG Thumbnail", nullptr},
    {0x0200, TIFF_LONG, 3, LEVEL_VERBOSE, "SanyoShootMode", "Shooting Mode", nullptr},
    {0x0201, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoQuality", "Quality Setting", nullptr},
    {0x0202, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoMacroMode", "Macro Mode", sanyo_macro},
    {0x0204, TIFF_RATIONAL, 1, LEVEL_IMAGE, "SanyoDigiZoom", "Digital Zoom", nullptr},
    {0x0207, TIFF_ASCII, 5, LEVEL_IMAGE, "SanyoFirmware", "Firmware Version", nullptr},
    {0x0208, TIFF_ASCII, 52, LEVEL_IMAGE, "SanyoPicInfo", "Picture Info", nullptr},
    {0x0209, 0, 32, LEVEL_UNKNOWN, "SanyoCameraID", "Camera ID", nullptr},
    {0x020E, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoSeqShot", "Sequential Shot Method", sanyo_seqshot},
    {0x020F, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoWideRange", "Wide Range", sanyo_offon},
    {0x0210, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoColorAdjust", "Color Adjustment", nullptr},
    {0x0213, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoQuickShot", "Quick Shot", sanyo_offon},
    {0x0214, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoSelfTime", "Self Timer", sanyo_offon},
    {0x0216, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoVoiceMemo", "Voice Memo", sanyo_offon},
    {0x0217, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoRecShutter", "Record Shutter Release", sanyo_shutter},
    {0x0218, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoFlicker", "Flicker Reduce", sanyo_offon},
    {0x0219, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoOpticalZoom", "Optical Zoom", sanyo_toggle},
    {0x021B, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoDigiZoom", "Digital Zoom", sanyo_toggle},
    {0x021D, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoLightSrc", "Special Light Source", sanyo_offon},
    {0x021E, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoResaved", "Image Re-saved", sanyo_noyes},
    {0x021F, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoScene", "Scene Selection", sanyo_scene},
    {0x0223, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoFocalDist", "Focal Distance", nullptr},
    {0x0224, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoSeqInterval", "Sequential Shot Interval", sanyo_interval},
    {0x0225, TIFF_SHORT, 1, LEVEL_IMAGE, "SanyoFlash", "Flash Mode", sanyo_flash},
    {0x0E00, 0, 0, LEVEL_UNKNOWN, "SanyoPrintIM", "Print IM Flags", nullptr},
    {0x0F00, 0, 0, LEVEL_UNKNOWN, "SanyoDump", "Data Dump", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "SanyoUnknown", "Sanyo Unknown", nullptr},
};

// The parts of the shooting-mode value, keyed by their position in it.
constexpr tagdef sanyo_shoottags[] = {
    {0x0000, 0, 0, LEVEL_IMAGE, "SanyoPicMode", "Picture Mode", sanyo_picmode},
    {0x0001, 0, 0, LEVEL_IMAGE, "SanyoSeqNum", "Sequence Number", nullptr},
    {0x0002, 0, 0, LEVEL_IMAGE, "SanyoPanDir", "Panoramic Direction", sanyo_pandir},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "SanyoShootUnknown", "Sanyo Shooting Unknown", nullptr},
};

constexpr char sanyo_sig[] = "SANYO";  // followed by a NUL and two version bytes
constexpr size_t sanyo_siglen = sizeof sanyo_sig;  // the NUL counts
constexpr uint32_t sanyo_ifdpos = 8;

constexpr uint16_t TAG_SHOOTMODE = 0x0200;
constexpr uint16_t TAG_QUALITY = 0x0201;
constexpr uint16_t TAG_DIGIZOOM = 0x0204;
constexpr uint16_t TAG_FIRMWARE = 0x0207;
constexpr uint16_t TAG_COLORADJUST = 0x0210;
constexpr uint16_t PART_SEQNUM = 1;

// Splits the shooting-mode words into children, one per element.  When the
// words do not all lie inside the data, the property keeps only its number.
void shootmode(proprec &prop, propset &ps) {
    const tiffctx &ctx = ps.mkrtiff;
    if (debug)
        printf("Processing %s (0x%04X) directory, %d entries\n", prop.name, prop.tagnum,
               static_cast<int32_t>(prop.count));
    if (!ctx.inrange(prop.rawval, 4 * uint64_t{prop.count})) return;
    for (uint32_t i = 0; i < prop.count; i++) {
        const uint32_t word = *ctx.get4(uint64_t{prop.rawval} + 4 * uint64_t{i});
        proprec &child = childprop(ps, prop);
        const tagdef *row = findtag(sanyo_shoottags, i);
        child.tagnum = static_cast<uint16_t>(i);
        child.table = sanyo_shoottags;
        child.ftype = prop.ftype;
        child.count = 1;
        child.rawval = word;
        child.name = row->name;
        child.descr = row->descr;
        child.level = row->level;
        if (row->values) settabletext(child, descrof(row->values, word));
        if (i == PART_SEQNUM) {
            // Stored counting from 0; a first shot is no sequence.
            if (word == 0) child.level = LEVEL_VERBOSE;
            child.rawval++;
        }
        dumpprop(child, nullptr);
    }
}

void quality(proprec &prop) {
    prop.text.emplace(descrof(sanyo_quality, (prop.rawval >> 8) & 0xFF))
        .append(", ")
        .append(descrof(sanyo_res, prop.rawval & 0xFF));
}

// The zoom ratio as a factor.  A ratio outside the data keeps its text.
void digizoom(proprec &prop, propset &ps) {
    const tiffctx &ctx = ps.mkrtiff;
    if (!ctx.inrange(prop.rawval, 8)) return;
    const uint32_t num = *ctx.get4(prop.rawval);
    const uint32_t den = *ctx.get4(uint64_t{prop.rawval} + 4);
    if (num == 0 || den == 0 || num == den)
        prop.text = "None";
    else
        settextf(prop, 32, "x%.1f", static_cast<double>(num) / den);
}

// Whether the text has more than white space and control characters: only
// such a field supersedes the standard tag that records the same.
bool sayssomething(const proptext &text) {
    if (!text) return false;
    for (char c : *text)
        if (static_cast<unsigned char>(c) > ' ') return true;
    return false;
}

}  // namespace

std::vector<ifdrec> sanyo_ifd(uint32_t offset, uint32_t, tiffctx &ctx) {
    // A note too short to hold the signature holds no IFD either.
    if (!ctx.inrange(offset, sanyo_siglen)) return {};
    const bool signed_ = ctx.matches(offset, sanyo_sig, sanyo_siglen);
    return readoneifd(signed_ ? uint64_t{offset} + sanyo_ifdpos : offset, sanyo_tags, ctx);
}

void sanyo_prop(proprec &prop, propset &ps) {
    switch (prop.tagnum) {
    case TAG_SHOOTMODE:
        shootmode(prop, ps);
        break;
    case TAG_QUALITY:
        quality(prop);
        break;
    case TAG_DIGIZOOM:
        digizoom(prop, ps);
        break;
    case TAG_COLORADJUST:
        settabletext(prop, descrof(sanyo_offon, prop.rawval != 0 ? 1 : 0));
        break;
    case TAG_FIRMWARE:
        if (sayssomething(prop.text)) prop.overrides = 0xA439;  // CameraFirmware
        break;
    default:
        break;
    }
}
