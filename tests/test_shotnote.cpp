// Black-box tests of shotnote: the comment display, in-place writing and
// blanking, the questions, the exit status and every message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "runner.h"

namespace {

// The tests run shotnote as a separate process on files in temporary folders and compare standard
// output, standard error, exit status and, in nearly every group, the file's bytes with exact
// expectations. Test pictures come from a chain of helpers: commentvalue makes the comment's
// bytes, commenttiff puts them in an Exif block, and pic wraps the block in a JPEG and keeps the
// comment's position. Write tests patch the original bytes at that position, so a stray change
// elsewhere shows. Expected messages hold marks such as @P and @F, filled in once the paths are
// known.
const std::string kNote = SHOTNOTE_BIN;

// Byte lists rather than strings, because the NULs belong to the value. A code takes 8 bytes, so a
// comment of 24 bytes has 24 - 8 = 16 left for its text.
const fx::Bytes kAscii = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
const fx::Bytes kJis = {'J', 'I', 'S', 0, 0, 0, 0, 0};
const fx::Bytes kUnicode = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
// Eight zero bytes are also what -b leaves in place of a code, so a blanked comment reads as this
// type.
const fx::Bytes kUndefined(8, 0);
// The name has to be cut at 8 bytes by count: with "IJKL" stored right behind it, the message must
// still end at H.
const fx::Bytes kUnlisted = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};  // no NUL at all

// Compared byte for byte with standard error, so wording, tabs and blank lines must change here
// and in the program together.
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
    "  -s\tSet delimiter to provided string (default: \": \").\n";

// A comment value of count bytes: the code, the text, then the filler.
fx::Bytes commentvalue(const fx::Bytes &code, const std::string &text, size_t count,
                       uint8_t fill = ' ') {
    fx::Bytes v = code;
    v.insert(v.end(), text.begin(), text.end());
    // This pads or cuts to count: "hello" in 24 bytes is 8 + 5 and gains 11 filler bytes, while a
    // text longer than count - 8 would lose its tail.
    v.resize(count, fill);
    return v;
}

// count is the size of the whole value, code included; room for 256 characters takes 264.
fx::Bytes ascii(const std::string &text, size_t count) { return commentvalue(kAscii, text, count); }

// The value written for a text: the ASCII code, the text, blanks.
fx::Bytes written(const std::string &text, size_t count) { return ascii(text, count); }

// IFD 0 and an Exif IFD holding the comment; a value stored after it shows
// any write that runs past the comment.
fx::Tiff commenttiff(const fx::Bytes &comment, bool big = false) {
    fx::Tiff t(big);
    // A new Tiff already has IFD 0, so this returns 1, the index the position lookups pass to
    // valueoffset. A directory added before it would shift that index and break them.
    int exififd = t.addifd();
    t.ascii(0, 0x010F, "Shotmaker");
    t.pointer(0, 0x8769, exififd);
    t.shorts(exififd, 0xA001, {1});
    t.undefined(exififd, 0x9286, comment);
    t.ascii(exififd, 0x9290, "0123456789abcdef");
    return t;
}

// The Exif IFD keeps one ordinary entry, so the block still has properties and the program gets as
// far as "comment not available" instead of stopping at "couldn't find Exif properties".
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
    // The entry claims 64 bytes of type 7, but its value field is whatever the caller gives; no
    // value is laid out for it. That is how the count and the place can contradict the data.
    auto make = [](uint32_t field) {
        fx::Tiff t;
        int exififd = t.addifd();
        t.ascii(0, 0x010F, "Shotmaker");
        t.pointer(0, 0x8769, exififd);
        t.rawentry(exififd, 0x9286, 7, 64, field);
        return t;
    };
    // The field has the same width whatever it holds, so a first build with 0 gives the length of
    // the second one too. Starting at length - 16, the 64-byte value has 16 bytes inside the data
    // and 48 beyond it.
    uint32_t length = static_cast<uint32_t>(make(0).build().size());
    return make(straddle ? length - 16 : 0x00FFFFF0);
}

// A picture with one Exif segment and the file position of its comment.
struct Pic {
    fx::Bytes file;
    // Counts from the start of the file, not from the TIFF header.
    uint32_t pos = 0;
};

Pic pic(const fx::Bytes &comment, bool big = false) {
    fx::Tiff t = commenttiff(comment, big);
    // valueoffset counts from the TIFF header, so the header's own place in the file is added.
    // kFirstTiff fits only when the Exif segment comes first; with another segment in front, the
    // caller has to add that segment's size.
    return {fx::jpeg(t), fx::kFirstTiff + t.valueoffset(1, 0x9286)};
}

fx::Bytes picture(const fx::Bytes &comment, bool big = false) { return pic(comment, big).file; }

fx::Bytes patched(fx::Bytes file, uint32_t pos, const fx::Bytes &value) {
    // The copy does not grow the vector, so pos + value.size() must stay within the file. The file
    // was passed by value, which keeps the caller's original for comparison.
    std::copy(value.begin(), value.end(), file.begin() + pos);
    return file;
}

// The picture after its comment was replaced by value.
fx::Bytes rewritten(const Pic &p, const fx::Bytes &value) { return patched(p.file, p.pos, value); }

const fx::Bytes kXmp = [] {
    // The NUL is added as a single character, since inside the literal it would end the string
    // there and drop what follows.
    std::string s = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta/>";
    return fx::Bytes(s.begin(), s.end());
}();

// An Exif block whose IFD 0 has no entries: no properties at all.
fx::Bytes emptyexif() { return fx::exif(fx::Tiff()); }

fx::Bytes truncated(fx::Bytes file, size_t size) {
    // The headers keep the lengths they declared, so the cut segment promises more bytes than the
    // file holds.
    file.resize(size);
    return file;
}

// Replaces @P by the program's path and @F by the file's.
std::string expand(std::string s, const std::string &file) {
    // Each search starts again at the front, so a path must not contain the mark it replaces, or
    // the loop would not end.
    for (size_t at; (at = s.find("@P")) != std::string::npos;) s.replace(at, 2, kNote);
    for (size_t at; (at = s.find("@F")) != std::string::npos;) s.replace(at, 2, file);
    return s;
}

// The file goes after the options, the order the usage text asks for.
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
    // A picture with a displayable comment, so the failures below can come only from the command
    // line. The check after the loop shows that none of the runs touched it.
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
    // Only this text goes through expand; marks in out would be compared literally.
    std::string err;
    // For a single file: 0 when a text was shown, 1 on failure, 2 when the comment is empty, 3
    // when its type cannot be shown. Scripts can thus tell an empty comment from a missing one.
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

// Plain mode ends its output with a newline even when there is no text. Verbose mode prints only
// the lines it can fill: an unsupported type stops after Type, and a missing comment prints
// nothing. The complaint about an unsupported type appears in plain mode only, as the Type line
// already names it.
TEST(ShotnoteDisplay, OneFile) {
    const fx::Bytes hello = picture(ascii("hello", 264));
    const fx::Bytes blank = picture(ascii("", 24));
    // The explicit length of 4 keeps the NULs; without it the string would end at its first byte
    // and be empty.
    const fx::Bytes unicode = picture(commentvalue(kUnicode, std::string("\0h\0i", 4), 24));
    const fx::Bytes missing = fx::jpeg(nocommenttiff());
    const fx::Bytes outside = fx::jpeg(badrangetiff(false));
    const std::string range = "@F: comment value out of range\n";
    // The limit lies at the 8 bytes of the code. A value of exactly 8 is a valid comment with 0
    // bytes of room and gives status 2, while values of 6 or 4 bytes cannot hold a code and are
    // out of range, status 1.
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
        {"unicode", unicode, {}, "\n", "@P: comment type not supported (UNICODE)\n", 3},
        {"unicode, verbose", unicode, {"-v"}, "Supported Length: 16\nType: UNICODE\n", "", 3},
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

// The scan passes over segments that are not Exif and carries on after an Exif one. Two comments
// are printed back to back with a single newline at the end, "hellosecond", and a later segment
// without properties makes the status 1 although the first text was already printed.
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
    // No newline here, unlike a file that opens but has no comment: nothing is printed for a file
    // that was never read.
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
    // With several files, empty and unsupported comments count as success, so 2 and 3 do not occur
    // here. One failure gives 1 wherever it stands in the list, and a later success does not clear
    // it.
    int status;
};

TEST(ShotnoteDisplay, SeveralFiles) {
    fx::TempDir dir;
    dir.write("hello", picture(ascii("hello", 24)));
    dir.write("blank", picture(ascii("", 24)));
    dir.write("unicode", picture(commentvalue(kUnicode, "", 24)));
    dir.write("none", fx::jpeg(nocommenttiff()));
    std::filesystem::create_directory(dir.path() + "/sub");
    const std::string d = dir.path() + "/";
    const std::string verbosehello =
        "Supported Length: 16\nType: ASCII\nLength: 5\nComment: hello\n";
    // The blank line in verbose output separates files rather than ending them: it precedes a
    // heading only when an earlier file was printed. With "absent" first, the heading of "hello"
    // therefore starts the output.
    const std::vector<ManyCase> cases = {
        {"empty and foreign comments do not fail", {}, {"hello", "blank", "unicode"},
         "@Dhello: hello\n@Dblank: \n@Dunicode: \n",
         "@P: comment type not supported (UNICODE)\n", 0},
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
        {"failure stays after a success", {}, {"unicode", "none", "hello"},
         "@Dunicode: \n@Dnone: \n@Dhello: hello\n",
         "@P: comment type not supported (UNICODE)\n@Dnone: comment not available\n", 1},
    };
    for (const ManyCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.opts;
        for (const std::string &f : c.files) args.push_back(d + f);
        fx::RunResult r = fx::run(kNote, args);
        // @D is filled in before expand runs. These cases name files through @D and do not use @F,
        // so expand gets an empty file name.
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
    // Standard input of the run. An empty string means end of input at once, which counts as a
    // refusal if a question is asked.
    std::string input;
    fx::Bytes expect;  // the file afterwards
    // Holds the questions as well as the messages, since both go to standard error.
    std::string err;
    int status;
};

void runwrites(const std::vector<WriteCase> &cases) {
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        fx::TempDir dir;
        std::string file = dir.write("pic.jpg", c.file);
        fx::RunResult r = fx::run(kNote, withfile(c.opts, file), c.input);
        // Write mode keeps standard output empty, even with -v or when it asks.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, expand(c.err, file));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(fx::readfile(file), c.expect);
    }
}

TEST(ShotnoteWrite, TextsAndBlanking) {
    const Pic old = pic(ascii("old words", 24));
    const Pic big = pic(ascii("old words", 24), true);
    // Empty ASCII text, so the case using it gets by without -f and without an answer: there is
    // nothing to lose and no question is asked.
    const Pic wide = pic(ascii("", 264));
    // A new text replaces the whole value, code and filler included, so nothing of "old words"
    // remains behind a shorter one. A text of 19 characters in 16 bytes of room loses its last 3
    // with a warning, yet the status stays 0. When -b and -w are both given, the text wins in
    // either order.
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

// The first character of the answer decides, so "Yes" agrees while " y", an empty line and end of
// input refuse. A refusal gives status 1 and leaves the file as it was; under -n it is silent.
TEST(ShotnoteWrite, Questions) {
    const Pic old = pic(ascii("old words", 24));
    const fx::Bytes hi = rewritten(old, written("hi", 24));
    // The question ends without a newline, so "not overwritten" continues the same line, and after
    // a "y" the output simply stops there.
    const std::string ask = "overwrite comment in @F? (y/n [n]) ";
    const std::string no = ask + "not overwritten\n";
    // Filled up with 16 blanks and still worth a question, because a foreign type counts as a
    // comment whatever its text looks like. The equally blank ASCII value below is overwritten
    // without asking.
    const Pic unicode = pic(commentvalue(kUnicode, "", 24));
    const Pic jis = pic(commentvalue(kJis, "\x1b$B", 24));
    const Pic unlisted = pic(commentvalue(kUnlisted, "IJ", 24));
    const Pic undefined = pic(commentvalue(kUndefined, "", 24));
    const Pic blank = pic(ascii("", 24));
    // The later of -f and -n wins. -i brings the question back after -f but does not lift -n,
    // which is why "-n then -i" neither asks nor writes. -n protects only comments that hold
    // something: undefined and empty ASCII values are still written under it.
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

// -f rules out the question, so each refusal comes from the file itself. Writing needs room behind
// the code, and values of 8 and 4 bytes both end in "comment size zero", although display treats
// them differently: the first as an empty comment, the second as out of range.
TEST(ShotnoteWrite, RefusedWritesLeaveTheFile) {
    const fx::Bytes none = fx::jpeg(nocommenttiff());
    const fx::Bytes codeonly = picture(kAscii);
    const fx::Bytes inentry = picture({'A', 'S', 'C', 'I'});
    const fx::Bytes outside = fx::jpeg(badrangetiff(false));
    const fx::Bytes straddle = fx::jpeg(badrangetiff(true));
    const fx::Bytes xmponly = fx::jpeg({fx::app1(kXmp)});
    const fx::Bytes noprops = fx::jpeg({fx::app1(emptyexif())});
    const fx::Bytes cut = truncated(picture(ascii("hello", 24)), fx::kFirstPayload + 20);
    const std::string range = "@F: comment value out of range\n";
    runwrites({
        {"no comment", none, {"-f", "-w", "hi"}, "", none, "@F: comment not available\n", 1},
        {"value of 8 bytes", codeonly, {"-f", "-w", "hi"}, "", codeonly, "@F: comment size zero\n", 1},
        {"value held in the entry", inentry, {"-f", "-b"}, "", inentry, "@F: comment size zero\n", 1},
        {"value beyond the data", outside, {"-f", "-w", "hi"}, "", outside, range, 1},
        {"value running past the end", straddle, {"-f", "-b"}, "", straddle, range, 1},
        {"no Exif segment", xmponly, {"-f", "-w", "hi"}, "", xmponly, "@F: couldn't find Exif data\n",
         1},
        {"Exif without properties", noprops, {"-f", "-w", "hi"}, "", noprops,
         "@F: couldn't find Exif properties\n", 1},
        {"payload cut short", cut, {"-f", "-w", "hi"}, "", cut,
         "@F: error reading JPEG (length mismatch)\n", 1},
    });
}

TEST(ShotnoteWrite, SegmentsAroundTheComment) {
    const fx::Tiff first = commenttiff(ascii("one", 24));
    // Differs from the first block in byte order and in size, so a write that reused the first
    // block's order or its 24 bytes would show in the comparison.
    const fx::Tiff second = commenttiff(ascii("two", 40), true);
    const fx::Bytes exif1 = fx::exif(first);
    const fx::Bytes exif2 = fx::exif(second);
    const fx::Bytes app2(300, 0xAB);

    const fx::Bytes withxmp = fx::jpeg({fx::app1(exif1), fx::app1(kXmp)});
    const fx::Bytes afterapp2 = fx::jpeg({fx::app2(app2), fx::app1(exif1)});
    // The segment in front moves everything behind it by its payload plus 4 bytes of marker and
    // length: 300 + 4 = 304.
    const uint32_t app2shift = static_cast<uint32_t>(app2.size()) + 4;
    // The second segment is found only when the stream went back to where
    // the scan stood after the first write.
    const fx::Bytes twoexif = fx::jpeg({fx::app1(exif1), fx::app1(exif2)});
    const uint32_t pos1 = fx::kFirstTiff + first.valueoffset(1, 0x9286);
    // After the first payload come 4 bytes of marker and length and the 6-byte Exif identifier,
    // and only then the TIFF header that valueoffset counts from.
    const uint32_t pos2 = fx::kFirstPayload + static_cast<uint32_t>(exif1.size()) + 4 + 6 +
                          second.valueoffset(1, 0x9286);
    // Each Exif segment is asked about and written on its own. In the last case the first comment
    // is declined and the second written, and the status is 0: the refusal does not fail a file in
    // which a later comment was written.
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

// The three runs share both files, so each starts from what the one before left: after the first,
// a.jpg holds "new" and b.jpg is unchanged; after the second, b.jpg is all zeros in its comment.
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
    // The first answer was accepted, so no text and no newline separate the two questions.
    EXPECT_EQ(r.err, "overwrite comment in " + fa + "? (y/n [n]) overwrite comment in " + fb +
                         "? (y/n [n]) not overwritten\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fx::readfile(fa), rewritten(a, written("new", 24)));
    EXPECT_EQ(fx::readfile(fb), b.file);

    // The missing file comes first to show that the run goes on to the next one, while its failure
    // still sets the status.
    r = fx::run(kNote, {"-f", "-b", absent, fb});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kNote + ": No such file or directory (" + absent + ")\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fx::readfile(fb), rewritten(b, fx::Bytes(32, 0)));
    // Writing must not create a file that was not there.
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
    // Starts with blanks only, so the first step can write without -f and without an answer.
    const Pic p = pic(ascii("", 264));
    const std::string file = dir.write("pic.jpg", p.file);
    struct Step {
        std::vector<std::string> opts;
        std::string out;
        int status;
        fx::Bytes after;
    };
    // Each step works on the file the previous one left, so their order matters. After -b the code
    // is zeros as well, so the verbose output has no Type line and the status is 2; that also lets
    // the next write pass under -n. An empty text, in contrast, keeps the ASCII code.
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
        // Also proves that no step asked a question, since questions would appear here.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, s.status);
        EXPECT_EQ(fx::readfile(file), s.after);
    }
}

// ---------------------------------------------------------------------------
// Real pictures, on temporary copies.

std::vector<std::string> corpusfiles() {
    std::vector<std::string> files;
    // If the list cannot be opened, the reads below fail at once and the result is empty, which
    // the test takes as a reason to skip.
    std::ifstream manifest(std::string(SHOT_CORPUS_DIR) + "/MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);  // header
    while (std::getline(manifest, line)) {
        // The path is the first column. In a line without a tab, find returns npos and the whole
        // line is taken.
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
    // 8 bytes of code and 6 of text make 14, so the pattern has no filler. The loop below then
    // extends each match over the blanks behind it, whatever the size of the comment.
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
        // Listed pictures that are not on this machine are passed over, and only those present
        // count towards the total at the end.
        if (!std::filesystem::exists(src)) continue;
        SCOPED_TRACE(src);
        const fx::Bytes original = fx::readfile(src);
        const std::string copy = dir.write("copy.jpg", original);

        fx::RunResult shown = fx::run(kNote, {copy});
        // All four display statuses are fine for an unknown picture; a larger one would mean that
        // the program ended in some other way.
        EXPECT_LE(shown.status, 3);
        EXPECT_EQ(fx::readfile(copy), original);

        fx::RunResult r = fx::run(kNote, {"-f", "-w", "corpus", copy});
        EXPECT_LE(r.status, 1);
        EXPECT_EQ(r.out, "");
        const fx::Bytes after = fx::readfile(copy);
        // Must hold before the loop below, which indexes both files with the same i.
        ASSERT_EQ(after.size(), original.size());
        std::vector<Span> spans = writtenspans(after);
        // Runs before the status is looked at, so failed writes are covered too: with no new
        // comment there is no span, and a single changed byte fails the test.
        for (size_t i = 0; i < after.size(); i++) {
            if (after[i] == original[i]) continue;
            bool inside = std::any_of(spans.begin(), spans.end(),
                                      [&](const Span &s) { return i >= s.from && i < s.to; });
            ASSERT_TRUE(inside) << "byte " << i << " changed outside the comment";
        }
        // A picture without a usable comment ends here, having shown that its bytes stayed the
        // same.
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

// A named pipe can be read but not rewritten: display works, a refusal that
// needs no seek keeps its own message, and a write that would need one ends
// with the system's error text before anything is written.
TEST(ShotnoteFifo, WritesNeedASeekableFile) {
    fx::TempDir dir;
    const std::string fifo = dir.path() + "/pipe.jpg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string none = dir.write("none.jpg", fx::jpeg(nocommenttiff()));
    const std::string hello = dir.write("hello.jpg", picture(ascii("hello", 24)));
    // opts is split into words by the shell, so its texts cannot contain blanks; that is why the
    // comment to write is just "a".
    struct Case {
        const char *what;
        std::string source, opts, err;
        int status;
    } cases[] = {
        {"display", hello, "", "", 0},
        {"no comment to write", none, "-f -w a", fifo + ": comment not available\n", 1},
        {"declined under -n", hello, "-n -w a", "", 1},
        {"write", hello, "-f -w a", kNote + ": Illegal seek\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // cat runs in the background because opening a pipe waits for the other end. $4 is left
        // unquoted so that "-f -w a" becomes three arguments and an empty string none. The status
        // is saved before wait replaces it, and waiting keeps this cat from running on into the
        // next case on the same pipe.
        fx::RunResult r = fx::run("/bin/sh", {"-c", "cat \"$1\" > \"$2\" & \"$3\" $4 \"$2\"; s=$?; wait; exit $s",
                                              "sh", c.source, fifo, kNote, c.opts});
        EXPECT_EQ(r.out, c.status == 0 ? "hello\n" : "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

}  // namespace
