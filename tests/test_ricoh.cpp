// The Ricoh maker note: its two signatures and the notes it does not read,
// the tag table, the firmware, serial and sharpness rules, the children of
// the image information block, damaged notes and the real pictures.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "damage.h"
#include "exif.h"
#include "fixture.h"
#include "makertest.h"
#include "notecorpus.h"

namespace {

using fx::Bytes;
using fx::Note;

constexpr const char *kWarning = "t: Ricoh maker note version not supported\n";
const Bytes kRicoh = {'R', 'I', 'C', 'O', 'H', 0, 0, 0};
const Bytes kRicoh2 = {'R', 'i', 'c', 'o', 'h', 0xCF, 0, 0};

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes &p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

using fx::prop;

// A signed note in the picture's order, offsets from its TIFF header.
Note ricohnote(bool big, const Bytes &lead = kRicoh) {
    Note n(big, Note::Base::Tiff);
    n.lead(lead);
    return n;
}

fx::Tiff picture(bool big, const Note &n) {
    return fx::makerpicture(big, "RICOH", "Caplio RR1", n);
}

fx::Parsed withentries(bool big, const std::function<void(Note &)> &add) {
    Note n = ricohnote(big);
    add(n);
    return fx::parse(picture(big, n));
}

// The one property of a note of one entry.
const proprec &only(const fx::Parsed &r) {
    static const proprec none;
    EXPECT_TRUE(r.ps);
    EXPECT_EQ(r.err, "");
    const std::vector<const proprec *> props = r.makerprops();
    EXPECT_EQ(props.size(), 1u);
    return props.size() == 1 ? *props[0] : none;
}

// ---------------------------------------------------------------------------
// Layout.

TEST(RicohLayout, BothSignaturesAreReadFromTheEighthByte) {
    for (bool big : {false, true})
        for (const Bytes *lead : {&kRicoh, &kRicoh2}) {
            SCOPED_TRACE(testing::Message() << fx::str(*lead).c_str() << " big " << big);
            Note n = ricohnote(big, *lead);
            n.ascii(0, 0x0001, "RDC").ascii(0, 0x0002, "Rev0104").longs(0, 0x0003, {3});
            fx::Tiff t = picture(big, n);
            fx::Parsed r = fx::parse(t);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            ASSERT_EQ(r.makerprops().size(), 3u);
            EXPECT_EQ(prop(r, "RicohType").text, "RDC");
            // Out of line, its offset from the picture's TIFF header.
            EXPECT_EQ(prop(r, "RicohFirmware").rawval, t.valueoffset(1, 0x927C) + 8 + 2 + 36 + 4);
            EXPECT_EQ(prop(r, "RicohFirmware").text, "1.04");
            EXPECT_EQ(prop(r, "RicohUnknown").rawval, 3u);
            EXPECT_EQ(r.ps->mkrtiff.bigendian, big);
            EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.ps->tiff.tiffstart());
        }
}

TEST(RicohLayout, OtherNotesAreNotSupported) {
    struct Case {
        const char *what;
        Note note;
    } cases[] = {
        {"Pentax-style, II", ricohnote(false, {'R', 'I', 'C', 'O', 'H', 0, 'I', 'I'})},
        {"Pentax-style, MM", ricohnote(true, {'R', 'I', 'C', 'O', 'H', 0, 'M', 'M'})},
        {"text note", Note::raw(text("Rv0207;Sf6C84;Rg76;Bg60;Gg42;Ll0;Ld0;Aj0000;"))},
        {"lower case", ricohnote(false, {'r', 'i', 'c', 'o', 'h', 0, 0, 0})},
        {"RICOH and a blank", ricohnote(false, {'R', 'I', 'C', 'O', 'H', ' ', 0, 0})},
        {"no signature", Note(false).ascii(0, 0x0001, "RDC")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.note.size() > 0);
        fx::Parsed r = fx::parse(picture(c.note.bigendian(), c.note));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, kWarning);
        EXPECT_TRUE(r.makerprops().empty());
    }
}

TEST(RicohLayout, NoteCutByTheEndOfTheData) {
    struct Case {
        size_t keep;
        const char *err;
    } cases[] = {
        {0, kWarning}, {3, kWarning}, {7, kWarning},
        {8, ""},   // the signature alone
        {10, ""},  // the entry count without its entries
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.keep);
            Note n = ricohnote(big);
            n.ascii(0, 0x0001, "RDC");
            fx::Tiff t = picture(big, n);
            Bytes block = fx::exif(t);
            block.resize(fx::notestart(t) + c.keep);
            fx::Parsed r = fx::parse(block);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, c.err);
            EXPECT_TRUE(r.makerprops().empty());
        }
    // "Ricoh" then the end: the three bytes after it are not compared, but
    // the IFD is not there.
    Note n = ricohnote(false, kRicoh2);
    fx::Tiff t = picture(false, n);
    Bytes block = fx::exif(t);
    block.resize(fx::notestart(t) + 5);
    fx::Parsed r = fx::parse(block);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.makerprops().empty());
}

TEST(RicohLayout, IfdWithoutEntriesGivesNothing) {
    for (bool big : {false, true}) {
        fx::Parsed r = fx::parse(picture(big, ricohnote(big)));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.makerprops().empty());
    }
}

// ---------------------------------------------------------------------------
// Tag table.

TEST(RicohTags, NamesDescriptionsAndLevels) {
    struct Case {
        uint16_t tag;
        const char *name, *descr;
        uint16_t level;
    } cases[] = {
        {0x0001, "RicohType", "Ricoh Note Type", LEVEL_VERBOSE},
        {0x0002, "RicohFirmware", "Firmware Version", LEVEL_CAMERA},
        {0x0005, "RicohSerial", "Internal Serial Number", LEVEL_CAMERA},
        {0x1001, "RicohImageInfo", nullptr, LEVEL_UNKNOWN},
        {0x2001, "RicohUnknown", "Ricoh Unknown", LEVEL_UNKNOWN},
        {0x0E00, "RicohUnknown", "Ricoh Unknown", LEVEL_UNKNOWN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const proprec &p = only(withentries(true, [&](Note &n) { n.ascii(0, c.tag, "Rdc"); }));
        EXPECT_STREQ(p.name, c.name);
        EXPECT_STREQ(p.descr, c.descr);
        EXPECT_EQ(p.level, c.level);
        EXPECT_EQ(p.text, "Rdc");
    }
}

// ---------------------------------------------------------------------------
// Formatting rules.

TEST(RicohRules, FirmwareRevision) {
    struct Case {
        const char *stored, *text;
    } cases[] = {
        {"Rev0104", "1.04"}, {"Rev2219", "22.19"}, {"Rev0000", "0.00"}, {"Rev9999", "99.99"},
        {"Rev01", "Rev01"},  {"Rev01a4", "Rev01a4"}, {"Rev01045", "Rev01045"},
        {"V1.04", "V1.04"},  {"rev0104", "rev0104"}, {"Rev 104", "Rev 104"},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.stored);
            const proprec &p =
                only(withentries(big, [&](Note &n) { n.ascii(0, 0x0002, c.stored); }));
            EXPECT_EQ(p.text, c.text);
            EXPECT_EQ(p.level, LEVEL_CAMERA);
        }
}

TEST(RicohRules, SerialInHexadecimal) {
    Bytes bytes;
    for (uint8_t i = 0; i < 16; i++) bytes.push_back(i);
    struct Case {
        const char *what;
        std::function<void(Note &)> add;
        std::optional<std::string> text;
    } cases[] = {
        {"sixteen bytes", [&](Note &n) { n.undefined(0, 0x0005, bytes); },
         "000102030405060708090A0B0C0D0E0F"},
        {"letters and digits too",
         [](Note &n) { n.undefined(0, 0x0005, text("A1b2C3d4E5f6G7h8")); },
         "4131623243336434453566364737683" "8"},
        {"past the data", [](Note &n) { n.rawentry(0, 0x0005, TIFF_UNDEFINED, 16, 0xFFFFFF00); },
         std::nullopt},
        {"fifteen bytes", [&](Note &n) { n.undefined(0, 0x0005, Bytes(15, 0xAB)); },
         std::nullopt},
        {"a text of another length keeps it",
         [](Note &n) { n.ascii(0, 0x0005, "SN12345"); }, "SN12345"},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            const proprec &p = only(withentries(big, c.add));
            EXPECT_STREQ(p.descr, "Internal Serial Number");
            EXPECT_EQ(p.text, c.text);
        }
}

TEST(RicohRules, ImageInfoChildren) {
    struct Want {
        const char *name, *descr;
        uint32_t rawval;
        std::optional<std::string> text;
    };
    const Want width = {"RicohWidth", "Ricoh Image Width", 2272, std::nullopt};
    const Want height = {"RicohHeight", "Ricoh Image Height", 1704, std::nullopt};
    const Want date = {"RicohDate", "Ricoh Image Date", 0, "2006:05:26 11:48:48"};
    struct Case {
        const char *what;
        std::function<Bytes(const Note &)> block;  // in the note's order
        bool outside;
        std::vector<Want> want;
    } cases[] = {
        {"six bytes", [](const Note &n) { return cat({n.u16(2272), n.u16(1704), {0, 0}}); },
         false, {width, height}},
        {"four bytes, in the field", [](const Note &n) { return cat({n.u16(2272), n.u16(1704)}); },
         false, {width, height}},
        {"thirteen bytes",
         [](const Note &n) {
             return cat({n.u16(2272), n.u16(1704), {0, 0, 0x20, 0x06, 0x05, 0x26, 0x11, 0x48, 0x48}});
         },
         false, {width, height, date}},
        {"three bytes", [](const Note &) { return Bytes{1, 2, 3}; }, false, {}},
        {"past the data", [](const Note &) { return Bytes(); }, true, {}},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " big " << big);
            Note n = ricohnote(big);
            if (c.outside)
                n.rawentry(0, 0x1001, TIFF_UNDEFINED, 13, 0xFFFFFF00);
            else
                n.undefined(0, 0x1001, c.block(n));
            fx::Parsed r = fx::parse(picture(big, n));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            const proprec &info = prop(r, "RicohImageInfo");
            EXPECT_EQ(info.level, LEVEL_UNKNOWN);
            std::vector<const proprec *> kids = r.children(info);
            ASSERT_EQ(kids.size(), c.want.size());
            for (size_t i = 0; i < kids.size(); i++) {
                SCOPED_TRACE(c.want[i].name);
                EXPECT_STREQ(kids[i]->name, c.want[i].name);
                EXPECT_STREQ(kids[i]->descr, c.want[i].descr);
                EXPECT_EQ(kids[i]->level, LEVEL_VERBOSE);
                EXPECT_EQ(kids[i]->text, c.want[i].text);
                if (!c.want[i].text) {
                    EXPECT_EQ(kids[i]->rawval, c.want[i].rawval);
                }
            }
            // The children follow the block in the list.
            std::vector<const proprec *> all = r.all();
            for (size_t i = 0; i + 1 < all.size(); i++)
                if (all[i] == &info && !kids.empty()) {
                    EXPECT_EQ(all[i + 1], kids[0]);
                }
        }
}

TEST(RicohRules, SharpnessByItsStoredType) {
    struct Case {
        const char *what;
        std::function<void(Note &)> add;
        std::optional<std::string> text;
        uint16_t level, overrides;
    } cases[] = {
        {"LONG 0", [](Note &n) { n.longs(0, 0x1003, {0}); }, "Sharp", LEVEL_IMAGE, 0xA40A},
        {"LONG 1", [](Note &n) { n.longs(0, 0x1003, {1}); }, "Normal", LEVEL_IMAGE, 0xA40A},
        {"SLONG 2", [](Note &n) { n.longs(0, 0x1003, {2}, TIFF_SLONG); }, "Soft", LEVEL_IMAGE,
         0xA40A},
        {"LONG 7", [](Note &n) { n.longs(0, 0x1003, {7}); }, "Unknown", LEVEL_IMAGE, 0xA40A},
        {"LONG 0x10002, by its low half", [](Note &n) { n.longs(0, 0x1003, {0x10002}); }, "Soft",
         LEVEL_IMAGE, 0xA40A},
        {"SHORT 0", [](Note &n) { n.shorts(0, 0x1003, {0}); }, std::nullopt, LEVEL_UNKNOWN, 0},
        {"SSHORT 1", [](Note &n) { n.shorts(0, 0x1003, {1}, TIFF_SSHORT); }, std::nullopt,
         LEVEL_UNKNOWN, 0},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            Note n = ricohnote(big);
            c.add(n);
            fx::Tiff t = picture(big, n);
            t.shorts(1, 0xA40A, {2});
            fx::Parsed r = fx::parse(t);
            ASSERT_TRUE(r.ps);
            const proprec &p = prop(r, "RicohSharpness");
            EXPECT_STREQ(p.descr, "Sharpness");
            EXPECT_EQ(p.text, c.text);
            EXPECT_EQ(p.level, c.level);
            EXPECT_EQ(p.overrides, c.overrides);
            const proprec *std = r.find(tags, 0xA40A);
            ASSERT_TRUE(std);
            EXPECT_EQ(std->level, c.overrides ? LEVEL_OVERRIDDEN : LEVEL_IMAGE);
        }
}

// ---------------------------------------------------------------------------
// shotinfo's listing.

TEST(RicohShow, CaplioNoteInItsSections) {
    Note n = ricohnote(true);
    n.ascii(0, 0x0001, "RDC")
        .ascii(0, 0x0002, "Rev0104")
        .longs(0, 0x0003, {3})
        .undefined(0, 0x1001, cat({n.u16(2272), n.u16(1704), {0, 0}}))
        .longs(0, 0x1003, {0}, TIFF_SLONG);
    fx::Tiff t = picture(true, n);
    t.shorts(1, 0xA40A, {2});
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, "");
    const std::vector<fx::Line> want = {
        {'C', "Firmware Version: 1.04"},
        {'I', "Sharpness: Sharp"},
        {'O', "Sharpness: Hard"},
        {'O', "Ricoh Note Type: RDC"},
        {'O', "Ricoh Image Width: 2272"},
        {'O', "Ricoh Image Height: 1704"},
        {'U', "RicohImageInfo: " + std::to_string(n.valueoffset(0, 0x1001) + t.valueoffset(1, 0x927C))},
        {'U', "Ricoh Unknown: 3"},
    };
    for (const fx::Line &w : want) {
        bool found = false;
        for (const fx::Line &l : s.lines) found = found || l == w;
        EXPECT_TRUE(found) << w;
    }
    // The superseded standard sharpness goes to the other properties.
    for (const fx::Line &l : s.lines)
        if (l.text == "Sharpness: Hard") {
            EXPECT_EQ(l.sec, 'O');
        }
    EXPECT_EQ(s.line("Sharpness"), (fx::Line{'I', "Sharpness: Sharp"}));
}

// ---------------------------------------------------------------------------
// Damaged notes.

TEST(RicohDamage, CutAndChangedNotesStayInsideTheData) {
    static const std::regex allowed(
        R"(t: (Ricoh maker note version not supported|)"
        R"(unknown TIFF field type; discarding \(Ricoh[A-Za-z]+\)))");
    Bytes serial;
    for (uint8_t i = 0; i < 16; i++) serial.push_back(i);
    for (bool big : {false, true})
        for (const Bytes *lead : {&kRicoh, &kRicoh2}) {
            Note n = ricohnote(big, *lead);
            n.ascii(0, 0x0001, "RDC")
                .ascii(0, 0x0002, "Rev0104")
                .undefined(0, 0x0005, serial)
                .undefined(0, 0x1001,
                           cat({n.u16(2272), n.u16(1704), {0, 0, 0x20, 0x06, 0x05, 0x26, 0x11, 0x48, 0x48}}))
                .longs(0, 0x1003, {1});
            const fx::Tiff t = picture(big, n);
            const Bytes whole = fx::endingatnote(t, n);
            fx::expectdamagesurvived(whole, fx::notestart(t), whole.size(), allowed);
        }
}

// ---------------------------------------------------------------------------
// Real pictures.

TEST(RicohCorpus, NotesReadWithoutWarnings) {
    std::vector<std::string> missing;
    std::vector<fx::CorpusRead> reads = fx::readmake("ricoh", missing);
    if (reads.empty()) GTEST_SKIP() << "no Ricoh pictures at " << fx::kCorpusDir;
    for (const fx::CorpusRead &c : reads) {
        SCOPED_TRACE(c.pic.path);
        fx::expectnotereadcleanly(c);
        if (c.pic.model == "Caplio RR1") {
            EXPECT_EQ(prop(c.parsed, "RicohFirmware").text, "1.04");
            EXPECT_EQ(prop(c.parsed, "RicohType").text, "RDC");
            EXPECT_EQ(prop(c.parsed, "RicohSharpness").text, "Sharp");
            EXPECT_EQ(prop(c.parsed, "RicohWidth").rawval, 2272u);
            EXPECT_EQ(prop(c.parsed, "RicohHeight").rawval, 1704u);
        }
    }
    if (!missing.empty())
        GTEST_SKIP() << missing.size() << " pictures absent, first " << missing.front();
}

}  // namespace
