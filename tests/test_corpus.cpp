// shotinfo over the folder of real camera pictures: it never dies of a
// signal or a sanitizer report, and names the camera the manifest names.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "corpus.h"
#include "runner.h"

namespace {

using fx::Picture;
using fx::kManifest;
using fx::manifest;

// The manifest may hold a Make with trailing blanks that the printed line lacks. Just ' ' is cut,
// and a string of blanks ends up empty.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Compares whole lines, so "Camera Model: X1" is not found in a line "Camera Model: X10".
bool hasline(const std::string &out, const std::string &line) {
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l))
        if (l == line) return true;
    return false;
}

// GoogleTest takes only letters, digits and underscores in a parameter name. The index keeps names
// apart when two paths map to the same text, as "a-b.jpg" and "a_b.jpg" do.
std::string testname(const testing::TestParamInfo<Picture> &info) {
    std::string n;
    for (char c : info.param.path) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n + "_" + std::to_string(info.index);
}

TEST(Corpus, ManifestIsReadable) {
    if (!std::filesystem::exists(kManifest)) GTEST_SKIP() << "no picture folder at " << SHOT_CORPUS_DIR;
    EXPECT_FALSE(manifest().empty());
}

class CorpusFile : public testing::TestWithParam<Picture> {};

TEST_P(CorpusFile, DisplaysWithoutFault) {
    const Picture &pic = GetParam();
    const std::string file = std::string(SHOT_CORPUS_DIR) + "/" + pic.path;
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "missing " << file;

    fx::RunResult r = fx::run(SHOTINFO_BIN, {"-a", "-u", file});
    // Both exit codes pass; the status is printed with the error text to show what happened
    // otherwise.
    EXPECT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << "\n" << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;

    // Damaged pictures only have to survive.
    if (pic.path.rfind("damaged/", 0) == 0) return;
    // An empty manifest field sets no expectation.
    if (!pic.make.empty()) {
        EXPECT_TRUE(hasline(r.out, "Equipment Make: " + rtrim(pic.make))) << r.out;
    }
    if (!pic.model.empty()) {
        EXPECT_TRUE(hasline(r.out, "Camera Model: " + pic.model)) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, CorpusFile, testing::ValuesIn(manifest()), testname);
// With an empty manifest there are no instances, which GoogleTest would otherwise count as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusFile);

}  // namespace
