// shotinfo on PNG files: the eXIf chunk before and after the image data
// and the raw-profile text chunks (tEXt, zTXt, iTXt) read like the same
// TIFF data in a JPEG, several blocks in file order, files without Exif
// data, the bound on inflated text, files cut at every chunk boundary and
// with changed lengths, and the PNG files of the format corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "chunks.h"
#include "formatcorpus.h"
#include "container.h"
#include "listing.h"
#include "runner.h"

namespace {

using fx::Bytes;

const std::string kInfo = SHOTINFO_BIN;
const std::string kClock = SHOTCLOCK_BIN;
const std::string kNote = SHOTNOTE_BIN;
const std::string kFormats = SHOT_FORMATS_DIR;

std::string msg(const std::string &text) { return kInfo + ": " + text + "\n"; }
const std::string kBroken = "invalid PNG chunk structure";
const std::string kNoExif = "couldn't find Exif data";

fx::RunResult info(const Bytes &file, std::vector<std::string> options = {}) {
    static fx::TempDir dir;
    options.push_back(dir.write("picture.png", file));
    return fx::run(kInfo, options);
}

fx::RunResult jpeginfo(const fx::Tiff &t, std::vector<std::string> options = {}) {
    static fx::TempDir dir;
    options.push_back(dir.write("picture.jpg", fx::jpeg(t)));
    return fx::run(kInfo, options);
}

Bytes cat(const Bytes &a, const Bytes &b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

const Bytes kPrefix = {'E', 'x', 'i', 'f', 0, 0};

using fx::banner;

std::vector<std::string> messages(const std::string &err) { return fx::messages(err, kInfo); }

// ---------------------------------------------------------------------------
// Reading.

// A PNG holding the TIFF data in one chunk, and where its block lies.
struct Place {
    const char *what;
    const char *where;                               // the block's name
    std::function<fx::Png(const Bytes &tiff)> make;  // the file
    size_t chunk;                                    // the chunk holding it
    uint32_t skip;  // bytes from that chunk's data to the block's offset
    bool writable = true;
};

// A raw profile of "Exif\0\0" and the TIFF data.
std::string exifprofile(const Bytes &tiff, bool upper = false, size_t line = 72) {
    return fx::rawprofile(cat(kPrefix, tiff), upper, line);
}

std::string crlf(const std::string &text) {
    std::string out;
    for (char ch : text) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return out;
}

const std::vector<Place> &places() {
    using namespace fx;
    static const std::vector<Place> v = {
        {"eXIf before IDAT", "PNG eXIf chunk", [](const Bytes &t) { return pngwith("eXIf", t); }, 1,
         0},
        {"eXIf after IDAT", "PNG eXIf chunk",
         [](const Bytes &t) { return pngwith("eXIf", t, true); }, 2, 0},
        {"eXIf after Exif\\0\\0", "PNG eXIf chunk",
         [](const Bytes &t) { return pngwith("eXIf", cat(kPrefix, t)); }, 1, 6},
        {"eXIf with a wrong CRC", "PNG eXIf chunk",
         [](const Bytes &t) { return Png().header().badcrc("eXIf", t).image().end(); }, 1, 0,
         false},
        {"tEXt, lower case", "PNG tEXt raw profile",
         [](const Bytes &t) { return pngwith("tEXt", textdata(kProfileKeyword, exifprofile(t))); },
         1, 0},
        {"tEXt with a wrong CRC", "PNG tEXt raw profile",
         [](const Bytes &t) {
             return Png()
                 .header()
                 .badcrc("tEXt", textdata(kProfileKeyword, exifprofile(t)))
                 .image()
                 .end();
         },
         1, 0, false},
        {"tEXt, upper case, after IDAT", "PNG tEXt raw profile",
         [](const Bytes &t) {
             return pngwith("tEXt", textdata(kProfileKeyword, exifprofile(t, true)), true);
         },
         2, 0},
        {"tEXt of an APP1 profile", "PNG tEXt raw profile",
         [](const Bytes &t) {
             return pngwith("tEXt", textdata("Raw profile type APP1",
                                             rawprofile(cat(kPrefix, t), false, 72, "APP1")));
         },
         1, 0},
        {"tEXt of the TIFF data alone", "PNG tEXt raw profile",
         [](const Bytes &t) { return pngwith("tEXt", textdata(kProfileKeyword, rawprofile(t))); },
         1, 0},
        {"tEXt in lines of 10 ending in CR LF", "PNG tEXt raw profile",
         [](const Bytes &t) {
             return pngwith("tEXt", textdata(kProfileKeyword, crlf(exifprofile(t, false, 10))));
         },
         1, 0},
        {"zTXt", "PNG zTXt raw profile",
         [](const Bytes &t) { return pngwith("zTXt", ztxtdata(kProfileKeyword, exifprofile(t))); },
         1, 0, false},
        {"iTXt", "PNG iTXt raw profile",
         [](const Bytes &t) {
             return pngwith("iTXt",
                            itxtdata(kProfileKeyword, exifprofile(t), false, "en", "Rohprofil"));
         },
         1, 0},
        {"iTXt, compressed", "PNG iTXt raw profile",
         [](const Bytes &t) {
             return pngwith("iTXt", itxtdata(kProfileKeyword, exifprofile(t), true));
         },
         1, 0, false},
    };
    return v;
}

// Each place reads like the same TIFF data in a JPEG, in both byte
// orders, from a file and from standard input, and its trace begins with
// the line that names the block.
TEST(PngRead, EveryPlaceReadsLikeTheSameDataInAJpeg) {
    for (bool big : {false, true})
        for (const Place &p : places()) {
            SCOPED_TRACE(std::string(p.what) + (big ? ", MM" : ", II"));
            const fx::Tiff t = fx::chunkpicture(big);
            const Bytes tiff = t.build();
            const fx::Png png = p.make(tiff);
            const Bytes file = png.build();

            const fx::RunResult r = info(file), j = jpeginfo(t);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, j.out);
            EXPECT_NE(r.out.find("Equipment Make: NIKON CORPORATION"), std::string::npos);
            // The same file on standard input, held whole.
            const fx::RunResult piped = fx::run(kInfo, {}, fx::str(file));
            EXPECT_EQ(piped.out, r.out);
            EXPECT_EQ(piped.err, r.err);

            const fx::RunResult rd = info(file, {"-d"}), jd = jpeginfo(t, {"-d"});
            const std::string first = banner(p.where, png.dataat(p.chunk) + p.skip, tiff.size());
            ASSERT_EQ(rd.out.substr(0, first.size() + 1), first + "\n");
            EXPECT_EQ(rd.out.substr(first.size() + 1), jd.out);
        }
}

// An eXIf and raw profiles before and after the image data: every block
// is read, in file order.
TEST(PngRead, SeveralBlocksInFileOrder) {
    using namespace fx;
    const Tiff a = chunkpicture(false, "Alpha"), b = chunkpicture(true, "Beta"),
               c = chunkpicture(false, "Gamma");
    Png png;
    png.header()
        .chunk("tEXt", textdata(kProfileKeyword, exifprofile(a.build())))
        .image()
        .exif(b.build())
        .chunk("zTXt", ztxtdata(kProfileKeyword, exifprofile(c.build())))
        .end();
    const Bytes file = png.build();
    const RunResult r = info(file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    static fx::TempDir dir;
    const std::string three =
        dir.write("three.jpg", jpeg({app1(exif(a)), app1(exif(b)), app1(exif(c))}));
    EXPECT_EQ(r.out, run(kInfo, {three}).out);

    std::vector<std::string> banners;
    for (const std::string &line : splitlines(info(file, {"-d"}).out))
        if (line.rfind("Exif block: ", 0) == 0) banners.push_back(line);
    EXPECT_EQ(banners, (std::vector<std::string>{
                           banner("PNG tEXt raw profile", png.dataat(1), a.build().size()),
                           banner("PNG eXIf chunk", png.dataat(3), b.build().size()),
                           banner("PNG zTXt raw profile", png.dataat(4), c.build().size()),
                       }));
}

// Chunks after IEND are not part of the picture.
TEST(PngRead, NothingAfterIend) {
    const Bytes after =
        fx::Png().header().image().end().exif(fx::chunkpicture(false).build()).build();
    const fx::RunResult r = info(after);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, msg(kNoExif));
}

// Files whose chunks hold no Exif data: no message of the walk's own.
TEST(PngRead, NoExifDataNoWarning) {
    using namespace fx;
    const Bytes exifdata = cat(kPrefix, chunkpicture(false).build());
    const std::string profile = rawprofile(exifdata);
    Bytes brokenstream = ztxtdata(kProfileKeyword, profile);
    brokenstream.resize(brokenstream.size() / 2);
    Bytes unknownmethod = ztxtdata(kProfileKeyword, profile);
    unknownmethod[sizeof kProfileKeyword] = 1;
    const std::string xmp("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41);
    const struct {
        const char *what;
        Png png;
    } cases[] = {
        {"no text chunks", Png().header().image().end()},
        {"no chunks at all", Png()},
        {"a comment", pngwith("tEXt", textdata("Comment", profile))},
        {"another profile", pngwith("tEXt", textdata("Raw profile type iptc", profile))},
        {"a keyword with no NUL", pngwith("tEXt", Bytes(profile.begin(), profile.end()))},
        {"a profile of XMP", pngwith("tEXt", textdata("Raw profile type APP1",
                                                      rawprofile(Bytes(xmp.begin(), xmp.end()))))},
        {"no length line",
         pngwith("tEXt", textdata(kProfileKeyword, "\nexif\n4578696600004d4d002a\n"))},
        {"length 0", pngwith("tEXt", textdata(kProfileKeyword, "\nexif\n       0\n"))},
        {"a length beyond what is held",
         pngwith("tEXt", textdata(kProfileKeyword, "\nexif\n99999999\n" + profile.substr(15)))},
        {"no digits", pngwith("tEXt", textdata(kProfileKeyword, "\nexif\n      20\n"))},
        {"digits not of Exif data",
         pngwith("tEXt", textdata(kProfileKeyword, rawprofile(Bytes(20, 0x41))))},
        {"a broken compressed stream", pngwith("zTXt", brokenstream)},
        {"an unknown compression method", pngwith("zTXt", unknownmethod)},
        {"an iTXt with no translated keyword",
         pngwith("iTXt", textdata(kProfileKeyword, std::string("\1\0en\0", 5)))},
        {"an empty eXIf", pngwith("eXIf", {})},
        {"an eXIf of 7 bytes", pngwith("eXIf", Bytes(exifdata.begin() + 6, exifdata.begin() + 13))},
        {"an eXIf of no TIFF data", pngwith("eXIf", Bytes(40, 'x'))},
        {"an eXIf of Exif\\0\\0 alone", pngwith("eXIf", kPrefix)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = info(c.png.build());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, msg(kNoExif));
    }
}

// Compressed text is looked at up to 16 MiB: a profile whose last digit
// lies within them is read, one that needs a byte more is not.  The
// compressed chunks of a file share the 16 MiB.
TEST(PngRead, InflatedTextIsBounded) {
    using namespace fx;
    const uint64_t max = formats::kMaxHeld;
    Bytes data = cat(kPrefix, chunkpicture(false, "Large").build());
    data.resize(8000000, 0);
    const std::string plain = rawprofile(data);
    ASSERT_LT(plain.size(), max);
    // The name line fills the text up to `size` bytes, its last newline
    // included.
    auto text = [&](uint64_t size) {
        return rawprofile(data, false, 72, "exif" + std::string(size - plain.size(), '_'));
    };
    for (const auto &[size, readable] : {std::pair{max, true}, {max + 1, true}, {max + 2, false}}) {
        SCOPED_TRACE(size);
        const std::string t = text(size);
        ASSERT_EQ(t.size(), size);
        const RunResult r = info(pngwith("zTXt", ztxtdata(kProfileKeyword, t)).build());
        if (readable) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_NE(r.out.find("Camera Model: Large\n"), std::string::npos);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, msg("compressed Exif data too large") + msg(kNoExif));
        }
    }

    // After a profile of 16 MiB less a byte, a small one is not read; an
    // uncompressed one is.
    const Bytes small = cat(kPrefix, chunkpicture(false, "Small").build());
    const RunResult r = info(Png()
                                 .header()
                                 .chunk("zTXt", ztxtdata(kProfileKeyword, text(max - 1)))
                                 .chunk("zTXt", ztxtdata(kProfileKeyword, rawprofile(small)))
                                 .chunk("tEXt", textdata(kProfileKeyword, rawprofile(small)))
                                 .image()
                                 .end()
                                 .build());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, msg("compressed Exif data too large"));
    std::vector<std::string> models;
    for (const std::string &line : splitlines(r.out))
        if (line.rfind("Camera Model: ", 0) == 0) models.push_back(line);
    EXPECT_EQ(models, (std::vector<std::string>{"Camera Model: Large", "Camera Model: Small"}));
}

// ---------------------------------------------------------------------------
// Damage.

// IHDR, an eXIf, IDAT, a tEXt raw profile, IEND: a different model in
// each block.
struct Twoblocks {
    fx::Png png;
    Bytes file;
    Twoblocks() {
        using namespace fx;
        png.header()
            .exif(chunkpicture(true, "Alpha").build())
            .image()
            .chunk("tEXt",
                   textdata(kProfileKeyword, exifprofile(chunkpicture(false, "Beta").build())))
            .end();
        file = png.build();
    }
};

// Cut at every chunk boundary, next to each, and at a spread of offsets
// within the chunks: a cut inside a chunk costs one warning, the blocks
// of the chunks before it are read, and nothing else is said.
TEST(PngDamage, CutFiles) {
    const Twoblocks f;
    const std::vector<uint32_t> bounds = f.png.boundaries();
    std::vector<size_t> cuts;
    for (uint32_t b : bounds)
        for (size_t c : {b - 1, b, b + 1, b + 4, b + 8, b + 11}) cuts.push_back(c);
    for (size_t c = 8; c < f.file.size(); c += 37) cuts.push_back(c);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    for (size_t cut : cuts) {
        if (cut < 8 || cut >= f.file.size()) continue;
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const fx::RunResult r =
            info(Bytes(f.file.begin(), f.file.begin() + static_cast<long>(cut)));
        const bool atboundary = std::find(bounds.begin(), bounds.end(), cut) != bounds.end();
        const bool alpha = cut >= bounds[2], beta = cut >= bounds[4];
        std::string err = atboundary ? "" : msg(kBroken);
        if (!alpha && !beta) err += msg(kNoExif);
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.status, alpha || beta ? 0 : 1);
        EXPECT_EQ(r.out.find("Camera Model: Alpha") != std::string::npos, alpha);
        EXPECT_EQ(r.out.find("Camera Model: Beta") != std::string::npos, beta);
    }
}

// Each chunk's length field changed: at most one warning of the walk, and
// otherwise only the parser's own warnings.
TEST(PngDamage, ChangedLengths) {
    const Twoblocks f;
    for (size_t i = 0; i < f.png.count(); i++) {
        const uint32_t length = f.png.datasize(i);
        for (uint32_t changed : {0u, length - 1, length + 1, length + 12, length + 13, length / 2,
                                 static_cast<uint32_t>(f.file.size()), 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            SCOPED_TRACE("chunk " + std::to_string(i) + " of length " + std::to_string(changed));
            Bytes file = f.file;
            const uint32_t at = f.png.chunkat(i);
            for (int k = 0; k < 4; k++) file[at + k] = uint8_t(changed >> (24 - 8 * k));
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
}

// Bytes of the eXIf chunk's TIFF data, of the profile's keyword and
// length line, and a spread of its digits changed: the parser's warnings
// only, and nothing read outside the data.
TEST(PngDamage, ChangedBytes) {
    const Twoblocks f;
    std::vector<uint32_t> positions;
    const uint32_t exif = f.png.dataat(1), profile = f.png.dataat(3);
    for (uint32_t at = exif; at < exif + f.png.datasize(1); at += 3) positions.push_back(at);
    for (uint32_t at = profile; at < profile + 40; at++) positions.push_back(at);
    for (uint32_t at = profile + 40; at < profile + f.png.datasize(3); at += 23)
        positions.push_back(at);
    for (uint32_t at : positions)
        for (uint8_t mask : {0x01, 0xFF}) {
            Bytes file = f.file;
            file[at] ^= mask;
            const fx::RunResult r = info(file);
            EXPECT_TRUE(r.status == 0 || r.status == 1) << "byte " << at;
            for (const std::string &m : messages(r.err))
                EXPECT_TRUE(m == kNoExif || fx::parserwarning(m)) << "byte " << at << ": " << m;
        }
}

// ---------------------------------------------------------------------------
// Writing in place.

fx::RunResult runon(const std::string &file, const fx::Change &c) {
    std::vector<std::string> args = c.args;
    args.push_back(file);
    return fx::run(c.program, args);
}

// The file after a write is the file built around the changed TIFF data:
// the values' bytes (or their hexadecimal digits, in the case the text
// writes) and the chunk's CRC differ, nothing else.
TEST(PngWrite, ValuesAndTheCrcAreRewrittenInPlace) {
    fx::TempDir dir;
    for (bool big : {false, true})
        for (const Place &p : places()) {
            if (!p.writable) continue;
            for (const fx::Change &c : fx::changes(kClock, kNote)) {
                SCOPED_TRACE(std::string(p.what) + (big ? ", MM, " : ", II, ") + c.what);
                const std::string file =
                    dir.write("p.png", p.make(fx::chunkpicture(big).build()).build());
                const Bytes want = p.make(fx::chunkpicture(big, c.after).build()).build();
                const fx::RunResult r = runon(file, c);
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(fx::readfile(file), want);
            }
        }
}

// Compressed text, chunks whose CRC was wrong before, and a profile in
// too many lines: the file is left as it was, also when another block
// could be written.
TEST(PngWrite, RefusedFilesAreLeftAsTheyWere) {
    using namespace fx;
    std::vector<std::pair<std::string, Bytes>> files;
    for (const Place &p : places())
        if (!p.writable) files.push_back({p.what, p.make(chunkpicture(false).build()).build()});
    files.push_back(
        {"an eXIf beside a zTXt profile",
         Png()
             .header()
             .exif(chunkpicture(false).build())
             .image()
             .chunk("zTXt", ztxtdata(kProfileKeyword, exifprofile(chunkpicture(true).build())))
             .end()
             .build()});
    // Every digit on a line of its own: more lines than are mapped.
    Bytes large = cat(kPrefix, chunkpicture(false).build());
    large.resize(formats::kMaxHeld / sizeof(formats::hexline) / 2 + 1, 0);
    files.push_back(
        {"a tEXt of a line a digit",
         pngwith("tEXt", textdata(kProfileKeyword, rawprofile(large, false, 1))).build()});
    fx::TempDir dir;
    for (const auto &[what, bytes] : files)
        for (const fx::Change &c : fx::changes(kClock, kNote)) {
            SCOPED_TRACE(what + ", " + c.what);
            const std::string file = dir.write("p.png", bytes);
            const fx::RunResult r = runon(file, c);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, file + ": Exif data cannot be rewritten in place\n");
            EXPECT_EQ(readfile(file), bytes);
        }
}

// ---------------------------------------------------------------------------
// The format corpus.

// Every PNG file with a readable TIFF header reads with its Make and
// Model; the others fail with the walk's message only.
TEST(PngCorpus, FilesRead) {
    if (!fx::expectformatfolderreads(kInfo, kFormats, "png", msg(kBroken) + msg(kNoExif)))
        GTEST_SKIP() << "no format corpus at " << kFormats;
}

}  // namespace
