// The Motorola maker note: its signature, offsets counted from the note's
// first byte, the tag table without a formatter, damaged notes and the real
// pictures.
#include <gtest/gtest.h>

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

constexpr const char *kWarning = "t: Motorola maker note version not supported\n";
const Bytes kHeader = {'M', 'O', 'T', 0, 1, 1, 1, 1};

using fx::prop;

// A note in the picture's order, offsets from its first byte.
Note motonote(bool big, const Bytes &lead = kHeader) {
    Note n(big, Note::Base::Note);
    n.lead(lead);
    return n;
}

fx::Tiff picture(bool big, const Note &n) {
    return fx::makerpicture(big, "Motorola", "XT1575", n);
}

Note phonenote(bool big, const Bytes &lead = kHeader) {
    Note n = motonote(big, lead);
    n.ascii(0, 0x5500, "LPH23.116-18")
        .ascii(0, 0x5501, "NX0A3S0075")
        .longs(0, 0x5600, {7})
        .ascii(0, 0x665E, "BACK,IMX230")
        .ascii(0, 0x6705, "03Jun2015");
    return n;
}

// ---------------------------------------------------------------------------
// Layout.

TEST(MotorolaLayout, OffsetsCountFromTheNotesFirstByte) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        Note n = phonenote(big);
        fx::Tiff t = picture(big, n);
        ASSERT_GT(t.valueoffset(1, 0x927C), 64u) << "the note lies well after the TIFF header";
        fx::Parsed r = fx::parse(t);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(r.makerprops().size(), 5u);
        EXPECT_EQ(prop(r, "MotorolaBuild").rawval, 8u + 2 + 12 * 5 + 4);
        EXPECT_EQ(prop(r, "MotorolaBuild").text, "LPH23.116-18");
        EXPECT_EQ(prop(r, "MotorolaSerial").text, "NX0A3S0075");
        EXPECT_EQ(prop(r, "MotorolaSensor").text, "BACK,IMX230");
        EXPECT_EQ(prop(r, "MotorolaMfgDate").text, "03Jun2015");
        EXPECT_EQ(prop(r, "MotorolaUnknown").rawval, 7u);
        EXPECT_EQ(r.ps->mkrtiff.bigendian, big ? 1 : 0);
        EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.block.data() + fx::notestart(t));
    }
}

TEST(MotorolaLayout, FourBytesAfterTheSignatureAreNotCompared) {
    for (bool big : {false, true}) {
        fx::Parsed r = fx::parse(picture(big, phonenote(big, {'M', 'O', 'T', 0, 2, 0, 0, 0})));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(prop(r, "MotorolaBuild").text, "LPH23.116-18");
    }
}

TEST(MotorolaLayout, OtherNotesAreNotSupported) {
    const Bytes leads[] = {
        {'M', 'O', 'T', 'O', 1, 1, 1, 1},
        {'M', 'O', 'T', ' ', 1, 1, 1, 1},
        {'m', 'o', 't', 0, 1, 1, 1, 1},
        {},
    };
    for (bool big : {false, true})
        for (const Bytes &lead : leads) {
            SCOPED_TRACE(testing::PrintToString(lead));
            fx::Parsed r = fx::parse(picture(big, phonenote(big, lead)));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, kWarning);
            EXPECT_TRUE(r.makerprops().empty());
        }
}

TEST(MotorolaLayout, NoteCutByTheEndOfTheData) {
    struct Case {
        size_t keep;
        const char *err;
    } cases[] = {
        {0, kWarning}, {2, kWarning}, {3, kWarning},
        {4, ""},   // the signature, not the IFD at 8
        {9, ""},   // half the entry count
        {21, ""},  // one byte short of the first entry
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.keep);
            Note n = phonenote(big);
            fx::Tiff t = picture(big, n);
            Bytes block = fx::exif(t);
            block.resize(fx::notestart(t) + c.keep);
            fx::Parsed r = fx::parse(block);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, c.err);
            EXPECT_TRUE(r.makerprops().empty());
        }
}

TEST(MotorolaLayout, IfdWithoutEntriesGivesNothing) {
    for (bool big : {false, true}) {
        fx::Parsed r = fx::parse(picture(big, motonote(big)));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.makerprops().empty());
    }
}

// ---------------------------------------------------------------------------
// Tag table.

TEST(MotorolaTags, NamesDescriptionsAndLevels) {
    struct Case {
        uint16_t tag;
        const char *name, *descr;
        uint16_t level;
    } cases[] = {
        {0x5500, "MotorolaBuild", "Software Build", LEVEL_CAMERA},
        {0x5501, "MotorolaSerial", "Serial Number", LEVEL_CAMERA},
        {0x64D0, "MotorolaDrive", "Drive Mode", LEVEL_IMAGE},
        {0x665E, "MotorolaSensor", "Camera Sensor", LEVEL_CAMERA},
        {0x6705, "MotorolaMfgDate", "Manufacture Date", LEVEL_CAMERA},
        {0x0001, "MotorolaUnknown", "Motorola Unknown", LEVEL_UNKNOWN},
        {0x6706, "MotorolaUnknown", "Motorola Unknown", LEVEL_UNKNOWN},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            Note n = motonote(big);
            n.ascii(0, c.tag, "some text");
            fx::Parsed r = fx::parse(picture(big, n));
            ASSERT_EQ(r.makerprops().size(), 1u);
            const proprec &p = *r.makerprops()[0];
            EXPECT_STREQ(p.name, c.name);
            EXPECT_STREQ(p.descr, c.descr);
            EXPECT_EQ(p.level, c.level);
            EXPECT_EQ(p.text, "some text");
        }
}

// ---------------------------------------------------------------------------
// shotinfo's listing: generic texts, and level tidying without a formatter.

TEST(MotorolaShow, PropertiesInTheirSections) {
    Note n = phonenote(false);
    n.shorts(0, 0x64D0, {2}).rawentry(0, 0x5501, TIFF_ASCII, 11, 0x00FFFFF0);
    fx::Tiff t = picture(false, n);
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, "");
    const std::vector<fx::Line> want = {
        {'C', "Software Build: LPH23.116-18"},
        {'C', "Serial Number: NX0A3S0075"},
        {'C', "Camera Sensor: BACK,IMX230"},
        {'C', "Manufacture Date: 03Jun2015"},
        {'I', "Drive Mode: 2"},
        // A text outside the data has none; it prints as its number.
        {'O', "Serial Number: " + std::to_string(0x00FFFFF0)},
        {'U', "Motorola Unknown: 7"},
    };
    for (const fx::Line &w : want) {
        bool found = false;
        for (const fx::Line &l : s.lines) found = found || l == w;
        EXPECT_TRUE(found) << w;
    }
    // Unknown tags only with -u.
    fx::Shown plain = fx::show(t, {"-a"});
    EXPECT_EQ(plain.line("Motorola Unknown").sec, '?');
    EXPECT_EQ(plain.line("Software Build").sec, 'C');
}

TEST(MotorolaShow, NumbersStayNumbers) {
    Note n = motonote(true);
    n.shorts(0, 0x665E, {230}).longs(0, 0x6705, {20150603});
    fx::Shown s = fx::show(picture(true, n));
    EXPECT_EQ(s.line("Camera Sensor"), (fx::Line{'C', "Camera Sensor: 230"}));
    EXPECT_EQ(s.line("Manufacture Date"), (fx::Line{'C', "Manufacture Date: 20150603"}));
}

// ---------------------------------------------------------------------------
// Damaged notes.

TEST(MotorolaDamage, CutAndChangedNotesStayInsideTheData) {
    static const std::regex allowed(
        R"(t: (Motorola maker note version not supported|)"
        R"(unknown TIFF field type; discarding \(Motorola[A-Za-z]+\)))");
    for (bool big : {false, true}) {
        Note n = phonenote(big);
        n.rationals(0, 0x7000, {{1, 3}});
        const fx::Tiff t = picture(big, n);
        const Bytes whole = fx::endingatnote(t, n);
        fx::expectdamagesurvived(whole, fx::notestart(t), whole.size(), allowed);
    }
}

// ---------------------------------------------------------------------------
// Real pictures.

TEST(MotorolaCorpus, NotesReadWithoutWarnings) {
    std::vector<std::string> missing;
    std::vector<fx::CorpusRead> reads = fx::readmake("motorola", missing);
    if (reads.empty()) GTEST_SKIP() << "no Motorola pictures at " << fx::kCorpusDir;
    for (const fx::CorpusRead &c : reads) {
        SCOPED_TRACE(c.pic.path);
        fx::expectnotereadcleanly(c);
        if (c.pic.model == "XT1575") {
            EXPECT_EQ(c.parsed.makerprops().size(), 97u);
            EXPECT_EQ(prop(c.parsed, "MotorolaBuild").rawval, 1178u);
            EXPECT_EQ(prop(c.parsed, "MotorolaBuild").text, "LPH23.116-18");
            EXPECT_EQ(prop(c.parsed, "MotorolaSerial").text, "NX0A3S0075");
            EXPECT_EQ(prop(c.parsed, "MotorolaSensor").text, "BACK,IMX230");
            EXPECT_EQ(prop(c.parsed, "MotorolaMfgDate").text, "03Jun2015");
        }
    }
    if (!missing.empty())
        GTEST_SKIP() << missing.size() << " pictures absent, first " << missing.front();
}

}  // namespace
