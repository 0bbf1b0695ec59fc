// Maker fields that record what a standard tag records: through shotinfo's
// listing, the standard line moves to the other properties when the maker's
// field says something, and stays where it was when the field is blank or,
// for lens types, its code is not listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exif.h"
#include "fixture.h"
#include "makertest.h"

namespace {

using fx::Bytes;
using fx::Note;

// The standard tags the makers supersede: the section and text of each in
// the listing; the text tags store that text, the others a SHORT.
struct Standard {
    uint16_t tag;
    char sec;
    const char *label, *text;
    int number = -1;
    fx::Line line(char section) const { return {section, std::string(label) + ": " + text}; }
};
constexpr uint16_t kLensSpec = 0xA432;
constexpr Standard kStandards[] = {
    {0xA430, 'C', "Camera Owner", "J. Doe"},
    {0xA431, 'C', "Camera Serial Number", "7654321"},
    {kLensSpec, 'C', "Lens Focal and Aperture Range", "18.0 - 55.0 mm; f/3.5 - f/5.6"},
    {0xA434, 'C', "Lens Model", "Some Zoom 18-55mm"},
    {0xA435, 'C', "Lens Serial Number", "L0042"},
    {0xA439, 'C', "Camera Firmware", "Ver 9.99"},
    {0x8827, 'I', "ISO Speed Rating", "100", 100},
    {0x9207, 'I', "Metering Mode", "Center Weighted Average", 2},
    {0xA403, 'I', "White Balance", "Auto", 0},
    {0xA408, 'I', "Contrast", "Normal", 0},
    {0xA409, 'I', "Saturation", "Normal", 0},
    {0xA40A, 'I', "Sharpness", "Normal", 0},
};

const Standard &standard(uint16_t tag) {
    return *std::find_if(std::begin(kStandards), std::end(kStandards),
                         [tag](const Standard &s) { return s.tag == tag; });
}

// The standard tag in IFD0 or in the Exif IFD.
void addstandard(fx::Tiff &t, int ifd, uint16_t tag) {
    const Standard &s = standard(tag);
    if (tag == kLensSpec)
        t.rationals(ifd, tag, {{18, 1}, {55, 1}, {35, 10}, {56, 10}});
    else if (s.number >= 0)
        t.shorts(ifd, tag, {static_cast<uint16_t>(s.number)});
    else
        t.ascii(ifd, tag, s.text);
}

// The maker notes, each in its own layout, in either byte order.
struct Maker {
    const char *make, *model;
    Note (*note)(bool big);
};

// The Olympus fields go into the Equipment and Camera Settings sub-IFDs,
// IFDs 1 and 2 of the note.
constexpr int kEquip = 1, kCamset = 2;

const Maker kCanon = {"Canon", "Canon EOS 6D", [](bool big) { return Note(big); }};
const Maker kNikon = {"NIKON CORPORATION", "NIKON D300", [](bool big) {
                          Note n(big);
                          n.lead(Bytes{'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0}).tiffheader();
                          return n;
                      }};
const Maker kOlympus = {"OLYMPUS IMAGING CORP.", "E-420", [](bool big) {
                            Note n(big, Note::Base::Note);
                            n.lead("OLYMPUS\0").lead(big ? "MM" : "II").lead(Bytes{3, 0});
                            n.addifd();
                            n.addifd();
                            n.pointer(0, 0x2010, kEquip).pointer(0, 0x2020, kCamset);
                            return n;
                        }};
const Maker kPentax = {"PENTAX Corporation", "PENTAX K10D", [](bool big) {
                           Note n(big);
                           n.lead(Bytes{'A', 'O', 'C', 0}).lead(big ? "MM" : "II");
                           return n;
                       }};
const Maker kPanasonic = {"Panasonic", "DMC-GH1", [](bool big) {
                              Note n(big);
                              n.lead("Panasonic\0\0\0");
                              return n;
                          }};
const Maker kLeicaT = {"LEICA CAMERA AG", "LEICA T (Typ 701)", [](bool big) {
                           Note n(big, Note::Base::Note);
                           n.lead("LEICA\0\x06\0");
                           return n;
                       }};
const Maker kSigma = {"SIGMA", "SIGMA SD10", [](bool big) {
                          Note n(big);
                          n.lead(Bytes{'S', 'I', 'G', 'M', 'A', 0, 0, 0, 0x01, 0x00});
                          return n;
                      }};
const Maker kSanyo = {"SANYO Electric Co.,Ltd.", "SR6", [](bool big) {
                          Note n(big);
                          n.lead("SANYO\0\1\0");
                          return n;
                      }};

// One maker field: it is stored saying something, or saying nothing (a
// blank text, a lens code no row lists, a value without a reading).
struct Field {
    const char *what;
    const Maker *maker;
    void (*store)(Note &n, bool says);
    uint16_t standard;
    fx::Line shown;      // the maker's line when the field says something
    const char *quiet;   // what saying nothing is, or null when it always says
};

const Field kFields[] = {
    {"Canon owner", &kCanon,
     [](Note &n, bool says) { n.ascii(0, 0x0009, says ? "A. Smith" : "   "); }, 0xA430,
     {'C', "Owner Name: A. Smith"}, "blank"},
    {"Canon serial", &kCanon, [](Note &n, bool) { n.longs(0, 0x000C, {1234567}); }, 0xA431,
     {'C', "Serial Number: 0001234567"}, nullptr},
    {"Canon lens model", &kCanon,
     [](Note &n, bool says) { n.ascii(0, 0x0095, says ? "EF35mm f/2 IS USM" : ""); }, 0xA434,
     {'C', "Lens Model: EF35mm f/2 IS USM"}, "blank"},
    {"Canon lens serial", &kCanon,
     [](Note &n, bool says) {
         n.undefined(0, 0x4019, says ? Bytes{0, 0, 0, 0x13, 0xE8, 0, 0, 0} : Bytes(8, 0));
     },
     0xA435, {'C', "Lens Serial Number: 00000013e8"}, "all zero"},
    {"Canon firmware", &kCanon,
     [](Note &n, bool says) { n.ascii(0, 0x0007, says ? "Firmware Version 1.00" : " \t"); },
     0xA439, {'C', "Firmware Version: Firmware Version 1.00"}, "blank"},
    {"Nikon serial 0x001D", &kNikon,
     [](Note &n, bool says) { n.ascii(0, 0x001D, says ? "3105364" : "    "); }, 0xA431,
     {'C', "Serial Number: 3105364"}, "blank"},
    {"Nikon serial 0x00A0", &kNikon,
     [](Note &n, bool says) { n.ascii(0, 0x00A0, says ? "NO= 3105364" : "NO=     "); }, 0xA431,
     {'C', "Serial Number: 3105364"}, "blank"},
    // An element over a zero denominator reads "n/a", which hides nothing.
    {"Nikon lens range", &kNikon,
     [](Note &n, bool says) {
         const fx::Rat atlongest = says ? fx::Rat{45, 10} : fx::Rat{1, 0};
         n.rationals(0, 0x0084, {{180, 10}, {700, 10}, {35, 10}, atlongest});
     },
     0xA432, {'I', "Lens Range: 18.0 - 70.0 mm; f/3.5 - f/4.5"}, "n/a"},
    {"Olympus serial", &kOlympus,
     [](Note &n, bool says) { n.ascii(kEquip, 0x0101, says ? "G21656736" : "  "); }, 0xA431,
     {'C', "Serial Number: G21656736"}, "blank"},
    {"Olympus body firmware", &kOlympus,
     [](Note &n, bool) { n.longs(kEquip, 0x0104, {0x1102}); }, 0xA439,
     {'C', "Body Firmware Version: 1.102"}, nullptr},
    {"Olympus lens type", &kOlympus,
     [](Note &n, bool says) {
         n.bytes(kEquip, 0x0201, says ? Bytes{0, 0, 0x23, 0, 1, 0} : Bytes{2, 0, 0x10, 0x01, 0, 0});
     },
     0xA434, {'C', "Lens Type: Olympus Zuiko Digital ED 14-42mm F3.5-5.6"}, "unlisted"},
    {"Olympus lens serial", &kOlympus,
     [](Note &n, bool says) { n.ascii(kEquip, 0x0202, says ? "213022539" : ""); }, 0xA435,
     {'C', "Lens Serial Number: 213022539"}, "blank"},
    {"Olympus lens model", &kOlympus,
     [](Note &n, bool says) { n.ascii(kEquip, 0x0203, says ? "OLYMPUS 14-42mm Lens" : " "); },
     0xA434, {'C', "Lens Model: OLYMPUS 14-42mm Lens"}, "blank"},
    {"Olympus metering", &kOlympus, [](Note &n, bool) { n.shorts(kCamset, 0x0202, {5}); },
     0x9207, {'I', "Metering Mode: ESP"}, nullptr},
    {"Olympus white balance", &kOlympus, [](Note &n, bool) { n.shorts(kCamset, 0x0500, {18}); },
     0xA403, {'I', "White Balance: 5300K (Fine Weather)"}, nullptr},
    {"Pentax ISO", &kPentax, [](Note &n, bool) { n.shorts(0, 0x0014, {9}); }, 0x8827,
     {'I', "ISO Speed: 200"}, nullptr},
    {"Pentax metering", &kPentax, [](Note &n, bool) { n.shorts(0, 0x0017, {2}); }, 0x9207,
     {'I', "Metering Mode: Spot"}, nullptr},
    {"Pentax white balance", &kPentax, [](Note &n, bool) { n.shorts(0, 0x0019, {4}); }, 0xA403,
     {'I', "White Balance: Tungsten"}, nullptr},
    {"Pentax saturation", &kPentax, [](Note &n, bool) { n.shorts(0, 0x001F, {2, 0}); }, 0xA409,
     {'I', "Saturation: Hard"}, nullptr},
    {"Pentax contrast", &kPentax, [](Note &n, bool) { n.shorts(0, 0x0020, {2, 0}); }, 0xA408,
     {'I', "Contrast: Hard"}, nullptr},
    {"Pentax sharpness", &kPentax, [](Note &n, bool) { n.shorts(0, 0x0021, {2, 0}); }, 0xA40A,
     {'I', "Sharpness: Hard"}, nullptr},
    {"Pentax serial", &kPentax,
     [](Note &n, bool says) { n.ascii(0, 0x0229, says ? "4012345" : "   "); }, 0xA431,
     {'C', "Serial Number: 4012345"}, "blank"},
    {"Pentax lens type", &kPentax,
     [](Note &n, bool says) { n.bytes(0, 0x003F, says ? Bytes{4, 252} : Bytes{9, 9}); }, 0xA434,
     {'C', "Lens Type: smc PENTAX-DA 18-55mm F3.5-5.6 AL"}, "unlisted"},
    {"Panasonic lens type", &kPanasonic,
     [](Note &n, bool says) { n.ascii(0, 0x0051, says ? "LUMIX G VARIO 14-45/F3.5-5.6" : ""); },
     0xA434, {'C', "Lens Type: LUMIX G VARIO 14-45/F3.5-5.6"}, "blank"},
    {"Panasonic lens serial", &kPanasonic,
     [](Note &n, bool says) { n.ascii(0, 0x0052, says ? "08JG1234" : "  "); }, 0xA435,
     {'C', "Lens Serial Number: 08JG1234"}, "blank"},
    {"Leica T lens type", &kLeicaT,
     [](Note &n, bool says) { n.ascii(0, 0x0303, says ? "Summicron-T 1:2/23 ASPH." : "  "); },
     0xA434, {'C', "Lens Type: Summicron-T 1:2/23 ASPH."}, "blank"},
    {"Sigma serial", &kSigma,
     [](Note &n, bool says) { n.ascii(0, 0x0002, says ? "02000019" : " "); }, 0xA431,
     {'C', "Serial Number: 02000019"}, "blank"},
    {"Sigma firmware", &kSigma,
     [](Note &n, bool says) { n.ascii(0, 0x0017, says ? "1.04" : ""); }, 0xA439,
     {'C', "Firmware Version: 1.04"}, "blank"},
    {"Sanyo firmware", &kSanyo,
     [](Note &n, bool says) { n.ascii(0, 0x0207, says ? "V06P-74" : "    "); }, 0xA439,
     {'I', "Firmware Version: V06P-74"}, "blank"},
};

fx::Tiff picture(const Field &f, bool big, bool says, int ifd) {
    Note n = f.maker->note(big);
    f.store(n, says);
    fx::Tiff t = fx::makerpicture(big, f.maker->make, f.maker->model, n);
    addstandard(t, ifd, f.standard);
    return t;
}

bool has(const fx::Shown &s, const fx::Line &line) {
    return std::find(s.lines.begin(), s.lines.end(), line) != s.lines.end();
}

// The listing of the field's picture, the field saying something or not
// and the standard tag in that IFD.
void expectlines(const Field &f, bool big, bool says, int ifd) {
    SCOPED_TRACE(testing::Message() << f.what << (big ? ", MM" : ", II") << ", "
                                    << (says ? "says something" : f.quiet)
                                    << ", standard in IFD" << ifd);
    const fx::Shown s = fx::show(picture(f, big, says, ifd));
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.status, 0);
    const Standard &st = standard(f.standard);
    if (says) {
        EXPECT_TRUE(has(s, f.shown)) << "no maker line " << f.shown;
        EXPECT_TRUE(has(s, st.line('O'))) << "standard line not moved";
    } else {
        EXPECT_TRUE(has(s, st.line(st.sec))) << "standard line moved";
        EXPECT_FALSE(has(s, f.shown));
    }
}

TEST(Supersede, StandardLineMovesOnlyWhenTheMakerFieldSaysSomething) {
    for (const Field &f : kFields)
        for (bool big : {false, true})
            for (int ifd : {0, 1}) {
                expectlines(f, big, true, ifd);
                if (f.quiet) expectlines(f, big, false, ifd);
            }
}

// Where maker and standard field say the same, the default listing has one
// line, the maker's; the verbose listing adds the standard one.
TEST(Supersede, SameOwnerInBothFieldsShowsOnceByDefault) {
    struct Case {
        const char *owner;  // the note's
        std::vector<fx::Line> bydefault, verbose;  // the lines naming the owner
    } cases[] = {
        {"A. Smith", {{'C', "Owner Name: A. Smith"}}, {{'O', "Camera Owner: A. Smith"}}},
        // A blank maker field hides nothing.
        {"  ", {{'C', "Camera Owner: A. Smith"}}, {{'O', "Owner Name: "}}},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "[" << c.owner << "]" << (big ? " MM" : " II"));
            Note n(big);
            n.ascii(0, 0x0009, c.owner);
            fx::Tiff t = fx::makerpicture(big, "Canon", "Canon EOS 6D", n);
            t.ascii(1, 0xA430, "A. Smith");
            for (const auto &[opts, want] :
                 {std::pair{std::vector<std::string>{}, c.bydefault},
                  std::pair{std::vector<std::string>{"-v"}, c.verbose}}) {
                const fx::Shown s = fx::show(t, opts);
                EXPECT_EQ(s.err, "");
                std::vector<fx::Line> got;
                for (const fx::Line &l : s.lines)
                    if (l.text.rfind("Owner Name: ", 0) == 0 ||
                        l.text.rfind("Camera Owner: ", 0) == 0)
                        got.push_back(l);
                EXPECT_EQ(got, want) << (opts.empty() ? "default" : "-v");
            }
        }
}

}  // namespace
