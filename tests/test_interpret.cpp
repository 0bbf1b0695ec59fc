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
#include "listing.h"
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
Shot shoot(bool big, const Fill &fill, std::vector<std::string> opts = {"-a", "-u"}) {
    Tiff t(big);
    int exififd = t.addifd();
    // Runs before the pointer is added, so entries that in0 puts into IFD0 stand in front of the
    // pointer there.
    fill(t, exififd);
    t.pointer(0, 0x8769, exififd);
    fx::TempDir dir;
    opts.push_back(dir.write("shot.jpg", fx::jpeg(t)));
    fx::RunResult r = fx::run(SHOTINFO_BIN, opts);
    Shot s{parselisting(r.out), r.err, r.status};
    // The value is the offset the fixture gave the Exif IFD, which changes with the content of the
    // picture.
    Line ptr{'O', "Exif IFD Pointer: " + std::to_string(t.ifdoffset(exififd))};
    // The pointer belongs to the other properties, which the default selection leaves out. Without
    // -a it is therefore neither expected nor removed.
    bool withverbose = std::find(opts.begin(), opts.end(), "-a") != opts.end();
    auto it = std::find(s.lines.begin(), s.lines.end(), ptr);
    if (withverbose) {
        EXPECT_NE(it, s.lines.end()) << "no " << ptr;
        // EXPECT_NE does not stop the function, and erasing end() would be undefined.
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
void runcases(const std::vector<Case> &cases, std::vector<std::string> opts = {"-a", "-u"}) {
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(c.what + (big ? " (MM)" : " (II)"));
            Shot s = shoot(big, c.fill, opts);
            // A copy, as the case is const and is used again for the other byte order.
            std::vector<Line> want = c.want;
            // Stable, so lines of one section keep the order in which the case lists them, while
            // the sections move to the order shotinfo prints.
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
    // One row per tag: its type (5 is RATIONAL, 10 is SRATIONAL), the section it is printed in and
    // its label.
    struct Rule {
        uint16_t tag, type;
        char sec;
        const char *label;
    };
    // The sections are those for a value that has not been read. The zoom ratio is therefore in
    // the image section, as neither 0 nor 1 was found.
    const Rule rules[] = {
        {0x011A, 5, 'I', "Horizontal Resolution"}, {0xA20E, 5, 'O', "Focal Plane Horiz Resolution"},
        {0x829A, 5, 'I', "Exposure Time"},         {0x829D, 5, 'I', "F-Number"},
        {0x9201, 10, 'I', "Shutter Speed"},        {0x9202, 5, 'I', "Lens Aperture"},
        {0x9203, 10, 'I', "Brightness"},           {0x9204, 10, 'I', "Exposure Bias"},
        {0x9205, 5, 'C', "Maximum Lens Aperture"}, {0x9206, 5, 'I', "Subject Distance"},
        {0x920A, 5, 'I', "Focal Length"},          {0xA404, 5, 'I', "Digital Zoom Ratio"},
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
                    // Both units are present, this one and the focal-plane unit below, so a
                    // missing unit cannot be the reason why a resolution stays unformatted.
                    t.shorts(0, 0x0128, {2});
                    t.pointer(0, 0x8769, e);
                    t.shorts(e, 0xA210, {3});
                    // Writes the offset as given. A count of 1 keeps type and count valid, which
                    // leaves the position as the one thing wrong.
                    t.rawentry(e, rule.tag, rule.type, 1, field);
                    return t;
                };
                uint32_t len = static_cast<uint32_t>(make(0).build().size());
                // Four bytes before the end just the numerator fits, and with seven a single byte
                // is missing. 0xFFFFFFFC + 8 wraps to 4 in 32 bits and would pass a check that
                // adds without care for overflow.
                uint32_t field = back ? len - back : 0xFFFFFFFC;  // 0: wraps past 2^32
                Tiff t = make(field);
                fx::TempDir dir;
                fx::RunResult r = fx::run(SHOTINFO_BIN, {"-a", "-u", dir.write("o.jpg", fx::jpeg(t))});
                std::vector<Line> lines = parselisting(r.out);
                // The offset is printed as a signed number, so the wrapping case shows -4. A rule
                // that still ran would add a unit or prefix and the line would not match.
                Line want{rule.sec, std::string(rule.label) + ": " +
                                        std::to_string(static_cast<int32_t>(field))};
                // Counts this one line and leaves the others aside, as units and pointer are
                // printed too and are covered elsewhere. Exactly one also rules out a second copy.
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
