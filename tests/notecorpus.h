// Real pictures read for the tests of the maker-note interpreters: the
// first Exif block of each picture of a folder, parsed through the library,
// beside shotinfo's listing of the whole picture.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corpus.h"
#include "exif.h"
#include "makertest.h"

namespace fx {

struct CorpusRead {
    Picture pic;
    Parsed parsed;             // the first Exif block
    std::vector<Line> lines;   // shotinfo -a -u
    std::string err;           // shotinfo's standard error
};

// Every one of the pictures that is there; the absent ones are named in
// `missing`.
inline std::vector<CorpusRead> readpictures(const std::vector<Picture> &pics,
                                            std::vector<std::string> &missing) {
    std::vector<CorpusRead> reads;
    for (const Picture &pic : pics) {
        const std::string file = corpusfile(pic);
        std::optional<Bytes> block =
            std::filesystem::exists(file) ? firstexif(file) : std::nullopt;
        if (!block) {
            missing.push_back(pic.path);
            continue;
        }
        RunResult r = run(SHOTINFO_BIN, {"-a", "-u", file});
        reads.push_back({pic, parse(*block), parselisting(r.out), r.err});
    }
    return reads;
}

// The pictures of one folder.
inline std::vector<CorpusRead> readfolder(const std::string &folder,
                                          std::vector<std::string> &missing) {
    return readpictures(corpusfolder(folder), missing);
}

// Every picture of any folder whose Make, lower-cased, begins with the
// word, as the maker table matches it.
inline std::vector<CorpusRead> readmake(const std::string &word,
                                        std::vector<std::string> &missing) {
    std::vector<Picture> pics;
    for (const Picture &pic : manifest()) {
        std::string make = pic.make;
        for (char &c : make)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (make.rfind(word, 0) == 0) pics.push_back(pic);
    }
    return readpictures(pics, missing);
}

// The section a property prints in (lens properties as camera-specific).
inline char sectionof(const proprec &p) {
    switch (p.level) {
    case LEVEL_UNKNOWN: return 'U';
    case LEVEL_CAMERA:
    case LEVEL_LENS: return 'C';
    case LEVEL_IMAGE: return 'I';
    default: return 'O';
    }
}

// The line shotinfo prints for a property.
inline Line printed(const proprec &p) {
    const std::string label = p.descr ? p.descr : p.name;
    const std::string value =
        p.text ? *p.text : std::to_string(static_cast<int32_t>(p.rawval));
    return {sectionof(p), label + ": " + value};
}

// Every property read from the note is printed, in its section.
inline void expectmakerprinted(const CorpusRead &c) {
    for (const proprec *p : c.parsed.makerprops()) {
        const Line want = printed(*p);
        bool found = false;
        for (const Line &l : c.lines) found = found || l == want;
        EXPECT_TRUE(found) << c.pic.path << ": " << want;
    }
}

// The note reads with no message at all, gives properties, and every one
// of them is printed.
inline void expectnotereadcleanly(const CorpusRead &c) {
    EXPECT_EQ(c.parsed.err, "") << c.pic.path;
    EXPECT_EQ(c.err, "") << c.pic.path;
    EXPECT_FALSE(c.parsed.makerprops().empty()) << c.pic.path;
    expectmakerprinted(c);
}

}  // namespace fx
