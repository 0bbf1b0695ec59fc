// shotinfo's command line and driver, run as a separate program: options,
// level sections and their order, delimiter, the file loop and its headers,
// standard input, APP1 segments that are not Exif, and exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "runner.h"

namespace {

// Runs the shotinfo binary as a child process and compares its whole standard output, its standard
// error and its exit status with text built here. leveltiff makes a picture with known properties,
// the ...lines helpers spell out how each level of that picture prints, and block joins such parts
// under their headers. The picture and these helpers must therefore change together, or the tests
// disagree with their own input. Pictures reach the program as files in a temporary folder or
// through standard input, and the tests share nothing but constants and helpers. SHOTINFO_BIN has
// to be defined as a string when this is compiled; it is both the program started and the name
// expected in its messages.
const std::string kProg = SHOTINFO_BIN;

// The prefix is the path the program was started with, not its bare name, so expected messages
// must be built from kProg.
std::string msg(const std::string &text) { return kProg + ": " + text + "\n"; }

// Header texts without the colon; block adds the colon and the blank line after it.
const char *const kCamera = "Camera-Specific Properties";
const char *const kImage = "Image-Specific Properties";
const char *const kOther = "Other Properties";
const char *const kUnsupported = "Unsupported Properties";

// One printed section: its header and its property lines.
using Section = std::pair<const char *, std::string>;

// The printout of one Exif block.  Every section but the first of a file is
// preceded by a blank line; `firstoffile` false means an earlier section of
// the same file was already printed.
std::string block(const std::vector<Section> &sections, bool firstoffile = true) {
    std::string out;
    for (size_t i = 0; i < sections.size(); i++) {
        // The blank line goes before a section and not after it, so the printout ends right after
        // the last property. Two sections give "A:", blank, lines, blank, "B:", blank, lines; with
        // firstoffile false one more blank line comes ahead of "A:".
        if (i > 0 || !firstoffile) out += "\n";
        out += std::string(sections[i].first) + ":\n\n" + sections[i].second;
    }
    return out;
}

// A picture with a property at every level: camera (Make, Model, and the
// lens property FocalLenIn35mmFilm), image, verbose and one unknown tag.
fx::Tiff leveltiff(const std::string &make = "Shotmaker", bool big = false) {
    // big is handed to the fixture only; the expected text is the same for either value.
    fx::Tiff t(big);
    // otherlines asks for the offset of IFD 1, so this must stay the first IFD added.
    int exififd = t.addifd();
    t.ascii(0, 0x010F, make);
    t.ascii(0, 0x0110, "S1");
    t.shorts(0, 0x0112, {1});
    t.shorts(0, 0x0128, {2});
    t.pointer(0, 0x8769, exififd);
    // An unknown tag whose 32 bits are all set, which prints as -1 at the unsupported level.
    t.longs(0, 0xC000, {0xFFFFFFFFu});
    // Four ASCII digits without a terminating zero; "0220" prints as 2.20.
    t.undefined(exififd, 0x9000, {'0', '2', '2', '0'});
    // Added before 0xA403 although its number is higher. Lines come out in the order of the
    // entries, not of the tag numbers, and with -l this one lands between Image Orientation and
    // White Balance.
    t.shorts(exififd, 0xA405, {50});
    t.shorts(exififd, 0xA403, {0});
    return t;
}

// make has to equal the one given to leveltiff. The delimiter stands between name and value only;
// the newline after each value stays.
std::string cameralines(const std::string &make = "Shotmaker", const std::string &delim = ": ") {
    return "Equipment Make" + delim + make + "\n" + "Camera Model" + delim + "S1\n" +
           "Focal Length (35mm Equiv)" + delim + "50 mm\n";
}
// Orientation 1 prints as "Top, Left-Hand" and white balance 0 as "Auto". The first entry sits in
// IFD0, the second in the Exif IFD.
std::string imagelines(const std::string &delim = ": ") {
    return "Image Orientation" + delim + "Top, Left-Hand\n" + "White Balance" + delim + "Auto\n";
}
std::string otherlines(const fx::Tiff &t, const std::string &delim = ": ") {
    // The pointer prints as a plain decimal offset that depends on how the fixture lays out the
    // file, so it is asked from t. Pass the same picture that was written to disk.
    return "Resolution Unit" + delim + "i\n" + "Exif IFD Pointer" + delim +
           std::to_string(t.ifdoffset(1)) + "\n" + "Exif Version" + delim + "2.20\n";
}
std::string unsupportedlines(const std::string &delim = ": ") { return "Unknown" + delim + "-1\n"; }

// The default printout of leveltiff(make): camera and image sections.
std::string defaultblock(const std::string &make = "Shotmaker", bool firstoffile = true) {
    // With firstoffile false the camera header gets a blank line too, as for a second Exif block
    // in the same file.
    return block({{kCamera, cameralines(make)}, {kImage, imagelines()}}, firstoffile);
}

std::string usagetext() {
    return "Usage: " + kProg + " [options] [files]\n"
           "Displays Exif data from the specified files or standard input.\n"
           "Version: 1.00\n\n"
           "Available options:\n"
           "  -a\tDisplay camera-specific, image-specific, and verbose properties.\n"
           "  -c\tDisplay camera-specific properties.\n"
           "  -i\tDisplay image-specific properties.\n"
           "  -v\tDisplay verbose properties.\n"
           "  -u\tDisplay unknown/unsupported properties.\n"
           "  -l\tCamera has a removable lens.\n"
           "  -d\tDisplay parse debug information.\n"
           "  -q\tSuppress section headers.\n"
           "  -s\tSet delimiter to provided string (default: \": \").\n"
           "  -j\tDisplay properties as JSON.\n"
           "  -r\tDescend into folders.\n";
}

// An XMP packet in an APP1 segment: not Exif.
fx::Bytes xmppayload() {
    std::string id = "http://ns.adobe.com/xap/1.0/";
    fx::Bytes p(id.begin(), id.end());
    // The zero byte ends the identifier. The string's iterators stop before its terminator, so it
    // has to be added by hand.
    p.push_back(0);
    std::string body = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>";
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

// An ICC-profile-like APP2 payload.
fx::Bytes iccpayload() {
    std::string id = "ICC_PROFILE";
    fx::Bytes p(id.begin(), id.end());
    p.push_back(0);
    // After the zero-ended identifier, ICC data in APP2 carries a sequence number and a chunk
    // count: here chunk 1 of 1.
    p.push_back(1);
    p.push_back(1);
    // The cast keeps the low eight bits, so the values wrap: i = 37 gives 259, stored as 3. At i =
    // 73 the product 511 is stored as 0xFF, the byte that also starts a JPEG marker, so the
    // payload has to be skipped by its length and not searched for markers.
    for (int i = 0; i < 300; i++) p.push_back(static_cast<uint8_t>(i * 7));
    return p;
}

// ---------------------------------------------------------------- usage

struct UsageCase {
    const char *title;
    std::vector<std::string> args;
    // The complete first line of standard error, newline included, in the wording and quoting of
    // glibc's getopt. Other C libraries phrase these messages differently.
    std::string getoptline;
};

TEST(ShotinfoUsage, BadOptionsPrintGetoptLineThenUsageAndFail) {
    fx::TempDir dir;
    std::string pic = dir.write("a.jpg", fx::jpeg(leveltiff()));
    // The last case needs an option to be recognised after an operand. GNU getopt does this by
    // reordering the arguments, unless POSIXLY_CORRECT is set in the environment.
    const std::vector<UsageCase> cases = {
        {"unknown option", {"-x"}, kProg + ": invalid option -- 'x'\n"},
        {"unknown option before a file", {"-c", "-z", pic}, kProg + ": invalid option -- 'z'\n"},
        {"-s without argument", {"-s"}, kProg + ": option requires an argument -- 's'\n"},
        {"-s without argument after a file", {pic, "-s"},
         kProg + ": option requires an argument -- 's'\n"},
    };
    for (const UsageCase &c : cases) {
        SCOPED_TRACE(c.title);
        fx::RunResult r = fx::run(kProg, c.args);
        // Empty even in the cases that name a good picture: the options are all checked before a
        // file is printed.
        EXPECT_EQ(r.out, "");
        // The usage text belongs on standard error here, after the getopt line, so a pipeline
        // reading standard output gets nothing.
        EXPECT_EQ(r.err, c.getoptline + usagetext());
        EXPECT_EQ(r.status, 1);
    }
}

// ---------------------------------------------------------------- levels

struct LevelCase {
    const char *title;
    std::vector<std::string> options;
    // In the order they are expected to be printed, which need not be the order of the options.
    std::vector<Section> sections;
};

TEST(ShotinfoLevels, SectionsFollowTheMaskInFixedOrder) {
    // Kept in a variable because otherlines needs the offset from this very picture.
    fx::Tiff t = leveltiff();
    fx::TempDir dir;
    std::string pic = dir.write("levels.jpg", fx::jpeg(t));
    const Section cam{kCamera, cameralines()}, img{kImage, imagelines()},
        oth{kOther, otherlines(t)}, uns{kUnsupported, unsupportedlines()};
    // A level option replaces the default pair and does not add to it: -v alone prints only the
    // Other section. Several level options add up, and neither their order nor a repetition
    // changes the result.
    const std::vector<LevelCase> cases = {
        {"no level option: camera and image", {}, {cam, img}},
        {"-c", {"-c"}, {cam}},
        {"-i", {"-i"}, {img}},
        {"-v", {"-v"}, {oth}},
        {"-u", {"-u"}, {uns}},
        {"-a leaves out unsupported", {"-a"}, {cam, img, oth}},
        {"-a -u", {"-a", "-u"}, {cam, img, oth, uns}},
        {"-u -c: camera first", {"-u", "-c"}, {cam, uns}},
        {"-c -u", {"-c", "-u"}, {cam, uns}},
        {"-v -i: image first", {"-v", "-i"}, {img, oth}},
        {"all four reversed", {"-u", "-v", "-i", "-c"}, {cam, img, oth, uns}},
        {"grouped -uc", {"-uc"}, {cam, uns}},
        {"-c given twice", {"-c", "-c"}, {cam}},
    };
    for (const LevelCase &c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<std::string> args = c.options;
        args.push_back(pic);
        fx::RunResult r = fx::run(kProg, args);
        EXPECT_EQ(r.out, block(c.sections));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(ShotinfoLevels, RemovableLensMovesLensPropertyToImageSection) {
    fx::Tiff t = leveltiff();
    fx::TempDir dir;
    std::string pic = dir.write("lens.jpg", fx::jpeg(t));

    // Written out because cameralines includes the focal length, which -l moves to the other
    // section.
    std::string camera = "Equipment Make: Shotmaker\nCamera Model: S1\n";
    std::string image =
        "Image Orientation: Top, Left-Hand\nFocal Length (35mm Equiv): 50 mm\nWhite Balance: Auto\n";
    // -l is not a level option, so the default camera and image sections are still chosen.
    fx::RunResult r = fx::run(kProg, {"-l", pic});
    EXPECT_EQ(r.out, block({{kCamera, camera}, {kImage, image}}));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // A lens property is neither verbose nor unsupported, with or without -l.
    r = fx::run(kProg, {"-l", "-v", "-u", pic});
    // With neither camera nor image selected the focal length must vanish altogether; showing up
    // under either of these headers would be a failure.
    EXPECT_EQ(r.out, block({{kOther, otherlines(t)}, {kUnsupported, unsupportedlines()}}));
    // The counterpart without -l: all four levels are on, and the lens line appears once, under
    // camera.
    r = fx::run(kProg, {"-a", "-u", pic});
    EXPECT_EQ(r.out, block({{kCamera, cameralines()}, {kImage, imagelines()},
                            {kOther, otherlines(t)}, {kUnsupported, unsupportedlines()}}));
}

TEST(ShotinfoLevels, MaxApertureValueIsALensProperty) {
    fx::Tiff t;
    t.ascii(0, 0x010F, "Shotmaker");
    // The value is in APEX units, where the f-number is 2 to the power of half the value: 2^(5/2)
    // = 5.657, printed as f/5.7. The entry is placed before the orientation, so with -l its line
    // comes first in the image section.
    t.rationals(0, 0x9205, {{5, 1}});
    t.shorts(0, 0x0112, {1});
    fx::TempDir dir;
    std::string pic = dir.write("aperture.jpg", fx::jpeg(t));

    fx::RunResult r = fx::run(kProg, {pic});
    EXPECT_EQ(r.out, block({{kCamera, "Equipment Make: Shotmaker\nMaximum Lens Aperture: f/5.7\n"},
                            {kImage, "Image Orientation: Top, Left-Hand\n"}}));
    EXPECT_EQ(r.status, 0);
    r = fx::run(kProg, {"-l", pic});
    EXPECT_EQ(r.out, block({{kCamera, "Equipment Make: Shotmaker\n"},
                            {kImage, "Maximum Lens Aperture: f/5.7\nImage Orientation: Top, Left-Hand\n"}}));
    EXPECT_EQ(r.status, 0);
}

// ---------------------------------------------------------------- -q and -s

TEST(ShotinfoFormat, QuietDropsHeadersAndBlankLines) {
    fx::Tiff t = leveltiff();
    fx::TempDir dir;
    std::string pic = dir.write("quiet.jpg", fx::jpeg(t));
    fx::RunResult r = fx::run(kProg, {"-q", pic});
    // Without headers the sections follow each other directly, with nothing to mark where one
    // level ends.
    EXPECT_EQ(r.out, cameralines() + imagelines());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    r = fx::run(kProg, {"-q", "-a", "-u", pic});
    EXPECT_EQ(r.out, cameralines() + imagelines() + otherlines(t) + unsupportedlines());
    EXPECT_EQ(r.status, 0);
}

TEST(ShotinfoFormat, DelimiterReplacesColonAndBlank) {
    fx::Tiff t = leveltiff();
    fx::TempDir dir;
    std::string pic = dir.write("delim.jpg", fx::jpeg(t));
    // The list holds string literals, and each is converted to a std::string for the
    // concatenations below. The empty delimiter is a valid choice and joins name and value, as in
    // "Camera ModelS1".
    for (const std::string delim : {"=", " -> ", ""}) {
        SCOPED_TRACE("delimiter '" + delim + "'");
        fx::RunResult r = fx::run(kProg, {"-s", delim, "-a", "-u", pic});
        // Section headers keep their own colon.
        EXPECT_EQ(r.out, block({{kCamera, cameralines("Shotmaker", delim)},
                                {kImage, imagelines(delim)},
                                {kOther, otherlines(t, delim)},
                                {kUnsupported, unsupportedlines(delim)}}));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // An argument that looks like an option is still the delimiter.
    fx::RunResult dash = fx::run(kProg, {"-s", "-c", pic});
    EXPECT_EQ(dash.out, block({{kCamera, cameralines("Shotmaker", "-c")}, {kImage, imagelines("-c")}}));
    EXPECT_EQ(dash.status, 0);
    // The argument glued to the option, with -q.
    fx::RunResult r = fx::run(kProg, {"-qs=", pic});
    EXPECT_EQ(r.out, cameralines("Shotmaker", "=") + imagelines("="));
    EXPECT_EQ(r.status, 0);
}

TEST(ShotinfoFormat, PropertyWithoutTextPrintsRawValueSigned) {
    fx::Tiff t;
    // The 32 bits are read as two's complement: 0xFFFFFFFF gives -1, 0x80000000 the lowest value
    // and 0x7FFFFFFF the highest. The entries marked SLONG print by the same rule.
    t.longs(0, 0xC000, {0xFFFFFFFFu});
    t.longs(0, 0xC001, {0x80000000u});
    t.longs(0, 0xC002, {0x7FFFFFFFu});
    t.longs(0, 0xC003, {7}, 9);            // SLONG
    t.longs(0, 0xC004, {0xFFFFFFF6u}, 9);  // SLONG -10
    fx::TempDir dir;
    std::string pic = dir.write("raw.jpg", fx::jpeg(t));
    fx::RunResult r = fx::run(kProg, {"-u", pic});
    // Unknown tags share one name, so the order of the lines is what ties each value to its entry.
    EXPECT_EQ(r.out, block({{kUnsupported,
                             "Unknown: -1\nUnknown: -2147483648\nUnknown: 2147483647\n"
                             "Unknown: 7\nUnknown: -10\n"}}));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // Without -u there is nothing of the unsupported level to show, yet Exif
    // data was found: empty sections, status 0.
    r = fx::run(kProg, {pic});
    // Both headers appear with nothing below them. A selected level is announced even when it has
    // no properties, as long as the block had some at another level.
    EXPECT_EQ(r.out, block({{kCamera, ""}, {kImage, ""}}));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// ---------------------------------------------------------------- files

TEST(ShotinfoFiles, OneFileHasNoHeader) {
    fx::TempDir dir;
    std::string pic = dir.write("one.jpg", fx::jpeg(leveltiff()));
    fx::RunResult r = fx::run(kProg, {pic});
    EXPECT_EQ(r.out, defaultblock());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(ShotinfoFiles, SeveralFilesGetHeaders) {
    fx::TempDir dir;
    std::string a = dir.write("a.jpg", fx::jpeg(leveltiff("Firstmaker")));
    std::string b = dir.write("b.jpg", fx::jpeg(leveltiff("Secondmaker")));
    std::string c = dir.write("c.jpg", fx::jpeg(leveltiff("Thirdmaker", true)));
    fx::RunResult r = fx::run(kProg, {a, b, c});
    // Each name stands on its own line with a colon, and a blank line comes before every name but
    // the first. The section rule starts afresh below each name, so no blank line separates a name
    // from its camera header.
    EXPECT_EQ(r.out, a + ":\n" + defaultblock("Firstmaker") + "\n" + b + ":\n" +
                         defaultblock("Secondmaker") + "\n" + c + ":\n" +
                         defaultblock("Thirdmaker"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // The same file twice is two operands.
    r = fx::run(kProg, {"-c", a, a});
    std::string one = block({{kCamera, cameralines("Firstmaker")}});
    EXPECT_EQ(r.out, a + ":\n" + one + "\n" + a + ":\n" + one);
    EXPECT_EQ(r.status, 0);
}

TEST(ShotinfoFiles, QuietKeepsFileHeaders) {
    fx::TempDir dir;
    std::string a = dir.write("a.jpg", fx::jpeg(leveltiff("Firstmaker")));
    std::string b = dir.write("b.jpg", fx::jpeg(leveltiff("Secondmaker")));
    fx::RunResult r = fx::run(kProg, {"-q", a, b});
    // -q removes the section headers and the blank lines between sections, but the names and the
    // blank line between files stay.
    EXPECT_EQ(r.out, a + ":\n" + cameralines("Firstmaker") + imagelines() + "\n" + b + ":\n" +
                         cameralines("Secondmaker") + imagelines());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Messages stand where they arose among the output wherever the two
// streams lead to one place (one pipe, one file, one file appended to
// twice), and apart from it when they do not.
TEST(ShotinfoFiles, MessagesKeepTheirPlaceAmongTheOutput) {
    fx::TempDir dir;
    std::string good = dir.write("good.jpg", fx::jpeg(leveltiff()));
    fx::Tiff t = leveltiff();
    // This entry is added last, yet it prints before White Balance, because the entries of IFD0
    // come out ahead of those of the Exif IFD. The wrong count brings a warning, and the value 8
    // is still printed.
    t.shorts(0, 0x0102, {8});  // BitsPerSample wants 3 values
    std::string warns = dir.write("warns.jpg", fx::jpeg(t));
    std::string missing = dir.path() + "/missing.jpg";
    const std::vector<std::string> operands = {good, warns, missing, good};
    const std::string warning = msg("field count mismatch (BitsPerSample)");
    const std::string gone = msg("No such file or directory (" + missing + ")");
    const std::string warnsblock =
        block({{kCamera, cameralines()},
               {kImage, "Image Orientation: Top, Left-Hand\nNumber of Bits Per Component: 8\n"
                        "White Balance: Auto\n"}});
    // The warning stands below the file's name but above its sections, since the block is decoded
    // before it is printed. The message about the missing file comes before the blank line, which
    // belongs to the header of the next file opened. Standard output to a pipe or file is normally
    // buffered while standard error is not, so this order does not come about by itself.
    const std::string merged = good + ":\n" + defaultblock() + "\n" + warns + ":\n" + warning +
                               warnsblock + gone + "\n" + good + ":\n" + defaultblock();

    const std::string log = dir.path() + "/log";
    // Run by sh -c with the program as $0 and the operands as "$@". The first form shares one
    // pipe, the second one open file, and the third opens the file twice, where append mode puts
    // each write at the current end. s keeps the program's status past cat and rm, and rm matters
    // because the third form appends to whatever is there.
    const std::vector<std::string> redirections = {
        "exec \"$0\" \"$@\" 2>&1",
        "\"$0\" \"$@\" >" + log + " 2>&1; s=$?; cat " + log + "; rm " + log + "; exit $s",
        "\"$0\" \"$@\" >>" + log + " 2>>" + log + "; s=$?; cat " + log + "; rm " + log + "; exit $s",
    };
    for (const std::string &how : redirections) {
        SCOPED_TRACE(how);
        // sh takes the first argument after the script as $0, so kProg has to come directly before
        // the operands.
        std::vector<std::string> args = {"-c", how, kProg};
        args.insert(args.end(), operands.begin(), operands.end());
        fx::RunResult r = fx::run("/bin/sh", args);
        EXPECT_EQ(r.out, merged);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 1);
    }

    // The same operands with the streams kept apart: the pieces are those of merged, sorted by
    // stream, each in its old order.
    fx::RunResult apart = fx::run(kProg, operands);
    EXPECT_EQ(apart.out, good + ":\n" + defaultblock() + "\n" + warns + ":\n" + warnsblock + "\n" +
                             good + ":\n" + defaultblock());
    EXPECT_EQ(apart.err, warning + gone);
    EXPECT_EQ(apart.status, 1);
}

TEST(ShotinfoFiles, UnopenableOperandIsReportedAndSkipped) {
    fx::TempDir dir;
    std::string missing = dir.path() + "/missing.jpg";
    std::string b = dir.write("b.jpg", fx::jpeg(leveltiff("Secondmaker")));
    std::string c = dir.write("c.jpg", fx::jpeg(leveltiff("Thirdmaker")));

    // The first opened file gets the header without a blank line.
    fx::RunResult r = fx::run(kProg, {missing, b});
    // The name is printed although only one file could be opened: what counts is that two operands
    // were given.
    EXPECT_EQ(r.out, b + ":\n" + defaultblock("Secondmaker"));
    EXPECT_EQ(r.err, kProg + ": No such file or directory (" + missing + ")\n");
    EXPECT_EQ(r.status, 1);

    // In the middle: the numbering counts opened files only.
    r = fx::run(kProg, {b, missing, c});
    EXPECT_EQ(r.out, b + ":\n" + defaultblock("Secondmaker") + "\n" + c + ":\n" +
                         defaultblock("Thirdmaker"));
    EXPECT_EQ(r.err, kProg + ": No such file or directory (" + missing + ")\n");
    EXPECT_EQ(r.status, 1);

    // Alone: nothing on standard output.
    r = fx::run(kProg, {missing});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kProg + ": No such file or directory (" + missing + ")\n");
    EXPECT_EQ(r.status, 1);

    // A folder is reported like a file that cannot be opened, and the run
    // goes on with the next operand.
    r = fx::run(kProg, {dir.path(), b});
    EXPECT_EQ(r.out, b + ":\n" + defaultblock("Secondmaker"));
    EXPECT_EQ(r.err, kProg + ": Is a directory (" + dir.path() + ")\n");
    EXPECT_EQ(r.status, 1);
}

TEST(ShotinfoFiles, DashAndDoubleDashOperandsAreFileNames) {
    fx::TempDir dir;
    std::string b = dir.write("b.jpg", fx::jpeg(leveltiff()));
    // "-" names a file, not standard input.
    fx::RunResult r = fx::run(kProg, {"-"}, fx::str(fx::jpeg(leveltiff())));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, msg("No such file or directory (-)"));
    EXPECT_EQ(r.status, 1);

    // After "--" an operand that looks like an option is a file name.
    r = fx::run(kProg, {"-c", "--", "-x", b});
    // -c still applies, as it stands before the "--". The two names after it count as operands,
    // hence the file header.
    EXPECT_EQ(r.out, b + ":\n" + block({{kCamera, cameralines()}}));
    EXPECT_EQ(r.err, msg("No such file or directory (-x)"));
    EXPECT_EQ(r.status, 1);
}

TEST(ShotinfoFiles, StatusIsOneWhenAnyFileFails) {
    fx::TempDir dir;
    std::string good = dir.write("good.jpg", fx::jpeg(leveltiff()));
    std::string noexif = dir.write("noexif.jpg", fx::jpeg(std::vector<fx::Segment>{}));
    struct Case {
        const char *title;
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    };
    // A file that opens gets its name printed before the search for Exif data, so one without any
    // leaves a bare header and still counts for the blank line before the next. A file that cannot
    // be opened leaves no header. One failure makes the status 1, wherever it stands, and the
    // message is repeated for each failing file.
    const std::vector<Case> cases = {
        {"good then bad", {good, noexif}, good + ":\n" + defaultblock() + "\n" + noexif + ":\n",
         msg("couldn't find Exif data"), 1},
        {"bad then good", {noexif, good}, noexif + ":\n" + "\n" + good + ":\n" + defaultblock(),
         msg("couldn't find Exif data"), 1},
        {"good twice", {good, good}, good + ":\n" + defaultblock() + "\n" + good + ":\n" + defaultblock(),
         "", 0},
        {"bad twice", {noexif, noexif}, noexif + ":\n\n" + noexif + ":\n",
         msg("couldn't find Exif data") + msg("couldn't find Exif data"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        fx::RunResult r = fx::run(kProg, c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

// ---------------------------------------------------------------- standard input

TEST(ShotinfoStdin, ReadsStandardInputWhenNoFileIsNamed) {
    fx::Bytes pic = fx::jpeg(leveltiff());
    fx::RunResult r = fx::run(kProg, {}, fx::str(pic));
    // Without operands there is no file name header.
    EXPECT_EQ(r.out, defaultblock());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    r = fx::run(kProg, {"-q", "-s", "="}, fx::str(pic));
    EXPECT_EQ(r.out, cameralines("Shotmaker", "=") + imagelines("="));
    EXPECT_EQ(r.status, 0);

    // Standard input without Exif data.
    r = fx::run(kProg, {}, fx::str(fx::jpeg(std::vector<fx::Segment>{})));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, msg("couldn't find Exif data"));
    EXPECT_EQ(r.status, 1);
}

TEST(ShotinfoStdin, App2SegmentOnAPipeIsSkipped) {
    fx::Tiff t = leveltiff();
    // A pipe cannot seek, so the segment has to be passed by reading through it. One APP2 stands
    // before the Exif block and one after it, to check that reading goes on correctly on both
    // sides.
    std::vector<fx::Segment> segments = {fx::app2(iccpayload()), fx::app1(fx::exif(t)),
                                         fx::app2(iccpayload())};
    fx::Bytes pic = fx::jpeg(segments);
    fx::RunResult r = fx::run(kProg, {}, fx::str(pic));
    EXPECT_EQ(r.out, defaultblock());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // The same bytes from a file.
    fx::TempDir dir;
    std::string file = dir.write("icc.jpg", pic);
    r = fx::run(kProg, {file});
    EXPECT_EQ(r.out, defaultblock());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // A large APP2 before the Exif block, more than a pipe buffer holds.
    fx::Bytes big(60000, 0x5A);
    fx::Bytes bigpic = fx::jpeg({fx::app2(big), fx::app1(fx::exif(t))});
    r = fx::run(kProg, {"-c"}, fx::str(bigpic));
    EXPECT_EQ(r.out, block({{kCamera, cameralines()}}));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// ---------------------------------------------------------------- APP1 kinds

TEST(ShotinfoSegments, NonExifApp1Alone) {
    fx::TempDir dir;
    // XMP uses the same APP1 marker as Exif, so only the identifier at the start of the payload
    // tells them apart.
    std::string pic = dir.write("xmp.jpg", fx::jpeg({fx::app1(xmppayload())}));
    fx::RunResult r = fx::run(kProg, {pic});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, msg("couldn't find Exif data"));
    EXPECT_EQ(r.status, 1);
}

TEST(ShotinfoSegments, NonExifApp1IsPassedOverSilently) {
    fx::TempDir dir;
    fx::Bytes exif = fx::exif(leveltiff());
    for (bool xmpfirst : {true, false}) {
        SCOPED_TRACE(xmpfirst ? "XMP first" : "XMP last");
        std::vector<fx::Segment> segs;
        if (xmpfirst) segs.push_back(fx::app1(xmppayload()));
        segs.push_back(fx::app1(exif));
        if (!xmpfirst) segs.push_back(fx::app1(xmppayload()));
        std::string pic = dir.write("xmpexif.jpg", fx::jpeg(segs));
        fx::RunResult r = fx::run(kProg, {pic});
        EXPECT_EQ(r.out, defaultblock());
        // With Exif data in the same file the XMP segment causes no message, whether it comes
        // before or after.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(ShotinfoSegments, TwoExifBlocksAreBothPrinted) {
    fx::Bytes first = fx::exif(leveltiff("Firstmaker"));
    fx::Bytes second = fx::exif(leveltiff("Secondmaker", true));
    fx::Bytes pic = fx::jpeg({fx::app1(first), fx::app1(xmppayload()), fx::app1(second)});
    fx::TempDir dir;
    std::string file = dir.write("twice.jpg", pic);

    // The second block follows under the same file with a blank line ahead of its first header,
    // and the XMP segment between the two leaves no trace.
    std::string expected = defaultblock("Firstmaker") + defaultblock("Secondmaker", false);
    fx::RunResult r = fx::run(kProg, {file});
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // From standard input the same.
    r = fx::run(kProg, {}, fx::str(pic));
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);

    // With one section per block, each section of the second block still
    // has its blank line.
    r = fx::run(kProg, {"-c", file});
    EXPECT_EQ(r.out, block({{kCamera, cameralines("Firstmaker")}}) +
                         block({{kCamera, cameralines("Secondmaker")}}, false));

    // Two files of two blocks each: the blank-line rule restarts per file.
    std::string other = dir.write("twice2.jpg", pic);
    r = fx::run(kProg, {"-i", file, other});
    // The make is not an image property, so both blocks print the same image lines and one string
    // serves for both files.
    std::string perfile = block({{kImage, imagelines()}}) + block({{kImage, imagelines()}}, false);
    EXPECT_EQ(r.out, file + ":\n" + perfile + "\n" + other + ":\n" + perfile);
    EXPECT_EQ(r.status, 0);

    // Quiet: no blank lines between the blocks either.
    r = fx::run(kProg, {"-q", file});
    EXPECT_EQ(r.out, cameralines("Firstmaker") + imagelines() + cameralines("Secondmaker") +
                         imagelines());
}

TEST(ShotinfoSegments, ExifBlockWithoutPropertiesCountsAsNoExif) {
    // IFD0 with no entries decodes to an empty property list.
    fx::Tiff empty;
    fx::TempDir dir;
    std::string pic = dir.write("empty.jpg", fx::jpeg(empty));
    fx::RunResult r = fx::run(kProg, {pic});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, msg("couldn't find Exif data"));
    EXPECT_EQ(r.status, 1);

    // Followed by a real block, the real one is printed as the first.
    std::string both = dir.write("both.jpg", fx::jpeg({fx::app1(fx::exif(empty)),
                                                        fx::app1(fx::exif(leveltiff()))}));
    r = fx::run(kProg, {both});
    // An empty block does not count as printed, so no blank line comes before the camera header,
    // and it does not make the file fail once another block has properties.
    EXPECT_EQ(r.out, defaultblock());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(ShotinfoSegments, ShortOrBrokenExifBlocksAreNotExif) {
    struct Case {
        const char *title;
        fx::Bytes payload;
        std::string err;
    };
    // Six identifier bytes and seven of the eight bytes of a TIFF header; the last byte of the
    // IFD0 offset is missing.
    fx::Bytes shortblock = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0};  // 13 bytes
    fx::Bytes badorder = fx::exif(leveltiff());
    // Indexes 6 and 7 come right after the six identifier bytes and hold the byte order mark,
    // which must be II or MM.
    badorder[6] = 'I';
    badorder[7] = 'M';
    fx::Tiff badmagic = leveltiff();
    // TIFF requires 42 here.
    badmagic.magic(43);
    fx::Tiff farifd0 = leveltiff();
    // A segment holds at most 65533 bytes of payload, so this offset lies outside the block
    // however the picture is laid out.
    farifd0.ifd0offset(100000);
    // err is only the part that comes before the common closing message. Blocks too short for a
    // TIFF header are passed over without a word, while a complete header with bad contents is
    // named first and then also counts as no Exif data.
    const std::vector<Case> cases = {
        {"empty payload", {}, ""},
        {"identifier only", {'E', 'x', 'i', 'f', 0, 0}, ""},
        {"13 bytes", shortblock, ""},
        {"byte order IM", badorder, msg("invalid TIFF header")},
        {"magic 43", fx::exif(badmagic), msg("invalid TIFF header")},
        {"IFD0 beyond the data", fx::exif(farifd0), msg("invalid Exif format (couldn't read IFD0)")},
    };
    fx::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        std::string pic = dir.write("broken.jpg", fx::jpeg({fx::app1(c.payload)}));
        fx::RunResult r = fx::run(kProg, {pic});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err + msg("couldn't find Exif data"));
        EXPECT_EQ(r.status, 1);
    }
}

}  // namespace
