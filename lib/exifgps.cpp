// The GPS tag table, its value tables, and the formatting of GPS values.
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include "exif.h"

// Reference letters are keyed by their character code.
constexpr valdesc gps_speed[] = {
    {75, "km/h"},
    {77, "mph"},
    {78, "knots"},
    {-1, ""},
};

constexpr valdesc gps_status[] = {
    {65, "Measurement In Progress"},
    {86, "Measurement Interoperability"},
    {-1, "Unknown"},
};

constexpr valdesc gps_dist[] = {
    {75, "km"},
    {77, "mi"},
    {78, "knots"},
    {-1, ""},
};

constexpr valdesc gps_diff[] = {
    {0, "No Correction"},
    {1, "Correction Applied"},
    {-1, "Unknown"},
};

constexpr valdesc gps_bear[] = {
    {77, "Magnetic North"},
    {84, "True North"},
    {-1, "Unknown"},
};

const tagdef gpstags[] = {
    {0x0000, TIFF_BYTE, 4, LEVEL_VERBOSE, "GPSVersionID", "GPS Info Version", nullptr},
    {0x0001, TIFF_ASCII, 2, LEVEL_VERBOSE, "GPSLatitudeRef", "Latitude Reference", nullptr},
    {0x0002, TIFF_RATIONAL, 3, LEVEL_IMAGE, "GPSLatitude", "Latitude", nullptr},
    {0x0003, TIFF_ASCII, 2, LEVEL_VERBOSE, "GPSLongitudeRef", "Longitude Reference", nullptr},
    {0x0004, TIFF_RATIONAL, 3, LEVEL_IMAGE, "GPSLongitude", "Longitude", nullptr},
    {0x0005, TIFF_BYTE, 1, LEVEL_VERBOSE, "GPSAltitudeRef", "Altitude Reference", nullptr},
    {0x0006, TIFF_RATIONAL, 1, LEVEL_IMAGE, "GPSAltitude", "Altitude", nullptr},
    {0x0007, TIFF_RATIONAL, 3, LEVEL_IMAGE, "GPSTimeStamp", "Time (UTC)", nullptr},
    {0x0008, TIFF_ASCII, 0, LEVEL_IMAGE, "GPSSatellites", "GPS Satellites", nullptr},
    {0x0009, TIFF_ASCII, 2, LEVEL_IMAGE, "GPSStatus", "GPS Status", gps_status},
    {0x000A, TIFF_ASCII, 2, LEVEL_IMAGE, "GPSMeasureMode", "GPS Measurement Mode", nullptr},
    {0x000B, TIFF_RATIONAL, 1, LEVEL_UNKNOWN, "GPSDOP", "GPS Degree of Precision", nullptr},
    {0x000C, TIFF_ASCII, 2, LEVEL_VERBOSE, "GPSSpeedRef", "GPS Speed Reference", gps_speed},
    {0x000D, TIFF_RATIONAL, 1, LEVEL_UNKNOWN, "GPSSpeed", "Movement Speed", nullptr},
    {0x000E, TIFF_ASCII, 2, LEVEL_VERBOSE, "GPSTrackRef", "GPS Direction Reference", gps_bear},
    {0x000F, TIFF_RATIONAL, 1, LEVEL_UNKNOWN, "GPSTrack", "Movement Direction", nullptr},
    {0x0010, TIFF_ASCII, 2, LEVEL_VERBOSE, "GPSImgDirectionRef", "GPS Image Direction Ref", gps_bear},
    {0x0011, TIFF_RATIONAL, 1, LEVEL_UNKNOWN, "GPSImgDirection", "Image Direction", nullptr},
    {0x0012, TIFF_ASCII, 0, LEVEL_IMAGE, "GPSMapDatum", "Geodetic Survey Data", nullptr},
    {0x0013, TIFF_ASCII, 2, LEVEL_VERBOSE, "GPSDestLatitudeRef", "GPS Dest Latitude Ref", nullptr},
    {0x0014, TIFF_RATIONAL, 3, LEVEL_IMAGE, "GPSDestLatitude", "Destination Latitude", nullptr},
    {0x0015, TIFF_ASCII, 2, LEVEL_VERBOSE, "GPSDestLongitudeRef", "GPS Dest Longitude Ref", nullptr},
    {0x0016, TIFF_RATIONAL, 3, LEVEL_IMAGE, "GPSDestLongitude", "Destination Longitude", nullptr},
    {0x0017, TIFF_ASCII, 2, LEVEL_VERBOSE, "GPSDestBearingRef", "GPS Dest Bearing Ref", gps_bear},
    {0x0018, TIFF_RATIONAL, 1, LEVEL_UNKNOWN, "GPSDestBearing", "Destination Direction", nullptr},
    {0x0019, TIFF_ASCII, 2, LEVEL_VERBOSE, "GPSDestDistanceRef", "GPS Dest Distance Ref", gps_dist},
    {0x001A, TIFF_RATIONAL, 1, LEVEL_UNKNOWN, "GPSDestDistance", "Destination Distance", nullptr},
    {0x001B, TIFF_UNDEFINED, 0, LEVEL_IMAGE, "GPSProcessingMethod", "GPS Processing Method", nullptr},
    {0x001C, TIFF_UNDEFINED, 0, LEVEL_IMAGE, "GPSAreaInformation", "GPS Area", nullptr},
    {0x001D, TIFF_ASCII, 11, LEVEL_IMAGE, "GPSDateStamp", "Date (UTC)", nullptr},
    {0x001E, TIFF_SHORT, 1, LEVEL_IMAGE, "GPSDifferental", "GPS Differential Correction", gps_diff},
    {0x001F, TIFF_RATIONAL, 1, LEVEL_VERBOSE, "GPSHPositioningError", "Horizontal Positioning Error", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "Unknown", nullptr, nullptr},
};

namespace {

// Decimal digits a denominator calls for: the integer part of its logarithm.
int precision(uint32_t d) { return d ? static_cast<int>(std::log10(static_cast<double>(d))) : 0; }

struct rational {
    uint32_t n, d;
    double value() const { return n && d ? static_cast<double>(n) / d : 0.0; }
};

// Only a value decoded as a rational (it has its text) is read as one.
bool isrational(const proprec &prop) {
    return (prop.ftype == TIFF_RATIONAL || prop.ftype == TIFF_SRATIONAL) && prop.text;
}

std::optional<rational> readrational(const tiffctx &ctx, uint64_t off) {
    const unsigned char *p = ctx.at(off, 8);
    if (!p) return std::nullopt;
    return rational{exif4byte(p, ctx.bigendian), exif4byte(p + 4, ctx.bigendian)};
}

// The four value bytes of an inline value, in the order they are stored.
std::array<unsigned char, 4> valuebytes(const proprec &prop, const propset &ps) {
    std::array<unsigned char, 4> b{};
    byte4exif(prop.rawval, b.data(), ps.tiff.bigendian);
    return b;
}

void versiontext(proprec &prop, const propset &ps) {
    auto b = valuebytes(prop, ps);
    char s[8];
    for (int i = 0; i < 4; i++) {
        s[2 * i] = static_cast<char>('0' + b[i]);
        if (i < 3) s[2 * i + 1] = '.';
    }
    s[7] = '\0';
    prop.text = std::string(s, strlen(s));
}

void referencetext(proprec &prop, const propset &ps) {
    unsigned char letter = valuebytes(prop, ps)[0];
    if (prop.count > 4) {
        // The field holds an offset: take the letter from the value itself.
        const unsigned char *p = ps.tiff.at(prop.rawval, 1);
        if (!p) return;
        letter = *p;
    }
    const tagdef *row = findtag(gpstags, prop.tagnum);
    if (row->values)
        settabletext(prop, descrof(row->values, letter));
    else
        prop.text = letter ? std::string(1, static_cast<char>(letter)) : std::string();
}

uint16_t referencetag(uint16_t coordtag) { return coordtag - 1; }

void coordinatetext(proprec &prop, propset &ps) {
    if (!isrational(prop) || prop.count != 3 || !ps.tiff.inrange(prop.rawval, 24)) {
        exifwarn("unexpected GPS coordinate values");
        return;
    }
    rational deg = *readrational(ps.tiff, prop.rawval);
    rational min = *readrational(ps.tiff, uint64_t{prop.rawval} + 8);
    rational sec = *readrational(ps.tiff, uint64_t{prop.rawval} + 16);

    const proprec *ref = findprop(ps.props, gpstags, referencetag(prop.tagnum));
    const char *refstr = ref && ref->text ? ref->text.c_str() : "";

    // "%s %.*f\xB0 %.*f'", and " %.*f" of the seconds when they count, cut
    // at 31 characters.  The degree sign counts as one of them: it is
    // written as one byte and widened afterwards.
    auto append = [](std::string &s, const rational &r) {
        const int places = !r.n || !r.d || r.d == 1 ? 0 : precision(r.d);
        char num[64];
        if (char *end = fixedtext(num, num + sizeof num, r.value(), places)) s.append(num, end);
    };
    std::string &text = prop.text.emplace(refstr);
    text += ' ';
    append(text, deg);
    const size_t signat = text.size();
    text += "\xB0 ";
    append(text, min);
    text += '\'';
    if (sec.n && sec.d) {
        text += ' ';
        append(text, sec);
    }
    if (text.size() > 31) text.resize(31);
    if (signat < text.size()) text.replace(signat, 1, degreesign());
}

void altitudetext(proprec &prop, propset &ps) {
    if (!isrational(prop)) return;
    std::optional<rational> r = readrational(ps.tiff, prop.rawval);
    if (!r) return;
    double alt = r->value();
    const proprec *ref = findprop(ps.props, gpstags, 0x0005);
    if (alt != 0.0 && ref && ref->rawval != 0) alt = -alt;
    textmaker(prop, 32).fixed(alt, 2).str(" m");
}

// Metres, written as the altitude is; an error over a zero denominator is
// not known.
void positionerrortext(proprec &prop, propset &ps) {
    if (!isrational(prop)) return;
    std::optional<rational> r = readrational(ps.tiff, prop.rawval);
    if (!r) return;
    if (r->d == 0)
        prop.text = "Unknown";
    else
        textmaker(prop, 32).fixed(r->value(), 2).str(" m");
}

void timestamptext(proprec &prop, propset &ps) {
    if (!isrational(prop)) return;
    std::string text;
    for (uint32_t i = 0; i < prop.count; i++) {
        std::optional<rational> r = readrational(ps.tiff, uint64_t{prop.rawval} + 8 * uint64_t{i});
        if (!r || r->d == 0) break;
        // The piece as "%0*.*f" of width 2 writes it, after a colon but for
        // the first, cut at 7 characters.  Its quotient of 32-bit words is
        // never negative and always fits the buffer: only a one-digit whole
        // number is padded, with a zero.
        char num[32];
        const char *end = fixedtext(num, num + sizeof num, static_cast<double>(r->n) / r->d,
                                    precision(r->d));
        if (!end) break;
        char piece[8];
        size_t len = 0;
        if (i) piece[len++] = ':';
        if (end - num < 2) piece[len++] = '0';
        for (const char *c = num; c != end && len < 7; c++) piece[len++] = *c;
        // The text holds 31 characters; a piece that does not fit is dropped.
        if (text.size() + len > 31) break;
        text.append(piece, len);
    }
    prop.text = text;
}

}  // namespace

void gpsprop(proprec &prop, propset &ps) {
    switch (prop.tagnum) {
    case 0x0000:
        versiontext(prop, ps);
        break;
    case 0x0001:
    case 0x0003:
    case 0x0009:
    case 0x000A:
    case 0x000C:
    case 0x000E:
    case 0x0010:
    case 0x0013:
    case 0x0015:
    case 0x0017:
    case 0x0019:
        referencetext(prop, ps);
        break;
    case 0x0002:
    case 0x0004:
    case 0x0014:
    case 0x0016:
        coordinatetext(prop, ps);
        break;
    case 0x0006:
        altitudetext(prop, ps);
        break;
    case 0x0007:
        timestamptext(prop, ps);
        break;
    case 0x001F:
        positionerrortext(prop, ps);
        break;
    default:
        break;
    }
}
