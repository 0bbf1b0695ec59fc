// GPS properties as shotinfo shows them: version, reference letters,
// coordinates with the degree sign of the locale (the byte 0xB0 in the C
// locale the runner gives by default), altitude, UTC time stamp, and the
// tags that keep their decoded text.  Pictures are built per case: IFD0
// points to one GPS IFD that holds the entries of the case.
#include <gtest/gtest.h>

#include <algorithm>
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
using fx::Tiff;
using fx::Line;
using fx::parselisting;
using fx::rank;
using fx::splitlines;
using fx::warnings;


// Kept as a string of its own so the wanted texts can be joined with + around it. It fits the runs
// made by shoot, which pass no environment variables; the locale test below uses its own pair of
// signs.
const std::string kDeg = "\xB0";  // the degree sign, one ISO 8859-1 byte

using Fill = std::function<void(Tiff &, int)>;

// Like the other builders here, this writes nothing yet. It returns a closure holding copies of
// its arguments, because a Case keeps the closure long after the temporaries passed in are gone.
// The entry is made when shoot calls it with a picture and an IFD index.
Fill rats(uint16_t tag, std::vector<Rat> v) {
    return [=](Tiff &t, int ifd) { t.rationals(ifd, tag, v); };
}
// The count follows the string, so letter(0x01, "North") stores six bytes, where the reference
// tags expect two, and shotinfo warns of a count mismatch.
Fill letter(uint16_t tag, const std::string &s) {  // "N" gives N and a NUL, count 2
    return [=](Tiff &t, int ifd) { t.ascii(ifd, tag, s); };
}
// Stores exactly the bytes given and adds no NUL. A text with NULs inside must come as std::string
// with an explicit length, since a plain literal would end at the first one.
Fill raw(uint16_t tag, const std::string &s) {
    return [=](Tiff &t, int ifd) { t.asciiraw(ifd, tag, s); };
}
// BYTE values. Up to four of them fit in the value field of the entry itself, which is why a
// single BYTE can read differently in the two byte orders (see the altitude reference).
Fill byte(uint16_t tag, fx::Bytes v) {
    return [=](Tiff &t, int ifd) { t.bytes(ifd, tag, v); };
}
// Stores a single SHORT. Cases that need a list of them call t.shorts from a lambda instead.
Fill shrt(uint16_t tag, uint16_t v) {
    return [=](Tiff &t, int ifd) { t.shorts(ifd, tag, {v}); };
}
// Copies the characters by iterator, so NULs inside the string, as in the eight-byte character
// codes of the comment tags, reach the picture.
Fill undef(uint16_t tag, const std::string &s) {
    return [=](Tiff &t, int ifd) { t.undefined(ifd, tag, fx::Bytes(s.begin(), s.end())); };
}
// Joins several fills into one. They run in the order of the vector on the same IFD, and the cases
// that put a reference before or after its coordinate depend on that order.
Fill all(std::vector<Fill> fs) {
    return [=](Tiff &t, int ifd) {
        for (const Fill &f : fs) f(t, ifd);
    };
}

// What one run of shotinfo gave: the parsed lines for comparing by section, with the raw text of
// both streams beside them.
struct Shot {
    std::vector<Line> lines;  // without the GPS IFD pointer
    std::string out, err;
    int status;
};

// Builds the picture (IFD0 pointing to the GPS IFD, index 1), runs shotinfo
// on it and checks the pointer line.
Shot shoot(bool big, const Fill &fill, std::vector<std::string> opts = {"-a", "-u"}) {
    // The flag picks the byte order: false writes Intel data (II), true writes Motorola data (MM).
    Tiff t(big);
    int gps = t.addifd();
    fill(t, gps);
    // 0x8825 is the standard tag that leads from IFD0 to the GPS IFD. Without this entry shotinfo
    // would have no way to reach what the fill wrote.
    t.pointer(0, 0x8825, gps);
    fx::TempDir dir;
    // The path goes last, behind the options. opts is a copy, so the caller's list stays as it
    // was, and dir must live until the run is over because the picture lies in it.
    opts.push_back(dir.write("gps.jpg", fx::jpeg(t)));
    fx::RunResult r = fx::run(SHOTINFO_BIN, opts);
    Shot s{parselisting(r.out), r.out, r.err, r.status};
    // The printed value is the offset at which the fixture laid out the GPS IFD. It changes with
    // the entries of the case, so it is asked from the picture and not written into the cases.
    Line ptr{'U', "GPS Info IFD Pointer: " + std::to_string(t.ifdoffset(gps))};
    auto it = std::find(s.lines.begin(), s.lines.end(), ptr);
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile in a
    // function that returns a Shot. The run therefore goes on, and the erase below needs its own
    // test for end().
    EXPECT_NE(it, s.lines.end()) << "no " << ptr;
    if (it != s.lines.end()) s.lines.erase(it);
    return s;
}

// An aggregate whose last two members have defaults, so most cases can stop after want. A case
// that gives wantbig but expects no warning must still write {} for err to reach it.
struct Case {
    std::string what;
    Fill fill;
    std::vector<Line> want;             // in list order within each section
    std::vector<std::string> err = {};  // warnings, without the program name
    std::vector<Line> wantbig = {};     // when Motorola data reads otherwise
};

// Builds, runs and compares each case twice, once per byte order. The listing must be the same in
// both unless the case gives wantbig.
void runcases(const std::vector<Case> &cases) {
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            // Names the case and the byte order in the message of a failing check, including the
            // checks made inside shoot.
            SCOPED_TRACE(c.what + (big ? " (MM)" : " (II)"));
            Shot s = shoot(big, c.fill);
            // An empty wantbig means the same as want. A case can therefore not ask for an empty
            // listing in Motorola data alone.
            std::vector<Line> want = big && !c.wantbig.empty() ? c.wantbig : c.want;
            // The cases list their lines in the order of the entries, while shotinfo prints by
            // section. A stable sort on the section rank brings them to the printed order and
            // keeps the entry order inside a section, which the comparison also checks.
            std::stable_sort(want.begin(), want.end(),
                             [](const Line &a, const Line &b) { return rank(a.sec) < rank(b.sec); });
            // Compares the whole listing, so a surplus line fails just as a missing one does.
            EXPECT_EQ(s.lines, want);
            // An exact comparison too: a case without err demands silence, and several warnings
            // must come in the order given. The status stays 0 even where warnings are expected.
            EXPECT_EQ(s.err, warnings(c.err));
            EXPECT_EQ(s.status, 0);
        }
}

// The four bytes are joined with dots and trailing zeros are kept: 2, 2, 0, 0 gives 2.2.0.0. The
// ASCII case holds the same bytes under the wrong type; it reads alike but warns. Its explicit
// length of 4 keeps the two NULs.
TEST(GpsVersion, FourBytesAsStored) {
    runcases({
        {"2.2.0.0", byte(0x00, {2, 2, 0, 0}), {{'O', "GPS Info Version: 2.2.0.0"}}},
        {"2.0.0.0", byte(0x00, {2, 0, 0, 0}), {{'O', "GPS Info Version: 2.0.0.0"}}},
        {"2.3.1.0", byte(0x00, {2, 3, 1, 0}), {{'O', "GPS Info Version: 2.3.1.0"}}},
        {"stored as ASCII", raw(0x00, std::string("\x02\x02\x00\x00", 4)),
         {{'O', "GPS Info Version: 2.2.0.0"}}, {"field type mismatch (GPSVersionID)"}},
    });
}

// Position letters and the measurement mode appear as stored, the others go through a table. An
// unlisted letter gives an empty text for speed and distance but "Unknown" for status and the
// direction references, so X has to be tested per table. Two NULs have the right count and pass
// silently, whereas a lone E has count 1 and warns.
TEST(GpsReference, LettersAndTheirTables) {
    runcases({
        {"latitude N", letter(0x01, "N"), {{'O', "Latitude Reference: N"}}},
        {"latitude S", letter(0x01, "S"), {{'O', "Latitude Reference: S"}}},
        {"longitude W", letter(0x03, "W"), {{'O', "Longitude Reference: W"}}},
        {"NUL letter", raw(0x01, std::string(2, '\0')), {{'O', "Latitude Reference: "}}},
        {"letter without NUL", raw(0x03, "E"), {{'O', "Longitude Reference: E"}},
         {"field count mismatch (GPSLongitudeRef)"}},
        {"speed K", letter(0x0C, "K"), {{'O', "GPS Speed Reference: km/h"}}},
        {"speed M", letter(0x0C, "M"), {{'O', "GPS Speed Reference: mph"}}},
        {"speed N", letter(0x0C, "N"), {{'O', "GPS Speed Reference: knots"}}},
        {"speed X", letter(0x0C, "X"), {{'O', "GPS Speed Reference: "}}},
        {"status A", letter(0x09, "A"), {{'I', "GPS Status: Measurement In Progress"}}},
        {"status V", letter(0x09, "V"), {{'I', "GPS Status: Measurement Interoperability"}}},
        {"status X", letter(0x09, "X"), {{'I', "GPS Status: Unknown"}}},
        {"measure mode 2", letter(0x0A, "2"), {{'I', "GPS Measurement Mode: 2"}}},
        {"measure mode 3", letter(0x0A, "3"), {{'I', "GPS Measurement Mode: 3"}}},
        {"track T", letter(0x0E, "T"), {{'O', "GPS Direction Reference: True North"}}},
        {"track M", letter(0x0E, "M"), {{'O', "GPS Direction Reference: Magnetic North"}}},
        {"track X", letter(0x0E, "X"), {{'O', "GPS Direction Reference: Unknown"}}},
        {"image direction T", letter(0x10, "T"), {{'O', "GPS Image Direction Ref: True North"}}},
        {"image direction NUL", raw(0x10, std::string(2, '\0')), {{'O', "GPS Image Direction Ref: Unknown"}}},
        {"destination latitude", letter(0x13, "S"), {{'O', "GPS Dest Latitude Ref: S"}}},
        {"destination longitude", letter(0x15, "E"), {{'O', "GPS Dest Longitude Ref: E"}}},
        {"bearing M", letter(0x17, "M"), {{'O', "GPS Dest Bearing Ref: Magnetic North"}}},
        {"distance K", letter(0x19, "K"), {{'O', "GPS Dest Distance Ref: km"}}},
        {"distance M", letter(0x19, "M"), {{'O', "GPS Dest Distance Ref: mi"}}},
        {"distance N", letter(0x19, "N"), {{'O', "GPS Dest Distance Ref: knots"}}},
        {"distance X", letter(0x19, "X"), {{'O', "GPS Dest Distance Ref: "}}},
    });
}

// A value longer than letter and NUL is reduced to its first letter, and that letter then serves
// the table or the coordinate: Kilometres gives K and so km/h, South gives S before the latitude.
// In the last case the offset 0xFFFFFF00 prints as a signed 32-bit number, 4294967040 - 4294967296
// = -256, and the latitude keeps a blank where the letter would stand.
TEST(GpsReference, LongValueGivesItsFirstLetter) {
    runcases({
        {"North", letter(0x01, "North"), {{'O', "Latitude Reference: N"}},
         {"field count mismatch (GPSLatitudeRef)"}},
        {"Kilometres", letter(0x0C, "Kilometres"), {{'O', "GPS Speed Reference: km/h"}},
         {"field count mismatch (GPSSpeedRef)"}},
        {"used by the latitude", all({letter(0x01, "South"), rats(0x02, {{33, 1}, {51, 1}, {54, 1}})}),
         {{'I', "Latitude: S 33" + kDeg + " 51' 54"}, {'O', "Latitude Reference: S"}},
         {"field count mismatch (GPSLatitudeRef)"}},
        // Its value lies outside the data: nothing to read, the offset shows.
        {"outside the data",
         all({[](Tiff &t, int g) { t.rawentry(g, 0x01, 2, 6, 0xFFFFFF00); },
              rats(0x02, {{51, 1}, {30, 1}, {2612, 100}})}),
         {{'I', "Latitude:  51" + kDeg + " 30' 26.12"}, {'O', "Latitude Reference: -256"}},
         {"field count mismatch (GPSLatitudeRef)"}},
    });
}

// Puts the reference N in front of the triple, so each wanted text starts with "N " and the rows
// of the table differ just in the three rationals.
Case coord(const std::string &what, std::vector<Rat> v, const std::string &want) {
    return {what, all({letter(0x01, "N"), rats(0x02, v)}),
            {{'I', "Latitude: " + want}, {'O', "Latitude Reference: N"}}};
}

// The denominator sets the number of decimals, one fewer than it has digits: 3060/60 gives 51.0,
// 5112/100 gives 51.12 and 30123/1000 gives 30.123. The value is rounded to that many places, so
// 7/4 with no decimals shows 2 and not 1.75.
TEST(GpsCoordinates, DegreesMinutesSeconds) {
    // A zero denominator counts as 0 instead of failing. Degrees and minutes are shown even when
    // they are 0, but seconds of 0 are left out with their blank, so 5/0, 0/0 and 0/1 seconds all
    // end the text after the minutes.
    runcases({
        coord("d m s", {{51, 1}, {30, 1}, {2612, 100}}, "N 51" + kDeg + " 30' 26.12"),
        coord("decimal minutes", {{51, 1}, {3012, 100}, {0, 1}}, "N 51" + kDeg + " 30.12'"),
        coord("all zero", {{0, 1}, {0, 1}, {0, 1}}, "N 0" + kDeg + " 0'"),
        coord("decimal degrees", {{5112, 100}, {0, 1}, {0, 1}}, "N 51.12" + kDeg + " 0'"),
        coord("sixtieths", {{3060, 60}, {30, 1}, {0, 1}}, "N 51.0" + kDeg + " 30'"),
        coord("thousandths", {{51, 1}, {30123, 1000}, {0, 1}}, "N 51" + kDeg + " 30.123'"),
        coord("whole seconds", {{51, 1}, {30, 1}, {26, 1}}, "N 51" + kDeg + " 30' 26"),
        coord("tenths", {{51, 1}, {30, 1}, {261, 10}}, "N 51" + kDeg + " 30' 26.1"),
        coord("quarters", {{51, 1}, {30, 1}, {7, 4}}, "N 51" + kDeg + " 30' 2"),
        coord("degrees over 0", {{51, 0}, {30, 1}, {5, 1}}, "N 0" + kDeg + " 30' 5"),
        coord("minutes over 0", {{51, 1}, {30, 0}, {5, 1}}, "N 51" + kDeg + " 0' 5"),
        coord("seconds over 0", {{51, 1}, {30, 1}, {5, 0}}, "N 51" + kDeg + " 30'"),
        coord("seconds 0/0", {{51, 1}, {30, 1}, {0, 0}}, "N 51" + kDeg + " 30'"),
        coord("seven decimals", {{43, 1}, {27, 1}, {576419999, 10000000}}, "N 43" + kDeg + " 27' 57.6419999"),
        // Nine decimals each: the text stops at 31 characters.
        coord("cut at 31", {{4294967295u, 1000000000}, {4294967295u, 1000000000}, {4294967295u, 1000000000}},
              "N 4.294967295" + kDeg + " 4.294967295' 4.2"),
    });
}

// The degree sign follows the encoding of the user's locale: the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty decides.
TEST(GpsCoordinates, DegreeSignInTheLocalesEncoding) {
    const std::string latin1 = "\xB0", utf8 = "\xC2\xB0";
    struct Env {
        std::vector<std::string> vars;  // a bare name unsets the variable
        const std::string &sign;
    } envs[] = {
        {{"LC_ALL=C"}, latin1},
        {{"LC_ALL=POSIX"}, latin1},
        {{"LC_ALL=C.UTF-8"}, utf8},
        {{"LANG=C.UTF-8", "LC_ALL", "LC_CTYPE"}, utf8},
        {{"LC_ALL=", "LC_CTYPE=", "LANG=C.UTF-8"}, utf8},  // empty ones are passed over
        {{"LC_ALL=xx_YY.UTF-8"}, utf8},                    // not installed: judged by name
        {{"LC_ALL=xx_YY.utf8@euro"}, utf8},
        {{"LANG=xx_YY.ISO-8859-1"}, latin1},
        {{"LANG=xx_YY"}, latin1},
        {{"LC_CTYPE=C.UTF-8", "LC_ALL=C"}, latin1},        // LC_ALL wins
        {{"LC_CTYPE=C.UTF-8", "LANG=C"}, utf8},            // LC_CTYPE before LANG
        {{"LC_ALL", "LC_CTYPE", "LANG"}, latin1},          // none set: the C locale
    };
    Tiff t(false);
    int gps = t.addifd();
    t.pointer(0, 0x8825, gps);
    t.ascii(gps, 0x0001, "N");
    t.rationals(gps, 0x0002, {{51, 1}, {30, 1}, {2612, 100}});
    t.ascii(gps, 0x0003, "W");
    // 31 characters with the sign: the longest text that is not cut.
    t.rationals(gps, 0x0004, {{511234, 10000}, {301234, 10000}, {2612345678u, 100000000}});
    t.ascii(gps, 0x0013, "S");
    // 32 characters with the sign: the last one is cut in both encodings.
    t.rationals(gps, 0x0014, {{5112345, 100000}, {301234, 10000}, {2612345678u, 10000000}});
    fx::TempDir dir;
    const std::string file = dir.write("gps.jpg", fx::jpeg(t));
    for (const Env &e : envs) {
        std::string what;
        for (const std::string &v : e.vars) what += v + " ";
        SCOPED_TRACE(what);
        fx::RunResult r = fx::run(SHOTINFO_BIN, {"-i", file}, "", e.vars);
        // The position in decimal degrees follows the longitude.
        EXPECT_EQ(r.out, "Image-Specific Properties:\n\n"
                         "Latitude: N 51" + e.sign + " 30' 26.12\n"
                         "Longitude: W 51.1234" + e.sign + " 30.1234' 26.12345678\n"
                         "Position: 51.507256, -51.632713\n"
                         "Destination Latitude: S 51.12345" + e.sign + " 30.1234' 261.234567\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// Latitude, longitude and both destination coordinates look up the reference of their own tag. One
// stored after the coordinate is found too. A missing one leaves two blanks after the colon, and N
// of the latitude is never lent to a longitude. The last case shows the limit of the order: the
// unreduced reference fills the 31 characters (six times North and an N), so no number is left.
TEST(GpsCoordinates, EachCoordinateUsesItsOwnReference) {
    runcases({
        {"S 37",
         all({letter(0x01, "S"), rats(0x02, {{37, 1}, {4645, 100}, {0, 1}})}),
         {{'I', "Latitude: S 37" + kDeg + " 46.45'"}, {'O', "Latitude Reference: S"}}},
        {"longitude",
         all({letter(0x01, "N"), letter(0x03, "W"), rats(0x04, {{0, 1}, {741, 100}, {0, 1}})}),
         {{'I', "Longitude: W 0" + kDeg + " 7.41'"},
          {'O', "Latitude Reference: N"},
          {'O', "Longitude Reference: W"}}},
        {"destination",
         all({letter(0x01, "N"), letter(0x03, "W"), letter(0x13, "S"), rats(0x14, {{33, 1}, {51, 1}, {54, 1}}),
              letter(0x15, "E"), rats(0x16, {{151, 1}, {12, 1}, {36, 1}})}),
         {{'I', "Destination Latitude: S 33" + kDeg + " 51' 54"},
          {'I', "Destination Longitude: E 151" + kDeg + " 12' 36"},
          {'O', "Latitude Reference: N"},
          {'O', "Longitude Reference: W"},
          {'O', "GPS Dest Latitude Ref: S"},
          {'O', "GPS Dest Longitude Ref: E"}}},
        {"reference after the latitude", all({rats(0x02, {{51, 1}, {30, 1}, {2612, 100}}), letter(0x01, "N")}),
         {{'I', "Latitude: N 51" + kDeg + " 30' 26.12"}, {'O', "Latitude Reference: N"}}},
        {"no reference", rats(0x02, {{51, 1}, {30, 1}, {2612, 100}}),
         {{'I', "Latitude:  51" + kDeg + " 30' 26.12"}}},
        {"only a latitude reference for a longitude",
         all({letter(0x01, "N"), rats(0x04, {{7, 1}, {30, 1}, {0, 1}})}),
         {{'I', "Longitude:  7" + kDeg + " 30'"}, {'O', "Latitude Reference: N"}}},
        // Not yet reduced to its letter when the latitude is formatted.
        {"long reference after the latitude",
         all({rats(0x02, {{51, 1}, {30, 1}, {2612, 100}}), letter(0x01, "NorthNorthNorthNorthNorthNorthNorth")}),
         {{'I', "Latitude: NorthNorthNorthNorthNorthNorthN"}, {'O', "Latitude Reference: N"}},
         {"field count mismatch (GPSLatitudeRef)"}},
    });
}

// The position to paste into a map needs both coordinates and both of
// their references; south and west are negative.
TEST(GpsPosition, DecimalDegreesOfBothCoordinates) {
    const auto lat = [](const char *ref) {
        return all({letter(0x01, ref), rats(0x02, {{33, 1}, {5163, 100}, {0, 1}})});
    };
    const auto lon = [](const char *ref) {
        return all({letter(0x03, ref), rats(0x04, {{151, 1}, {12, 1}, {3612, 100}})});
    };
    const std::string latS = "Latitude: S 33" + kDeg + " 51.63'", lonE = "Longitude: E 151" + kDeg + " 12' 36.12";
    runcases({
        {"south east", all({lat("S"), lon("E")}),
         {{'I', latS}, {'I', lonE}, {'I', "Position: -33.860500, 151.210033"},
          {'O', "Latitude Reference: S"}, {'O', "Longitude Reference: E"}}},
        {"north west", all({lat("N"), lon("W")}),
         {{'I', "Latitude: N 33" + kDeg + " 51.63'"}, {'I', "Longitude: W 151" + kDeg + " 12' 36.12"},
          {'I', "Position: 33.860500, -151.210033"},
          {'O', "Latitude Reference: N"}, {'O', "Longitude Reference: W"}}},
        {"no latitude reference", all({rats(0x02, {{33, 1}, {5163, 100}, {0, 1}}), lon("E")}),
         {{'I', "Latitude:  33" + kDeg + " 51.63'"}, {'I', lonE}, {'O', "Longitude Reference: E"}}},
        {"a reference of another letter", all({lat("S"), lon("X")}),
         {{'I', latS}, {'I', "Longitude: X 151" + kDeg + " 12' 36.12"},
          {'O', "Latitude Reference: S"}, {'O', "Longitude Reference: X"}}},
        {"no latitude", lon("E"), {{'I', lonE}, {'O', "Longitude Reference: E"}}},
        {"a latitude of two numbers", all({letter(0x01, "S"), rats(0x02, {{33, 1}, {51, 1}}), lon("E")}),
         {{'I', "Latitude: 33"}, {'I', lonE}, {'O', "Latitude Reference: S"},
          {'O', "Longitude Reference: E"}},
         {"field count mismatch (GPSLatitude)", "unexpected GPS coordinate values"}},
    });
}

// A coordinate needs exactly three rationals. Otherwise the decoded text of the first one stays,
// without letter or degree sign: 3/2 shows as 1.5. Two warnings follow, the count mismatch first
// and the coordinate warning after it.
TEST(GpsCoordinates, WrongCountWarnsAndKeepsTheFraction) {
    runcases({
        {"two values", all({letter(0x01, "N"), rats(0x02, {{51, 1}, {30, 1}})}),
         {{'I', "Latitude: 51"}, {'O', "Latitude Reference: N"}},
         {"field count mismatch (GPSLatitude)", "unexpected GPS coordinate values"}},
        {"four values", all({letter(0x03, "E"), rats(0x04, {{11, 1}, {53, 1}, {6, 1}, {1, 1}})}),
         {{'I', "Longitude: 11"}, {'O', "Longitude Reference: E"}},
         {"field count mismatch (GPSLongitude)", "unexpected GPS coordinate values"}},
        {"one destination value", rats(0x16, {{3, 2}}), {{'I', "Destination Longitude: 1.5"}},
         {"field count mismatch (GPSDestLongitude)", "unexpected GPS coordinate values"}},
    });
}

// Three rationals take 24 bytes. Starting 23 bytes before the end leaves one byte missing, 16
// leaves one rational missing and 8 leaves two missing, so a check of the first rational alone
// would not be enough.
TEST(GpsCoordinates, TripleOutsideTheDataWarns) {
    struct Tag {
        uint16_t tag;
        const char *label;
    };
    for (Tag tag : {Tag{0x02, "Latitude"}, Tag{0x04, "Longitude"}, Tag{0x14, "Destination Latitude"},
                    Tag{0x16, "Destination Longitude"}})
        for (bool big : {false, true})
            for (uint32_t back : {23u, 16u, 8u, 0u}) {
                SCOPED_TRACE(std::string(tag.label) + (big ? " MM" : " II") + " back " + std::to_string(back));
                // Builds the same picture with a chosen value field. Nothing else changes, so the
                // length measured with field 0 also holds for the picture that is tested.
                auto make = [&](uint32_t field) {
                    Tiff t(big);
                    int g = t.addifd();
                    t.pointer(0, 0x8825, g);
                    // Type 5 is RATIONAL and the count is a correct 3. The field is written as
                    // given, where t.rationals would store a valid offset.
                    t.rawentry(g, tag.tag, 5, 3, field);
                    return t;
                };
                // TIFF offsets count from the start of this data and not from the start of the
                // JPEG file, so the length is taken from build() before the picture is wrapped.
                uint32_t len = static_cast<uint32_t>(make(0).build().size());
                // 0xFFFFFFF0 + 24 is 2^32 + 8, which is 8 in 32 bits. An end computed that way
                // would seem to lie inside the data.
                uint32_t field = back ? len - back : 0xFFFFFFF0;  // 0: wraps past 2^32
                Tiff t = make(field);
                fx::TempDir dir;
                fx::RunResult r = fx::run(SHOTINFO_BIN, {"-i", dir.write("g.jpg", fx::jpeg(t))});
                // The raw field stays as the value, printed as a signed number: 0xFFFFFFF0 shows
                // as -16.
                std::vector<Line> want = {
                    {'I', std::string(tag.label) + ": " + std::to_string(static_cast<int32_t>(field))}};
                EXPECT_EQ(parselisting(r.out), want);
                // One warning only, since type and count are right. The plain rationals further
                // below expect none in the same situation.
                EXPECT_EQ(r.err, warnings({"unexpected GPS coordinate values"}));
                EXPECT_EQ(r.status, 0);
            }
}

// The altitude prints with two decimals and a unit, and reference 1 turns its sign. Zero and a
// zero denominator both give 0.00 without a minus sign, even below sea level.
TEST(GpsAltitude, MetresAboveOrBelowSeaLevel) {
    // Writes no reference at all, so these rows also show that a missing one counts as above sea
    // level.
    auto alt = [](const std::string &what, Rat v, const std::string &want) {
        return Case{what, rats(0x06, {v}), {{'I', "Altitude: " + want}}};
    };
    // The altitude itself must be negative in both byte orders; the two lists of wanted lines
    // differ just in how the reference prints. The byte 1 comes first in the four-byte field, so
    // Motorola data reads 0x01000000 = 16777216 and Intel data reads 1.
    auto below = [](const std::string &what, Rat v, const std::string &want) {
        return Case{what, all({byte(0x05, {1}), rats(0x06, {v})}),
                    {{'I', "Altitude: " + want}, {'O', "Altitude Reference: 1"}}, {},
                    // One BYTE read as the whole value field.
                    {{'I', "Altitude: " + want}, {'O', "Altitude Reference: 16777216"}}};
    };
    // A reference stored after the altitude still counts. A wrong type keeps the decoded text with
    // no unit and no sign, and an entry with count 0 shows its raw field, here 77.
    runcases({
        alt("123.4", {1234, 10}, "123.40 m"),
        alt("a third", {1, 3}, "0.33 m"),
        alt("largest", {4294967295u, 1}, "4294967295.00 m"),  // double precision
        alt("0/1", {0, 1}, "0.00 m"),
        alt("5/0", {5, 0}, "0.00 m"),
        below("below", {1234, 10}, "-123.40 m"),
        below("zero is not negative", {0, 1}, "0.00 m"),
        below("zero denominator", {5, 0}, "0.00 m"),
        {"above", all({byte(0x05, {0}), rats(0x06, {{1234, 10}})}),
         {{'I', "Altitude: 123.40 m"}, {'O', "Altitude Reference: 0"}}},
        {"reference after the altitude", all({rats(0x06, {{1234, 10}}), byte(0x05, {1})}),
         {{'I', "Altitude: -123.40 m"}, {'O', "Altitude Reference: 1"}}, {},
         {{'I', "Altitude: -123.40 m"}, {'O', "Altitude Reference: 16777216"}}},
        {"stored as SHORT", shrt(0x06, 123), {{'I', "Altitude: 123"}}, {"field type mismatch (GPSAltitude)"}},
        // Three SHORTs are a list, not a rational: their text stays, even
        // with enough bytes behind them to read three rationals.
        {"stored as SHORTs",
         all({[](Tiff &t, int g) { t.shorts(g, 0x06, {1234, 0, 10}); }, letter(0x12, std::string(40, 'A'))}),
         {{'I', "Altitude: 1234, 0, 10"}, {'I', "Geodetic Survey Data: " + std::string(40, 'A')}},
         {"field type mismatch (GPSAltitude)", "field count mismatch (GPSAltitude)"}},
        {"no values", [](Tiff &t, int g) { t.rawentry(g, 0x06, 5, 0, 77); }, {{'I', "Altitude: 77"}},
         {"field count mismatch (GPSAltitude)"}},
    });
}

// Pieces are joined with colons. Whole numbers get two digits and others two decimals, so 525/100
// seconds read 5.25 without padding. The text ends at the first zero denominator: 14/1, 0/0, 5/1
// leaves 14, and 14/0 in front leaves nothing, though the line stays in the image section.
TEST(GpsTimeStamp, HoursMinutesSeconds) {
    // err is last and optional, as the rows with three values expect no warning.
    auto ts = [](const std::string &what, std::vector<Rat> v, const std::string &want,
                 std::vector<std::string> err = {}) {
        return Case{what, rats(0x07, v), {{'I', "Time (UTC): " + want}}, err};
    };
    // Shared by the rows whose count is not 3; these still print what fits.
    const std::vector<std::string> count = {"field count mismatch (GPSTimeStamp)"};
    // Ten pieces of 10 take 2 + 9 * 3 = 29 characters, and an eleventh would make 32. In the wide
    // row the colon is part of the seven characters, so later pieces have one digit fewer: 7 + 3 *
    // 7 = 28, and a fifth would make 35. Seven digits of 4294967295 leave 4294967. SHORTs stay a
    // plain list even when 24 bytes could be read behind them.
    runcases({
        ts("whole", {{14, 1}, {30, 1}, {5, 1}}, "14:30:05"),
        ts("padded", {{9, 1}, {5, 1}, {0, 1}}, "09:05:00"),
        ts("hundredths", {{14, 1}, {30, 1}, {525, 100}}, "14:30:5.25"),
        ts("small hundredths", {{14, 1}, {54, 1}, {19, 100}}, "14:54:0.19"),
        ts("stops at a zero denominator", {{14, 1}, {0, 0}, {5, 1}}, "14"),
        ts("nothing before a zero denominator", {{14, 0}, {30, 1}, {5, 1}}, ""),
        ts("one value", {{14, 1}}, "14", count),
        ts("four values", {{14, 1}, {30, 1}, {5, 1}, {7, 1}}, "14:30:05:07", count),
        // Pieces that would pass 31 characters are left out whole.
        ts("twelve values", std::vector<Rat>(12, Rat{10, 1}), "10:10:10:10:10:10:10:10:10:10", count),
        // A piece holds at most seven characters.
        ts("wide pieces", std::vector<Rat>(5, Rat{4294967295u, 1000000000}), "4.29496:4.2949:4.2949:4.2949",
           count),
        ts("huge hours", {{4294967295u, 1}, {0, 1}, {0, 1}}, "4294967:00:00"),
        {"stored as SHORTs", [](Tiff &t, int g) { t.shorts(g, 0x07, {14, 30, 5}); },
         {{'I', "Time (UTC): 14, 30, 5"}}, {"field type mismatch (GPSTimeStamp)"}},
        {"stored as SHORTs with data behind",
         all({[](Tiff &t, int g) { t.shorts(g, 0x07, {14, 0, 1, 0}); }, letter(0x12, std::string(40, 'A'))}),
         {{'I', "Time (UTC): 14, 0, 1, 0"}, {'I', "Geodetic Survey Data: " + std::string(40, 'A')}},
         {"field type mismatch (GPSTimeStamp)", "field count mismatch (GPSTimeStamp)"}},
    });
}

// The horizontal error of the position, in metres as the altitude is, among
// the other properties.
TEST(GpsPositioningError, MetresOrUnknown) {
    auto err = [](const std::string &what, Rat v, const std::string &want) {
        return Case{what, rats(0x1F, {v}), {{'O', "Horizontal Positioning Error: " + want}}};
    };
    runcases({
        err("165", {165, 1}, "165.00 m"),
        err("12.345", {12345, 1000}, "12.35 m"),
        err("a third", {1, 3}, "0.33 m"),
        err("0/1", {0, 1}, "0.00 m"),
        err("largest", {4294967295u, 1}, "4294967295.00 m"),
        err("5/0", {5, 0}, "Unknown"),
        err("0/0", {0, 0}, "Unknown"),
        {"stored as SHORT", shrt(0x1F, 9), {{'O', "Horizontal Positioning Error: 9"}},
         {"field type mismatch (GPSHPositioningError)"}},
        {"two values", rats(0x1F, {{5, 1}, {6, 1}}), {{'O', "Horizontal Positioning Error: 5.00 m"}},
         {"field count mismatch (GPSHPositioningError)"}},
    });
    // A value that does not lie inside the data keeps its offset.
    for (bool big : {false, true})
        for (uint32_t back : {4u, 7u, 0u}) {
            SCOPED_TRACE(std::string(big ? "MM" : "II") + " back " + std::to_string(back));
            auto make = [&](uint32_t field) {
                Tiff t(big);
                int g = t.addifd();
                t.pointer(0, 0x8825, g);
                t.rawentry(g, 0x1F, 5, 1, field);
                return t;
            };
            uint32_t len = static_cast<uint32_t>(make(0).build().size());
            uint32_t field = back ? len - back : 0xFFFFFFFC;
            fx::TempDir dir;
            fx::RunResult r = fx::run(SHOTINFO_BIN, {"-v", dir.write("g.jpg", fx::jpeg(make(field)))});
            std::vector<Line> want = {
                {'O', "Horizontal Positioning Error: " + std::to_string(static_cast<int32_t>(field))}};
            EXPECT_EQ(parselisting(r.out), want);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
        }
}

// The same boundary for values whose rule does not warn. The altitude takes 8 bytes and the time
// stamp 24, which is why the start positions are given per tag.
TEST(GpsRationals, OutsideTheDataKeepTheOffset) {
    struct Tag {
        uint16_t tag;
        uint32_t count;
        const char *label;
        std::vector<uint32_t> backs;  // how far before the end the value starts; 0: wraps
    };
    for (const Tag &tag : {Tag{0x06, 1, "Altitude", {4, 7, 0}}, Tag{0x07, 3, "Time (UTC)", {8, 16, 23, 0}}})
        for (bool big : {false, true})
            for (uint32_t back : tag.backs) {
                SCOPED_TRACE(std::string(tag.label) + (big ? " MM" : " II") + " back " + std::to_string(back));
                auto make = [&](uint32_t field) {
                    Tiff t(big);
                    int g = t.addifd();
                    t.pointer(0, 0x8825, g);
                    // With reference 1 an altitude that had been read would come out negative and
                    // with a unit. The wanted text is the bare offset, so this rule must leave it
                    // alone too.
                    t.bytes(g, 0x05, {1});
                    t.rawentry(g, tag.tag, 5, tag.count, field);
                    return t;
                };
                uint32_t len = static_cast<uint32_t>(make(0).build().size());
                // The wrapping start is 2^32 - 4: adding 8 gives 4 and adding 24 gives 20, both of
                // which would look valid in 32 bits.
                uint32_t field = back ? len - back : 0xFFFFFFFC;
                Tiff t = make(field);
                fx::TempDir dir;
                fx::RunResult r = fx::run(SHOTINFO_BIN, {"-i", dir.write("g.jpg", fx::jpeg(t))});
                std::vector<Line> want = {
                    {'I', std::string(tag.label) + ": " + std::to_string(static_cast<int32_t>(field))}};
                EXPECT_EQ(parselisting(r.out), want);
                // Silence is wanted here, in contrast to the coordinates, which report a triple
                // that cannot be read.
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(r.status, 0);
            }
}

// These values begin with an eight-byte character code, which is removed before the text is shown.
// The text ends at a NUL and loses trailing blanks and tabs. When nothing is left, the line moves
// from the image section to the other properties.
TEST(GpsComment, ProcessingMethodAndAreaReadLikeTheUserComment) {
    // The length 8 is needed, as the literal alone would stop after ASCII and the text would
    // follow without the three NULs.
    const std::string ascii("ASCII\0\0\0", 8);
    runcases({
        {"method", undef(0x1B, ascii + "HYBRID-FIX"), {{'I', "GPS Processing Method: HYBRID-FIX"}}},
        {"area with trailing blanks", undef(0x1C, ascii + "Paris  \t"), {{'I', "GPS Area: Paris"}}},
        {"up to the NUL", undef(0x1B, ascii + std::string("GPS\0junk", 8)), {{'I', "GPS Processing Method: GPS"}}},
        {"blank body", undef(0x1B, ascii + "   "), {{'O', "GPS Processing Method: "}}},
        {"code only", undef(0x1C, ascii), {{'O', "GPS Area: "}}},
    });
}

// UNICODE values are decoded like a UNICODE UserComment.
TEST(GpsComment, UnicodeReadsLikeTheUserComment) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Tiff u(big);
        int h = u.addifd();
        u.pointer(0, 0x8825, h);
        fx::Bytes value = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
        for (uint16_t unit : std::initializer_list<uint16_t>{'P', 'a', 'r', 0xE9, 's', ' '}) {
            fx::Bytes b = u.u16(unit);
            value.insert(value.end(), b.begin(), b.end());
        }
        u.undefined(h, 0x1C, value);
        fx::TempDir dir;
        fx::RunResult r = fx::run(SHOTINFO_BIN, {"-i", dir.write("g.jpg", fx::jpeg(u))});
        EXPECT_EQ(parselisting(r.out), (std::vector<Line>{{'I', "GPS Area: Par\xE9s"}}));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(GpsComment, OtherCodesAreNotDecoded) {
    for (const std::string &code : {std::string("JIS\0\0\0\0\0", 8),
                                   std::string(8, '\0'), std::string("Unknown!")})
        for (bool big : {false, true}) {
            SCOPED_TRACE(code.c_str() + std::string(big ? " MM" : " II"));
            Tiff u(big);
            int h = u.addifd();
            u.pointer(0, 0x8825, h);
            std::string value = code + "Paris";
            u.undefined(h, 0x1C, fx::Bytes(value.begin(), value.end()));
            fx::TempDir dir;
            fx::RunResult r = fx::run(SHOTINFO_BIN, {"-i", dir.write("g.jpg", fx::jpeg(u))});
            std::vector<Line> want = {{'I', "GPS Area: " + std::to_string(u.valueoffset(h, 0x1C))}};
            EXPECT_EQ(parselisting(r.out), want);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
        }
}

// These tags have no unit or layout of their own. Fractions keep the decoder's form: 25/10 reads
// 2.5 but 3/100 stays a fraction. Blank satellites drop to the other properties, as blank text
// does elsewhere.
TEST(GpsOther, TagsThatKeepTheirDecodedText) {
    runcases({
        {"satellites", letter(0x08, "06"), {{'I', "GPS Satellites: 06"}}},
        {"blank satellites", letter(0x08, "  "), {{'O', "GPS Satellites: "}}},
        {"map datum", letter(0x12, "WGS-84  "), {{'I', "Geodetic Survey Data: WGS-84"}}},
        {"date", letter(0x1D, "2008:10:23"), {{'I', "Date (UTC): 2008:10:23"}}},
        {"differential 0", shrt(0x1E, 0), {{'I', "GPS Differential Correction: No Correction"}}},
        {"differential 1", shrt(0x1E, 1), {{'I', "GPS Differential Correction: Correction Applied"}}},
        {"differential 2", shrt(0x1E, 2), {{'I', "GPS Differential Correction: Unknown"}}},
        {"speed", rats(0x0D, {{55, 1}}), {{'U', "Movement Speed: 55"}}},
        {"precision", rats(0x0B, {{25, 10}}), {{'U', "GPS Degree of Precision: 2.5"}}},
        {"track", rats(0x0F, {{3, 100}}), {{'U', "Movement Direction: 3/100"}}},
        {"image direction", rats(0x11, {{1805, 10}}), {{'U', "Image Direction: 180.5"}}},
        {"bearing", rats(0x18, {{90, 1}}), {{'U', "Destination Direction: 90"}}},
        {"distance", rats(0x1A, {{3, 2}}), {{'U', "Destination Distance: 1.5"}}},
        // Standard tag numbers mean nothing in the GPS IFD.
        {"FNumber's number", rats(0x829D, {{28, 10}}), {{'U', "Unknown: 2.8"}}},
        {"Flash's number", shrt(0x9209, 0x19), {{'U', "Unknown: 25"}}},
    });
}

// The mirror of the last two rows above: a tag number has its GPS meaning in the GPS IFD alone. In
// the Exif IFD the same entries come out as Unknown, with neither letter, unit nor count warning,
// and the triple shows just its first value, 51.
TEST(GpsOther, GpsNumbersMeanNothingInTheExifIfd) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Tiff t(big);
        int e = t.addifd();
        t.pointer(0, 0x8769, e);
        t.ascii(e, 0x0001, "N");
        t.rationals(e, 0x0002, {{51, 1}, {30, 1}, {2612, 100}});
        t.rationals(e, 0x0006, {{1234, 10}});
        // A valid ASCII code, so the offset in the wanted list proves that the comment rule was
        // not applied, and not that the code was unknown.
        std::string comment = std::string("ASCII\0\0\0", 8) + "HYBRID";
        t.undefined(e, 0x001B, fx::Bytes(comment.begin(), comment.end()));
        fx::TempDir dir;
        fx::RunResult r = fx::run(SHOTINFO_BIN, {"-a", "-u", dir.write("e.jpg", fx::jpeg(t))});
        std::vector<Line> want = {
            {'O', "Exif IFD Pointer: " + std::to_string(t.ifdoffset(e))},
            {'U', "Unknown: N"},
            {'U', "Unknown: 51"},
            {'U', "Unknown: 123.4"},
            {'U', "Unknown: " + std::to_string(t.valueoffset(e, 0x001B))},
        };
        // Compared directly and not through shoot, which expects a GPS pointer; the Exif pointer
        // is among the other properties and is part of the list.
        EXPECT_EQ(parselisting(r.out), want);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// A whole GPS block as a photographer's camera writes it, default sections.
TEST(GpsListing, WholeOutputInBothByteOrders) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Tiff t(big);
        int g = t.addifd();
        t.ascii(0, 0x010F, "Shotmaker");
        t.pointer(0, 0x8825, g);
        t.bytes(g, 0x00, {2, 2, 0, 0});
        t.ascii(g, 0x01, "S");
        t.rationals(g, 0x02, {{33, 1}, {5163, 100}, {0, 1}});
        t.ascii(g, 0x03, "E");
        t.rationals(g, 0x04, {{151, 1}, {12, 1}, {3612, 100}});
        t.bytes(g, 0x05, {0});
        t.rationals(g, 0x06, {{584, 10}});
        t.rationals(g, 0x07, {{23, 1}, {59, 1}, {59, 1}});
        t.ascii(g, 0x08, "07");
        t.ascii(g, 0x0C, "K");
        t.rationals(g, 0x0D, {{0, 1}});
        t.ascii(g, 0x12, "WGS-84");
        t.ascii(g, 0x1D, "2026:12:31");
        fx::TempDir dir;
        std::string file = dir.write("g.jpg", fx::jpeg(t));
        fx::RunResult r = fx::run(SHOTINFO_BIN, {file});
        EXPECT_EQ(r.out,
                  "Camera-Specific Properties:\n\n"
                  "Equipment Make: Shotmaker\n"
                  "\n"
                  "Image-Specific Properties:\n\n"
                  "Latitude: S 33\xB0 51.63'\n"
                  "Longitude: E 151\xB0 12' 36.12\n"
                  // The position in decimal degrees follows the longitude.
                  "Position: -33.860500, 151.210033\n"
                  "Altitude: 58.40 m\n"
                  "Time (UTC): 23:59:59\n"
                  "GPS Satellites: 07\n"
                  "Geodetic Survey Data: WGS-84\n"
                  "Date (UTC): 2026:12:31\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);

        r = fx::run(SHOTINFO_BIN, {"-v", "-u", file});
        EXPECT_EQ(r.out, "Other Properties:\n\n"
                         "GPS Info Version: 2.2.0.0\n"
                         "Latitude Reference: S\n"
                         "Longitude Reference: E\n"
                         "Altitude Reference: 0\n"
                         "GPS Speed Reference: km/h\n"
                         "\n"
                         "Unsupported Properties:\n\n"
                         "GPS Info IFD Pointer: " +
                             std::to_string(t.ifdoffset(g)) +
                             "\n"
                             "Movement Speed: 0\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// The real pictures: every latitude and longitude reads as a position.
TEST(GpsCorpus, PositionsReadAsDegreesMinutesSeconds) {
    namespace fs = std::filesystem;
    fs::path folder = fs::path(SHOT_CORPUS_DIR) / "gps";
    // Skips instead of failing, so the suite can run without the pictures.
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no corpus folder " << folder;
    // Holds two groups, the number and its fraction, and this fixes the numbering below: 1 is the
    // degrees, 3 the minutes, 5 the optional seconds with their blank and 6 the seconds alone. A
    // change here shifts the indexes used with m.
    const std::string number = "([0-9]+(\\.[0-9]+)?)";
    const std::regex latitude("Latitude: [NS] " + number + "\xB0 " + number + "'( " + number + ")?");
    const std::regex longitude("Longitude: [EW] " + number + "\xB0 " + number + "'( " + number + ")?");
    // Counts latitudes over all pictures, to tell a real pass from a run that found nothing to
    // check.
    int positions = 0;
    for (const auto &f : fs::directory_iterator(folder)) {
        if (f.path().extension() != ".jpg") continue;
        SCOPED_TRACE(f.path().string());
        fx::RunResult trace = fx::run(SHOTINFO_BIN, {"-d", f.path().string()});
        // The trace shows what the picture stores, apart from how it is formatted. A tag of
        // another type or count gives false, and then no line may appear either.
        bool haslat = trace.out.find("   GPSLatitude (0x0002): rational, 3;") != std::string::npos;
        bool haslon = trace.out.find("   GPSLongitude (0x0004): rational, 3;") != std::string::npos;
        fx::RunResult r = fx::run(SHOTINFO_BIN, {"-i", f.path().string()});
        EXPECT_EQ(r.status, 0);
        // Real pictures may cause other warnings; just this one is ruled out.
        EXPECT_EQ(r.err.find("unexpected GPS coordinate values"), std::string::npos) << r.err;
        int lat = 0, lon = 0;
        for (const std::string &l : splitlines(r.out)) {
            std::smatch m;
            // rfind with position 0 tests for a prefix, so a line that starts with "Destination
            // Latitude" is not counted.
            if (l.rfind("Latitude: ", 0) == 0) {
                lat++;
                // Ends the test on a mismatch, because the groups read next would be empty and
                // std::stod throws on an empty string.
                ASSERT_TRUE(std::regex_match(l, m, latitude)) << l;
                // 90 is allowed, as a pole is a valid latitude, while minutes and seconds must
                // stay below 60.
                EXPECT_LE(std::stod(m[1]), 90.0) << l;
                EXPECT_LT(std::stod(m[3]), 60.0) << l;
                // Zero seconds are not printed. The group is then unmatched, and converting it
                // would throw.
                if (m[5].matched) {
                    EXPECT_LT(std::stod(m[6]), 60.0) << l;
                }
            } else if (l.rfind("Longitude: ", 0) == 0) {
                lon++;
                ASSERT_TRUE(std::regex_match(l, m, longitude)) << l;
                // A longitude runs up to 180 degrees, otherwise the checks are those of the
                // latitude.
                EXPECT_LE(std::stod(m[1]), 180.0) << l;
                EXPECT_LT(std::stod(m[3]), 60.0) << l;
                if (m[5].matched) {
                    EXPECT_LT(std::stod(m[6]), 60.0) << l;
                }
            }
        }
        // Exactly one line when the tag is present and none when it is absent, so doubled and
        // invented positions are found too.
        EXPECT_EQ(lat, haslat ? 1 : 0);
        EXPECT_EQ(lon, haslon ? 1 : 0);
        positions += lat;
    }
    // Without this a folder that holds no latitude would pass although no latitude was checked.
    if (positions == 0) GTEST_SKIP() << "no picture with a latitude in " << folder;
}

}  // namespace
