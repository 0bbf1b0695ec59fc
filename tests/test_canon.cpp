// The Canon maker note: its IFD, the split of each array into properties,
// the derived properties, the levels and overrides, the custom functions,
// damaged notes, and the real Canon pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "canon.h"
#include "corpus.h"
#include "damage.h"
#include "exif.h"
#include "fixture.h"
#include "makertest.h"

namespace {

using fx::Bytes;
using fx::Note;

// The tags of the note that these tests build. SETTINGS, SHOTINFO, FILENUM, COLOUR and the two
// custom tags hold arrays of SHORTs that the reader splits into properties. FIRMWARE is text, and
// IMAGENUM and SERIAL are single LONGs.
constexpr uint16_t SETTINGS = 0x0001, SHOTINFO = 0x0004, FIRMWARE = 0x0007, IMAGENUM = 0x0008,
                   SERIAL = 0x000C, CUSTOM = 0x000F, CUSTOM1D = 0x0090, FILENUM = 0x0093,
                   COLOUR = 0x00A0;

// The model matters to the reader: it picks the custom function table, the unit of the subject
// distance and the meaning of the file number. This one has no custom function table and counts
// its distance in hundredths of a metre.
const std::string kModel = "Canon PowerShot G2";

using Elements = std::vector<std::pair<size_t, uint16_t>>;

// An array of count elements whose element 0 holds its length in bytes,
// with the given elements set.
std::vector<uint16_t> array(size_t count, const Elements &set = {}) {
    // Elements that are not set are 0. The length counts itself, so 40 elements give 80 in element
    // 0. An explicit value for element 0 would replace it. An index past the end throws from at(),
    // so a mistake in a test's table does not write outside the array.
    std::vector<uint16_t> v(count, 0);
    if (count) v[0] = static_cast<uint16_t>(2 * count);
    for (const auto &[i, x] : set) v.at(i) = x;
    return v;
}

// A Canon note names no byte order, so the picture takes the order the note was built in. Written
// in different orders, the note could not be read.
fx::Tiff picture(const Note &n, const std::string &model = kModel) {
    return fx::makerpicture(n.bigendian(), "Canon", model, n);
}

fx::Parsed parsed(const Note &n, const std::string &model = kModel, bool withdebug = false) {
    return fx::parse(picture(n, model), withdebug);
}

// The text stands in the expected lines of the tests. A level without a name here gives "?", which
// matches none of them.
const char *levelname(uint16_t level) {
    switch (level) {
    case LEVEL_UNKNOWN: return "unknown";
    case LEVEL_CAMERA: return "camera";
    case LEVEL_IMAGE: return "image";
    case LEVEL_VERBOSE: return "verbose";
    case LEVEL_LENS: return "lens";
    case LEVEL_OVERRIDDEN: return "overridden";
    case LEVEL_NOTAPPLICABLE: return "n/a";
    default: return "?";
    }
}

// A property as one line: name (description): text or #rawval [level],
// and the standard tag it supersedes.
std::string describe(const proprec *p) {
    // A missing property becomes a text too, so a failed lookup shows as a plain mismatch and the
    // test goes on instead of using a null pointer.
    if (!p) return "<none>";
    std::string s = std::string(p->name) + " (" + (p->descr ? p->descr : "") + "): ";
    // A number is shown as signed, so 0xFFFFFFFF appears as #-1. Text wins over the number when
    // there is one.
    s += p->text ? *p->text : "#" + std::to_string(static_cast<int32_t>(p->rawval));
    s += std::string(" [") + levelname(p->level) + "]";
    if (p->overrides) {
        // The longest text is " over 0xFFFF", 12 characters and the final NUL, so 16 bytes are
        // enough for each 16-bit tag.
        char buf[16];
        snprintf(buf, sizeof buf, " over 0x%04X", p->overrides);
        s += buf;
    }
    return s;
}

// The first split-out property of that table and element.
std::string element(const fx::Parsed &r, const tagdef *table, uint16_t index) {
    // The table is needed besides the index, because element 0 or 7 exists in several arrays. A
    // derived property such as the lens size has no table and is looked up by name instead.
    return describe(r.find(table, index));
}

// A note of one array, parsed in the given byte order.
fx::Parsed onearray(bool big, uint16_t tag, const std::vector<uint16_t> &v,
                    const std::string &model = kModel) {
    Note n(big);
    n.shorts(0, tag, v);
    return parsed(n, model);
}

// ---------------------------------------------------------------------------
// The note's IFD.

TEST(CanonNote, IsOneIfdInThePicturesByteOrderWithOffsetsFromItsTiffHeader) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Note n(big);
        n.shorts(0, SETTINGS, array(10, {{1, 1}, {3, 5}}));
        n.ascii(0, FIRMWARE, "Firmware 1.0");
        n.longs(0, SERIAL, {5266});
        fx::Tiff t = picture(n);
        fx::Parsed r = fx::parse(t);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");

        std::vector<std::string> names;
        for (const proprec *p : r.makerprops()) names.push_back(p->name);
        EXPECT_EQ(names, (std::vector<std::string>{"Canon1Tag", "FirmwareVer", "Serial"}));

        const proprec *arr = r.named("Canon1Tag");
        ASSERT_TRUE(arr);
        EXPECT_EQ(arr->rawval, t.valueoffset(1, 0x927C) + n.valueoffset(0, SETTINGS));
        EXPECT_EQ(describe(arr), "Canon1Tag (Canon Tag1 Offset): #" +
                                     std::to_string(arr->rawval) + " [unknown]");

        // One child per element, the last element first.
        std::vector<const proprec *> kids = r.children(*arr);
        ASSERT_EQ(kids.size(), 10u);
        for (size_t i = 0; i < kids.size(); i++) {
            const proprec *k = kids[i];
            EXPECT_EQ(k->tagnum, 9 - i);
            EXPECT_EQ(k->table, canon_tags01);
            EXPECT_EQ(k->ftype, 0);
            EXPECT_EQ(k->count, 0u);
            EXPECT_EQ(k->ifdno, arr->ifdno);
        }
        EXPECT_EQ(arr->next, kids.front());
        EXPECT_EQ(describe(kids[9]), "Canon1Len (Canon Tag1 Length): #20 [verbose]");
        EXPECT_EQ(describe(kids[8]), "CanonMacroMode (Macro Mode): Macro [image]");
        EXPECT_EQ(describe(kids[6]), "CanonQuality (Compression Setting): Superfine [image]");

        // Firmware and serial stand in for the standard tags of the same
        // meaning.
        EXPECT_EQ(describe(r.named("FirmwareVer")),
                  "FirmwareVer (Firmware Version): Firmware 1.0 [camera] over 0xA439");
        EXPECT_EQ(describe(r.named("Serial")),
                  "Serial (Serial Number): 0000005266 [camera] over 0xA431");
    }
}

TEST(CanonNote, LinkToANextIfdIsNotFollowed) {
    Note n(false);
    const int second = n.addifd();
    n.next(0, second);
    n.ascii(0, 0x0009, "first owner");
    n.ascii(second, 0x0006, "second directory");
    fx::Parsed r = parsed(n);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(describe(r.named("OwnerName")),
              "OwnerName (Owner Name): first owner [camera] over 0xA430");
    EXPECT_FALSE(r.named("ImageType"));
}

// The first note has a count and no entries behind it. The second is complete, with a count of 0
// and a zero link. Both must parse quietly, without a warning that the picture's user could do
// nothing about.
TEST(CanonNote, NoteThatIsNoIfdGivesNothingAndNoMessage) {
    // 64 entries announced, none there; and an empty IFD.
    for (const Bytes &b : {Bytes{0x40, 0x00}, Bytes{0x00, 0x00, 0, 0, 0, 0}}) {
        fx::Parsed r = fx::parse(picture(Note::raw(b)));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.makerprops().empty());
    }
}

// Tags 0x0010 and 0x0095 have rows of their own now (see CanonLater); these
// stand for the tags that still have none.
TEST(CanonNote, AsciiAndUnlistedTagsKeepTheirDecodedText) {
    Note n(true);
    n.ascii(0, 0x0006, "IMG:PowerShot JPEG");
    n.ascii(0, 0x0083, "EF-S18-55mm");
    n.longs(0, 0x0013, {7});
    fx::Parsed r = parsed(n);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(describe(r.named("ImageType")), "ImageType (Image Type): IMG:PowerShot JPEG [verbose]");
    std::vector<std::string> unknown;
    for (const proprec *p : r.makerprops())
        if (std::string(p->name) == "CanonUnknown") unknown.push_back(describe(p));
    EXPECT_EQ(unknown, (std::vector<std::string>{"CanonUnknown (Canon Unknown): EF-S18-55mm [unknown]",
                                                 "CanonUnknown (Canon Unknown): #7 [unknown]"}));
}

// ---------------------------------------------------------------------------
// Arrays that cannot be split.

TEST(CanonArrays, LengthOrPlaceThatDisagreesIsCorrupt) {
    struct Case {
        const char *what;
        uint16_t tag;
        std::vector<uint16_t> values;  // empty: the value lies outside the data
        uint32_t count;                // for a value outside the data
        bool corrupt;
    } cases[] = {
        {"settings, length one short", SETTINGS, {82, 1, 2}, 0, true},
        {"settings, length in elements", SETTINGS, {3, 1, 2}, 0, true},
        {"shot information, length 0", SHOTINFO, {0, 0, 160, 0}, 0, true},
        {"colour, length too long", COLOUR, {22, 0, 0, 0, 0, 0, 0, 0, 0, 5200}, 0, true},
        {"settings, right length", SETTINGS, {6, 1, 2}, 0, false},
        // The file number's length is checked too, as the other arrays' are.
        {"file number, length one short", FILENUM, {5, 0, 0}, 0, true},
        {"file number, right length", FILENUM, {6, 0, 0}, 0, false},
        {"settings outside the data", SETTINGS, {}, 40, true},
        {"shot information outside the data", SHOTINFO, {}, 20, true},
        {"colour outside the data", COLOUR, {}, 10, true},
        {"file number outside the data", FILENUM, {}, 4, true},
        {"settings of no element", SETTINGS, {}, 0, true},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (big ? " MM" : " II"));
            Note n(big);
            if (c.values.empty())
                n.rawentry(0, c.tag, TIFF_SHORT, c.count, c.count ? 0xFFFFFF00 : 0);
            else
                n.shorts(0, c.tag, c.values);
            fx::Parsed r = parsed(n, "Canon EOS-1D");
            const proprec *arr = r.makerprops().at(0);
            EXPECT_EQ(r.err, c.corrupt ? "t: Canon maker tag appears corrupt\n" : "");
            if (c.corrupt) {
                EXPECT_TRUE(r.children(*arr).empty());
                EXPECT_EQ(arr->level, LEVEL_UNKNOWN);
                EXPECT_EQ(arr->next, nullptr);
            } else {
                EXPECT_EQ(r.children(*arr).size(), c.values.size());
            }
        }
}

// A value of four bytes or less stands in the entry: its elements are read
// from there, not from an offset.
TEST(CanonArrays, ArrayOfUpToTwoElementsIsReadFromTheEntry) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        fx::Parsed r = onearray(big, SETTINGS, {4, 1});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(element(r, canon_tags01, 0), "Canon1Len (Canon Tag1 Length): #4 [verbose]");
        EXPECT_EQ(element(r, canon_tags01, 1), "CanonMacroMode (Macro Mode): Macro [image]");

        // The file number's element 0 must now hold its length.
        r = onearray(big, FILENUM, {4, 0xBEEF});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(element(r, canon_tags93, 0), "Canon93Len (Canon Tag93 Length): #4 [verbose]");
        EXPECT_EQ(element(r, canon_tags93, 1),
                  "CanonActuateMult (Actuation Multiplier): #48879 [verbose]");

        r = onearray(big, FILENUM, {2});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(element(r, canon_tags93, 0), "Canon93Len (Canon Tag93 Length): #2 [verbose]");
        EXPECT_EQ(r.children(*r.makerprops().at(0)).size(), 1u);
    }
}

// ---------------------------------------------------------------------------
// Camera settings (tag 0x0001).

struct ElementCase {
    // One array to build and one element to check in it. The elements set may be others than the
    // one checked, because some texts depend on a neighbour, such as the drive mode on the timer.
    Elements set;
    uint16_t index;
    const char *want;
    size_t count = 0;  // 0: the test's usual count
};

void checkelements(uint16_t tag, const tagdef *table, const std::vector<ElementCase> &cases,
                   size_t count) {
    // Each case is parsed afresh in both byte orders as a note with this single array. The array
    // always gets a correct length, so that no case fails on the length check, and no message is
    // tolerated.
    for (const ElementCase &c : cases)
        for (bool big : {false, true}) {
            const size_t n = c.count ? c.count : count;
            SCOPED_TRACE(testing::Message() << "element " << c.index << ", " << n
                                            << " elements" << (big ? " MM" : " II"));
            fx::Parsed r = onearray(big, tag, array(n, c.set));
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(element(r, table, c.index), c.want);
        }
}

TEST(CanonSettings, ElementsReadByTheirTablesAndRules) {
    // The timer counts tenths of a second and drops the rest, so 25 gives 2 sec. A timer above 0
    // turns the drive mode "Single" into "Timed", but leaves "Continuous" alone. Contrast 65535 is
    // read as -1. The ISO speed and the metering mode supersede their standard tags only when the
    // code is known; "Unknown" goes to the verbose level and leaves the standard value in front.
    checkelements(SETTINGS, canon_tags01, {
        {{}, 0, "Canon1Len (Canon Tag1 Length): #80 [verbose]"},
        {{{1, 1}}, 1, "CanonMacroMode (Macro Mode): Macro [image]"},
        {{{1, 7}}, 1, "CanonMacroMode (Macro Mode): Unknown [image]"},
        {{}, 2, "CanonTimerLen (Self-Timer Length): 0 sec [verbose]"},
        {{{2, 25}}, 2, "CanonTimerLen (Self-Timer Length): 2 sec [image]"},
        {{{3, 5}}, 3, "CanonQuality (Compression Setting): Superfine [image]"},
        {{{4, 16}}, 4, "CanonFlashMode (Flash Mode): External Flash [image]"},
        {{}, 5, "CanonDriveMode (Drive Mode): Single [image]"},
        {{{2, 100}}, 5, "CanonDriveMode (Drive Mode): Timed [image]"},
        {{{2, 100}, {5, 1}}, 5, "CanonDriveMode (Drive Mode): Continuous [image]"},
        {{{7, 2}}, 7, "CanonFocusMode (Focus Mode): AI Focus [image]"},
        {{{10, 2}}, 10, "CanonImageSize (Image Size): Small [image]"},
        {{{11, 25}}, 11, "CanonShootMode (Shooting Mode): Night Snapshot [image]"},
        {{{13, 65535}}, 13, "CanonContrast (Contrast): Low [image]"},
        {{{14, 1}}, 14, "CanonSaturate (Saturation): High [image]"},
        {{}, 15, "CanonSharpness (Sharpness): Normal [image]"},
        {{{16, 17}}, 16, "CanonISO (ISO Speed Rating): 100 [image] over 0x8827"},
        {{}, 16, "CanonISO (ISO Speed Rating): Unknown [verbose]"},
        {{{17, 5}}, 17, "CanonMeterMode (Metering Mode): Center-Weighted [image] over 0x9207"},
        {{{17, 2}}, 17, "CanonMeterMode (Metering Mode): Unknown [verbose]"},
        {{{18, 3}}, 18, "CanonFocusType (Focus Type): Close-Up (Macro Mode) [image]"},
        {{{19, 0x3001}}, 19, "CanonAFPoint (Autofocus Point): num 19, val 0x3001 [unknown]"},
        {{}, 20, "CanonExpMode (Exposure Mode): Easy Shooting [verbose]"},
        {{{20, 3}}, 20, "CanonExpMode (Exposure Mode): Av-Priority [image]"},
        {{{23, 135}}, 23, "CanonMaxFocal (Max Focal Length): num 23, val 0x0087 [unknown]"},
        {{{6, 0xBEEF}}, 6, "Canon01Unknown (Canon Tag1 Unknown): num 06, val 0xBEEF [unknown]"},
        {{{36, 1600}}, 36, "CanonDZoomRes (Zoomed Resolution): #1600 [verbose]"},
        {{{37, 800}}, 37, "CanonBZoomRes (Base Zoom Resolution): #800 [verbose]"},
    }, 40);
}

TEST(CanonSettings, DigitalZoom) {
    // Code 3 is worked out as 2 * element 37 / element 36: 2 * 1600 / 1024 is 3.125, shown as
    // x3.1, and 2 * 800 / 1600 is 1.0. Element 37 needs an array of at least 38. With 37 elements,
    // or with a 0 in element 36 that would be the divisor, the text falls back to "Unknown".
    checkelements(SETTINGS, canon_tags01, {
        {{}, 12, "CanonDigiZoom (Digital Zoom): None [verbose]"},
        {{{12, 1}}, 12, "CanonDigiZoom (Digital Zoom): x2 [image]"},
        {{{12, 2}}, 12, "CanonDigiZoom (Digital Zoom): x4 [image]"},
        {{{12, 9}}, 12, "CanonDigiZoom (Digital Zoom): Unknown [image]"},
        // A zoom of 3: twice the base over the zoomed resolution.
        {{{12, 3}, {36, 1024}, {37, 1600}}, 12, "CanonDigiZoom (Digital Zoom): x3.1 [image]"},
        {{{12, 3}, {36, 1600}, {37, 800}}, 12, "CanonDigiZoom (Digital Zoom): x1.0 [image]", 38},
        // No zoomed resolution, or too short an array: the table's text.
        {{{12, 3}, {37, 1600}}, 12, "CanonDigiZoom (Digital Zoom): Unknown [image]"},
        {{{12, 3}, {36, 1024}}, 12, "CanonDigiZoom (Digital Zoom): Unknown [image]", 37},
    }, 40);
}

TEST(CanonSettings, LensSizeFromTheFocalRange) {
    // Both ends are divided by the units: 173 / 32 is 5.41 and 518 / 32 is 16.19. Equal ends give
    // a single length at the verbose level. Units of 0, both ends 0, or an array too short for
    // element 25 give no lens property at all.
    struct Case {
        size_t count;
        uint16_t max, min, units;
        const char *want;
    } cases[] = {
        {26, 135, 28, 1, "CanonLensSz (Lens Size): 28.00 - 135.00 mm [lens]"},
        {40, 518, 173, 32, "CanonLensSz (Lens Size): 5.41 - 16.19 mm [lens]"},
        {26, 400, 400, 1, "CanonLensSz (Lens Size): 400.00 mm [verbose]"},
        {26, 0, 28, 1, "CanonLensSz (Lens Size): 28.00 - 0.00 mm [lens]"},
        {26, 135, 28, 0, nullptr},
        {26, 0, 0, 1, nullptr},
        {25, 135, 28, 1, nullptr},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.count << " elements, " << c.max << "/" << c.min
                                            << "/" << c.units);
            Elements set = {{23, c.max}, {24, c.min}};
            // With 25 elements the last index is 24, so the units have no place. Setting them
            // anyway would make array() throw.
            if (c.count > 25) set.push_back({25, c.units});
            fx::Parsed r = onearray(big, SETTINGS, array(c.count, set));
            EXPECT_EQ(r.err, "");
            const proprec *arr = r.makerprops().at(0);
            const proprec *lens = r.named("CanonLensSz");
            if (!c.want) {
                EXPECT_FALSE(lens);
                continue;
            }
            EXPECT_EQ(describe(lens), c.want);
            ASSERT_TRUE(lens);
            // It comes right after the array, before the elements.
            EXPECT_EQ(arr->next, lens);
            // The lens size belongs to the array like an element, but it comes from three elements
            // and not from one, so it has no table.
            EXPECT_EQ(lens->parent, arr);
            EXPECT_EQ(lens->table, nullptr);
        }
}

// ---------------------------------------------------------------------------
// Shot information (tag 0x0004).

TEST(CanonShotInfo, ElementsReadByTheirTablesAndRules) {
    // A worked sensor speed: code 224 is 224 / 32 = 7, and 2^7 is 128, so 100 * 128 / 32 gives
    // 400. Codes are signed: 0xFFFF is -1 and gives 3, as 0 does. The compensations are signed
    // too, 0xFFF0 being -16 / 32 = -0.50. An unlisted white balance still supersedes the standard
    // one, unlike an unknown ISO speed in the settings.
    checkelements(SHOTINFO, canon_tags04, {
        {{}, 0, "Canon4Len (Canon Tag4 Length): #40 [verbose]"},
        // Sensor speed: 100 * 2^(code/32) / 32, rounded.
        {{{2, 160}}, 2, "CanonSensorSpeed (Sensor ISO Speed): 100 [image]"},
        {{{2, 128}}, 2, "CanonSensorSpeed (Sensor ISO Speed): 50 [image]"},
        {{{2, 224}}, 2, "CanonSensorSpeed (Sensor ISO Speed): 400 [image]"},
        {{{2, 320}}, 2, "CanonSensorSpeed (Sensor ISO Speed): 3200 [image]"},
        {{}, 2, "CanonSensorSpeed (Sensor ISO Speed): 3 [image]"},
        {{{2, 0xFFFF}}, 2, "CanonSensorSpeed (Sensor ISO Speed): 3 [image]"},
        // Too large for any number: the stored code stays.
        {{{2, 2000}}, 2, "CanonSensorSpeed (Sensor ISO Speed): #2000 [image]"},
        // Exposure compensation in 1/32 EV.
        {{}, 6, "CanonExpComp (Exposure Compensation): 0.00 EV [image]"},
        {{{6, 32}}, 6, "CanonExpComp (Exposure Compensation): 1.00 EV [image]"},
        {{{6, 0xFFF0}}, 6, "CanonExpComp (Exposure Compensation): -0.50 EV [image]"},
        {{{7, 9}}, 7, "CanonWhiteB (White Balance): Manual Temperature [image] over 0xA403"},
        {{{7, 14}}, 7, "CanonWhiteB (White Balance): Daylight Fluorescent [image] over 0xA403"},
        {{{7, 99}}, 7, "CanonWhiteB (White Balance): Unknown [image] over 0xA403"},
        {{}, 9, "CanonSequence (Sequence Number): #0 [verbose]"},
        {{{9, 4}}, 9, "CanonSequence (Sequence Number): #4 [image]"},
        {{{14, 0x3006}}, 14, "CanonAFPoint2 (Autofocus Point): num 14, val 0x3006 [unknown]"},
        {{}, 15, "CanonFlashBias (Flash Bias): 0.00 EV [verbose]"},
        {{{15, 0xFFF0}}, 15, "CanonFlashBias (Flash Bias): -0.50 EV [image]"},
        {{{15, 16}}, 15, "CanonFlashBias (Flash Bias): 0.50 EV [image]"},
        {{{3, 0xA4}}, 3, "Canon04Unknown (Canon Tag4 Unknown): num 03, val 0x00A4 [unknown]"},
    }, 20);
}

TEST(CanonShotInfo, SubjectDistance) {
    // What the picture's own Exif distance looks like. Whether the maker's distance takes over
    // depends on it as well as on the maker's value.
    enum Standard { NONE, UNKNOWNTEXT, METRES, INFINITY, UNREADABLE };
    struct Case {
        const char *model;
        uint16_t v;
        Standard standard;
        const char *want;
        uint16_t standardlevel;  // 0: no standard property
    } cases[] = {
        {"Canon PowerShot S40", 0, NONE, "CanonSubjDst (Subject Distance): Unknown [verbose]", 0},
        {"Canon PowerShot S40", 0xFFFF, NONE, "CanonSubjDst (Subject Distance): Infinity [image]", 0},
        {"Canon PowerShot S40", 1234, NONE, "CanonSubjDst (Subject Distance): 1.234 m [image]", 0},
        {"Canon PowerShot A10", 1234, NONE, "CanonSubjDst (Subject Distance): 1.234 m [image]", 0},
        {"Canon PowerShot S110", 1234, NONE, "CanonSubjDst (Subject Distance): 1.234 m [image]", 0},
        {"Canon PowerShot S30", 1234, NONE, "CanonSubjDst (Subject Distance): 1.234 m [image]", 0},
        {"Canon EOS 10D", 1234, NONE, "CanonSubjDst (Subject Distance): 1.234 m [image]", 0},
        // Millimetres only for those models exactly.
        {"Canon PowerShot S400", 1234, NONE, "CanonSubjDst (Subject Distance): 12.340 m [image]", 0},
        {"Canon EOS 10D Mark II", 1234, NONE, "CanonSubjDst (Subject Distance): 12.340 m [image]", 0},
        {"", 1234, NONE, "CanonSubjDst (Subject Distance): 12.340 m [image]", 0},
        // The standard distance stays in front when it says something.
        {"Canon PowerShot S40", 1234, UNKNOWNTEXT,
         "CanonSubjDst (Subject Distance): 1.234 m [image] over 0x9206", LEVEL_OVERRIDDEN},
        {"Canon PowerShot S40", 1234, METRES, "CanonSubjDst (Subject Distance): 1.234 m [verbose]",
         LEVEL_IMAGE},
        {"Canon PowerShot S40", 1234, INFINITY, "CanonSubjDst (Subject Distance): 1.234 m [verbose]",
         LEVEL_IMAGE},
        // A standard distance that could not be read gives way.
        {"Canon PowerShot S40", 1234, UNREADABLE,
         "CanonSubjDst (Subject Distance): 1.234 m [image] over 0x9206", LEVEL_OVERRIDDEN},
        {"Canon PowerShot S40", 0, UNKNOWNTEXT, "CanonSubjDst (Subject Distance): Unknown [verbose]",
         LEVEL_IMAGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << ", " << c.v << ", standard " << c.standard);
        Note n(false);
        n.shorts(0, SHOTINFO, array(20, {{19, c.v}}));
        fx::Tiff t = picture(n, c.model);
        // Each form of the standard distance is one RATIONAL in the Exif IFD: 5/0 reads as
        // unknown, 123/100 as a distance in metres, and a numerator of 0xFFFFFFFF as infinity. The
        // last has its value far outside the data and must be passed over without a message.
        switch (c.standard) {
        case NONE: break;
        case UNKNOWNTEXT: t.rationals(1, 0x9206, {{5, 0}}); break;
        case METRES: t.rationals(1, 0x9206, {{123, 100}}); break;
        case INFINITY: t.rationals(1, 0x9206, {{0xFFFFFFFF, 1}}); break;
        case UNREADABLE: t.rawentry(1, 0x9206, TIFF_RATIONAL, 1, 0xFFFFFF00); break;
        }
        fx::Parsed r = fx::parse(t);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(element(r, canon_tags04, 19), c.want);
        const proprec *standard = r.find(tags, 0x9206);
        // Of the two properties at most one may be at the image level through its distance, so the
        // standard one is checked along with the maker's. 0 in the table stands for a picture that
        // has none.
        if (c.standardlevel) {
            ASSERT_TRUE(standard);
            EXPECT_EQ(standard->level, c.standardlevel);
        } else {
            EXPECT_FALSE(standard);
        }
    }
}

// ---------------------------------------------------------------------------
// Colour (tag 0x00A0).

TEST(CanonColour, TemperatureAppliesOnlyToAManualTemperature) {
    struct Case {
        const char *what;
        bool shotinfo, colourfirst;
        uint16_t whitebalance;
        const char *want;
    } cases[] = {
        {"manual temperature", true, false, 9, "CanonColorTemp (Color Temperature): 5200 K [image]"},
        {"cloudy", true, false, 2, "CanonColorTemp (Color Temperature): 5200 K [n/a]"},
        {"auto", true, false, 0, "CanonColorTemp (Color Temperature): 5200 K [n/a]"},
        {"no shot information", false, false, 0, "CanonColorTemp (Color Temperature): 5200 K [image]"},
        {"shot information after it", true, true, 2,
         "CanonColorTemp (Color Temperature): 5200 K [image]"},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (big ? " MM" : " II"));
            Note n(big);
            auto colour = array(12, {{3, 7}, {9, 5200}, {10, 3}});
            if (c.colourfirst) n.shorts(0, COLOUR, colour);
            if (c.shotinfo) n.shorts(0, SHOTINFO, array(20, {{7, c.whitebalance}}));
            if (!c.colourfirst) n.shorts(0, COLOUR, colour);
            fx::Parsed r = parsed(n);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(element(r, canon_tagsA0, 9), c.want);
            EXPECT_EQ(element(r, canon_tagsA0, 0), "CanonA0Len (Canon TagA0 Length): #24 [verbose]");
            EXPECT_EQ(element(r, canon_tagsA0, 3),
                      "CanonA0Unknown (Canon TagA0 Unknown): num 03, val 0x0007 [unknown]");
            // Element 10 is the picture style.
            EXPECT_EQ(element(r, canon_tagsA0, 10),
                      "CanonPictureStyle (Picture Style): High Saturation [image]");
        }
}

TEST(CanonColour, PictureStyle) {
    struct Case {
        uint16_t value;
        const char *text;
    } cases[] = {
        {0, "None"},      {3, "High Saturation"}, {34, "User Def. 2"}, {67, "PC 3"},
        {129, "Standard"}, {132, "Neutral"},      {135, "Auto"},       {136, "Fine Detail"},
        {255, "n/a"},     {65535, "n/a"},         {200, "Unknown"},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.value << (big ? " MM" : " II"));
            fx::Parsed r = onearray(big, COLOUR, array(12, {{10, c.value}}));
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(element(r, canon_tagsA0, 10),
                      std::string("CanonPictureStyle (Picture Style): ") + c.text + " [image]");
        }
}

// A white balance of 2 would mark the temperature as not applicable, but five elements do not
// reach element 9. The reader has to notice that it is missing and still split out the five it
// has.
TEST(CanonColour, ShortArrayWithoutTemperatureIsLeftAlone) {
    Note n(false);
    n.shorts(0, SHOTINFO, array(20, {{7, 2}}));
    n.shorts(0, COLOUR, array(5));
    fx::Parsed r = parsed(n);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.children(*r.makerprops().at(1)).size(), 5u);
    EXPECT_EQ(element(r, canon_tagsA0, 9), "<none>");
}

// ---------------------------------------------------------------------------
// Image number, serial number, file number.

TEST(CanonNumbers, ImageNumber) {
    struct Case {
        uint32_t value;
        const char *want;
    } cases[] = {
        {100 * 10000 + 123, "ImgNum (Image Number): 100-0123 [image]"},
        {1020153, "ImgNum (Image Number): 102-0153 [image]"},
        {0, "ImgNum (Image Number): 000-0000 [verbose]"},
        {0xFFFFFFFF, "ImgNum (Image Number): 429496-7295 [image]"},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.value << (big ? " MM" : " II"));
            Note n(big);
            n.longs(0, IMAGENUM, {c.value});
            fx::Parsed r = parsed(n);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(describe(r.makerprops().at(0)), c.want);
        }
}

// The serial number is numbered by the model, and unsigned: today's
// signed ten digits read the largest numbers as negative.
TEST(CanonNumbers, SerialNumberByTheModel) {
    struct Case {
        const char *model;
        uint32_t value;
        const char *text;
    } cases[] = {
        {"Canon PowerShot G2", 5266, "0000005266"},
        {"Canon PowerShot G2", 1731000068, "1731000068"},
        {"Canon PowerShot G2", 0xFFFFFFFF, "4294967295"},
        {"Canon PowerShot G2", 0x80000000, "2147483648"},
        {"Canon EOS 20D", 3000000000u, "3000000000"},
        {"", 5266, "0000005266"},
        // The D30: the upper half in hexadecimal, the lower in decimal.
        {"Canon EOS D30", 0x09311B93, "093107059"},
        {"Canon EOS D30", 0xFFFFFFFF, "ffff65535"},
        {"Canon EOS-1D", 5266, "005266"},
        {"Canon EOS-1D Mark III", 500292, "500292"},
        {"Canon EOS-1D Mark III", 5266, "005266"},
        {"Canon EOS-1D", 12345678, "12345678"},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.model << " " << c.value << (big ? " MM" : " II"));
            Note n(big);
            n.longs(0, SERIAL, {c.value});
            fx::Parsed r = parsed(n, c.model);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(describe(r.makerprops().at(0)),
                      std::string("Serial (Serial Number): ") + c.text + " [camera] over 0xA431");
        }
}

// Elements 1 and 2 are one word in the note's byte order; the model says
// what it holds.  (Today's rule read every other model's word as a shutter
// count, which the little-endian notes do not hold.)
TEST(CanonNumbers, FileNumberGivesImageNumberOrActuations) {
    struct Case {
        const char *model;
        bool big;
        uint16_t e1, e2;
        const char *want;  // the property derived, right after the array
    } cases[] = {
        {"Canon EOS 20D", false, 49050, 32, "ImgNum (Image Number): 766-6688 [image]"},
        {"Canon EOS 20D", true, 32, 49050, "ImgNum (Image Number): 766-6688 [image]"},
        {"Canon EOS 20D", true, 49050, 32, nullptr},  // directory 0 in that order
        {"Canon EOS 20D", false, 64, 0, "ImgNum (Image Number): 001-0000 [image]"},
        {"Canon EOS 20D", false, 63, 32, nullptr},  // directory 0
        {"Canon EOS 350D DIGITAL", false, 49050, 32, "ImgNum (Image Number): 766-6688 [image]"},
        {"Canon EOS DIGITAL REBEL XT", false, 49050, 32, "ImgNum (Image Number): 766-6688 [image]"},
        {"Canon EOS Kiss Digital N", false, 49050, 32, "ImgNum (Image Number): 766-6688 [image]"},
        // The 30D's packing; directories below 100 are raised by 64.
        {"Canon EOS 30D", false, 49050, 32, "ImgNum (Image Number): 111-14754 [image]"},
        {"Canon EOS 30D", false, 0xA44D, 0x21, "ImgNum (Image Number): 105-1234 [image]"},
        {"Canon EOS 30D", false, 0xA44D, 0x20, "ImgNum (Image Number): 105-1234 [image]"},
        {"Canon EOS 30D", true, 0x20, 0xA44D, "ImgNum (Image Number): 105-1234 [image]"},
        {"Canon EOS 30D", false, 0x004D, 0x20, nullptr},  // directory 0
        {"Canon EOS 400D DIGITAL", false, 0xA44D, 0x21, "ImgNum (Image Number): 105-1234 [image]"},
        {"Canon EOS DIGITAL REBEL XTi", false, 0xA44D, 0x21,
         "ImgNum (Image Number): 105-1234 [image]"},
        {"Canon EOS Kiss Digital X", false, 0xA44D, 0x21, "ImgNum (Image Number): 105-1234 [image]"},
        // The 1D Mark II swaps the word's halves.
        {"Canon EOS-1D Mark II", false, 5, 1, "CanonActuations (Camera Actuations): 327681 [image]"},
        {"Canon EOS-1D Mark II", true, 5, 1, "CanonActuations (Camera Actuations): 65541 [image]"},
        {"Canon EOS-1Ds Mark II", false, 0, 7, "CanonActuations (Camera Actuations): 7 [image]"},
        {"Canon EOS-1D Mark II N", true, 0, 0, nullptr},
        // Other big-endian notes hold the count.
        {"Canon EOS-1D", true, 0, 949, "CanonActuations (Camera Actuations): 949 [image]"},
        {"Canon EOS-1D", true, 1, 2, "CanonActuations (Camera Actuations): 65538 [image]"},
        {"Canon EOS-1D", true, 0xFFFF, 0xFFFF,
         "CanonActuations (Camera Actuations): 4294967295 [image]"},
        {"Canon EOS-1D", true, 0, 0, nullptr},
        {"Canon EOS-1D Mark III", true, 0, 490, "CanonActuations (Camera Actuations): 490 [image]"},
        {"Canon EOS 40D", true, 0, 7, "CanonActuations (Camera Actuations): 7 [image]"},
        // Other little-endian notes hold nothing known there.
        {"Canon EOS-1D Mark III", false, 490, 0, nullptr},
        {"Canon EOS-1D", false, 949, 0, nullptr},
        {"Canon EOS 40D", false, 1, 2, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " " << c.e1 << ", " << c.e2
                                        << (c.big ? " MM" : " II"));
        fx::Parsed r = onearray(c.big, FILENUM, {6, c.e1, c.e2}, c.model);
        EXPECT_EQ(r.err, "");
        const proprec *arr = r.makerprops().at(0);
        std::vector<const proprec *> kids = r.children(*arr);
        ASSERT_EQ(kids.size(), c.want ? 4u : 3u);
        if (c.want) {
            EXPECT_EQ(describe(kids.front()), c.want);
        }
        EXPECT_EQ(element(r, canon_tags93, 0), "Canon93Len (Canon Tag93 Length): #6 [verbose]");
    }
}

TEST(CanonNumbers, FileNumberWithoutItsWordGivesNothingDerived) {
    for (bool big : {false, true})
        for (const char *model : {"Canon EOS 20D", "Canon EOS-1D"}) {
            SCOPED_TRACE(testing::Message() << model << (big ? " MM" : " II"));
            fx::Parsed r = onearray(big, FILENUM, {4, 49050}, model);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.children(*r.makerprops().at(0)).size(), 2u);
        }
}

TEST(CanonNumbers, FileNumberLengthIsChecked) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        fx::Parsed r = onearray(big, FILENUM, {32, 0, 949}, "Canon EOS-1D");
        EXPECT_EQ(r.err, "t: Canon maker tag appears corrupt\n");
        EXPECT_TRUE(r.children(*r.makerprops().at(0)).empty());
    }
}

TEST(CanonNumbers, BracketElements) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        fx::Parsed r = onearray(big, FILENUM, {16, 0, 12, 1, 0xFFC0, 2, 0x0777, 9}, "Canon EOS 6D");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(element(r, canon_tags93, 2), "CanonActuateCount (Actuation Counter): #12 [verbose]");
        EXPECT_EQ(element(r, canon_tags93, 3), "CanonBracketMode (Bracket Mode): AEB [image]");
        EXPECT_EQ(element(r, canon_tags93, 4), "CanonBracketValue (Bracket Value): -64 [verbose]");
        EXPECT_EQ(element(r, canon_tags93, 5), "CanonBracketShot (Bracket Shot Number): 2 [verbose]");
        EXPECT_EQ(element(r, canon_tags93, 6),
                  "Canon93Unknown (Canon Tag93 Unknown): num 06, val 0x0777 [unknown]");
        r = onearray(big, FILENUM, {8, 0, 0, 9}, "Canon EOS 6D");
        EXPECT_EQ(element(r, canon_tags93, 3), "CanonBracketMode (Bracket Mode): Unknown [image]");
        r = onearray(big, FILENUM, {8, 0, 0, 4}, "Canon EOS 6D");
        EXPECT_EQ(element(r, canon_tags93, 3), "CanonBracketMode (Bracket Mode): WB [image]");
    }
}

// Each array's word is made of its own elements.
TEST(CanonNumbers, EachFileNumberReadsItsOwnWord) {
    Note n(true);
    n.shorts(0, FILENUM, {6, 1, 5});
    n.shorts(0, FILENUM, {6, 2, 9});
    fx::Parsed r = parsed(n, "Canon EOS-1D");
    std::vector<const proprec *> arrays = r.makerprops();
    ASSERT_EQ(arrays.size(), 2u);
    EXPECT_EQ(describe(arrays[0]->next), "CanonActuations (Camera Actuations): 65541 [image]");
    EXPECT_EQ(describe(arrays[1]->next), "CanonActuations (Camera Actuations): 131081 [image]");
}

TEST(CanonNumbers, FileNumberNeedsTheModel) {
    fx::Parsed r = onearray(false, FILENUM, {6, 0, 949}, "");
    EXPECT_EQ(r.err, "t: Canon model unset; please report to author\n");
    EXPECT_TRUE(r.children(*r.makerprops().at(0)).empty());
}

// ---------------------------------------------------------------------------
// The later tags: model id, lens model, internal and lens serial numbers,
// and the text fields that stand in for standard tags.

TEST(CanonLater, ModelIdIsLookedUpByItsWholeNumber) {
    struct Case {
        uint32_t id;
        const char *want;
    } cases[] = {
        {0x80000302, "CanonModelID (Camera Model ID): EOS 6D [verbose]"},
        {0x80000301, "CanonModelID (Camera Model ID): EOS Rebel T4i / 650D / Kiss X6i [verbose]"},
        {0x01140000, "CanonModelID (Camera Model ID): EOS D30 [verbose]"},
        {0x03750000, "CanonModelID (Camera Model ID): PowerShot SX60 HS [verbose]"},
        {0x06040000, "CanonModelID (Camera Model ID): PowerShot S100 / Digital IXUS / IXY Digital [verbose]"},
        // The low 16 bits alone would match rows they are not.
        {0x80010302, "CanonModelID (Camera Model ID): Unknown (0x80010302) [verbose]"},
        {0x12345678, "CanonModelID (Camera Model ID): Unknown (0x12345678) [verbose]"},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.id << (big ? " MM" : " II"));
            Note n(big);
            n.longs(0, 0x0010, {c.id});
            fx::Parsed r = parsed(n);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(describe(r.makerprops().at(0)), c.want);
        }
}

TEST(CanonLater, ModelIdOfAnotherTypeOrCountHasNoText) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Note n(big);
        n.shorts(0, 0x0010, {0x0302});
        n.longs(0, 0x0010, {0x80000302, 0});
        fx::Parsed r = parsed(n);
        EXPECT_EQ(r.err, "");
        for (const proprec *p : r.makerprops()) {
            EXPECT_FALSE(p->text) << describe(p);
            EXPECT_EQ(p->level, LEVEL_UNKNOWN) << describe(p);
        }
    }
}

// Text fields: the lens model, firmware and owner stand in for the
// standard tags of the same meaning unless they are blank; the internal
// serial number stands in for none.
TEST(CanonLater, TextFields) {
    const std::string kPadded = std::string("KFFFFFFF") + "\xFF\xFF\xFF" + '\0';
    struct Case {
        const char *what;
        uint16_t tag;
        std::string bytes;  // stored exactly, NUL included
        const char *model;
        const char *want;
    } cases[] = {
        {"lens model", 0x0095, std::string("EF35mm f/2 IS USM") + '\0', "Canon EOS 6D",
         "CanonLensModel (Lens Model): EF35mm f/2 IS USM [lens] over 0xA434"},
        {"blank lens model", 0x0095, std::string(8, ' ') + '\0', "Canon EOS 6D",
         "CanonLensModel (Lens Model):  [verbose]"},
        {"empty lens model", 0x0095, std::string(12, '\0'), "Canon EOS 6D",
         "CanonLensModel (Lens Model):  [verbose]"},
        {"internal serial", 0x0096, std::string("GD0031234") + '\0', "Canon EOS 6D",
         "CanonIntSerial (Internal Serial Number): GD0031234 [camera]"},
        {"internal serial padded with 0xFF", 0x0096, kPadded, "Canon EOS 6D",
         "CanonIntSerial (Internal Serial Number): KFFFFFFF [camera]"},
        {"internal serial of 0xFF bytes", 0x0096, std::string(7, '\xFF') + '\0', "Canon EOS 6D",
         "CanonIntSerial (Internal Serial Number):  [verbose]"},
        {"firmware", 0x0007, std::string("Firmware Version 1.00") + '\0', "Canon EOS 6D",
         "FirmwareVer (Firmware Version): Firmware Version 1.00 [camera] over 0xA439"},
        {"blank firmware", 0x0007, std::string(24, '\0'), "Canon EOS 6D",
         "FirmwareVer (Firmware Version):  [verbose]"},
        {"owner", 0x0009, std::string("Phil Harvey") + '\0', "Canon EOS 6D",
         "OwnerName (Owner Name): Phil Harvey [camera] over 0xA430"},
        {"blank owner", 0x0009, std::string(31, ' ') + '\0', "Canon EOS 6D",
         "OwnerName (Owner Name):  [verbose]"},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (big ? " MM" : " II"));
            Note n(big);
            n.asciiraw(0, c.tag, c.bytes);
            fx::Parsed r = parsed(n, c.model);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(describe(r.makerprops().at(0)), c.want);
        }
}

// The 5D stores a binary record under the internal serial's number, and
// a lens model not written as text is none.
TEST(CanonLater, FieldsThatAreNoTextHaveNone) {
    struct Case {
        const char *model;
        uint16_t tag;
        bool ascii;
    } cases[] = {
        {"Canon EOS 5D", 0x0096, true},
        {"Canon EOS 5D Mark II", 0x0096, true},
        {"Canon EOS 6D", 0x0096, false},
        {"Canon EOS 6D", 0x0095, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " " << std::hex << c.tag);
        Note n(false);
        if (c.ascii)
            n.ascii(0, c.tag, "KFFFFFFF");
        else
            n.undefined(0, c.tag, {'E', 'F', '3', '5', 0, 0, 0, 0});
        fx::Parsed r = parsed(n, c.model);
        EXPECT_EQ(r.err, "");
        const proprec *p = r.makerprops().at(0);
        EXPECT_FALSE(p->text);
        EXPECT_EQ(p->level, LEVEL_UNKNOWN);
        EXPECT_EQ(p->overrides, 0);
    }
}

TEST(CanonLater, LensSerialNumberIsItsFirstFiveBytesInHexadecimal) {
    Bytes kSerial(30, 0);
    kSerial[3] = 0x13;
    kSerial[4] = 0xE8;
    kSerial[5] = 0xFF;  // past the serial
    struct Case {
        const char *what;
        Bytes value;
        uint16_t type;
        const char *want;  // null: no text, unknown
    } cases[] = {
        {"the 6D's", kSerial, TIFF_UNDEFINED,
         "CanonLensInfo (Lens Serial Number): 00000013e8 [lens] over 0xA435"},
        {"five bytes", {0xAB, 0xCD, 0x01, 0x02, 0x0F}, TIFF_UNDEFINED,
         "CanonLensInfo (Lens Serial Number): abcd01020f [lens] over 0xA435"},
        {"bytes", {0, 0, 0, 0, 1, 7}, TIFF_BYTE,
         "CanonLensInfo (Lens Serial Number): 0000000001 [lens] over 0xA435"},
        {"all zero", Bytes(30, 0), TIFF_UNDEFINED, nullptr},
        {"four bytes", {0x12, 0x34, 0x56, 0x78}, TIFF_UNDEFINED, nullptr},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (big ? " MM" : " II"));
            Note n(big);
            n.entry(0, 0x4019, c.type, static_cast<uint32_t>(c.value.size()), c.value);
            fx::Parsed r = parsed(n, "Canon EOS 6D");
            EXPECT_EQ(r.err, "");
            const proprec *p = r.makerprops().at(0);
            if (c.want) {
                EXPECT_EQ(describe(p), c.want);
            } else {
                EXPECT_FALSE(p->text) << describe(p);
                EXPECT_EQ(p->level, LEVEL_UNKNOWN);
                EXPECT_EQ(p->overrides, 0);
            }
        }
    Note n(false);
    n.rawentry(0, 0x4019, TIFF_UNDEFINED, 30, 0xFFFFFF00);
    fx::Parsed r = parsed(n);
    EXPECT_FALSE(r.makerprops().at(0)->text);
    EXPECT_EQ(r.makerprops().at(0)->level, LEVEL_UNKNOWN);
}

TEST(CanonLater, ShotinfoShowsPictureStyleLensAndSerials) {
    Note n(false);
    n.shorts(0, COLOUR, array(12, {{10, 132}}));
    n.ascii(0, 0x0095, "EF16-35mm f/2.8L II USM");
    n.ascii(0, 0x0096, "G002669");
    n.longs(0, 0x0010, {0x80000169});
    n.longs(0, SERIAL, {500292});
    fx::Shown s = fx::show(picture(n, "Canon EOS-1D Mark III"));
    EXPECT_EQ(s.err, "");
    for (const fx::Line &want : std::vector<fx::Line>{
             {'I', "Picture Style: Neutral"},
             {'C', "Lens Model: EF16-35mm f/2.8L II USM"},
             {'C', "Internal Serial Number: G002669"},
             {'C', "Serial Number: 500292"},
             {'O', "Camera Model ID: EOS-1D Mark III"},
         })
        EXPECT_NE(std::find(s.lines.begin(), s.lines.end(), want), s.lines.end()) << want;
}

// ---------------------------------------------------------------------------
// Notes moved by editors: the footer names the offset the note was written
// at, and the note's values are found there relative to it.

// "II*\0" or "MM\0*" and the offset, in that byte order.
Bytes footer(bool big, uint32_t offset) {
    Bytes b = big ? Bytes{'M', 'M', 0, '*'} : Bytes{'I', 'I', '*', 0};
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(big ? offset >> (24 - 8 * i) : offset >> (8 * i)));
    return b;
}

// The Exif block of a picture whose note lies `shift` bytes away from where
// it was written: its offsets are those of the old place, which its footer
// names.  The note is the last thing in the block.
struct Moved {
    Bytes block;
    size_t start;      // the note's first byte in the block
    uint32_t at;       // its offset now
    uint32_t written;  // the offset it was written for
};

Moved movednote(const Note &n, bool pictbig, bool footerbig, int64_t shift,
                const std::string &model = kModel) {
    Note placed = n;
    placed.trail(footer(footerbig, 0));
    const fx::Tiff t = fx::makerpicture(pictbig, "Canon", model, placed);
    Moved m{fx::exif(t), fx::notestart(t), t.valueoffset(1, 0x927C), 0};
    m.written = static_cast<uint32_t>(m.at - shift);
    Note w = n;
    w.trail(footer(footerbig, m.written));
    const Bytes bytes = w.build(m.written);
    std::copy(bytes.begin(), bytes.end(), m.block.begin() + static_cast<std::ptrdiff_t>(m.start));
    return m;
}

// A note with arrays and texts out of line.
Note movable(bool big) {
    Note n(big);
    n.shorts(0, SETTINGS, array(40, {{1, 1}, {3, 5}, {7, 4}}));
    n.ascii(0, 0x0006, "IMG:PowerShot SX60 HS JPEG");
    n.ascii(0, FIRMWARE, "Firmware Version 1.00");
    n.shorts(0, SHOTINFO, array(20, {{7, 2}}));
    return n;
}

// The note of movable() reads whole.
void expectmovablereads(const fx::Parsed &r) {
    ASSERT_TRUE(r.ps);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(describe(r.named("ImageType")),
              "ImageType (Image Type): IMG:PowerShot SX60 HS JPEG [verbose]");
    EXPECT_EQ(describe(r.named("FirmwareVer")),
              "FirmwareVer (Firmware Version): Firmware Version 1.00 [camera] over 0xA439");
    EXPECT_EQ(element(r, canon_tags01, 1), "CanonMacroMode (Macro Mode): Macro [image]");
    EXPECT_EQ(element(r, canon_tags01, 3), "CanonQuality (Compression Setting): Superfine [image]");
    EXPECT_EQ(element(r, canon_tags01, 7), "CanonFocusMode (Focus Mode): Single [image]");
    EXPECT_EQ(element(r, canon_tags04, 7),
              "CanonWhiteB (White Balance): Cloudy [image] over 0xA403");
}

TEST(CanonFooter, MovedNotesReadThroughTheirFooter) {
    struct Case {
        const char *what;
        bool pictbig, notebig;
        int64_t shift;
    } cases[] = {
        {"moved back 128 bytes", false, false, -128},
        {"moved forward 62 bytes", false, false, 62},
        {"moved back 54 bytes", true, true, -54},
        {"moved back 256 bytes", false, false, -256},
        // Little-endian notes in big-endian pictures: their byte order comes
        // from the footer.
        {"II note in an MM picture, back 164", true, false, -164},
        {"II note in an MM picture, forward 62", true, false, 62},
        {"MM note in an II picture, back 40", false, true, -40},
        {"MM note in an II picture, forward 30", false, true, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Moved m = movednote(movable(c.notebig), c.pictbig, c.notebig, c.shift);
        fx::Parsed r = fx::parse(m.block);
        expectmovablereads(r);
        EXPECT_EQ(r.ps->mkrtiff.bigendian, c.notebig);
        EXPECT_EQ(r.ps->mkrtiff.base, r.ps->tiff.base + c.shift);
    }
}

// Without the footer the same bytes read as today: the arrays' offsets
// miss, and they are reported corrupt.
TEST(CanonFooter, MovedNoteWithoutAFooterStaysUnread) {
    const Moved m = movednote(movable(false), false, false, -128);
    Bytes block = m.block;
    block[block.size() - 8] = 'X';
    fx::Parsed r = fx::parse(block);
    ASSERT_TRUE(r.ps);
    EXPECT_EQ(r.err, "t: Canon maker tag appears corrupt\nt: Canon maker tag appears corrupt\n");
    EXPECT_EQ(element(r, canon_tags01, 1), "<none>");
    EXPECT_EQ(r.ps->mkrtiff.base, r.ps->tiff.base);
}

// A footer naming the note's own offset changes nothing but, where it
// differs from the picture's, the byte order.
TEST(CanonFooter, FooterOfTheNotesOwnOffsetReadsAsWithout) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        const Moved m = movednote(movable(big), big, big, 0);
        fx::Parsed with = fx::parse(m.block);
        fx::Parsed without = parsed(movable(big));
        expectmovablereads(with);
        std::vector<std::string> a, b;
        for (const proprec *p : with.all())
            if (p->parent && p->table != tags) a.push_back(describe(p));
        for (const proprec *p : without.all())
            if (p->parent && p->table != tags) b.push_back(describe(p));
        EXPECT_EQ(a, b);
        EXPECT_EQ(with.ps->mkrtiff.base, with.ps->tiff.base);
    }
}

// A footer whose offset puts the values outside the data, before the
// buffer or past its end: those reads fail as any out-of-range read.
TEST(CanonFooter, FooterThatPointsOutsideTheDataReadsNoValues) {
    for (uint32_t written : {0xFFFFFF00u, 0x7FFFFFFFu, 0u}) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << written << (big ? " MM" : " II"));
            Note n = movable(big);
            n.trail(footer(big, written));
            fx::Tiff t = picture(n);
            fx::Parsed r = fx::parse(fx::exif(t));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err,
                      "t: Canon maker tag appears corrupt\nt: Canon maker tag appears corrupt\n");
            // The IFD is the same bytes; its values lie elsewhere.
            EXPECT_EQ(r.makerprops().size(), 4u);
            EXPECT_FALSE(r.named("ImageType")->text);
            EXPECT_FALSE(r.named("FirmwareVer")->text);
            EXPECT_EQ(element(r, canon_tags01, 1), "<none>");
        }
    }
}

// Moved back further than the note lies from the buffer's first byte: the
// base lies before the buffer.  A value whose offset lands before the first
// byte is not read (the address checker sees no read there); the others
// are.
TEST(CanonFooter, BaseBeforeTheBufferReadsOnlyTheValuesInside) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Note n = movable(big);
        n.rawentry(0, 0x0009, TIFF_ASCII, 20, 4);          // owner, before the buffer
        n.rawentry(0, COLOUR, TIFF_SHORT, 12, 16);         // colour, before the buffer
        const Moved m = movednote(n, big, big, -400);
        ASSERT_LT(m.start, 400u);
        fx::Parsed r = fx::parse(m.block);
        ASSERT_TRUE(r.ps);
        EXPECT_LT(r.ps->mkrtiff.base, 0);
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), nullptr);
        EXPECT_EQ(r.err, "t: Canon maker tag appears corrupt\n");
        const proprec *owner = r.named("OwnerName");
        ASSERT_NE(owner, nullptr);
        EXPECT_FALSE(owner->text);
        const proprec *colour = r.named("CanonA0Tag");
        ASSERT_NE(colour, nullptr);
        EXPECT_TRUE(r.children(*colour).empty());
        EXPECT_EQ(describe(r.named("ImageType")),
                  "ImageType (Image Type): IMG:PowerShot SX60 HS JPEG [verbose]");
        EXPECT_EQ(element(r, canon_tags01, 3),
                  "CanonQuality (Compression Setting): Superfine [image]");
        EXPECT_EQ(element(r, canon_tags04, 7),
                  "CanonWhiteB (White Balance): Cloudy [image] over 0xA403");
    }
}

// A note too short for a footer, or whose footer bytes lie past the data,
// is read as it stands.
TEST(CanonFooter, NoFooterWhereTheNoteCannotHoldOne) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        // Seven bytes: an empty IFD and a partial signature.
        const Bytes seven = big ? Bytes{0, 0, 0, 0, 'M', 'M', 0} : Bytes{0, 0, 0, 0, 'I', 'I', '*'};
        fx::Parsed r = fx::parse(picture(Note::raw(seven)));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.ps->mkrtiff.base, r.ps->tiff.base);

        // The whole note but its footer's last byte inside the data.
        const Moved m = movednote(movable(big), big, big, -128);
        Bytes cut = m.block;
        cut.pop_back();
        r = fx::parse(cut);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.ps->mkrtiff.base, r.ps->tiff.base);
        EXPECT_EQ(element(r, canon_tags01, 1), "<none>");
    }
}

TEST(CanonFooter, MovedNotesSurviveDamage) {
    const std::regex allowed(
        "t: (Canon maker tag appears corrupt|Canon custom tag appears corrupt|"
        "Canon model unset; please report to author|"
        "Custom function unsupported; please report to author \\(Canon PowerShot G2\\)|"
        "unknown TIFF field type; discarding \\([A-Za-z0-9]+\\))");
    struct Case {
        const char *what;
        bool pictbig, notebig;
        int64_t shift;
    } cases[] = {
        {"II, back 128", false, false, -128},
        {"II in MM, forward 62", true, false, 62},
        {"MM in II, back before the buffer", false, true, -400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Note n = movable(c.notebig);
        n.shorts(0, FILENUM, {6, 0, 949});
        n.shorts(0, COLOUR, array(12, {{9, 5200}, {10, 132}}));
        n.ascii(0, 0x0095, "EF16-35mm f/2.8L II USM");
        n.undefined(0, 0x4019, {0, 0, 0, 0x13, 0xE8, 0, 0, 0});
        const Moved m = movednote(n, c.pictbig, c.notebig, c.shift);
        expectmovablereads(fx::parse(m.block));
        fx::expectdamagesurvived(m.block, m.start, m.block.size(), allowed);
    }
}

// ---------------------------------------------------------------------------
// Custom functions (tags 0x000F and 0x0090).

TEST(CanonCustom, TableIsChosenByTheModel) {
    // Both the D30 and the D60 use one table. A model without a table and an empty model get
    // different messages, and neither leaves any children.
    struct Case {
        const char *model;
        const char *name;  // of the children; null: none
        const char *err;
    } cases[] = {
        {"Canon EOS 10D", "10DCustom", ""},
        {"Canon EOS D30", "D30Custom", ""},
        {"Canon EOS D60", "D30Custom", ""},
        {"Canon EOS 20D", "20DCustom", ""},
        {"Canon EOS 300D", nullptr,
         "t: Custom function unsupported; please report to author (Canon EOS 300D)\n"},
        {"Canon EOS-1D", nullptr,
         "t: Custom function unsupported; please report to author (Canon EOS-1D)\n"},
        {"", nullptr, "t: Canon model unset; please report to author\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        // Function 3, setting 1: listed in every family's table.
        fx::Parsed r = onearray(false, CUSTOM, {4, 3 * 256 + 1}, c.model);
        EXPECT_EQ(r.err, c.err);
        std::vector<const proprec *> kids = r.children(*r.makerprops().at(0));
        if (!c.name) {
            EXPECT_TRUE(kids.empty());
            continue;
        }
        // Element 0 is the length and is not a function, so two elements give one child.
        ASSERT_EQ(kids.size(), 1u);
        EXPECT_STREQ(kids[0]->name, c.name);
    }
}

TEST(CanonCustom, FunctionsOfEachFamilyByNameAndSetting) {
    // The value packs both numbers: 12 * 256 + 1 is function 12 with setting 1. A known function
    // with an unlisted setting keeps its name and reads "Unknown", while an unlisted function gets
    // the family's unknown name, both numbers and the unknown level.
    struct Case {
        uint16_t tag;
        const char *model;
        uint16_t value;  // function number high, setting low
        const char *want;
    } cases[] = {
        {CUSTOM, "Canon EOS 10D", 12 * 256 + 1,
         "10DCustom (Custom Function): Mirror lockup - Enabled [verbose]"},
        {CUSTOM, "Canon EOS 10D", 8 * 256 + 5,
         "10DCustom (Custom Function): RAW+JPEG recording - RAW+Large/Fine [verbose]"},
        {CUSTOM, "Canon EOS 10D", 2 * 256 + 7,
         "10DCustom (Custom Function): Shutter release w/o CF card - Unknown [verbose]"},
        {CUSTOM, "Canon EOS 10D", 18 * 256 + 1,
         "10DCustomUnknown (Custom Function): Canon 10D Custom Unknown 18 - 1 [unknown]"},
        {CUSTOM, "Canon EOS D60", 1 * 256 + 1,
         "D30Custom (Custom Function): Long exposure noise reduction - On [verbose]"},
        {CUSTOM, "Canon EOS D30", 12 * 256 + 3,
         "D30Custom (Custom Function): Shooting Set button function - Select Parameters [verbose]"},
        {CUSTOM, "Canon EOS D30", 0,
         "D30CustomUnknown (Custom Function): Canon D30/D60 Custom Unknown 0 - 0 [unknown]"},
        {CUSTOM, "Canon EOS 20D", 13 * 256 + 1,
         "20DCustom (Custom Function): E-TTL II - Average [verbose]"},
        {CUSTOM, "Canon EOS 20D", 2 * 256 + 1,
         "20DCustom (Custom Function): Flash sync speed in Av mode - 1/250 (Fixed) [verbose]"},
        {CUSTOM, "Canon EOS 20D", 18 * 256 + 2,
         "20DCustomUnknown (Custom Function): Canon 20D Custom Unknown 18 - 2 [unknown]"},
        // The 1D table serves tag 0x0090 whatever the model.
        {CUSTOM1D, "Canon EOS 10D", 12 * 256 + 1,
         "1DCustom (Custom Function): Mirror lockup - Enabled [verbose]"},
        {CUSTOM1D, "Canon EOS-1D", 1,
         "1DCustom (Custom Function): Focusing screen - Ec-A,B,C,CII,CIII,D,H,I,L [verbose]"},
        {CUSTOM1D, "Canon EOS-1D", 20 * 256 + 4,
         "1DCustom (Custom Function): AI servo tracking sensitivity - Fast [verbose]"},
        {CUSTOM1D, "", 21 * 256,
         "1DCustomUnknown (Custom Function): Canon 1D/1Ds Custom Unknown 21 - 0 [unknown]"},
        {CUSTOM1D, "", 255 * 256 + 255,
         "1DCustomUnknown (Custom Function): Canon 1D/1Ds Custom Unknown 255 - 255 [unknown]"},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.model << " " << c.value << (big ? " MM" : " II"));
            // A second function, 15 with setting 0, follows the one under test. It becomes the
            // first child because the last element comes first, so the function under test is
            // kids[1]. With three elements the array lies outside its entry.
            fx::Parsed r = onearray(big, c.tag, {6, c.value, 0x0F00}, c.model);
            EXPECT_EQ(r.err, "");
            std::vector<const proprec *> kids = r.children(*r.makerprops().at(0));
            ASSERT_EQ(kids.size(), 2u);
            EXPECT_EQ(describe(kids[1]), c.want);
            // For a custom function the property's tag is the function number and its raw value
            // the setting. The position in the array is not kept.
            EXPECT_EQ(kids[1]->tagnum, c.value >> 8);
            EXPECT_EQ(kids[1]->rawval, c.value & 0xFFu);
            EXPECT_EQ(kids[0]->tagnum, 15);
        }
}

TEST(CanonCustom, LengthWithOrWithoutItselfIsAccepted) {
    // Ten elements take 20 bytes, or 18 without the length itself, and both are accepted here,
    // while the settings array needs the full size. Two bytes more or less than these are refused.
    struct Case {
        uint16_t length;  // of a 10-element array
        bool outside;
        bool corrupt;
    } cases[] = {{20, false, false}, {18, false, false}, {22, false, true},
                 {16, false, true},  {0, false, true},   {20, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << (c.outside ? " outside" : ""));
        Note n(false);
        if (c.outside) {
            n.rawentry(0, CUSTOM1D, TIFF_SHORT, 10, 0xFFFFFF00);
        } else {
            std::vector<uint16_t> v(10);
            v[0] = c.length;
            // Element i holds function i with setting 0, so the tag of a child shows which element
            // it came from.
            for (uint16_t i = 1; i < 10; i++) v[i] = static_cast<uint16_t>(i * 256);
            n.shorts(0, CUSTOM1D, v);
        }
        fx::Parsed r = parsed(n);
        EXPECT_EQ(r.err, c.corrupt ? "t: Canon custom tag appears corrupt\n" : "");
        const proprec *arr = r.makerprops().at(0);
        std::vector<const proprec *> kids = r.children(*arr);
        // Nine children from ten elements, since the length is left out. After a failed check
        // there are none.
        EXPECT_EQ(kids.size(), c.corrupt ? 0u : 9u);
        // The array's own property is there in either case. Its raw value goes through the same
        // signed conversion as in describe, because an offset such as 0xFFFFFF00 would otherwise
        // be written differently.
        EXPECT_EQ(describe(arr), "CustomFunc (Custom Function): #" +
                                     std::to_string(static_cast<int32_t>(arr->rawval)) +
                                     " [unknown]");
        // Element 1 (function 1) is the last child, element 9 the first.
        if (!kids.empty()) {
            EXPECT_EQ(kids.front()->tagnum, 9);
            EXPECT_EQ(kids.back()->tagnum, 1);
        }
    }
}

// ---------------------------------------------------------------------------
// Other SHORT arrays and the parse trace.

TEST(CanonTrace, OtherShortArraysAreSplitOnlyForTheTrace) {
    for (bool withdebug : {false, true}) {
        SCOPED_TRACE(withdebug ? "debug" : "no debug");
        Note n(false);
        // Three kinds of entry that have no table of elements: an array of SHORTs, a single SHORT
        // and an array of LONGs. With the trace on, the first alone is split, into one unknown
        // property per element; the other two never are.
        n.shorts(0, 0x0003, {2, 211, 211, 158});
        n.shorts(0, 0x0019, {1});
        n.longs(0, 0x0023, {5, 6, 7});
        fx::Parsed r = parsed(n, kModel, withdebug);
        EXPECT_EQ(r.err, "");
        std::vector<const proprec *> props = r.makerprops();
        ASSERT_EQ(props.size(), 3u);
        std::vector<const proprec *> kids = r.children(*props[0]);
        // The trace adds properties here, so the number of properties in a parse depends on
        // whether it is on. A caller that counts them has to know which it asked for.
        EXPECT_EQ(kids.size(), withdebug ? 4u : 0u);
        if (withdebug) {
            EXPECT_EQ(describe(kids[0]), "CanonUnknown (Canon Unknown): #158 [unknown]");
            EXPECT_EQ(kids[0]->table, canon_tagsunk);
        }
        EXPECT_TRUE(r.children(*props[1]).empty());
        EXPECT_TRUE(r.children(*props[2]).empty());
    }
}

TEST(CanonTrace, SplitsAreTracedWithTheirChildren) {
    // Three arrays that are split by different rules: one with a table, one without, and the
    // custom functions.
    Note n(false);
    n.shorts(0, SETTINGS, {6, 1, 0});
    n.shorts(0, 0x0003, {2, 211, 158});
    n.shorts(0, CUSTOM1D, {6, 12 * 256 + 1, 1});
    fx::Parsed r = parsed(n, kModel, true);
    EXPECT_EQ(r.err, "");
    // The trace lists the elements from first to last, although the properties are linked last
    // first. The heading counts all three elements, the length included.
    const std::string settings =
        "Processing Canon1Tag (0x0001) directory, 3 entries\n"
        "   Canon1Len (0x0000): unknown, 0; 6, 0x0006\n"
        "   CanonMacroMode (0x0001): unknown, 0; 1, 0x0001\n"
        "   CanonTimerLen (0x0002): unknown, 0; 0, 0x0000\n"
        "\n";
    const std::string other =
        "Processing CanonUnknown (0x0003) directory, 3 entries\n"
        "   CanonUnknown (0x0000): unknown, 0; 2, 0x0002\n"
        "   CanonUnknown (0x0001): unknown, 0; 211, 0x00D3\n"
        "   CanonUnknown (0x0002): unknown, 0; 158, 0x009E\n"
        "\n";
    // The length is counted in the heading but has no line. The number in brackets is the
    // function: 12 * 256 + 1 appears as 0x000C with setting 1, and the plain 1 as function 0 with
    // setting 1.
    const std::string custom =
        "Processing CustomFunc directory, 3 entries\n"
        "   1DCustom (0x000C): unknown, 0; 1, 0x0001\n"
        "   1DCustom (0x0000): unknown, 0; 1, 0x0001\n"
        "\n";
    // The blocks are searched for one by one, since the trace also holds the lines of the other
    // directories.
    EXPECT_NE(r.out.find(settings), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(other), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(custom), std::string::npos) << r.out;
}

// The array is examined only because the trace is on, and then it is held to the same limit as the
// known ones: values outside the data are reported and nothing is split.
TEST(CanonTrace, OtherArrayOutsideTheDataIsCorrupt) {
    Note n(false);
    n.rawentry(0, 0x0003, TIFF_SHORT, 4, 0xFFFFFF00);
    fx::Parsed r = parsed(n, kModel, true);
    EXPECT_EQ(r.err, "t: Canon maker tag appears corrupt\n");
    EXPECT_TRUE(r.children(*r.makerprops().at(0)).empty());
}

// ---------------------------------------------------------------------------
// Through shotinfo: sections, overrides, lens flag, messages.

fx::Tiff fullpicture() {
    // One note that touches each section of the listing. The order of the arrays matters: the shot
    // information has white balance 2 and comes before the colour array, so the temperature there
    // is found not to apply.
    Note n(true);
    n.shorts(0, SETTINGS, array(40, {{1, 1}, {16, 18}, {17, 3}, {23, 135}, {24, 28}, {25, 1}}));
    n.shorts(0, SHOTINFO, array(20, {{2, 160}, {7, 2}, {19, 250}}));
    n.ascii(0, FIRMWARE, "Firmware 2.0.3");
    n.longs(0, SERIAL, {1731000068});
    // The default model has no table for this tag, so it costs the one warning the listing test
    // expects. The 1D tag after it is split whatever the model.
    n.shorts(0, CUSTOM, {4, 0x0101});
    n.shorts(0, CUSTOM1D, {6, 12 * 256 + 1, 1});
    n.shorts(0, COLOUR, array(12, {{9, 5200}}));
    fx::Tiff t = picture(n, kModel);
    // The standard counterparts of the maker's settings. The values differ from the maker's, ISO
    // 100 against 200 for one, so a line in the listing shows its origin. The distance 5/0 is
    // unknown and so gives way.
    t.shorts(1, 0x8827, {100});
    t.shorts(1, 0x9207, {5});
    t.shorts(1, 0xA403, {0});
    t.rationals(1, 0x9206, {{5, 0}});
    return t;
}

// Superseded properties, those at the verbose level and the temperature that does not apply are
// listed together in the "O" section. An unsupported custom function is reported but does not
// change the exit status.
TEST(CanonShown, SettingsSupersedeTheStandardPropertiesInTheListing) {
    fx::Shown s = fx::show(fullpicture());
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, fx::warnings({"Custom function unsupported; please report to author "
                                   "(Canon PowerShot G2)"}));
    const std::vector<fx::Line> want = {
        {'C', "Lens Size: 28.00 - 135.00 mm"},
        {'C', "Firmware Version: Firmware 2.0.3"},
        {'C', "Serial Number: 1731000068"},
        {'I', "Macro Mode: Macro"},
        {'I', "ISO Speed Rating: 200"},
        {'I', "Metering Mode: Evaluative"},
        {'I', "White Balance: Cloudy"},
        {'I', "Subject Distance: 2.500 m"},
        {'I', "Sensor ISO Speed: 100"},
        {'I', "Exposure Compensation: 0.00 EV"},
        {'O', "ISO Speed Rating: 100"},
        {'O', "Metering Mode: Pattern"},
        {'O', "White Balance: Auto"},
        {'O', "Subject Distance: Unknown"},
        {'O', "Digital Zoom: None"},
        {'O', "Color Temperature: 5200 K"},
        {'O', "Custom Function: Mirror lockup - Enabled"},
        {'O', "Custom Function: Focusing screen - Ec-A,B,C,CII,CIII,D,H,I,L"},
        {'U', "Autofocus Point: num 19, val 0x0000"},
        {'U', "Canon Tag1 Unknown: num 39, val 0x0000"},
    };
    // The check is for presence only. Other lines may stand between these, and their order is left
    // to the comparison below.
    for (const fx::Line &l : want)
        EXPECT_NE(std::find(s.lines.begin(), s.lines.end(), l), s.lines.end()) << l;

    // The camera-settings elements come last element first.
    auto at = [&](const std::string &text) {
        // The search returns the place of a line, so two lines can be compared by position. Both
        // were looked for in the loop above, so a missing one has already been reported. ISO speed
        // is element 16 and macro mode element 1.
        return std::find_if(s.lines.begin(), s.lines.end(),
                            [&](const fx::Line &l) { return l.text == text; });
    };
    EXPECT_LT(at("ISO Speed Rating: 200"), at("Macro Mode: Macro"));
}

// "Auto" names the mode the speed was chosen in: the speed the standard
// tag records stays in the listing, unless it is missing or 0.
TEST(CanonShown, AutoIsoLeavesTheRecordedSpeedShown) {
    struct Case {
        const char *what;
        uint16_t element;                 // camera settings element 16
        std::optional<uint16_t> standard; // ISOSpeedRatings, if stored
        std::vector<fx::Line> want;
    } cases[] = {
        {"auto over 80", 15, 80,
         {{'I', "ISO Speed Rating: 80"}, {'O', "ISO Speed Rating: Auto"}}},
        {"auto over 0", 15, 0,
         {{'I', "ISO Speed Rating: Auto"}, {'O', "ISO Speed Rating: 0"}}},
        {"auto alone", 15, std::nullopt, {{'I', "ISO Speed Rating: Auto"}}},
        {"200 over 80", 18, 80,
         {{'I', "ISO Speed Rating: 200"}, {'O', "ISO Speed Rating: 80"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Note n(false);
        n.shorts(0, SETTINGS, array(40, {{16, c.element}}));
        fx::Tiff t = picture(n, kModel);
        if (c.standard) t.shorts(1, 0x8827, {*c.standard});
        fx::Shown s = fx::show(t);
        std::vector<fx::Line> iso;
        for (const fx::Line &l : s.lines)
            if (l.text.rfind("ISO Speed Rating: ", 0) == 0) iso.push_back(l);
        std::sort(iso.begin(), iso.end(), [](const fx::Line &a, const fx::Line &b) {
            return std::string("CIOU").find(a.sec) < std::string("CIOU").find(b.sec);
        });
        EXPECT_EQ(iso, c.want);
    }
}

// The option -l moves the lens size from the camera section to the image section. Without it the
// same picture lists the lens under "C", as the test above expects.
TEST(CanonShown, LensSizeIsImageSpecificForARemovableLens) {
    fx::Shown s = fx::show(fullpicture(), {"-a", "-l"});
    EXPECT_EQ(s.line("Lens Size"), (fx::Line{'I', "Lens Size: 28.00 - 135.00 mm"}));
}

// ---------------------------------------------------------------------------
// Damaged notes: cut short and with bytes changed, they cost only their own
// properties and never a read outside the data.

Note richnote(bool big) {
    Note n(big);
    n.shorts(0, SETTINGS, array(40, {{2, 30}, {12, 3}, {23, 135}, {24, 28}, {25, 1},
                                     {36, 1024}, {37, 1600}}));
    n.shorts(0, 0x0003, {2, 211, 211, 158});
    n.shorts(0, SHOTINFO, array(20, {{2, 160}, {7, 9}, {15, 16}, {19, 1234}}));
    n.ascii(0, FIRMWARE, "Firmware 2.0.3");
    n.longs(0, IMAGENUM, {1000123});
    n.longs(0, SERIAL, {5266});
    n.shorts(0, CUSTOM, {8, 0x0101, 0x0D01, 0x1202});
    n.shorts(0, CUSTOM1D, {6, 12 * 256 + 1, 1});
    // Element 0 holds the length; the word is 766-6688 in either order.
    n.shorts(0, FILENUM, big ? std::vector<uint16_t>{8, 32, 49050, 0}
                             : std::vector<uint16_t>{8, 49050, 32, 0});
    n.shorts(0, COLOUR, array(12, {{9, 5200}}));
    n.shorts(0, 0x0019, {1});
    return n;
}

// The text is taken apart line by line and each line must match in full, so an allowed message
// with something added is refused, and so is a last line without its newline. The model name is
// fixed because the damage never touches the bytes before the note.
bool allowedmessages(const std::string &err) {
    static const std::regex allowed(
        "t: (Canon maker tag appears corrupt|Canon custom tag appears corrupt|"
        "Canon model unset; please report to author|"
        "Custom function unsupported; please report to author \\(Canon EOS 20D\\)|"
        "unknown TIFF field type; discarding \\([A-Za-z0-9]+\\))");
    size_t pos = 0;
    while (pos < err.size()) {
        size_t end = err.find('\n', pos);
        if (end == std::string::npos) return false;
        if (!std::regex_match(err.substr(pos, end - pos), allowed)) return false;
        pos = end + 1;
    }
    return true;
}

TEST(CanonDamaged, CutNotesAndChangedBytesCostOnlyTheirProperties) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        const Note note = richnote(big);
        // The 20D has both a custom function table and a rule for the file number, so more of the
        // reader runs than with the default model.
        const fx::Tiff t = fx::makerpicture(big, "Canon", "Canon EOS 20D", note);
        const Bytes whole = fx::exif(t);
        const size_t start = fx::notestart(t);  // of the note in the block
        // The loops below take the bytes from start to the end for the note. This would no longer
        // hold if anything were placed behind it.
        ASSERT_EQ(start + note.size(), whole.size());

        // The whole note reads cleanly.
        fx::Parsed clean = fx::parse(whole);
        ASSERT_TRUE(clean.ps);
        // The total is 98. It is counted without the trace, which would also split the array at
        // 0x0003 and raise the number by four.
        EXPECT_EQ(clean.err, "");
        // Make, Model, ExifOffset, MakerNote, 11 note entries, 40 settings and
        // the lens, 20 shot-information elements, 3 + 2 custom functions, 4
        // file-number elements and the image number, 12 colour elements.
        EXPECT_EQ(clean.all().size(), 4u + 11 + 41 + 20 + 5 + 5 + 12);

        // Cut at every byte of the note.
        for (size_t len = start; len < whole.size(); len++) {
            Bytes cut(whole.begin(), whole.begin() + len);
            // The trace is on for every other cut, because it makes the reader split one more
            // array and print what it has. Both ways are covered without running each cut twice.
            fx::Parsed r = fx::parse(cut, len % 2 == 0);
            ASSERT_TRUE(r.ps) << "cut at " << len;
            EXPECT_TRUE(allowedmessages(r.err)) << "cut at " << len << ":\n" << r.err;
        }
        // Each byte of the note changed three ways.
        for (size_t pos = start; pos < whole.size(); pos++)
            for (uint8_t change : {0xFF, 0x80, 0x01}) {
                Bytes b = whole;
                // Each run starts from a fresh copy, so just one byte differs from the good note.
                // None of the masks is 0, so the byte does change.
                b[pos] ^= change;
                // The trace is on for one of the three changes of each byte.
                fx::Parsed r = fx::parse(b, change == 0x80);
                ASSERT_TRUE(r.ps) << "byte " << pos;
                EXPECT_TRUE(allowedmessages(r.err)) << "byte " << pos << ":\n" << r.err;
            }
    }
}

// ---------------------------------------------------------------------------
// The real Canon pictures.

// What each picture warns; the others warn nothing.  canon/canon_hdr_NO.jpg,
// moved by an editor, is read through its footer now and warns no more.
const std::map<std::string, std::vector<std::string>> kCorpusWarnings = {
    // Moved with its offsets left stale and no footer to find them: its
    // camera-settings and shot-information arrays cannot be read.
    {"damaged/gh-10-b.jpg",
     {"Canon maker tag appears corrupt", "Canon maker tag appears corrupt"}},
};

// Lines each picture prints, beyond the camera settings every readable
// note has.
const std::map<std::string, std::vector<fx::Line>> kCorpusLines = {
    {"canon/canon_hdr_NO.jpg",
     {{'O', "Image Type: IMG:PowerShot SX60 HS JPEG"},
      {'C', "Firmware Version: Firmware Version 1.00"},
      {'I', "Macro Mode: Normal"},
      {'I', "Compression Setting: Fine"},
      {'I', "Focus Mode: Manual"},
      {'I', "White Balance: Auto"},
      {'I', "Exposure Compensation: 1.00 EV"},
      {'O', "Camera Model ID: PowerShot SX60 HS"}}},
    {"canon/canon-eos-650d.jpg",
     {{'O', "Camera Model ID: EOS Rebel T4i / 650D / Kiss X6i"},
      {'C', "Lens Model: TAMRON SP 150-600mm F/5-6.3 Di VC USD G2 A022"},
      {'C', "Internal Serial Number: DA0838436"},
      {'I', "Picture Style: Auto"}}},
    {"canon/Canon1DmkIII.jpg",
     {{'C', "Lens Model: EF16-35mm f/2.8L II USM"},
      {'C', "Internal Serial Number: G002669"},
      {'I', "Picture Style: Neutral"},
      {'C', "Serial Number: 500292"}}},
    {"canon/exiv2-bug876.jpg",
     {{'C', "Lens Model: EF35mm f/2 IS USM"},
      {'C', "Internal Serial Number: GD0031234"},
      {'C', "Lens Serial Number: 00000013e8"},
      {'I', "Picture Style: User Def. 2"},
      {'I', "Bracket Mode: AEB"}}},
    {"canon/Issue 122.jpg",
     {{'C', "Serial Number: 005266"}, {'I', "Camera Actuations: 949"}}},
    {"canon/exiv2-canon-eos-d30.jpg", {{'C', "Serial Number: 093107059"}}},
    {"canon/exiv2-canon-eos-20d.jpg",
     {{'I', "Image Number: 766-6688"}, {'C', "Serial Number: 1731000068"}}},
};

// Labels no picture prints any more: element 10 of the colour array is the
// picture style, and a little-endian 1D Mark III note holds no shutter
// count where today's rule read one.
const std::map<std::string, std::vector<std::string>> kCorpusGone = {
    {"canon/Canon1DmkIII.jpg", {"Camera Actuations", "Color Matrix"}},
    {"canon/canon-eos-650d.jpg", {"Color Matrix"}},
};

std::vector<fx::Picture> canonpictures() {
    std::vector<fx::Picture> pics;
    for (const char *folder : {"canon", "damaged"})
        for (const fx::Picture &p : fx::corpusfolder(folder))
            if (p.make == "Canon" && p.notelayout.rfind("canon-ifd", 0) == 0) pics.push_back(p);
    return pics;
}

// Test names may hold just letters, digits and underscores, so each other character is replaced:
// "canon/canon_hdr_NO.jpg" becomes "canon_canon_hdr_NO_jpg". Two paths that differ in such
// characters alone would collide. The cast keeps isalnum defined for bytes above 127.
std::string picturename(const testing::TestParamInfo<fx::Picture> &info) {
    std::string n;
    for (char c : info.param.path) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
}

// No state is shared between the pictures. The class exists to give each one a test of its own, so
// that a missing file skips one test and not the rest.
class CanonCorpus : public testing::TestWithParam<fx::Picture> {};

TEST_P(CanonCorpus, PrintsItsSettingsAndWarnsOnlyWhereTheNoteIsCorrupt) {
    const fx::Picture &pic = GetParam();
    const std::string file = fx::corpusfile(pic);
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "missing " << file;

    fx::RunResult r = fx::run(SHOTINFO_BIN, {"-a", "-u", file});
    EXPECT_EQ(r.status, 0);
    auto known = kCorpusWarnings.find(pic.path);
    const std::vector<std::string> warned =
        known == kCorpusWarnings.end() ? std::vector<std::string>{} : known->second;
    EXPECT_EQ(r.err, fx::warnings(warned));

    std::vector<fx::Line> lines = fx::parselisting(r.out);
    auto has = [&](const std::string &label) {
        return std::any_of(lines.begin(), lines.end(), [&](const fx::Line &l) {
            return l.text.rfind(label + ": ", 0) == 0;
        });
    };
    const char *settings[] = {"Canon Tag1 Length", "Macro Mode",  "Compression Setting",
                              "Flash Mode",        "Drive Mode",  "Focus Mode",
                              "Image Size",        "Shooting Mode", "Digital Zoom",
                              "Self-Timer Length"};
    const bool corrupt = !warned.empty();
    for (const char *label : settings) EXPECT_EQ(has(label), !corrupt) << label;

    auto want = kCorpusLines.find(pic.path);
    bool compensation = false;
    if (want != kCorpusLines.end())
        for (const fx::Line &l : want->second) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), l), lines.end()) << l;
            compensation = compensation || l.text.rfind("Exposure Compensation: ", 0) == 0;
        }
    if (!corrupt && !compensation) {
        // The other clean notes record no exposure compensation.
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            fx::Line{'I', "Exposure Compensation: 0.00 EV"}),
                  lines.end());
    }
    if (auto gone = kCorpusGone.find(pic.path); gone != kCorpusGone.end()) {
        for (const std::string &label : gone->second) EXPECT_FALSE(has(label)) << label;
    }
}

// The list of pictures is made before the first test runs, so each picture is known by name even
// if its file turns out to be missing.
INSTANTIATE_TEST_SUITE_P(Pictures, CanonCorpus, testing::ValuesIn(canonpictures()), picturename);
// Without this, googletest would report a failure when the list of pictures is empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CanonCorpus);

}  // namespace
