// Reading ahead changes nothing of what the programs say: the output,
// messages and statuses of runs over many files, with every kind of file
// that can go wrong among them, are those of reading one file after the
// other.  The writers read nothing ahead of their questions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "listing.h"
#include "rawfiles.h"
#include "runner.h"
#include "seeds.h"

namespace {

using fx::Bytes;

const std::string kInfo = SHOTINFO_BIN;
const std::string kClock = SHOTCLOCK_BIN;
const std::string kNote = SHOTNOTE_BIN;

// Many files: the fixture's pictures of every layout and container, with a
// JPEG whose head does not fit a reader's buffer, and every kind of trouble
// among them, each more than once.
struct Mix {
    fx::TempDir dir;
    std::vector<std::string> names;
};

Bytes bighead() {
    // An APP2 segment of 40 KiB before the Exif block: the head takes more
    // than a reader's buffer holds.
    Bytes big(40000, 0x5A);
    return fx::jpeg({fx::app2(big), fx::app1(fx::exif(fx::sampletiff()))});
}

std::unique_ptr<Mix> mix() {
    auto m = std::make_unique<Mix>();
    std::vector<fx::Seed> seeds = fx::seeds();
    const Bytes good = fx::samplepicture();
    const Bytes broken(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::filesystem::create_directory(m->dir.path() + "/folder");
    for (int round = 0; round < 3; round++) {
        for (size_t i = 0; i < seeds.size(); i++) {
            const std::string r = std::to_string(round) + "-" + std::to_string(i) + "-";
            m->names.push_back(m->dir.write(r + seeds[i].name, seeds[i].bytes));
            // Every so often a file that is not there, a folder, a broken
            // picture, an empty file and a picture with a long head.
            switch (i % 12) {
            case 1: m->names.push_back(m->dir.path() + "/missing-" + r + ".jpg"); break;
            case 3: m->names.push_back(m->dir.path() + "/folder"); break;
            case 5: m->names.push_back(m->dir.write(r + "broken.jpg", broken)); break;
            case 7: m->names.push_back(m->dir.write(r + "empty.jpg", {})); break;
            case 9: m->names.push_back(m->dir.write(r + "bighead.jpg", bighead())); break;
            default: break;
            }
        }
    }
    return m;
}

fx::RunResult runwith(const std::string &program, std::vector<std::string> args,
                      const std::vector<std::string> &names, const std::string &depth,
                      const std::string &input = "") {
    args.insert(args.end(), names.begin(), names.end());
    return fx::run(program, args, input, {"SHOT_READAHEAD=" + depth, "LC_ALL=C"});
}

TEST(ReadAhead, EveryProgramSaysWhatItSaysReadingOneFileAfterTheOther) {
    std::unique_ptr<Mix> m = mix();
    ASSERT_GT(m->names.size(), 200u);
    struct Case {
        std::string program;
        std::vector<std::string> args;
    } cases[] = {
        {kInfo, {}},
        {kInfo, {"-a", "-u"}},
        {kInfo, {"-d"}},
        {kInfo, {"-j", "-a"}},
        {kClock, {}},
        {kClock, {"-l"}},
        {kClock, {"-l", "-j", "-tg"}},
        {kClock, {"-v+1H"}},
        {kNote, {}},
        {kNote, {"-v"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program + (c.args.empty() ? "" : " " + c.args[0]));
        const fx::RunResult one = runwith(c.program, c.args, m->names, "1");
        // A window of 37 is no multiple of the first window.
        for (const char *depth : {"2", "8", "37", "128"}) {
            SCOPED_TRACE(std::string("depth ") + depth);
            const fx::RunResult ahead = runwith(c.program, c.args, m->names, depth);
            EXPECT_EQ(ahead.out, one.out);
            EXPECT_EQ(ahead.err, one.err);
            EXPECT_EQ(ahead.status, one.status);
        }
        // The default reads ahead too.
        std::vector<std::string> args = c.args;
        args.insert(args.end(), m->names.begin(), m->names.end());
        const fx::RunResult dflt = fx::run(c.program, args, "", {"SHOT_READAHEAD", "LC_ALL=C"});
        EXPECT_EQ(dflt.out, one.out);
        EXPECT_EQ(dflt.err, one.err);
        EXPECT_EQ(dflt.status, one.status);
    }
}

// Drops the files from the page cache, where the kernel lets it (not on a
// file system in memory): their reads then wait for the disk.
void evict(const std::vector<std::string> &names) {
    for (const std::string &name : names) {
        const int fd = open(name.c_str(), O_RDONLY);
        if (fd < 0) continue;
        fsync(fd);  // pages not yet written stay in the cache
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
}

// Files that come from the disk make the readers take the device for slow:
// the window opens wide, many readers only read, and the heads too long
// for a buffer are asked of the disk for their turn.  What the programs
// say stays the same.
TEST(ReadAhead, FilesFromTheDiskSayWhatFilesFromTheCacheSay) {
    std::unique_ptr<Mix> m = mix();
    struct Case {
        std::string program;
        std::vector<std::string> args;
    } cases[] = {
        {kInfo, {"-a", "-u"}},
        {kInfo, {"-j", "-a"}},
        {kClock, {"-l"}},
        {kNote, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program + (c.args.empty() ? "" : " " + c.args[0]));
        const fx::RunResult one = runwith(c.program, c.args, m->names, "1");
        evict(m->names);
        const fx::RunResult ahead = runwith(c.program, c.args, m->names, "128");
        EXPECT_EQ(ahead.out, one.out);
        EXPECT_EQ(ahead.err, one.err);
        EXPECT_EQ(ahead.status, one.status);
    }
}

// shotinfo lists pictures on its readers' threads, ahead of their turn,
// and writes what each made at the picture's turn: with standard output
// and standard error in one place, every message stands where it stands
// when the pictures are listed one after the other.
TEST(ReadAhead, MessagesKeepTheirPlaceAmongTheOutput) {
    std::unique_ptr<Mix> m = mix();
    fx::RunOptions merged;
    merged.mergestderr = true;
    for (const std::vector<std::string> &options : std::vector<std::vector<std::string>>{
             {}, {"-a", "-u"}, {"-j", "-a"}, {"-q", "-s", " = ", "-c"}, {"-l", "-v"}}) {
        SCOPED_TRACE(options.empty() ? "default" : options[0]);
        std::vector<std::string> args = options;
        args.insert(args.end(), m->names.begin(), m->names.end());
        const fx::RunResult one = fx::run(kInfo, args, merged, "", {"SHOT_READAHEAD=1", "LC_ALL=C"});
        ASSERT_NE(one.out.find("shotinfo: "), std::string::npos);
        for (int round = 0; round < 3; round++) {
            const fx::RunResult ahead = fx::run(kInfo, args, merged, "", {"SHOT_READAHEAD", "LC_ALL=C"});
            EXPECT_EQ(ahead.out, one.out);
            EXPECT_EQ(ahead.status, one.status);
        }
    }
}

// Listings are kept within a bound, all threads together: pictures whose
// listings are too long to keep many of are listed at their turn instead,
// with the same output.
TEST(ReadAhead, ListingsTooLongToKeepAreListedAtTheirTurn) {
    fx::TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 60; i++) {
        fx::Tiff t = fx::sampletiff();
        // A description of 60,000 characters: one line of the listing.
        t.ascii(0, 0x010E, std::string(60000, static_cast<char>('a' + i % 26)));
        names.push_back(dir.write("long" + std::to_string(i) + ".jpg", fx::jpeg(t)));
        names.push_back(dir.write("short" + std::to_string(i) + ".jpg", fx::samplepicture()));
    }
    fx::RunOptions merged;
    merged.mergestderr = true;
    for (const std::vector<std::string> &options :
         std::vector<std::vector<std::string>>{{"-a", "-u"}, {"-a", "-u", "-j"}}) {
        std::vector<std::string> args = options;
        args.insert(args.end(), names.begin(), names.end());
        const fx::RunResult one = fx::run(kInfo, args, merged, "", {"SHOT_READAHEAD=1", "LC_ALL=C"});
        ASSERT_NE(one.out.find(std::string(60000, 'a')), std::string::npos);
        const fx::RunResult ahead = fx::run(kInfo, args, merged, "", {"SHOT_READAHEAD", "LC_ALL=C"});
        EXPECT_EQ(ahead.out, one.out);
        EXPECT_EQ(ahead.status, one.status);
    }
}

TEST(ReadAhead, StandardInputAndFolderTreesAmongFiles) {
    std::unique_ptr<Mix> m = mix();
    std::vector<std::string> names(m->names.begin(), m->names.begin() + 40);
    names.insert(names.begin() + 20, "/dev/stdin");
    names.push_back(m->dir.path());  // the whole tree, walked with -r
    const std::string input = fx::str(fx::samplepicture());
    for (const std::vector<std::string> &args : {std::vector<std::string>{"-r"}, {"-r", "-j"}}) {
        const fx::RunResult one = runwith(kInfo, args, names, "1", input);
        const fx::RunResult ahead = runwith(kInfo, args, names, "64", input);
        EXPECT_EQ(ahead.out, one.out);
        EXPECT_EQ(ahead.err, one.err);
        EXPECT_EQ(ahead.status, one.status);
        EXPECT_NE(one.out.find("/dev/stdin"), std::string::npos);
    }
}

TEST(ReadAhead, UnreadableFileIsReportedAtItsPlace) {
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    std::unique_ptr<Mix> m = mix();
    std::vector<std::string> names(m->names.begin(), m->names.begin() + 60);
    const std::string closed = m->dir.write("closed.jpg", fx::samplepicture());
    chmod(closed.c_str(), 0);
    names.insert(names.begin() + 30, closed);
    const fx::RunResult one = runwith(kInfo, {}, names, "1");
    const fx::RunResult ahead = runwith(kInfo, {}, names, "64");
    EXPECT_EQ(ahead.out, one.out);
    EXPECT_EQ(ahead.err, one.err);
    EXPECT_NE(one.err.find("Permission denied (" + closed + ")"), std::string::npos);
}

// A FIFO among the files is opened at its turn only.  The writer here
// gives its picture to the first reader that opens the FIFO, and nothing
// to any later one: a reader that opened it early and went away would
// leave the program nothing to read at the FIFO's turn.
TEST(ReadAhead, FifoIsOpenedAtItsTurnOnly) {
    // A write to a FIFO whose reader went away fails rather than end the test.
    signal(SIGPIPE, SIG_IGN);
    fx::TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 80; i++) names.push_back(dir.write("p" + std::to_string(i) + ".jpg", fx::samplepicture()));
    const std::string fifo = dir.path() + "/pipe.jpg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    names.insert(names.begin() + 40, fifo);
    for (const char *depth : {"1", "64"}) {
        SCOPED_TRACE(std::string("depth ") + depth);
        std::atomic<bool> done{false};
        std::thread writer([&] {
            // Waits for the first reader.
            int fd = open(fifo.c_str(), O_WRONLY);
            if (fd >= 0) {
                const Bytes b = fx::samplepicture();
                if (write(fd, b.data(), b.size()) < 0) {
                    // The reader went away.
                }
                close(fd);
            }
            // Any later reader meets the end of the FIFO at once.
            while (!done) {
                fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) close(fd);
                usleep(100);
            }
        });
        const fx::RunResult r = runwith(kInfo, {}, names, depth);
        done = true;
        writer.join();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(fifo + ":\nCamera-Specific Properties:"), std::string::npos);
    }
}

// A file that changes while the run goes: read at its turn or a moment
// before, it is read whole in one of its states, and the files keep their
// order.
TEST(ReadAhead, FileThatChangesWhileTheRunGoes) {
    fx::TempDir dir;
    const Bytes small = fx::samplepicture();
    const Bytes large = bighead();
    std::vector<std::string> names;
    for (int i = 0; i < 300; i++) names.push_back(dir.write("p" + std::to_string(i) + ".jpg", small));
    const std::string changing = names[150];
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; i++) {
            const Bytes &b = i % 3 == 0 ? large : (i % 3 == 1 ? small : Bytes(small.begin(), small.begin() + 40));
            std::ofstream f(changing, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
        }
    });
    for (int run = 0; run < 5; run++) {
        const fx::RunResult r = runwith(kInfo, {"-q"}, names, "64");
        std::vector<std::string> heads;
        for (const std::string &l : fx::splitlines(r.out))
            if (!l.empty() && l.back() == ':' && l.rfind(dir.path(), 0) == 0) heads.push_back(l);
        ASSERT_EQ(heads.size(), names.size());
        for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(heads[i], names[i] + ":");
        EXPECT_TRUE(r.status == 0 || r.status == 1);
        // Only the changing file may have a message.
        for (const std::string &l : fx::splitlines(r.err))
            EXPECT_TRUE(l.find(changing) != std::string::npos || l.find("JPEG") != std::string::npos ||
                        l.find("Exif") != std::string::npos)
                << l;
    }
    stop = true;
    writer.join();
}

// The writers ask before each write and read nothing ahead: each answer
// decides its own file.
TEST(ReadAhead, WritersRewriteOnlyWhatTheirAnswersAllow) {
    fx::TempDir dir;
    const Bytes original = fx::samplepicture();
    std::vector<std::string> names;
    for (int i = 0; i < 40; i++) names.push_back(dir.write("p" + std::to_string(i) + ".jpg", original));
    std::string answers;
    for (int i = 0; i < 40; i++) answers += i % 3 == 0 ? "y\n" : "n\n";
    fx::RunResult clock = runwith(kClock, {"-w", "-v+1H", "-tc"}, names, "128", answers);
    for (int i = 0; i < 40; i++) EXPECT_EQ(fx::readfile(names[i]) != original, i % 3 == 0) << names[i];

    for (const std::string &n : names) dir.write(std::filesystem::path(n).filename(), original);
    fx::RunResult note = runwith(kNote, {"-w", "Dusk"}, names, "128", answers);
    for (int i = 0; i < 40; i++) EXPECT_EQ(fx::readfile(names[i]) != original, i % 3 == 0) << names[i];
}

}  // namespace
