// HEIF, AVIF, Canon CR3 and JPEG XL files: shotinfo reads their Exif blocks
// as it reads the same TIFF data in a JPEG, says where each block lies,
// lists several items, and survives damaged boxes; the format corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
            const fx::RunResult want = info(jpeg, {"-d", "-au"}), got = info(c.built.file, {"-d", "-au"});
            ASSERT_EQ(c.built.blocks.size(), 1u);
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

    return {fx::cr3(ifd0, exififd, note, gps), fx::jpeg(whole),
            {ifd0.build().size(), exififd.build().size(), gps.build().size(), note.build().size()}};
}

// A JPEG's output without the pointers that link its IFDs, which a CR3's
// separate boxes do not have.
std::string withoutpointers(const std::string &out) {
    static const std::regex pointer("(Exif IFD Pointer|GPS Info IFD Pointer|Manufacturer Notes)(: |=)[0-9]+");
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
        const fx::RunResult got = info(p.cr3.file, {"-d"});
        std::string banners;
        const char *names[] = {"CMT1", "CMT2", "CMT4", "CMT3"};
        for (size_t i = 0; i < 4; i++)
            banners += banner(std::string("CR3 ") + names[i] + " box", p.cr3.blocks[i], p.lengths[i]);
        std::string found;
        for (const std::string &line : fx::splitlines(got.out))
            if (line.rfind("Exif block: ", 0) == 0) found += line + "\n";
        EXPECT_EQ(found, banners);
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
        std::copy_n("free", 4, cr3.file.begin() + long(cr3.box(std::string("moov/uuid/") + box).start + 4));
    for (const Bytes &file : {Heif().item(xmp).build().file, Heif("avif").build().file, jxl.file, cr3.file}) {
        const fx::RunResult got = info(file);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, msg("couldn't find Exif data"));
        EXPECT_EQ(got.status, 1);
    }
}

}  // namespace
