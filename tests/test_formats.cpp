// Files of the TIFF family, RAF and MRW: recognised by their content, read
// as the same TIFF data inside a JPEG reads, traced, rewritten in place,
// and damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <regex>
#include <string>
#include <vector>

#include "container.h"
#include "exif.h"
#include "fixture.h"
#include "listing.h"
#include "rawfiles.h"
#include "runner.h"

namespace {

using fx::Bytes;

const std::string kInfo = SHOTINFO_BIN;
const std::string kClock = SHOTCLOCK_BIN;
const std::string kNote = SHOTNOTE_BIN;

const std::string kCreated = "2005:01:02 03:04:05";
const std::string kTaken = "2005:01:02 03:04:00";

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

Bytes commentvalue(const std::string &words, size_t count) {
    Bytes v = text(std::string("ASCII\0\0\0", 8) + words);
    v.resize(count, ' ');
    return v;
}

// A picture of a camera with a maker note, timestamps and a comment.
fx::Tiff picture(bool big) {
    fx::Note n(big);
    n.ascii(0, 0x0006, "IMG:PowerShot Shot JPEG");
    n.longs(0, 0x0008, {1234567});
    fx::Tiff t = fx::makerpicture(big, "Canon", "Canon PowerShot Shot", n);
    t.ascii(0, 0x0132, kCreated);
    t.ascii(1, 0x9003, kTaken);
    t.ascii(1, 0x9004, kTaken);
    t.undefined(1, 0x9286, commentvalue("hello", 24));
    t.rationals(1, 0x829A, {{1, 250}});
    return t;
}

// IFD0 of a raw file: the camera, the time it was saved.
fx::Tiff rawifd0(bool big) {
    fx::Tiff t(big);
    t.ascii(0, 0x010F, "Panasonic");
    t.ascii(0, 0x0110, "DMC-SHOT");
    t.ascii(0, 0x0132, kCreated);
    return t;
}

struct Built {
    const char *title;
    Bytes file;
    Bytes reference;  // a JPEG whose listing is the file's
};

std::vector<Built> builtfiles() {
    std::vector<Built> v;
    for (bool big : {false, true}) {
        const fx::Tiff t = picture(big);
        const Bytes same = fx::jpeg(t);
        v.push_back({big ? "TIFF MM" : "TIFF II", fx::tifffile(t), same});
        v.push_back({big ? "ORF MMOR" : "ORF IIRO", fx::tifffile(t, 0x4F52), same});
        v.push_back({"MRW", fx::mrwfile(t), same});
        v.push_back({"RAF", fx::raffile(t), same});
        // RW2 is little-endian ("IIU\0") only; its JPEG may be either.
        fx::Tiff with = rawifd0(false);
        with.undefined(0, 0x002E, fx::jpeg(t));
        v.push_back({"RW2", fx::rw2file(rawifd0(false), t),
                     fx::jpeg({fx::app1(fx::exif(with)), fx::app1(fx::exif(t))})});
    }
    v.push_back({"ORF IIRS", fx::tifffile(picture(false), 0x5352), fx::jpeg(picture(false))});
    return v;
}

// ---------------------------------------------------------------------------
// Reading.

TEST(Formats, FilesReadAsTheirTiffDataInAJpegReads) {
    for (const Built &b : builtfiles()) {
        SCOPED_TRACE(b.title);
        fx::TempDir dir;
        // The name says nothing: the content decides.
        const std::string file = dir.write("picture.jpg", b.file);
        const std::string ref = dir.write("reference.jpg", b.reference);
        for (const std::vector<std::string> &opts :
             {std::vector<std::string>{}, {"-a", "-u"}, {"-a", "-q", "-s", "="}}) {
            std::vector<std::string> a = opts, r = opts;
            a.push_back(file);
            r.push_back(ref);
            fx::RunResult got = fx::run(kInfo, a), want = fx::run(kInfo, r);
            EXPECT_EQ(got.out, want.out);
            EXPECT_EQ(got.err, want.err);
            EXPECT_EQ(got.status, want.status);
        }
        EXPECT_NE(fx::run(kInfo, {file}).out.find("Image Created: " + kCreated), std::string::npos);
        // The same file on standard input.
        fx::RunResult piped = fx::run(kInfo, {"-a"}, fx::str(b.file));
        fx::RunResult named = fx::run(kInfo, {"-a", file});
        EXPECT_EQ(piped.out, named.out);
        EXPECT_EQ(piped.status, 0);
    }
}

TEST(Formats, MakerNoteOfADngIsReadFromItsPrivateCopy) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        fx::Note n(big);
        n.ascii(0, 0x0006, "IMG:EOS Shot JPEG");
        n.longs(0, 0x0008, {1234567});
        fx::Tiff dng(big);
        dng.ascii(0, 0x010F, "Canon");
        dng.ascii(0, 0x0110, "Canon EOS Shot");
        dng.bytes(0, 0xC612, {1, 4, 0, 0});
        // The note's offsets were written for its place in the camera's file.
        dng.bytes(0, 0xC634, fx::dngprivate(n, 700));
        fx::TempDir dir;
        fx::RunResult r = fx::run(kInfo, {"-a", dir.write("p.dng", fx::tifffile(dng))});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        std::vector<fx::Line> lines = fx::parselisting(r.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(), fx::Line{'O', "Image Type: IMG:EOS Shot JPEG"}),
                  lines.end())
            << r.out;
        EXPECT_NE(std::find(lines.begin(), lines.end(), fx::Line{'I', "Image Number: 123-4567"}),
                  lines.end())
            << r.out;

        // A maker note of its own in the Exif IFD wins over the copy.
        fx::Note own(big);
        own.ascii(0, 0x0006, "IMG:own note");
        fx::Tiff both = fx::makerpicture(big, "Canon", "Canon EOS Shot", own);
        both.bytes(0, 0xC634, fx::dngprivate(n, 700));
        fx::RunResult b = fx::run(kInfo, {"-a", dir.write("b.dng", fx::tifffile(both))});
        EXPECT_NE(b.out.find("Image Type: IMG:own note"), std::string::npos) << b.out;
        EXPECT_EQ(b.out.find("IMG:EOS Shot JPEG"), std::string::npos) << b.out;
    }
}

TEST(Formats, TraceNamesEachBlockBeforeItsDirectories) {
    const fx::Tiff t = picture(false);
    const Bytes tiff = fx::tifffile(t);
    const uint64_t jpegtiff = fx::kFirstTiff;  // the TIFF header inside a JPEG
    const Bytes rw2 = fx::rw2file(rawifd0(false), t);
    const uint64_t rw2jpeg = rw2.size() - fx::jpeg(t).size();  // the JPEG is the last value
    struct Case {
        const char *title;
        Bytes file;
        std::vector<std::string> banners;
    } cases[] = {
        {"TIFF", tiff, {"Exif block: TIFF at offset 0, " + std::to_string(tiff.size()) + " bytes"}},
        {"MRW", fx::mrwfile(t),
         {"Exif block: MRW TTW block at offset " + std::to_string(fx::kMrwTiff) + ", " +
          std::to_string(tiff.size()) + " bytes"}},
        {"RAF", fx::raffile(t),
         {"Exif block: RAF preview JPEG at offset " + std::to_string(fx::kRafJpeg + jpegtiff) + ", " +
          std::to_string(tiff.size()) + " bytes"}},
        {"RW2", rw2,
         {"Exif block: TIFF at offset 0, " + std::to_string(rw2.size()) + " bytes",
          "Exif block: RW2 JpgFromRaw JPEG at offset " + std::to_string(rw2jpeg + jpegtiff) + ", " +
              std::to_string(tiff.size()) + " bytes"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        fx::TempDir dir;
        fx::RunResult r = fx::run(kInfo, {"-d", dir.write("p", c.file)});
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> lines = fx::splitlines(r.out);
        std::vector<std::string> banners;
        for (size_t i = 0; i < lines.size(); i++) {
            if (lines[i].rfind("Exif block: ", 0) != 0) continue;
            banners.push_back(lines[i]);
            ASSERT_LT(i + 1, lines.size());
            EXPECT_EQ(lines[i + 1].rfind("Processing directory 0, ", 0), 0u) << lines[i + 1];
        }
        EXPECT_EQ(banners, c.banners) << r.out;
        EXPECT_EQ(lines.front(), c.banners.front());
    }
    // A JPEG's trace is as it always was.
    fx::TempDir dir;
    fx::RunResult j = fx::run(kInfo, {"-d", dir.write("p.jpg", fx::jpeg(t))});
    EXPECT_EQ(j.out.find("Exif block"), std::string::npos);
}

// Files that are no container of ours go the JPEG way, messages and all.
TEST(Formats, OtherFilesGoTheJpegWay) {
    const Bytes jpeg = fx::jpeg(picture(false));
    Bytes mp4 = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0,
                 'i', 's', 'o', 'm', 'm', 'p', '4', '1'};
    Bytes mp4jpeg = mp4;
    mp4jpeg.insert(mp4jpeg.end(), jpeg.begin(), jpeg.end());
    Bytes bigtiff = {'I', 'I', '+', 0, 8, 0, 0, 0};
    struct Case {
        const char *title;
        Bytes file;
        std::string err;
        int status;
    } cases[] = {
        {"an MP4", mp4,
         "doesn't appear to be a JPEG file; searching for start of image\n"
         "invalid JPEG format\n",
         1},
        {"a preview after an MP4 header", mp4jpeg,
         "doesn't appear to be a JPEG file; searching for start of image\n"
         "skipped spurious bytes in JPEG\n",
         0},
        {"BigTIFF", bigtiff,
         "doesn't appear to be a JPEG file; searching for start of image\n"
         "invalid JPEG format\n",
         1},
        {"text", text("hello"),
         "doesn't appear to be a JPEG file; searching for start of image\n"
         "invalid JPEG format\n",
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        std::string err;
        for (const std::string &line : fx::splitlines(c.err)) err += kInfo + ": " + line + "\n";
        fx::TempDir dir;
        fx::RunResult named = fx::run(kInfo, {dir.write("p.tif", c.file)});
        EXPECT_EQ(named.err, err);
        EXPECT_EQ(named.status, c.status);
        fx::RunResult piped = fx::run(kInfo, {}, fx::str(c.file));
        EXPECT_EQ(piped.err, err);
        EXPECT_EQ(piped.out, named.out);
        EXPECT_EQ(piped.status, c.status);
    }
}

// ---------------------------------------------------------------------------
// Writing in place.

// The file with every copy of one text replaced.
Bytes everywhere(Bytes b, const std::string &from, const std::string &to) {
    const Bytes f = text(from), t = text(to);
    for (auto at = std::search(b.begin(), b.end(), f.begin(), f.end()); at != b.end();
         at = std::search(at + 1, b.end(), f.begin(), f.end()))
        std::copy(t.begin(), t.end(), at);
    return b;
}

TEST(Formats, TimestampsAreRewrittenInPlaceInEveryCopy) {
    const std::string later = "2005:01:02 04:04:05", latertaken = "2005:01:02 04:04:00";
    for (const Built &b : builtfiles()) {
        SCOPED_TRACE(b.title);
        fx::TempDir dir;
        const std::string file = dir.write("p", b.file);
        fx::RunResult r = fx::run(kClock, {"-w", "-f", "-v+1H", file});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "Image Created: " + kCreated + " -> " + later + "\n" +
                             "Image Generated: " + kTaken + " -> " + latertaken + "\n" +
                             "Image Digitized: " + kTaken + " -> " + latertaken + "\n");
        EXPECT_EQ(fx::readfile(file), everywhere(everywhere(b.file, kCreated, later), kTaken, latertaken));
    }
}

TEST(Formats, TimestampsOfAPictureStoredTwiceAreAskedAboutOnce) {
    const Bytes rw2 = fx::rw2file(rawifd0(false), picture(false));
    fx::TempDir dir;
    const std::string file = dir.write("p.rw2", rw2);
    fx::RunResult shown = fx::run(kClock, {file});
    EXPECT_EQ(shown.out, "Image Created: " + kCreated + "\nImage Generated: " + kTaken +
                             "\nImage Digitized: " + kTaken + "\n");
    fx::RunResult asked = fx::run(kClock, {"-w", "-v+1S", "-tc", file}, "y\n");
    EXPECT_EQ(asked.err, "adjust time created in " + file + " from\n  " + kCreated +
                             " to 2005:01:02 03:04:06? (y/n [n]) ");
    EXPECT_EQ(fx::readfile(file), everywhere(rw2, kCreated, "2005:01:02 03:04:06"));

    // The time taken is only in the JPEG: shown from there, and missing from
    // neither.
    fx::RunResult taken = fx::run(kClock, {"-tg", file});
    EXPECT_EQ(taken.out, "Image Generated: " + kTaken + "\n");
    EXPECT_EQ(taken.status, 0);
    fx::RunResult listed = fx::run(kClock, {"-l", file, dir.write("q.jpg", fx::jpeg(picture(true)))});
    EXPECT_EQ(listed.status, 0);
}

TEST(Formats, CommentsAreRewrittenInPlace) {
    for (const Built &b : builtfiles()) {
        SCOPED_TRACE(b.title);
        fx::TempDir dir;
        const std::string file = dir.write("p", b.file);
        EXPECT_EQ(fx::run(kNote, {file}).out, "hello\n");
        fx::RunResult w = fx::run(kNote, {"-f", "-w", "Trip", file});
        EXPECT_EQ(w.status, 0) << w.err;
        const Bytes old = commentvalue("hello", 24), neu = commentvalue("Trip", 24);
        Bytes want = b.file;
        for (auto at = std::search(want.begin(), want.end(), old.begin(), old.end()); at != want.end();
             at = std::search(at + 1, want.end(), old.begin(), old.end()))
            std::copy(neu.begin(), neu.end(), at);
        EXPECT_EQ(fx::readfile(file), want);
        fx::RunResult blank = fx::run(kNote, {"-f", "-b", file});
        EXPECT_EQ(blank.status, 0);
        EXPECT_EQ(fx::run(kNote, {file}).status, 2);
    }
}

// ---------------------------------------------------------------------------
// Damage.

const std::regex kAllowed(
    "t: (invalid TIFF structure|invalid RAF header|invalid MRW block structure|"
    "invalid TIFF header|invalid Exif format \\(couldn't read IFD0\\)|"
    "(field type mismatch|field count mismatch|unknown TIFF field type; discarding|"
    "invalid Exif format: IFD length mismatch|IFD tag refers to itself|invalid field offset) "
    "\\(.*\\)|"
    "maker note not supported|Canon maker tag appears corrupt|"
    "Canon model unset; please report to author|"
    "Custom function unsupported; please report to author.*)");

// Walks and parses the bytes as the programs do, in this process, so that
// the address checker sees every read.
void readall(const Bytes &bytes, const std::string &what) {
    progname = "t";
    testing::internal::CaptureStderr();
    formats::source src{std::vector<unsigned char>(bytes.begin(), bytes.end())};
    const char *kind = formats::recognise(bytes.data(), std::min(bytes.size(), formats::kHeadSize));
    if (kind) {
        formats::container c = formats::walk(src, kind);
        for (std::vector<formats::block *> &unit : formats::units(c))
            formats::parseparts(c, {unit.begin(), unit.end()}, 1, true);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    for (const std::string &line : fx::splitlines(err))
        EXPECT_TRUE(std::regex_match(line, kAllowed)) << what << ": " << line;
}

TEST(Formats, DamagedFilesGiveOnlyTheirMessages) {
    for (const Built &b : builtfiles()) {
        SCOPED_TRACE(b.title);
        const Bytes &f = b.file;
        // Cut at every byte of the headers and structures, and at a spread
        // of offsets after them.
        for (size_t cut = 0; cut < f.size(); cut += cut < 256 ? 1 : 7)
            readall(Bytes(f.begin(), f.begin() + static_cast<long>(cut)), "cut at " + std::to_string(cut));
        // Lengths, counts and offsets changed.
        for (size_t at = 0; at < std::min<size_t>(f.size(), 400); at++)
            for (uint8_t mask : {0x01, 0x80, 0xFF}) {
                Bytes d = f;
                d[at] ^= mask;
                readall(d, "byte " + std::to_string(at) + " ^ " + std::to_string(mask));
            }
    }
}

TEST(Formats, BrokenStructuresAreNamedOnce) {
    const fx::Tiff t = picture(false);
    Bytes raf = fx::raffile(t);
    raf[91] = 0xFF;  // the preview's length runs past the end
    Bytes mrw = fx::mrwfile(t);
    mrw[8 + 8 + 24 + 4] = 0x7F;  // the TTW block's length runs past the area
    Bytes tiff = fx::tifffile(t);
    tiff[4] = 0xF0;  // IFD0 past the end
    const Bytes rw2whole = fx::rw2file(rawifd0(false), t);
    // The JpgFromRaw JPEG cut inside: the TIFF block is still listed.
    Bytes rw2(rw2whole.begin(), rw2whole.end() - 40);
    struct Case {
        const char *title;
        Bytes file;
        std::string warning;
        int status;
        bool listed;
    } cases[] = {
        {"RAF", raf, "invalid RAF header", 1, false},
        {"MRW", mrw, "invalid MRW block structure", 1, false},
        {"TIFF", tiff, "invalid TIFF structure", 1, false},
        {"RW2", rw2, "invalid TIFF structure", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        fx::TempDir dir;
        const std::string file = dir.write("p", c.file);
        fx::RunResult r = fx::run(kInfo, {file});
        std::string err = kInfo + ": " + c.warning + "\n";
        if (!c.listed) err += kInfo + ": couldn't find Exif data\n";
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.find("Equipment Make") != std::string::npos, c.listed) << r.out;
        fx::RunResult clock = fx::run(kClock, {file});
        EXPECT_EQ(clock.status, c.status);
        if (!c.listed) {
            EXPECT_EQ(clock.err, kClock + ": " + c.warning + "\n" + file + ": couldn't find Exif data\n");
        }
    }
}

// ---------------------------------------------------------------------------
// The real files.

struct Real {
    std::string path, make, model, byteorder;
};

std::vector<Real> realfiles() {
    std::vector<Real> v;
    std::ifstream in(std::string(SHOT_FORMATS_DIR) + "/MANIFEST.tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::string cur;
        for (char ch : line) {
            if (ch == '\t') {
                f.push_back(cur);
                cur.clear();
            } else {
                cur += ch;
            }
        }
        f.push_back(cur);
        if (f.size() >= 7) v.push_back({f[0], f[4], f[5], f[6]});
    }
    return v;
}

TEST(FormatsCorpus, TiffFamilyFilesReadWithTheirMakeAndModel) {
    std::vector<Real> files = realfiles();
    if (files.empty()) GTEST_SKIP() << "no format files in " << SHOT_FORMATS_DIR;
    size_t seen = 0;
    for (const Real &f : files) {
        const std::string folder = f.path.substr(0, f.path.find('/'));
        if (!std::set<std::string>{"tiff", "dng", "cr2", "nef", "arw", "rw2", "raf", "mrw", "other"}
                 .count(folder))
            continue;
        if (f.byteorder == "-") continue;
        SCOPED_TRACE(f.path);
        const std::string path = std::string(SHOT_FORMATS_DIR) + "/" + f.path;
        if (!std::filesystem::exists(path)) continue;
        seen++;
        fx::RunResult r = fx::run(kInfo, {"-a", "-u", path});
        // Only the hand-damaged RW2 has no readable entry.
        if (f.path == "rw2/Issue 419.rw2") continue;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("invalid"), r.err.find("invalid Exif format: IFD length mismatch")) << r.err;
        if (!f.make.empty()) {
            EXPECT_NE(r.out.find("Equipment Make: " + f.make), std::string::npos) << r.out;
        }
        if (!f.model.empty()) {
            EXPECT_NE(r.out.find("Camera Model: " + f.model), std::string::npos) << r.out;
        }
        fx::RunResult d = fx::run(kInfo, {"-d", path});
        EXPECT_NE(d.out.find(std::string("-endian")), std::string::npos);
        EXPECT_NE(d.out.find(f.byteorder == "MM" ? "big-endian" : "little-endian"), std::string::npos);
    }
    EXPECT_GT(seen, 10u);
}

}  // namespace
