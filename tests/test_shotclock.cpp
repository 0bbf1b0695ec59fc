// Black-box tests of shotclock: options and usage, the display of the
// three timestamps, adjustments, writing in place (with the file's bytes
// compared before and after), questions, headings, the listing, and every
// message and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "runner.h"

namespace {

// Drives the shotclock binary as a separate process and compares its two output streams, its exit
// status and the picture's bytes with values built here. The usual path is that stamptiff makes
// TIFF data with chosen stamps, fx::jpeg wraps it, the temporary folder stores it and clock runs
// the program in a fixed time zone. The helpers line, moved, prompt and msg spell the expected
// text. For a write, patched lays the new text over a copy of the original bytes, so a byte
// changed elsewhere shows up as a difference. Within a test, later runs see what earlier writes
// left in the file.
const std::string kClock = SHOTCLOCK_BIN;

// For messages that begin with the program's path, such as those of getopt. Several messages about
// a picture begin with the picture's path instead, and the tests spell those out as f + ": ...".
std::string msg(const std::string &text) { return kClock + ": " + text + "\n"; }

const std::string kUsage =
    "Usage: " + kClock + " [options] file ...\n"
    "Displays or adjusts Exif timestamps in the specified files.\n"
    "Version: 1.00\n\n"
    "Available options:\n"
    "  -f\tAnswer 'yes' to any confirmation prompts.\n"
    "  -i\tConfirm overwrites (default).\n"
    "  -l\tList files ordered by timestamp (image created, or as -t selects); overrides -v, -w.\n"
    "  -q\tBe quiet when writing timestamps.\n"
    "  -s\tSet delimiter to provided string (default: \": \").\n"
    "  -t[acdg]\n\tDisplay/adjust specified timestamp(s), if they exist:\n"
    "\t  a: All available timestamps (default);\n\t  c: Image created;\n"
    "\t  g: Image generated; or\n\t  d: Image digitized.\n"
    "  -v[+|-]val[ymwdHMS]\n\tAdjust the timestamp(s) by the given amount.\n"
    "  -w\tWrite adjusted timestamp(s).\n"
    "  -d\tSet timestamps to the provided date and time.\n"
    "  -j\tList as JSON (with -l).\n"
    "  -r\tDescend into folders.\n";

// The warnings call this tag DateTime, and the next two DateTimeOriginal and DateTimeDigitized;
// the output labels them Created, Generated and Digitized.
constexpr uint16_t kCreated = 0x0132;    // IFD 0
constexpr uint16_t kGenerated = 0x9003;  // Exif IFD
constexpr uint16_t kDigitized = 0x9004;  // Exif IFD

// A fixed index instead of the value addifd returned, so patched fits only pictures whose Exif IFD
// was the first one added, as stamptiff does it.
int ifdof(uint16_t tag) { return tag == kCreated ? 0 : 1; }

// A timestamp value of count bytes: the text, filled up with NULs or cut.
fx::Bytes field(const std::string &text, size_t count = 20) {
    // The text comes without its NUL, so count decides whether one follows: a stamp of 19
    // characters gets one NUL with count 20 and none with count 19.
    fx::Bytes b(text.begin(), text.end());
    b.resize(count, 0);
    return b;
}

// IFD 0 holds the created stamp, the Exif IFD (index 1) the other two; null
// leaves a stamp out.  Values stored right behind the stamps show a write
// that runs past one.
fx::Tiff stamptiff(const char *created, const char *generated, const char *digitized,
                   bool big = false, size_t count = 20) {
    fx::Tiff t(big);
    int exififd = t.addifd();
    t.ascii(0, 0x010F, "Shotmaker");
    // The count is both the length declared in the entry and the number of bytes stored. A count
    // of 19 therefore takes away the NUL and brings the count warning at the same time.
    if (created) t.entry(0, kCreated, 2, static_cast<uint32_t>(count), field(created, count));
    t.ascii(0, 0x013B, "Photographer Name");
    // Linked in even when both of its stamps are left out, so such a picture tests missing stamps
    // and not missing Exif data.
    t.pointer(0, 0x8769, exififd);
    if (generated)
        t.entry(exififd, kGenerated, 2, static_cast<uint32_t>(count), field(generated, count));
    if (digitized)
        t.entry(exififd, kDigitized, 2, static_cast<uint32_t>(count), field(digitized, count));
    t.ascii(exififd, 0xA420, "0123456789abcdef0123456789abcdef");
    return t;
}

// One hour more keeps Created within its day but carries the other two over the end of February:
// 2005:02:28 23:30:00 becomes 2005:03:01 00:30:00, since 2005 is no leap year. The five seconds
// between Generated and Digitized keep a mix-up of the two visible.
const char *const kC = "2005:01:31 12:00:00";
const char *const kG = "2005:02:28 23:30:00";
const char *const kD = "2005:02:28 23:30:05";

fx::Tiff sampletiff(bool big = false) { return stamptiff(kC, kG, kD, big); }

// One expected write: the tag leads to the place of the stamp, the text is what must stand there
// afterwards.
struct Change {
    uint16_t tag;
    std::string text;
};

// The file after writing: each new text over its stamp's bytes (the text
// and its NUL, or size bytes of them), the TIFF data starting at tiffat.
fx::Bytes patched(fx::Bytes file, const fx::Tiff &t, const std::vector<Change> &changes,
                  uint32_t tiffat = fx::kFirstTiff, size_t size = 20) {
    for (const Change &c : changes) {
        // With size 20 the NUL is expected to be written as well; with size 19 the byte behind the
        // stamp must keep its old value.
        fx::Bytes v = field(c.text, size);
        // valueoffset counts from the start of the TIFF data. A block that is not in the first
        // segment needs its own tiffat, or the text would be laid over the wrong bytes.
        std::copy(v.begin(), v.end(), file.begin() + tiffat + t.valueoffset(ifdof(c.tag), c.tag));
    }
    // The file was taken by value, so the caller's original stays as it was, and a result can be
    // passed in again to patch a second block.
    return file;
}

// The delimiter replaces the colon and the blank together: "=" gives "Image Created=2005:01:31
// 12:00:00".
std::string line(const std::string &label, const std::string &text,
                 const std::string &delim = ": ") {
    return "Image " + label + delim + text + "\n";
}
// The confirmation of one write. movedpairs takes lines of this form apart again, so the arrow and
// the blanks around it matter there too.
std::string moved(const std::string &label, const std::string &from, const std::string &to) {
    return "Image " + label + ": " + from + " -> " + to + "\n";
}
// There is no newline at the end, because the cursor waits behind the question. With piped input
// the next message follows on the same line, as in "? (y/n [n]) not adjusted".
std::string prompt(const std::string &label, const std::string &file, const std::string &from,
                   const std::string &to) {
    return "adjust time " + label + " in " + file + " from\n  " + from + " to " + to +
           "? (y/n [n]) ";
}

// The core's warning for a stamp stored with a count other than 20.
std::string countwarn(const std::string &name) { return msg("field count mismatch (" + name + ")"); }

// Sets TZ for the run, so the results do not depend on the machine's own zone. Tests about
// daylight saving pass America/New_York instead.
fx::RunResult clock(const std::vector<std::string> &args, const std::string &input = "",
                    const std::string &tz = "UTC") {
    return fx::run(kClock, args, input, {"TZ=" + tz});
}

// An XMP packet in an APP1 segment: not Exif.
fx::Bytes xmppayload() {
    // The NUL belongs to the payload but is added as a character of its own, since a std::string
    // made from a literal ends at the first NUL.
    std::string s = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta/>";
    return fx::Bytes(s.begin(), s.end());
}

fx::Bytes iccpayload() {
    // The payload is 12 + 200 = 212 bytes. With marker and length, a segment placed behind it
    // starts 216 bytes later than it would as the first, which shows up a write that takes the
    // first place for granted.
    std::string s = std::string("ICC_PROFILE") + '\0' + std::string(200, 'p');
    return fx::Bytes(s.begin(), s.end());
}

// File offset of the payload of segment k of fx::jpeg(segments).
uint32_t payloadat(const std::vector<fx::Segment> &segments, size_t k) {
    // Two bytes for the start of image, then two marker bytes, two length bytes and the payload
    // for each segment before k. For k = 1 behind the ICC payload of 212 bytes this gives 2 + 4 +
    // 212 + 4 = 222.
    uint32_t at = 2;
    for (size_t i = 0; i < k; i++) at += 4 + static_cast<uint32_t>(segments[i].payload.size());
    return at + 4;
}

// ---------------------------------------------------------------- usage

struct UsageCase {
    const char *title;
    std::vector<std::string> args;  // "F" stands for a valid picture
    std::string before;              // getopt's own line, if any
};

TEST(ShotclockUsage, BadCommandLinesPrintUsageAndFail) {
    fx::TempDir dir;
    fx::Bytes pic = fx::jpeg(sampletiff());
    std::string f = dir.write("a.jpg", pic);
    const std::vector<UsageCase> cases = {
        {"no arguments", {}, ""},
        {"options but no file", {"-w", "-f", "-v", "+1d"}, ""},
        {"unknown option", {"-x", "F"}, msg("invalid option -- 'x'")},
        {"-v without its amount after the file", {"F", "-v"}, msg("option requires an argument -- 'v'")},
        {"-v missing at the end", {"-v"}, msg("option requires an argument -- 'v'")},
        {"-t missing at the end", {"-t"}, msg("option requires an argument -- 't'")},
        {"-s missing at the end", {"-s"}, msg("option requires an argument -- 's'")},
        {"-t with another letter", {"-tx", "F"}, ""},
        {"-t with a bad letter among good ones", {"-tcgx", "F"}, ""},
        {"-t bad after a good one", {"-tc", "-tq", "F"}, ""},
    };
    for (const UsageCase &c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<std::string> args;
        // The path is known only at run time, so the table holds F as a placeholder. It is
        // compared with the whole argument, which leaves the options as they are.
        for (const std::string &a : c.args) args.push_back(a == "F" ? f : a);
        fx::RunResult r = clock(args);
        EXPECT_EQ(r.out, "");
        // getopt's line comes before the usage text. A wrong letter behind -t is no error to
        // getopt, so those rows expect the usage text alone.
        EXPECT_EQ(r.err, c.before + kUsage);
        EXPECT_EQ(r.status, 1);
        // Several rows name a picture, and the run must end before it is changed.
        EXPECT_EQ(fx::readfile(f), pic);
    }
}

// ---------------------------------------------------------------- display

TEST(ShotclockDisplay, ShowsTheThreeTimestamps) {
    fx::TempDir dir;
    // Tags, counts and offsets are stored the other way round in MM data, while the text of a
    // stamp is the same. The output must not depend on the order.
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        fx::Bytes pic = fx::jpeg(sampletiff(big));
        std::string f = dir.write("a.jpg", pic);
        fx::RunResult r = clock({f});
        EXPECT_EQ(r.out, line("Created", kC) + line("Generated", kG) + line("Digitized", kD));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(fx::readfile(f), pic);
    }
}

TEST(ShotclockDisplay, DelimiterReplacesColonAndBlank) {
    fx::TempDir dir;
    std::string f = dir.write("a.jpg", fx::jpeg(sampletiff()));
    fx::RunResult r = clock({"-s", "=", f});
    EXPECT_EQ(r.out, line("Created", kC, "=") + line("Generated", kG, "=") +
                         line("Digitized", kD, "="));
    EXPECT_EQ(r.status, 0);
    r = clock({"-s", "", "-tc", f});
    EXPECT_EQ(r.out, line("Created", kC, ""));
}

struct SelectCase {
    std::vector<std::string> opts;
    std::string out;
};

TEST(ShotclockDisplay, SelectionAddsUpAndAllLasts) {
    fx::TempDir dir;
    std::string f = dir.write("a.jpg", fx::jpeg(sampletiff()));
    const std::string c = line("Created", kC), g = line("Generated", kG), d = line("Digitized", kD);
    // Letters within one -t and repeated -t options add up, but the output order is fixed: -tdgc
    // still prints created, generated, digitized. Once an a has been given, a later -tc no longer
    // narrows the selection.
    const std::vector<SelectCase> cases = {
        {{"-tc"}, c},
        {{"-tg"}, g},
        {{"-td"}, d},
        {{"-tc", "-tg"}, c + g},
        {{"-tgc"}, c + g},
        {{"-tdc"}, c + d},
        {{"-tdgc"}, c + g + d},
        {{"-ta"}, c + g + d},
        {{"-tac"}, c + g + d},
        {{"-tca"}, c + g + d},
        {{"-ta", "-tc"}, c + g + d},
        {{"-tc", "-ta"}, c + g + d},
        {{"-ta", "-tg", "-td"}, c + g + d},
        {{"-t", ""}, c + g + d},
    };
    for (const SelectCase &sc : cases) {
        std::string title;
        for (const std::string &o : sc.opts) title += o + " ";
        SCOPED_TRACE(title);
        std::vector<std::string> args = sc.opts;
        args.push_back(f);
        fx::RunResult r = clock(args);
        EXPECT_EQ(r.out, sc.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// A stamp that cannot be used: missing, blank, partly blank or not a time.
struct UnusableCase {
    const char *title;
    const char *created;  // null: no DateTime at all
    std::vector<std::string> opts;
};

TEST(ShotclockDisplay, UnusableStampIsSilentUnlessSelected) {
    fx::TempDir dir;
    const std::vector<UnusableCase> cases = {
        {"missing", nullptr, {}},
        {"blank", "                   ", {}},
        {"empty", "", {}},
        {"partly blank", "2005:01:02 03:04:  ", {}},
        {"five numbers", "2005:01:02 03:04", {}},
        {"a letter for a digit", "2005:x1:02 03:04:05", {}},
        {"formatted year past 9999", "9999:12:31 23:59:59", {"-v", "+1S"}},
        // Years are written in four digits now, so that every year -d takes
        // can be written: a year below 1000 is a time, one below 0 is not.
        {"formatted year below 0", "0000:01:01 00:00:00", {"-v", "-1S"}},
    };
    for (const UnusableCase &c : cases) {
        SCOPED_TRACE(c.title);
        fx::Bytes pic = fx::jpeg(stamptiff(c.created, kC, nullptr));
        std::string f = dir.write("a.jpg", pic);
        std::string adjusted = c.opts.empty() ? kC : (std::string(c.opts[1]) == "+1S"
                                                          ? "2005:01:31 12:00:01"
                                                          : "2005:01:31 11:59:59");

        std::vector<std::string> args = c.opts;
        args.push_back(f);
        fx::RunResult r = clock(args);
        EXPECT_EQ(r.out, line("Generated", adjusted));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);

        args = c.opts;
        args.insert(args.end(), {"-tc", f});
        r = clock(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, f + ": image created time not available\n");
        EXPECT_EQ(r.status, 1);

        args = c.opts;
        args.insert(args.end(), {"-tcg", f});
        r = clock(args);
        EXPECT_EQ(r.out, line("Generated", adjusted));
        EXPECT_EQ(r.err, f + ": image created time not available\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(fx::readfile(f), pic);
    }
}

// Numbers the time record cannot take once the year and month bases are
// taken off.
TEST(ShotclockDisplay, NumbersBeyondTheRecordAreUnusable) {
    fx::TempDir dir;
    // The C time record stores the year less 1900 and the month less 1. From -2147483648, the
    // smallest 32-bit int, either subtraction would leave the range, so these texts must be turned
    // down before the numbers are used.
    for (const char *text : {"-2147483648:01:01 00:00:00", "2005:-2147483648:01 00:00:00"}) {
        SCOPED_TRACE(text);
        fx::Tiff t = stamptiff(nullptr, nullptr, nullptr);
        // The texts have 26 and 28 characters and do not fit the usual 20 bytes. The stamp is
        // entered with a count of 40 instead, which also brings the count warning.
        t.entry(0, kCreated, 2, 40, field(text, 40));
        std::string f = dir.write("a.jpg", fx::jpeg(t));
        fx::RunResult r = clock({"-tc", "-v", "+1d", f});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, countwarn("DateTime") + f + ": image created time not available\n");
        EXPECT_EQ(r.status, 1);
    }
}

TEST(ShotclockDisplay, UnpaddedStampIsShownNormalised) {
    fx::TempDir dir;
    // Fourteen characters and six NULs fill the field of 20. The expected line is the parsed time
    // written anew with two digits for each part, not the stored text.
    std::string f = dir.write("a.jpg", fx::jpeg(stamptiff("2005:1:2 3:4:5", nullptr, nullptr)));
    fx::RunResult r = clock({f});
    EXPECT_EQ(r.out, line("Created", "2005:01:02 03:04:05"));
    EXPECT_EQ(r.status, 0);
}

TEST(ShotclockDisplay, NoTimestampsAtAll) {
    fx::TempDir dir;
    std::string f = dir.write("a.jpg", fx::jpeg(stamptiff(nullptr, nullptr, nullptr)));
    fx::RunResult r = clock({f});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, f + ": no timestamps available\n");
    EXPECT_EQ(r.status, 1);

    // Without a selection one message covers the whole picture; with -td the message names the
    // stamp that was asked for.
    r = clock({"-td", f});
    EXPECT_EQ(r.err, f + ": image digitized time not available\n");
    EXPECT_EQ(r.status, 1);
}

TEST(ShotclockDisplay, FilesWithoutExifData) {
    fx::TempDir dir;
    // The element type is spelled out in the first row because fx::jpeg takes TIFF data as well as
    // a list of segments, and bare braces would not say which is meant.
    const std::vector<std::pair<const char *, fx::Bytes>> files = {
        {"no APP1 segment", fx::jpeg(std::vector<fx::Segment>{})},
        {"XMP only", fx::jpeg({fx::app1(xmppayload()), fx::app2(iccpayload())})},
    };
    for (const auto &[title, bytes] : files) {
        SCOPED_TRACE(title);
        std::string f = dir.write("a.jpg", bytes);
        // The second round asks for a forced write: message and status are the same, and the file
        // must keep its bytes.
        for (const std::vector<std::string> &opts :
             {std::vector<std::string>{}, {"-w", "-f"}}) {
            std::vector<std::string> args = opts;
            args.push_back(f);
            fx::RunResult r = clock(args);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, f + ": couldn't find Exif data\n");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(fx::readfile(f), bytes);
        }
    }
}

TEST(ShotclockDisplay, ShortAppPayloadIsALengthMismatch) {
    fx::TempDir dir;
    fx::Bytes pic = fx::jpeg(sampletiff());
    // Cut the file inside the APP1 payload.
    pic.resize(fx::kFirstPayload + 40);
    // The segment's length field still promises the whole payload, so the reader asks for more
    // bytes than the 40 that are left.
    std::string f = dir.write("a.jpg", pic);
    fx::RunResult r = clock({f});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, f + ": error reading JPEG (length mismatch)\n");
    EXPECT_EQ(r.status, 1);
}

TEST(ShotclockDisplay, SkipsApp2AndShowsEveryExifBlock) {
    fx::TempDir dir;
    fx::Tiff second = stamptiff("2010:10:10 10:10:10", nullptr, nullptr);
    std::string f = dir.write(
        "a.jpg", fx::jpeg({fx::app2(iccpayload()), fx::app1(fx::exif(sampletiff())),
                           fx::app1(xmppayload()), fx::app1(fx::exif(second))}));
    fx::RunResult r = clock({f});
    // The walk goes on past the first Exif block and past the XMP data, which also sits in an APP1
    // segment. Blocks are shown in file order, and the second one gives a single line because it
    // has no other stamp.
    EXPECT_EQ(r.out, line("Created", kC) + line("Generated", kG) + line("Digitized", kD) +
                         line("Created", "2010:10:10 10:10:10"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// A block that fails keeps the file's status failed even when a later
// block succeeds.
TEST(ShotclockDisplay, EarlierFailedBlockFailsTheFile) {
    fx::TempDir dir;
    std::string f = dir.write(
        "a.jpg", fx::jpeg({fx::app1(fx::exif(stamptiff(nullptr, nullptr, nullptr))),
                           fx::app1(fx::exif(sampletiff()))}));
    fx::RunResult r = clock({f});
    EXPECT_EQ(r.out, line("Created", kC) + line("Generated", kG) + line("Digitized", kD));
    EXPECT_EQ(r.err, f + ": no timestamps available\n");
    EXPECT_EQ(r.status, 1);
}

// ---------------------------------------------------------------- adjustments

TEST(ShotclockAdjust, DisplayShowsAdjustedValuesAndWritesNothing) {
    fx::TempDir dir;
    fx::Bytes pic = fx::jpeg(sampletiff());
    std::string f = dir.write("a.jpg", pic);
    fx::RunResult r = clock({"-v", "+1H", f});
    EXPECT_EQ(r.out, line("Created", "2005:01:31 13:00:00") +
                         line("Generated", "2005:03:01 00:30:00") +
                         line("Digitized", "2005:03:01 00:30:05"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fx::readfile(f), pic);
}

// Every stamp gets the whole list, in command-line order.
TEST(ShotclockAdjust, ItemsApplyInOrderToEveryStamp) {
    fx::TempDir dir;
    std::string f = dir.write("a.jpg", fx::jpeg(sampletiff()));
    fx::RunResult r = clock({"-v", "+1m", "-v", "-1d", f});
    // A month after 2005:01:31 is a 31st of February, which runs on to March 3 instead of being
    // cut to the 28th; a day less gives March 2. From February 28 the same items lead over March
    // 28 to March 27.
    EXPECT_EQ(r.out, line("Created", "2005:03:02 12:00:00") +
                         line("Generated", "2005:03:27 23:30:00") +
                         line("Digitized", "2005:03:27 23:30:05"));
    EXPECT_EQ(r.status, 0);
    // A bare value sets a part and a sign moves it: 2010y sets the year, 0S the seconds, which
    // shows in Digitized. The order matters here, for with the weekday first, Monday 2005:01:31
    // would go to February 4 and end as 2010:02:04.
    r = clock({"-v", "2010y", "-v", "fri", "-v", "0S", f});
    // 2010:01:31 and 2010:02:28 are Sundays: Friday of the same week.
    EXPECT_EQ(r.out, line("Created", "2010:02:05 12:00:00") +
                         line("Generated", "2010:03:05 23:30:00") +
                         line("Digitized", "2010:03:05 23:30:00"));
}

TEST(ShotclockAdjust, DaylightSavingChangeKeepsTheClockTime) {
    fx::TempDir dir;
    std::string f =
        dir.write("a.jpg", fx::jpeg(stamptiff("2026:03:07 12:00:00", "2026:10:31 12:00:00",
                                              "2026:03:08 01:00:00")));
    // New York puts its clocks forward on 2026:03:08 and back on 2026:11:01. A day added as 86400
    // seconds would turn 13:00 into 14:00 in March and into 12:00 in November, so the day has to
    // be added to the calendar date.
    fx::RunResult r = clock({"-v", "+1H", "-v", "+1d", "-tcg", f}, "", "America/New_York");
    EXPECT_EQ(r.out, line("Created", "2026:03:08 13:00:00") +
                         line("Generated", "2026:11:01 13:00:00"));
    EXPECT_EQ(r.status, 0);
    // 01:00:01 lies before the change of that day and 13:00:01 behind it. Setting the hour must
    // give the clock time asked for, not one shifted by the skipped hour.
    r = clock({"-v", "+1S", "-v", "13H", "-td", f}, "", "America/New_York");
    EXPECT_EQ(r.out, line("Digitized", "2026:03:08 13:00:01"));
    EXPECT_EQ(r.status, 0);
}

TEST(ShotclockAdjust, LastSecondBeforeTheEpochIsATime) {
    fx::TempDir dir;
    // In UTC the result is the time value -1, the same number mktime returns on failure. A plain
    // comparison with -1 would call this stamp unusable.
    std::string f = dir.write("a.jpg", fx::jpeg(stamptiff("1969:12:31 23:59:58", nullptr, nullptr)));
    fx::RunResult r = clock({"-v", "+1S", f});
    EXPECT_EQ(r.out, line("Created", "1969:12:31 23:59:59"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// An item that no date can take is found before any file is opened: no
// file is reported, headed or written.
TEST(ShotclockAdjust, BadItemEndsTheProgramWithUsage) {
    fx::TempDir dir;
    fx::Bytes pic = fx::jpeg(sampletiff());
    std::string f = dir.write("a.jpg", pic);
    const std::string missing = dir.path() + "/missing.jpg";
    for (const char *item : {"5x", "5D", "+5", "ja", "13m", "+2147483648S", "0d", "32d", "7w", "24H"}) {
        SCOPED_TRACE(item);
        for (const std::vector<std::string> &opts :
             {std::vector<std::string>{}, {"-w", "-f"}, {"-tg"}, {"-d", "2005:07:14"}}) {
            std::vector<std::string> args = opts;
            args.insert(args.end(), {"-v", "+1d", "-v", item, missing, f});
            fx::RunResult r = clock(args);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, msg(std::string("cannot apply adjustment (") + item + ")") + kUsage);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(fx::readfile(f), pic);
        }
    }
}

// An item that fails only on the second file.  That file is reported and
// left as it is, and the run goes on (it used to end the program with the
// usage message, leaving the third file unwritten).
TEST(ShotclockAdjust, FailureOnOneFileLeavesItAndGoesOn) {
    fx::TempDir dir;
    fx::Tiff jan = stamptiff("2005:01:10 08:00:00", nullptr, nullptr);
    fx::Tiff apr = stamptiff("2005:04:10 08:00:00", nullptr, nullptr);
    fx::Bytes a = fx::jpeg(jan), b = fx::jpeg(apr);
    std::string fa = dir.write("a.jpg", a), fb = dir.write("b.jpg", b);
    std::string fc = dir.write("c.jpg", a);
    fx::RunResult r = clock({"-w", "-f", "-v", "31d", fa, fb, fc});
    const std::string jan31 = moved("Created", "2005:01:10 08:00:00", "2005:01:31 08:00:00");
    EXPECT_EQ(r.out, fa + ":\n" + jan31 + "\n" + fb + ":\n" + "\n" + fc + ":\n" + jan31);
    EXPECT_EQ(r.err, fb + ": cannot apply adjustment (31d)\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fx::readfile(fa), patched(a, jan, {{kCreated, "2005:01:31 08:00:00"}}));
    EXPECT_EQ(fx::readfile(fb), b);
    EXPECT_EQ(fx::readfile(fc), patched(a, jan, {{kCreated, "2005:01:31 08:00:00"}}));
}

// Every selected stamp of a picture must take the list before any is
// shown or written: one that cannot leaves the whole picture as it is.
TEST(ShotclockAdjust, FailureOnOneStampLeavesThePicture) {
    fx::TempDir dir;
    fx::Tiff t = stamptiff("2005:01:10 08:00:00", "2005:11:10 08:00:00", "2005:01:10 08:00:05");
    fx::Bytes pic = fx::jpeg(t);
    std::string f = dir.write("a.jpg", pic);
    for (const std::vector<std::string> &opts :
         {std::vector<std::string>{}, {"-w", "-f"}, {"-w"}, {"-tgd"}}) {
        std::vector<std::string> args = opts;
        args.insert(args.end(), {"-v", "+1H", "-v", "31d", f});
        fx::RunResult r = clock(args, "y\ny\ny\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, f + ": cannot apply adjustment (31d)\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(fx::readfile(f), pic);
    }
    // Left out of the selection, the November stamp does not stop the others.
    fx::RunResult r = clock({"-w", "-f", "-tcd", "-v", "+1H", "-v", "31d", f});
    EXPECT_EQ(r.out, moved("Created", "2005:01:10 08:00:00", "2005:01:31 09:00:00") +
                         moved("Digitized", "2005:01:10 08:00:05", "2005:01:31 09:00:05"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fx::readfile(f), patched(pic, t,
                                       {{kCreated, "2005:01:31 09:00:00"},
                                        {kDigitized, "2005:01:31 09:00:05"}}));
}

// A year or month set outright keeps the day inside the new month.
TEST(ShotclockAdjust, SettingYearAndMonthKeepsTheDayInTheMonth) {
    fx::TempDir dir;
    fx::Tiff t = stamptiff("2005:12:31 12:00:00", "2004:12:31 12:00:00", "2004:02:29 12:00:00");
    fx::Bytes pic = fx::jpeg(t);
    struct Keep {
        std::vector<std::string> items;
        std::string c, g, d;  // d empty: not selected (it would not change)
    };
    const std::vector<Keep> keeps = {
        // From 31 December, February 31 no longer rolls into March before
        // the day is set.
        {{"-v", "2027y", "-v", "2m", "-v", "14d"}, "2027:02:14 12:00:00", "2027:02:14 12:00:00",
         "2027:02:14 12:00:00"},
        {{"-v", "2m"}, "2005:02:28 12:00:00", "2004:02:29 12:00:00", ""},
        {{"-v", "feb"}, "2005:02:28 12:00:00", "2004:02:29 12:00:00", ""},
        {{"-v", "2006y"}, "2006:12:31 12:00:00", "2006:12:31 12:00:00", "2006:02:28 12:00:00"},
        // With a sign the day still rolls over.
        {{"-v", "+2m"}, "2006:03:03 12:00:00", "2005:03:03 12:00:00", "2004:04:29 12:00:00"},
        {{"-v", "+1y"}, "2006:12:31 12:00:00", "2005:12:31 12:00:00", "2005:03:01 12:00:00"},
    };
    for (const Keep &k : keeps) {
        std::string title;
        for (const std::string &o : k.items) title += o + " ";
        SCOPED_TRACE(title);
        std::string f = dir.write("a.jpg", pic);
        std::vector<std::string> args = {"-w", "-f", k.d.empty() ? "-tcg" : "-ta"};
        args.insert(args.end(), k.items.begin(), k.items.end());
        args.push_back(f);
        fx::RunResult r = clock(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<Change> changes = {{kCreated, k.c}, {kGenerated, k.g}};
        if (!k.d.empty()) changes.push_back({kDigitized, k.d});
        EXPECT_EQ(fx::readfile(f), patched(pic, t, changes));
    }
}

// ---------------------------------------------------------------- time zones

// Timestamps carry no zone: a shift moves every one by exactly the amount,
// through the hour that summer time skips (Berlin 2005:03:27 02:00, New
// York 2005:04:03 02:00 and 2026:03:08 02:00) and the one that repeats
// when it ends (Berlin 2005:10:30 02:00-02:59, New York 01:00-01:59).
// Every zone writes the same bytes.
TEST(ShotclockZone, ShiftsAreTheSameInEveryZone) {
    struct Shift {
        const char *title;
        const char *c, *g, *d;
        std::vector<std::string> items;
        const char *nc, *ng, *nd;
    };
    const std::vector<Shift> shifts = {
        {"summer time begins", "2005:03:27 01:30:00", "2005:04:03 01:30:00", "2026:03:08 02:30:00",
         {"-v", "+1H", "-v", "+12M"}, "2005:03:27 02:42:00", "2005:04:03 02:42:00",
         "2026:03:08 03:42:00"},
        {"summer time ends", "2005:10:30 01:45:00", "2005:10:30 00:45:00", "2005:10:30 02:30:00",
         {"-v", "+1H", "-v", "+30M"}, "2005:10:30 03:15:00", "2005:10:30 02:15:00",
         "2005:10:30 04:00:00"},
        {"back through both", "2005:03:27 03:10:00", "2005:10:30 03:15:00", "2005:10:30 02:30:00",
         {"-v", "-1H", "-v", "-20M"}, "2005:03:27 01:50:00", "2005:10:30 01:55:00",
         "2005:10:30 01:10:00"},
        {"set in the skipped hour, then a day", "2005:03:26 12:00:00", "2005:04:02 12:00:00",
         "2005:10:29 12:00:00", {"-v", "2H", "-v", "30M", "-v", "+1d"}, "2005:03:27 02:30:00",
         "2005:04:03 02:30:00", "2005:10:30 02:30:00"},
    };
    for (const Shift &s : shifts) {
        SCOPED_TRACE(s.title);
        fx::Tiff t = stamptiff(s.c, s.g, s.d);
        fx::Bytes pic = fx::jpeg(t);
        const fx::Bytes want =
            patched(pic, t, {{kCreated, s.nc}, {kGenerated, s.ng}, {kDigitized, s.nd}});
        for (const char *zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
            SCOPED_TRACE(zone);
            fx::TempDir dir;
            std::string f = dir.write("a.jpg", pic);
            std::vector<std::string> args = s.items;
            args.push_back(f);
            fx::RunResult r = clock(args, "", zone);
            EXPECT_EQ(r.out, line("Created", s.nc) + line("Generated", s.ng) +
                                 line("Digitized", s.nd));
            EXPECT_EQ(r.status, 0);
            args.insert(args.begin(), {"-w", "-f"});
            r = clock(args, "", zone);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(fx::readfile(f), want);
        }
    }
}

// The listing orders by the same zone-free time: stamps inside the hours
// that are skipped or repeated in some zone keep their clock order.
TEST(ShotclockZone, ListingIsTheSameInEveryZone) {
    fx::TempDir dir;
    const char *const stamps[] = {"2005:10:30 02:50:00", "2005:03:27 02:30:00",
                                  "2005:10:30 01:30:00", "2005:03:27 03:00:00",
                                  "2005:10:30 02:10:00", "2005:03:27 01:59:00",
                                  "2005:10:30 03:00:00", "2005:04:03 02:15:00"};
    const int order[] = {5, 1, 3, 7, 2, 4, 0, 6};
    std::vector<std::string> files;
    for (size_t i = 0; i < std::size(stamps); i++)
        files.push_back(dir.write("p" + std::to_string(i) + ".jpg",
                                  fx::jpeg(stamptiff(stamps[i], nullptr, nullptr))));
    std::string want;
    for (int i : order) want += files[i] + "\n";
    std::vector<std::string> args = {"-l"};
    args.insert(args.end(), files.begin(), files.end());
    for (const char *zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
        SCOPED_TRACE(zone);
        fx::RunResult r = clock(args, "", zone);
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.status, 0);
    }
}

// ---------------------------------------------------------------- setting (-d)

struct DateForm {
    const char *text;
    const char *stamp;  // the timestamp it sets
};

TEST(ShotclockSet, EveryFormSetsEverySelectedStamp) {
    const std::vector<DateForm> forms = {
        {"2005:07:14 18:05:30", "2005:07:14 18:05:30"},
        {"2005-07-14 18:05:30", "2005:07:14 18:05:30"},
        {"2005-07-14T18:05:30", "2005:07:14 18:05:30"},
        {"2005:07:14", "2005:07:14 00:00:00"},
        {"2005-07-14", "2005:07:14 00:00:00"},
        {"2004:02:29 23:59:59", "2004:02:29 23:59:59"},
        {"0001-01-01T00:00:00", "0001:01:01 00:00:00"},
        {"0999:06:30", "0999:06:30 00:00:00"},
        {"9999:12:31 23:59:59", "9999:12:31 23:59:59"},
    };
    for (const DateForm &d : forms) {
        SCOPED_TRACE(d.text);
        fx::TempDir dir;
        fx::Tiff t = sampletiff();
        fx::Bytes pic = fx::jpeg(t);
        std::string f = dir.write("a.jpg", pic);
        fx::RunResult r = clock({"-d", d.text, f});
        EXPECT_EQ(r.out, line("Created", d.stamp) + line("Generated", d.stamp) +
                             line("Digitized", d.stamp));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(fx::readfile(f), pic);

        r = clock({"-w", "-f", "-d", d.text, f});
        EXPECT_EQ(r.out, moved("Created", kC, d.stamp) + moved("Generated", kG, d.stamp) +
                             moved("Digitized", kD, d.stamp));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(fx::readfile(f), patched(pic, t,
                                           {{kCreated, d.stamp},
                                            {kGenerated, d.stamp},
                                            {kDigitized, d.stamp}}));
    }
}

// The items apply to the time set, in their order, wherever they stand on
// the command line; the last -d is the one set.
TEST(ShotclockSet, ItemsApplyToTheTimeSet) {
    struct Then {
        std::vector<std::string> opts;
        const char *stamp;
    };
    const std::vector<Then> cases = {
        {{"-d", "2005:07:14 18:05:30", "-v", "+1H"}, "2005:07:14 19:05:30"},
        {{"-v", "+1H", "-d", "2005:07:14 18:05:30"}, "2005:07:14 19:05:30"},
        {{"-d", "2005-01-31", "-v", "+1m", "-v", "-1d"}, "2005:03:02 00:00:00"},
        {{"-d", "2005-01-31", "-v", "-1d", "-v", "+1m"}, "2005:03:02 00:00:00"},
        {{"-d", "2005:07:14", "-v", "sat"}, "2005:07:16 00:00:00"},  // a Thursday
        {{"-d", "2005:07:14", "-v", "-mon"}, "2005:07:11 00:00:00"},
        {{"-d", "2005-12-31", "-v", "2m"}, "2005:02:28 00:00:00"},
        {{"-d", "2005:07:14", "-v", "18H", "-v", "5M", "-v", "30S"}, "2005:07:14 18:05:30"},
        {{"-d", "2005:07:14", "-d", "2006-08-15T10:00:00"}, "2006:08:15 10:00:00"},
        {{"-d", "9999:12:31 23:59:59", "-v", "-1y"}, "9998:12:31 23:59:59"},
    };
    fx::TempDir dir;
    std::string f = dir.write("a.jpg", fx::jpeg(sampletiff()));
    for (const Then &c : cases) {
        std::string title;
        for (const std::string &o : c.opts) title += o + " ";
        SCOPED_TRACE(title);
        std::vector<std::string> args = c.opts;
        args.insert(args.end(), {"-tc", f});
        fx::RunResult r = clock(args);
        EXPECT_EQ(r.out, line("Created", c.stamp));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // A time set past the last year that can be written is unusable.
    fx::RunResult r = clock({"-d", "9999:12:31 23:59:59", "-v", "+1S", "-tc", f});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, f + ": image created time not available\n");
    EXPECT_EQ(r.status, 1);
}

TEST(ShotclockSet, SelectionLimitsWhatIsSet) {
    const std::string to = "2010:10:10 10:10:10";
    struct Pick {
        std::vector<std::string> opts;
        bool c, g, d;
    };
    const std::vector<Pick> picks = {
        {{"-tc"}, true, false, false}, {{"-tg"}, false, true, false},
        {{"-td"}, false, false, true}, {{"-tgd"}, false, true, true},
        {{"-tc", "-td"}, true, false, true}, {{"-ta"}, true, true, true},
    };
    for (const Pick &p : picks) {
        std::string title;
        for (const std::string &o : p.opts) title += o + " ";
        SCOPED_TRACE(title);
        fx::TempDir dir;
        fx::Tiff t = sampletiff();
        fx::Bytes pic = fx::jpeg(t);
        std::string f = dir.write("a.jpg", pic);
        std::vector<std::string> args = {"-w", "-f", "-d", "2010-10-10T10:10:10"};
        args.insert(args.end(), p.opts.begin(), p.opts.end());
        args.push_back(f);
        fx::RunResult r = clock(args);
        std::string out;
        std::vector<Change> changes;
        if (p.c) out += moved("Created", kC, to), changes.push_back({kCreated, to});
        if (p.g) out += moved("Generated", kG, to), changes.push_back({kGenerated, to});
        if (p.d) out += moved("Digitized", kD, to), changes.push_back({kDigitized, to});
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(fx::readfile(f), patched(pic, t, changes));
    }
}

// A -d that is not a date of the forms taken ends the program before any
// file is opened.
TEST(ShotclockSet, InvalidDateIsAUsageError) {
    fx::TempDir dir;
    fx::Bytes pic = fx::jpeg(sampletiff());
    std::string f = dir.write("a.jpg", pic);
    const std::string missing = dir.path() + "/missing.jpg";
    const char *const bad[] = {
        "2005:02:29", "1900-02-29", "2005:04:31", "2005:00:14", "2005:13:14", "2005:07:00",
        "2005:07:32", "0000:01:01", "0000:00:00 00:00:00", "2005:07:14 24:00:00",
        "2005:07:14 23:60:00", "2005:07:14 23:59:60", "2005:07:14T18:05:30", "2005:07-14",
        "2005/07/14", "2005:7:14", "05:07:14", "12005:07:14", "2005:07:14 18:05",
        "2005:07:14 18:5:30", "2005:07:14  18:05:30", "2005:07:14 18:05:30 ", " 2005:07:14",
        "2005-07-14t18:05:30", "+005:07:14", "", "today",
    };
    for (const char *d : bad) {
        SCOPED_TRACE(std::string("[") + d + "]");
        for (const std::vector<std::string> &opts :
             {std::vector<std::string>{"-d", d}, {"-w", "-f", "-d", d, "-v", "+1H"},
              {"-d", d, "-d", "2005:07:14"}, {"-d", "2005:07:14", "-d", d, "-tc"}}) {
            std::vector<std::string> args = opts;
            args.insert(args.end(), {missing, f});
            fx::RunResult r = clock(args);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, msg(std::string("invalid date (") + d + ")") + kUsage);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(fx::readfile(f), pic);
        }
    }
}

// A stored stamp that is not a time still takes a date set outright when
// its field has the size of one, asked about as usual; in a field of any
// other size it stays unavailable.
TEST(ShotclockSet, DamagedStampInAFullFieldIsSet) {
    const std::string to = "2005:07:14 18:05:30";
    fx::TempDir dir;
    fx::Tiff t = stamptiff("                   ", "2005:x1:02 03:04:05", nullptr);
    fx::Bytes pic = fx::jpeg(t);
    std::string f = dir.write("a.jpg", pic);
    fx::RunResult r = clock({"-d", to, f});
    EXPECT_EQ(r.out, line("Created", to) + line("Generated", to));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    r = clock({"-w", "-d", "2005-07-14T18:05:30", f}, "y\nn\n");
    EXPECT_EQ(r.out, moved("Created", "                   ", to));
    EXPECT_EQ(r.err, prompt("created", f, "                   ", to) +
                         prompt("generated", f, "2005:x1:02 03:04:05", to) + "not adjusted\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fx::readfile(f), patched(pic, t, {{kCreated, to}}));

    // Without -d the damaged stamps are what they were: unavailable.
    r = clock({"-v", "+1H", "-tcg", f});
    EXPECT_EQ(r.out, line("Created", "2005:07:14 19:05:30"));
    EXPECT_EQ(r.err, f + ": image generated time not available\n");
    EXPECT_EQ(r.status, 1);

    for (uint32_t count : {19u, 26u}) {
        SCOPED_TRACE(count);
        fx::Tiff odd = stamptiff(nullptr, kG, nullptr);
        odd.entry(0, kCreated, 2, count, field("    :  :     :  :  ", count));
        fx::Bytes other = fx::jpeg(odd);
        std::string g = dir.write("b.jpg", other);
        r = clock({"-w", "-f", "-d", to, "-tcg", g});
        EXPECT_EQ(r.out, moved("Generated", kG, to));
        EXPECT_EQ(r.err, countwarn("DateTime") + g + ": image created time not available\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(fx::readfile(g), patched(other, odd, {{kGenerated, to}}));
    }
}

TEST(ShotclockSet, SameTimeIsIdentical) {
    fx::TempDir dir;
    fx::Bytes pic = fx::jpeg(sampletiff());
    std::string f = dir.write("a.jpg", pic);
    fx::RunResult r = clock({"-w", "-f", "-d", kC, "-tcg", f});
    EXPECT_EQ(r.out, moved("Generated", kG, kC));
    EXPECT_EQ(r.err, f + ": new created timestamp identical to old\n");
    EXPECT_EQ(r.status, 1);
}

// ---------------------------------------------------------------- a clock never set

// Cameras write 0000:00:00 00:00:00 (or a month or day of 0) before their
// clock is set.  Such a stamp counts from the first of January of its
// year, so that settings give exactly the date they name.
TEST(ShotclockUnset, ClockNeverSetCountsFromTheFirstOfJanuary) {
    const char *const zero = "0000:00:00 00:00:00";
    struct Unset {
        const char *stored;
        std::vector<std::string> opts;
        const char *result;
    };
    const std::vector<Unset> cases = {
        {zero, {"-v", "2005y", "-v", "7m", "-v", "14d"}, "2005:07:14 00:00:00"},
        {zero, {"-v", "14d", "-v", "7m", "-v", "2005y"}, "2005:07:14 00:00:00"},
        {zero, {"-d", "2005:07:14 18:05:30"}, "2005:07:14 18:05:30"},
        {zero, {"-d", "2005:07:14", "-v", "+1H"}, "2005:07:14 01:00:00"},
        {zero, {"-v", "+1d"}, "0000:01:02 00:00:00"},
        {zero, {"-v", "2005y", "-v", "sat"}, "2005:01:01 00:00:00"},  // a Saturday
        {"2005:00:00 13:45:10", {"-v", "+1d"}, "2005:01:02 13:45:10"},
        {"2005:07:00 13:45:10", {"-v", "+1d"}, "2005:01:02 13:45:10"},
        {"2005:00:14 13:45:10", {"-v", "+1d"}, "2005:01:02 13:45:10"},
        {"2005:0:0 1:2:3", {"-v", "+0S"}, "2005:01:01 01:02:03"},
        {"0000:00:00 24:61:99", {"-v", "2005y"}, "2005:01:01 00:00:00"},
        {"2005:00:00 23:60:00", {"-v", "+1S"}, "2005:01:01 00:00:01"},
    };
    for (const Unset &c : cases) {
        std::string title = c.stored;
        for (const std::string &o : c.opts) title += " " + o;
        SCOPED_TRACE(title);
        fx::TempDir dir;
        fx::Tiff t = stamptiff(c.stored, kG, nullptr);
        fx::Bytes pic = fx::jpeg(t);
        std::string f = dir.write("a.jpg", pic);
        std::vector<std::string> args = {"-w", "-f", "-tc"};
        args.insert(args.end(), c.opts.begin(), c.opts.end());
        args.push_back(f);
        fx::RunResult r = clock(args);
        EXPECT_EQ(r.out, moved("Created", c.stored, c.result));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(fx::readfile(f), patched(pic, t, {{kCreated, c.result}}));
    }
}

// Without -d or -v such a stamp is shown as stored (it used to be reported
// as unavailable), and rewriting it alone changes nothing.
TEST(ShotclockUnset, ShownAsStored) {
    fx::TempDir dir;
    const char *const zero = "0000:00:00 00:00:00";
    fx::Bytes pic = fx::jpeg(stamptiff(zero, "2005:00:00 13:45:10", "2005:00:00 25:61:99"));
    std::string f = dir.write("a.jpg", pic);
    fx::RunResult r = clock({f});
    EXPECT_EQ(r.out, line("Created", zero) + line("Generated", "2005:00:00 13:45:10") +
                         line("Digitized", "2005:00:00 25:61:99"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    r = clock({"-w", "-f", f});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, f + ": new created timestamp identical to old\n" + f +
                         ": new generated timestamp identical to old\n" + f +
                         ": new digitized timestamp identical to old\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fx::readfile(f), pic);
}

// ---------------------------------------------------------------- writing

TEST(ShotclockWrite, WritesEveryStampInPlace) {
    fx::TempDir dir;
    // The text to be written is the same in both byte orders, but the way to its place leads
    // through offsets that are stored differently.
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        fx::Tiff t = sampletiff(big);
        fx::Bytes pic = fx::jpeg(t);
        std::string f = dir.write("a.jpg", pic);
        fx::RunResult r = clock({"-w", "-f", "-v", "+1H", f});
        EXPECT_EQ(r.out, moved("Created", kC, "2005:01:31 13:00:00") +
                             moved("Generated", kG, "2005:03:01 00:30:00") +
                             moved("Digitized", kD, "2005:03:01 00:30:05"));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(fx::readfile(f), patched(pic, t,
                                           {{kCreated, "2005:01:31 13:00:00"},
                                            {kGenerated, "2005:03:01 00:30:00"},
                                            {kDigitized, "2005:03:01 00:30:05"}}));
    }
}

TEST(ShotclockWrite, WithoutItemsOnlyNonStandardFormsAreRewritten) {
    fx::TempDir dir;
    fx::Tiff t = stamptiff("2005:1:2 3:4:5", kG, kD);
    fx::Bytes pic = fx::jpeg(t);
    std::string f = dir.write("a.jpg", pic);
    // With no amount given, the new value is the stored time in standard form. Only Created
    // differs from that and is rewritten; the other two are reported as identical, and this alone
    // makes the status 1.
    fx::RunResult r = clock({"-w", "-f", f});
    EXPECT_EQ(r.out, moved("Created", "2005:1:2 3:4:5", "2005:01:02 03:04:05"));
    EXPECT_EQ(r.err, f + ": new generated timestamp identical to old\n" + f +
                         ": new digitized timestamp identical to old\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fx::readfile(f), patched(pic, t, {{kCreated, "2005:01:02 03:04:05"}}));

    // Now all three are in the standard form.
    fx::Bytes now = fx::readfile(f);
    r = clock({"-w", "-f", f});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, f + ": new created timestamp identical to old\n" + f +
                         ": new generated timestamp identical to old\n" + f +
                         ": new digitized timestamp identical to old\n");
    EXPECT_EQ(r.status, 1);
    // A rewrite is stable: the program takes its own output for the standard form and does not
    // touch it again.
    EXPECT_EQ(fx::readfile(f), now);
}

struct AnswerCase {
    const char *title;
    std::string input;
    std::vector<bool> yes;  // created, generated, digitized
};

TEST(ShotclockWrite, AsksBeforeEveryWrite) {
    fx::TempDir dir;
    const std::string nc = "2005:01:31 13:00:00", ng = "2005:03:01 00:30:00",
                      nd = "2005:03:01 00:30:05";
    // An answer takes up a whole line, and only its first character counts: "yes please" is one
    // yes, while " y" is a no because of the blank. A question for which no line is left counts as
    // a no.
    const std::vector<AnswerCase> cases = {
        {"all yes", "y\ny\ny\n", {true, true, true}},
        {"capital Y, no, empty line", "Y\nn\n\n", {true, false, false}},
        {"empty input", "", {false, false, false}},
        {"first letters count, no end of line", "yes please\nnope\ny", {true, false, true}},
        {"input runs out", "y\n", {true, false, false}},
        {"blank before the y", " y\ny\ny\n", {false, true, true}},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.title);
        fx::Tiff t = sampletiff();
        fx::Bytes pic = fx::jpeg(t);
        std::string f = dir.write("a.jpg", pic);
        struct One {
            const char *label;
            uint16_t tag;
            std::string from, to;
        };
        const One stamps[] = {{"created", kCreated, kC, nc},
                              {"generated", kGenerated, kG, ng},
                              {"digitized", kDigitized, kD, nd}};
        // The two streams are captured apart, so the expected text is gathered apart too, in the
        // order in which the program asks. Questions and refusals go to standard error,
        // confirmations to standard output.
        std::string out, err;
        std::vector<Change> changes;
        bool all = true;
        for (int i = 0; i < 3; i++) {
            const One &s = stamps[i];
            err += prompt(s.label, f, s.from, s.to);
            std::string cap = s.label;
            // The question has the label in small letters, the confirmation starts it with a
            // capital.
            cap[0] = static_cast<char>(toupper(cap[0]));
            if (c.yes[i]) {
                out += moved(cap, s.from, s.to);
                changes.push_back({s.tag, s.to});
            } else {
                err += "not adjusted\n";
                all = false;
            }
        }
        fx::RunResult r = clock({"-w", "-v", "+1H", f}, c.input);
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, err);
        // One refusal is enough for status 1, although the stamps answered with yes are written
        // all the same.
        EXPECT_EQ(r.status, all ? 0 : 1);
        EXPECT_EQ(fx::readfile(f), patched(pic, t, changes));
    }
}

TEST(ShotclockWrite, LastOfForceAndAskWins) {
    fx::TempDir dir;
    fx::Tiff t = stamptiff(kC, nullptr, nullptr);
    fx::Bytes pic = fx::jpeg(t);
    const std::string to = "2005:02:01 12:00:00";

    std::string f = dir.write("a.jpg", pic);
    // The waiting "n" tells the two orders apart. With -i last it is read and stops the write;
    // with -f last no question is asked and the write goes through.
    fx::RunResult r = clock({"-f", "-i", "-w", "-v", "+1d", f}, "n\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, prompt("created", f, kC, to) + "not adjusted\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fx::readfile(f), pic);

    r = clock({"-i", "-f", "-w", "-v", "+1d", f}, "n\n");
    EXPECT_EQ(r.out, moved("Created", kC, to));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fx::readfile(f), patched(pic, t, {{kCreated, to}}));
}

// With both streams in one pipe, the core's warnings, the program's own
// messages and its questions read in the order they arose.
TEST(ShotclockWrite, MessagesAndQuestionsKeepTheirOrderOnOneStream) {
    fx::TempDir dir;
    // The shell sends standard error into standard output, so both arrive in r.out in one
    // sequence. kClock becomes $0 and the rest "$@", which keeps paths with blanks whole, and exec
    // puts the program in the shell's place.
    auto merged = [](std::vector<std::string> args, const std::string &input) {
        args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" 2>&1", kClock});
        return fx::run("/bin/sh", args, input, {"TZ=UTC"});
    };
    // The count of 19 draws a warning from the core, so that a single run has a warning, a
    // question and a refusal to keep in order.
    fx::Tiff t = stamptiff(kC, nullptr, nullptr, false, 19);
    fx::Bytes pic = fx::jpeg(t);
    std::string f = dir.write("a.jpg", pic);
    fx::RunResult r = merged({"-w", "-v", "+1S", f}, "n\n");
    EXPECT_EQ(r.out, countwarn("DateTime") + prompt("created", f, kC, "2005:01:31 12:00:01") +
                         "not adjusted\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fx::readfile(f), pic);

    std::string noexif = dir.write("noexif.jpg", fx::jpeg({fx::app1(xmppayload())}));
    std::string nostamp = dir.write("nostamp.jpg", fx::jpeg(stamptiff(nullptr, nullptr, nullptr)));
    std::string missing = dir.path() + "/missing.jpg";
    r = merged({"-l", noexif, missing, nostamp, f}, "");
    // Messages appear in argument order while the files are read, and the sorted names follow once
    // reading is done. The message about the missing timestamp carries no file name, so its place
    // in the sequence is what ties it to nostamp.
    EXPECT_EQ(r.out, noexif + ": couldn't find Exif data\n" +
                         msg("No such file or directory (" + missing + ")") +
                         msg("no timestamp available") + countwarn("DateTime") + noexif + "\n" +
                         nostamp + "\n" + f + "\n");
    EXPECT_EQ(r.status, 1);
}

TEST(ShotclockWrite, SelectionLimitsTheWrites) {
    fx::TempDir dir;
    fx::Tiff t = sampletiff();
    fx::Bytes pic = fx::jpeg(t);
    std::string f = dir.write("a.jpg", pic);
    fx::RunResult r = clock({"-w", "-f", "-tg", "-v", "-30M", f});
    EXPECT_EQ(r.out, moved("Generated", kG, "2005:02:28 23:00:00"));
    EXPECT_EQ(r.status, 0);
    // A single change is passed to patched, so the comparison also shows that Created and
    // Digitized kept their bytes.
    EXPECT_EQ(fx::readfile(f), patched(pic, t, {{kGenerated, "2005:02:28 23:00:00"}}));
}

TEST(ShotclockWrite, QuietDropsHeadingsAndConfirmations) {
    fx::TempDir dir;
    fx::Tiff t = sampletiff();
    fx::Bytes pic = fx::jpeg(t);
    std::string fa = dir.write("a.jpg", pic), fb = dir.write("b.jpg", pic);
    // Two files are needed here, since a single one would have no heading to drop.
    fx::RunResult r = clock({"-q", "-w", "-f", "-v", "+1H", fa, fb});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    fx::Bytes want = patched(pic, t,
                             {{kCreated, "2005:01:31 13:00:00"},
                              {kGenerated, "2005:03:01 00:30:00"},
                              {kDigitized, "2005:03:01 00:30:05"}});
    EXPECT_EQ(fx::readfile(fa), want);
    EXPECT_EQ(fx::readfile(fb), want);

    // Without -w, -q does nothing.
    r = clock({"-q", "-tc", fa, fb});
    // The times are those written by the first run, and with two files the headings are back.
    EXPECT_EQ(r.out, fa + ":\n" + line("Created", "2005:01:31 13:00:00") + "\n" + fb + ":\n" +
                         line("Created", "2005:01:31 13:00:00"));
    EXPECT_EQ(r.status, 0);
}

// Stamps in an Exif block behind an APP2 segment, and in a second Exif
// block: each write lands on its own value.
TEST(ShotclockWrite, WritesIntoEveryBlockAtItsOwnPlace) {
    fx::TempDir dir;
    // The second block is in MM order behind a first one in II order, so a byte order kept over
    // from the first would misread it.
    fx::Tiff first = sampletiff(), second = stamptiff("2010:10:10 10:10:10", nullptr, nullptr, true);
    std::vector<fx::Segment> segs = {fx::app2(iccpayload()), fx::app1(fx::exif(first)),
                                     fx::app1(xmppayload()), fx::app1(fx::exif(second))};
    fx::Bytes pic = fx::jpeg(segs);
    std::string f = dir.write("a.jpg", pic);
    fx::RunResult r = clock({"-w", "-f", "-tc", "-v", "+1y", f});
    EXPECT_EQ(r.out, moved("Created", kC, "2006:01:31 12:00:00") +
                         moved("Created", "2010:10:10 10:10:10", "2011:10:10 10:10:10"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The payload begins with six bytes, "Exif" and two NULs, and the TIFF offsets count from
    // behind them. Each block has its own base, so patched runs once for each, the second time on
    // the result of the first.
    fx::Bytes want = patched(pic, first, {{kCreated, "2006:01:31 12:00:00"}}, payloadat(segs, 1) + 6);
    want = patched(want, second, {{kCreated, "2011:10:10 10:10:10"}}, payloadat(segs, 3) + 6);
    EXPECT_EQ(fx::readfile(f), want);
}

// The new value stays inside the bytes the stored one occupies.
TEST(ShotclockWrite, FieldSizeBoundsTheWrite) {
    fx::TempDir dir;
    {
        SCOPED_TRACE("19 bytes without a NUL get the 19 characters");
        // There is no room for a NUL in 19 bytes. Writing the usual 20 would put one on the first
        // byte of what is stored behind the stamp.
        fx::Tiff t = stamptiff(kC, kG, kD, false, 19);
        fx::Bytes pic = fx::jpeg(t);
        std::string f = dir.write("a.jpg", pic);
        fx::RunResult r = clock({"-w", "-f", "-v", "+1S", f});
        EXPECT_EQ(r.out, moved("Created", kC, "2005:01:31 12:00:01") +
                             moved("Generated", kG, "2005:02:28 23:30:01") +
                             moved("Digitized", kD, "2005:02:28 23:30:06"));
        EXPECT_EQ(r.err, countwarn("DateTime") + countwarn("DateTimeOriginal") +
                             countwarn("DateTimeDigitized"));
        // A count warning on its own does not fail the run.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(fx::readfile(f), patched(pic, t,
                                           {{kCreated, "2005:01:31 12:00:01"},
                                            {kGenerated, "2005:02:28 23:30:01"},
                                            {kDigitized, "2005:02:28 23:30:06"}},
                                           fx::kFirstTiff, 19));
    }
    {
        SCOPED_TRACE("a shorter field is refused");
        // The first text has 14 characters and a NUL, the second 15 characters and none. Both can
        // be read as times, but the standard form needs 19 bytes where 15 are stored, so neither
        // may be written.
        fx::Tiff t = stamptiff("2005:1:2 3:4:5", "2005:1:2 3:4:55", nullptr, false, 15);
        fx::Bytes pic = fx::jpeg(t);
        std::string f = dir.write("a.jpg", pic);
        fx::RunResult r = clock({"-w", "-f", f});
        EXPECT_EQ(r.out, "");
        const std::string warnings = countwarn("DateTime") + countwarn("DateTimeOriginal");
        EXPECT_EQ(r.err, warnings + f + ": image created time field too short to rewrite\n" + f +
                             ": image generated time field too short to rewrite\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(fx::readfile(f), pic);
        // Asked for, the refusal comes before the question.
        r = clock({"-w", "-tc", f}, "y\n");
        EXPECT_EQ(r.out, "");
        // Both count warnings appear although only Created is selected: they come from reading the
        // tags, which the selection does not limit.
        EXPECT_EQ(r.err, warnings + f + ": image created time field too short to rewrite\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(fx::readfile(f), pic);
    }
    {
        SCOPED_TRACE("a longer field gets 20 bytes, the rest stays");
        fx::Tiff t = stamptiff(nullptr, nullptr, nullptr);
        fx::Bytes value = field(kC, 20);
        // Behind the 20 bytes of the stamp come four letters and two NULs, 26 bytes in all. Since
        // patched covers 20 bytes by default, the comparison fails if the write reaches into this
        // tail.
        value.insert(value.end(), {'t', 'a', 'i', 'l', 0, 0});
        t.entry(0, kCreated, 2, 26, value);
        fx::Bytes pic = fx::jpeg(t);
        std::string f = dir.write("a.jpg", pic);
        fx::RunResult r = clock({"-w", "-f", "-v", "-1H", f});
        EXPECT_EQ(r.out, moved("Created", kC, "2005:01:31 11:00:00"));
        EXPECT_EQ(r.err, countwarn("DateTime"));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(fx::readfile(f), patched(pic, t, {{kCreated, "2005:01:31 11:00:00"}}));
    }
}

TEST(ShotclockWrite, ListModeOpensReadOnlyAndWritesNothing) {
    fx::TempDir dir;
    fx::Bytes pic = fx::jpeg(sampletiff());
    std::string f = dir.write("a.jpg", pic);
    // Without write permission an ordinary user cannot open the file for writing, so the clean run
    // shows that -l overrides -w before the file is opened.
    std::filesystem::permissions(f, std::filesystem::perms::owner_read |
                                        std::filesystem::perms::group_read);
    fx::RunResult r = clock({"-w", "-f", "-l", "-v", "+1d", f});
    EXPECT_EQ(r.out, f + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fx::readfile(f), pic);
}

// ---------------------------------------------------------------- headings

TEST(ShotclockHeadings, SeveralFilesAreHeadedByTheirNames) {
    fx::TempDir dir;
    std::string fa = dir.write("a.jpg", fx::jpeg(stamptiff(kC, nullptr, nullptr)));
    std::string fb = dir.write("b.jpg", fx::jpeg(stamptiff(nullptr, kG, nullptr)));
    std::string missing = dir.path() + "/missing.jpg";
    const std::string a = line("Created", kC), b = line("Generated", kG);

    fx::RunResult r = clock({fa});
    EXPECT_EQ(r.out, a);

    // From two arguments on, each file that can be opened gets a heading, and a blank line goes in
    // front of the headings after the first.
    r = clock({fa, fb});
    EXPECT_EQ(r.out, fa + ":\n" + a + "\n" + fb + ":\n" + b);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // The missing file gets no heading but still counts as the first, so the output starts with
    // the blank line that belongs to the second.
    r = clock({missing, fb});
    EXPECT_EQ(r.out, "\n" + fb + ":\n" + b);
    EXPECT_EQ(r.err, msg("No such file or directory (" + missing + ")"));
    EXPECT_EQ(r.status, 1);

    // The blank line comes with a later file's heading; a missing last file therefore leaves
    // nothing behind the first one's output.
    r = clock({fa, missing});
    EXPECT_EQ(r.out, fa + ":\n" + a);
    EXPECT_EQ(r.err, msg("No such file or directory (" + missing + ")"));
    EXPECT_EQ(r.status, 1);

    // A folder is reported like a file that cannot be opened, also when
    // writing, and the run goes on with the next file.
    r = clock({"-f", "-w", dir.path(), fa});
    // The heading has no line below it, because without an amount the stamp is already identical
    // to its new value.
    EXPECT_EQ(r.out, "\n" + fa + ":\n");
    EXPECT_EQ(r.err, msg("Is a directory (" + dir.path() + ")") + fa +
                         ": new created timestamp identical to old\n");
    EXPECT_EQ(r.status, 1);

    // A failing file between two good ones.
    r = clock({"-tc", fa, fb, fa});
    // The middle file can be opened, so its heading stays even though the selected stamp is
    // missing, and the third file is handled as usual.
    EXPECT_EQ(r.out, fa + ":\n" + a + "\n" + fb + ":\n" + "\n" + fa + ":\n" + a);
    EXPECT_EQ(r.err, fb + ": image created time not available\n");
    EXPECT_EQ(r.status, 1);
}

TEST(ShotclockHeadings, WriteModeOpenFailureNamesTheFile) {
    fx::TempDir dir;
    std::string missing = dir.path() + "/missing.jpg";
    fx::RunResult r = clock({"-w", "-f", missing});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, msg("No such file or directory (" + missing + ")"));
    EXPECT_EQ(r.status, 1);
    // Opening for writing must require an existing file; a mode that creates one would leave an
    // empty file under a mistyped name.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// ---------------------------------------------------------------- listing

TEST(ShotclockList, OrdersFilesByStamp) {
    fx::TempDir dir;
    std::string late = dir.write("late.jpg", fx::jpeg(stamptiff("2007:06:01 00:00:00", kG, kD)));
    std::string early = dir.write("early.jpg", fx::jpeg(stamptiff("2003:06:01 00:00:00", kG, kD)));
    std::string mid = dir.write("mid.jpg", fx::jpeg(stamptiff("2005:06:01 00:00:00", kG, kD)));
    std::string old = dir.write("old.jpg", fx::jpeg(stamptiff("1965:06:01 00:00:00", kG, kD)));
    std::string noexif = dir.write("noexif.jpg", fx::jpeg({fx::app1(xmppayload())}));
    std::string nostamp = dir.write("nostamp.jpg", fx::jpeg(stamptiff(nullptr, nullptr, nullptr)));
    std::string missing = dir.path() + "/missing.jpg";

    fx::RunResult r = clock({"-l", late, early, noexif, missing, mid, old, nostamp});
    // Files without a usable stamp are listed as if their time were 0, the start of 1970: behind
    // old with its time from 1965 and before early from 2003. Among themselves they keep the
    // argument order. The file that cannot be opened is left out of the list.
    EXPECT_EQ(r.out, old + "\n" + noexif + "\n" + nostamp + "\n" + early + "\n" + mid + "\n" +
                         late + "\n");
    EXPECT_EQ(r.err, noexif + ": couldn't find Exif data\n" +
                         msg("No such file or directory (" + missing + ")") +
                         msg("no timestamp available"));
    EXPECT_EQ(r.status, 1);

    r = clock({"-l", mid, late, early});
    EXPECT_EQ(r.out, early + "\n" + mid + "\n" + late + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(ShotclockList, FirstUsableStampDecides) {
    fx::TempDir dir;
    // created unusable: generated decides; both unusable: digitized.
    std::string a = dir.write("a.jpg", fx::jpeg(stamptiff("2009:01:01 00:00:00", kG, kD)));
    std::string b = dir.write("b.jpg", fx::jpeg(stamptiff("    :  :     :  :  ", "2004:01:01 00:00:00", kD)));
    std::string c = dir.write("c.jpg", fx::jpeg(stamptiff(nullptr, "", "2006:01:01 00:00:00")));
    // A created stamp the local-time conversion cannot place.
    fx::Tiff far = stamptiff(nullptr, "2008:01:01 00:00:00", kD);
    // The text has 33 characters and, with its NUL, a count of 34. Both large numbers fit a 32-bit
    // int and can be read, but months of that size carried into such a year take the date beyond
    // what mktime can return.
    far.entry(0, kCreated, 2, 34, field("2147483647:2147483647:01 00:00:00", 34));
    std::string d = dir.write("d.jpg", fx::jpeg(far));
    fx::RunResult r = clock({"-l", a, b, c, d});
    // b sorts by Generated in 2004, c by Digitized in 2006, d by Generated in 2008 and a by
    // Created in 2009. The sample stamps beside them are from 2005, so using the wrong one would
    // move a file.
    EXPECT_EQ(r.out, b + "\n" + c + "\n" + d + "\n" + a + "\n");
    EXPECT_EQ(r.err, countwarn("DateTime"));
    EXPECT_EQ(r.status, 0);
}

// -l now honours -t (here: by the time taken, which puts a first); the
// items, a wrong one and a wrong date included, stay unused.
TEST(ShotclockList, IgnoresItemsAndDates) {
    fx::TempDir dir;
    std::string a = dir.write("a.jpg", fx::jpeg(stamptiff("2009:01:01 00:00:00", "2001:01:01 00:00:00", kD)));
    std::string b = dir.write("b.jpg", fx::jpeg(stamptiff("2005:01:01 00:00:00", "2008:01:01 00:00:00", kD)));
    fx::RunResult r = clock({"-l", "-tg", "-v", "5x", "-v", "+10y", a, b});
    EXPECT_EQ(r.out, a + "\n" + b + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    for (const char *date : {"2030:01:01", "never"}) {
        SCOPED_TRACE(date);
        r = clock({"-d", date, "-v", "13m", "-l", a, b});
        EXPECT_EQ(r.out, b + "\n" + a + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(ShotclockList, EqualStampsKeepArgumentOrder) {
    fx::TempDir dir;
    fx::Bytes pic = fx::jpeg(sampletiff());
    std::string a = dir.write("a.jpg", pic), b = dir.write("b.jpg", pic), c = dir.write("c.jpg", pic);
    // The stamps are equal and the arguments come in two different orders. A tie settled by name
    // would give the same list twice, so the sort has to be stable.
    fx::RunResult r = clock({"-l", b, c, a});
    EXPECT_EQ(r.out, b + "\n" + c + "\n" + a + "\n");
    r = clock({"-l", c, a, b});
    EXPECT_EQ(r.out, c + "\n" + a + "\n" + b + "\n");
}

TEST(ShotclockList, LastExifBlockDecides) {
    fx::TempDir dir;
    std::string a = dir.write(
        "a.jpg", fx::jpeg({fx::app1(fx::exif(stamptiff("2001:01:01 00:00:00", nullptr, nullptr))),
                           fx::app1(fx::exif(stamptiff("2009:01:01 00:00:00", nullptr, nullptr)))}));
    std::string b = dir.write("b.jpg", fx::jpeg(stamptiff("2005:01:01 00:00:00", nullptr, nullptr)));
    fx::RunResult r = clock({"-l", a, b});
    // a carries 2001 and then 2009, and b lies between them in 2005. a can stand last only if its
    // second block counts.
    EXPECT_EQ(r.out, b + "\n" + a + "\n");
    EXPECT_EQ(r.status, 0);
}

// Stamps read as standard time: the order follows the clock times, also
// across the change to summer time.
TEST(ShotclockList, OrderFollowsClockTimesAcrossSummerTime) {
    fx::TempDir dir;
    std::string a = dir.write("a.jpg", fx::jpeg(stamptiff("2026:03:08 03:10:00", nullptr, nullptr)));
    std::string b = dir.write("b.jpg", fx::jpeg(stamptiff("2026:03:08 01:50:00", nullptr, nullptr)));
    std::string c = dir.write("c.jpg", fx::jpeg(stamptiff("2026:07:01 00:30:00", nullptr, nullptr)));
    std::string d = dir.write("d.jpg", fx::jpeg(stamptiff("2026:06:30 23:45:00", nullptr, nullptr)));
    // New York skips the hour from 02:00 to 03:00 on 2026:03:08, between b and a; d and c are both
    // in summer, 45 minutes apart across midnight. With one fixed offset for all of them, the
    // order is that of the digits.
    fx::RunResult r = clock({"-l", c, a, d, b}, "", "America/New_York");
    EXPECT_EQ(r.out, b + "\n" + a + "\n" + d + "\n" + c + "\n");
    EXPECT_EQ(r.status, 0);
}

// With -t the listing orders by the selected stamps, in the order created,
// generated, digitized, whatever the order of the letters: the first that
// the picture has and that reads as a time.
TEST(ShotclockList, SelectionChoosesTheStamp) {
    fx::TempDir dir;
    auto at = [](int year) { return std::to_string(year) + ":06:01 12:00:00"; };
    struct Pic {
        int c, g, d;  // 0: blank
    };
    const Pic pics[] = {{2010, 2001, 2005}, {2002, 2008, 2003}, {2006, 2004, 2009}, {2000, 0, 2007}};
    std::vector<std::string> files;
    for (size_t i = 0; i < std::size(pics); i++) {
        const Pic &p = pics[i];
        const std::string c = at(p.c), g = p.g ? at(p.g) : "", d = at(p.d);
        files.push_back(dir.write("p" + std::to_string(i) + ".jpg",
                                  fx::jpeg(stamptiff(c.c_str(), g.c_str(), d.c_str()))));
    }
    struct Order {
        std::vector<std::string> opts;
        std::vector<int> order;
        bool complete;  // every picture had a stamp
    };
    const std::vector<Order> orders = {
        {{}, {3, 1, 2, 0}, true},
        {{"-tc"}, {3, 1, 2, 0}, true},
        {{"-ta"}, {3, 1, 2, 0}, true},
        {{"-tg", "-ta"}, {3, 1, 2, 0}, true},
        {{"-tg"}, {3, 0, 2, 1}, false},  // picture 3 has no usable time taken
        {{"-td"}, {1, 0, 3, 2}, true},
        {{"-tgd"}, {0, 2, 3, 1}, true},
        {{"-tdg"}, {0, 2, 3, 1}, true},
        {{"-td", "-tg"}, {0, 2, 3, 1}, true},
        {{"-tcd"}, {3, 1, 2, 0}, true},
        {{"-tgc"}, {3, 1, 2, 0}, true},
    };
    for (const Order &o : orders) {
        std::string title;
        for (const std::string &x : o.opts) title += x + " ";
        SCOPED_TRACE(title);
        std::vector<std::string> args = {"-l"};
        args.insert(args.end(), o.opts.begin(), o.opts.end());
        args.insert(args.end(), files.begin(), files.end());
        fx::RunResult r = clock(args);
        std::string want;
        for (int i : o.order) want += files[i] + "\n";
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.err, o.complete ? "" : msg("no timestamp available"));
        EXPECT_EQ(r.status, o.complete ? 0 : 1);
    }
}

// A clock never set dates nothing in the listing: the next stamp decides,
// or the picture has none.
TEST(ShotclockList, ClockNeverSetIsNoTime) {
    fx::TempDir dir;
    std::string a = dir.write("a.jpg", fx::jpeg(stamptiff("0000:00:00 00:00:00", "2009:01:01 00:00:00", nullptr)));
    std::string b = dir.write("b.jpg", fx::jpeg(stamptiff("2005:00:00 00:00:00", nullptr, "2003:01:01 00:00:00")));
    std::string c = dir.write("c.jpg", fx::jpeg(stamptiff("2005:01:01 00:00:00", nullptr, nullptr)));
    std::string d = dir.write("d.jpg", fx::jpeg(stamptiff("0000:00:00 00:00:00", nullptr, nullptr)));
    fx::RunResult r = clock({"-l", a, b, c, d});
    EXPECT_EQ(r.out, d + "\n" + b + "\n" + c + "\n" + a + "\n");
    EXPECT_EQ(r.err, msg("no timestamp available"));
    EXPECT_EQ(r.status, 1);
}

// ---------------------------------------------------------------- real pictures

std::vector<std::string> corpusfiles() {
    std::vector<std::string> files;
    // If the manifest cannot be opened, no row is read and the list stays empty, which the test
    // takes as its reason to skip.
    std::ifstream manifest(std::string(SHOT_CORPUS_DIR) + "/MANIFEST.tsv");
    std::string row;
    std::getline(manifest, row);  // header
    while (std::getline(manifest, row)) {
        // The path is the first column. In a row without a tab find returns npos, and substr then
        // takes the whole row.
        std::string path = row.substr(0, row.find('\t'));
        // Started at position 0, rfind can match only at the beginning, so this passes over the
        // rows whose path starts with the damaged folder.
        if (path.rfind("damaged/", 0) == 0) continue;
        std::string full = std::string(SHOT_CORPUS_DIR) + "/" + path;
        // A picture that is listed but not there is dropped without a message, so a partial corpus
        // can be used.
        if (std::filesystem::exists(full)) files.push_back(full);
    }
    return files;
}

// The old -> new pairs of a write's confirmation lines.
std::vector<std::pair<std::string, std::string>> movedpairs(const std::string &out) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l)) {
        size_t arrow = l.find(" -> ");
        // The old text is taken as the 19 characters before the arrow. An arrow nearer to the
        // start of the line is skipped, as the unsigned difference would wrap round.
        if (arrow == std::string::npos || arrow < 19) continue;
        // In "Image Created: 2005:01:31 12:00:00 -> ..." the arrow is at 34, so the old text
        // starts at 34 - 19 = 15. The new text starts four characters after the arrow's position,
        // behind " -> ".
        pairs.push_back({l.substr(arrow - 19, 19), l.substr(arrow + 4)});
    }
    return pairs;
}

// The display lines of a picture as they read once its stamps went a day
// forward and back: the same, except that a clock never set (a month or
// day of 00) now counts from the first of January of its year.
std::string backfromday(const std::string &out) {
    std::istringstream in(out);
    std::string l, back;
    while (std::getline(in, l)) {
        const size_t at = l.size() >= 19 ? l.size() - 19 : 0;
        if (l.size() >= 19 && l.compare(at + 4, 1, ":") == 0 &&
            (l.compare(at + 5, 2, "00") == 0 || l.compare(at + 8, 2, "00") == 0)) {
            l.replace(at + 5, 5, "01:01");
            int h = std::stoi(l.substr(at + 11, 2)), m = std::stoi(l.substr(at + 14, 2)),
                s = std::stoi(l.substr(at + 17, 2));
            if (h > 23 || m > 59 || s > 59) l.replace(at + 11, 8, "00:00:00");
        }
        back += l + "\n";
    }
    return back;
}

// Real pictures: a write by a day changes only bytes of stamps (old text
// in the original, new text in the copy), and moving back by a day shows
// what the original shows (a clock never set, which used to be unavailable
// before and after, comes back as the first of January).
TEST(ShotclockCorpus, WritesChangeOnlyTheStamps) {
    std::vector<std::string> files = corpusfiles();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << SHOT_CORPUS_DIR;
    fx::TempDir dir;
    int written = 0;
    for (const std::string &orig : files) {
        SCOPED_TRACE(orig);
        fx::Bytes before = fx::readfile(orig);
        std::string copy = dir.write("copy.jpg", before);
        fx::RunResult w = clock({"-w", "-f", "-v", "+1d", copy});
        ASSERT_LE(w.status, 1);
        fx::Bytes after = fx::readfile(copy);
        ASSERT_EQ(after.size(), before.size());
        auto pairs = movedpairs(w.out);
        for (size_t p = 0; p < before.size(); p++) {
            if (before[p] == after[p]) continue;
            bool covered = false;
            for (size_t q = p >= 19 ? p - 19 : 0; q <= p && !covered; q++)
                for (const auto &[from, to] : pairs)
                    if (q + 19 <= before.size() &&
                        std::equal(from.begin(), from.end(), before.begin() + q) &&
                        std::equal(to.begin(), to.end(), after.begin() + q))
                        covered = true;
            ASSERT_TRUE(covered) << "byte " << p << " changed outside a stamp";
        }
        if (!pairs.empty()) written++;
        fx::RunResult orig_show = clock({orig});
        fx::RunResult back = clock({"-v", "-1d", copy});
        EXPECT_EQ(back.out, backfromday(orig_show.out));
    }
    EXPECT_GT(written, 0);
}

}  // namespace
