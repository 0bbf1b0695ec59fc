// Black-box tests of shotnote: the comment display, in-place writing and
// blanking, adding a comment field to a JPEG, UNICODE comments, the
// questions, the exit status and every message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "rawfiles.h"
#include "runner.h"
#include "seeds.h"

namespace {

const std::string kNote = SHOTNOTE_BIN;

const fx::Bytes kAscii = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
const fx::Bytes kJis = {'J', 'I', 'S', 0, 0, 0, 0, 0};
const fx::Bytes kUnicode = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
const fx::Bytes kUndefined(8, 0);
const fx::Bytes kUnlisted = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};  // no NUL at all

const std::string kUsage =
    "Usage: " + kNote + " [options] [-w string] file ...\n"
    "Displays or sets Exif comment in the specified files.\n"
    "Version: 1.00\n\n"
    "Available options:\n"
    "  -b\tOverwrite the comment tag with zeros.\n"
    "  -f\tAnswer 'yes' to any confirmation prompts.\n"
    "  -i\tConfirm overwrites (default).\n"
    "  -n\tAnswer 'no' to any confirmation prompts.\n"
    "  -v\tBe verbose about comment information.\n"
    "  -w\tSet comment to provided string.\n"
    "  -s\tSet delimiter to provided string (default: \": \").\n"
    "  -r\tDescend into folders.\n";

// A comment value of count bytes: the code, the text, then the filler.
fx::Bytes commentvalue(const fx::Bytes &code, const std::string &text, size_t count,
                       uint8_t fill = ' ') {
    fx::Bytes v = code;
    v.insert(v.end(), text.begin(), text.end());
    v.resize(count, fill);
    return v;
}

fx::Bytes ascii(const std::string &text, size_t count) { return commentvalue(kAscii, text, count); }

// The value written for a text: the ASCII code, the text, blanks.
fx::Bytes written(const std::string &text, size_t count) { return ascii(text, count); }

// IFD 0 and an Exif IFD holding the comment; a value stored after it shows
// any write that runs past the comment.
fx::Tiff commenttiff(const fx::Bytes &comment, bool big = false) {
    fx::Tiff t(big);
    int exififd = t.addifd();
    t.ascii(0, 0x010F, "Shotmaker");
    t.pointer(0, 0x8769, exififd);
    t.shorts(exififd, 0xA001, {1});
    t.undefined(exififd, 0x9286, comment);
    t.ascii(exififd, 0x9290, "0123456789abcdef");
    return t;
}

fx::Tiff nocommenttiff() {
    fx::Tiff t;
    int exififd = t.addifd();
    t.ascii(0, 0x010F, "Shotmaker");
    t.pointer(0, 0x8769, exififd);
    t.shorts(exififd, 0xA001, {1});
    return t;
}

// A comment entry with the given count whose field points beyond the data,
// or, with straddle, to a value that begins inside and runs past the end.
fx::Tiff badrangetiff(bool straddle) {
    auto make = [](uint32_t field) {
        fx::Tiff t;
        int exififd = t.addifd();
        t.ascii(0, 0x010F, "Shotmaker");
        t.pointer(0, 0x8769, exififd);
        t.rawentry(exififd, 0x9286, 7, 64, field);
        return t;
    };
    uint32_t length = static_cast<uint32_t>(make(0).build().size());
    return make(straddle ? length - 16 : 0x00FFFFF0);
}

// A picture with one Exif segment and the file position of its comment.
struct Pic {
    fx::Bytes file;
    uint32_t pos = 0;
};

Pic pic(const fx::Bytes &comment, bool big = false) {
    fx::Tiff t = commenttiff(comment, big);
    return {fx::jpeg(t), fx::kFirstTiff + t.valueoffset(1, 0x9286)};
}

fx::Bytes picture(const fx::Bytes &comment, bool big = false) { return pic(comment, big).file; }

fx::Bytes patched(fx::Bytes file, uint32_t pos, const fx::Bytes &value) {
    std::copy(value.begin(), value.end(), file.begin() + pos);
    return file;
}

// The picture after its comment was replaced by value.
fx::Bytes rewritten(const Pic &p, const fx::Bytes &value) { return patched(p.file, p.pos, value); }

const fx::Bytes kXmp = [] {
    std::string s = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta/>";
    return fx::Bytes(s.begin(), s.end());
}();

// An Exif block whose IFD 0 has no entries: no properties at all.
fx::Bytes emptyexif() { return fx::exif(fx::Tiff()); }

fx::Bytes truncated(fx::Bytes file, size_t size) {
    file.resize(size);
    return file;
}

// Replaces @P by the program's path and @F by the file's.
std::string expand(std::string s, const std::string &file) {
    for (size_t at; (at = s.find("@P")) != std::string::npos;) s.replace(at, 2, kNote);
    for (size_t at; (at = s.find("@F")) != std::string::npos;) s.replace(at, 2, file);
    return s;
}

std::vector<std::string> withfile(std::vector<std::string> args, const std::string &file) {
    args.push_back(file);
    return args;
}

// ---------------------------------------------------------------------------
// Command line.

struct UsageCase {
    const char *name;
    std::vector<std::string> args;
    std::string err;
};

TEST(ShotnoteUsage, BadCommandLinesPrintTheUsage) {
    fx::TempDir dir;
    std::string file = dir.write("pic.jpg", picture(ascii("hello", 24)));
    const std::vector<UsageCase> cases = {
        {"no arguments", {}, kUsage},
        {"options but no file", {"-v", "-s", "="}, kUsage},
        {"unknown option", {"-x", file}, "@P: invalid option -- 'x'\n" + kUsage},
        {"-w without text", {"-w"}, "@P: option requires an argument -- 'w'\n" + kUsage},
        {"-s without text", {"-s"}, "@P: option requires an argument -- 's'\n" + kUsage},
    };
    for (const UsageCase &c : cases) {
        SCOPED_TRACE(c.name);
        fx::RunResult r = fx::run(kNote, c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, expand(c.err, file));
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_EQ(fx::readfile(file), picture(ascii("hello", 24)));
}

// ---------------------------------------------------------------------------
// Display of one file.

struct DisplayCase {
    const char *name;
    fx::Bytes file;
    std::vector<std::string> opts;
    std::string out;
    std::string err;
    int status;
};

// Runs each case on a file of its own; displaying never changes the file.
void rundisplay(const std::vector<DisplayCase> &cases) {
    for (const DisplayCase &c : cases) {
        SCOPED_TRACE(c.name);
        fx::TempDir dir;
        std::string file = dir.write("pic.jpg", c.file);
        fx::RunResult r = fx::run(kNote, withfile(c.opts, file));
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, expand(c.err, file));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(fx::readfile(file), c.file);
    }
}

TEST(ShotnoteDisplay, OneFile) {
    const fx::Bytes hello = picture(ascii("hello", 264));
    const fx::Bytes blank = picture(ascii("", 24));
    // UNICODE comments are shown as text, like ASCII ones.
    const fx::Bytes unicode = picture(commentvalue(kUnicode, std::string("h\0i\0", 4), 24, 0));
    const fx::Bytes missing = fx::jpeg(nocommenttiff());
    const fx::Bytes outside = fx::jpeg(badrangetiff(false));
    const std::string range = "@F: comment value out of range\n";
    const std::vector<DisplayCase> cases = {
        {"ascii comment", hello, {}, "hello\n", "", 0},
        {"ascii comment, verbose", hello, {"-v"},
         "Supported Length: 256\nType: ASCII\nLength: 5\nComment: hello\n", "", 0},
        {"own delimiter", hello, {"-v", "-s", " = "},
         "Supported Length = 256\nType = ASCII\nLength = 5\nComment = hello\n", "", 0},
        {"big-endian data", picture(ascii("hello", 24), true), {}, "hello\n", "", 0},
        {"text ends at its NUL", picture(ascii(std::string("Hi\0junk", 7), 24)), {}, "Hi\n", "",
         0},
        {"trailing white space cut", picture(ascii("note \t\r\n\v\f", 24)), {"-v"},
         "Supported Length: 16\nType: ASCII\nLength: 4\nComment: note\n", "", 0},
        {"text fills the space", picture(ascii("0123456789abcdef", 24)), {},
         "0123456789abcdef\n", "", 0},
        {"empty ascii", blank, {}, "\n", "", 2},
        {"empty ascii, verbose", blank, {"-v"},
         "Supported Length: 16\nType: ASCII\nLength: 0\nComment: \n", "", 2},
        {"code only", picture(kAscii), {"-v"},
         "Supported Length: 0\nType: ASCII\nLength: 0\nComment: \n", "", 2},
        {"undefined code", picture(commentvalue(kUndefined, "hidden", 24)), {}, "\n", "", 2},
        {"undefined code, verbose", picture(commentvalue(kUndefined, "hidden", 24)), {"-v"},
         "Supported Length: 16\nLength: 0\nComment: \n", "", 2},
        {"unicode", unicode, {}, "hi\n", "", 0},
        {"unicode, verbose", unicode, {"-v"},
         "Supported Length: 16\nType: UNICODE\nLength: 2\nComment: hi\n", "", 0},
        {"jis", picture(commentvalue(kJis, "\x1b$B", 16)), {}, "\n",
         "@P: comment type not supported (JIS)\n", 3},
        {"unlisted code of 8 letters", picture(commentvalue(kUnlisted, "IJKL", 16)), {"-v"},
         "Supported Length: 8\nType: ABCDEFGH\n", "", 3},
        {"unlisted code, plain", picture(commentvalue(kUnlisted, "IJKL", 16)), {}, "\n",
         "@P: comment type not supported (ABCDEFGH)\n", 3},
        {"no comment", missing, {}, "\n", "@F: comment not available\n", 1},
        {"no comment, verbose", missing, {"-v"}, "", "@F: comment not available\n", 1},
        {"value beyond the data", outside, {}, "\n", range, 1},
        {"value beyond the data, verbose", outside, {"-v"}, "", range, 1},
        {"value running past the end", fx::jpeg(badrangetiff(true)), {}, "\n", range, 1},
        {"value too short for a code", picture({'A', 'S', 'C', 'I', 'I', 0}), {}, "\n", range, 1},
        {"value held in the entry", picture({'A', 'S', 'C', 'I'}), {"-v"}, "", range, 1},
    };
    rundisplay(cases);
}

TEST(ShotnoteDisplay, SegmentsOfTheFile) {
    const fx::Bytes exif = fx::exif(commenttiff(ascii("hello", 24)));
    const fx::Bytes other = fx::exif(commenttiff(ascii("second", 24)));
    const std::vector<DisplayCase> cases = {
        {"no APP1 segment", fx::jpeg(std::vector<fx::Segment>{}), {}, "\n",
         "@F: couldn't find Exif data\n", 1},
        {"only an XMP segment", fx::jpeg({fx::app1(kXmp)}), {}, "\n",
         "@F: couldn't find Exif data\n", 1},
        {"Exif, then XMP", fx::jpeg({fx::app1(exif), fx::app1(kXmp)}), {}, "hello\n", "", 0},
        {"XMP, then Exif", fx::jpeg({fx::app1(kXmp), fx::app1(exif)}), {}, "hello\n", "", 0},
        {"APP1 shorter than the identifier", fx::jpeg({fx::app1({'E', 'x', 'i'}), fx::app1(exif)}),
         {}, "hello\n", "", 0},
        {"APP2 skipped", fx::jpeg({fx::app2(fx::Bytes(300, 0xAB)), fx::app1(exif)}), {},
         "hello\n", "", 0},
        {"Exif without properties", fx::jpeg({fx::app1(emptyexif())}), {}, "\n",
         "@F: couldn't find Exif properties\n", 1},
        {"good Exif, then one without properties", fx::jpeg({fx::app1(exif), fx::app1(emptyexif())}),
         {}, "hello\n", "@F: couldn't find Exif properties\n", 1},
        {"two Exif segments", fx::jpeg({fx::app1(exif), fx::app1(other)}), {}, "hellosecond\n", "",
         0},
        {"payload cut short", truncated(fx::jpeg({fx::app1(exif)}), fx::kFirstPayload + 20), {}, "\n",
         "@F: error reading JPEG (length mismatch)\n", 1},
    };
    rundisplay(cases);
}

TEST(ShotnoteDisplay, FileThatCannotBeOpened) {
    fx::TempDir dir;
    std::string file = dir.path() + "/absent.jpg";
    fx::RunResult r = fx::run(kNote, {file});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, expand("@P: No such file or directory (@F)\n", file));
    EXPECT_EQ(r.status, 1);
}

// ---------------------------------------------------------------------------
// Display of several files.

struct ManyCase {
    const char *name;
    std::vector<std::string> opts;
    std::vector<std::string> files;  // names in the folder; "absent" is never made
    std::string out;
    std::string err;
    int status;
};

TEST(ShotnoteDisplay, SeveralFiles) {
    fx::TempDir dir;
    dir.write("hello", picture(ascii("hello", 24)));
    dir.write("blank", picture(ascii("", 24)));
    // UNICODE comments are shown now; JIS ones stay foreign.
    dir.write("jis", picture(commentvalue(kJis, "", 24)));
    dir.write("none", fx::jpeg(nocommenttiff()));
    std::filesystem::create_directory(dir.path() + "/sub");
    const std::string d = dir.path() + "/";
    const std::string verbosehello =
        "Supported Length: 16\nType: ASCII\nLength: 5\nComment: hello\n";
    const std::vector<ManyCase> cases = {
        {"empty and foreign comments do not fail", {}, {"hello", "blank", "jis"},
         "@Dhello: hello\n@Dblank: \n@Djis: \n", "@P: comment type not supported (JIS)\n", 0},
        {"own delimiter", {"-s", " -> "}, {"blank", "hello"}, "@Dblank -> \n@Dhello -> hello\n", "",
         0},
        {"verbose headings", {"-v"}, {"hello", "blank"},
         "@Dhello:\n" + verbosehello +
             "\n@Dblank:\nSupported Length: 16\nType: ASCII\nLength: 0\nComment: \n",
         "", 0},
        {"verbose, first file absent", {"-v"}, {"absent", "hello"}, "@Dhello:\n" + verbosehello,
         "@P: No such file or directory (@Dabsent)\n", 1},
        {"a folder is reported and passed over", {}, {"sub", "hello"}, "@Dhello: hello\n",
         "@P: Is a directory (@Dsub)\n", 1},
        {"absent file in the middle", {}, {"hello", "absent", "blank"},
         "@Dhello: hello\n@Dblank: \n", "@P: No such file or directory (@Dabsent)\n", 1},
        {"missing comment fails", {}, {"none", "hello"}, "@Dnone: \n@Dhello: hello\n",
         "@Dnone: comment not available\n", 1},
        {"failure stays after a success", {}, {"jis", "none", "hello"},
         "@Djis: \n@Dnone: \n@Dhello: hello\n",
         "@P: comment type not supported (JIS)\n@Dnone: comment not available\n", 1},
    };
    for (const ManyCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.opts;
        for (const std::string &f : c.files) args.push_back(d + f);
        fx::RunResult r = fx::run(kNote, args);
        auto withdir = [&](std::string s) {
            for (size_t at; (at = s.find("@D")) != std::string::npos;) s.replace(at, 2, d);
            return expand(s, "");
        };
        EXPECT_EQ(r.out, withdir(c.out));
        EXPECT_EQ(r.err, withdir(c.err));
        EXPECT_EQ(r.status, c.status);
    }
}

// ---------------------------------------------------------------------------
// Writing one file.  Every case compares the whole file afterwards.

struct WriteCase {
    const char *name;
    fx::Bytes file;
    std::vector<std::string> opts;
    std::string input;
    fx::Bytes expect;  // the file afterwards
    std::string err;
    int status;
};

void runwrites(const std::vector<WriteCase> &cases) {
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        fx::TempDir dir;
        std::string file = dir.write("pic.jpg", c.file);
        fx::RunResult r = fx::run(kNote, withfile(c.opts, file), c.input);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, expand(c.err, file));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(fx::readfile(file), c.expect);
    }
}

TEST(ShotnoteWrite, TextsAndBlanking) {
    const Pic old = pic(ascii("old words", 24));
    const Pic big = pic(ascii("old words", 24), true);
    const Pic wide = pic(ascii("", 264));
    runwrites({
        {"text shorter than the space", old.file, {"-f", "-w", "hello"}, "",
         rewritten(old, written("hello", 24)), "", 0},
        {"256 bytes of space", wide.file, {"-w", "hello"}, "", rewritten(wide, written("hello", 264)),
         "", 0},
        {"text that fits exactly", old.file, {"-f", "-w", "0123456789abcdef"}, "",
         rewritten(old, written("0123456789abcdef", 24)), "", 0},
        {"text cut to fit", old.file, {"-f", "-w", "0123456789abcdefXYZ"}, "",
         rewritten(old, written("0123456789abcdef", 24)), "@F: truncating comment to fit\n", 0},
        {"empty text", old.file, {"-f", "-w", ""}, "", rewritten(old, written("", 24)), "", 0},
        {"blank", old.file, {"-f", "-b"}, "", rewritten(old, fx::Bytes(24, 0)), "", 0},
        {"blank, then text", old.file, {"-f", "-b", "-w", "hi"}, "",
         rewritten(old, written("hi", 24)), "", 0},
        {"text, then blank", old.file, {"-f", "-w", "hi", "-b"}, "",
         rewritten(old, written("hi", 24)), "", 0},
        {"verbose writes print nothing", old.file, {"-v", "-f", "-w", "hi"}, "",
         rewritten(old, written("hi", 24)), "", 0},
        {"big-endian data", big.file, {"-f", "-w", "hello"}, "",
         rewritten(big, written("hello", 24)), "", 0},
    });
}

TEST(ShotnoteWrite, Questions) {
    const Pic old = pic(ascii("old words", 24));
    const fx::Bytes hi = rewritten(old, written("hi", 24));
    const std::string ask = "overwrite comment in @F? (y/n [n]) ";
    const std::string no = ask + "not overwritten\n";
    const Pic unicode = pic(commentvalue(kUnicode, "", 24));
    const Pic jis = pic(commentvalue(kJis, "\x1b$B", 24));
    const Pic unlisted = pic(commentvalue(kUnlisted, "IJ", 24));
    const Pic undefined = pic(commentvalue(kUndefined, "", 24));
    const Pic blank = pic(ascii("", 24));
    runwrites({
        {"answer y", old.file, {"-w", "hi"}, "y\n", hi, ask, 0},
        {"answer Yes", old.file, {"-w", "hi"}, "Yes\n", hi, ask, 0},
        {"answer n", old.file, {"-w", "hi"}, "n\n", old.file, no, 1},
        {"empty answer", old.file, {"-w", "hi"}, "\n", old.file, no, 1},
        {"answer after a blank", old.file, {"-w", "hi"}, " y\n", old.file, no, 1},
        {"no answer at all", old.file, {"-w", "hi"}, "", old.file, no, 1},
        {"blanking asks too", old.file, {"-b"}, "n\n", old.file, no, 1},
        {"-n", old.file, {"-n", "-w", "hi"}, "y\n", old.file, "", 1},
        {"-n, blanking", old.file, {"-n", "-b"}, "y\n", old.file, "", 1},
        {"-n then -f", old.file, {"-n", "-f", "-w", "hi"}, "", hi, "", 0},
        {"-f then -n", old.file, {"-f", "-n", "-w", "hi"}, "y\n", old.file, "", 1},
        {"-n then -i", old.file, {"-n", "-i", "-w", "hi"}, "y\n", old.file, "", 1},
        {"-f then -i", old.file, {"-f", "-i", "-w", "hi"}, "y\n", hi, ask, 0},
        {"-i then -f", old.file, {"-i", "-f", "-w", "hi"}, "", hi, "", 0},
        {"unicode comment", unicode.file, {"-w", "hi"}, "y\n", rewritten(unicode, written("hi", 24)),
         "overwrite UNICODE comment in @F? (y/n [n]) ", 0},
        {"jis comment declined", jis.file, {"-w", "hi"}, "n\n", jis.file,
         "overwrite JIS comment in @F? (y/n [n]) not overwritten\n", 1},
        {"jis comment under -n", jis.file, {"-n", "-w", "hi"}, "", jis.file, "", 1},
        {"unlisted code shown in 8 bytes", unlisted.file, {"-b"}, "y\n",
         rewritten(unlisted, fx::Bytes(24, 0)), "overwrite ABCDEFGH comment in @F? (y/n [n]) ", 0},
        {"undefined code taken under -n", undefined.file, {"-n", "-w", "hi"}, "",
         rewritten(undefined, written("hi", 24)), "", 0},
        {"empty ascii taken under -n", blank.file, {"-n", "-w", "hi"}, "",
         rewritten(blank, written("hi", 24)), "", 0},
    });
}

// A JPEG without a comment field, or without Exif data, is given one: see
// ShotnoteAdd.
TEST(ShotnoteWrite, RefusedWritesLeaveTheFile) {
    const fx::Bytes codeonly = picture(kAscii);
    const fx::Bytes inentry = picture({'A', 'S', 'C', 'I'});
    const fx::Bytes outside = fx::jpeg(badrangetiff(false));
    const fx::Bytes straddle = fx::jpeg(badrangetiff(true));
    const fx::Bytes noprops = fx::jpeg({fx::app1(emptyexif())});
    const fx::Bytes cut = truncated(picture(ascii("hello", 24)), fx::kFirstPayload + 20);
    const std::string range = "@F: comment value out of range\n";
    runwrites({
        {"nothing to blank", fx::jpeg(nocommenttiff()), {"-f", "-b"}, "", fx::jpeg(nocommenttiff()),
         "@F: comment not available\n", 1},
        {"value of 8 bytes", codeonly, {"-f", "-w", "hi"}, "", codeonly, "@F: comment size zero\n", 1},
        {"value held in the entry", inentry, {"-f", "-b"}, "", inentry, "@F: comment size zero\n", 1},
        {"value beyond the data", outside, {"-f", "-w", "hi"}, "", outside, range, 1},
        {"value running past the end", straddle, {"-f", "-b"}, "", straddle, range, 1},
        // An empty field would have no room for a later text.
        {"no empty comment added", fx::jpeg(nocommenttiff()), {"-f", "-w", ""}, "",
         fx::jpeg(nocommenttiff()), "@F: comment not available\n", 1},
        {"no empty Exif data added", fx::jpeg({fx::app1(kXmp)}), {"-f", "-w", ""}, "",
         fx::jpeg({fx::app1(kXmp)}), "@F: couldn't find Exif data\n", 1},
        {"nothing to blank without Exif data", fx::jpeg({fx::app1(kXmp)}), {"-f", "-b"}, "",
         fx::jpeg({fx::app1(kXmp)}), "@F: couldn't find Exif data\n", 1},
        {"Exif without properties", noprops, {"-f", "-w", "hi"}, "", noprops,
         "@F: couldn't find Exif properties\n", 1},
        {"payload cut short", cut, {"-f", "-w", "hi"}, "", cut,
         "@F: error reading JPEG (length mismatch)\n", 1},
    });
}

TEST(ShotnoteWrite, SegmentsAroundTheComment) {
    const fx::Tiff first = commenttiff(ascii("one", 24));
    const fx::Tiff second = commenttiff(ascii("two", 40), true);
    const fx::Bytes exif1 = fx::exif(first);
    const fx::Bytes exif2 = fx::exif(second);
    const fx::Bytes app2(300, 0xAB);

    const fx::Bytes withxmp = fx::jpeg({fx::app1(exif1), fx::app1(kXmp)});
    const fx::Bytes afterapp2 = fx::jpeg({fx::app2(app2), fx::app1(exif1)});
    const uint32_t app2shift = static_cast<uint32_t>(app2.size()) + 4;
    // The second segment is found only when the stream went back to where
    // the scan stood after the first write.
    const fx::Bytes twoexif = fx::jpeg({fx::app1(exif1), fx::app1(exif2)});
    const uint32_t pos1 = fx::kFirstTiff + first.valueoffset(1, 0x9286);
    const uint32_t pos2 = fx::kFirstPayload + static_cast<uint32_t>(exif1.size()) + 4 + 6 +
                          second.valueoffset(1, 0x9286);
    runwrites({
        {"Exif, then XMP", withxmp, {"-f", "-w", "hi"}, "", patched(withxmp, pos1, written("hi", 24)),
         "", 0},
        {"after an APP2 segment", afterapp2, {"-f", "-w", "hi"}, "",
         patched(afterapp2, pos1 + app2shift, written("hi", 24)), "", 0},
        {"two Exif segments", twoexif, {"-f", "-w", "hi"}, "",
         patched(patched(twoexif, pos1, written("hi", 24)), pos2, written("hi", 40)), "", 0},
        {"two Exif segments, one answer each", twoexif, {"-w", "hi"}, "n\ny\n",
         patched(twoexif, pos2, written("hi", 40)),
         "overwrite comment in @F? (y/n [n]) not overwritten\n"
         "overwrite comment in @F? (y/n [n]) ",
         0},
    });
}

TEST(ShotnoteWrite, SeveralFiles) {
    fx::TempDir dir;
    const Pic a = pic(ascii("first", 24));
    const Pic b = pic(ascii("second", 32), true);
    const std::string fa = dir.write("a.jpg", a.file);
    const std::string fb = dir.write("b.jpg", b.file);
    const std::string absent = dir.path() + "/absent.jpg";

    // One answer line per question; the rest of a line is no answer.
    fx::RunResult r = fx::run(kNote, {"-w", "new", fa, fb}, "yes please\nnope\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "overwrite comment in " + fa + "? (y/n [n]) overwrite comment in " + fb +
                         "? (y/n [n]) not overwritten\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fx::readfile(fa), rewritten(a, written("new", 24)));
    EXPECT_EQ(fx::readfile(fb), b.file);

    r = fx::run(kNote, {"-f", "-b", absent, fb});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kNote + ": No such file or directory (" + absent + ")\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fx::readfile(fb), rewritten(b, fx::Bytes(32, 0)));
    EXPECT_FALSE(std::filesystem::exists(absent));

    // A foreign comment among several files is no failure in write mode either.
    r = fx::run(kNote, {"-f", "-w", "x", fa, fb});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fx::readfile(fa), rewritten(a, written("x", 24)));
    EXPECT_EQ(fx::readfile(fb), rewritten(b, written("x", 32)));
}

// ---------------------------------------------------------------------------
// Set, show, blank, show.

TEST(ShotnoteRoundTrip, SetShowBlankShow) {
    fx::TempDir dir;
    const Pic p = pic(ascii("", 264));
    const std::string file = dir.write("pic.jpg", p.file);
    struct Step {
        std::vector<std::string> opts;
        std::string out;
        int status;
        fx::Bytes after;
    };
    const std::vector<Step> steps = {
        {{"-w", "hello"}, "", 0, rewritten(p, written("hello", 264))},
        {{}, "hello\n", 0, rewritten(p, written("hello", 264))},
        {{"-v"}, "Supported Length: 256\nType: ASCII\nLength: 5\nComment: hello\n", 0,
         rewritten(p, written("hello", 264))},
        {{"-f", "-b"}, "", 0, rewritten(p, fx::Bytes(264, 0))},
        {{}, "\n", 2, rewritten(p, fx::Bytes(264, 0))},
        {{"-v"}, "Supported Length: 256\nLength: 0\nComment: \n", 2, rewritten(p, fx::Bytes(264, 0))},
        {{"-n", "-w", "again"}, "", 0, rewritten(p, written("again", 264))},
        {{}, "again\n", 0, rewritten(p, written("again", 264))},
        {{"-f", "-w", ""}, "", 0, rewritten(p, written("", 264))},
        {{}, "\n", 2, rewritten(p, written("", 264))},
    };
    int n = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        fx::RunResult r = fx::run(kNote, withfile(s.opts, file));
        EXPECT_EQ(r.out, s.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, s.status);
        EXPECT_EQ(fx::readfile(file), s.after);
    }
}

// ---------------------------------------------------------------------------
// UNICODE comments.

// 16-bit units in one byte order.
fx::Bytes units(const std::vector<uint16_t> &u, bool big) {
    fx::Bytes b;
    for (uint16_t x : u) {
        b.push_back(static_cast<uint8_t>(big ? x >> 8 : x));
        b.push_back(static_cast<uint8_t>(big ? x : x >> 8));
    }
    return b;
}

fx::Bytes unicodevalue(const fx::Bytes &body) {
    fx::Bytes v = kUnicode;
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

const std::string kUtf8 = "LANG=C.UTF-8";

TEST(ShotnoteUnicode, ShownAsText) {
    struct Case {
        const char *name;
        bool big;
        fx::Bytes body;
        std::vector<std::string> opts, env;
        std::string out;
        int status;
    };
    const std::vector<uint16_t> hi = {'H', 'i', ' ', ' '};
    const std::vector<Case> cases = {
        {"little-endian", false, units(hi, false), {}, {}, "Hi\n", 0},
        {"big-endian", true, units(hi, true), {}, {}, "Hi\n", 0},
        {"mark of big-endian text in a little-endian block", false, units({0xFEFF, 'H', 'i'}, true),
         {}, {}, "Hi\n", 0},
        {"mark of little-endian text in a big-endian block", true, units({0xFEFF, 'H', 'i'}, false),
         {}, {}, "Hi\n", 0},
        {"up to the first NUL", false, units({'a', 0, 'b'}, false), {}, {}, "a\n", 0},
        {"trailing blanks of every kind cut", true, units({'a', ' ', '\t', '\n', ' '}, true), {}, {},
         "a\n", 0},
        {"Latin-1 in the C locale", false, units({'R', 0xF4, 'm', 'e'}, false), {}, {}, "R\xF4me\n", 0},
        {"UTF-8 in a UTF-8 locale", false, units({'R', 0xF4, 'm', 'e'}, false), {}, {kUtf8},
         "R\xC3\xB4me\n", 0},
        {"a surrogate pair is one character", true, units({0xD834, 0xDD1E, '!'}, true), {}, {kUtf8},
         "\xF0\x9D\x84\x9E!\n", 0},
        {"outside Latin-1 in the C locale", true, units({0xD834, 0xDD1E, 0x263A, '!'}, true), {}, {},
         "??!\n", 0},
        {"a lone surrogate reads U+FFFD", false, units({0xDC00, 'a', 0xD800}, false), {}, {kUtf8},
         "\xEF\xBF\xBD" "a\xEF\xBF\xBD\n", 0},
        {"only blanks", false, units({' ', ' '}, false), {}, {}, "\n", 2},
        {"nothing after the code", false, {}, {}, {}, "\n", 2},
        {"verbose: the length in characters", true, units({0xE9, 0xD834, 0xDD1E, 'x'}, true), {"-v"},
         {kUtf8}, "Supported Length: 8\nType: UNICODE\nLength: 3\nComment: \xC3\xA9\xF0\x9D\x84\x9Ex\n",
         0},
        {"verbose, empty", false, units({' '}, false), {"-v"}, {},
         "Supported Length: 2\nType: UNICODE\nLength: 0\nComment: \n", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::TempDir dir;
        const fx::Bytes file = picture(unicodevalue(c.body), c.big);
        const std::string path = dir.write("pic.jpg", file);
        fx::RunResult r = fx::run(kNote, withfile(c.opts, path), "", c.env);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(fx::readfile(path), file);
    }
}

// shotinfo shows a decoded comment where it shows an ASCII one: at the
// image level, or verbose when it is empty.
TEST(ShotnoteUnicode, ShotinfoShowsTheText) {
    fx::TempDir dir;
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        const std::string text = dir.write("t.jpg", picture(unicodevalue(units({'H', 0xE9}, big)), big));
        fx::RunResult r = fx::run(SHOTINFO_BIN, {"-i", text}, "", {kUtf8});
        EXPECT_NE(r.out.find("\nComment: H\xC3\xA9\n"), std::string::npos) << r.out;
        const std::string blank = dir.write("b.jpg", picture(unicodevalue(units({' '}, big)), big));
        EXPECT_EQ(fx::run(SHOTINFO_BIN, {"-i", blank}).out.find("Comment:"), std::string::npos);
        EXPECT_NE(fx::run(SHOTINFO_BIN, {"-v", blank}).out.find("\nComment: \n"), std::string::npos);
    }
}

// Non-ASCII text goes into a comment field as UNICODE, cut at a character
// boundary and padded with blank units; a field too small for one UTF-16
// character takes ASCII-coded UTF-8, cut at a character boundary too.
TEST(ShotnoteUnicode, WritingNonAsciiText) {
    struct Case {
        const char *name;
        bool big;
        size_t count;
        std::string text;
        fx::Bytes value;
        bool cut;
    };
    const std::string rome = "R\xC3\xB4me";  // UTF-8
    const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E
    auto ascii8 = [](const std::string &text, size_t count) { return ascii(text, count); };
    auto uni = [](const fx::Bytes &body, size_t count, uint8_t fill) {
        fx::Bytes v = unicodevalue(body);
        v.resize(count, fill);
        return v;
    };
    const std::vector<Case> cases = {
        {"UTF-8 text, little-endian", false, 24, rome,
         unicodevalue(units({'R', 0xF4, 'm', 'e', ' ', ' ', ' ', ' '}, false)), false},
        {"UTF-8 text, big-endian", true, 24, rome,
         unicodevalue(units({'R', 0xF4, 'm', 'e', ' ', ' ', ' ', ' '}, true)), false},
        {"ISO 8859-1 text", false, 24, "R\xF4me",
         unicodevalue(units({'R', 0xF4, 'm', 'e', ' ', ' ', ' ', ' '}, false)), false},
        {"a surrogate pair", true, 16, clef + "a", unicodevalue(units({0xD834, 0xDD1E, 'a', ' '}, true)),
         false},
        {"odd room: a NUL byte last", false, 15, "\xC3\xA9",
         uni(units({0xE9, ' ', ' '}, false), 15, 0), false},
        {"cut before a pair that does not fit", false, 16, "abc" + clef,
         unicodevalue(units({'a', 'b', 'c', ' '}, false)), true},
        {"cut at the room's end", true, 12, "\xC3\xA9\xC3\xA9\xC3\xA9",
         unicodevalue(units({0xE9, 0xE9}, true)), true},
        {"room for no UTF-16 character: UTF-8 not split", false, 9, "\xC3\xA9" "a", ascii8("", 9), true},
        {"room for no UTF-16 character: whole UTF-8 characters", false, 9, "a\xC3\xA9",
         ascii8("a", 9), true},
        {"room for a UTF-8 character but not its pair", true, 11, clef, ascii8("", 11), true},
        {"pure ASCII stays ASCII", true, 16, "abc", ascii8("abc", 16), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::TempDir dir;
        const Pic p = pic(ascii("", c.count), c.big);
        const std::string path = dir.write("pic.jpg", p.file);
        fx::RunResult r = fx::run(kNote, {"-w", c.text, path});
        EXPECT_EQ(r.err, c.cut ? path + ": truncating comment to fit\n" : "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(fx::readfile(path), rewritten(p, c.value));
    }
    // Written and read back.
    fx::TempDir dir;
    const std::string path = dir.write("pic.jpg", picture(ascii("", 40), true));
    ASSERT_EQ(fx::run(kNote, {"-w", rome + " " + clef, path}).status, 0);
    fx::RunResult r = fx::run(kNote, {path}, "", {kUtf8});
    EXPECT_EQ(r.out, rome + " " + clef + "\n");
    EXPECT_EQ(r.status, 0);
}

// ---------------------------------------------------------------------------
// Adding a comment field to a JPEG.

const std::string kTrip = "Trip to Rome";
const fx::Bytes kTripValue = [] {
    fx::Bytes v = kAscii;
    v.insert(v.end(), kTrip.begin(), kTrip.end());
    return v;
}();

fx::Bytes concat(std::initializer_list<fx::Bytes> parts) {
    fx::Bytes out;
    for (const fx::Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

fx::Bytes exifid() { return {'E', 'x', 'i', 'f', 0, 0}; }

// Where two files first differ, for failure messages.
std::string firstdifference(const fx::Bytes &a, const fx::Bytes &b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(i);
}

// The 12 bytes of an entry as built.
fx::Bytes entryof(const fx::Tiff &t, const fx::Bytes &tiff, int ifd, uint16_t tag) {
    const uint32_t at = t.entryoffset(ifd, tag);
    return fx::Bytes(tiff.begin() + at, tiff.begin() + at + 12);
}

fx::Bytes newentry(const fx::Tiff &t, uint16_t tag, uint16_t type, uint32_t count, uint32_t field) {
    return concat({t.u16(tag), t.u16(type), t.u32(count), t.u32(field)});
}

void put4(const fx::Tiff &t, fx::Bytes &b, uint32_t at, uint32_t v) {
    const fx::Bytes n = t.u32(v);
    std::copy(n.begin(), n.end(), b.begin() + at);
}

// The TIFF data with a comment added to its Exif IFD (IFD 1), whose
// entries are, in file order, `before` ahead of the comment's place in tag
// order and `after` behind it: the IFD copied at the end (after a pad byte
// to an even offset), the value after it, the pointer in IFD 0 changed.
fx::Bytes grownexififd(const fx::Tiff &t, fx::Bytes tiff, const std::vector<uint16_t> &before,
                       const std::vector<uint16_t> &after, const fx::Bytes &value) {
    const fx::Bytes built = t.build();
    if (tiff.size() % 2) tiff.push_back(0);
    const uint32_t at = static_cast<uint32_t>(tiff.size());
    const uint32_t n = static_cast<uint32_t>(before.size() + after.size() + 1);
    put4(t, tiff, t.valueoffset(0, 0x8769), at);
    fx::Bytes out = concat({tiff, t.u16(n)});
    for (uint16_t tag : before) out = concat({out, entryof(t, built, 1, tag)});
    out = concat({out, newentry(t, 0x9286, 7, static_cast<uint32_t>(value.size()), at + 2 + 12 * n + 4)});
    for (uint16_t tag : after) out = concat({out, entryof(t, built, 1, tag)});
    return concat({out, t.u32(0), value});
}

// The TIFF data with IFD 0 (whose tags are `before` and `after` the Exif
// IFD pointer's, and whose link to IFD 1 is `link`) moved to the end with
// a pointer to a new Exif IFD holding only the comment.
fx::Bytes grownifd0(const fx::Tiff &t, fx::Bytes tiff, const std::vector<uint16_t> &before,
                    const std::vector<uint16_t> &after, uint32_t link, const fx::Bytes &value) {
    const fx::Bytes built = t.build();
    if (tiff.size() % 2) tiff.push_back(0);
    const uint32_t at = static_cast<uint32_t>(tiff.size());
    const uint32_t n = static_cast<uint32_t>(before.size() + after.size() + 1);
    const uint32_t exifat = at + 2 + 12 * n + 4;
    put4(t, tiff, 4, at);
    fx::Bytes out = concat({tiff, t.u16(n)});
    for (uint16_t tag : before) out = concat({out, entryof(t, built, 0, tag)});
    out = concat({out, newentry(t, 0x8769, 4, 1, exifat)});
    for (uint16_t tag : after) out = concat({out, entryof(t, built, 0, tag)});
    out = concat({out, t.u32(link), t.u16(1),
                  newentry(t, 0x9286, 7, static_cast<uint32_t>(value.size()), exifat + 18), t.u32(0),
                  value});
    return out;
}

// The new Exif segment of a picture that had none: big-endian, IFD 0 with
// the pointer alone, the Exif IFD with the comment alone.
fx::Bytes newexif(const fx::Bytes &value) {
    const fx::Tiff t(true);
    return concat({exifid(), {'M', 'M', 0, 42}, t.u32(8), t.u16(1), newentry(t, 0x8769, 4, 1, 26),
                   t.u32(0), t.u16(1), newentry(t, 0x9286, 7, static_cast<uint32_t>(value.size()), 44),
                   t.u32(0), value});
}

// IFD 0, an Exif IFD with entries on both sides of the comment's tag and a
// maker note whose values lie at offsets from the TIFF header.
fx::Tiff exififdtiff(bool big) {
    fx::Note note(big);
    note.ascii(0, 0x0006, "IMG:PowerShot JPEG");
    note.longs(0, 0x0008, {1000123});
    fx::Tiff t = fx::makerpicture(big, "Canon", "Canon PowerShot S40", note);
    t.ascii(1, 0x9003, "2005:01:02 03:04:05");
    t.shorts(1, 0xA001, {1});
    return t;
}

// IFD 0 without an Exif IFD, linked to an IFD 1 with a thumbnail.
fx::Tiff thumbtiff(bool big, uint32_t thumbat) {
    fx::Tiff t(big);
    int ifd1 = t.addifd();
    t.next(0, ifd1);
    t.ascii(0, 0x010F, "Shotmaker");
    t.shorts(0, 0x0112, {1});
    t.bytes(0, 0x9C9B, {'x', 0});
    t.shorts(ifd1, 0x0103, {6});
    t.longs(ifd1, 0x0201, {thumbat});
    t.longs(ifd1, 0x0202, {24});
    t.undefined(ifd1, 0xC000, fx::Bytes(24, 0xA7));
    return t;
}

fx::Tiff thumbtiff(bool big) {
    const uint32_t at = thumbtiff(big, 0).valueoffset(1, 0xC000);
    return thumbtiff(big, at);
}

const fx::Bytes kJfif = {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0};
const fx::Bytes kJfxx = {'J', 'F', 'X', 'X', 0, 0x13};

TEST(ShotnoteAdd, ExactBytes) {
    struct Case {
        std::string name;
        fx::Bytes file;
        std::string text;
        fx::Bytes expect;
    };
    std::vector<Case> cases;
    for (bool big : {false, true}) {
        const std::string order = big ? ", big-endian" : ", little-endian";
        const fx::Tiff e = exififdtiff(big);
        const fx::Bytes et = e.build();
        cases.push_back({"Exif IFD" + order, fx::jpeg(e), kTrip,
                         fx::jpeg({fx::app1(concat({exifid(), grownexififd(e, et, {0x927C, 0x9003},
                                                                          {0xA001}, kTripValue)}))})});
        // A TIFF part of odd length gets a pad byte before the new IFD.
        const fx::Bytes odd = concat({et, {0x5A}});
        cases.push_back({"odd length" + order, fx::jpeg({fx::app1(concat({exifid(), odd}))}), kTrip,
                         fx::jpeg({fx::app1(concat({exifid(), grownexififd(e, odd, {0x927C, 0x9003},
                                                                          {0xA001}, kTripValue)}))})});
        const fx::Tiff th = thumbtiff(big);
        const fx::Bytes tt = th.build();
        cases.push_back({"no Exif IFD" + order, fx::jpeg(th), kTrip,
                         fx::jpeg({fx::app1(concat({exifid(), grownifd0(th, tt, {0x010F, 0x0112}, {0x9C9B},
                                                                       th.ifdoffset(1), kTripValue)}))})});
        // "é" and U+1D11E, as UTF-16 in the block's order, not padded.
        const fx::Bytes uni = unicodevalue(units({0xE9, ' ', 0xD834, 0xDD1E}, big));
        cases.push_back({"non-ASCII text" + order, fx::jpeg(e), "\xC3\xA9 \xF0\x9D\x84\x9E",
                         fx::jpeg({fx::app1(concat({exifid(), grownexififd(e, et, {0x927C, 0x9003},
                                                                          {0xA001}, uni)}))})});
    }
    const fx::Bytes plain = fx::jpeg(std::vector<fx::Segment>{});
    cases.push_back({"no Exif segment", plain, kTrip, fx::jpeg({fx::app1(newexif(kTripValue))})});
    cases.push_back({"after the JFIF segments", fx::jpeg({{0xE0, kJfif}, {0xE0, kJfxx}, fx::app2({1, 2})}),
                     kTrip,
                     fx::jpeg({{0xE0, kJfif}, {0xE0, kJfxx}, fx::app1(newexif(kTripValue)), fx::app2({1, 2})})});
    cases.push_back({"before an XMP segment", fx::jpeg({fx::app1(kXmp)}), kTrip,
                     fx::jpeg({fx::app1(newexif(kTripValue)), fx::app1(kXmp)})});
    cases.push_back({"non-ASCII text, no Exif segment", plain, "\xF4",
                     fx::jpeg({fx::app1(newexif(unicodevalue(units({0xF4}, true))))})});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::TempDir dir;
        const std::string path = dir.write("pic.jpg", c.file);
        fx::RunResult r = fx::run(kNote, {"-f", "-w", c.text, path});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        const fx::Bytes after = fx::readfile(path);
        EXPECT_EQ(after, c.expect) << firstdifference(after, c.expect);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
}

// shotinfo's whole listing, the comment's and the Exif IFD pointer's lines
// left out; the comment lines in `comments`.
std::vector<std::string> otherlines(const std::string &path, std::vector<std::string> &comments,
                                    std::string *err = nullptr) {
    fx::RunResult r = fx::run(SHOTINFO_BIN, {"-a", "-u", path});
    if (err) *err = r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("Comment: ", 0) == 0)
            comments.push_back(l);
        else if (l.rfind("Exif IFD Pointer: ", 0) != 0)
            lines.push_back(l);
    }
    return lines;
}

// Adds a comment to a copy of the picture; the comment then shows in both
// programs, and every other property shotinfo lists is as it was, maker
// notes included, with the same warnings.  With `refusable`, a picture
// may be refused as damaged (or broken), and is then left as it was.
void expectaddkeepsthelisting(const fx::Bytes &original, const std::string &folder,
                              bool refusable = false) {
    const std::string path = folder + "/copy.jpg";
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char *>(original.data()), static_cast<std::streamsize>(original.size()));
    }
    std::vector<std::string> before, after;
    std::string errbefore, errafter;
    const std::vector<std::string> lines = otherlines(path, before, &errbefore);
    fx::RunResult r = fx::run(kNote, {"-f", "-w", kTrip, path});
    if (refusable && r.status == 1) {
        EXPECT_TRUE(r.err.find(": damaged Exif data (") != std::string::npos ||
                    r.err.find(": invalid JPEG format\n") != std::string::npos)
            << r.err;
        EXPECT_EQ(fx::readfile(path), original);
        return;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fx::run(kNote, {path}).out, kTrip + "\n");
    EXPECT_EQ(otherlines(path, after, &errafter), lines);
    EXPECT_EQ(errafter, errbefore);
    EXPECT_EQ(before, std::vector<std::string>{});
    EXPECT_EQ(after, std::vector<std::string>{"Comment: " + kTrip});
}

TEST(ShotnoteAdd, EveryOtherPropertyStays) {
    fx::TempDir dir;
    int added = 0;
    // Every seed picture without a comment: each maker note's layout, in
    // both byte orders.
    for (const fx::Seed &s : fx::pictures()) {
        const std::string probe = dir.write("probe.jpg", s.bytes);
        if (fx::run(kNote, {probe}).err != probe + ": comment not available\n") continue;
        SCOPED_TRACE(s.name);
        expectaddkeepsthelisting(s.bytes, dir.path());
        added++;
    }
    EXPECT_GT(added, 20);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "thumbnail, MM" : "thumbnail, II");
        const fx::Tiff t = thumbtiff(big);
        expectaddkeepsthelisting(fx::jpeg(t), dir.path());
        // The thumbnail is where IFD 1 says.
        const fx::Bytes after = fx::readfile(dir.path() + "/copy.jpg");
        const fx::Bytes thumb(24, 0xA7);
        EXPECT_TRUE(std::equal(thumb.begin(), thumb.end(),
                               after.begin() + fx::kFirstTiff + t.valueoffset(1, 0xC000)));
        expectaddkeepsthelisting(fx::jpeg(exififdtiff(big)), dir.path());
    }
}

TEST(ShotnoteAdd, Questions) {
    const fx::Bytes none = fx::jpeg(nocommenttiff());
    const fx::Bytes plain = fx::jpeg(std::vector<fx::Segment>{});
    const std::string ask = "add comment to @F? (y/n [n]) ";
    struct Case {
        const char *name;
        fx::Bytes file;
        std::vector<std::string> opts;
        std::string input, err;
        bool added;
    };
    const std::vector<Case> cases = {
        {"answer y", none, {"-w", "hi"}, "y\n", ask, true},
        {"answer n", none, {"-w", "hi"}, "n\n", ask + "not added\n", false},
        {"no answer", none, {"-w", "hi"}, "", ask + "not added\n", false},
        {"-n", none, {"-n", "-w", "hi"}, "y\n", "", false},
        {"-f", none, {"-f", "-w", "hi"}, "", "", true},
        {"no Exif segment, answer y", plain, {"-w", "hi"}, "y\n", ask, true},
        {"no Exif segment, answer n", plain, {"-w", "hi"}, "n\n", ask + "not added\n", false},
        {"blanking first", none, {"-f", "-b", "-w", "hi"}, "", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::TempDir dir;
        const std::string path = dir.write("pic.jpg", c.file);
        fx::RunResult r = fx::run(kNote, withfile(c.opts, path), c.input);
        EXPECT_EQ(r.err, expand(c.err, path));
        EXPECT_EQ(r.status, c.added ? 0 : 1);
        if (c.added)
            EXPECT_EQ(fx::run(kNote, {path}).out, "hi\n");
        else
            EXPECT_EQ(fx::readfile(path), c.file);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
}

// Only a JPEG is given a comment field, and only when its Exif data is in
// one segment: otherwise the comment is only written in place.
TEST(ShotnoteAdd, WhereNoFieldIsAdded) {
    const fx::Bytes none = fx::exif(nocommenttiff());
    const fx::Bytes hello = fx::exif(commenttiff(ascii("hello", 24)));
    const std::string missing = "@F: comment not available\n";
    const fx::Bytes twonone = fx::jpeg({fx::app1(none), fx::app1(none)});
    const fx::Bytes thenhello = fx::jpeg({fx::app1(none), fx::app1(hello)});
    // The comment of the second segment, file position of its value.
    const uint32_t pos = fx::kFirstPayload + static_cast<uint32_t>(none.size()) + 4 + 6 +
                         commenttiff(ascii("hello", 24)).valueoffset(1, 0x9286);
    runwrites({
        {"TIFF file", fx::tifffile(nocommenttiff()), {"-f", "-w", "hi"}, "", fx::tifffile(nocommenttiff()),
         missing, 1},
        {"RAF, which holds a JPEG", fx::raffile(nocommenttiff()), {"-f", "-w", "hi"}, "",
         fx::raffile(nocommenttiff()), missing, 1},
        {"two Exif segments without a comment", twonone, {"-f", "-w", "hi"}, "", twonone,
         missing + missing, 1},
        {"a segment without a comment, then one with", thenhello, {"-f", "-w", "hi"}, "",
         patched(thenhello, pos, written("hi", 24)), missing, 0},
    });
}

// A picture whose Exif IFD pointer leads to the given field.
fx::Tiff pointertiff(uint32_t field) {
    fx::Tiff t;
    t.ascii(0, 0x010F, "Shotmaker");
    t.rawentry(0, 0x8769, 4, 1, field);
    return t;
}

TEST(ShotnoteAdd, RefusedPicturesStayAsTheyWere) {
    const std::string damaged = "@F: damaged Exif data (";
    const std::string notadded = "); comment not added\n";
    const uint32_t plainlength = static_cast<uint32_t>(pointertiff(0).build().size());

    fx::Tiff loop;
    int ifd1 = loop.addifd();
    loop.ascii(0, 0x010F, "Shotmaker");
    loop.next(0, ifd1).next(ifd1, 0);
    loop.shorts(ifd1, 0x0103, {6});

    auto sharing = [](uint32_t field) {
        fx::Tiff t = nocommenttiff();
        t.rawentry(0, 0x8825, 4, 1, field);
        return t;
    };
    const fx::Tiff shared = sharing(sharing(0).ifdoffset(1));

    fx::Tiff pastend;
    pastend.ascii(0, 0x010F, "Shotmaker");
    pastend.rawentry(0, 0x0110, 2, 40, static_cast<uint32_t>(pastend.build().size()) - 8);

    fx::Tiff header;
    header.ascii(0, 0x010F, "Shotmaker");
    header.rawentry(0, 0x011A, 5, 1, 0);  // a rational in the TIFF header

    fx::Tiff wrongtype;
    wrongtype.ascii(0, 0x010F, "Shotmaker");
    wrongtype.rawentry(0, 0x8769, 3, 1, 8);

    fx::Tiff big = nocommenttiff();
    big.undefined(1, 0xC000, fx::Bytes(65440, 0));

    struct Case {
        const char *name;
        fx::Bytes file;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"IFD chain that loops", fx::jpeg(loop), damaged + "IFD loop" + notadded},
        {"Exif IFD pointer outside the data", fx::jpeg(pointertiff(0x00FFFFF0)),
         damaged + "Exif IFD pointer outside the data" + notadded},
        {"Exif IFD that does not fit", fx::jpeg(pointertiff(plainlength - 4)),
         damaged + "Exif IFD does not fit" + notadded},
        {"Exif IFD also the GPS IFD", fx::jpeg(shared), damaged + "Exif IFD pointed at more than once" + notadded},
        {"Exif IFD pointer of type SHORT", fx::jpeg(wrongtype),
         damaged + "Exif IFD pointer of another type" + notadded},
        {"value running past the end", fx::jpeg(pastend),
         damaged + "value or IFD past the end of the data" + notadded},
        {"value inside the TIFF header", fx::jpeg(header), damaged + "TIFF header inside a value" + notadded},
        {"Exif data too large", fx::jpeg(big), "@F: Exif data too large to add a comment\n"},
        {"new Exif data too large", fx::jpeg(std::vector<fx::Segment>{}),
         "@F: Exif data too large to add a comment\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::TempDir dir;
        const std::string path = dir.write("pic.jpg", c.file);
        const std::string text = std::string(c.name) == "new Exif data too large" ? std::string(65500, 'x') : "hi";
        fx::RunResult r = fx::run(kNote, {"-f", "-w", text, path});
        EXPECT_EQ(r.out, "");
        // Warnings of the parse come first; the refusal ends the messages.
        ASSERT_GE(r.err.size(), expand(c.err, path).size());
        EXPECT_EQ(r.err.substr(r.err.size() - expand(c.err, path).size()), expand(c.err, path));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(fx::readfile(path), c.file);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
}

// ---------------------------------------------------------------------------
// The new file takes the old one's place whole, or not at all.

std::vector<std::string> foldernames(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ShotnoteReplace, LinksAndPermissions) {
    fx::TempDir dir;
    const fx::Bytes none = fx::jpeg(nocommenttiff());
    const std::string target = dir.write("target.jpg", none);
    const std::string link = dir.path() + "/link.jpg";
    ASSERT_EQ(symlink("target.jpg", link.c_str()), 0);
    ASSERT_EQ(chmod(target.c_str(), 0604), 0);

    // A symbolic link is followed: the file it leads to is replaced, with
    // its permission bits.
    fx::RunResult r = fx::run(kNote, {"-f", "-w", "hi", link});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(fx::run(kNote, {target}).out, "hi\n");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(foldernames(dir.path()), (std::vector<std::string>{"link.jpg", "target.jpg"}));

    // A file of several names would be parted from the others.
    const std::string one = dir.write("one.jpg", none);
    const std::string two = dir.path() + "/two.jpg";
    ASSERT_EQ(::link(one.c_str(), two.c_str()), 0);
    r = fx::run(kNote, {"-f", "-w", "hi", two});
    EXPECT_EQ(r.err, two + ": has several links; not rewritten\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fx::readfile(one), none);
}

// A write that fails before the rename leaves the original and no
// temporary file, and the run goes on with the next file.  A file size
// limit makes the temporary file's writes fail, for every user.
TEST(ShotnoteReplace, FailureBeforeTheRename) {
    fx::TempDir dir;
    fx::Tiff large = nocommenttiff();
    large.undefined(1, 0xC000, fx::Bytes(2000, 0x11));
    const fx::Bytes before = fx::jpeg(large);
    const std::string first = dir.write("large.jpg", before);
    const Pic small = pic(ascii("old", 24));
    ASSERT_LT(small.file.size(), 512u);
    const std::string second = dir.write("small.jpg", small.file);
    fx::RunResult r = fx::run("/bin/sh", {"-c", "ulimit -f 1; trap '' XFSZ; exec \"$@\"", "sh", kNote, "-f",
                                          "-w", "new", first, second});
    EXPECT_EQ(r.err, first + ": File too large\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fx::readfile(first), before);
    EXPECT_EQ(fx::readfile(second), rewritten(small, written("new", 24)));
    EXPECT_EQ(foldernames(dir.path()), (std::vector<std::string>{"large.jpg", "small.jpg"}));
}

// A folder the program may not write to takes no temporary file; its
// files keep their in-place writes.
TEST(ShotnoteReplace, FolderWithoutWriteAccess) {
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop the superuser";
    fx::TempDir dir;
    const fx::Bytes none = fx::jpeg(nocommenttiff());
    const std::string path = dir.write("pic.jpg", none);
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    fx::RunResult r = fx::run(kNote, {"-f", "-w", "hi", path});
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(r.err, path + ": Permission denied\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fx::readfile(path), none);
    EXPECT_EQ(foldernames(dir.path()), std::vector<std::string>{"pic.jpg"});
}

// ---------------------------------------------------------------------------
// Real pictures, on temporary copies.

std::vector<std::string> corpusfiles() {
    std::vector<std::string> files;
    std::ifstream manifest(std::string(SHOT_CORPUS_DIR) + "/MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);  // header
    while (std::getline(manifest, line)) {
        std::string path = line.substr(0, line.find('\t'));
        if (!path.empty()) files.push_back(std::string(SHOT_CORPUS_DIR) + "/" + path);
    }
    return files;
}

// Offsets where a fresh "corpus" comment begins in the rewritten file, and
// the end of its filler.
struct Span {
    size_t from, to;
};

std::vector<Span> writtenspans(const fx::Bytes &file) {
    const fx::Bytes head = ascii("corpus", 14);
    std::vector<Span> spans;
    for (auto it = file.begin(); (it = std::search(it, file.end(), head.begin(), head.end())) != file.end();
         ++it) {
        size_t from = static_cast<size_t>(it - file.begin());
        size_t to = from + head.size();
        while (to < file.size() && file[to] == ' ') to++;
        spans.push_back({from, to});
    }
    return spans;
}

TEST(ShotnoteCorpus, RewritesTouchOnlyTheComment) {
    std::vector<std::string> files = corpusfiles();
    if (files.empty()) GTEST_SKIP() << "no picture folder at " << SHOT_CORPUS_DIR;
    fx::TempDir dir;
    int rewrote = 0;
    for (const std::string &src : files) {
        if (!std::filesystem::exists(src)) continue;
        SCOPED_TRACE(src);
        const fx::Bytes original = fx::readfile(src);
        const std::string copy = dir.write("copy.jpg", original);

        fx::RunResult shown = fx::run(kNote, {copy});
        EXPECT_LE(shown.status, 3);
        EXPECT_EQ(fx::readfile(copy), original);
        // Pictures without a comment field are given one: see below.
        if (shown.err.find(copy + ": comment not available\n") != std::string::npos) continue;

        fx::RunResult r = fx::run(kNote, {"-f", "-w", "corpus", copy});
        EXPECT_LE(r.status, 1);
        EXPECT_EQ(r.out, "");
        const fx::Bytes after = fx::readfile(copy);
        ASSERT_EQ(after.size(), original.size());
        std::vector<Span> spans = writtenspans(after);
        for (size_t i = 0; i < after.size(); i++) {
            if (after[i] == original[i]) continue;
            bool inside = std::any_of(spans.begin(), spans.end(),
                                      [&](const Span &s) { return i >= s.from && i < s.to; });
            ASSERT_TRUE(inside) << "byte " << i << " changed outside the comment";
        }
        if (r.status != 0) continue;
        rewrote++;
        ASSERT_EQ(spans.size(), 1u);
        fx::RunResult again = fx::run(kNote, {copy});
        EXPECT_EQ(again.out, "corpus\n");
        EXPECT_EQ(again.status, 0);
    }
    // Most real pictures carry a comment value with room in it.
    EXPECT_GT(rewrote, 40);
}

// Every picture without a comment field is given one, unless its Exif data
// is damaged; both programs then show the comment, and shotinfo lists
// every other property as before.
TEST(ShotnoteCorpus, AddedCommentsKeepEveryOtherProperty) {
    std::vector<std::string> files = corpusfiles();
    if (files.empty()) GTEST_SKIP() << "no picture folder at " << SHOT_CORPUS_DIR;
    fx::TempDir dir;
    int added = 0;
    for (const std::string &src : files) {
        if (!std::filesystem::exists(src)) continue;
        const fx::Bytes original = fx::readfile(src);
        const std::string probe = dir.write("probe.jpg", original);
        if (fx::run(kNote, {probe}).err.find(probe + ": comment not available\n") == std::string::npos)
            continue;
        SCOPED_TRACE(src);
        expectaddkeepsthelisting(original, dir.path(), true);
        if (fx::readfile(dir.path() + "/copy.jpg") != original) added++;
    }
    EXPECT_GT(added, 40);
}

// A named pipe can be read but not rewritten: display works, a refusal that
// needs no seek keeps its own message, and a write that would need one ends
// with the system's error text before anything is written.
TEST(ShotnoteFifo, WritesNeedASeekableFile) {
    fx::TempDir dir;
    const std::string fifo = dir.path() + "/pipe.jpg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string none = dir.write("none.jpg", fx::jpeg(nocommenttiff()));
    const std::string hello = dir.write("hello.jpg", picture(ascii("hello", 24)));
    struct Case {
        const char *what;
        std::string source, opts, err;
        int status;
    } cases[] = {
        {"display", hello, "", "", 0},
        // Adding a comment field reads the file again: a pipe cannot.
        {"no comment field to write", none, "-f -w a", fifo + ": Illegal seek\n", 1},
        {"declined under -n", hello, "-n -w a", "", 1},
        {"write", hello, "-f -w a", kNote + ": Illegal seek\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fx::RunResult r = fx::run("/bin/sh", {"-c", "cat \"$1\" > \"$2\" & \"$3\" $4 \"$2\"; s=$?; wait; exit $s",
                                              "sh", c.source, fifo, kNote, c.opts});
        EXPECT_EQ(r.out, c.status == 0 ? "hello\n" : "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

}  // namespace
