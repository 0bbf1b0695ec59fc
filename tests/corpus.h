// The folder of real camera pictures and its manifest, for tests that skip
// when the folder is absent.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "exif.h"
#include "fixture.h"

namespace fx {

struct Picture {
    std::string path;  // relative to the corpus folder
    std::string make;
    std::string model;
    std::string notelayout;
};

inline const std::string kCorpusDir = SHOT_CORPUS_DIR;
inline const std::string kManifest = kCorpusDir + "/MANIFEST.tsv";

inline bool havecorpus() { return std::filesystem::exists(kManifest); }
inline std::string corpusfile(const Picture &pic) { return kCorpusDir + "/" + pic.path; }

// Fields separated by single tabs; empty fields are kept.
inline std::vector<std::string> splittabs(const std::string &line) {
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
        if (c == '\t') {
            f.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    f.push_back(cur);
    return f;
}

// Every row of the manifest; empty when there is none.
inline std::vector<Picture> manifest() {
    std::vector<Picture> pics;
    std::ifstream in(kManifest);
    std::string line;
    if (!std::getline(in, line)) return pics;
    std::vector<std::string> head = splittabs(line);
    auto column = [&](const char *name) {
        for (size_t i = 0; i < head.size(); i++)
            if (head[i] == name) return static_cast<int>(i);
        return -1;
    };
    const int cpath = column("path"), cmake = column("make"), cmodel = column("model"),
              clayout = column("notelayout");
    if (cpath < 0 || cmake < 0 || cmodel < 0 || clayout < 0) return pics;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> f = splittabs(line);
        if (f.size() < head.size()) continue;
        pics.push_back({f[cpath], f[cmake], f[cmodel], f[clayout]});
    }
    return pics;
}

// The pictures of one folder of the corpus ("canon/", ...).
inline std::vector<Picture> corpusfolder(const std::string &folder) {
    std::vector<Picture> pics;
    for (const Picture &p : manifest())
        if (p.path.rfind(folder + "/", 0) == 0) pics.push_back(p);
    return pics;
}

// The payload of the picture's first APP1 segment that holds Exif data.
inline std::optional<Bytes> firstexif(const std::string &path) {
    openfile fp(jpegopen(path.c_str(), "rb"));
    if (!fp) return std::nullopt;
    std::optional<Bytes> found;
    int marker = 0;
    unsigned int length = 0;
    for (bool first = true; !found && jpegscan(fp.get(), marker, length, first); first = false) {
        if (marker != JPEG_M_APP1) {
            jpegskip(fp.get(), length);
            continue;
        }
        segbuf buf;
        if (!jpegread(fp.get(), length, buf)) break;
        if (buf.size() >= 6 && memcmp(buf.data(), "Exif\0\0", 6) == 0)
            found = Bytes(buf.begin(), buf.end());
    }
    return found;
}

}  // namespace fx
