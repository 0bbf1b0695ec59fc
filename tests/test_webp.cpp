// shotinfo on WebP files: the EXIF chunk with and without "Exif\0\0" before
// its TIFF data, with and without VP8X and its flag, last or between other
// chunks, after odd chunks and their pad bytes and after empty chunks of
// NUL ids, read like the same TIFF data in a JPEG; several blocks; files
// without Exif data; files cut short and with changed sizes; and the WebP
// files of the format corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "chunks.h"
#include "formatcorpus.h"
#include "listing.h"
#include "runner.h"

namespace {

using fx::Bytes;

const std::string kInfo = SHOTINFO_BIN;
const std::string kClock = SHOTCLOCK_BIN;
const std::string kNote = SHOTNOTE_BIN;
const std::string kFormats = SHOT_FORMATS_DIR;

std::string msg(const std::string &text) { return kInfo + ": " + text + "\n"; }
const std::string kBroken = "invalid WebP chunk structure";
const std::string kNoExif = "couldn't find Exif data";

fx::RunResult info(const Bytes &file, std::vector<std::string> options = {}) {
    static fx::TempDir dir;
    options.push_back(dir.write("picture.webp", file));
    return fx::run(kInfo, options);
}

fx::RunResult jpeginfo(const std::vector<fx::Segment> &segments,
                       std::vector<std::string> options = {}) {
    static fx::TempDir dir;
    options.push_back(dir.write("picture.jpg", fx::jpeg(segments)));
    return fx::run(kInfo, options);
}

std::vector<std::string> messages(const std::string &err) { return fx::messages(err, kInfo); }

const char kWhere[] = "WebP EXIF chunk";
const Bytes kXmp = {'<', 'x', ':', 'x', 'm', 'p', 'm', 'e', 't', 'a', '/', '>', '\n'};
const std::string kNulId("\0\0\0\0", 4);

// ---------------------------------------------------------------------------
// Reading.

// A WebP holding the TIFF data (of odd length when `odd`) in its EXIF
// chunk, number `chunk`, after "Exif\0\0" when `prefix`.
struct Place {
    const char *what;
    std::function<fx::Webp(const Bytes &tiff)> make;
    size_t chunk;
    bool prefix = false;
    bool odd = false;
};

const std::vector<Place> &places() {
    using fx::Webp;
    static const std::vector<Place> v = {
        {"after VP8X and the image",
         [](const Bytes &t) { return Webp().vp8x(fx::kVp8xExif).image().exif(t); }, 2},
        {"with Exif\\0\\0 first",
         [](const Bytes &t) { return Webp().vp8x(fx::kVp8xExif).image().exif(t, true); }, 2, true},
        {"without the VP8X flag", [](const Bytes &t) { return Webp().vp8x(0x10).image().exif(t); },
         2},
        {"without VP8X", [](const Bytes &t) { return Webp().image().exif(t); }, 1},
        {"before the image, XMP after it",
         [](const Bytes &t) { return Webp().vp8x(0x0C).exif(t).image().chunk("XMP ", kXmp); }, 1},
        {"of odd length, padded, more chunks after it",
         [](const Bytes &t) { return Webp().vp8x(0x0C).exif(t).chunk("XMP ", kXmp).image(); }, 1,
         false, true},
        {"of odd length, last, without its pad byte",
         [](const Bytes &t) { return Webp().vp8x(0x08).image().unpadded("EXIF", t); }, 2, false,
         true},
        {"after empty chunks of NUL ids",
         [](const Bytes &t) {
             Webp w;
             w.vp8x(fx::kVp8xExif).image();
             for (int i = 0; i < 360; i++) w.chunk(kNulId, {});
             return w.exif(t);
         },
         362},
    };
    return v;
}

// Each place reads like the same TIFF data in a JPEG, in both byte
// orders, from a file and from standard input, and its trace begins with
// the line that names the block.
TEST(WebpRead, EveryPlaceReadsLikeTheSameDataInAJpeg) {
    for (bool big : {false, true})
        for (const Place &p : places()) {
            SCOPED_TRACE(std::string(p.what) + (big ? ", MM" : ", II"));
            const fx::Tiff t = fx::chunkpicture(big);
            Bytes tiff = t.build();
            // A byte after the TIFF data's end makes its length odd.
            if (p.odd == (tiff.size() % 2 == 0)) tiff.push_back(0);
            const fx::Webp webp = p.make(tiff);
            const Bytes file = webp.build();
            const Bytes payload = [&] {
                Bytes b = {'E', 'x', 'i', 'f', 0, 0};
                b.insert(b.end(), tiff.begin(), tiff.end());
                return b;
            }();

            const fx::RunResult r = info(file), j = jpeginfo({fx::app1(payload)});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, j.out);
            EXPECT_NE(r.out.find("Camera Model: NIKON D70\n"), std::string::npos);
            // The same file on standard input, held whole.
            const fx::RunResult piped = fx::run(kInfo, {}, fx::str(file));
            EXPECT_EQ(piped.out, r.out);
            EXPECT_EQ(piped.err, r.err);

            const fx::RunResult rd = info(file, {"-d"}), jd = jpeginfo({fx::app1(payload)}, {"-d"});
            const std::string first =
                fx::banner(kWhere, webp.dataat(p.chunk) + (p.prefix ? 6 : 0), tiff.size());
            ASSERT_EQ(rd.out.substr(0, first.size() + 1), first + "\n");
            EXPECT_EQ(rd.out.substr(first.size() + 1), jd.out);
        }
}

// Two EXIF chunks: both are read, in file order.
TEST(WebpRead, SeveralBlocksInFileOrder) {
    const fx::Tiff a = fx::chunkpicture(false, "Alpha"), b = fx::chunkpicture(true, "Beta");
    const fx::Webp webp =
        fx::Webp().vp8x(fx::kVp8xExif).exif(a.build(), true).image().exif(b.build());
    const fx::RunResult r = info(webp.build());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, jpeginfo({fx::app1(fx::exif(a)), fx::app1(fx::exif(b))}).out);

    std::vector<std::string> banners;
    for (const std::string &line : fx::splitlines(info(webp.build(), {"-d"}).out))
        if (line.rfind("Exif block: ", 0) == 0) banners.push_back(line);
    EXPECT_EQ(banners,
              (std::vector<std::string>{fx::banner(kWhere, webp.dataat(1) + 6, a.build().size()),
                                        fx::banner(kWhere, webp.dataat(3), b.build().size())}));
}

// Files with no EXIF chunk of TIFF data: no message of the walk's own.
TEST(WebpRead, NoExifDataNoWarning) {
    using fx::Webp;
    const Bytes tiff = fx::chunkpicture(false).build();
    // An EXIF chunk after the end the RIFF size gives.
    Bytes beyond = Webp().vp8x(fx::kVp8xExif).image().build();
    const size_t riffend = beyond.size();
    const Bytes exifchunk = [&] {
        Bytes w = Webp().exif(tiff).build();
        return Bytes(w.begin() + 12, w.end());
    }();
    beyond.insert(beyond.end(), exifchunk.begin(), exifchunk.end());
    ASSERT_EQ(riffend - 8,
              uint32_t(beyond[4] | beyond[5] << 8 | beyond[6] << 16 | beyond[7] << 24));

    const struct {
        const char *what;
        Bytes file;
    } cases[] = {
        {"no chunks", Webp().build()},
        {"the image alone", Webp().vp8x(0).image().build()},
        {"an XMP chunk", Webp().vp8x(0x04).image().chunk("XMP ", kXmp).build()},
        {"an empty EXIF chunk", Webp().vp8x(fx::kVp8xExif).image().chunk("EXIF", {}).build()},
        {"an EXIF chunk of 7 bytes",
         Webp().image().chunk("EXIF", Bytes(tiff.begin(), tiff.begin() + 7)).build()},
        {"an EXIF chunk of no TIFF data", Webp().image().chunk("EXIF", Bytes(40, 'x')).build()},
        {"an EXIF chunk of Exif\\0\\0 alone",
         Webp().image().chunk("EXIF", {'E', 'x', 'i', 'f', 0, 0}).build()},
        {"an exif chunk", Webp().image().chunk("exif", tiff).build()},
        {"an EXIF chunk after the RIFF chunk", beyond},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const fx::RunResult r = info(c.file);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, msg(kNoExif));
    }
}

// ---------------------------------------------------------------------------
// Damage.

// VP8X, the image, the EXIF chunk (of odd length), XMP.
struct Picture {
    fx::Webp webp;
    Bytes file;
    Picture() {
        Bytes tiff = fx::chunkpicture(true).build();
        if (tiff.size() % 2 == 0) tiff.push_back(0);
        webp.vp8x(0x0C).image().exif(tiff).chunk("XMP ", kXmp);
        file = webp.build();
    }
    // The end of the EXIF chunk's data.
    uint32_t exifend() const { return webp.dataat(2) + webp.datasize(2); }
};

Bytes cut(const Bytes &file, size_t n, bool fixsize) {
    Bytes b(file.begin(), file.begin() + static_cast<long>(n));
    if (fixsize)
        for (int k = 0; k < 4; k++) b[4 + k] = uint8_t((n - 8) >> (8 * k));
    return b;
}

// Cut at every chunk boundary, next to each, and at a spread of offsets,
// its RIFF size left as it was or made to fit: one warning when a chunk
// or the RIFF chunk runs past the end, the EXIF chunk read when the cut
// leaves its data whole, and nothing else said.
TEST(WebpDamage, CutFiles) {
    const Picture p;
    // The last chunk's pad byte may be missing: the end of odd data is a
    // boundary too.
    std::vector<uint32_t> bounds = p.webp.boundaries();
    for (size_t i = 0; i < p.webp.count(); i++)
        if (p.webp.datasize(i) % 2) bounds.push_back(p.webp.dataat(i) + p.webp.datasize(i));
    std::vector<size_t> cuts;
    for (uint32_t b : bounds)
        for (size_t c : {b - 1, b, b + 1, b + 4, b + 7}) cuts.push_back(c);
    for (size_t c = 12; c < p.file.size(); c += 13) cuts.push_back(c);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    for (bool fixsize : {false, true})
        for (size_t n : cuts) {
            if (n < 12 || n >= p.file.size()) continue;
            SCOPED_TRACE("cut at " + std::to_string(n) + (fixsize ? ", RIFF size fixed" : ""));
            const fx::RunResult r = info(cut(p.file, n, fixsize));
            const bool atboundary = std::find(bounds.begin(), bounds.end(), n) != bounds.end();
            const bool exif = n >= p.exifend();
            std::string err = fixsize && atboundary ? "" : msg(kBroken);
            if (!exif) err += msg(kNoExif);
            EXPECT_EQ(r.err, err);
            EXPECT_EQ(r.status, exif ? 0 : 1);
            EXPECT_EQ(r.out.find("Camera Model: NIKON D70\n") != std::string::npos, exif);
        }
}

// The RIFF size and each chunk's size changed: at most one warning of the
// walk, and otherwise only the parser's own warnings.
TEST(WebpDamage, ChangedSizes) {
    const Picture p;
    std::vector<std::pair<uint32_t, uint32_t>> fields = {{4, uint32_t(p.file.size() - 8)}};
    for (size_t i = 0; i < p.webp.count(); i++)
        fields.push_back({p.webp.chunkat(i) + 4, p.webp.datasize(i)});
    for (const auto &[at, size] : fields)
        for (uint32_t changed :
             {0u, 1u, size - 1, size + 1, size + 8, size + 9, size / 2,
              static_cast<uint32_t>(p.file.size()), 0x7FFFFFFFu, 0xFFFFFFF7u, 0xFFFFFFFFu}) {
            SCOPED_TRACE("size at " + std::to_string(at) + " made " + std::to_string(changed));
            Bytes file = p.file;
            for (int k = 0; k < 4; k++) file[at + k] = uint8_t(changed >> (8 * k));
            const fx::RunResult r = info(file);
            EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
            int broken = 0;
            for (const std::string &m : messages(r.err)) {
                if (m == kBroken) broken++;
                EXPECT_TRUE(m == kBroken || m == kNoExif || fx::parserwarning(m)) << m;
            }
            EXPECT_LE(broken, 1);
        }
}

// ---------------------------------------------------------------------------
// Writing in place.

// The file after a write is the file built around the changed TIFF data:
// the values' bytes differ, nothing else.
TEST(WebpWrite, ValuesAreRewrittenInPlace) {
    fx::TempDir dir;
    for (bool big : {false, true})
        for (const Place &p : places())
            for (const fx::Change &c : fx::changes(kClock, kNote)) {
                SCOPED_TRACE(std::string(p.what) + (big ? ", MM, " : ", II, ") + c.what);
                auto file = [&](const fx::Shot &shot) {
                    Bytes tiff = fx::chunkpicture(big, shot).build();
                    if (p.odd == (tiff.size() % 2 == 0)) tiff.push_back(0);
                    return p.make(tiff).build();
                };
                const std::string path = dir.write("p.webp", file(fx::Shot{}));
                std::vector<std::string> args = c.args;
                args.push_back(path);
                const fx::RunResult r = fx::run(c.program, args);
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(fx::readfile(path), file(c.after));
            }
}

// ---------------------------------------------------------------------------
// The format corpus.

// Every WebP file with a readable TIFF header reads with its Make and
// Model, with no message but the parser's own.
TEST(WebpCorpus, FilesRead) {
    if (!fx::expectformatfolderreads(kInfo, kFormats, "webp", msg(kBroken) + msg(kNoExif)))
        GTEST_SKIP() << "no format corpus at " << kFormats;
}

}  // namespace
