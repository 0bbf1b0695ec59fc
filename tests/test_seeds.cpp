// The fuzz targets' seed pictures through the three programs: every
// program ends with its status and its own messages, and a rewrite in place
// keeps the file's length.
#include <gtest/gtest.h>

#include <string>

#include "runner.h"
#include "seeds.h"

namespace {

// Runs the seed pictures from fx::seeds() through the programs and judges how they end, not what
// they print: nofault accepts status 0 or 1 and rejects error text of the kind a sanitizer
// reports. The first test keeps one file per seed for its whole series of runs, so later programs
// read what earlier writes left. The second test joins the error text of all seeds and looks up
// each marker message in it.
void nofault(const fx::RunResult &r) {
    EXPECT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << "\n" << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
}

TEST(Seeds, EveryProgramEndsWithItsStatus) {
    const std::vector<fx::Seed> all = fx::seeds();
    ASSERT_FALSE(all.empty());
    for (const fx::Seed &s : all) {
        SCOPED_TRACE(s.name);
        fx::TempDir dir;
        const std::string file = dir.write(s.name, s.bytes);
        nofault(fx::run(SHOTINFO_BIN, {"-a", "-u", file}));
        nofault(fx::run(SHOTINFO_BIN, {"-d", file}));
        nofault(fx::run(SHOTCLOCK_BIN, {file}));
        nofault(fx::run(SHOTCLOCK_BIN, {"-f", "-w", "-v", "+1d", file}));
        EXPECT_EQ(fx::readfile(file).size(), s.bytes.size());
        fx::RunResult note = fx::run(SHOTNOTE_BIN, {"-f", "-w", "seed", file});
        nofault(note);
        // A JPEG without a comment field is given one: it grows, and then
        // shows the comment.  Every other rewrite keeps the length.
        if (fx::readfile(file).size() != s.bytes.size()) {
            EXPECT_EQ(note.status, 0);
            EXPECT_EQ(fx::run(SHOTNOTE_BIN, {file}).out, "seed\n");
        }
        nofault(fx::run(SHOTNOTE_BIN, {"-v", file}));
    }
}

// A seed for every message of the marker walk.
TEST(Seeds, CoverEveryMessageOfTheMarkerWalk) {
    const char *messages[] = {
        "invalid JPEG format",
        "invalid JPEG marker (length mismatch)",
        "invalid JPEG SOF marker (length mismatch)",
        "start of image not found",
        "doesn't appear to be a JPEG file; searching for start of image",
        "skipped spurious bytes in JPEG",
        "couldn't find Exif data",
        "error reading JPEG (length mismatch)",
    };
    std::string all;
    for (const fx::Seed &s : fx::seeds()) {
        fx::TempDir dir;
        all += fx::run(SHOTINFO_BIN, {dir.write(s.name, s.bytes)}).err;
    }
    // With the colon in front and the newline behind, a longer message that merely starts with the
    // same words does not count.
    for (const char *m : messages)
        EXPECT_NE(all.find(std::string(": ") + m + "\n"), std::string::npos) << m;
}

}  // namespace
