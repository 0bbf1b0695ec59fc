// The Sigma maker note: its two signatures, the tag table, the labels the
// formatter removes, values stored with other types, notes cut short,
// damaged notes, and the real pictures.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "exif.h"
#include "fixture.h"
#include "makertest.h"
#include "notecorpus.h"

namespace {

using fx::Bytes;
using fx::Note;

// The tests build Sigma maker notes in memory, parse them as part of a picture's Exif data, and
// check the resulting properties and diagnostics. signednote puts a signature in front of the
// entries, picture wraps the note in an Exif block with Sigma's make and model, and onetext does
// both for a note with one ASCII entry. Well-formed notes are compared exactly, in name, text and
// level. Damaged ones must still give a parse result, with no messages beyond a fixed set. The
// last test applies the same rules to a folder of real pictures and skips when there is none.
constexpr const char *kWarning = "t: Sigma maker note version not supported\n";
// Eight bytes of signature, NULs included, then two header bytes; the IFD follows at offset 10.
// "FOVEON" is one letter longer and so has two NULs where "SIGMA" has three.
const Bytes kSigma = {'S', 'I', 'G', 'M', 'A', 0, 0, 0, 0x01, 0x00};
const Bytes kFoveon = {'F', 'O', 'V', 'E', 'O', 'N', 0, 0, 0x01, 0x00};

Note signednote(bool big, const Bytes &lead = kSigma) {
    Note n(big);
    n.lead(lead);
    return n;
}

fx::Tiff picture(bool big, const Note &n) {
    return fx::makerpicture(big, "SIGMA", "SIGMA SD10", n);
}

// The note's properties for one ASCII entry.
fx::Parsed onetext(bool big, uint16_t tag, const std::string &text) {
    Note n = signednote(big);
    n.ascii(0, tag, text);
    return fx::parse(picture(big, n));
}

// ---------------------------------------------------------------------------
// Signatures.

TEST(SigmaLayout, BothSignaturesAreReadFromTheTenthByte) {
    for (bool big : {false, true})
        for (const Bytes *lead : {&kSigma, &kFoveon}) {
            SCOPED_TRACE(testing::Message() << fx::str(*lead).c_str() << " big " << big);
            Note n = signednote(big, *lead);
            n.ascii(0, 0x0002, "02000019").ascii(0, 0x0004, "HI");
            fx::Parsed r = fx::parse(picture(big, n));
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, "");
            auto props = r.makerprops();
            ASSERT_EQ(props.size(), 2u);
            // Out of line: the offset counts from the picture's TIFF header.
            EXPECT_STREQ(props[0]->name, "SigmaSerial");
            EXPECT_EQ(props[0]->text, "02000019");
            // Inline, in the value field.
            EXPECT_STREQ(props[1]->name, "SigmaResolution");
            EXPECT_EQ(props[1]->text, "HI");
            EXPECT_EQ(r.ps->mkrtiff.bigendian, big);
            EXPECT_EQ(r.ps->mkrtiff.tiffstart(), r.ps->tiff.tiffstart());
        }
}

TEST(SigmaLayout, OtherSignaturesAreNotSupported) {
    // The first two differ from a real signature only in the eighth byte, behind a NUL. A
    // comparison as C strings would stop before it and accept them, so all 8 bytes have to be
    // compared. The third checks that case matters, the fourth that blanks do not stand in for
    // NULs.
    const Bytes leads[] = {
        {'S', 'I', 'G', 'M', 'A', 0, 0, 1, 0, 0},
        {'F', 'O', 'V', 'E', 'O', 'N', 0, 1, 0, 0},
        {'s', 'i', 'g', 'm', 'a', 0, 0, 0, 0, 0},
        {'S', 'I', 'G', 'M', 'A', ' ', ' ', ' ', 0, 0},
        {},  // an IFD right at the start
    };
    for (bool big : {false, true})
        for (const Bytes &lead : leads) {
            SCOPED_TRACE(testing::PrintToString(lead));
            Note n = signednote(big, lead);
            n.ascii(0, 0x0002, "02000019");
            fx::Parsed r = fx::parse(picture(big, n));
            ASSERT_TRUE(r.ps);
            // The whole output is compared: the warning comes once, and no entry of the rejected
            // note is read or complained about.
            EXPECT_EQ(r.err, kWarning);
            EXPECT_TRUE(r.makerprops().empty());
        }
}

TEST(SigmaLayout, SignatureCutByTheEndOfTheDataIsNotSupported) {
    // The decision falls at 8 bytes: with 7 the signature is incomplete and the note is rejected,
    // with 8 it is accepted and simply yields nothing. Running out of data after that point is no
    // reason for a message, not even in the middle of the entry count.
    struct Case {
        size_t keep;  // bytes of the note left inside the data
        const char *err;
    } cases[] = {{0, kWarning}, {5, kWarning}, {7, kWarning},
                 {8, ""},    // the signature without the two header bytes
                 {10, ""},   // the header without an IFD
                 {11, ""}};  // one byte of a count
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.keep);
            Bytes raw = kFoveon;
            raw.insert(raw.end(), {0, 1, 0, 2});
            fx::Tiff t = picture(big, Note::raw(raw));
            Bytes block = fx::exif(t);
            // Only the data gets shorter; the picture's entry still declares the full 14 bytes of
            // the note. The reader therefore has to check against the end of the data and not rely
            // on the declared length.
            block.resize(fx::notestart(t) + c.keep);
            fx::Parsed r = fx::parse(block);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, c.err);
            EXPECT_TRUE(r.makerprops().empty());
        }
}

// ---------------------------------------------------------------------------
// Tag table.

TEST(SigmaTags, NamesDescriptionsAndLevels) {
    struct Case {
        uint16_t tag;
        const char *name;
        const char *descr;
        uint16_t level;
        uint16_t overrides = 0;
    } cases[] = {
        // The serial and the firmware say what the standard body serial
        // number and camera firmware say, and supersede them.
        {0x0002, "SigmaSerial", "Serial Number", LEVEL_CAMERA, 0xA431},
        {0x0003, "SigmaDrive", "Drive Mode", LEVEL_IMAGE},
        {0x0007, "SigmaWhiteBal", "White Balance", LEVEL_IMAGE},
        {0x000A, "SigmaLensRange", "Focal Length Range", LEVEL_CAMERA},
        {0x000B, "SigmaColor", "Color Space", LEVEL_VERBOSE},
        {0x0012, "SigmaFill", "Fill Light", LEVEL_IMAGE},
        {0x0015, "SigmaAdjMode", "Adjustment Mode", LEVEL_IMAGE},
        {0x0017, "SigmaFirmware", "Firmware Version", LEVEL_CAMERA, 0xA439},
        {0x0018, "SigmaSoftware", "Camera Software", LEVEL_CAMERA},
        {0x0019, "SigmaAutoBrack", "Auto Bracket", LEVEL_IMAGE},
        {0x0013, "SigmaUnknown", "Sigma Unknown", LEVEL_UNKNOWN},
        {0x0001, "SigmaUnknown", "Sigma Unknown", LEVEL_UNKNOWN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::Parsed r = onetext(false, c.tag, "value 1");
        ASSERT_TRUE(r.ps);
        auto props = r.makerprops();
        ASSERT_EQ(props.size(), 1u);
        EXPECT_STREQ(props[0]->name, c.name);
        EXPECT_STREQ(props[0]->descr, c.descr);
        EXPECT_EQ(props[0]->level, c.level);
        EXPECT_EQ(props[0]->text, "value 1");
        EXPECT_EQ(props[0]->overrides, c.overrides);
    }
}

// ---------------------------------------------------------------------------
// Fields that supersede standard tags.

TEST(SigmaSupersede, SerialAndFirmwareShowOnceWhenTheySaySomething) {
    struct Case {
        const char *what;
        std::string serial, firmware;   // the note's texts
        std::vector<fx::Line> want;     // the lines of the four tags, as listed
    } cases[] = {
        {"both filled", "02000019", "1.04",
         {{'C', "Serial Number: 02000019"}, {'C', "Firmware Version: 1.04"},
          {'O', "Camera Serial Number: 2000019"}, {'O', "Camera Firmware: Ver 1.04"}}},
        // A blank maker field never hides a filled standard one.
        {"blank note fields", "   ", "",
         {{'C', "Camera Serial Number: 2000019"}, {'C', "Camera Firmware: Ver 1.04"},
          {'O', "Serial Number: "}, {'O', "Firmware Version: "}}},
        {"only the serial", "02000019", " \t",
         {{'C', "Camera Firmware: Ver 1.04"}, {'C', "Serial Number: 02000019"},
          {'O', "Camera Serial Number: 2000019"}, {'O', "Firmware Version:  _"}}},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " big " << big);
            Note n = signednote(big);
            n.ascii(0, 0x0002, c.serial).ascii(0, 0x0017, c.firmware);
            fx::Tiff t = picture(big, n);
            t.ascii(1, 0xA431, "2000019").ascii(1, 0xA439, "Ver 1.04");
            fx::Shown s = fx::show(t);
            EXPECT_EQ(s.err, "");
            EXPECT_EQ(s.status, 0);
            std::vector<fx::Line> got;
            for (const fx::Line &l : s.lines)
                for (const char *label : {"Serial Number: ", "Firmware Version: ",
                                          "Camera Serial Number: ", "Camera Firmware: "})
                    if (l.text.rfind(label, 0) == 0) got.push_back(l);
            EXPECT_EQ(got, c.want);
        }
}

// ---------------------------------------------------------------------------
// Labels.

TEST(SigmaLabels, LabelsAreRemovedFromTheirTagsOnly) {
    // A label is removed when it matches exactly at the start, and one time only: "Expo:Expo:1"
    // gives "Expo:1". The blank after a label stays, while trailing blanks go. A value that is
    // nothing but its label becomes empty and drops to LEVEL_VERBOSE, but "Qual:" under 0x0003 is
    // kept, since that tag has no label to remove.
    struct Case {
        uint16_t tag;
        const char *stored;
        const char *text;
        uint16_t level;
    } cases[] = {
        {0x000C, "Expo:+0.3", "+0.3", LEVEL_IMAGE},
        {0x000C, "Expo: +0.3", " +0.3", LEVEL_IMAGE},  // only the label goes
        {0x000C, "expo:+0.3", "expo:+0.3", LEVEL_IMAGE},
        {0x000C, "Exp:+0.3", "Exp:+0.3", LEVEL_IMAGE},
        {0x000C, "Expo:Expo:1", "Expo:1", LEVEL_IMAGE},  // once
        {0x000C, "Expo:+0.3  ", "+0.3", LEVEL_IMAGE},    // trailing blanks tidied
        {0x000D, "Cont:-1.0", "-1.0", LEVEL_IMAGE},
        {0x000D, "Cont:", "", LEVEL_VERBOSE},            // empty, so demoted
        {0x000D, "Cont", "Cont", LEVEL_IMAGE},
        {0x000E, "Shad:+0.0", "+0.0", LEVEL_IMAGE},
        {0x000F, "High:+0.7", "+0.7", LEVEL_IMAGE},
        {0x0010, "Satu:+0.4", "+0.4", LEVEL_IMAGE},
        {0x0011, "Shar:+1.0", "+1.0", LEVEL_IMAGE},
        {0x0012, "Fill:+0.0", "+0.0", LEVEL_IMAGE},
        {0x0014, "CC:0", "0", LEVEL_IMAGE},
        {0x0016, "Qual:12", "12", LEVEL_IMAGE},
        {0x0015, "Expo:X3F Setting Mode", "Expo:X3F Setting Mode", LEVEL_IMAGE},
        {0x000C, "Cont:1", "Cont:1", LEVEL_IMAGE},  // another tag's label
        {0x0003, "Qual:", "Qual:", LEVEL_IMAGE},
    };
    for (bool big : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.tag << " [" << c.stored << "]");
            fx::Parsed r = onetext(big, c.tag, c.stored);
            ASSERT_TRUE(r.ps);
            auto props = r.makerprops();
            ASSERT_EQ(props.size(), 1u);
            EXPECT_EQ(props[0]->text, c.text);
            EXPECT_EQ(props[0]->level, c.level);
        }
}

TEST(SigmaLabels, ShotinfoPrintsTheValuesWithoutTheirLabels) {
    Note n = signednote(false);
    n.ascii(0, 0x0007, "Sunlight").ascii(0, 0x000C, "Expo:+0.8").ascii(0, 0x000D, "Cont:");
    n.ascii(0, 0x0016, "Qual:12").ascii(0, 0x0002, "02000019");
    fx::Tiff t = picture(false, n);
    // Goes into the standard Exif IFD, not into the note. Its "Manual" must be printed beside the
    // note's "Sunlight", so two White Balance lines are expected.
    t.shorts(1, 0xA403, {1});  // the standard white balance, not superseded
    fx::Shown s = fx::show(t);
    EXPECT_EQ(s.err, "");
    std::vector<fx::Line> want = {
        {'C', "Serial Number: 02000019"}, {'I', "White Balance: Manual"},
        {'I', "White Balance: Sunlight"}, {'I', "Exposure: +0.8"},
        {'I', "Quality: 12"},             {'O', "Contrast: "},
    };
    // Checks that each line is present, in any order; other lines may appear as well.
    for (const fx::Line &w : want) {
        bool found = false;
        for (const fx::Line &l : s.lines) found = found || l == w;
        EXPECT_TRUE(found) << w;
    }
}

// ---------------------------------------------------------------------------
// Values stored with other types keep their generic texts.

TEST(SigmaTypes, OtherTypesKeepTheirGenericTexts) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        Note n = signednote(big);
        // Labels exist only in ASCII values, so these tags must not have their usual text handling
        // applied. Of the three rationals under 0x0014 just the first becomes text, "0", whereas
        // the three shorts are all listed. A single short gets no text and keeps its number in
        // rawval.
        n.srationals(0, 0x000C, {{-1, 3}})
            .srationals(0, 0x000D, {{3, 10}})
            .srationals(0, 0x0014, {{0, 1}, {2, 1}, {3, 1}})
            .shorts(0, 0x0016, {12})
            .shorts(0, 0x0011, {1, 2, 3});
        fx::Parsed r = fx::parse(picture(big, n));
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.named("SigmaExposure")->text, "-1/3");
        EXPECT_EQ(r.named("SigmaContrast")->text, "0.3");
        EXPECT_EQ(r.named("SigmaColorAdj")->text, "0");
        EXPECT_FALSE(r.named("SigmaQuality")->text);
        EXPECT_EQ(r.named("SigmaQuality")->rawval, 12u);
        EXPECT_EQ(r.named("SigmaSharp")->text, "1, 2, 3");
        EXPECT_EQ(r.named("SigmaExposure")->level, LEVEL_IMAGE);
    }
}

// ---------------------------------------------------------------------------
// Damaged notes.

// Everything the parse may say about a damaged note.  Entries of the
// chain's later IFDs, which have no maker-note parent, are checked against
// the table like standard entries.
bool allowed(const std::string &line) {
    // Built on the first call and kept, because the damage test asks for every line of a great
    // many parses. The entries lack the newline that kWarning has, as they are compared with lines
    // already split.
    static const std::set<std::string> ok = [] {
        std::set<std::string> s = {"t: Sigma maker note version not supported"};
        for (const char *name :
             {"SigmaSerial", "SigmaDrive", "SigmaResolution", "SigmaAutofocus", "SigmaFocusSet",
              "SigmaWhiteBal", "SigmaExpMode", "SigmaMeterMode", "SigmaLensRange", "SigmaColor",
              "SigmaExposure", "SigmaContrast", "SigmaShadow", "SigmaHighlight", "SigmaSaturate",
              "SigmaSharp", "SigmaFill", "SigmaColorAdj", "SigmaAdjMode", "SigmaQuality",
              "SigmaFirmware", "SigmaSoftware", "SigmaAutoBrack", "SigmaUnknown"})
            for (const char *msg : {"unknown TIFF field type; discarding", "field type mismatch",
                                    "field count mismatch"})
                s.insert(std::string("t: ") + msg + " (" + name + ")");
        return s;
    }();
    return ok.count(line) > 0;
}

TEST(SigmaDamage, CutAndFlippedNotesStayInsideTheData) {
    for (bool big : {false, true})
        for (const Bytes *lead : {&kSigma, &kFoveon}) {
            Note n = signednote(big, *lead);
            n.ascii(0, 0x0002, "02000019")
                .ascii(0, 0x0004, "HI")
                .ascii(0, 0x000C, "Expo:+0.8")
                .ascii(0, 0x000D, "Cont:")
                .ascii(0, 0x0014, "CC:0")
                .srationals(0, 0x0010, {{2, 5}});
            // A second IFD chained to the first, so that damage to the link and to the entries
            // behind it is covered too.
            int second = n.addifd();
            n.ascii(second, 0x0016, "Qual:12").next(0, second);
            fx::Tiff t = picture(big, n);
            const Bytes whole = fx::exif(t);
            const size_t start = fx::notestart(t);
            // Cutting the data must cut the note and nothing else, so nothing may be stored behind
            // it.
            ASSERT_EQ(whole.size(), start + n.size()) << "the note ends the data";
            {
                fx::Parsed r = fx::parse(whole);
                ASSERT_TRUE(r.ps);
                EXPECT_EQ(r.err, "");
                // The six entries of the first IFD. The one in the chained IFD is not counted
                // among the maker properties.
                EXPECT_EQ(r.makerprops().size(), 6u);
            }
            // Tries every shorter length, from no note at all to one byte missing. Each cut is a
            // new vector that ends exactly there, so no bytes of the whole note remain behind the
            // end.
            for (size_t keep = 0; keep < n.size(); keep++) {
                fx::Parsed r = fx::parse(Bytes(whole.begin(), whole.begin() + start + keep));
                ASSERT_TRUE(r.ps);
                for (const std::string &line : fx::splitlines(r.err))
                    EXPECT_TRUE(allowed(line)) << "cut at " << keep << ": " << line;
            }
            // Each byte of the note is damaged in three ways: all bits, the top bit, which makes
            // counts and offsets huge, and the lowest bit, which shifts them by one. Each copy
            // starts from the undamaged block, so the faults do not add up.
            for (size_t at = start; at < whole.size(); at++)
                for (uint8_t flip : {0xFF, 0x80, 0x01}) {
                    Bytes damaged = whole;
                    damaged[at] ^= flip;
                    fx::Parsed r = fx::parse(damaged);
                    ASSERT_TRUE(r.ps);
                    for (const std::string &line : fx::splitlines(r.err))
                        EXPECT_TRUE(allowed(line)) << "flipped at " << at - start << ": " << line;
                }
        }
}

// ---------------------------------------------------------------------------
// Real pictures.

const char *const kLabels[] = {"Expo:", "Cont:", "Shad:", "High:", "Satu:",
                               "Shar:", "Fill:", "CC:",   "Qual:"};

TEST(SigmaCorpus, NotesReadAsTheirLayoutSays) {
    std::vector<std::string> missing;
    // Collects the listed pictures that are absent; the rest are still checked.
    std::vector<fx::CorpusRead> reads = fx::readfolder("sigma", missing);
    if (reads.empty()) GTEST_SKIP() << "no sigma pictures at " << fx::kCorpusDir;
    for (const fx::CorpusRead &c : reads) {
        SCOPED_TRACE(c.pic.path);
        ASSERT_EQ(c.pic.notelayout, "sigma-SIGMA");
        // Only the version warning is ruled out; real notes may cause other messages.
        EXPECT_EQ(c.parsed.err.find(kWarning), std::string::npos) << c.parsed.err;
        ASSERT_FALSE(c.parsed.makerprops().empty());
        EXPECT_NE(c.parsed.named("SigmaSerial"), nullptr);
        const tiffctx &ctx = c.parsed.ps->mkrtiff;
        for (const proprec *p : c.parsed.makerprops()) {
            if (!p->text) continue;
            if (p->ftype == TIFF_ASCII) {
                // rfind with position 0 looks at the start only, so a label further inside a text
                // is allowed.
                for (const char *label : kLabels)
                    EXPECT_NE(p->text->rfind(label, 0), 0u) << p->name << ": " << *p->text;
            }
            // Values stored as rationals keep the text of their first one.
            if (p->ftype == TIFF_SRATIONAL || p->ftype == TIFF_RATIONAL) {
                // A rational takes 8 bytes and does not fit the entry, so rawval is an offset
                // here. at gives null when those bytes are not all inside the data.
                const unsigned char *v = ctx.at(p->rawval, 8);
                ASSERT_NE(v, nullptr);
                // The text is worked out again from the stored numerator and, 4 bytes on, the
                // denominator, in the note's own byte order, and must match the property's text.
                EXPECT_EQ(*p->text, rationaltext(exif4byte(v, ctx.bigendian),
                                                 exif4byte(v + 4, ctx.bigendian),
                                                 p->ftype == TIFF_SRATIONAL))
                    << p->name;
            }
        }
        fx::expectmakerprinted(c);
    }
    // Comes last so that the pictures at hand are checked first; an incomplete folder then shows
    // as skipped instead of passed.
    if (!missing.empty())
        GTEST_SKIP() << missing.size() << " pictures absent, first " << missing.front();
}

}  // namespace
