// The interpretation pass as shotinfo shows it: each standard rule turns a
// stored value into readable text, and the level tidying decides in which
// section a property is printed.  Pictures are built per case: IFD0 points
// to one Exif IFD that holds the entries of the case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "fixture.h"
#include "damage.h"
#include "listing.h"
#include "makertest.h"
#include "runner.h"

namespace {

using fx::Rat;
using fx::SRat;
using fx::Tiff;
using fx::Line;
using fx::parselisting;
using fx::rank;
using fx::splitlines;
using fx::warnings;


// Adds entries to the given IFD of a picture under construction.
using Fill = std::function<void(Tiff &, int)>;

// Captures by value, as the closure is kept in a Case and runs later, in shoot. A zero denominator
// is stored as given; many cases below depend on that.
Fill rat(uint16_t tag, uint32_t n, uint32_t d) {
    return [=](Tiff &t, int ifd) { t.rationals(ifd, tag, {{n, d}}); };
}
// Signed rationals, for shutter speed, brightness and exposure bias, whose values can be negative.
Fill srat(uint16_t tag, int32_t n, int32_t d) {
    return [=](Tiff &t, int ifd) { t.srationals(ifd, tag, {{n, d}}); };
}
Fill shrt(uint16_t tag, uint16_t v) {
    return [=](Tiff &t, int ifd) { t.shorts(ifd, tag, {v}); };
}
// The fixture ends the text with a NUL, which counts towards its size: three blanks make four
// bytes and fit the value field, four blanks do not.
Fill text(uint16_t tag, const std::string &s) {
    return [=](Tiff &t, int ifd) { t.ascii(ifd, tag, s); };
}
// Four characters stored as UNDEFINED, so no NUL follows them.
Fill version(const std::string &v) {
    return [=](Tiff &t, int ifd) { t.undefined(ifd, 0x9000, fx::Bytes(v.begin(), v.end())); };
}
// Ignores the IFD index it is called with and writes to IFD0. This lets one all() mix entries of
// both IFDs.
Fill in0(Fill f) {
    return [=](Tiff &t, int) { f(t, 0); };
}
// The order of the vector is the order of the entries. Rules that depend on what comes first, such
// as the first shutter speed, are tested through it.
Fill all(std::vector<Fill> fs) {
    return [=](Tiff &t, int ifd) {
        for (const Fill &f : fs) f(t, ifd);
    };
}

// The result of one run, with the pointer line already removed, so the cases need not know any
// offset of the layout.
struct Shot {
    std::vector<Line> lines;  // without the Exif IFD pointer
    std::string err;
    int status;
};

// Builds the picture (IFD0 pointing to the Exif IFD, index 1), runs
// shotinfo on it and checks the pointer line, which every case has.
Shot shoot(bool big, const Fill &fill, std::vector<std::string> opts = {"-a", "-u"},
           const std::vector<std::string> &env = {}) {
    Tiff t(big);
    int exififd = t.addifd();
    fill(t, exififd);
    t.pointer(0, 0x8769, exififd);
    fx::TempDir dir;
    opts.push_back(dir.write("shot.jpg", fx::jpeg(t)));
    fx::RunResult r = fx::run(SHOTINFO_BIN, opts, "", env);
    Shot s{parselisting(r.out), r.err, r.status};
    Line ptr{'O', "Exif IFD Pointer: " + std::to_string(t.ifdoffset(exififd))};
    bool withverbose = std::find(opts.begin(), opts.end(), "-a") != opts.end();
    auto it = std::find(s.lines.begin(), s.lines.end(), ptr);
    if (withverbose) {
        EXPECT_NE(it, s.lines.end()) << "no " << ptr;
        if (it != s.lines.end()) s.lines.erase(it);
    }
    return s;
}

// want may mix sections freely, as runcases sorts it. A case without err demands that nothing is
// written to the error stream.
struct Case {
    std::string what;
    Fill fill;
    std::vector<Line> want;            // in list order within each section
    std::vector<std::string> err = {};  // warnings, without the program name
};

// Runs every case in both byte orders and compares the whole listing.
void runcases(const std::vector<Case> &cases, std::vector<std::string> opts = {"-a", "-u"},
              const std::vector<std::string> &env = {}) {
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(c.what + (big ? " (MM)" : " (II)"));
            Shot s = shoot(big, c.fill, opts, env);
            std::vector<Line> want = c.want;
            std::stable_sort(want.begin(), want.end(),
                             [](const Line &a, const Line &b) { return rank(a.sec) < rank(b.sec); });
            EXPECT_EQ(s.lines, want);
            EXPECT_EQ(s.err, warnings(c.err));
            EXPECT_EQ(s.status, 0);
        }
}

// The inch has the odd text "i" because it is appended to "dp": i makes dpi, cm makes dpcm, and an
// empty unit leaves dp.
const Line kUnitInch{'O', "Resolution Unit: i"};

// With a unit the quotient is cut to an integer, so 7299/100 shows 72 and not 73. The unit may
// stand in a later IFD than the resolution. The focal plane looks for its own unit tag, 0xA210,
// and neither kind borrows from the other; without a matching unit the decoded fraction stays,
// with no suffix.
TEST(InterpResolution, UnitSuffixAndTruncatedDivision) {
    runcases({
        {"unit 2", in0(all({rat(0x011A, 72, 1), rat(0x011B, 96, 1), shrt(0x0128, 2)})),
         {{'I', "Horizontal Resolution: 72 dpi"}, {'I', "Vertical Resolution: 96 dpi"}, kUnitInch}},
        {"unit 3", in0(all({rat(0x011A, 72, 1), shrt(0x0128, 3)})),
         {{'I', "Horizontal Resolution: 72 dpcm"}, {'O', "Resolution Unit: cm"}}},
        {"unit 1", in0(all({rat(0x011A, 72, 1), shrt(0x0128, 1)})),
         {{'I', "Horizontal Resolution: 72 dp"}, {'O', "Resolution Unit: "}}},
        {"unlisted unit", in0(all({rat(0x011A, 72, 1), shrt(0x0128, 4)})),
         {{'I', "Horizontal Resolution: 72 dp"}, {'O', "Resolution Unit: "}}},
        {"no unit keeps the fraction", in0(rat(0x011A, 72, 1)), {{'I', "Horizontal Resolution: 72"}}},
        {"quotient truncated", in0(all({rat(0x011A, 7299, 100), shrt(0x0128, 2)})),
         {{'I', "Horizontal Resolution: 72 dpi"}, kUnitInch}},
        {"unit found in a later IFD", all({in0(rat(0x011A, 300, 1)), shrt(0x0128, 2)}),
         {{'I', "Horizontal Resolution: 300 dpi"}, kUnitInch}},
        {"focal-plane unit is not the resolution unit", in0(all({rat(0x011A, 72, 1), shrt(0xA210, 2)})),
         {{'I', "Horizontal Resolution: 72"}, {'O', "Focal Plane Res Unit: i"}}},
        {"focal plane",
         all({in0(shrt(0x0128, 2)), rat(0xA20E, 4000, 1), rat(0xA20F, 3000, 1), shrt(0xA210, 3)}),
         {kUnitInch,
          {'O', "Focal Plane Horiz Resolution: 4000 dpcm"},
          {'O', "Focal Plane Vert Resolution: 3000 dpcm"},
          {'O', "Focal Plane Res Unit: cm"}}},
        {"focal plane without its unit", all({in0(shrt(0x0128, 2)), rat(0xA20E, 4000, 1)}),
         {kUnitInch, {'O', "Focal Plane Horiz Resolution: 4000"}}},
    });
}

// No division is tried over zero. The decoder's text stays, Infinite for 72/0 and 0 for 0/0, and
// no suffix follows even though a unit is present.
TEST(InterpResolution, ZeroDenominatorKeepsTheFraction) {
    runcases({
        {"72/0", in0(all({rat(0x011A, 72, 0), shrt(0x0128, 2)})),
         {{'I', "Horizontal Resolution: Infinite"}, kUnitInch}},
        {"0/0", in0(all({rat(0x011B, 0, 0), shrt(0x0128, 2)})),
         {{'I', "Vertical Resolution: 0"}, kUnitInch}},
        {"focal plane 5/0", all({rat(0xA20F, 5, 0), shrt(0xA210, 3)}),
         {{'O', "Focal Plane Vert Resolution: Infinite"}, {'O', "Focal Plane Res Unit: cm"}}},
    });
}

// The two tags state the same thing, so an exposure time moves the shutter speed to the other
// properties, whichever is stored first. Just the first shutter speed in the list is moved; a
// second one stays in the image section. The time itself gets " sec" appended to its decoded text,
// including Infinite.
TEST(InterpExposure, ExposureTimeSupersedesShutterSpeed) {
    runcases({
        {"both", all({rat(0x829A, 1, 125), srat(0x9201, 7, 1)}),
         {{'I', "Exposure Time: 1/125 sec"}, {'O', "Shutter Speed: 1/128 sec"}}},
        {"shutter speed alone", srat(0x9201, 7, 1), {{'I', "Shutter Speed: 1/128 sec"}}},
        {"shutter speed first in the list", all({srat(0x9201, 8, 1), rat(0x829A, 1, 250)}),
         {{'O', "Shutter Speed: 1/256 sec"}, {'I', "Exposure Time: 1/250 sec"}}},
        {"only the first shutter speed is superseded",
         all({in0(srat(0x9201, 7, 1)), rat(0x829A, 1, 250), srat(0x9201, 8, 1)}),
         {{'O', "Shutter Speed: 1/128 sec"},
          {'I', "Exposure Time: 1/250 sec"},
          {'I', "Shutter Speed: 1/256 sec"}}},
        {"4 s", rat(0x829A, 4, 1), {{'I', "Exposure Time: 4 sec"}}},
        {"0.6 s", rat(0x829A, 6, 10), {{'I', "Exposure Time: 0.6 sec"}}},
        {"10/333 s", rat(0x829A, 10, 333), {{'I', "Exposure Time: 10/333 sec"}}},
        {"1/0", rat(0x829A, 1, 0), {{'I', "Exposure Time: Infinite sec"}}},
        {"0/0", rat(0x829A, 0, 0), {{'I', "Exposure Time: 0 sec"}}},
    });
}

TEST(InterpExposure, ShutterSpeed) {
    // The wanted text also names the case, so a failing row shows what it expected.
    auto tv = [](int32_t n, int32_t d, const char *want) {
        return Case{want, srat(0x9201, n, d), {{'I', std::string("Shutter Speed: ") + want}}};
    };
    // The value is a power of two: 7 gives 1/128, and -3 gives 8 seconds. Parts below one are
    // dropped, so 1/2 (about 1.41) gives 1/1 and 10/3 (about 10.08) gives 1/10. 2^30 still fits an
    // int, while 2^31 is one more than the largest int, so from 31 on the stored number is shown
    // without a unit.
    runcases({
        tv(7, 1, "1/128 sec"),
        tv(0, 1, "1/1 sec"),
        tv(0, 0, "1/1 sec"),  // 0/0 counts as 0
        tv(1, 2, "1/1 sec"),
        tv(10, 3, "1/10 sec"),
        tv(30, 1, "1/1073741824 sec"),
        tv(207, 10, "1/1703418 sec"),  // tv in single precision; double gives 1703417
        // Exposures of a second and longer, in whole seconds.
        tv(-1, 1, "2 sec"),
        tv(-2, 1, "4 sec"),
        tv(-3, 1, "8 sec"),
        tv(-1, 2, "1 sec"),
        tv(-10, 3, "10 sec"),
        tv(-30, 1, "1073741824 sec"),
        tv(-207, 10, "1703418 sec"),
        // Beyond an int: the fraction stays.
        tv(31, 1, "31"),
        tv(-31, 1, "-31"),
        tv(2147483647, 1, "2147483647"),
        tv(INT32_MIN, 1, "-2147483648"),
        // Over a zero denominator.
        tv(5, 0, "Infinite"),
        tv(-5, 0, "Infinite"),
    });
}

// The quotient is taken as a float and printed with one decimal. A float has 24 bits of mantissa,
// so 16777217 becomes 16777216 and 4294967295 becomes 2^32. 0/0 counts as 0, but 5/0 keeps the
// word Infinite without "f/".
TEST(InterpExposure, FNumberInSinglePrecision) {
    auto fn = [](uint32_t n, uint32_t d, const char *want) {
        return Case{want, rat(0x829D, n, d), {{'I', std::string("F-Number: ") + want}}};
    };
    runcases({
        fn(28, 10, "f/2.8"),
        fn(56, 10, "f/5.6"),
        fn(285, 100, "f/2.8"),  // 2.85 as a float lies below the half
        fn(16777217, 1, "f/16777216.0"),
        fn(4294967295u, 1, "f/4294967296.0"),
        fn(0, 0, "f/0.0"),
        fn(5, 0, "Infinite"),
    });
}

TEST(InterpExposure, Apertures) {
    auto av = [](uint32_t n, uint32_t d, const char *want) {
        return Case{want, rat(0x9202, n, d), {{'I', std::string("Lens Aperture: ") + want}}};
    };
    // The same formula for the largest aperture of the lens, which is in the camera section as
    // long as -l is not given.
    auto maxav = [](uint32_t n, uint32_t d, const char *want) {
        return Case{want, rat(0x9205, n, d), {{'C', std::string("Maximum Lens Aperture: ") + want}}};
    };
    runcases({
        av(3, 1, "f/2.8"),
        av(4, 1, "f/4.0"),
        av(0, 0, "f/1.0"),
        av(0, 1, "f/1.0"),
        av(20, 1, "f/1023.8"),    // 1.4142, not the square root of 2
        av(283, 10, "f/18174.2"), // av in single precision
        av(5, 0, "Infinite"),
        maxav(5, 1, "f/5.7"),
        maxav(0, 0, "f/1.0"),
        maxav(5, 0, "Infinite"),
    });
}

// The value text holds at most 31 characters. A result far longer than that must be cut and must
// not run past its space.
TEST(InterpExposure, HugeApertureIsCutToItsText) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Shot s = shoot(big, rat(0x9202, 1000, 1));
        // ASSERT, since the lines below index the vector and would read past its end if it were
        // empty.
        ASSERT_EQ(s.lines.size(), 1u);
        EXPECT_EQ(s.lines[0].sec, 'I');
        const std::string prefix = "Lens Aperture: ";
        ASSERT_EQ(s.lines[0].text.substr(0, prefix.size()), prefix);
        // Sixteen digits are compared and the next thirteen may be any digit, 29 in total. A
        // double carries about 16 significant digits, so those after them depend on how the power
        // was computed.
        std::string value = s.lines[0].text.substr(prefix.size());
        // 1.4142^1000 has 151 digits: only the first 29 fit after "f/".
        EXPECT_TRUE(std::regex_match(value, std::regex("f/3242148537522636[0-9]{13}"))) << value;
        EXPECT_EQ(s.err, "");
        EXPECT_EQ(s.status, 0);
    }
}

// A brightness whose numerator is -1 has all bits set and means unknown, so -1/3 is lost while the
// equal value -2/6 reads as -1/3 EV. The exposure bias has no such rule and -1 is an ordinary
// value there. The number keeps the decoder's form: one third stays a fraction and two thirds
// become 0.7.
TEST(InterpExposure, BrightnessAndBias) {
    runcases({
        {"brightness all ones", srat(0x9203, -1, 1), {{'I', "Brightness: Unknown"}}},
        {"brightness all ones over 0", srat(0x9203, -1, 0), {{'I', "Brightness: Unknown"}}},
        {"brightness -7/2", srat(0x9203, -7, 2), {{'I', "Brightness: -3.5 EV"}}},
        {"brightness 0", srat(0x9203, 0, 1), {{'I', "Brightness: 0 EV"}}},
        // The stored numerator decides: -1 is all ones, whatever the denominator.
        {"brightness -1/3", srat(0x9203, -1, 3), {{'I', "Brightness: Unknown"}}},
        {"brightness -2/6", srat(0x9203, -2, 6), {{'I', "Brightness: -1/3 EV"}}},
        {"brightness -2/3", srat(0x9203, -2, 3), {{'I', "Brightness: -0.7 EV"}}},
        {"brightness 5/0", srat(0x9203, 5, 0), {{'I', "Brightness: Infinite EV"}}},
        {"bias -1/3", srat(0x9204, -1, 3), {{'I', "Exposure Bias: -1/3 EV"}}},
        {"bias 2/3", srat(0x9204, 2, 3), {{'I', "Exposure Bias: 0.7 EV"}}},
        {"bias -4/2", srat(0x9204, -4, 2), {{'I', "Exposure Bias: -2 EV"}}},
        {"bias -1 is a value", srat(0x9204, -1, 1), {{'I', "Exposure Bias: -1 EV"}}},
        {"bias 0", srat(0x9204, 0, 1), {{'I', "Exposure Bias: 0 EV"}}},
    });
}

// The numerator 0xFFFFFFFF is tested before the denominator, so it gives Infinity even over zero.
// Any other value over zero is Unknown, here also 0/0, which counts as 0 for most other rules. The
// number is a float with two decimals, which turns 4294967294 into 4294967296.
TEST(InterpDistances, SubjectDistance) {
    auto sd = [](uint32_t n, uint32_t d, const char *want) {
        return Case{want, rat(0x9206, n, d), {{'I', std::string("Subject Distance: ") + want}}};
    };
    runcases({
        sd(0xFFFFFFFF, 1, "Infinity"),
        sd(0xFFFFFFFF, 0, "Infinity"),
        sd(5, 0, "Unknown"),
        sd(0, 0, "Unknown"),
        sd(123, 100, "1.23 m"),
        sd(0, 1, "0.00 m"),
        sd(1115, 1000, "1.12 m"),          // single precision; double gives 1.11
        sd(4294967294u, 1, "4294967296.00 m"),
    });
}

// Two decimals and a unit, again from a float. 0/0 gives 0.00 mm, whereas 5/0 keeps its text with
// no unit.
TEST(InterpDistances, FocalLengths) {
    auto fl = [](uint32_t n, uint32_t d, const char *want) {
        return Case{want, rat(0x920A, n, d), {{'I', std::string("Focal Length: ") + want}}};
    };
    // An integer tag, so no decimals are printed. 65535 shows that the SHORT is read as unsigned,
    // and the LONG row that a wider integer type is still accepted, with a warning.
    auto fl35 = [](uint16_t v, const char *want) {
        return Case{want, shrt(0xA405, v), {{'C', std::string("Focal Length (35mm Equiv): ") + want}}};
    };
    runcases({
        fl(70, 10, "7.00 mm"),
        fl(350, 10, "35.00 mm"),
        fl(2255, 1000, "2.26 mm"),  // single precision; double gives 2.25
        fl(4294967295u, 1, "4294967296.00 mm"),
        fl(0, 0, "0.00 mm"),
        fl(5, 0, "Infinite"),
        fl35(50, "50 mm"),
        fl35(0, "0 mm"),
        fl35(65535, "65535 mm"),
        {"35mm as a LONG", [](Tiff &t, int e) { t.longs(e, 0xA405, {100000}); },
         {{'C', "Focal Length (35mm Equiv): 100000 mm"}}, {"field type mismatch (FocalLenIn35mmFilm)"}},
    });
}

// The section depends on the value, hence the extra argument. A numerator of 0 means that no
// digital zoom was used, and a ratio of 1 changes nothing; both go to the other properties. Any
// other ratio affects the picture and stays in the image section.
TEST(InterpDistances, DigitalZoomRatio) {
    auto dz = [](uint32_t n, uint32_t d, char sec, const char *want) {
        return Case{want, rat(0xA404, n, d), {{sec, std::string("Digital Zoom Ratio: ") + want}}};
    };
    runcases({
        dz(0, 100, 'O', "Unused"),
        dz(0, 0, 'O', "Unused"),
        dz(100, 100, 'O', "1"),
        dz(7, 7, 'O', "1"),
        dz(200, 100, 'I', "2"),
        dz(150, 100, 'I', "1.5"),
        dz(5, 0, 'I', "Infinite"),
    });
}

// A fixed lens is part of the camera, while a removable one was chosen for the picture. The option
// -l therefore moves both lens properties from the camera section to the image section and leaves
// their text unchanged.
TEST(InterpLens, LensPropertiesFollowTheLensOption) {
    Fill lens = all({rat(0x9205, 3, 1), shrt(0xA405, 28)});
    // The default options of runcases, without -l.
    runcases({{"fixed lens", lens,
               {{'C', "Maximum Lens Aperture: f/2.8"}, {'C', "Focal Length (35mm Equiv): 28 mm"}}}});
    // The same entries again, so the section is the only thing that may differ from the run
    // before.
    runcases({{"removable lens", lens,
               {{'I', "Maximum Lens Aperture: f/2.8"}, {'I', "Focal Length (35mm Equiv): 28 mm"}}}},
             {"-a", "-u", "-l"});
    // Default selection: camera and image sections only.
    runcases({{"default levels", all({lens, rat(0x829D, 4, 1), rat(0xA404, 0, 1)}),
               {{'C', "Maximum Lens Aperture: f/2.8"},
                {'C', "Focal Length (35mm Equiv): 28 mm"},
                {'I', "F-Number: f/4.0"}}}},
             {});
}

// Flash value in pictures of a given Exif version.
Case flash(const char *ver, uint16_t value, const char *want) {
    // Holds the longest label made here, such as "Flash 0x19 in 0220", with room to spare;
    // snprintf would cut a longer one.
    char label[32];
    // A null ver stands for a picture without a version entry. It must not reach %s, for which a
    // null pointer is undefined.
    snprintf(label, sizeof label, "Flash 0x%02X in %s", value, ver ? ver : "none");
    Case c{label, shrt(0x9209, value), {{'I', std::string("Flash: ") + want}}};
    // The base case above has no version. Here the fill is replaced by one that stores the version
    // ahead of the flash.
    if (ver) {
        c.fill = all({version(ver), shrt(0x9209, value)});
        std::string v(ver);
        // std::stoi drops the leading zero of the first pair and the second pair is kept as it is:
        // 0220 gives 2.20 and 0300 gives 3.00.
        c.want.insert(c.want.begin(),
                      {'O', "Exif Version: " + std::to_string(std::stoi(v.substr(0, 2))) + "." + v.substr(2)});
    }
    return c;
}

// The version reads as "%d.%02d" of the numbers its two pairs of
// characters write, signs and blanks included.
TEST(InterpVersion, TwoNumbersAsPrintfWritesThem) {
    std::vector<Case> cases;
    for (const char *v : {"0220", "0100", "0 9 ", "9909", "-1-5", "+3-0", "ab12", "12 7", "0010"}) {
        // atoi fits the odd values: it skips leading blanks, takes a sign, stops at the first
        // character that is no digit and gives 0 when there is none. So "ab12" becomes 0 and 12,
        // and "0 9 " becomes 0 and 9.
        const int major = atoi(std::string(v, 2).c_str()), minor = atoi(std::string(v + 2, 2).c_str());
        char want[32];
        // %02d pads to two characters, the sign included: "12 7" gives 12.07 and "-1-5" gives
        // -1.-5.
        snprintf(want, sizeof want, "Exif Version: %d.%02d", major, minor);
        cases.push_back({v, version(v), {{'O', want}}});
    }
    runcases(cases);
}

// Bit 0 tells whether the flash fired, bits 1 and 2 the return, bits 3 and 4 the mode, bit 5 a
// missing flash function and bit 6 red-eye reduction. 0x4F is 0100 1111 and so reads as fired,
// return detected, compulsory mode and red-eye reduction.
TEST(InterpFlash, BitFieldsFromExif220On) {
    std::vector<Case> cases;
    // 0220 is the first version with the full set of fields, and later versions must be treated
    // the same.
    for (const char *v : {"0220", "0221", "0230", "0300"}) {
        cases.push_back(flash(v, 0x00, "No Flash"));
        cases.push_back(flash(v, 0x19, "Flash, Auto"));
        cases.push_back(flash(v, 0x4F, "Flash, Compulsory, Red-Eye Reduce, Return Detected"));
        cases.push_back(flash(v, 0x20, "No Flash Function"));
    }
    // Bit 5 outweighs the rest: 0x3F has fired, return and mode bits set and still reads No Flash
    // Function. 0xD9 is 0x59 with bit 7 added and must give the same text.
    for (auto [value, want] : std::vector<std::pair<uint16_t, const char *>>{
             {0x01, "Flash"},
             {0x03, "Flash"},  // return bits 2: not listed
             {0x05, "Flash, Return Not Detected"},
             {0x07, "Flash, Return Detected"},
             {0x09, "Flash, Compulsory"},
             {0x10, "No Flash, Compulsory"},
             {0x18, "No Flash, Auto"},
             {0x1F, "Flash, Auto, Return Detected"},
             {0x21, "No Flash Function"},
             {0x3F, "No Flash Function"},
             {0x41, "Flash, Red-Eye Reduce"},
             {0x59, "Flash, Auto, Red-Eye Reduce"},
             {0x5F, "Flash, Auto, Red-Eye Reduce, Return Detected"},
             {0x80, "No Flash"},       // bit 7 is outside the mask
             {0xD9, "Flash, Auto, Red-Eye Reduce"},
         })
        cases.push_back(flash("0220", value, want));
    runcases(cases);
}

// Before 2.20 just bits 0 to 2 count. Mode, function and red-eye bits are ignored, so 0x19 is
// plain Flash and 0x20 plain No Flash. 0x5E has bit 0 clear but both return bits set, and both
// facts are printed.
TEST(InterpFlash, OnlyFiringAndReturnBeforeExif220) {
    std::vector<Case> cases;
    // 0219 is the value directly below the limit. The null pointer stands for no version at all,
    // which is treated like an old one.
    for (const char *v : std::vector<const char *>{"0210", "0219", "0200", nullptr}) {
        cases.push_back(flash(v, 0x19, "Flash"));
        cases.push_back(flash(v, 0x4F, "Flash, Return Detected"));
        cases.push_back(flash(v, 0x20, "No Flash"));
        cases.push_back(flash(v, 0x18, "No Flash"));
        cases.push_back(flash(v, 0x05, "Flash, Return Not Detected"));
        cases.push_back(flash(v, 0x5E, "No Flash, Return Detected"));
    }
    runcases(cases);
}

// The flash text depends on a version that may be stored behind it, so it cannot be settled while
// the entries are still being read in order. With the old rules 0x19 would give just Flash.
TEST(InterpFlash, VersionStoredAfterTheFlashStillCounts) {
    runcases({{"version after flash", all({shrt(0x9209, 0x19), version("0220")}),
               {{'I', "Flash: Flash, Auto"}, {'O', "Exif Version: 2.20"}}}});
}

TEST(InterpFlash, StoredAsAsciiGetsItsOwnText) {
    // The value field is read as one number in the data's byte order, so the
    // byte 0x19 is the low byte only in Intel data.
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        // Motorola data puts the single byte in front, which makes 0x19000000. Its low bits are
        // all zero, so the result is No Flash in place of Flash, Auto.
        Shot s = shoot(big, all({version("0220"), [](Tiff &t, int e) { t.asciiraw(e, 0x9209, "\x19"); }}));
        std::vector<Line> want = {{'I', big ? "Flash: No Flash" : "Flash: Flash, Auto"},
                                  {'O', "Exif Version: 2.20"}};
        EXPECT_EQ(s.lines, want);
        // The wrong type is reported, but the flash rule is still applied, unlike the rules for
        // rationals.
        EXPECT_EQ(s.err, warnings({"field type mismatch (Flash)"}));
        EXPECT_EQ(s.status, 0);
    }
}

// The rules look at the kind of tag and not at the IFD it stands in. IFD0 is covered by the plain
// case and the interoperability IFD by the picture built below.
TEST(InterpRules, ApplyInEveryStandardIfd) {
    runcases({{"IFD0", in0(rat(0x829D, 28, 10)), {{'I', "F-Number: f/2.8"}}}});
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Tiff t(big);
        int exififd = t.addifd();
        int interop = t.addifd();
        t.pointer(0, 0x8769, exififd);
        // The interoperability IFD hangs below the Exif IFD and not below IFD0, so it is reached
        // in two steps. shoot builds just one level, hence the picture made by hand.
        t.pointer(exififd, 0xA005, interop);
        t.rationals(interop, 0x829D, {{28, 10}});
        t.rationals(interop, 0x920A, {{70, 10}});
        fx::TempDir dir;
        fx::RunResult r = fx::run(SHOTINFO_BIN, {"-a", "-u", dir.write("i.jpg", fx::jpeg(t))});
        std::vector<Line> want = {
            {'I', "F-Number: f/2.8"},
            {'I', "Focal Length: 7.00 mm"},
            {'O', "Exif IFD Pointer: " + std::to_string(t.ifdoffset(exififd))},
            {'U', "Interoperability IFD Pointer: " + std::to_string(t.ifdoffset(interop))},
        };
        EXPECT_EQ(parselisting(r.out), want);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// A rule for a rational leaves other types alone: the SHORT 28 does not become f/28.0, a zero zoom
// ratio does not become Unused, and a resolution gets no dpi. A count above one is no obstacle:
// the first rational is formatted and the second, 1/0, ignored. With count 0 the raw field is
// shown.
TEST(InterpRules, OtherTypesKeepTheirDecodedValue) {
    runcases({
        {"FNumber as SHORT", shrt(0x829D, 28), {{'I', "F-Number: 28"}}, {"field type mismatch (FNumber)"}},
        {"ShutterSpeedValue as SHORT", shrt(0x9201, 7), {{'I', "Shutter Speed: 7"}},
         {"field type mismatch (ShutterSpeedValue)"}},
        {"SubjectDistance as LONG", [](Tiff &t, int e) { t.longs(e, 0x9206, {5}); },
         {{'I', "Subject Distance: 5"}}, {"field type mismatch (SubjectDistance)"}},
        {"DigitalZoomRatio as SHORT 0", shrt(0xA404, 0), {{'I', "Digital Zoom Ratio: 0"}},
         {"field type mismatch (DigitalZoomRatio)"}},
        {"XResolution as SHORT", in0(all({shrt(0x011A, 72), shrt(0x0128, 2)})),
         {{'I', "Horizontal Resolution: 72"}, kUnitInch}, {"field type mismatch (XResolution)"}},
        {"FNumber with no values", [](Tiff &t, int e) { t.rawentry(e, 0x829D, 5, 0, 12345); },
         {{'I', "F-Number: 12345"}}, {"field count mismatch (FNumber)"}},
        {"FocalLength with two values", [](Tiff &t, int e) { t.rationals(e, 0x920A, {{70, 10}, {1, 0}}); },
         {{'I', "Focal Length: 7.00 mm"}}, {"field count mismatch (FocalLength)"}},
    });
}

// Every rule that reads a rational, for a value whose eight bytes do not
// all lie inside the Exif data: the raw offset is shown, nothing is read.
TEST(InterpRules, RationalOutsideTheDataIsNeverRead) {
    struct Rule {
        uint16_t tag, type;
        char sec;
        const char *label;
    };
    const Rule rules[] = {
        {0x011A, 5, 'I', "Horizontal Resolution"}, {0xA20E, 5, 'O', "Focal Plane Horiz Resolution"},
        {0x829A, 5, 'I', "Exposure Time"},         {0x829D, 5, 'I', "F-Number"},
        {0x9201, 10, 'I', "Shutter Speed"},        {0x9202, 5, 'I', "Lens Aperture"},
        {0x9203, 10, 'I', "Brightness"},           {0x9204, 10, 'I', "Exposure Bias"},
        {0x9205, 5, 'C', "Maximum Lens Aperture"}, {0x9206, 5, 'I', "Subject Distance"},
        {0x920A, 5, 'I', "Focal Length"},          {0xA404, 5, 'I', "Digital Zoom Ratio"},
        {0x9400, 10, 'I', "Ambient Temperature"},  {0x9401, 5, 'I', "Relative Humidity"},
        {0x9402, 5, 'I', "Air Pressure"},          {0x9403, 10, 'I', "Water Depth"},
        {0x9404, 5, 'O', "Acceleration"},          {0x9405, 10, 'I', "Camera Elevation Angle"},
        {0xA500, 5, 'O', "Gamma Coefficient"},
    };
    for (const Rule &rule : rules)
        for (bool big : {false, true})
            for (uint32_t back : {4u, 7u, 0u}) {
                SCOPED_TRACE(std::string(rule.label) + (big ? " MM" : " II") + " back " +
                             std::to_string(back));
                // The length of the data does not depend on the field.
                auto make = [&](uint32_t field) {
                    Tiff t(big);
                    int e = t.addifd();
                    t.shorts(0, 0x0128, {2});
                    t.pointer(0, 0x8769, e);
                    t.shorts(e, 0xA210, {3});
                    t.rawentry(e, rule.tag, rule.type, 1, field);
                    return t;
                };
                uint32_t len = static_cast<uint32_t>(make(0).build().size());
                uint32_t field = back ? len - back : 0xFFFFFFFC;  // 0: wraps past 2^32
                Tiff t = make(field);
                fx::TempDir dir;
                fx::RunResult r = fx::run(SHOTINFO_BIN, {"-a", "-u", dir.write("o.jpg", fx::jpeg(t))});
                std::vector<Line> lines = parselisting(r.out);
                Line want{rule.sec, std::string(rule.label) + ": " +
                                        std::to_string(static_cast<int32_t>(field))};
                EXPECT_EQ(std::count(lines.begin(), lines.end(), want), 1) << "no " << want;
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(r.status, 0);
            }
}

// Text in the camera or image section with nothing to show moves to the other properties. Control
// characters count as nothing here although they print as underscores. Trailing blanks are removed
// and leading ones stay, and a single letter is enough to keep the section. Properties already in
// the other or unsupported section do not move.
TEST(InterpLevels, BlankAsciiDropsToOther) {
    // Stores text without a NUL, to show that blanks are recognised without an end mark.
    auto raw = [](uint16_t tag, const std::string &s) {
        return [=](Tiff &t, int e) { t.asciiraw(e, tag, s); };
    };
    runcases({
        {"spaces out of line", text(0x013B, "    "), {{'O', "Photographer: "}}},
        {"spaces inline", text(0x013B, "   "), {{'O', "Photographer: "}}},
        {"empty", text(0x013B, ""), {{'O', "Photographer: "}}},
        {"control characters only", text(0x013B, "\x01\x02"), {{'O', "Photographer: __"}}},
        {"blanks and controls", text(0x013B, " \t\x01 "), {{'O', "Photographer:  __"}}},
        {"leading blanks stay", text(0x013B, "  Ann  "), {{'C', "Photographer:   Ann"}}},
        {"image level", text(0x0132, std::string(19, ' ')), {{'O', "Image Created: "}}},
        {"no NUL, blanks only", raw(0x0131, "      "), {{'O', "Camera Software: "}}},
        {"unknown level stays", text(0x010E, "   "), {{'U', "Title: "}}},
        {"verbose level stays", text(0x9290, "  "), {{'O', "DateTime Second Fraction: "}}},
    });
}

// Each control character becomes an underscore, and only then is the question of trailing blanks
// settled: a line feed at the end stays visible as "Cam_", while plain blanks vanish. The section
// has no influence on this.
TEST(InterpLevels, AsciiCleanUp) {
    runcases({
        {"tab inside", text(0x0131, "Cam\tera  "), {{'C', "Camera Software: Cam_era"}}},
        {"line feed at the end", text(0x0131, "Cam\n"), {{'C', "Camera Software: Cam_"}}},
        {"model", in0(text(0x0110, "Shot S1   ")), {{'C', "Camera Model: Shot S1"}}},
        {"unknown level", text(0x010E, "ab\x01 "), {{'U', "Title: ab_"}}},
        {"verbose level", text(0x9290, "12\x1f "), {{'O', "DateTime Second Fraction: 12_"}}},
    });
}

// IFD1 describes the thumbnail, so its known properties are not to be mixed with those of the
// picture. They go to the other section whatever their usual one, and the unknown tag stays
// unsupported.
TEST(InterpLevels, ThumbnailIfdIsOther) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Tiff t(big);
        int ifd1 = t.addifd();
        int exififd = t.addifd();
        // IFD1 follows IFD0 through the next link, while the Exif IFD is reached by a pointer
        // entry. This difference decides which of them is the thumbnail's.
        t.next(0, ifd1);
        t.rationals(0, 0x011A, {{300, 1}});
        t.shorts(0, 0x0128, {2});
        t.pointer(0, 0x8769, exififd);
        t.shorts(ifd1, 0x0103, {6});
        t.rationals(ifd1, 0x011A, {{72, 1}});
        t.shorts(ifd1, 0x0128, {3});
        // This would be a camera property and the F-number below an image property, so both usual
        // sections are seen to give way.
        t.ascii(ifd1, 0x013B, "Ann");
        t.rationals(ifd1, 0x829D, {{28, 10}});
        t.shorts(ifd1, 0xC000, {7});
        t.rationals(ifd1, 0x9205, {{3, 1}});
        t.rationals(exififd, 0x829A, {{1, 60}});
        // The same level as the lens aperture in IFD1, but in the Exif IFD, where it must keep the
        // camera section.
        t.shorts(exififd, 0xA405, {35});
        fx::TempDir dir;
        fx::RunResult r = fx::run(SHOTINFO_BIN, {"-a", "-u", dir.write("t.jpg", fx::jpeg(t))});
        // Inside the other section the pointer and the entries of IFD0 come ahead of those of
        // IFD1. The Exif entries are listed before IFD1 as well, though in other sections.
        std::vector<Line> want = {
            {'C', "Focal Length (35mm Equiv): 35 mm"},
            {'I', "Horizontal Resolution: 300 dpi"},
            {'I', "Exposure Time: 1/60 sec"},
            {'O', "Resolution Unit: i"},
            {'O', "Exif IFD Pointer: " + std::to_string(t.ifdoffset(exififd))},
            {'O', "Compression Scheme: JPEG Compression (Thumbnail)"},
            {'O', "Horizontal Resolution: 72 dpi"},  // the first unit in the list
            {'O', "Resolution Unit: cm"},
            {'O', "Photographer: Ann"},
            {'O', "F-Number: f/2.8"},
            {'O', "Maximum Lens Aperture: f/2.8"},
            {'U', "Unknown: 7"},
        };
        EXPECT_EQ(parselisting(r.out), want);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// Guards against taking the IFD for the thumbnail's merely because it is number 1. What counts is
// that it has a parent, so its entries stay in the camera and image sections.
TEST(InterpLevels, SecondIfdWithAParentKeepsItsLevels) {
    // The Exif IFD is the second IFD decoded when there is no thumbnail.
    runcases({{"exif IFD number 1", all({text(0x013B, "Ann"), rat(0x829D, 4, 1), shrt(0xA001, 1)}),
               {{'C', "Photographer: Ann"}, {'I', "F-Number: f/4.0"}, {'I', "Color Space Information: sRGB"}}}});
}

// ---------------------------------------------------------------------------
// The tags of Exif 2.3 and later, and the texts Windows writes.

Fill lng(uint16_t tag, uint32_t v) {
    return [=](Tiff &t, int ifd) { t.longs(ifd, tag, {v}); };
}
Fill rats(uint16_t tag, std::vector<Rat> v) {
    return [=](Tiff &t, int ifd) { t.rationals(ifd, tag, v); };
}
Fill rawtext(uint16_t tag, const std::string &s) {  // exact bytes, NULs included
    return [=](Tiff &t, int ifd) { t.asciiraw(ifd, tag, s); };
}
Fill bytes(uint16_t tag, const std::string &s) {
    return [=](Tiff &t, int ifd) { t.bytes(ifd, tag, fx::Bytes(s.begin(), s.end())); };
}

TEST(InterpLater, SensitivityKindsAndNumbers) {
    runcases({
        {"SOS and REI", shrt(0x8830, 4),
         {{'O', "Sensitivity Type: Standard Output Sensitivity and Recommended Exposure Index"}}},
        {"REI", shrt(0x8830, 2), {{'O', "Sensitivity Type: Recommended Exposure Index"}}},
        {"unlisted", shrt(0x8830, 9), {{'O', "Sensitivity Type: Unknown"}}},
        {"numbers",
         all({lng(0x8831, 200), lng(0x8832, 400), lng(0x8833, 100), lng(0x8834, 3200),
              lng(0x8835, 6400)}),
         {{'O', "Standard Output Sensitivity: 200"},
          {'O', "Recommended Exposure Index: 400"},
          {'O', "ISO Speed Value: 100"},
          {'O', "ISO Speed Latitude yyy: 3200"},
          {'O', "ISO Speed Latitude zzz: 6400"}}},
        {"REI as a SHORT", shrt(0x8832, 400), {{'O', "Recommended Exposure Index: 400"}},
         {"field type mismatch (RecommendedExposureIndex)"}},
    });
}

TEST(InterpLater, TimeZonesAreText) {
    runcases({
        {"created", text(0x9010, "+09:00"), {{'I', "Image Created Time Zone: +09:00"}}},
        {"generated and digitized", all({text(0x9011, "-05:30"), text(0x9012, "+00:00")}),
         {{'O', "Image Generated Time Zone: -05:30"}, {'O', "Image Digitized Time Zone: +00:00"}}},
        {"without its NUL", rawtext(0x9010, "+09:00"), {{'I', "Image Created Time Zone: +09:00"}},
         {"field count mismatch (OffsetTime)"}},
        {"blank", text(0x9010, "      "), {{'O', "Image Created Time Zone: "}}},
    });
}

TEST(InterpLater, TextRows) {
    runcases({
        {"owner and serial", all({text(0xA430, "A. Smith"), text(0xA431, "0123456")}),
         {{'C', "Camera Owner: A. Smith"}, {'C', "Camera Serial Number: 0123456"}}},
        {"blank owner", text(0xA430, "    "), {{'O', "Camera Owner: "}}},
        {"lens", all({text(0xA433, "FUJIFILM"), text(0xA434, "XF50mmF2 R WR"), text(0xA435, "8cA03605")}),
         {{'C', "Lens Make: FUJIFILM"},
          {'C', "Lens Model: XF50mmF2 R WR"},
          {'C', "Lens Serial Number: 8cA03605"}}},
        {"title, photographer and editor",
         all({text(0xA436, "Harbour"), text(0xA437, "Ann Lee"), text(0xA438, "Bo Chan")}),
         {{'I', "Image Title: Harbour"}, {'C', "Photographer Name: Ann Lee"}, {'C', "Image Editor: Bo Chan"}}},
        {"firmware and software",
         all({text(0xA439, "Ver.1.10"), text(0xA43A, "Raw 2"), text(0xA43B, "Edit 3"), text(0xA43C, "Meta 4")}),
         {{'C', "Camera Firmware: Ver.1.10"},
          {'O', "Raw Developing Software: Raw 2"},
          {'O', "Image Editing Software: Edit 3"},
          {'O', "Metadata Editing Software: Meta 4"}}},
        {"cleaned as every text", text(0xA434, "XF\t50mm  "), {{'C', "Lens Model: XF_50mm"}}},
    });
    // Lens properties follow the lens option.
    runcases({{"removable lens", text(0xA434, "XF50mmF2 R WR"), {{'I', "Lens Model: XF50mmF2 R WR"}}}},
             {"-a", "-u", "-l"});
}

TEST(InterpLater, Utf8TypeIsDiscarded) {
    // Exif 3.0's UTF-8 type is not one this reader knows.
    runcases({{"ImageTitle of type 129", [](Tiff &t, int e) { t.entry(e, 0xA436, 129, 4, {'a', 'b', 'c', 0}); },
               {}, {"unknown TIFF field type; discarding (ImageTitle)"}}});
}

TEST(InterpAmbient, QuotientsInTheirUnits) {
    const std::string deg = "\xB0";  // the C locale's degree sign
    runcases({
        {"temperature", srat(0x9400, -55, 10), {{'I', "Ambient Temperature: -5.5 " + deg + "C"}}},
        {"temperature over a negative denominator", srat(0x9400, -215, -10),
         {{'I', "Ambient Temperature: 21.5 " + deg + "C"}}},
        {"humidity", rat(0x9401, 455, 10), {{'I', "Relative Humidity: 45.5%"}}},
        {"pressure", rat(0x9402, 10132, 10), {{'I', "Air Pressure: 1013.2 hPa"}}},
        {"pressure is unsigned", rat(0x9402, 4294967295u, 1), {{'I', "Air Pressure: 4294967295.0 hPa"}}},
        {"depth", srat(0x9403, 35, 10), {{'I', "Water Depth: 3.50 m"}}},
        // Above the water.
        {"negative depth", srat(0x9403, -12, 10), {{'I', "Water Depth: -1.20 m"}}},
        {"acceleration", rat(0x9404, 98, 10), {{'O', "Acceleration: 9.8 mGal"}}},
        {"elevation", srat(0x9405, 125, 10), {{'I', "Camera Elevation Angle: 12.5" + deg}}},
        {"downward", srat(0x9405, -90, 1), {{'I', "Camera Elevation Angle: -90.0" + deg}}},
        {"smallest", srat(0x9400, INT32_MIN, 1), {{'I', "Ambient Temperature: -2147483648.0 " + deg + "C"}}},
    });
}

TEST(InterpAmbient, ZeroDenominatorIsUnknown) {
    std::vector<Case> cases;
    const std::pair<uint16_t, const char *> rows[] = {
        {0x9400, "Ambient Temperature"}, {0x9401, "Relative Humidity"}, {0x9402, "Air Pressure"},
        {0x9403, "Water Depth"},         {0x9404, "Acceleration"},      {0x9405, "Camera Elevation Angle"},
    };
    for (auto [tag, label] : rows) {
        const bool issigned = tag == 0x9400 || tag == 0x9403 || tag == 0x9405;
        for (uint32_t n : {20u, 0u}) {
            Fill f = issigned ? srat(tag, static_cast<int32_t>(n), 0) : rat(tag, n, 0);
            cases.push_back({std::string(label) + " " + std::to_string(n) + "/0", f,
                             {{'O', std::string(label) + ": Unknown"}}});
        }
    }
    runcases(cases);
}

TEST(InterpAmbient, DegreeSignInTheLocalesEncoding) {
    runcases({{"temperature", srat(0x9400, -55, 10), {{'I', "Ambient Temperature: -5.5 \xC2\xB0" "C"}}},
              {"elevation", srat(0x9405, 125, 10), {{'I', "Camera Elevation Angle: 12.5\xC2\xB0"}}}},
             {"-a", "-u"}, {"LC_ALL=C.UTF-8"});
}

TEST(InterpAmbient, OtherTypesKeepTheirDecodedValue) {
    runcases({
        {"temperature as SHORT", shrt(0x9400, 20), {{'I', "Ambient Temperature: 20"}},
         {"field type mismatch (Temperature)"}},
        {"humidity as LONG", lng(0x9401, 45), {{'I', "Relative Humidity: 45"}},
         {"field type mismatch (Humidity)"}},
    });
}

TEST(InterpLensSpec, FocalAndApertureRange) {
    auto spec = [](const std::string &what, std::vector<Rat> v, char sec, const std::string &want) {
        return Case{what, rats(0xA432, v), {{sec, "Lens Focal and Aperture Range: " + want}}};
    };
    const std::string big = "4294967295.0 - 4294967294.0 mm; f/4294967295.0 - f/4294967294.0";
    runcases({
        spec("zoom", {{18, 1}, {55, 1}, {35, 10}, {56, 10}}, 'C', "18.0 - 55.0 mm; f/3.5 - f/5.6"),
        spec("prime, no apertures", {{50, 1}, {50, 1}, {0, 0}, {0, 0}}, 'C', "50.0 mm"),
        spec("apertures only", {{0, 0}, {0, 0}, {28, 10}, {28, 10}}, 'C', "f/2.8"),
        spec("prime", {{50, 1}, {50, 1}, {18, 10}, {18, 10}}, 'C', "50.0 mm; f/1.8"),
        // The same numbers in other fractions are equal.
        spec("equal quotients", {{50, 1}, {500, 10}, {20, 10}, {2, 1}}, 'C', "50.0 mm; f/2.0"),
        spec("one of each unknown", {{0, 0}, {70, 1}, {35, 10}, {0, 0}}, 'C', "70.0 mm; f/3.5"),
        spec("a zero focal length is a number", {{0, 5}, {55, 1}, {0, 0}, {0, 0}}, 'C', "0.0 - 55.0 mm"),
        spec("all unknown", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 'O', "Unknown"),
        spec("1/0 first", {{1, 0}, {55, 1}, {35, 10}, {56, 10}}, 'O', "n/a"),
        spec("1/0 second", {{18, 1}, {1, 0}, {35, 10}, {56, 10}}, 'O', "n/a"),
        spec("1/0 third", {{18, 1}, {55, 1}, {1, 0}, {56, 10}}, 'O', "n/a"),
        spec("1/0 last", {{18, 1}, {55, 1}, {35, 10}, {7, 0}}, 'O', "n/a"),
        spec("cut at 47 characters",
             {{4294967295u, 1}, {4294967294u, 1}, {4294967295u, 1}, {4294967294u, 1}}, 'C',
             big.substr(0, 47)),
        {"count 3", rats(0xA432, {{18, 1}, {55, 1}, {35, 10}}),
         {{'C', "Lens Focal and Aperture Range: 18"}}, {"field count mismatch (LensSpecification)"}},
        {"count 5 reads the first four", rats(0xA432, {{18, 1}, {55, 1}, {35, 10}, {56, 10}, {1, 0}}),
         {{'C', "Lens Focal and Aperture Range: 18.0 - 55.0 mm; f/3.5 - f/5.6"}},
         {"field count mismatch (LensSpecification)"}},
    });
}

TEST(InterpLensSpec, ValueOutsideTheDataIsNeverRead) {
    for (bool big : {false, true})
        for (uint32_t back : {8u, 31u, 0u}) {
            SCOPED_TRACE(std::string(big ? "MM" : "II") + " back " + std::to_string(back));
            auto make = [&](uint32_t field) {
                Tiff t(big);
                int e = t.addifd();
                t.pointer(0, 0x8769, e);
                t.rawentry(e, 0xA432, 5, 4, field);
                return t;
            };
            uint32_t len = static_cast<uint32_t>(make(0).build().size());
            uint32_t field = back ? len - back : 0xFFFFFFFC;
            fx::TempDir dir;
            fx::RunResult r = fx::run(SHOTINFO_BIN, {"-c", dir.write("l.jpg", fx::jpeg(make(field)))});
            std::vector<Line> want = {
                {'C', "Lens Focal and Aperture Range: " + std::to_string(static_cast<int32_t>(field))}};
            EXPECT_EQ(parselisting(r.out), want);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
        }
}

TEST(InterpCopyright, PhotographersAndEditorsNotices) {
    using namespace std::string_literals;
    runcases({
        {"both", in0(rawtext(0x8298, "Jane Doe\0Ed Smith\0"s)), {{'C', "Copyright: Jane Doe; Ed Smith"}}},
        {"editor only", in0(rawtext(0x8298, " \0Ed Smith\0"s)), {{'C', "Copyright: Ed Smith"}}},
        {"photographer only", in0(text(0x8298, "Jane Doe")), {{'C', "Copyright: Jane Doe"}}},
        {"blank editor", in0(rawtext(0x8298, "Jane Doe\0 \t \0"s)), {{'C', "Copyright: Jane Doe"}}},
        {"no NUL", in0(rawtext(0x8298, "Jane Doe")), {{'C', "Copyright: Jane Doe"}}},
        {"two notices at most", in0(rawtext(0x8298, "Jane\0Ed\0Third\0"s)), {{'C', "Copyright: Jane; Ed"}}},
        {"editor without NUL", in0(rawtext(0x8298, "Jane\0Ed"s)), {{'C', "Copyright: Jane; Ed"}}},
        {"one-letter editor without NUL", in0(rawtext(0x8298, "Jane\0E"s)), {{'C', "Copyright: Jane; E"}}},
        {"inline", in0(rawtext(0x8298, "A\0B\0"s)), {{'C', "Copyright: A; B"}}},
        {"inline, one", in0(rawtext(0x8298, "AB\0"s)), {{'C', "Copyright: AB"}}},
        {"cleaned", in0(rawtext(0x8298, "Ja\tne  \0"s)), {{'C', "Copyright: Ja_ne"}}},
        {"in the Exif IFD", text(0x8298, "Jane Doe"), {{'C', "Copyright: Jane Doe"}}},
        // Saying nothing, it stays unsupported with its text.
        {"twenty blanks", in0(text(0x8298, std::string(20, ' '))), {{'U', "Copyright: "}}},
        {"two NULs", in0(rawtext(0x8298, "\0\0"s)), {{'U', "Copyright: "}}},
        {"blank and control", in0(rawtext(0x8298, " \0\x01\0"s)), {{'U', "Copyright: "}}},
    });
}

TEST(InterpCopyright, OutsideTheDataOrOfAnotherType) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Tiff t(big);
        t.rawentry(0, 0x8298, 2, 20, 0xFFFFFFF0);
        t.bytes(0, 0x8298, {'A', 'n', 'n', 0});
        fx::TempDir dir;
        fx::RunResult r = fx::run(SHOTINFO_BIN, {"-a", "-u", dir.write("c.jpg", fx::jpeg(t))});
        const unsigned char field[] = {'A', 'n', 'n', 0};
        const std::vector<Line> want = {
            {'U', "Copyright: -16"},
            {'U', "Copyright: " + std::to_string(exif4sbyte(field, big ? 1 : 0))}};
        EXPECT_EQ(parselisting(r.out), want);
        EXPECT_EQ(r.err, warnings({"field type mismatch (Copyright)"}));
        EXPECT_EQ(r.status, 0);
    }
}

TEST(InterpPhotographer, SameNameAsTheArtistShowsOnce) {
    runcases({
        {"same", all({in0(text(0x013B, "Ann Lee")), text(0xA437, "Ann Lee")}),
         {{'O', "Photographer: Ann Lee"}, {'C', "Photographer Name: Ann Lee"}}},
        {"same after the clean-up", all({in0(text(0x013B, "Ann\tLee")), text(0xA437, "Ann\tLee   ")}),
         {{'O', "Photographer: Ann_Lee"}, {'C', "Photographer Name: Ann_Lee"}}},
        {"photographer read first", all({in0(text(0xA437, "Ann Lee")), text(0x013B, "Ann Lee")}),
         {{'C', "Photographer Name: Ann Lee"}, {'O', "Photographer: Ann Lee"}}},
        {"different", all({in0(text(0x013B, "Ann Lee")), text(0xA437, "Bo Chan")}),
         {{'C', "Photographer: Ann Lee"}, {'C', "Photographer Name: Bo Chan"}}},
        {"case counts", all({in0(text(0x013B, "Ann Lee")), text(0xA437, "ann lee")}),
         {{'C', "Photographer: Ann Lee"}, {'C', "Photographer Name: ann lee"}}},
        {"no artist", text(0xA437, "Ann Lee"), {{'C', "Photographer Name: Ann Lee"}}},
        {"both blank", all({in0(text(0x013B, "  ")), text(0xA437, " ")}),
         {{'O', "Photographer: "}, {'O', "Photographer Name: "}}},
    });
}

TEST(InterpComposite, KindAndSourceImages) {
    runcases({
        {"not a composite", shrt(0xA460, 1), {{'O', "Composite Image: Not a Composite Image"}}},
        {"unknown", shrt(0xA460, 0), {{'O', "Composite Image: Unknown"}}},
        {"general", shrt(0xA460, 2), {{'I', "Composite Image: General Composite Image"}}},
        {"while shooting", shrt(0xA460, 3), {{'I', "Composite Image: Composite Image Captured While Shooting"}}},
        {"unlisted", shrt(0xA460, 9), {{'I', "Composite Image: Unknown"}}},
        {"used of source", [](Tiff &t, int e) { t.shorts(e, 0xA461, {5, 3}); },
         {{'O', "Source Images Used: 3 of 5"}}},
        {"largest", [](Tiff &t, int e) { t.shorts(e, 0xA461, {65535, 65535}); },
         {{'O', "Source Images Used: 65535 of 65535"}}},
        {"one number", shrt(0xA461, 5), {{'O', "Source Images Used: 5"}},
         {"field count mismatch (SourceImageNumberOfCompositeImage)"}},
        {"three numbers", [](Tiff &t, int e) { t.shorts(e, 0xA461, {5, 3, 1}); },
         {{'O', "Source Images Used: 5, 3, 1"}}, {"field count mismatch (SourceImageNumberOfCompositeImage)"}},
    });
}

// The exposure-times record in the picture's byte order: seven rationals,
// two SHORTs, then one rational per source image.
fx::Bytes exposurerecord(const Tiff &t, const std::vector<Rat> &rationals, uint16_t sequences,
                         uint16_t images, size_t trailing) {
    fx::Bytes b;
    auto put = [&](const fx::Bytes &v) { b.insert(b.end(), v.begin(), v.end()); };
    for (const Rat &r : rationals) {
        put(t.u32(r.n));
        put(t.u32(r.d));
    }
    put(t.u16(sequences));
    put(t.u16(images));
    for (size_t i = 0; i < trailing; i++) {
        put(t.u32(1));
        put(t.u32(100));
    }
    return b;
}

Fill exposures(const std::vector<Rat> &rationals, uint16_t sequences, uint16_t images,
               size_t trailing) {
    return [=](Tiff &t, int e) {
        t.undefined(e, 0xA462, exposurerecord(t, rationals, sequences, images, trailing));
    };
}

TEST(InterpComposite, SourceExposureTimes) {
    const std::vector<Rat> seven = {{10, 1}, {3, 2}, {1, 2}, {1, 4}, {1, 8}, {1, 4}, {1, 8}};
    std::vector<Rat> widest = seven;
    widest[0] = widest[2] = {2147483647, 1};
    runcases({
        {"record alone", exposures(seven, 2, 3, 0),
         {{'O', "Source Exposure Times: 10 sec period, 1/2 sec used, 2 x 3 images"}}},
        {"with the source images", exposures(seven, 2, 3, 6),
         {{'O', "Source Exposure Times: 10 sec period, 1/2 sec used, 2 x 3 images"}}},
        {"over zero", exposures({{5, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, 1, 1, 0),
         {{'O', "Source Exposure Times: Infinite sec period, 0 sec used, 1 x 1 images"}}},
        // 64 characters: the last one is cut.
        {"cut at 63 characters", exposures(widest, 65535, 65535, 0),
         {{'O', "Source Exposure Times: 2147483647 sec period, 2147483647 sec used, 65535 x 65535 image"}}},
    });
}

TEST(InterpComposite, ShortExposureRecordIsUnsupported) {
    const std::vector<Rat> seven = {{10, 1}, {3, 2}, {1, 2}, {1, 4}, {1, 8}, {1, 4}, {1, 8}};
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Tiff t(big);
        int e = t.addifd();
        t.pointer(0, 0x8769, e);
        fx::Bytes rec = exposurerecord(t, seven, 2, 3, 0);
        rec.pop_back();  // 59 bytes
        t.undefined(e, 0xA462, rec);
        fx::Parsed r = fx::parse(t);
        const proprec *p = r.find(tags, 0xA462);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->text);
        EXPECT_EQ(p->level, LEVEL_UNKNOWN);
        EXPECT_EQ(r.err, "");
    }
    // A record whose count claims more than the data holds is not read.
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Tiff t(big);
        int e = t.addifd();
        t.pointer(0, 0x8769, e);
        fx::Bytes rec = exposurerecord(t, seven, 2, 3, 0);
        fx::Bytes block = fx::exif(t.undefined(e, 0xA462, rec));
        block.resize(6 + t.valueoffset(e, 0xA462) + 59);
        fx::Parsed r = fx::parse(block);
        const proprec *p = r.find(tags, 0xA462);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->text);
        EXPECT_EQ(p->level, LEVEL_UNKNOWN);
    }
}

TEST(InterpGamma, RationalOrUnknown) {
    runcases({
        {"2.2", rat(0xA500, 22, 10), {{'O', "Gamma Coefficient: 2.2"}}},
        {"1", rat(0xA500, 1, 1), {{'O', "Gamma Coefficient: 1"}}},
        {"0/0", rat(0xA500, 0, 0), {{'O', "Gamma Coefficient: Unknown"}}},
        {"5/0", rat(0xA500, 5, 0), {{'O', "Gamma Coefficient: Unknown"}}},
    });
}

// The five Windows tags, each one in IFD0 where Windows writes them.
TEST(InterpWindows, TextsInTheirSections) {
    const std::string don("D\0o\0n\0\0\0", 8);
    runcases({
        {"author", in0(bytes(0x9C9D, don)), {{'C', "Author (Windows): Don"}}},
        {"all five",
         in0(all({bytes(0x9C9B, don), bytes(0x9C9C, don), bytes(0x9C9D, don), bytes(0x9C9E, don),
                  bytes(0x9C9F, don)})),
         {{'I', "Title (Windows): Don"},
          {'I', "Comment (Windows): Don"},
          {'C', "Author (Windows): Don"},
          {'I', "Keywords (Windows): Don"},
          {'I', "Subject (Windows): Don"}}},
        {"empty title", in0(bytes(0x9C9B, std::string(2, '\0'))), {{'O', "Title (Windows): "}}},
        {"odd count", in0(bytes(0x9C9D, std::string("D\0o\0n\0X", 7))), {{'C', "Author (Windows): Don"}}},
        {"as UNDEFINED", [](Tiff &t, int) { t.undefined(0, 0x9C9D, {'D', 0, 'o', 0}); },
         {{'C', "Author (Windows): Do"}}, {"field type mismatch (XPAuthor)"}},
        {"as SHORTs keep their numbers", [](Tiff &t, int) { t.shorts(0, 0x9C9D, {68, 111, 110}); },
         {{'C', "Author (Windows): 68, 111, 110"}}, {"field type mismatch (XPAuthor)"}},
    });
    // A character outside ASCII, in each locale's encoding.
    const std::string smile("\x3D\xD8\x00\xDE", 4), acute("J\0\xE9\0", 4);
    runcases({{"C locale", in0(all({bytes(0x9C9B, smile), bytes(0x9C9D, acute)})),
               {{'I', "Title (Windows): ?"}, {'C', "Author (Windows): J\xE9"}}}});
    runcases({{"UTF-8 locale", in0(all({bytes(0x9C9B, smile), bytes(0x9C9D, acute)})),
               {{'I', "Title (Windows): \xF0\x9F\x98\x80"}, {'C', "Author (Windows): J\xC3\xA9"}}}},
             {"-a", "-u"}, {"LC_ALL=C.UTF-8"});
}

// The decoding itself, in both byte orders (the units are little-endian in
// both) and both output encodings.
TEST(InterpWindows, Ucs2Decoding) {
    struct Case {
        const char *what;
        std::string stored;
        std::string utf8, latin1;
        uint16_t level = LEVEL_CAMERA;
    };
    const std::vector<Case> cases = {
        {"terminated", std::string("D\0o\0n\0\0\0", 8), "Don", "Don"},
        {"no terminator", std::string("D\0o\0n\0", 6), "Don", "Don"},
        {"odd count, no terminator", std::string("D\0o\0n\0X", 7), "Don", "Don"},
        {"stops at the first unit 0", std::string("D\0\0\0n\0", 6), "D", "D"},
        {"inline", std::string("H\0i\0", 4), "Hi", "Hi"},
        {"inline, odd", std::string("H\0i", 3), "H", "H"},
        {"two NULs", std::string(2, '\0'), "", "", LEVEL_VERBOSE},
        {"a lone byte", "A", "", "", LEVEL_VERBOSE},
        {"no bytes", "", "", "", LEVEL_VERBOSE},
        {"Latin-1 letter", std::string("\xE9\0", 2), "\xC3\xA9", "\xE9"},
        {"euro sign", std::string("\xAC\x20", 2), "\xE2\x82\xAC", "?"},
        {"surrogate pair", std::string("\x3D\xD8\x00\xDE\0\0", 6), "\xF0\x9F\x98\x80", "?"},
        {"lone high surrogate", std::string("\x3D\xD8" "A\0", 4), "?A", "?A"},
        {"lone low surrogate", std::string("\x00\xDE" "A\0", 4), "?A", "?A"},
        {"high surrogate last", std::string("A\0\x3D\xD8", 4), "A?", "A?"},
        {"pair cut by the odd byte", std::string("A\0\x3D\xD8\x00", 5), "A?", "A?"},
        {"control characters", std::string("A\0\t\0B\0\x1F\0", 8), "A_B_", "A_B_"},
        {"trailing blanks cut", std::string("A\0 \0 \0", 6), "A", "A"},
        {"leading blanks stay", std::string(" \0A\0", 4), " A", " A"},
        {"blanks only", std::string(" \0 \0 \0", 6), "", "", LEVEL_VERBOSE},
        {"control only", std::string("\x01\0", 2), "_", "_", LEVEL_VERBOSE},
    };
    for (bool big : {false, true})
        for (int utf8 : {1, 0})
            for (const Case &c : cases) {
                SCOPED_TRACE(testing::Message() << c.what << (big ? " MM" : " II")
                                                << (utf8 ? " UTF-8" : " Latin-1"));
                Tiff t(big);
                t.bytes(0, 0x9C9D, fx::Bytes(c.stored.begin(), c.stored.end()));
                setutf8output(utf8);
                fx::Parsed r = fx::parse(t);
                setutf8output(-1);
                const proprec *p = r.find(tags, 0x9C9D);
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(p->text, utf8 ? c.utf8 : c.latin1);
                EXPECT_EQ(p->level, c.level);
                EXPECT_EQ(r.err, "");
            }
}

TEST(InterpWindows, ValueOutsideTheDataHasNoText) {
    for (bool big : {false, true})
        for (uint32_t back : {4u, 9u, 0u}) {
            SCOPED_TRACE(std::string(big ? "MM" : "II") + " back " + std::to_string(back));
            auto make = [&](uint32_t field) {
                Tiff t(big);
                t.rawentry(0, 0x9C9D, 1, 10, field);
                return t;
            };
            const uint32_t len = static_cast<uint32_t>(make(0).build().size());
            fx::Parsed r = fx::parse(make(back ? len - back : 0xFFFFFFFC));
            const proprec *p = r.find(tags, 0x9C9D);
            ASSERT_NE(p, nullptr);
            EXPECT_FALSE(p->text);
            EXPECT_EQ(r.err, "");
        }
}

// Every later tag in one picture, cut and flipped after IFD0's entries:
// no read outside the data, and no message but the core's.
TEST(InterpLater, DamagedValuesStayInsideTheData) {
    using namespace std::string_literals;
    const std::vector<Rat> seven = {{10, 1}, {3, 2}, {1, 2}, {1, 4}, {1, 8}, {1, 4}, {1, 8}};
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Tiff t(big);
        int e = t.addifd();
        int g = t.addifd();
        t.asciiraw(0, 0x8298, "Jane Doe\0Ed Smith\0"s);
        t.ascii(0, 0x013B, "Ann Lee");
        t.bytes(0, 0x9C9B, {'T', 0, 'i', 0, 't', 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0});
        t.bytes(0, 0x9C9D, {'D', 0, 'o', 0, 'n', 0});
        t.pointer(0, 0x8769, e);
        t.pointer(0, 0x8825, g);
        t.shorts(e, 0x8830, {2});
        t.longs(e, 0x8832, {400});
        t.ascii(e, 0x9010, "+09:00");
        t.srationals(e, 0x9400, {{-55, 10}});
        t.rationals(e, 0x9401, {{455, 10}});
        t.srationals(e, 0x9403, {{-12, 10}});
        t.srationals(e, 0x9405, {{125, 10}});
        t.ascii(e, 0xA431, "0123456");
        t.rationals(e, 0xA432, {{18, 1}, {55, 1}, {35, 10}, {56, 10}});
        t.ascii(e, 0xA434, "Zoom 18-55");
        t.ascii(e, 0xA437, "Ann Lee");
        t.shorts(e, 0xA460, {3});
        t.shorts(e, 0xA461, {5, 3});
        t.undefined(e, 0xA462, exposurerecord(t, seven, 2, 3, 3));
        t.rationals(e, 0xA500, {{22, 10}});
        t.rationals(g, 0x1F, {{165, 1}});
        const fx::Bytes block = fx::exif(t);
        fx::Parsed whole = fx::parse(block);
        ASSERT_EQ(whole.err, "");
        ASSERT_NE(whole.find(tags, 0xA462), nullptr);
        EXPECT_TRUE(whole.find(tags, 0xA462)->text);
        const size_t from = 6 + t.ifdoffset(0) + 2 + 12 * 6 + 4;  // six entries
        fx::expectdamagesurvived(
            block, from, block.size(),
            std::regex("t: (field (type|count) mismatch|unknown TIFF field type; discarding|"
                       "invalid Exif format: IFD length mismatch|IFD tag refers to itself) \\(.*\\)"));
    }
}

// The pictures whose listing the later tags changed.
TEST(InterpCorpus, LaterTagsInRealPictures) {
    namespace fs = std::filesystem;
    fs::path root(SHOT_CORPUS_DIR);
    if (!fs::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
    struct Expect {
        const char *file;
        std::vector<Line> lines;  // each must be listed by -a -u
    };
    const std::vector<Expect> expects = {
        {"fuji/FujiTagsDRangeAutoRating1.jpg",
         {{'C', "Lens Make: FUJIFILM"},
          {'C', "Lens Model: XF50mmF2 R WR"},
          {'C', "Lens Focal and Aperture Range: 50.0 mm; f/2.0"},
          {'O', "Sensitivity Type: Standard Output Sensitivity"}}},
        {"fuji/fujifilm_x_a5.jpg", {{'C', "Lens Serial Number: 8cA03605"}}},
        {"other/Apple.jpg",
         {{'C', "Lens Make: Apple"},
          {'C', "Lens Model: iPhone 7 back camera 3.99mm f/1.8"},
          {'C', "Lens Focal and Aperture Range: 4.0 mm; f/1.8"},
          {'O', "Horizontal Positioning Error: 165.00 m"}}},
        {"canon/canon_hdr_NO.jpg",
         {{'O', "Sensitivity Type: Standard Output Sensitivity and Recommended Exposure Index"},
          {'O', "Camera Owner: "}}},
        {"damaged/misplaced-exif.jpg",
         {{'I', "Image Created Time Zone: +00:00"}, {'O', "Title (Windows): "}}},
        {"olympus/Issue 339.jpg", {{'C', "Author (Windows): Donlimbo"}}},
        {"pentax/Pentax_K10D.jpg",
         {{'C', "Author (Windows): www.laitche.com"},
          {'C', "Copyright: Laitche (This file is in the public domain.)"}}},
        {"nikon/32-lens_data.jpeg", {{'C', "Copyright: Ilya Kurikhin"}}},
        {"gps/GPS.jpg", {{'C', "Copyright: ian Britton - FreeFoto.com"}}},
        {"other/Ricoh.jpg", {{'C', "Copyright: (C) by Caplio RR1 User"}}},
        {"gps/45-gps_ifd.jpg", {{'C', "Copyright: TM&Copyright (C) 2010 Sony Computer Entertainment Inc."}}},
        {"damaged/30-type_error.jpg", {{'C', "Copyright: Francisco Gonzalez"}}},
        {"other/Samsung_Digimax_i50_MP3.jpg", {{'C', "Copyright: COPYRIGHT, 2005"}}},
        {"nikon/Nikon D1X.jpg", {{'C', "Copyright: Copyright,"}}},
        {"nikon/NikonD70.jpg", {{'O', "Gamma Coefficient: 2.2"}}},
        {"nikon/87_OSError.jpg",
         {{'O', "Gamma Coefficient: 2.2"}, {'C', "Lens Model: 18.0-70.0 mm f/3.5-4.5"}}},
        {"pentax/pentax-istDS.jpg", {{'O', "Gamma Coefficient: 2.2"}}},
        {"sigma/Sigma DP1.jpg", {{'O', "Gamma Coefficient: Unknown"}}},
    };
    int files = 0;
    for (const Expect &x : expects) {
        const fs::path file = root / x.file;
        if (!fs::exists(file)) continue;
        SCOPED_TRACE(x.file);
        files++;
        fx::RunResult r = fx::run(SHOTINFO_BIN, {"-a", "-u", file.string()});
        EXPECT_EQ(r.status, 0);
        const std::vector<Line> lines = parselisting(r.out);
        // Each line once, in its section and in no other.
        for (const Line &want : x.lines) {
            EXPECT_EQ(std::count(lines.begin(), lines.end(), want), 1) << "no " << want;
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [&](const Line &l) { return l.text == want.text; }),
                      1)
                << want;
        }
        // None of the later tags brings a warning.
        for (const std::string &msg : splitlines(r.err))
            for (const char *name :
                 {"SensitivityType", "StandardOutputSensitivity", "RecommendedExposureIndex",
                  "ISOSpeed", "OffsetTime", "OffsetTimeOriginal", "OffsetTimeDigitized", "XPTitle",
                  "XPComment", "XPAuthor", "XPKeywords", "XPSubject", "CameraOwnerName",
                  "BodySerialNumber", "LensSpecification", "LensMake", "LensModel",
                  "LensSerialNumber", "Photographer", "CompositeImage", "Copyright",
                  "GammaCoefficient", "GPSHPositioningError"})
                EXPECT_EQ(msg.find(std::string("(") + name + ")"), std::string::npos) << msg;
    }
    if (files == 0) GTEST_SKIP() << "none of the pictures in " << root;
}

TEST(InterpCorpus, ExposureValuesReadAsExposures) {
    namespace fs = std::filesystem;
    fs::path root(SHOT_CORPUS_DIR);
    if (!fs::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
    // Covers a fraction, a whole number or one decimal, and Infinite, with the unit always
    // required. It describes the form alone; whether a value is right is checked by the built
    // pictures above.
    const std::regex exposure("Exposure Time: ([0-9]+/[0-9]+|[0-9]+(\\.[0-9])?|Infinite) sec");
    // The Minolta camera settings hold an exposure time of the same label,
    // without a unit, among the other properties.
    const std::regex settingexposure("Exposure Time: (1/[0-9]+|[0-9]+\\.[0-9])");
    // One decimal is required after the point, or the word without a prefix.
    const std::regex fnumber("F-Number: (f/[0-9]+\\.[0-9]|Infinite)");
    // A shutter speed that does not fit an int keeps its fraction.
    const std::regex shutter("Shutter Speed: (1/[0-9]+ sec|[0-9]+ sec|-?[0-9]+(\\.[0-9])?|-?[0-9]+/[0-9]+|Infinite)");
    // "f/inf" is accepted since the power of a huge stored value can exceed what a floating-point
    // number holds.
    const std::regex aperture("(Maximum )?Lens Aperture: (f/[0-9]+\\.[0-9]|f/inf|Infinite)");
    int files = 0;
    for (const auto &dir : fs::directory_iterator(root)) {
        // Damaged pictures need not give readable values, so their folder is left out. Files
        // directly under the root are passed over too.
        if (!dir.is_directory() || dir.path().filename() == "damaged") continue;
        for (const auto &f : fs::directory_iterator(dir.path())) {
            if (f.path().extension() != ".jpg") continue;
            SCOPED_TRACE(f.path().string());
            files++;
            // Needs -a, since superseded shutter speeds and thumbnail values are in the other
            // section.
            fx::RunResult r = fx::run(SHOTINFO_BIN, {"-a", f.path().string()});
            // A status from 128 up is taken as death by a signal. Smaller ones are accepted, as a
            // real picture may have faults of its own.
            EXPECT_LT(r.status, 128) << "crashed";
            for (const Line &l : parselisting(r.out)) {
                const std::string &s = l.text;
                if (s.rfind("Exposure Time: ", 0) == 0) {
                    // The form without a unit is allowed in the other section only. In the image
                    // section a missing " sec" would mean that the exposure rule did not run.
                    EXPECT_TRUE(std::regex_match(s, exposure) ||
                                (l.sec == 'O' && std::regex_match(s, settingexposure)))
                        << l;
                } else if (s.rfind("F-Number: ", 0) == 0) {
                    EXPECT_TRUE(std::regex_match(s, fnumber)) << s;
                } else if (s.rfind("Shutter Speed: ", 0) == 0) {
                    EXPECT_TRUE(std::regex_match(s, shutter)) << s;
                } else if (s.find("Lens Aperture: ") != std::string::npos) {
                    // The label is searched anywhere in the line and not at its start, so that
                    // Maximum Lens Aperture is checked by the same pattern.
                    EXPECT_TRUE(std::regex_match(s, aperture)) << s;
                }
            }
        }
    }
    // Placed after the loops: an existing folder without pictures is reported as skipped and not
    // as passed.
    if (files == 0) GTEST_SKIP() << "no pictures in " << root;
}

}  // namespace
