// HEIF, AVIF, Canon CR3 and JPEG XL files: shotinfo reads their Exif blocks
// as it reads the same TIFF data in a JPEG, says where each block lies,
// lists several items and survives damaged boxes; the writers rewrite
// values in place or refuse; the files of the format corpus read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "boxes.h"
#include "corpus.h"
#include "damage.h"
#include "fixture.h"
#include "listing.h"
#include "runner.h"

namespace {

using fx::Bytes;
using fx::Built;
using fx::ExifLead;
using fx::Heif;
using fx::HeifItem;

const std::string kInfo = SHOTINFO_BIN;

std::string msg(const std::string &text) { return kInfo + ": " + text + "\n"; }

fx::RunResult info(const Bytes &file, std::vector<std::string> options = {}) {
    static fx::TempDir dir;
    options.push_back(dir.write("picture", file));
    return fx::run(kInfo, options);
}

std::string banner(const std::string &where, uint64_t offset, uint64_t length) {
    return "Exif block: " + where + " at offset " + std::to_string(offset) + ", " +
           std::to_string(length) + " bytes\n";
}

// The picture most tests wrap: camera, exposure, GPS, comment and times.
Bytes sample() { return fx::sampletiff().build(); }

// A big-endian picture with a Canon note, whose offsets count from the
// TIFF header wherever the container puts it.
fx::Tiff canonpicture(bool big) {
    fx::Note n(big);
    n.ascii(0, 0x0006, "Canon EOS R5");
    n.ascii(0, 0x0007, "Firmware Version 1.8.1");
    n.longs(0, 0x0008, {1234567});
    fx::Tiff t = fx::makerpicture(big, "Canon", "Canon EOS R5", n);
    t.ascii(1, 0x9003, "2027:01:02 03:04:05");
    return t;
}

// An Exif item built from a range of another item's data, each stored in
// the extents given.
Heif builtfrom(const Bytes &tiff, std::vector<uint64_t> fromsplits, std::vector<uint64_t> splits) {
    const Bytes data = fx::exifdatablock(tiff, ExifLead::offset0);
    HeifItem source;
    source.id = 7;
    source.type = "hvc1";
    source.data = Bytes(9, 0x11);
    source.data.insert(source.data.end(), data.begin(), data.end());
    source.data.insert(source.data.end(), 5, 0x22);
    source.splits = std::move(fromsplits);
    HeifItem exif;
    exif.id = 2;
    exif.data = data;
    exif.method = 2;
    exif.from = 7;
    exif.fromoffset = 9;
    exif.splits = std::move(splits);
    exif.tiff = 4;
    return Heif().item(source).item(exif);
}

Heif split(const Bytes &tiff, int method, std::vector<uint64_t> splits,
           ExifLead lead = ExifLead::offset0) {
    HeifItem it;
    it.id = 2;
    it.data = fx::exifdatablock(tiff, lead);
    it.method = method;
    it.splits = std::move(splits);
    it.tiff = fx::leadsize(lead);
    return Heif().item(it);
}

struct Container {
    std::string name;
    Built built;
    std::string where;
};

// Every way these containers store one Exif block.
std::vector<Container> containers(const Bytes &tiff) {
    const uint64_t half = tiff.size() / 2;
    return {
        {"HEIF, Exif data last in the file", Heif().exif(2, tiff).build(), "HEIF item 2"},
        {"HEIF, Exif data first, meta after mdat", Heif().exif(2, tiff).metalast().build(),
         "HEIF item 2"},
        {"HEIF, offset 6 and Exif\\0\\0", Heif().exif(2, tiff, ExifLead::offset6).build(),
         "HEIF item 2"},
        {"HEIF, no offset field", Heif().exif(2, tiff, ExifLead::none).build(), "HEIF item 2"},
        {"HEIF, Exif\\0\\0 for the offset field", Heif().exif(2, tiff, ExifLead::exif6).build(),
         "HEIF item 2"},
        {"HEIF, an APP1 marker for the offset field", Heif().exif(2, tiff, ExifLead::app1).build(),
         "HEIF item 2"},
        {"HEIF, two extents", split(tiff, 0, {4 + half}).build(), "HEIF item 2"},
        {"HEIF, extents splitting the offset field and the header",
         split(tiff, 0, {2, 6, 4 + half}).build(), "HEIF item 2"},
        {"HEIF, in idat", split(tiff, 1, {}).build(), "HEIF item 2"},
        {"HEIF, in idat in two extents", split(tiff, 1, {4 + half}, ExifLead::offset6).build(),
         "HEIF item 2"},
        {"HEIF, built from another item", builtfrom(tiff, {}, {}).build(), "HEIF item 2"},
        {"HEIF, built from extents of an item in extents", builtfrom(tiff, {20, 30}, {12}).build(),
         "HEIF item 2"},
        {"HEIF, iloc version 0", Heif().exif(2, tiff).iloc(0).build(), "HEIF item 2"},
        {"HEIF, iloc version 2, 8-byte fields and base offsets",
         Heif().exif(70000, tiff).iloc(2, 8, 8, 8, 8).iinf(1, 3).build(), "HEIF item 70000"},
        {"HEIF, iloc placing by base offset alone", Heif().exif(2, tiff).iloc(1, 0, 4, 4).build(),
         "HEIF item 2"},
        {"HEIF, iloc lengths left out (to the end of the file)",
         Heif().exif(2, tiff).iloc(1, 4, 0, 4, 4).build(), "HEIF item 2"},
        {"HEIF, iinf version 1 and infe version 3", Heif().exif(3, tiff).iinf(1, 3).build(),
         "HEIF item 3"},
        {"HEIF, 64-bit mdat size", Heif().exif(2, tiff).metalast().largemdat().build(),
         "HEIF item 2"},
        {"AVIF", Heif("avif").exif(1000, tiff, ExifLead::offset6).build(), "HEIF item 1000"},
        {"JPEG XL, Exif box before the codestream", fx::jxl(tiff, fx::JxlExif::before),
         "JPEG XL Exif box"},
        {"JPEG XL, Exif box after the codestream", fx::jxl(tiff, fx::JxlExif::after),
         "JPEG XL Exif box"},
        {"JPEG XL, brob box", fx::jxl(tiff, fx::JxlExif::brob), "JPEG XL brob box"},
    };
}

// ------------------------------------------------------------- reading

// The same TIFF data in a JPEG's APP1 segment.
fx::Segment app1of(const Bytes &tiff) {
    Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return fx::app1(payload);
}
Bytes jpegof(const Bytes &tiff) { return fx::jpeg({app1of(tiff)}); }

const std::vector<std::vector<std::string>> kModes = {{}, {"-au"}, {"-q", "-s", "="}};

// Inside any of these containers the TIFF data reads as it does in a JPEG:
// the same output in every mode, and under -d the same trace after the
// line that says where the block lies.
TEST(BmffRead, EveryContainerReadsLikeTheJpeg) {
    for (const Bytes &tiff : {sample(), canonpicture(true).build(), canonpicture(false).build()}) {
        const Bytes jpeg = jpegof(tiff);
        for (const Container &c : containers(tiff)) {
            SCOPED_TRACE(c.name);
            for (const std::vector<std::string> &mode : kModes) {
                const fx::RunResult want = info(jpeg, mode), got = info(c.built.file, mode);
                EXPECT_EQ(got.out, want.out);
                EXPECT_EQ(got.err, want.err);
                EXPECT_EQ(got.status, 0);
            }
            const fx::RunResult want = info(jpeg, {"-d", "-au"}),
                                got = info(c.built.file, {"-d", "-au"});
            ASSERT_EQ(c.built.blocks.size(), 1u);
            // Standard input is held whole and walked the same way.
            const fx::RunResult piped = fx::run(kInfo, {"-d", "-au"}, fx::str(c.built.file));
            EXPECT_EQ(piped.out, got.out);
            EXPECT_EQ(piped.err, got.err);
            EXPECT_EQ(got.out, banner(c.where, c.built.blocks[0], tiff.size()) + want.out);
            EXPECT_EQ(got.err, want.err);
        }
    }
}

// A picture that says which it is.
Bytes named(const std::string &make, bool big = false) {
    fx::Tiff t(big);
    t.ascii(0, 0x010F, make);
    t.ascii(0, 0x0132, "2027:01:02 03:04:05");
    return t.build();
}

// Every Exif item is a block, listed in file order, whatever order `iinf`
// gives them in: here the first listed lies in `mdat`, after the second,
// which lies in `meta`'s `idat`.
TEST(BmffRead, EveryExifItemInFileOrder) {
    const Bytes first = named("First"), second = named("Second", true);
    HeifItem later;
    later.id = 5;
    later.data = fx::exifdatablock(first, ExifLead::offset0);
    later.tiff = 4;
    HeifItem earlier;
    earlier.id = 9;
    earlier.data = fx::exifdatablock(second, ExifLead::offset6);
    earlier.method = 1;
    earlier.tiff = 10;
    const Built b = Heif().item(later).item(earlier).build();
    ASSERT_EQ(b.blocks.size(), 2u);
    ASSERT_LT(b.blocks[0], b.box("mdat").start);

    // A JPEG with both blocks, in that order, in two APP1 segments.
    const Bytes jpeg = fx::jpeg({app1of(second), app1of(first)});
    const fx::RunResult got = info(b.file, {"-d", "-c"}), want = info(jpeg, {"-d", "-c"});
    std::string banners, trace;
    for (const std::string &line : fx::splitlines(got.out))
        (line.rfind("Exif block: ", 0) == 0 ? banners : trace) += line + "\n";
    EXPECT_EQ(banners, banner("HEIF item 9", b.blocks[0], second.size()) +
                           banner("HEIF item 5", b.blocks[1], first.size()));
    EXPECT_EQ(trace, want.out);
    EXPECT_LT(got.out.find("Equipment Make: Second"), got.out.find("Exif block: HEIF item 5"));
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(info(b.file).out, info(jpeg).out);
}

// One item that cannot be read costs the warning; the others are read.
TEST(BmffRead, AnUnreadableItemLeavesTheOthers) {
    const Bytes good = named("Good");
    HeifItem bad;
    bad.id = 3;
    bad.data = Bytes(40, 0x42);  // no TIFF header anywhere
    for (bool badfirst : {true, false}) {
        Heif h;
        if (badfirst) h.item(bad);
        h.exif(4, good);
        if (!badfirst) h.item(bad);
        const fx::RunResult got = info(h.build().file);
        EXPECT_EQ(got.out, info(jpegof(good)).out);
        EXPECT_EQ(got.err, msg("invalid HEIF box structure"));
        EXPECT_EQ(got.status, 0);
    }
}

// ------------------------------------------------------------------ CR3

// The properties of a CR3's four boxes, added to an IFD of a builder: of a
// box's TIFF structure, or of one JPEG picture's IFDs.
template <class B>
void cameraentries(B &b, int ifd) {
    b.ascii(ifd, 0x010F, "Canon");
    b.ascii(ifd, 0x0110, "Canon EOS M50");
    b.shorts(ifd, 0x0112, {1});
    b.ascii(ifd, 0x0132, "2027:01:02 03:04:05");
}
template <class B>
void exifentries(B &b, int ifd) {
    b.rationals(ifd, 0x829A, {{1, 250}});
    b.ascii(ifd, 0x9003, "2027:01:02 03:04:06");
    b.ascii(ifd, 0x9004, "2027:01:02 03:04:07");
}
template <class B>
void commententry(B &b, int ifd) {
    b.undefined(ifd, 0x9286, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'L', 'a', 'k', 'e'});
}
template <class B>
void noteentries(B &b, int ifd) {
    b.ascii(ifd, 0x0006, "Canon EOS M50");
    b.ascii(ifd, 0x0007, "Firmware Version 1.0.2");
    b.longs(ifd, 0x0008, {1000123});
}
template <class B>
void gpsentries(B &b, int ifd) {
    b.bytes(ifd, 0x0000, {2, 3, 0, 0});
    b.asciiraw(ifd, 0x0001, std::string("S\0", 2));
    b.rationals(ifd, 0x0002, {{33, 1}, {51, 1}, {54, 1}});
}

// A CR3 and a JPEG of the same properties.
struct Cr3Picture {
    Built cr3;
    Bytes jpeg;
    std::vector<uint64_t> lengths;  // of the boxes' TIFF data, in CMT1, CMT2, CMT4, CMT3 order
};

Cr3Picture cr3picture(bool big) {
    fx::Tiff ifd0(big), exififd(big), note(big), gps(big);
    cameraentries(ifd0, 0);
    exifentries(exififd, 0);
    commententry(exififd, 0);
    noteentries(note, 0);
    gpsentries(gps, 0);

    fx::Tiff whole(big);
    const int exif = whole.addifd(), gpsifd = whole.addifd();
    cameraentries(whole, 0);
    whole.pointer(0, 0x8769, exif);
    whole.pointer(0, 0x8825, gpsifd);
    exifentries(whole, exif);
    fx::Note n(big);
    noteentries(n, 0);
    whole.note(exif, 0x927C, n);
    commententry(whole, exif);
    gpsentries(whole, gpsifd);

    return {fx::cr3(ifd0, exififd, note, gps),
            fx::jpeg(whole),
            {ifd0.build().size(), exififd.build().size(), gps.build().size(), note.build().size()}};
}

// A JPEG's output without the pointers that link its IFDs, which a CR3's
// separate boxes do not have.
std::string withoutpointers(const std::string &out) {
    static const std::regex pointer(
        "(Exif IFD Pointer|GPS Info IFD Pointer|Manufacturer Notes)(: |=)[0-9]+");
    std::string kept;
    for (const std::string &line : fx::splitlines(out))
        if (!std::regex_match(line, pointer)) kept += line + "\n";
    return kept;
}

// The four boxes read as one picture, the maker note against its own
// box's header: what the JPEG shows, apart from the pointers.
TEST(BmffRead, Cr3ReadsItsFourBoxesAsOnePicture) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const Cr3Picture p = cr3picture(big);
        for (const std::vector<std::string> &mode : kModes) {
            const fx::RunResult want = info(p.jpeg, mode), got = info(p.cr3.file, mode);
            EXPECT_EQ(got.out, withoutpointers(want.out));
            EXPECT_EQ(got.err, want.err);
            EXPECT_EQ(got.status, 0);
        }
        // Under -d each box's line comes before the trace of its IFD.
        const fx::RunResult got = info(p.cr3.file, {"-d"});
        const char *names[] = {"CMT1", "CMT2", "CMT4", "CMT3"};
        const char *ifds[] = {"directory 0", "ExifOffset directory", "GPSInfo directory",
                              "MakerNote directory"};
        std::string want, found;
        for (size_t i = 0; i < 4; i++)
            want += banner(std::string("CR3 ") + names[i] + " box", p.cr3.blocks[i], p.lengths[i]) +
                    "Processing " + ifds[i] + "\n";
        const std::vector<std::string> lines = fx::splitlines(got.out);
        for (size_t i = 0; i + 1 < lines.size(); i++)
            if (lines[i].rfind("Exif block: ", 0) == 0)
                found += lines[i] + "\n" + lines[i + 1].substr(0, lines[i + 1].find(',')) + "\n";
        EXPECT_EQ(found, want);
    }
}

// A recognised container without Exif data is no broken one.
TEST(BmffRead, NoExifDataIsNoBrokenStructure) {
    HeifItem xmp;
    xmp.id = 2;
    xmp.type = "mime";
    xmp.data = Bytes(30, 'x');
    Built jxl = fx::jxl(sample(), fx::JxlExif::before);
    const fx::Span &exif = jxl.box("Exif");
    std::copy_n("xml ", 4, jxl.file.begin() + long(exif.start + 4));
    Built cr3 = cr3picture(false).cr3;
    for (const char *box : {"CMT1", "CMT2", "CMT3", "CMT4"})
        std::copy_n("free", 4,
                    cr3.file.begin() + long(cr3.box(std::string("moov/uuid/") + box).start + 4));
    for (const Bytes &file :
         {Heif().item(xmp).build().file, Heif("avif").build().file, jxl.file, cr3.file}) {
        const fx::RunResult got = info(file);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, msg("couldn't find Exif data"));
        EXPECT_EQ(got.status, 1);
    }
}

// --------------------------------------------------------------- damage

// A copy of the file with the bytes at `at` replaced.
Bytes patched(Bytes file, uint64_t at, const Bytes &value) {
    std::copy(value.begin(), value.end(), file.begin() + long(at));
    return file;
}

// The parser's own warnings, which damaged boxes may lead it to.
const std::regex kParserWarning(
    "(invalid Exif format.*|invalid TIFF header|maker note not supported|"
    "unexpected GPS coordinate values|(unknown TIFF field type; discarding|invalid field offset|"
    "field type mismatch|field count mismatch|IFD tag refers to itself) \\(.*\\))");

// What shotinfo said of a damaged file.
struct Said {
    bool found;   // Exif properties printed, status 0
    bool warned;  // the container's warning, once
};

// Runs shotinfo on a damaged file: no crash, status 0 exactly when it
// printed properties, and on standard error only the container's warning
// (at most once), the parser's warnings and, with no properties, that
// there is no Exif data.
Said survived(const Bytes &file, const std::string &kind, const std::string &what) {
    const fx::RunResult r = info(file);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << what << ": status " << r.status;
    EXPECT_EQ(r.status == 0, !r.out.empty()) << what;
    const std::string warning = kInfo + ": invalid " + kind + " box structure";
    const std::string none = kInfo + ": couldn't find Exif data";
    int warnings = 0, nones = 0;
    for (const std::string &line : fx::splitlines(r.err)) {
        if (line == warning) {
            warnings++;
        } else if (line == none) {
            nones++;
        } else {
            const bool parser = line.rfind(kInfo + ": ", 0) == 0 &&
                                std::regex_match(line.substr(kInfo.size() + 2), kParserWarning);
            EXPECT_TRUE(parser) << what << ": " << line;
        }
    }
    EXPECT_LE(warnings, 1) << what;
    EXPECT_EQ(nones, r.status == 1 ? 1 : 0) << what;
    return {r.status == 0, warnings == 1};
}

// A file to damage, and what a cut at each offset leaves: the Exif data
// is found from `needed` on, complete from `complete` on (a CR3's last
// box), and a cut from `located` on that leaves it out is a broken
// structure, as is one inside a top-level box.
struct Damage {
    std::string name;  // a test name
    std::string kind;
    Built built;
    uint64_t located, needed, complete;
};

void PrintTo(const Damage &d, std::ostream *os) { *os << d.name; }

std::vector<Damage> damages() {
    const Bytes tiff = sample();
    std::vector<Damage> v;
    {
        Built b = Heif().exif(2, tiff).build();
        v.push_back(
            {"HeifExifLast", "HEIF", b, b.box("meta/iinf").end, b.file.size(), b.file.size()});
    }
    {
        Built b = Heif().exif(2, tiff).metalast().build();
        const uint64_t at = b.box("meta/iinf").end;
        v.push_back({"HeifMetaLast", "HEIF", b, at, at, at});
    }
    {
        Built b = split(tiff, 1, {100}).build();
        const uint64_t at = b.box("meta/idat").end;
        v.push_back({"HeifInIdat", "HEIF", b, b.box("meta/iinf").end, at, at});
    }
    {
        Built b = builtfrom(tiff, {30}, {50}).iloc(2, 8, 4, 4, 4).build();
        v.push_back({"HeifBuiltFromAnotherItem", "HEIF", b, b.box("meta/iref").end, b.file.size(),
                     b.file.size()});
    }
    for (bool big : {false, true}) {
        Built b = cr3picture(big).cr3;
        v.push_back({big ? "Cr3BigEndian" : "Cr3LittleEndian", "CR3", b,
                     b.box("moov/uuid/CMT1").end, b.box("moov/uuid/CMT1").end,
                     b.box("moov/uuid/CMT4").end});
    }
    for (fx::JxlExif how : {fx::JxlExif::before, fx::JxlExif::after, fx::JxlExif::brob}) {
        Built b = fx::jxl(tiff, how);
        const uint64_t at = b.box(how == fx::JxlExif::brob ? "brob" : "Exif").end;
        v.push_back({how == fx::JxlExif::brob    ? "JxlBrob"
                     : how == fx::JxlExif::after ? "JxlExifAfterCodestream"
                                                 : "JxlExifBeforeCodestream",
                     "JPEG XL", b, at, at, at});
    }
    return v;
}

// Whether a cut at c leaves a top-level box short: inside it, or, for a
// last box of size 0 (to the end of the file), inside its header.
bool cutsbox(const Built &b, uint64_t c) {
    for (const fx::Span &s : b.boxes) {
        if (s.path.find('/') != std::string::npos) continue;
        const bool sizezero =
            std::all_of(b.file.begin() + long(s.start), b.file.begin() + long(s.start + 4),
                        [](uint8_t x) { return x == 0; });
        if (s.start < c && c < (sizezero ? s.body : s.end)) return true;
    }
    return false;
}

// The offsets worth cutting at: every box's edges and the bytes around
// them, and a spread between, from the first offset that is still
// recognised as the container.
std::vector<uint64_t> cuts(const Built &b) {
    const uint64_t first = b.boxes[0].path == "JXL " ? 12 : 16, size = b.file.size();
    std::vector<uint64_t> v;
    for (const fx::Span &s : b.boxes)
        for (uint64_t edge : {s.start, s.body, s.end})
            for (uint64_t c : {edge - 1, edge, edge + 1})
                if (c >= first && c < size) v.push_back(c);
    for (uint64_t c = first; c < size; c += 7) v.push_back(c);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

class BmffDamage : public testing::TestWithParam<Damage> {};

// The file cut short: the blocks wholly there are read (with the warning
// when a box was cut or the data is missing), the others are not.
TEST_P(BmffDamage, CutShort) {
    const Damage &d = GetParam();
    const std::string intact = info(d.built.file).out;
    for (uint64_t c : cuts(d.built)) {
        const Bytes cut(d.built.file.begin(), d.built.file.begin() + long(c));
        const std::string what = "cut at " + std::to_string(c);
        const Said said = survived(cut, d.kind, what);
        EXPECT_EQ(said.found, c >= d.needed) << what;
        EXPECT_EQ(said.warned, cutsbox(d.built, c) || (c >= d.located && c < d.needed)) << what;
        if (c >= d.complete) {
            EXPECT_EQ(info(cut).out, intact) << what;
        }
    }
}

// Box sizes changed to every kind of wrong value, and the bytes of the
// structure flipped: never more than the messages above.
TEST_P(BmffDamage, SizesAndStructureBytesChanged) {
    const Damage &d = GetParam();
    const Bytes &file = d.built.file;
    for (const fx::Span &s : d.built.boxes) {
        if (s.path == "JXL ") continue;  // the signature: no longer a JPEG XL file
        const uint64_t size = s.end - s.start;
        for (uint64_t v : {uint64_t{0}, uint64_t{1}, uint64_t{7}, uint64_t{8}, size - 1, size + 1,
                           size + 100, uint64_t{0x7FFFFFFF}})
            survived(patched(file, s.start, fx::be32(uint32_t(v))), d.kind,
                     s.path + " size " + std::to_string(v));
    }
    // Everything but the TIFF data: box headers, tables and fields.
    std::vector<std::pair<uint64_t, uint64_t>> structure;
    uint64_t from = d.built.boxes[1].start;  // after the signature or ftyp
    for (uint64_t tiff : d.built.blocks) {
        if (tiff > from) structure.push_back({from, std::min(tiff + 8, uint64_t(file.size()))});
        from = tiff + 8;
    }
    for (const auto &[start, end] : structure)
        for (const fx::Damaged &dm : fx::damagedblocks(file, start, end, {0x01, 0x80}))
            if (dm.block.size() == file.size()) survived(dm.block, d.kind, dm.what);
}

// An Exif item built from an item built from another, and so on: n items
// built from others before the one that is stored.
Heif chain(const Bytes &tiff, int n) {
    const Bytes data = fx::exifdatablock(tiff, ExifLead::offset0);
    HeifItem stored;
    stored.id = 7;
    stored.type = "hvc1";
    stored.data = Bytes(9, 0x11);
    stored.data.insert(stored.data.end(), data.begin(), data.end());
    Heif h;
    h.item(stored);
    for (int i = n - 1; i >= 0; i--) {
        HeifItem link;
        link.id = i == 0 ? 2 : uint32_t(10 + i);
        link.type = i == 0 ? "Exif" : "hvc1";
        link.data = i == 0 ? data : stored.data;
        link.method = 2;
        link.from = i == n - 1 ? 7 : uint32_t(10 + i + 1);
        link.fromoffset = i == 0 ? 9 : 0;
        link.tiff = 4;
        h.item(link);
    }
    return h;
}

struct Broken {
    std::string kind;
    Said want;
    std::string name;
    Bytes file;
};

// Structures broken in each of the ways these containers break, and some
// odd ones that are not broken.
std::vector<Broken> brokenfiles() {
    const Bytes tiff = sample();
    const Built heif = Heif().exif(2, tiff).build();
    const fx::Span &iloc = heif.box("meta/iloc"), &iinf = heif.box("meta/iinf");
    uint64_t exifinfe = 0;  // the body of the Exif item's entry, the last
    for (const fx::Span &s : heif.boxes)
        if (s.path == "meta/iinf/infe") exifinfe = s.body;
    auto from = [&](uint32_t id, uint32_t source) {
        HeifItem it;
        it.id = id;
        it.data = fx::exifdatablock(tiff, ExifLead::offset0);
        it.method = 2;
        it.from = source;
        it.tiff = 4;
        return it;
    };
    HeifItem farfield;
    farfield.id = 2;
    farfield.data = fx::be32(0xFFFFFF00);
    farfield.data.insert(farfield.data.end(), tiff.begin(), tiff.end());
    HeifItem wrongfield = farfield;
    wrongfield.data = fx::exifdatablock(tiff, ExifLead::offset6);
    wrongfield.data.erase(wrongfield.data.begin() + 4, wrongfield.data.begin() + 10);

    Built idat = split(tiff, 1, {}).build();
    const fx::Span &idatbox = idat.box("meta/idat");
    Built brob = fx::jxl(tiff, fx::JxlExif::brob);
    const fx::Span &brobbox = brob.box("brob");
    Built cr3 = cr3picture(true).cr3;

    const Said lost{false, true}, kept{true, true}, read{true, false}, none{false, false};
    return {
        {"HEIF", lost, "an iloc extent past the end of the file",
         patched(heif.file, iloc.end - 4, fx::be32(uint32_t(tiff.size() + 5)))},
        {"HEIF", lost, "an iloc extent starting past the end of the file",
         patched(heif.file, iloc.end - 8, fx::be32(uint32_t(heif.file.size() + 1)))},
        {"HEIF", lost, "no iloc entry for the Exif item",
         patched(heif.file, exifinfe + 4, fx::be16(77))},
        {"HEIF", lost, "iloc field sizes of 2 bytes", patched(heif.file, iloc.body + 4, {0x22})},
        {"HEIF", lost, "iloc version 3", patched(heif.file, iloc.body, {3})},
        {"HEIF", kept, "iinf counting more entries than it has",
         patched(heif.file, iinf.body + 4, fx::be16(3))},
        {"HEIF", none, "iinf counting only the image",
         patched(heif.file, iinf.body + 4, fx::be16(1))},
        {"HEIF", lost, "idat missing for an item stored in it",
         patched(idat.file, idatbox.start + 4, {'f', 'r', 'e', 'e'})},
        {"HEIF", lost, "built from a missing item", Heif().item(from(2, 99)).build().file},
        {"HEIF", lost, "built from itself", Heif().item(from(2, 2)).build().file},
        {"HEIF", read, "a chain of items built from others", chain(tiff, 3).build().file},
        {"HEIF", lost, "a chain of items built from others too deep to follow",
         chain(tiff, 20).build().file},
        {"HEIF", lost, "two items built from each other",
         Heif().item(from(2, 3)).item(from(3, 2)).build().file},
        {"HEIF", read, "an offset field far past the data", Heif().item(farfield).build().file},
        {"HEIF", read, "an offset field that misses the header",
         Heif().item(wrongfield).build().file},
        {"JPEG XL", lost, "a brob box of a broken stream",
         patched(brob.file, brobbox.body + 4, Bytes(brobbox.end - brobbox.body - 4, 0xFF))},
        {"JPEG XL", none, "a brob box of compressed XMP",
         patched(brob.file, brobbox.body, {'x', 'm', 'l', ' '})},
        {"CR3", kept, "a CR3 box without a TIFF header",
         patched(cr3.file, cr3.box("moov/uuid/CMT2").body, {'?', '?'})},
    };
}

TEST(BmffBroken, EachBreakWarnsOnce) {
    for (const Broken &b : brokenfiles()) {
        const Said said = survived(b.file, b.kind, b.name);
        EXPECT_EQ(said.found, b.want.found) << b.name;
        EXPECT_EQ(said.warned, b.want.warned) << b.name;
    }
}

// The most of an Exif block the reader holds, and inflates a compressed
// one to.
constexpr uint64_t kMaxHeld = 16 << 20;

// A sample picture padded with zeros to n bytes.
Bytes padded(uint64_t n) {
    Bytes tiff = sample();
    tiff.resize(n, 0);
    return tiff;
}

// A brob box inflating to kMaxHeld bytes (the offset field and the TIFF
// data) is read; one byte more is not.
TEST(BmffBounds, CompressedExifDataUpToTheBound) {
    const std::string intact = info(jpegof(sample())).out;
    const Built most = fx::jxl(padded(kMaxHeld - 4), fx::JxlExif::brob);
    const fx::RunResult read = info(most.file, {"-d"});
    EXPECT_NE(read.out.find(banner("JPEG XL brob box", most.blocks[0], kMaxHeld - 4)),
              std::string::npos);
    EXPECT_EQ(info(most.file).out, intact);
    EXPECT_EQ(read.err, "");

    const Built over = fx::jxl(padded(kMaxHeld - 3), fx::JxlExif::brob);
    ASSERT_LT(over.file.size(), 1u << 20);
    const fx::RunResult r = info(over.file);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, msg("compressed Exif data too large") + msg("couldn't find Exif data"));
    EXPECT_EQ(r.status, 1);
}

// What one file's brob boxes inflate to is bounded as a whole: of six boxes
// of 15 MiB each, the first four are read, and the rest cost one warning.
TEST(BmffBounds, CompressedExifDataOfAFileUpToTheBound) {
    const Built one = fx::jxl(padded(15 << 20), fx::JxlExif::brob);
    const fx::Span &brob = one.box("brob");
    Bytes file(one.file.begin(), one.file.begin() + long(brob.end));
    for (int i = 0; i < 5; i++)
        file.insert(file.end(), one.file.begin() + long(brob.start), one.file.begin() + long(brob.end));
    file.insert(file.end(), one.file.begin() + long(brob.end), one.file.end());
    const fx::RunResult r = info(file, {"-d"});
    size_t banners = 0;
    for (const std::string &line : fx::splitlines(r.out))
        if (line.rfind("Exif block: JPEG XL brob box", 0) == 0) banners++;
    EXPECT_EQ(banners, 4u);
    EXPECT_EQ(r.err, msg("compressed Exif data too large"));
    EXPECT_EQ(r.status, 0);
}

// An item larger than the bound is read as far as it goes.
TEST(BmffBounds, ItemsLargerThanTheBoundReadTheirStart) {
    const Bytes tiff = padded(kMaxHeld + 100);
    const Built b = Heif().exif(2, tiff).build();
    const fx::RunResult r = info(b.file, {"-d"});
    EXPECT_NE(r.out.find(banner("HEIF item 2", b.blocks[0], kMaxHeld - 4)), std::string::npos);
    EXPECT_EQ(info(b.file).out, info(jpegof(sample())).out);
    EXPECT_EQ(r.err, "");
}

// An item built from another whose extents take the same bytes again and
// again is held only up to the file's length: a file of a kilobyte once
// made 16 MiB of Exif data to read.
TEST(BmffBounds, ItemThatRepeatsItsSourceIsNoLongerThanTheFile) {
    const Bytes tiff = sample();
    const Bytes data = fx::exifdatablock(tiff, ExifLead::offset0);
    HeifItem source;
    source.id = 7;
    source.type = "hvc1";
    source.data = data;
    HeifItem exif;
    exif.id = 2;
    exif.data = data;
    exif.method = 2;
    exif.from = 7;
    exif.tiff = 4;
    exif.repeat = 1000;
    const Built b = Heif().item(source).item(exif).build();
    ASSERT_LT(b.file.size() * 10, data.size() * exif.repeat);
    const fx::RunResult r = info(b.file, {"-d"});
    std::smatch m;
    const std::string out = r.out;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("Exif block: HEIF item 2 at offset [0-9]+, ([0-9]+) bytes\n")));
    EXPECT_EQ(std::stoull(m[1]), b.file.size() - 4);
    EXPECT_EQ(info(b.file).out, info(jpegof(sample())).out);
}

INSTANTIATE_TEST_SUITE_P(Containers, BmffDamage, testing::ValuesIn(damages()),
                         [](const testing::TestParamInfo<Damage> &p) { return p.param.name; });

// ------------------------------------------------------------- writing

const std::string kClock = SHOTCLOCK_BIN, kNote = SHOTNOTE_BIN;

Bytes commentvalue(const std::string &words) {
    const std::string text = std::string("ASCII\0\0\0", 8) + words;
    Bytes v(text.begin(), text.end());
    v.resize(24, ' ');
    return v;
}

// The values the writers change: the three timestamps and the comment.
struct Values {
    std::string created = "2005:01:02 03:04:05", taken = "2005:01:02 03:04:00";
    Bytes comment = commentvalue("hello");
};

fx::Tiff written(const Values &v, bool big = false) {
    fx::Tiff t(big);
    const int exif = t.addifd();
    t.ascii(0, 0x010F, "Shotmaker");
    t.ascii(0, 0x0132, v.created);
    t.pointer(0, 0x8769, exif);
    t.rationals(exif, 0x829A, {{1, 250}});
    t.ascii(exif, 0x9003, v.taken);
    t.ascii(exif, 0x9004, v.taken);
    t.undefined(exif, 0x9286, v.comment);
    return t;
}

// A CR3 of the values: the time created in CMT1, the others in CMT2.
Built cr3of(const Values &v, bool big) {
    fx::Tiff ifd0(big), exif(big), note(big), gps(big);
    ifd0.ascii(0, 0x010F, "Canon");
    ifd0.ascii(0, 0x0132, v.created);
    exif.ascii(0, 0x9003, v.taken);
    exif.ascii(0, 0x9004, v.taken);
    exif.undefined(0, 0x9286, v.comment);
    noteentries(note, 0);
    gpsentries(gps, 0);
    return fx::cr3(ifd0, exif, note, gps);
}

// A container of the values: built the same way whatever they are, so that
// the file a writer leaves is the one built of the new values.
struct Writable {
    std::string name;
    std::function<Built(const Values &)> build;
};

std::vector<Writable> writables() {
    const fx::Tiff layout = written({});
    // Extents that split the time created and the comment between them.
    const uint64_t created = 4 + layout.valueoffset(0, 0x0132) + 7,
                   comment = 4 + layout.valueoffset(1, 0x9286) + 10;
    auto heif = [](std::function<Heif(const Bytes &)> f) {
        return [f](const Values &v) { return f(written(v, true).build()).build(); };
    };
    return {
        {"HEIF, Exif data last", heif([](const Bytes &t) { return Heif().exif(2, t); })},
        {"HEIF, meta last", heif([](const Bytes &t) { return Heif().exif(2, t).metalast(); })},
        {"HEIF, values split between extents", heif([=](const Bytes &t) {
             return split(t, 0, {created, comment});
         })},
        {"HEIF, in idat, values split between extents", heif([=](const Bytes &t) {
             return split(t, 1, {created, comment});
         })},
        {"HEIF, iloc version 2 with base offsets",
         heif([](const Bytes &t) { return Heif().exif(2, t).iloc(2, 8, 8, 8); })},
        {"AVIF, Exif\\0\\0",
         heif([](const Bytes &t) { return Heif("avif").exif(2, t, ExifLead::offset6); })},
        {"JPEG XL, Exif box before the codestream",
         [](const Values &v) { return fx::jxl(written(v).build(), fx::JxlExif::before); }},
        {"JPEG XL, Exif box after the codestream",
         [](const Values &v) { return fx::jxl(written(v).build(), fx::JxlExif::after); }},
        {"CR3", [](const Values &v) { return cr3of(v, false); }},
        {"CR3, big-endian", [](const Values &v) { return cr3of(v, true); }},
    };
}

// The timestamps are rewritten where they lie, through every extent; the
// file is the one built of the new times.
TEST(BmffWrite, TimestampsAreRewrittenInPlace) {
    Values later;
    later.created = "2005:01:02 04:04:05";
    later.taken = "2005:01:02 04:04:00";
    for (const Writable &w : writables()) {
        SCOPED_TRACE(w.name);
        const Values old;
        fx::TempDir dir;
        const std::string file = dir.write("picture", w.build(old).file);
        const fx::RunResult r = fx::run(kClock, {"-w", "-f", "-v+1H", file});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "Image Created: " + old.created + " -> " + later.created + "\n" +
                             "Image Generated: " + old.taken + " -> " + later.taken + "\n" +
                             "Image Digitized: " + old.taken + " -> " + later.taken + "\n");
        EXPECT_EQ(fx::readfile(file), w.build(later).file);
    }
}

// The comment is written, and blanked with zero bytes, where it lies.
TEST(BmffWrite, CommentsAreRewrittenInPlace) {
    Values trip, blank;
    trip.comment = commentvalue("Trip");
    blank.comment = Bytes(24, 0);
    for (const Writable &w : writables()) {
        SCOPED_TRACE(w.name);
        fx::TempDir dir;
        const std::string file = dir.write("picture", w.build({}).file);
        EXPECT_EQ(fx::run(kNote, {file}).out, "hello\n");
        const fx::RunResult r = fx::run(kNote, {"-f", "-w", "Trip", file});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fx::readfile(file), w.build(trip).file);
        EXPECT_EQ(fx::run(kNote, {file}).out, "Trip\n");
        const fx::RunResult b = fx::run(kNote, {"-f", "-b", file});
        EXPECT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(fx::readfile(file), w.build(blank).file);
    }
}

// Data that is compressed, or built from another item, has no bytes of
// its own to write to: the writers leave the file as it is.
TEST(BmffWrite, CompressedOrBorrowedDataIsNotRewritten) {
    const Bytes tiff = written({}).build();
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"JPEG XL, brob box", fx::jxl(tiff, fx::JxlExif::brob).file},
        {"HEIF, built from another item", builtfrom(tiff, {}, {}).build().file},
        {"HEIF, one item of two built from another",
         builtfrom(tiff, {}, {}).exif(5, named("Other")).build().file},
    };
    for (const auto &[name, bytes] : files) {
        SCOPED_TRACE(name);
        fx::TempDir dir;
        const std::string file = dir.write("picture", bytes);
        EXPECT_NE(fx::run(kNote, {file}).out.find("hello\n"), std::string::npos);
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{kClock, "-w", "-f", "-v+1H"},
              {kNote, "-f", "-w", "Trip"},
              {kNote, "-f", "-b"}}) {
            std::vector<std::string> options(args.begin() + 1, args.end());
            options.push_back(file);
            const fx::RunResult r = fx::run(args[0], options);
            EXPECT_EQ(r.err, file + ": Exif data cannot be rewritten in place\n");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(fx::readfile(file), bytes);
        }
    }
}

// ------------------------------------------------------- the format corpus

const std::string kFormats = SHOT_FORMATS_DIR;

struct FormatFile {
    std::string path, make, model, byteorder, location;
};

// The rows of the format corpus's manifest for these containers.
std::vector<FormatFile> formatfiles() {
    std::vector<FormatFile> files;
    std::ifstream in(kFormats + "/MANIFEST.tsv");
    std::string line;
    if (!std::getline(in, line)) return files;
    const std::vector<std::string> head = fx::splittabs(line);
    auto column = [&](const char *name) {
        return size_t(std::find(head.begin(), head.end(), name) - head.begin());
    };
    const size_t path = column("path"), make = column("make"), model = column("model"),
                 order = column("byteorder"), location = column("exif_location");
    if (std::max({path, make, model, order, location}) >= head.size()) return files;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = fx::splittabs(line);
        if (f.size() < head.size()) continue;
        for (const char *folder : {"heic/", "avif/", "cr3/", "jxl/"})
            if (f[path].rfind(folder, 0) == 0)
                files.push_back({f[path], f[make], f[model], f[order], f[location]});
    }
    return files;
}

// Files of the corpus broken on purpose, and what they cost.
struct OnPurpose {
    const char *path;
    const char *warning;
};
constexpr OnPurpose kOnPurpose[] = {
    // Cut at 131072 bytes, inside the preview's top-level uuid box; the CMT
    // boxes before it are whole.
    {"cr3/filetype-fixture.cr3", "invalid CR3 box structure"},
};

// Where the manifest says the first block lies: the TIFF header's file
// offset, a brob box's data, or a CR3's CMT1 box with its length.
struct Place {
    uint64_t offset;
    std::optional<uint64_t> length;
};
std::optional<Place> placeof(const std::string &location) {
    std::smatch m;
    if (std::regex_search(location, m, std::regex("brob box at ([0-9]+)\\+")))
        return Place{std::stoull(m[1]) + 8, std::nullopt};
    if (std::regex_search(location, m, std::regex("CMT1 (\\(IFD0\\) )?([0-9]+)\\+([0-9]+)")))
        return Place{std::stoull(m[2]) + 8, std::stoull(m[3]) - 8};
    if (std::regex_search(location, m, std::regex("TIFF at ([0-9]+)")))
        return Place{std::stoull(m[1]), std::nullopt};
    return std::nullopt;
}

// Every file with a readable TIFF header reads with its Make and Model,
// its first block where the manifest puts it, and without warnings of its
// container unless it is broken on purpose.
TEST(BmffCorpus, FormatFilesRead) {
    const std::vector<FormatFile> files = formatfiles();
    if (files.empty()) GTEST_SKIP() << "no format corpus at " << kFormats;
    for (const FormatFile &f : files) {
        if (f.byteorder == "-") continue;
        const std::string path = kFormats + "/" + f.path;
        if (!std::filesystem::exists(path)) continue;
        SCOPED_TRACE(f.path);
        const fx::RunResult r = fx::run(kInfo, {"-d", "-c", path});
        EXPECT_EQ(r.status, 0);
        if (!f.make.empty()) {
            EXPECT_NE(r.out.find("\nEquipment Make: " + f.make + "\n"), std::string::npos);
        }
        if (!f.model.empty()) {
            EXPECT_NE(r.out.find("\nCamera Model: " + f.model + "\n"), std::string::npos);
        }

        std::string expected;
        for (const OnPurpose &o : kOnPurpose)
            if (f.path == o.path) expected = msg(o.warning);
        std::string container;
        for (const std::string &line : fx::splitlines(r.err))
            if (line.find(" box structure") != std::string::npos ||
                line.find("compressed Exif data") != std::string::npos)
                container += line + "\n";
        EXPECT_EQ(container, expected);

        const std::optional<Place> place = placeof(f.location);
        std::smatch m;
        const std::regex first("Exif block: .* at offset ([0-9]+), ([0-9]+) bytes\n");
        ASSERT_TRUE(std::regex_search(r.out, m, first));
        if (place) {
            EXPECT_EQ(std::stoull(m[1]), place->offset);
            if (place->length) {
                EXPECT_EQ(std::stoull(m[2]), *place->length);
            }
        }
    }
}

}  // namespace
