// shotinfo -d: the parse trace byte for byte in both byte orders, the
// warnings of tag decoding on standard error, and the texts that tag
// decoding gives values as they print.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "runner.h"

namespace {

const std::string kProg = SHOTINFO_BIN;

// A whole line of standard error with its newline, so that several warnings can be joined with +
// in the order they are expected.
std::string msg(const std::string &text) { return kProg + ": " + text + "\n"; }
// The form used when a warning names the tag it is about, as in "field type mismatch
// (Orientation)".
std::string msg2(const std::string &text, const std::string &detail) {
    return kProg + ": " + text + " (" + detail + ")\n";
}

// Bytes as the trace shows them: " XX" per byte.
std::string hex(const fx::Bytes &b) {
    std::string out;
    // Room for exactly a blank, two hex digits and the terminating NUL.
    char buf[4];
    for (uint8_t x : b) {
        std::snprintf(buf, sizeof buf, " %02X", x);
        out += buf;
    }
    return out;
}

// The value group of a trace line for a 4-byte field holding `v` in the
// data's byte order, and `v` as the trace prints it (signed).
std::string field(const fx::Tiff &t, uint32_t v) { return hex(t.u32(v)); }
// The trace prints 32-bit values signed, so 0xFFFFFFF0 has to come out as -16 and not as
// 4294967280.
std::string num(uint32_t v) { return std::to_string(static_cast<int32_t>(v)); }

// Runs shotinfo on one picture with the options placed before the file name. The result goes to r,
// which is overwritten completely, so a test can use one variable for several runs.
std::string runfile(const fx::Bytes &pic, const std::vector<std::string> &options, fx::RunResult *r) {
    // The directory is static and is therefore made once and shared by all calls. Each call
    // replaces trace.jpg, so earlier pictures are gone after the next call.
    static fx::TempDir dir;
    std::string file = dir.write("trace.jpg", pic);
    std::vector<std::string> args = options;
    args.push_back(file);
    *r = fx::run(kProg, args);
    return file;
}

// ---------------------------------------------------------------- the trace

// IFD0 chained to IFD1, with an Exif IFD (holding an Interoperability
// pointer) and a GPS IFD.
struct TraceTiff {
    fx::Tiff t;
    // Indexes of IFDs within t, not offsets. The expected traces turn them into offsets with
    // ifdoffset() once all entries are in place.
    int exififd, gpsifd, interop;
    // The two trace functions below spell out exactly these entries in this order, so an entry
    // added here changes the counts, the lines and possibly the offsets in both of them.
    explicit TraceTiff(bool big) : t(big) {
        int ifd1 = t.addifd();
        exififd = t.addifd();
        gpsifd = t.addifd();
        interop = t.addifd();
        // Ten bytes with the NUL do not fit the four-byte value field, so this entry holds an
        // offset and the trace shows that number.
        t.ascii(0, 0x010F, "Shotmaker");
        t.shorts(0, 0x0112, {1});
        t.pointer(0, 0x8769, exififd);
        t.pointer(0, 0x8825, gpsifd);
        t.next(0, ifd1);
        t.shorts(ifd1, 0x0103, {6});
        // Four characters without a NUL fill the value field exactly. As 30 32 32 30 reads the
        // same from both ends, the number 808596016 is expected in either byte order.
        t.undefined(exififd, 0x9000, {'0', '2', '2', '0'});
        t.pointer(exififd, 0xA005, interop);
        t.bytes(gpsifd, 0x0000, {2, 2, 0, 0});
        // The length is passed because a plain C string would end at the NUL. With it the count is
        // 4 and the value stays inside the entry.
        t.asciiraw(interop, 0x0001, std::string("R98\0", 4));
    }
};

// Directories appear in the order they are queued, not nested: IFD0, its successor IFD1, then the
// Exif and GPS IFDs. The Interoperability IFD is last because its pointer is found only while the
// Exif IFD is being decoded, when the GPS IFD is already waiting.
std::string littletrace(const TraceTiff &x) {
    const fx::Tiff &t = x.t;
    // These offsets depend on the layout the fixture chooses, so they are asked for and not
    // written as constants.
    uint32_t make = t.valueoffset(0, 0x010F);
    uint32_t exif = t.ifdoffset(x.exififd), gps = t.ifdoffset(x.gpsifd), interop = t.ifdoffset(x.interop);
    // Each entry takes two lines: name, tag, type, count and value as numbers, then the raw tag,
    // type, count and value field as stored. The raw bytes 02 02 00 00 give 514 here, since the
    // first byte is the lowest. Tag 0x0001 is Unknown in the Interoperability IFD, although the
    // same number has a name in a GPS IFD.
    return "Processing directory 0, 4 entries, little-endian\n"
           "   Make (0x010F): ascii, 10; " + num(make) + "\n"
           "       0F 01 | 02 00 | 0A 00 00 00 |" + field(t, make) + "\n"
           "   Orientation (0x0112): short, 1; 1\n"
           "       12 01 | 03 00 | 01 00 00 00 | 01 00 00 00\n"
           "   ExifOffset (0x8769): long, 1; " + num(exif) + "\n"
           "       69 87 | 04 00 | 01 00 00 00 |" + field(t, exif) + "\n"
           "   GPSInfo (0x8825): long, 1; " + num(gps) + "\n"
           "       25 88 | 04 00 | 01 00 00 00 |" + field(t, gps) + "\n"
           "\n"
           "Processing directory 1, 1 entries, little-endian\n"
           "   Compression (0x0103): short, 1; 6\n"
           "       03 01 | 03 00 | 01 00 00 00 | 06 00 00 00\n"
           "\n"
           "Processing ExifOffset directory, 2 entries, little-endian\n"
           "   ExifVersion (0x9000): undefined, 4; 808596016\n"
           "       00 90 | 07 00 | 04 00 00 00 | 30 32 32 30\n"
           "   InteroperabilityOffset (0xA005): long, 1; " + num(interop) + "\n"
           "       05 A0 | 04 00 | 01 00 00 00 |" + field(t, interop) + "\n"
           "\n"
           "Processing GPSInfo directory, 1 entries, little-endian\n"
           "   GPSVersionID (0x0000): byte, 4; 514\n"
           "       00 00 | 01 00 | 04 00 00 00 | 02 02 00 00\n"
           "\n"
           "Processing InteroperabilityOffset directory, 1 entries, little-endian\n"
           "   Unknown (0x0001): ascii, 4; 3684690\n"
           "       01 00 | 02 00 | 04 00 00 00 | 52 39 38 00\n"
           "\n";
}

// Written out in full and not derived from littletrace(), because the numbers differ as well as
// the bytes: 02 02 00 00 becomes 33685504 and "R98" with its NUL becomes 1379481600.
std::string bigtrace(const TraceTiff &x) {
    const fx::Tiff &t = x.t;
    uint32_t make = t.valueoffset(0, 0x010F);
    uint32_t exif = t.ifdoffset(x.exififd), gps = t.ifdoffset(x.gpsifd), interop = t.ifdoffset(x.interop);
    // A single SHORT sits in the first two bytes of the value field, so Orientation is stored as
    // 00 01 00 00 and must still be shown as 1.
    return "Processing directory 0, 4 entries, big-endian\n"
           "   Make (0x010F): ascii, 10; " + num(make) + "\n"
           "       01 0F | 00 02 | 00 00 00 0A |" + field(t, make) + "\n"
           "   Orientation (0x0112): short, 1; 1\n"
           "       01 12 | 00 03 | 00 00 00 01 | 00 01 00 00\n"
           "   ExifOffset (0x8769): long, 1; " + num(exif) + "\n"
           "       87 69 | 00 04 | 00 00 00 01 |" + field(t, exif) + "\n"
           "   GPSInfo (0x8825): long, 1; " + num(gps) + "\n"
           "       88 25 | 00 04 | 00 00 00 01 |" + field(t, gps) + "\n"
           "\n"
           "Processing directory 1, 1 entries, big-endian\n"
           "   Compression (0x0103): short, 1; 6\n"
           "       01 03 | 00 03 | 00 00 00 01 | 00 06 00 00\n"
           "\n"
           "Processing ExifOffset directory, 2 entries, big-endian\n"
           "   ExifVersion (0x9000): undefined, 4; 808596016\n"
           "       90 00 | 00 07 | 00 00 00 04 | 30 32 32 30\n"
           "   InteroperabilityOffset (0xA005): long, 1; " + num(interop) + "\n"
           "       A0 05 | 00 04 | 00 00 00 01 |" + field(t, interop) + "\n"
           "\n"
           "Processing GPSInfo directory, 1 entries, big-endian\n"
           "   GPSVersionID (0x0000): byte, 4; 33685504\n"
           "       00 00 | 00 01 | 00 00 00 04 | 02 02 00 00\n"
           "\n"
           "Processing InteroperabilityOffset directory, 1 entries, big-endian\n"
           "   Unknown (0x0001): ascii, 4; 1379481600\n"
           "       00 01 | 00 02 | 00 00 00 04 | 52 39 38 00\n"
           "\n";
}

TEST(ShotinfoTrace, DebugAlonePrintsOnlyTheTrace) {
    TraceTiff little(false), big(true);
    // An ASSERT, because the traces below take their offsets from the same fixture, and comparing
    // them makes little sense if Make does not start right behind IFD0.
    ASSERT_EQ(little.t.valueoffset(0, 0x010F), 62u);  // layout sanity: 8 + 2 + 4 * 12 + 4
    fx::RunResult r;
    runfile(fx::jpeg(little.t), {"-d"}, &r);
    // No section is expected: -d by itself replaces the default printout, and only options that
    // ask for sections bring them back.
    EXPECT_EQ(r.out, littletrace(little));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    runfile(fx::jpeg(big.t), {"-d"}, &r);
    EXPECT_EQ(r.out, bigtrace(big));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // On standard input too.
    r = fx::run(kProg, {"-d"}, fx::str(fx::jpeg(little.t)));
    // The same picture through standard input has to give the same trace, with no header line.
    EXPECT_EQ(r.out, littletrace(little));
    EXPECT_EQ(r.status, 0);
}

// The trace is written while a block is decoded and the sections afterwards, so the two do not mix
// within a block.
TEST(ShotinfoTrace, TraceComesBeforeTheSectionsOfItsBlock) {
    TraceTiff little(false), big(true);
    // Without a leading blank line, because that line depends on whether a section was printed
    // before it.
    const std::string camera = "Camera-Specific Properties:\n\nEquipment Make: Shotmaker\n";
    fx::RunResult r;
    runfile(fx::jpeg(little.t), {"-d", "-c"}, &r);
    // The blank line between trace and section is the one that closes the last directory of the
    // trace.
    EXPECT_EQ(r.out, littletrace(little) + camera);
    EXPECT_EQ(r.status, 0);

    // Two Exif blocks: each block's trace, then its sections.
    fx::Bytes two = fx::jpeg({fx::app1(fx::exif(little.t)), fx::app1(fx::exif(big.t))});
    // The options are given in the opposite order here, which must not make a difference.
    runfile(two, {"-c", "-d"}, &r);
    // The second section gets an extra newline because one was already printed, so two blank lines
    // stand between the second trace and its section. The second trace follows the first section
    // with no gap.
    EXPECT_EQ(r.out, littletrace(little) + camera + bigtrace(big) + "\n" + camera);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // -d alone with two files: the file headers stay.
    fx::TempDir dir;
    std::string a = dir.write("a.jpg", fx::jpeg(little.t));
    std::string b = dir.write("b.jpg", fx::jpeg(big.t));
    r = fx::run(kProg, {"-d", a, b});
    // The blank line between files is the usual separator and is added to the one that ends the
    // first trace.
    EXPECT_EQ(r.out, a + ":\n" + littletrace(little) + "\n" + b + ":\n" + bigtrace(big));
    EXPECT_EQ(r.status, 0);
}

TEST(ShotinfoTrace, DebugStatusStillReportsMissingExif) {
    fx::RunResult r;
    // The vector type is spelled out because fx::jpeg also takes a Tiff, and an empty list has to
    // choose between them.
    runfile(fx::jpeg(std::vector<fx::Segment>{}), {"-d"}, &r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, msg("couldn't find Exif data"));
    EXPECT_EQ(r.status, 1);

    // An IFD0 without entries is traced, but yields no properties.
    fx::Tiff empty(true);
    runfile(fx::jpeg(empty), {"-d"}, &r);
    // The header line and the closing blank line are written even for a directory with no entries.
    EXPECT_EQ(r.out, "Processing directory 0, 0 entries, big-endian\n\n");
    // Having an Exif block is not enough: it must yield a property, or the run ends with the same
    // message and status as a picture without APP1.
    EXPECT_EQ(r.err, msg("couldn't find Exif data"));
    EXPECT_EQ(r.status, 1);
}

TEST(ShotinfoTrace, ChainedGpsIfdIsNumbered) {
    // The second IFD of the GPS chain has no parent: it is named by its
    // number in the decoding queue.
    fx::Tiff t;
    int gps = t.addifd();
    int gps2 = t.addifd();
    t.pointer(0, 0x8825, gps);
    t.bytes(gps, 0x0000, {2, 2, 0, 0});
    // The link makes the second IFD a successor of the GPS IFD, not the target of a pointer entry.
    t.next(gps, gps2);
    t.asciiraw(gps2, 0x0001, std::string("N\0", 2));
    uint32_t off = t.ifdoffset(gps);
    fx::RunResult r;
    runfile(fx::jpeg(t), {"-d"}, &r);
    // The queue holds IFD0 as 0, the GPS IFD as 1 and its successor as 2, hence "directory 2" with
    // no directory 1 in the trace. The successor is still read with the GPS tag names: tag 0x0001
    // is GPSLatitudeRef there, and its value 78 is the letter N.
    EXPECT_EQ(r.out,
              "Processing directory 0, 1 entries, little-endian\n"
              "   GPSInfo (0x8825): long, 1; " + num(off) + "\n"
              "       25 88 | 04 00 | 01 00 00 00 |" + field(t, off) + "\n"
              "\n"
              "Processing GPSInfo directory, 1 entries, little-endian\n"
              "   GPSVersionID (0x0000): byte, 4; 514\n"
              "       00 00 | 01 00 | 04 00 00 00 | 02 02 00 00\n"
              "\n"
              "Processing directory 2, 1 entries, little-endian\n"
              "   GPSLatitudeRef (0x0001): ascii, 2; 78\n"
              "       01 00 | 02 00 | 02 00 00 00 | 4E 00 00 00\n"
              "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// One unknown entry in IFD0, traced: the raw value and count as printed.
struct RawCase {
    const char *title;
    bool big;
    // Fills a Tiff that already has the byte order of the case, so the same call can be used for
    // both orders.
    std::function<void(fx::Tiff &)> add;
    std::string line1, line2;  // without their leading blanks
};

TEST(ShotinfoTrace, EntryLinesShowRawFields) {
    // A SHORT or SSHORT with a count of 0 or 1 shows only the first two bytes, unsigned, so the
    // stored FF FE gives 65534 and 0x00090007 gives 7. Other types and higher counts show all four
    // bytes: two SHORTs 1 and 2 give 131073 little-endian and 65538 big-endian, and a big-endian
    // BYTE 7 gives 117440512. In the rational cases, 26 is the offset right behind a one-entry
    // IFD0 (8 + 2 + 12 + 4).
    const std::vector<RawCase> cases = {
        {"SHORT, little-endian", false, [](fx::Tiff &t) { t.shorts(0, 0xC000, {6}); },
         "Unknown (0xC000): short, 1; 6", "00 C0 | 03 00 | 01 00 00 00 | 06 00 00 00"},
        {"SHORT, big-endian: first two bytes", true, [](fx::Tiff &t) { t.shorts(0, 0xC000, {6}); },
         "Unknown (0xC000): short, 1; 6", "C0 00 | 00 03 | 00 00 00 01 | 00 06 00 00"},
        {"SSHORT -2 reads unsigned", true, [](fx::Tiff &t) { t.shorts(0, 0xC000, {0xFFFE}, 8); },
         "Unknown (0xC000): sshort, 1; 65534", "C0 00 | 00 08 | 00 00 00 01 | FF FE 00 00"},
        {"SHORT count 0", false, [](fx::Tiff &t) { t.rawentry(0, 0xC000, 3, 0, 0x00090007); },
         "Unknown (0xC000): short, 0; 7", "00 C0 | 03 00 | 00 00 00 00 | 07 00 09 00"},
        {"two SHORTs, little-endian", false, [](fx::Tiff &t) { t.shorts(0, 0xC000, {1, 2}); },
         "Unknown (0xC000): short, 2; 131073", "00 C0 | 03 00 | 02 00 00 00 | 01 00 02 00"},
        {"two SHORTs, big-endian", true, [](fx::Tiff &t) { t.shorts(0, 0xC000, {1, 2}); },
         "Unknown (0xC000): short, 2; 65538", "C0 00 | 00 03 | 00 00 00 02 | 00 01 00 02"},
        {"one BYTE, big-endian", true, [](fx::Tiff &t) { t.bytes(0, 0xC000, {7}); },
         "Unknown (0xC000): byte, 1; 117440512", "C0 00 | 00 01 | 00 00 00 01 | 07 00 00 00"},
        {"SBYTE", false, [](fx::Tiff &t) { t.entry(0, 0xC000, 6, 1, {0xFF}); },
         "Unknown (0xC000): sbyte, 1; 255", "00 C0 | 06 00 | 01 00 00 00 | FF 00 00 00"},
        {"SLONG -2", false, [](fx::Tiff &t) { t.longs(0, 0xC000, {0xFFFFFFFEu}, 9); },
         "Unknown (0xC000): slong, 1; -2", "00 C0 | 09 00 | 01 00 00 00 | FE FF FF FF"},
        {"count and value printed signed", false,
         [](fx::Tiff &t) { t.rawentry(0, 0xC000, 7, 0x80000000u, 0xFFFFFFFFu); },
         "Unknown (0xC000): undefined, -2147483648; -1", "00 C0 | 07 00 | 00 00 00 80 | FF FF FF FF"},
        {"FLOAT", false, [](fx::Tiff &t) { t.rawentry(0, 0xC000, 11, 1, 0x3F800000); },
         "Unknown (0xC000): float, 1; 1065353216", "00 C0 | 0B 00 | 01 00 00 00 | 00 00 80 3F"},
        {"DOUBLE", true, [](fx::Tiff &t) { t.rawentry(0, 0xC000, 12, 1, 0x100); },
         "Unknown (0xC000): double, 1; 256", "C0 00 | 00 0C | 00 00 00 01 | 00 00 01 00"},
        {"RATIONAL", false, [](fx::Tiff &t) { t.rawentry(0, 0xC000, 5, 1, 26); },
         "Unknown (0xC000): rational, 1; 26", "00 C0 | 05 00 | 01 00 00 00 | 1A 00 00 00"},
        {"SRATIONAL", true, [](fx::Tiff &t) { t.rawentry(0, 0xC000, 10, 2, 26); },
         "Unknown (0xC000): srational, 2; 26", "C0 00 | 00 0A | 00 00 00 02 | 00 00 00 1A"},
        {"four-digit hex tag", false, [](fx::Tiff &t) { t.shorts(0, 0x00AB, {1}); },
         "Unknown (0x00AB): short, 1; 1", "AB 00 | 03 00 | 01 00 00 00 | 01 00 00 00"},
    };
    for (const RawCase &c : cases) {
        SCOPED_TRACE(c.title);
        fx::Tiff t(c.big);
        c.add(t);
        fx::RunResult r;
        runfile(fx::jpeg(t), {"-d"}, &r);
        // Every case has exactly one entry in IFD0, so the directory line and the indentation can
        // be shared and a case supplies just the two entry lines.
        EXPECT_EQ(r.out, std::string("Processing directory 0, 1 entries, ") +
                             (c.big ? "big" : "little") + "-endian\n   " + c.line1 + "\n       " +
                             c.line2 + "\n\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// ---------------------------------------------------------------- warnings

TEST(ShotinfoTrace, TypeAndCountWarningsGoToStandardError) {
    // Both byte orders get the same eight entries and the same warnings. What differs is the
    // number read from a value that does not have the type its tag calls for.
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        fx::Tiff t(big);
        t.rawentry(0, 0x010F, 13, 1, 0);           // Make, type 13: dropped
        // A wrong type does not drop the entry. It is kept with a warning, and 1 still prints as
        // "Top, Left-Hand".
        t.longs(0, 0x0112, {1});                   // Orientation as LONG
        t.shorts(0, 0x0102, {8});                  // BitsPerSample, count 1
        t.rawentry(0, 0xC000, 0, 1, 0);            // type 0: dropped
        // Three bytes stored in the value field. Since UNDEFINED is not treated as text, they are
        // later printed as one number.
        t.entry(0, 0x0110, 7, 3, {'S', '1', 0});   // Model as UNDEFINED
        // Wrong in both type and count, so this entry causes two warnings, the one about the type
        // first.
        t.shorts(0, 0x011A, {72, 1});              // XResolution as two SHORTs
        t.undefined(0, 0xA300, {3, 0});            // FileSource, count 2: no warning
        t.entry(0, 0x9286, 2, 8, {'A', 'S', 'C', 'I', 'I', 0, 0, 0});  // UserComment as ASCII: none
        // Read after the last entry has been added, because further entries in IFD0 would push the
        // value to a higher offset.
        uint32_t comment = t.valueoffset(0, 0x9286);

        std::string endian = big ? "big" : "little";
        // The directory line says 8 entries although two are dropped and have no lines of their
        // own: it shows the count stored in the file. Model holds 53 31 00 00, which is 1395720192
        // big-endian and 12627 little-endian.
        std::string expected =
            "Processing directory 0, 8 entries, " + endian + "-endian\n" +
            (big ? "   Orientation (0x0112): long, 1; 1\n"
                   "       01 12 | 00 04 | 00 00 00 01 | 00 00 00 01\n"
                   "   BitsPerSample (0x0102): short, 1; 8\n"
                   "       01 02 | 00 03 | 00 00 00 01 | 00 08 00 00\n"
                   "   Model (0x0110): undefined, 3; 1395720192\n"
                   "       01 10 | 00 07 | 00 00 00 03 | 53 31 00 00\n"
                   "   XResolution (0x011A): short, 2; 4718593\n"
                   "       01 1A | 00 03 | 00 00 00 02 | 00 48 00 01\n"
                   "   FileSource (0xA300): undefined, 2; 50331648\n"
                   "       A3 00 | 00 07 | 00 00 00 02 | 03 00 00 00\n"
                   "   UserComment (0x9286): ascii, 8; " + num(comment) + "\n"
                   "       92 86 | 00 02 | 00 00 00 08 |" + field(t, comment) + "\n"
                 : "   Orientation (0x0112): long, 1; 1\n"
                   "       12 01 | 04 00 | 01 00 00 00 | 01 00 00 00\n"
                   "   BitsPerSample (0x0102): short, 1; 8\n"
                   "       02 01 | 03 00 | 01 00 00 00 | 08 00 00 00\n"
                   "   Model (0x0110): undefined, 3; 12627\n"
                   "       10 01 | 07 00 | 03 00 00 00 | 53 31 00 00\n"
                   "   XResolution (0x011A): short, 2; 65608\n"
                   "       1A 01 | 03 00 | 02 00 00 00 | 48 00 01 00\n"
                   "   FileSource (0xA300): undefined, 2; 3\n"
                   "       00 A3 | 07 00 | 02 00 00 00 | 03 00 00 00\n"
                   "   UserComment (0x9286): ascii, 8; " + num(comment) + "\n"
                   "       86 92 | 02 00 | 08 00 00 00 |" + field(t, comment) + "\n") +
            "\n";
        // In entry order. The discarded entry with tag 0xC000 is reported as Unknown because that
        // tag has no name.
        std::string warnings = msg2("unknown TIFF field type; discarding", "Make") +
                               msg2("field type mismatch", "Orientation") +
                               msg2("field count mismatch", "BitsPerSample") +
                               msg2("unknown TIFF field type; discarding", "Unknown") +
                               msg2("field type mismatch", "Model") +
                               msg2("field type mismatch", "XResolution") +
                               msg2("field count mismatch", "XResolution");
        fx::RunResult r;
        runfile(fx::jpeg(t), {"-d"}, &r);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, warnings);
        EXPECT_EQ(r.status, 0);

        // The same warnings without -d; the kept records still print.
        runfile(fx::jpeg(t), {"-q", "-a", "-u"}, &r);
        // Here -q leaves out headers and blank lines, so the lines run on from section to section:
        // camera, image, other, unsupported. The comment was stored as ASCII and is therefore
        // printed as ordinary text up to its first NUL.
        EXPECT_EQ(r.out, "Camera Model: " + num(big ? 1395720192u : 12627u) + "\n" +
                             "Image Orientation: Top, Left-Hand\n"
                             "Number of Bits Per Component: 8\n"
                             "Horizontal Resolution: " + num(big ? 4718593u : 65608u) + "\n" +
                             "File Source: Digital Still Camera\n"
                             "Comment: ASCII\n");
        // The warnings come from decoding and not from the trace, so they must be identical with
        // and without -d.
        EXPECT_EQ(r.err, warnings);
        EXPECT_EQ(r.status, 0);
    }
}

struct PointerCase {
    const char *title;
    // Builds the faulty pointer in a fresh little-endian Tiff.
    std::function<void(fx::Tiff &)> build;
    // A function and not a string, because some traces contain offsets that are known only after
    // build has run.
    std::function<std::string(const fx::Tiff &)> trace;
    std::string err;
};

// A bad pointer costs the directory it refers to and nothing else. The entry itself is still
// traced and the status stays 0.
TEST(ShotinfoTrace, SubIfdPointerProblems) {
    // The Exif and GPS pointers give the same warning and differ in the tag named. The
    // Interoperability pointer with the same fault has to stay silent, so its expected error text
    // is empty.
    const std::vector<PointerCase> cases = {
        {"Exif IFD beyond the data", [](fx::Tiff &t) { t.rawentry(0, 0x8769, 4, 1, 0x10000); },
         [](const fx::Tiff &) {
             // 0x10000 is 65536, far behind the end of this small block. There is no second
             // "Processing" line, since nothing can be read at that place.
             return std::string("Processing directory 0, 1 entries, little-endian\n"
                                "   ExifOffset (0x8769): long, 1; 65536\n"
                                "       69 87 | 04 00 | 01 00 00 00 | 00 00 01 00\n\n");
         },
         msg2("invalid Exif format: IFD length mismatch", "ExifOffset")},
        {"GPS IFD beyond the data", [](fx::Tiff &t) { t.rawentry(0, 0x8825, 4, 1, 0xFFFFFFF0u); },
         [](const fx::Tiff &) {
             // The offset 0xFFFFFFF0 is shown signed as -16. Being close to the top of the 32-bit
             // range, it also covers a bounds check in which adding a length to the offset could
             // wrap around.
             return std::string("Processing directory 0, 1 entries, little-endian\n"
                                "   GPSInfo (0x8825): long, 1; -16\n"
                                "       25 88 | 04 00 | 01 00 00 00 | F0 FF FF FF\n\n");
         },
         msg2("invalid Exif format: IFD length mismatch", "GPSInfo")},
        {"Interoperability IFD beyond the data: silent",
         [](fx::Tiff &t) { t.rawentry(0, 0xA005, 4, 1, 0x10000); },
         [](const fx::Tiff &) {
             // Same offset as in the Exif case, so the missing warning can only be due to the tag.
             return std::string("Processing directory 0, 1 entries, little-endian\n"
                                "   InteroperabilityOffset (0xA005): long, 1; 65536\n"
                                "       05 A0 | 04 00 | 01 00 00 00 | 00 00 01 00\n\n");
         },
         ""},
        {"Exif IFD pointing to itself",
         [](fx::Tiff &t) {
             // IFD0 points to the Exif IFD, and the one entry of the Exif IFD points back to the
             // place where it stands.
             int exififd = t.addifd();
             t.pointer(0, 0x8769, exififd);
             t.pointer(exififd, 0x8769, exififd);
         },
         [](const fx::Tiff &t) {
             uint32_t off = t.ifdoffset(1);
             // The entry in IFD0 and the one in the Exif IFD have the same tag and the same
             // target, so one text serves for both directories.
             std::string entry = "   ExifOffset (0x8769): long, 1; " + num(off) + "\n" +
                                 "       69 87 | 04 00 | 01 00 00 00 |" + field(t, off) + "\n";
             // The Exif IFD is traced once. Its pointer to itself is shown and reported, but not
             // followed.
             return "Processing directory 0, 1 entries, little-endian\n" + entry + "\n" +
                    "Processing ExifOffset directory, 1 entries, little-endian\n" + entry + "\n";
         },
         msg2("IFD tag refers to itself", "ExifOffset")},
        {"maker note of an unsupported maker",
         [](fx::Tiff &t) {
             // "Shot" is not a maker whose notes can be decoded, and the eight bytes of the note
             // are arbitrary, so the test depends on the maker's name and not on the content of
             // the note.
             int exififd = t.addifd();
             t.ascii(0, 0x010F, "Shot");
             t.pointer(0, 0x8769, exififd);
             t.undefined(exififd, 0x927C, {'N', 'o', 't', 'e', 0, 1, 2, 3});
         },
         [](const fx::Tiff &t) {
             // Index 1 is the first IFD made by addifd(), here the Exif IFD. The note is its only
             // entry.
             uint32_t off = t.ifdoffset(1), note = t.valueoffset(1, 0x927C);
             // The maker note appears as a plain entry with its offset, and no directory is traced
             // for it. "Shot" counts 5 with its NUL and so lies outside the entry.
             return "Processing directory 0, 2 entries, little-endian\n"
                    "   Make (0x010F): ascii, 5; " + num(t.valueoffset(0, 0x010F)) + "\n" +
                    "       0F 01 | 02 00 | 05 00 00 00 |" + field(t, t.valueoffset(0, 0x010F)) + "\n" +
                    "   ExifOffset (0x8769): long, 1; " + num(off) + "\n" +
                    "       69 87 | 04 00 | 01 00 00 00 |" + field(t, off) + "\n\n" +
                    "Processing ExifOffset directory, 1 entries, little-endian\n" +
                    "   MakerNote (0x927C): undefined, 8; " + num(note) + "\n" +
                    "       7C 92 | 07 00 | 08 00 00 00 |" + field(t, note) + "\n\n";
         },
         msg("maker note not supported")},
    };
    for (const PointerCase &c : cases) {
        SCOPED_TRACE(c.title);
        fx::Tiff t;
        c.build(t);
        fx::RunResult r;
        runfile(fx::jpeg(t), {"-d"}, &r);
        // The trace is built from the Tiff that was just written, so the expected offsets are
        // those in the file.
        EXPECT_EQ(r.out, c.trace(t));
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 0);
    }
}

// Puts the pointer faults of the previous test into one block and looks at the property printout
// in place of the trace.
TEST(ShotinfoTrace, FailedPointersPrintTheirRawValue) {
    fx::Tiff t;
    int exififd = t.addifd();
    t.pointer(0, 0x8769, exififd);
    t.rawentry(0, 0x8825, 4, 1, 0x10000);
    // The Exif IFD refers to itself, so this entry has the same value as the good pointer in IFD0.
    t.pointer(exififd, 0x8769, exififd);
    // 0x20000 is 131072, which differs from the GPS offset so that the two lines cannot be
    // mistaken for each other.
    t.rawentry(exififd, 0xA005, 4, 1, 0x20000);
    uint32_t off = t.ifdoffset(exififd);
    fx::RunResult r;
    runfile(fx::jpeg(t), {"-q", "-v", "-u"}, &r);
    // The Exif pointer line is there twice, once for the entry in IFD0 and once for the one in the
    // Exif IFD.
    EXPECT_EQ(r.out, "Exif IFD Pointer: " + num(off) + "\n" + "Exif IFD Pointer: " + num(off) + "\n" +
                         "GPS Info IFD Pointer: 65536\n"
                         "Interoperability IFD Pointer: 131072\n");
    // The warnings come in decoding order, the GPS pointer in IFD0 before the entry in the Exif
    // IFD, while the printed lines have another order. The Interoperability pointer adds none.
    EXPECT_EQ(r.err, msg2("invalid Exif format: IFD length mismatch", "GPSInfo") +
                         msg2("IFD tag refers to itself", "ExifOffset"));
    EXPECT_EQ(r.status, 0);
}

TEST(ShotinfoTrace, MakeValueOutOfRange) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        fx::Tiff t(big);
        // Ten characters do not fit the value field, so 0x1000 is taken as an offset, and it lies
        // behind the end of the block.
        t.rawentry(0, 0x010F, 2, 10, 0x1000);
        fx::RunResult r;
        runfile(fx::jpeg(t), {"-q", "-a"}, &r);
        // The property is not lost: it keeps its label and shows the offset, 4096, in place of the
        // text. That holds in both byte orders because the number is written in the order of the
        // data.
        EXPECT_EQ(r.out, "Equipment Make: 4096\n");
        EXPECT_EQ(r.err, msg2("invalid field offset", "Make"));
        EXPECT_EQ(r.status, 0);
    }
}

// A GPS IFD has its own tag table with its own types and counts. The entries below break the type,
// the count and the set of known tags in turn.
TEST(ShotinfoTrace, GpsEntriesAreCheckedAgainstTheirTable) {
    fx::Tiff t(true);
    int gps = t.addifd();
    t.pointer(0, 0x8825, gps);
    t.undefined(gps, 0x0000, {2, 2, 0, 0});
    // Two NULs after the letter make the count 3 where 2 is expected.
    t.asciiraw(gps, 0x0001, std::string("N\0\0", 3));
    // A GPS pointer inside the GPS IFD: the tag is not in the GPS table, but it must still be
    // recognised as a pointer that leads back to its own directory.
    t.pointer(gps, 0x8825, gps);
    uint32_t off = t.ifdoffset(gps);
    fx::RunResult r;
    runfile(fx::jpeg(t), {"-d"}, &r);
    // All three entries are kept in the trace despite their warnings. The ASCII value 4E 00 00 00
    // reads as 1308622848 in big-endian order, and tag 0x8825 is called Unknown here while the
    // same tag in IFD0 is GPSInfo.
    EXPECT_EQ(r.out,
              "Processing directory 0, 1 entries, big-endian\n"
              "   GPSInfo (0x8825): long, 1; " + num(off) + "\n"
              "       88 25 | 00 04 | 00 00 00 01 |" + field(t, off) + "\n"
              "\n"
              "Processing GPSInfo directory, 3 entries, big-endian\n"
              "   GPSVersionID (0x0000): undefined, 4; 33685504\n"
              "       00 00 | 00 07 | 00 00 00 04 | 02 02 00 00\n"
              "   GPSLatitudeRef (0x0001): ascii, 3; 1308622848\n"
              "       00 01 | 00 02 | 00 00 00 03 | 4E 00 00 00\n"
              "   Unknown (0x8825): long, 1; " + num(off) + "\n"
              "       88 25 | 00 04 | 00 00 00 01 |" + field(t, off) + "\n"
              "\n");
    // The last warning also says Unknown, because the name comes from the table of the directory
    // that holds the entry.
    EXPECT_EQ(r.err, msg2("field type mismatch", "GPSVersionID") +
                         msg2("field count mismatch", "GPSLatitudeRef") +
                         msg2("IFD tag refers to itself", "Unknown"));
    EXPECT_EQ(r.status, 0);
}

TEST(ShotinfoTrace, LoopsEndSilently) {
    // IFD1 links back to IFD0: the chain ends after IFD1.
    fx::Tiff chain;
    int ifd1 = chain.addifd();
    chain.shorts(0, 0x0112, {1});
    chain.next(0, ifd1);
    chain.shorts(ifd1, 0x0103, {6});
    // Index 0 as the successor makes the chain a ring. Without a check for directories already
    // seen, the decoding would not end.
    chain.next(ifd1, 0);
    fx::RunResult r;
    runfile(fx::jpeg(chain), {"-d"}, &r);
    // Each of the two directories is shown once, and unlike a pointer entry to its own IFD, a link
    // that closes a loop gives no warning.
    EXPECT_EQ(r.out,
              "Processing directory 0, 1 entries, little-endian\n"
              "   Orientation (0x0112): short, 1; 1\n"
              "       12 01 | 03 00 | 01 00 00 00 | 01 00 00 00\n"
              "\n"
              "Processing directory 1, 1 entries, little-endian\n"
              "   Compression (0x0103): short, 1; 6\n"
              "       03 01 | 03 00 | 01 00 00 00 | 06 00 00 00\n"
              "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // IFD0 linked to itself.
    fx::Tiff self;
    self.shorts(0, 0x0112, {1});
    // The shortest possible loop, in which the directory is its own successor.
    self.next(0, 0);
    runfile(fx::jpeg(self), {"-d"}, &r);
    EXPECT_EQ(r.out,
              "Processing directory 0, 1 entries, little-endian\n"
              "   Orientation (0x0112): short, 1; 1\n"
              "       12 01 | 03 00 | 01 00 00 00 | 01 00 00 00\n"
              "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // A sub-IFD pointer back to IFD0 is not decoded again and takes no
    // number: the chained GPS IFD after it is number 2.
    fx::Tiff back;
    int gps = back.addifd();
    int gps2 = back.addifd();
    // The target is IFD0 at offset 8, right behind the TIFF header. This pointer is in IFD0 as
    // well, yet the case is expected to pass without a warning.
    back.pointer(0, 0x8769, 0);
    back.pointer(0, 0x8825, gps);
    back.bytes(gps, 0x0000, {2, 2, 0, 0});
    back.next(gps, gps2);
    back.bytes(gps2, 0x0005, {0});
    uint32_t gpsoff = back.ifdoffset(gps);
    runfile(fx::jpeg(back), {"-d"}, &r);
    // The GPS IFD takes number 1 and its successor number 2. If the repeated IFD0 had been queued,
    // the successor would be called directory 3.
    EXPECT_EQ(r.out,
              "Processing directory 0, 2 entries, little-endian\n"
              "   ExifOffset (0x8769): long, 1; 8\n"
              "       69 87 | 04 00 | 01 00 00 00 | 08 00 00 00\n"
              "   GPSInfo (0x8825): long, 1; " + num(gpsoff) + "\n"
              "       25 88 | 04 00 | 01 00 00 00 |" + field(back, gpsoff) + "\n"
              "\n"
              "Processing GPSInfo directory, 1 entries, little-endian\n"
              "   GPSVersionID (0x0000): byte, 4; 514\n"
              "       00 00 | 01 00 | 04 00 00 00 | 02 02 00 00\n"
              "\n"
              "Processing directory 2, 1 entries, little-endian\n"
              "   GPSAltitudeRef (0x0005): byte, 1; 0\n"
              "       05 00 | 01 00 | 01 00 00 00 | 00 00 00 00\n"
              "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Standard output and standard error into one pipe, to see the order.
fx::RunResult runmerged(const std::vector<std::string> &args, const fx::Bytes &input) {
    // The shell takes the argument after the script as $0, so kProg becomes the command and the
    // rest arrive in "$@", quoted to keep each one whole. Through exec the program takes the place
    // of the shell, so the status is its own.
    std::vector<std::string> shargs = {"-c", "exec \"$0\" \"$@\" 2>&1", kProg};
    shargs.insert(shargs.end(), args.begin(), args.end());
    // The picture goes in on standard input, so no file name shows up in the output.
    return fx::run("/bin/sh", shargs, fx::str(input));
}

// The other tests compare the two outputs separately and cannot see their order. Trace text still
// held in a buffer when a warning is written would come out behind it and fail here.
TEST(ShotinfoTrace, WarningsStandBetweenTraceLines) {
    fx::Tiff t;
    t.shorts(0, 0x0112, {1});
    t.rawentry(0, 0x010F, 13, 1, 0);
    t.shorts(0, 0x0102, {8});
    t.ascii(0, 0x0131, "Shot");
    fx::RunResult r = runmerged({"-d", "-c"}, fx::jpeg(t));
    // A warning about an entry comes just before the lines of that entry, as with BitsPerSample.
    // The discarded Make has a warning but no lines, and for the same reason only the software is
    // left for the camera section.
    EXPECT_EQ(r.out,
              "Processing directory 0, 4 entries, little-endian\n"
              "   Orientation (0x0112): short, 1; 1\n"
              "       12 01 | 03 00 | 01 00 00 00 | 01 00 00 00\n" +
                  msg2("unknown TIFF field type; discarding", "Make") +
                  msg2("field count mismatch", "BitsPerSample") +
                  "   BitsPerSample (0x0102): short, 1; 8\n"
                  "       02 01 | 03 00 | 01 00 00 00 | 08 00 00 00\n"
                  "   Software (0x0131): ascii, 5; " + num(t.valueoffset(0, 0x0131)) + "\n"
                  "       31 01 | 02 00 | 05 00 00 00 |" + field(t, t.valueoffset(0, 0x0131)) + "\n"
                  "\n"
                  "Camera-Specific Properties:\n\nCamera Software: Shot\n");
    EXPECT_EQ(r.status, 0);

    // A fatal marker error after the block is printed comes last.
    fx::Bytes pic = fx::jpeg(t);
    // Relies on how fx::jpeg ends a picture: a frame header of 19 bytes (the marker and a length
    // of 17) and a scan that also takes 19. If the fixture changes its ending, these numbers have
    // to follow.
    pic.resize(pic.size() - 19 - 19);  // drop the frame header and the scan
    // The length is 16 where 3 components need 17, and the stream stops before the components. The
    // mismatch must therefore be found from the count alone, or the run would report a premature
    // end.
    pic.insert(pic.end(), {0xFF, 0xC0, 0x00, 0x10, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03});
    r = runmerged({"-c"}, pic);
    // Without -d the warnings come before the section, because a block is decoded completely
    // before its properties are printed.
    EXPECT_EQ(r.out, msg2("unknown TIFF field type; discarding", "Make") +
                         msg2("field count mismatch", "BitsPerSample") +
                         "Camera-Specific Properties:\n\nCamera Software: Shot\n" +
                         msg("invalid JPEG SOF marker (length mismatch)"));
    EXPECT_EQ(r.status, 1);

    // The missing-Exif warning follows the trace of an empty IFD0.
    r = runmerged({"-d"}, fx::jpeg(fx::Tiff(true)));
    // The message about missing Exif data is given at the end of the run, so it stands behind the
    // blank line that closes the trace.
    EXPECT_EQ(r.out, "Processing directory 0, 0 entries, big-endian\n\n" + msg("couldn't find Exif data"));
    EXPECT_EQ(r.status, 1);
}

// ---------------------------------------------------------------- value texts

enum Where { kCam, kImg, kOth, kUns };

// One entry in IFD0, the line it must print and the section in which that line belongs. Each case
// is run in both byte orders.
struct TextCase {
    const char *title;
    std::function<void(fx::Tiff &)> add;
    // Also used as an index into the header list in sections(), so the order of the enumerators
    // must match the order of the headers.
    Where where;
    // The printed line; may depend on the layout (raw offsets) or byte order.
    std::function<std::string(const fx::Tiff &)> line;
    // Empty for most cases. A tag stored with a type its table does not list still prints, but
    // with a warning.
    std::string err;
};

std::function<std::string(const fx::Tiff &)> fixed(const std::string &line) {
    // The text is captured by value, because the string passed in is usually a temporary that is
    // gone before the case runs.
    return [line](const fx::Tiff &) { return line; };
}
// A property without text: its label and the offset of its value.
std::function<std::string(const fx::Tiff &)> atoffset(const std::string &label, uint16_t tag) {
    // Looks in IFD0 only, and runs when the expected text is needed, after the entry has been
    // added.
    return [label, tag](const fx::Tiff &t) { return label + ": " + num(t.valueoffset(0, tag)); };
}

// The code is joined to the body without padding or a final NUL. A case can therefore pass seven
// bytes to get a comment that is too short for its code.
fx::Bytes comment(const std::string &code8, const std::string &body) {
    fx::Bytes b(code8.begin(), code8.end());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}
// The length is given so that the three NULs are kept. The code must be exactly eight bytes long.
const std::string kAsciiCode("ASCII\0\0\0", 8);

// The whole printout for a picture with a single property. All four headers are expected even when
// nothing stands below them, so a line that lands in the wrong section fails the comparison.
std::string sections(Where where, const std::string &line) {
    const char *headers[] = {"Camera-Specific Properties:\n\n", "Image-Specific Properties:\n\n",
                             "Other Properties:\n\n", "Unsupported Properties:\n\n"};
    std::string out;
    for (int i = 0; i < 4; i++) {
        // The blank line goes before each header but the first, so the output neither starts nor
        // ends with one.
        if (i > 0) out += "\n";
        out += headers[i];
        if (i == where) out += line + "\n";
    }
    return out;
}

TEST(ShotinfoTexts, GenericTextsAsPrinted) {
    using T = fx::Tiff;
    const std::vector<TextCase> cases = {
        // ASCII
        {"ASCII one letter and NUL", [](T &t) { t.asciiraw(0, 0xC000, std::string("N\0", 2)); }, kUns,
         fixed("Unknown: N"), ""},
        {"ASCII four letters, no NUL", [](T &t) { t.asciiraw(0, 0xC000, "ABCD"); }, kUns,
         fixed("Unknown: ABCD"), ""},
        {"ASCII empty", [](T &t) { t.ascii(0, 0xC000, ""); }, kUns, fixed("Unknown: "), ""},
        {"ASCII out of line", [](T &t) { t.ascii(0, 0xC000, "Hello world"); }, kUns,
         fixed("Unknown: Hello world"), ""},
        {"ASCII stops at NUL", [](T &t) { t.asciiraw(0, 0xC000, std::string("Hi\0there", 8)); }, kUns,
         fixed("Unknown: Hi"), ""},
        {"ASCII eight letters, no NUL", [](T &t) { t.asciiraw(0, 0xC000, "ABCDEFGH"); }, kUns,
         fixed("Unknown: ABCDEFGH"), ""},
        {"ASCII out of range: raw value", [](T &t) { t.rawentry(0, 0xC000, 2, 10, 0x1000); }, kUns,
         fixed("Unknown: 4096"), ""},
        {"ASCII camera property", [](T &t) { t.ascii(0, 0x0131, "Shot 1.0"); }, kCam,
         fixed("Camera Software: Shot 1.0"), ""},
        // Rationals
        {"rational 28/10", [](T &t) { t.rationals(0, 0xA215, {{28, 10}}); }, kImg,
         fixed("Exposure Index: 2.8"), ""},
        {"rational 1/250", [](T &t) { t.rationals(0, 0xC000, {{1, 250}}); }, kUns, fixed("Unknown: 1/250"), ""},
        {"rational 300/100", [](T &t) { t.rationals(0, 0xC000, {{300, 100}}); }, kUns, fixed("Unknown: 3"), ""},
        {"rational 5/10", [](T &t) { t.rationals(0, 0xC000, {{5, 10}}); }, kUns, fixed("Unknown: 1/2"), ""},
        {"rational 2/3", [](T &t) { t.rationals(0, 0xC000, {{2, 3}}); }, kUns, fixed("Unknown: 0.7"), ""},
        {"rational 3/100", [](T &t) { t.rationals(0, 0xC000, {{3, 100}}); }, kUns, fixed("Unknown: 3/100"), ""},
        {"rational 1/3", [](T &t) { t.rationals(0, 0xC000, {{1, 3}}); }, kUns, fixed("Unknown: 1/3"), ""},
        {"rational 10/3", [](T &t) { t.rationals(0, 0xC000, {{10, 3}}); }, kUns, fixed("Unknown: 3.3"), ""},
        {"rational 7/7", [](T &t) { t.rationals(0, 0xC000, {{7, 7}}); }, kUns, fixed("Unknown: 1"), ""},
        {"rational 0/0", [](T &t) { t.rationals(0, 0xC000, {{0, 0}}); }, kUns, fixed("Unknown: 0"), ""},
        {"rational 0/5", [](T &t) { t.rationals(0, 0xC000, {{0, 5}}); }, kUns, fixed("Unknown: 0"), ""},
        {"rational 1/0", [](T &t) { t.rationals(0, 0xC000, {{1, 0}}); }, kUns, fixed("Unknown: Infinite"), ""},
        {"rational array shows the first", [](T &t) { t.rationals(0, 0xC000, {{1, 2}, {3, 4}}); }, kUns,
         fixed("Unknown: 1/2"), ""},
        {"rational count 0: raw value", [](T &t) { t.rawentry(0, 0xC000, 5, 0, 1234); }, kUns,
         fixed("Unknown: 1234"), ""},
        {"rational out of range: raw value", [](T &t) { t.rawentry(0, 0xC000, 5, 1, 0xFFFFFFF8u); }, kUns,
         fixed("Unknown: -8"), ""},
        {"srational -7/2", [](T &t) { t.srationals(0, 0xC000, {{-7, 2}}); }, kUns, fixed("Unknown: -3.5"), ""},
        {"srational -1/3", [](T &t) { t.srationals(0, 0xC000, {{-1, 3}}); }, kUns, fixed("Unknown: -1/3"), ""},
        {"srational -4/-2", [](T &t) { t.srationals(0, 0xC000, {{-4, -2}}); }, kUns, fixed("Unknown: 2"), ""},
        {"srational 3/-1", [](T &t) { t.srationals(0, 0xC000, {{3, -1}}); }, kUns, fixed("Unknown: -3"), ""},
        {"srational -5/5", [](T &t) { t.srationals(0, 0xC000, {{-5, 5}}); }, kUns, fixed("Unknown: -1"), ""},
        {"srational INT_MIN/-1", [](T &t) { t.srationals(0, 0xC000, {{INT32_MIN, -1}}); }, kUns,
         fixed("Unknown: 2147483648"), ""},
        // SHORT arrays
        {"three SHORTs", [](T &t) { t.shorts(0, 0x0102, {8, 8, 8}); }, kImg,
         fixed("Number of Bits Per Component: 8, 8, 8"), ""},
        {"eight SHORTs of 65535", [](T &t) { t.shorts(0, 0xC000, std::vector<uint16_t>(8, 65535)); }, kUns,
         fixed("Unknown: 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535"), ""},
        {"eight SSHORTs of -32768",
         [](T &t) { t.shorts(0, 0xC000, std::vector<uint16_t>(8, 0x8000), 8); }, kUns,
         fixed("Unknown: -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768"), ""},
        {"three SSHORTs", [](T &t) { t.shorts(0, 0xC000, {0xFFFF, 0, 1}, 8); }, kUns,
         fixed("Unknown: -1, 0, 1"), ""},
        {"two SHORTs: raw value", [](T &t) { t.shorts(0, 0xC000, {1, 2}); }, kUns,
         [](const T &t) { return std::string("Unknown: ") + (t.bigendian() ? "65538" : "131073"); }, ""},
        {"nine SHORTs: raw value", [](T &t) { t.shorts(0, 0xC000, std::vector<uint16_t>(9, 1)); }, kUns,
         atoffset("Unknown", 0xC000), ""},
        {"three SHORTs out of range", [](T &t) { t.rawentry(0, 0xC000, 3, 3, 0x1000); }, kUns,
         fixed("Unknown: 4096"), ""},
        // UserComment
        {"comment Hi and blanks", [](T &t) { t.undefined(0, 0x9286, comment(kAsciiCode, "Hi      ")); }, kImg,
         fixed("Comment: Hi"), ""},
        {"comment cut at NUL", [](T &t) { t.undefined(0, 0x9286, comment(kAsciiCode, std::string("Hi\0junk", 7))); },
         kImg, fixed("Comment: Hi"), ""},
        {"comment trailing white space cut",
         [](T &t) { t.undefined(0, 0x9286, comment(kAsciiCode, " Hi\t\n\v\f\r ")); }, kImg,
         fixed("Comment:  Hi"), ""},
        {"comment of blanks: empty, verbose", [](T &t) { t.undefined(0, 0x9286, comment(kAsciiCode, "        ")); },
         kOth, fixed("Comment: "), ""},
        {"comment code only: empty, verbose", [](T &t) { t.undefined(0, 0x9286, comment(kAsciiCode, "")); }, kOth,
         fixed("Comment: "), ""},
        {"comment of 7 bytes", [](T &t) { t.undefined(0, 0x9286, comment(std::string("ASCII\0\0", 7), "")); },
         kUns, atoffset("Comment", 0x9286), ""},
        // A UNICODE comment is decoded in the block's byte order.
        {"UNICODE comment",
         [](T &t) {
             fx::Bytes v = comment(std::string("UNICODE\0", 8), "");
             for (uint16_t unit : std::initializer_list<uint16_t>{'H', 'i', ' '}) {
                 fx::Bytes b = t.u16(unit);
                 v.insert(v.end(), b.begin(), b.end());
             }
             t.undefined(0, 0x9286, v);
         },
         kImg, fixed("Comment: Hi"), ""},
        {"JIS comment", [](T &t) { t.undefined(0, 0x9286, comment(std::string("JIS\0\0\0\0\0", 8), "Hi")); }, kUns,
         atoffset("Comment", 0x9286), ""},
        {"undefined-code comment", [](T &t) { t.undefined(0, 0x9286, comment(std::string(8, '\0'), "Hi")); }, kUns,
         atoffset("Comment", 0x9286), ""},
        {"unlisted code", [](T &t) { t.undefined(0, 0x9286, comment("ascii   ", "Hi")); }, kUns,
         atoffset("Comment", 0x9286), ""},
        {"comment out of range", [](T &t) { t.rawentry(0, 0x9286, 7, 16, 0x1000); }, kUns,
         fixed("Comment: 4096"), ""},
        {"comment stored as ASCII: generic, no warning",
         [](T &t) { t.entry(0, 0x9286, 2, 10, comment(kAsciiCode, "Hi")); }, kUns, fixed("Comment: ASCII"), ""},
        // FileSource
        {"file source 3", [](T &t) { t.undefined(0, 0xA300, {3}); }, kOth,
         fixed("File Source: Digital Still Camera"), ""},
        {"file source 0", [](T &t) { t.undefined(0, 0xA300, {0}); }, kOth, fixed("File Source: Other"), ""},
        {"file source 9", [](T &t) { t.undefined(0, 0xA300, {9}); }, kOth, fixed("File Source: Unknown"), ""},
        {"file source of two bytes", [](T &t) { t.undefined(0, 0xA300, {2, 0}); }, kOth,
         fixed("File Source: Scanner (Reflex)"), ""},
        // ExifVersion
        {"Exif version 0220", [](T &t) { t.undefined(0, 0x9000, {'0', '2', '2', '0'}); }, kOth,
         fixed("Exif Version: 2.20"), ""},
        {"Exif version 0100", [](T &t) { t.undefined(0, 0x9000, {'0', '1', '0', '0'}); }, kOth,
         fixed("Exif Version: 1.00"), ""},
        {"Exif version 0231", [](T &t) { t.undefined(0, 0x9000, {'0', '2', '3', '1'}); }, kOth,
         fixed("Exif Version: 2.31"), ""},
        {"Exif version stored as ASCII", [](T &t) { t.asciiraw(0, 0x9000, "0220"); }, kOth,
         fixed("Exif Version: 2.20"), msg2("field type mismatch", "ExifVersion")},
        {"Exif version with a leading blank", [](T &t) { t.undefined(0, 0x9000, {' ', '2', '1', '5'}); }, kOth,
         fixed("Exif Version: 2.15"), ""},
        {"Exif version without digits", [](T &t) { t.undefined(0, 0x9000, {'A', 'B', 'C', 'D'}); }, kOth,
         fixed("Exif Version: 0.00"), ""},
        // Labels and value tables
        {"no description: the name is the label", [](T &t) { t.shorts(0, 0x010A, {1}); }, kUns,
         fixed("FillOrder: 1"), ""},
        {"Make read from the entry itself", [](T &t) { t.ascii(0, 0x010F, "Ab"); }, kCam,
         fixed("Equipment Make: Ab"), ""},
        {"value table keyed by the low 16 bits", [](T &t) { t.longs(0, 0xA001, {65537}); }, kImg,
         fixed("Color Space Information: sRGB"), msg2("field type mismatch", "ColorSpace")},
        {"one-byte value table key", [](T &t) { t.undefined(0, 0xA301, {1}); }, kOth,
         fixed("Scene Type: Directly Photographed"), ""},
        {"four-byte value table key: the first byte", [](T &t) { t.undefined(0, 0x9101, {1, 2, 3, 0}); }, kOth,
         fixed("Meaning of Each Comp: Y"), ""},
        {"two-SHORT value table key: the second", [](T &t) { t.shorts(0, 0x0212, {2, 1}); }, kOth,
         fixed("Chrominance Comp Samp Ratio: YCbCr4:2:2"), ""},
        {"two-SHORT value table key, 4:2:0", [](T &t) { t.shorts(0, 0x0212, {2, 2}); }, kOth,
         fixed("Chrominance Comp Samp Ratio: YCbCr4:2:0"), ""},
        {"value table", [](T &t) { t.shorts(0, 0xA001, {0xFFFF}); }, kImg,
         fixed("Color Space Information: Uncalibrated"), ""},
        {"value table fallback", [](T &t) { t.shorts(0, 0xA001, {2}); }, kImg,
         fixed("Color Space Information: Unknown"), ""},
    };
    fx::TempDir dir;
    for (const TextCase &c : cases) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.title) + (big ? ", big-endian" : ", little-endian"));
            fx::Tiff t(big);
            c.add(t);
            std::string file = dir.write("text.jpg", fx::jpeg(t));
            fx::RunResult r = fx::run(kProg, {"-a", "-u", file});
            EXPECT_EQ(r.out, sections(c.where, c.line(t)));
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.status, 0);
        }
    }
}

// ---------------------------------------------------------------- real pictures

// Every line of a trace is an IFD header, an entry line (three blanks) or
// blank.  Real pictures must trace without crashing and in that shape.
TEST(ShotinfoTrace, RealPicturesTraceInShape) {
    std::filesystem::path corpus(SHOT_CORPUS_DIR);
    std::ifstream manifest(corpus / "MANIFEST.tsv");
    // The corpus is optional. Without its manifest the test is skipped and not failed.
    if (!manifest) GTEST_SKIP() << "no picture corpus at " << corpus;
    std::string row;
    std::getline(manifest, row);  // column names
    int checked = 0;
    while (std::getline(manifest, row)) {
        // The path is the first column. In a row without a tab, find() returns npos and the whole
        // row is taken.
        std::string path = row.substr(0, row.find('\t'));
        // Pictures in this directory are left out because a broken stream need not give a trace of
        // the expected shape.
        if (path.rfind("damaged/", 0) == 0) continue;
        std::filesystem::path file = corpus / path;
        // A picture may be listed in the manifest without being there. Such rows are passed over
        // and do not count as checked.
        if (!std::filesystem::exists(file)) continue;
        SCOPED_TRACE(path);
        fx::RunResult r = fx::run(kProg, {"-d", file.string()});
        // Status 1 is accepted too, since a picture can have a fault behind its Exif block and
        // still be traced.
        EXPECT_LT(r.status, 2);
        // The output must start with IFD0, so a listed picture without Exif data would fail at
        // this point.
        EXPECT_EQ(r.out.rfind("Processing directory 0, ", 0), 0u);
        std::istringstream lines(r.out);
        std::string line;
        while (std::getline(lines, line)) {
            // rfind with position 0 looks only at the start of the line, which makes it a prefix
            // test. The three blanks also match the raw lines, which are indented by seven.
            bool ok = line.empty() || line.rfind("Processing ", 0) == 0 || line.rfind("   ", 0) == 0;
            EXPECT_TRUE(ok) << line;
            // One bad line is enough to fail the picture. Stopping there keeps a wrong trace from
            // filling the log with the same complaint.
            if (!ok) break;
        }
        checked++;
    }
    // With a manifest but no pictures the loop proves nothing, so this is reported as skipped and
    // not as passed.
    if (checked == 0) GTEST_SKIP() << "no pictures found";
}

}  // namespace
