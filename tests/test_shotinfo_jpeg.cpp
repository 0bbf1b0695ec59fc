// shotinfo on hand-built JPEG marker streams: every message and exit status
// of the marker walk, the segments it skips, and what is printed before a
// fatal error.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "fixture.h"
#include "runner.h"

namespace {

// shotinfo is started under this path, and msg() puts the same path before each expected message,
// so the comparisons hold only while the program names itself the way it was called.
const std::string kProg = SHOTINFO_BIN;

// The newline is part of the text, so the messages of one run are joined with a plain + in the
// order they must appear.
std::string msg(const std::string &text) { return kProg + ": " + text + "\n"; }

using fx::Bytes;

// Nothing is added between the parts and no length field is corrected, so a case can leave a
// segment short or put loose bytes between two markers. An empty part adds nothing.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kSoi = {0xFF, 0xD8};
const Bytes kEoi = {0xFF, 0xD9};
// Start of scan, a few entropy-coded bytes and the end of image.
const Bytes kScan = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03,
                     0x11, 0x00, 0x3F, 0x00, 0x12, 0x34, 0x56, 0xFF, 0xD9};

// A marker segment whose length field counts itself and the payload.
Bytes segment(uint8_t marker, const Bytes &payload) {
    // The length field has 16 bits, high byte first, so a payload may hold at most 65,533 bytes.
    // The largest one used here, 60,000 bytes, gives 60,002, stored as EA 62.
    size_t len = payload.size() + 2;
    Bytes out = {0xFF, marker, uint8_t(len >> 8), uint8_t(len)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A frame header of `components` components whose length field is
// `lengthfield` (6 + 3 * components + 2 when well formed).
Bytes frame(uint8_t code, int components, int lengthfield) {
    // The length field is written as given and does not decide how many bytes follow. frame(0xC0,
    // 3, 16) still emits 19 bytes, 2 for the marker and the 17 a correct field would count, so the
    // field is the one thing wrong with it.
    Bytes out = {0xFF, code, uint8_t(lengthfield >> 8), uint8_t(lengthfield), 0x08,
                 0x00, 0x10, 0x00, 0x10, uint8_t(components)};
    // Three bytes per component: its number counted from 1, sampling factors of 1 by 1, and
    // quantisation table 0.
    for (int i = 0; i < components; i++) {
        out.push_back(uint8_t(i + 1));
        out.push_back(0x11);
        out.push_back(0x00);
    }
    return out;
}
// 17 is 2 for the field itself, 6 fixed bytes and 3 * 3 for the components. The code can vary
// because the layout is the same for the other frame headers.
Bytes goodframe(uint8_t code = 0xC0) { return frame(code, 3, 17); }

// A quantisation table segment, skipped by the walk.
Bytes dqt() {
    // The first byte announces 8-bit entries for table 0. The 64 entries run from 1 to 64, so the
    // payload is 65 bytes and the length field 67.
    Bytes p = {0x00};
    for (int i = 0; i < 64; i++) p.push_back(uint8_t(i + 1));
    return segment(0xDB, p);
}

// A JFIF APP0 segment, no 0xFF in it.
Bytes app0() { return segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0}); }

// One camera property and one image property, which kPrinted spells out with their section
// headers. A change here needs the matching change there.
fx::Tiff smalltiff() {
    fx::Tiff t;
    t.ascii(0, 0x010F, "Shotmaker");
    t.shorts(0, 0x0112, {1});
    return t;
}
Bytes exifapp1() { return segment(0xE1, fx::exif(smalltiff())); }

// The default printout of smalltiff().
const std::string kPrinted =
    "Camera-Specific Properties:\n\nEquipment Make: Shotmaker\n\n"
    "Image-Specific Properties:\n\nImage Orientation: Top, Left-Hand\n";

// A stream and the complete result of running shotinfo on it. Both outputs are compared whole, so
// an empty err demands that nothing is written to standard error.
struct StreamCase {
    const char *title;
    Bytes stream;
    std::string out;
    std::string err;
    int status;
};

// Each case overwrites the same file, and the title in the trace tells which one failed. The
// EXPECT checks do not stop the loop, so the later cases still run after a mismatch.
void runcases(const std::vector<StreamCase> &cases) {
    fx::TempDir dir;
    for (const StreamCase &c : cases) {
        SCOPED_TRACE(c.title);
        std::string file = dir.write("case.jpg", c.stream);
        // With a single operand the output has no "file:" header line, which is why the expected
        // texts start directly with the first section.
        fx::RunResult r = fx::run(kProg, {file});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(ShotinfoJpeg, WellFormedStreams) {
    // The payload is the identifier with its NUL, the chunk number and chunk count, and two bytes
    // of filler. The walk only has to step over it.
    Bytes icc = segment(0xE2, {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1, 9, 9});
    // A wrong step over a segment would show up here, because it lands on bytes that are no marker
    // and standard error must stay empty. The D0 case makes the point with a length field of 4:
    // two bytes for the field, then AA BB, then APP1. The bytes after the scan contain a frame
    // header with length 1, which would be fatal if the walk went past start of scan.
    runcases({
        {"fixture picture", fx::jpeg(smalltiff()), kPrinted, "", 0},
        // Payloads read past in the input buffer, at its size, and sought past.
        {"APP2 of 16,382 bytes before APP1", cat({kSoi, segment(0xE2, Bytes(16382, 0x5A)), exifapp1(), kScan}),
         kPrinted, "", 0},
        {"APP2 of 16,384 bytes before APP1", cat({kSoi, segment(0xE2, Bytes(16384, 0x5A)), exifapp1(), kScan}),
         kPrinted, "", 0},
        {"APP2 of 16,385 bytes before APP1", cat({kSoi, segment(0xE2, Bytes(16385, 0x5A)), exifapp1(), kScan}),
         kPrinted, "", 0},
        {"APP2 of 60,000 bytes before APP1", cat({kSoi, segment(0xE2, Bytes(60000, 0x5A)), exifapp1(), kScan}),
         kPrinted, "", 0},
        {"frame header of 3 components, length 17, before APP1",
         cat({kSoi, goodframe(), exifapp1(), kScan}), kPrinted, "", 0},
        {"progressive frame header", cat({kSoi, goodframe(0xC2), exifapp1(), kScan}), kPrinted, "", 0},
        {"every frame header code",
         cat({kSoi, goodframe(0xC1), goodframe(0xC3), goodframe(0xC5), goodframe(0xC6),
              goodframe(0xC7), goodframe(0xC9), goodframe(0xCA), goodframe(0xCB),
              goodframe(0xCD), goodframe(0xCE), goodframe(0xCF), exifapp1(), kScan}),
         kPrinted, "", 0},
        {"one-component frame header, length 11", cat({kSoi, frame(0xC0, 1, 11), exifapp1(), kScan}),
         kPrinted, "", 0},
        {"JFIF, tables and ICC before APP1", cat({kSoi, app0(), dqt(), icc, exifapp1(), goodframe(), kScan}),
         kPrinted, "", 0},
        {"fill bytes before markers",
         cat({kSoi, {0xFF, 0xFF}, app0(), {0xFF, 0xFF, 0xFF}, exifapp1(), {0xFF, 0xFF}, goodframe(),
              kScan}),
         kPrinted, "", 0},
        {"end of image instead of scan", cat({kSoi, exifapp1(), kEoi}), kPrinted, "", 0},
        {"nothing examined after start of scan",
         cat({kSoi, exifapp1(), kScan, {0x00, 0x13, 0xFF, 0xC0, 0x00, 0x01}}), kPrinted, "", 0},
        {"table and application markers C4, C8, CC are not frame headers",
         cat({kSoi, segment(0xC4, {0x00, 0x01, 0x02}), segment(0xC8, {}), segment(0xCC, {0x10, 0x20}),
              exifapp1(), kScan}),
         kPrinted, "", 0},
        {"a marker without length field is skipped with a length",
         cat({kSoi, {0xFF, 0xD0, 0x00, 0x04, 0xAA, 0xBB}, exifapp1(), kScan}), kPrinted, "", 0},
        {"APP1 length field 2: empty payload, then Exif",
         cat({kSoi, {0xFF, 0xE1, 0x00, 0x02}, exifapp1(), kScan}), kPrinted, "", 0},
    });
}

// Stray bytes cost one warning per gap, not one per byte, and the picture is still printed with
// status 0. Garbage at the very start costs two: one for the missing start of image, one for the
// bytes skipped on the way to it.
TEST(ShotinfoJpeg, WarningsLetTheWalkGoOn) {
    const std::string notjpeg = msg("doesn't appear to be a JPEG file; searching for start of image");
    const std::string spurious = msg("skipped spurious bytes in JPEG");
    runcases({
        {"two garbage bytes before SOI", cat({{0x12, 0x34}, fx::jpeg(smalltiff())}), kPrinted,
         notjpeg + spurious, 0},
        {"two zero bytes before SOI", cat({{0x00, 0x00}, fx::jpeg(smalltiff())}), kPrinted,
         notjpeg + spurious, 0},
        {"spurious bytes between segments", cat({kSoi, exifapp1(), {0x00, 0x01, 0x02}, goodframe(), kScan}),
         kPrinted, spurious, 0},
        {"spurious bytes then fill bytes: one warning",
         cat({kSoi, {0x01, 0x02, 0xFF, 0xFF}, exifapp1(), kScan}), kPrinted, spurious, 0},
        {"spurious bytes before two markers: two warnings",
         cat({kSoi, {0x01}, app0(), {0x02}, exifapp1(), kScan}), kPrinted, spurious + spurious, 0},
    });
}

// Each case ends the run with status 1. Where kPrinted is expected, the Exif block came before the
// fault, which shows that a block is printed when it is met and not at the end of the walk.
TEST(ShotinfoJpeg, MalformedStreamsAreFatal) {
    const std::string notjpeg = msg("doesn't appear to be a JPEG file; searching for start of image");
    const std::string spurious = msg("skipped spurious bytes in JPEG");
    const std::string format = msg("invalid JPEG format");
    // Used for a length field of 0 or 1, which cannot even cover its own two bytes. This also goes
    // for a frame header, whose component count is then not looked at.
    const std::string length = msg("invalid JPEG marker (length mismatch)");
    // Used when the field is at least 2 but does not fit the component count: 3 components need
    // 17, so 16 and 18 both fail.
    const std::string sof = msg("invalid JPEG SOF marker (length mismatch)");
    const std::string nosoi = msg("start of image not found");
    // Some cases turn on their numbers. A field of 0x5000 promises 20,478 payload bytes where
    // 20,000 follow. With a fill byte in front, the first two bytes are FF FF, the D8 behind them
    // is passed over as spurious, and the next marker is not a start of image. The spurious
    // warning needs a marker after the gap, so streams that end inside one report only the invalid
    // format.
    runcases({
        {"empty stream", {}, "", format, 1},
        {"one byte", {0xFF}, "", format, 1},
        {"SOI only", kSoi, "", format, 1},
        {"end in fill bytes", cat({kSoi, {0xFF, 0xFF}}), "", format, 1},
        {"end inside a length field", cat({kSoi, {0xFF, 0xE0, 0x00}}), "", format, 1},
        {"end inside a skipped payload", cat({kSoi, {0xFF, 0xE0, 0x00, 0x10, 'J', 'F'}}), "", format, 1},
        {"end inside a frame header", cat({kSoi, {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00}}), "", format, 1},
        {"end inside frame components", cat({kSoi, {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00,
                                                    0x10, 0x03, 0x01, 0x11}}),
         "", format, 1},
        {"length field 0", cat({kSoi, {0xFF, 0xE0, 0x00, 0x00}, app0(), exifapp1(), kScan}), "", length, 1},
        {"length field 1", cat({kSoi, {0xFF, 0xDB, 0x00, 0x01}, exifapp1(), kScan}), "", length, 1},
        {"APP1 length field 1", cat({kSoi, {0xFF, 0xE1, 0x00, 0x01}, exifapp1(), kScan}), "", length, 1},
        {"APP2 length field 0", cat({kSoi, {0xFF, 0xE2, 0x00, 0x00}, exifapp1(), kScan}), "", length, 1},
        {"frame header length 16 for 3 components", cat({kSoi, frame(0xC0, 3, 16), exifapp1(), kScan}), "",
         sof, 1},
        {"frame header length 18 for 3 components", cat({kSoi, frame(0xC2, 3, 18), exifapp1(), kScan}), "",
         sof, 1},
        {"frame header length field 1", cat({kSoi, {0xFF, 0xC0, 0x00, 0x01}, exifapp1(), kScan}), "", length,
         1},
        {"APP0 instead of SOI", cat({app0(), dqt(), exifapp1(), kScan}), "", notjpeg + spurious + nosoi, 1},
        {"first marker not SOI, no marker follows", {0xFF, 0xE0, 0x00}, "", notjpeg + format, 1},
        {"a fill byte before SOI", cat({{0xFF}, fx::jpeg(smalltiff())}), "", notjpeg + spurious + nosoi, 1},
        {"stream ends in spurious bytes", cat({kSoi, exifapp1(), {0x00, 0x01}}), kPrinted, format, 1},
        {"APP2 longer than the stream", cat({kSoi, {0xFF, 0xE2, 0x10, 0x00, 'I', 'C', 'C'}}), "", format, 1},
        {"APP2 longer than the stream and the input buffer", cat({kSoi, {0xFF, 0xE2, 0xF0, 0x00, 'I', 'C', 'C'}}),
         "", format, 1},
        {"APP2 cut after APP1", cat({kSoi, exifapp1(), {0xFF, 0xE2, 0x50, 0x00}, Bytes(20000, 1)}), kPrinted,
         format, 1},
        {"garbage then a marker other than SOI", cat({{0x12, 0x34}, exifapp1(), kScan}), "",
         notjpeg + spurious + nosoi, 1},
        {"malformed frame header after APP1", cat({kSoi, exifapp1(), frame(0xC0, 3, 16), kScan}), kPrinted,
         sof, 1},
        {"stream ends after APP1", cat({kSoi, exifapp1()}), kPrinted, format, 1},
    });
}

// The walk ends normally in these streams, yet a run that printed no Exif data still has to say so
// and return 1. An Exif block counts only in APP1, not in APP0 or APP2.
TEST(ShotinfoJpeg, StreamsWithoutExif) {
    const std::string noexif = msg("couldn't find Exif data");
    Bytes icc = segment(0xE2, {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1});
    // The vector type is written out because fx::jpeg also accepts a Tiff, so the empty list has
    // to say which is meant.
    runcases({
        {"no APP1 or APP2", fx::jpeg(std::vector<fx::Segment>{}), "", noexif, 1},
        {"SOI then EOI", cat({kSoi, kEoi}), "", noexif, 1},
        {"APP0 and tables only", cat({kSoi, app0(), dqt(), goodframe(), kScan}), "", noexif, 1},
        {"APP2 only", cat({kSoi, icc, goodframe(), kScan}), "", noexif, 1},
        {"Exif block in APP2 is not read", cat({kSoi, segment(0xE2, fx::exif(smalltiff())), kScan}), "",
         noexif, 1},
        {"Exif block in APP0 is not read", cat({kSoi, segment(0xE0, fx::exif(smalltiff())), kScan}), "",
         noexif, 1},
    });
}

TEST(ShotinfoJpeg, TruncatedApp1AbandonsTheStream) {
    Bytes exif = fx::exif(smalltiff());
    // The length of the whole block goes into the header even though the cases supply less, which
    // is what makes the segment truncated.
    size_t len = exif.size() + 2;
    Bytes header = {0xFF, 0xE1, uint8_t(len >> 8), uint8_t(len)};
    // The block is long enough for this: the TIFF header and two 12-byte entries alone take 32
    // bytes.
    Bytes cut(exif.begin(), exif.begin() + 20);
    // A cut APP1 has its own message, while a cut segment that is merely skipped gives "invalid
    // JPEG format". The missing-Exif message is not added to it.
    const std::string reading = msg("error reading JPEG (length mismatch)");
    runcases({
        {"APP1 cut after 20 payload bytes", cat({kSoi, header, cut}), "", reading, 1},
        {"APP1 with no payload bytes", cat({kSoi, header}), "", reading, 1},
        {"APP1 one byte short", cat({kSoi, header, Bytes(exif.begin(), exif.end() - 1)}), "", reading, 1},
        {"second APP1 cut: first one printed",
         cat({kSoi, exifapp1(), header, cut}), kPrinted, reading, 1},
    });

    // Not fatal: the next operand is still processed.
    fx::TempDir dir;
    std::string bad = dir.write("cut.jpg", cat({kSoi, header, cut}));
    std::string good = dir.write("good.jpg", fx::jpeg(smalltiff()));
    fx::RunResult r = fx::run(kProg, {bad, good});
    // The cut file leaves its header line with nothing below it, then comes the blank line that
    // separates two files. The status stays 1 although the second file is printed.
    EXPECT_EQ(r.out, bad + ":\n\n" + good + ":\n" + kPrinted);
    EXPECT_EQ(r.err, reading);
    EXPECT_EQ(r.status, 1);
}

// A broken picture ends only its own file: the others are read, and its
// message names it among several files.
TEST(ShotinfoJpeg, BrokenPictureEndsOnlyItsOwnFile) {
    fx::TempDir dir;
    std::string good = dir.write("good.jpg", fx::jpeg(smalltiff()));
    struct Case {
        const char *title;
        Bytes first;
        std::string firstout;
        std::string msg;
    };
    const std::vector<Case> cases = {
        {"empty first file", {}, "", "invalid JPEG format"},
        {"bad frame header after Exif", cat({kSoi, exifapp1(), frame(0xC0, 3, 16), kScan}), kPrinted,
         "invalid JPEG SOF marker (length mismatch)"},
        {"bad length field", cat({kSoi, {0xFF, 0xE0, 0x00, 0x01}}), "",
         "invalid JPEG marker (length mismatch)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        std::string first = dir.write("first.jpg", c.first);
        fx::RunResult r = fx::run(kProg, {first, good, good});
        EXPECT_EQ(r.out, first + ":\n" + c.firstout + "\n" + good + ":\n" + kPrinted + "\n" + good +
                             ":\n" + kPrinted);
        EXPECT_EQ(r.err, msg(c.msg + " (" + first + ")"));
        EXPECT_EQ(r.status, 1);

        // Alone, the file's message is the scanner's own.
        fx::RunResult alone = fx::run(kProg, {first});
        EXPECT_EQ(alone.out, c.firstout);
        EXPECT_EQ(alone.err, msg(c.msg));
        EXPECT_EQ(alone.status, 1);
    }

    // An APP2 longer than the rest of a pipe.
    fx::RunResult pipe = fx::run(kProg, {}, fx::str(cat({kSoi, exifapp1(), {0xFF, 0xE2, 0x10, 0x00, 'I'}})));
    EXPECT_EQ(pipe.out, kPrinted);
    EXPECT_EQ(pipe.err, msg("invalid JPEG format"));
    EXPECT_EQ(pipe.status, 1);

    // The same stream on standard input.
    fx::RunResult r = fx::run(kProg, {}, fx::str(cat({kSoi, exifapp1(), frame(0xC0, 2, 17), kScan})));
    EXPECT_EQ(r.out, kPrinted);
    EXPECT_EQ(r.err, msg("invalid JPEG SOF marker (length mismatch)"));
    EXPECT_EQ(r.status, 1);
}

}  // namespace
