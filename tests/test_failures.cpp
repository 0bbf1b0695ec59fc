// Failures that must cost no more than their own cause, in all three
// programs: output that cannot be written, and a broken picture among
// several files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixture.h"
#include "runner.h"

namespace {

using fx::Bytes;

const std::string kInfo = SHOTINFO_BIN;
const std::string kClock = SHOTCLOCK_BIN;
const std::string kNote = SHOTNOTE_BIN;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::string kStamp = "2005:01:02 03:04:05";
const std::string kShifted = "2005:01:02 04:04:05";

// A picture with a make, a timestamp and a comment.
fx::Tiff goodtiff() {
    fx::Tiff t;
    int exififd = t.addifd();
    t.ascii(0, 0x010F, "Shotmaker");
    t.ascii(0, 0x0132, kStamp);
    t.pointer(0, 0x8769, exififd);
    Bytes comment = {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'e', 'l', 'l', 'o', ' ', ' ', ' '};
    t.undefined(exififd, 0x9286, comment);
    return t;
}

Bytes goodpicture() { return fx::jpeg(goodtiff()); }

// Replaces the first occurrence of what in bytes.
Bytes replaced(Bytes bytes, const Bytes &what, const Bytes &with) {
    auto at = std::search(bytes.begin(), bytes.end(), what.begin(), what.end());
    EXPECT_NE(at, bytes.end());
    if (at != bytes.end()) std::copy(with.begin(), with.end(), at);
    return bytes;
}
Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// ---------------------------------------------------------------------------
// Output that cannot be written.

TEST(WriteErrors, LostOutputIsAFailureInEveryProgram) {
    fx::TempDir dir;
    const std::string a = dir.write("a.jpg", goodpicture());
    const std::string b = dir.write("b.jpg", goodpicture());
    struct Case {
        std::string program;
        std::vector<std::string> args;
    } cases[] = {
        {kInfo, {a}},
        {kInfo, {"-a", a, b}},
        {kInfo, {"-d", a}},
        {kClock, {a}},
        {kClock, {"-l", a, b}},
        {kClock, {"-w", "-f", "-v+1H", a, b}},
        {kNote, {a}},
        {kNote, {a, b}},
        {kNote, {"-v", a}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program + " " + c.args[0]);
        const Bytes before = fx::readfile(b);
        fx::RunOptions full;
        full.stdoutfile = "/dev/full";
        fx::RunResult r = fx::run(c.program, c.args, full);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.program + ": No space left on device\n");
        // The rewriting run stops before the second picture: its report
        // could not be written.
        EXPECT_EQ(fx::readfile(b), before);
    }
}

TEST(WriteErrors, RewritingRunStopsOnceItsReportIsLost) {
    fx::TempDir dir;
    const Bytes original = goodpicture();
    const std::string a = dir.write("a.jpg", original);
    const std::string b = dir.write("b.jpg", original);
    fx::RunOptions full;
    full.stdoutfile = "/dev/full";
    fx::RunResult r = fx::run(kClock, {"-w", "-f", "-v+1H", a, b}, full);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kClock + ": No space left on device\n");
    EXPECT_EQ(fx::readfile(a), replaced(original, text(kStamp), text(kShifted)));
    EXPECT_EQ(fx::readfile(b), original);
}

TEST(WriteErrors, ClosedPipeEndsTheProgramAsItsSignalSays) {
    fx::TempDir dir;
    const std::string a = dir.write("a.jpg", fx::samplepicture());
    // Far more output than the pipe and the stream's buffer hold.
    std::vector<std::string> args = {"-a"};
    for (int i = 0; i < 2000; i++) args.push_back(a);
    fx::RunOptions head;
    head.readlimit = 1;
    fx::RunResult dfl = fx::run(kInfo, args, head);
    EXPECT_EQ(dfl.status, 128 + 13);  // SIGPIPE
    EXPECT_EQ(dfl.err, "");

    head.ignoresigpipe = true;
    fx::RunResult ignored = fx::run(kInfo, args, head);
    EXPECT_EQ(ignored.status, 1);
    EXPECT_EQ(ignored.err, kInfo + ": Broken pipe\n");
}

// ---------------------------------------------------------------------------
// A broken picture among several files.

const Bytes kSoi = {0xFF, 0xD8};

Bytes app1(const Bytes &payload) {
    const size_t len = payload.size() + 2;
    return cat({{0xFF, 0xE1, uint8_t(len >> 8), uint8_t(len)}, payload});
}

struct Broken {
    const char *title;
    Bytes bytes;
    std::string msg;
    std::vector<std::string> before;  // warnings of the walk before its end
    bool exiffirst;                   // an Exif block is read before the break
};

std::vector<Broken> brokenpictures() {
    const Bytes exif = app1(fx::exif(goodtiff()));
    return {
        {"empty", {}, "invalid JPEG format", {}, false},
        {"cut after the Exif block", cat({kSoi, exif}), "invalid JPEG format", {}, true},
        {"length field below 2", cat({kSoi, {0xFF, 0xE0, 0x00, 0x01}}),
         "invalid JPEG marker (length mismatch)", {}, false},
        {"frame header of the wrong length",
         cat({kSoi, {0xFF, 0xC0, 0x00, 0x10, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03}, Bytes(9, 0x11)}),
         "invalid JPEG SOF marker (length mismatch)", {}, false},
        {"no start of image", text("not a picture\xFF\xD9"), "start of image not found",
         {"doesn't appear to be a JPEG file; searching for start of image",
          "skipped spurious bytes in JPEG"},
         false},
    };
}

// One mode of one program, and what it gives for a good picture.
struct Mode {
    std::string title;
    std::string program;
    std::vector<std::string> options;
    // Standard output for the operands, the broken one at `broken`, whose
    // Exif block was read before its break when `exiffirst`.
    std::string (*out)(const std::vector<std::string> &names, size_t broken, bool exiffirst);
    // The bytes a good picture has after the run.
    Bytes (*after)(const Bytes &original);
};

const std::string kListing = "Camera-Specific Properties:\n\nEquipment Make: Shotmaker\n\n"
                             "Image-Specific Properties:\n\nImage Created: " +
                             kStamp + "\nComment: hello\n";

Bytes unchanged(const Bytes &b) { return b; }

std::vector<Mode> modes() {
    return {
        {"shotinfo", kInfo, {},
         [](const std::vector<std::string> &names, size_t broken, bool exiffirst) {
             std::string out;
             for (size_t i = 0; i < names.size(); i++) {
                 out += (i ? "\n" : "") + names[i] + ":\n";
                 if (i != broken || exiffirst) out += kListing;
             }
             return out;
         },
         unchanged},
        {"shotclock", kClock, {},
         [](const std::vector<std::string> &names, size_t broken, bool exiffirst) {
             std::string out;
             for (size_t i = 0; i < names.size(); i++) {
                 out += (i ? "\n" : "") + names[i] + ":\n";
                 if (i != broken || exiffirst) out += "Image Created: " + kStamp + "\n";
             }
             return out;
         },
         unchanged},
        {"shotclock -l", kClock, {"-l"},
         [](const std::vector<std::string> &names, size_t broken, bool) {
             std::string out;
             for (size_t i = 0; i < names.size(); i++)
                 if (i != broken) out += names[i] + "\n";
             return out;
         },
         unchanged},
        {"shotclock -w", kClock, {"-w", "-f", "-v+1H"},
         [](const std::vector<std::string> &names, size_t broken, bool exiffirst) {
             std::string out;
             for (size_t i = 0; i < names.size(); i++) {
                 out += (i ? "\n" : "") + names[i] + ":\n";
                 if (i != broken || exiffirst)
                     out += "Image Created: " + kStamp + " -> " + kShifted + "\n";
             }
             return out;
         },
         [](const Bytes &b) { return replaced(b, text(kStamp), text(kShifted)); }},
        {"shotnote", kNote, {},
         [](const std::vector<std::string> &names, size_t broken, bool exiffirst) {
             std::string out;
             for (size_t i = 0; i < names.size(); i++)
                 out += names[i] + ": " + (i != broken || exiffirst ? "hello" : "") + "\n";
             return out;
         },
         unchanged},
        {"shotnote -v", kNote, {"-v"},
         [](const std::vector<std::string> &names, size_t broken, bool exiffirst) {
             std::string out;
             for (size_t i = 0; i < names.size(); i++) {
                 out += (i ? "\n" : "") + names[i] + ":\n";
                 if (i != broken || exiffirst)
                     out += "Supported Length: 8\nType: ASCII\nLength: 5\nComment: hello\n";
             }
             return out;
         },
         unchanged},
        {"shotnote -w", kNote, {"-f", "-w", "bye"},
         [](const std::vector<std::string> &, size_t, bool) { return std::string(); },
         [](const Bytes &b) { return replaced(b, text("hello"), text("bye  ")); }},
        {"shotnote -b", kNote, {"-f", "-b"},
         [](const std::vector<std::string> &, size_t, bool) { return std::string(); },
         [](const Bytes &b) {
             Bytes value = {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'e', 'l', 'l', 'o', ' ', ' ', ' '};
             return replaced(b, value, Bytes(value.size(), 0));
         }},
    };
}

TEST(BrokenPicture, EndsOnlyItsOwnFileInEveryProgramAndMode) {
    const Bytes good = goodpicture();
    for (const Mode &mode : modes()) {
        for (const Broken &broken : brokenpictures()) {
            for (size_t at = 0; at < 3; at++) {
                SCOPED_TRACE(mode.title + ", " + broken.title + ", at " + std::to_string(at));
                fx::TempDir dir;
                std::vector<std::string> names;
                for (size_t i = 0; i < 3; i++)
                    names.push_back(dir.write("p" + std::to_string(i) + ".jpg",
                                              i == at ? broken.bytes : good));
                std::vector<std::string> args = mode.options;
                args.insert(args.end(), names.begin(), names.end());
                fx::RunResult r = fx::run(mode.program, args);

                EXPECT_EQ(r.out, mode.out(names, at, broken.exiffirst));
                std::string err;
                for (const std::string &w : broken.before) err += mode.program + ": " + w + "\n";
                err += mode.program + ": " + broken.msg + " (" + names[at] + ")\n";
                EXPECT_EQ(r.err, err);
                EXPECT_EQ(r.status, 1);
                for (size_t i = 0; i < 3; i++) {
                    const Bytes &original = i == at ? broken.bytes : good;
                    // What was rewritten before the break stays rewritten.
                    const bool rewritten = i != at || broken.exiffirst;
                    EXPECT_EQ(fx::readfile(names[i]), rewritten ? mode.after(original) : original)
                        << names[i];
                }
            }
        }
    }
}

TEST(BrokenPicture, AloneKeepsTheScannersOwnMessage) {
    for (const Mode &mode : modes()) {
        for (const Broken &broken : brokenpictures()) {
            SCOPED_TRACE(mode.title + ", " + broken.title);
            fx::TempDir dir;
            std::vector<std::string> args = mode.options;
            args.push_back(dir.write("p.jpg", broken.bytes));
            fx::RunResult r = fx::run(mode.program, args);
            std::string err;
            for (const std::string &w : broken.before) err += mode.program + ": " + w + "\n";
            err += mode.program + ": " + broken.msg + "\n";
            EXPECT_EQ(r.err, err);
            EXPECT_EQ(r.status, 1);
        }
    }
}

}  // namespace
