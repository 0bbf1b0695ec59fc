// The Casio maker note: both formats, the value tables of the first, the
// warning of the second, and damaged and real notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "corpus.h"
#include "damage.h"
#include "exif.h"
#include "fixture.h"
#include "makertest.h"

namespace {

using fx::Bytes;
using fx::Note;

// The make string is what ties a picture to the Casio reader: the first test writes it alone under
// tag 0x010F and expects the row named "casio", and picture() passes the same string for the other
// built pictures.
constexpr const char *kMake = "CASIO COMPUTER CO.,LTD";
// This is the complete error output of one warned parse, prefix and newline included, so tests can
// compare it with the whole of err. Tests that go through fx::warnings pass the bare message
// instead.
constexpr const char *kWarning = "t: Casio maker note version not supported\n";

// All six bytes count, the three NULs included. The damage test also takes its length from here
// when it decides whether a cut note still holds the signature.
const Bytes kQvc = {'Q', 'V', 'C', 0, 0, 0};

fx::Tiff picture(bool big, const Note &n) { return fx::makerpicture(big, kMake, "EX-Z3", n); }

fx::Parsed parsenote(bool big, const Note &n, bool withdebug = false) {
    return fx::parse(picture(big, n), withdebug);
}

std::string order(bool big) { return big ? "big-endian" : "little-endian"; }

// ---------------------------------------------------------------------------
// Reader.

TEST(CasioReader, MakerRowHasAReaderAndNoFormatter) {
    fx::Tiff t(false);
    t.ascii(0, 0x010F, kMake);
    fx::Parsed r = fx::parse(t);
    // An assertion rather than an expectation, because the next lines dereference ps to find the
    // maker row.
    ASSERT_TRUE(r.ps);
    EXPECT_STREQ(makers[r.ps->mkrid].makername, "casio");
    EXPECT_TRUE(makers[r.ps->mkrid].ifdfun);
    EXPECT_FALSE(makers[r.ps->mkrid].propfun);
}

TEST(CasioReader, FirstFormatIsAnIfdAtTheFirstByte) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        Note n(big);
        // One entry for each outcome: a short whose value has a table text, a long that is shown
        // as a number only, and a tag that reads as unknown.
        n.shorts(0, 0x0001, {10}).longs(0, 0x0006, {2500}).shorts(0, 0x0100, {3});
        fx::Parsed r = parsenote(big, n);
        EXPECT_EQ(r.err, "");
        std::vector<const proprec *> mk = r.makerprops();
        // Stops the test on a wrong count, since the indexing below would otherwise run off the
        // vector.
        ASSERT_EQ(mk.size(), 3u);
        EXPECT_STREQ(mk[0]->name, "CasioRecord");
        EXPECT_EQ(mk[0]->text, "Night Scene");
        EXPECT_STREQ(mk[1]->descr, "Object Distance");
        EXPECT_EQ(mk[1]->rawval, 2500u);
        // A property without a table text leaves text unset, and its number is found in rawval.
        EXPECT_FALSE(mk[1]->text);
        EXPECT_EQ(mk[1]->level, LEVEL_VERBOSE);
        EXPECT_STREQ(mk[2]->name, "CasioUnknown");
        EXPECT_STREQ(mk[2]->descr, "Casio Unknown");
        EXPECT_EQ(mk[2]->level, LEVEL_UNKNOWN);
    }
}

// The second format warns and still shows what it holds, by the tags of
// its own table: tag 1 means nothing there.
TEST(CasioReader, SecondFormatWarnsAndShowsItsIfd) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(order(big));
        Note n(big);
        // Tag 0x0001 with value 10 would read as "Night Scene" in the first format, so it shows
        // here that the other table is in use. It is added last although its tag is the lowest,
        // and the expected properties follow the order of adding, not tag order.
        n.lead(kQvc)
            .ascii(0, 0x2001, "0504")
            .ascii(0, 0x2002, "")
            .ascii(0, 0x3006, "San Jose")
            .shorts(0, 0x0001, {10});
        fx::Parsed r = parsenote(big, n);
        EXPECT_EQ(r.err, kWarning);
        std::vector<const proprec *> mk = r.makerprops();
        ASSERT_EQ(mk.size(), 4u);
        struct Want {
            const char *name, *descr, *text;
        } want[] = {{"CasioASCII1", "Casio ASCII Val 1", "0504"},
                    {"CasioASCII2", "Casio ASCII Val 2", ""},
                    {"CasioASCII3", "Casio ASCII Val 3", "San Jose"},
                    {"CasioUnknown", "Casio Unknown", nullptr}};
        for (size_t i = 0; i < 4; i++) {
            EXPECT_STREQ(mk[i]->name, want[i].name);
            EXPECT_STREQ(mk[i]->descr, want[i].descr);
            EXPECT_EQ(mk[i]->level, LEVEL_UNKNOWN);
            // This tests the pointer, not the string: the empty ASCII value goes through the text
            // comparison, and only the null of the unknown tag demands that no text be set.
            if (want[i].text)
                EXPECT_EQ(mk[i]->text, want[i].text);
            else
                EXPECT_FALSE(mk[i]->text);
        }
    }
}

TEST(CasioReader, SignatureDecidesTheFormat) {
    struct Case {
        const char *what;
        Note note;
        const char *err;
        size_t props;
    };
    // Each note made here has the same one-entry little-endian IFD after its lead, so a different
    // result can only come from the six lead bytes.
    auto withlead = [](const Bytes &lead) {
        Note n(false);
        n.lead(lead).shorts(0, 0x0001, {1});
        return n;
    };
    // Without an exact signature the first two bytes are taken as the entry count. In
    // little-endian order "QV" is 0x5651, or 22097 entries, and "qv" is 0x7671, or 30321, so
    // neither note yields a property. In the last case the signature matches, but the count after
    // it is 65535.
    Case cases[] = {
        {"signature", withlead(kQvc), kWarning, 1},
        // Read at the first byte, whose letters make far too many entries.
        {"last NUL missing", withlead({'Q', 'V', 'C', 0, 0, 1}), "", 0},
        {"lower case", withlead({'q', 'v', 'c', 0, 0, 0}), "", 0},
        // The signature alone, no IFD after it: still the warning.
        {"signature only", Note::raw(kQvc), kWarning, 0},
        {"IFD beyond the data", Note::raw({'Q', 'V', 'C', 0, 0, 0, 0xFF, 0xFF}), kWarning, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fx::Parsed r = parsenote(false, c.note);
        ASSERT_TRUE(r.ps);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.makerprops().size(), c.props);
    }
}

// Fewer bytes before the end of the data than the signature takes: no IFD
// of either format, and no warning.
TEST(CasioReader, NoteShorterThanTheSignatureHoldsNoIfd) {
    // Both bodies are as long as the signature. Six zero bytes are also the smallest complete IFD:
    // a two-byte count of 0 and a four-byte link of 0.
    for (const Bytes &body : {Bytes{0, 0, 0, 0, 0, 0}, kQvc}) {
        fx::Tiff t = picture(false, Note::raw(body));
        Bytes block = fx::exif(t);
        const size_t at = fx::notestart(t);
        // The note has to be the last thing in the block. Then cutting at the note start plus left
        // removes note bytes only, and the end iterator below stays within the block for left up
        // to 6.
        ASSERT_EQ(block.size(), at + 6);
        const bool qvc = body == kQvc;
        // Nothing, a bare entry count, one byte short, and the full length. With 2 bytes left the
        // zeros' count could be read, yet no directory may be reported.
        for (size_t left : {0, 2, 5, 6}) {
            SCOPED_TRACE(testing::Message() << (qvc ? "QVC, " : "zeros, ") << left << " bytes");
            // Debug output is switched on because the directory line searched for below is looked
            // up in out.
            fx::Parsed r = fx::parse(Bytes(block.begin(), block.begin() + at + left), true);
            ASSERT_TRUE(r.ps);
            EXPECT_EQ(r.err, left == 6 && qvc ? kWarning : "");
            // Only the zeros make an IFD (of no entries) at the first byte.
            EXPECT_EQ(r.out.find("Processing MakerNote directory") != std::string::npos,
                      left == 6 && !qvc);
        }
    }
}

// ---------------------------------------------------------------------------
// First-format properties: table texts or numbers, nothing else.

TEST(CasioTables, ValuesReadThroughTheirTables) {
    // The rows cover values with a text of their own, values outside a table, which read "Unknown"
    // (3 for the recording mode, 99 for the sensitivity), and a tag with no text. The same number
    // depends on its tag: 5 is "Infinity" for focus but "Red Eye Reduction" for flash. Different
    // numbers may also share a text, as 64 and 80 do for sensitivity.
    struct Case {
        uint16_t tag, value;
        const char *name, *descr;
        uint16_t level;
        const char *text;  // null: none
    } cases[] = {
        {0x0001, 7, "CasioRecord", "Recording Mode", LEVEL_IMAGE, "Panorama"},
        {0x0001, 3, "CasioRecord", "Recording Mode", LEVEL_IMAGE, "Unknown"},
        {0x0002, 3, "CasioQuality", "Quality Setting", LEVEL_IMAGE, "Fine"},
        {0x0003, 5, "CasioFocus", "Focusing Mode", LEVEL_IMAGE, "Infinity"},
        {0x0004, 5, "CasioFlash", "Flash Mode", LEVEL_IMAGE, "Red Eye Reduction"},
        {0x0005, 13, "CasioIntensity", "Flash Intensity", LEVEL_IMAGE, "Normal"},
        {0x0007, 129, "CasioWhiteB", "White Balance", LEVEL_IMAGE, "Manual"},
        {0x0007, 6, "CasioWhiteB", "White Balance", LEVEL_IMAGE, "Unknown"},
        {0x000A, 2, "CasioDZoom", "Digital Zoom", LEVEL_UNKNOWN, nullptr},
        {0x000B, 2, "CasioSharp", "Sharpness", LEVEL_IMAGE, "Hard"},
        {0x000C, 1, "CasioContrast", "Contrast", LEVEL_IMAGE, "Low"},
        {0x000D, 2, "CasioSaturate", "Saturation", LEVEL_IMAGE, "High"},
        {0x0014, 64, "CasioSensitive", "Sensitivity", LEVEL_IMAGE, "Normal"},
        {0x0014, 80, "CasioSensitive", "Sensitivity", LEVEL_IMAGE, "Normal"},
        {0x0014, 244, "CasioSensitive", "Sensitivity", LEVEL_IMAGE, "+3.0"},
        {0x0014, 250, "CasioSensitive", "Sensitivity", LEVEL_IMAGE, "+2.0"},
        {0x0014, 99, "CasioSensitive", "Sensitivity", LEVEL_IMAGE, "Unknown"},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << c.value << ", " << order(big));
            Note n(big);
            n.shorts(0, c.tag, {c.value});
            fx::Parsed r = parsenote(big, n);
            ASSERT_EQ(r.makerprops().size(), 1u);
            const proprec *p = r.makerprops()[0];
            EXPECT_STREQ(p->name, c.name);
            EXPECT_STREQ(p->descr, c.descr);
            EXPECT_EQ(p->level, c.level);
            EXPECT_EQ(p->overrides, 0);
            if (c.text)
                EXPECT_EQ(p->text, c.text);
            else
                EXPECT_FALSE(p->text);
        }
}

TEST(CasioShow, FirstFormatBySection) {
    Note n(false);
    // The zoom is written as a long of 65536, which needs 17 bits: if the value were narrowed to
    // 16 bits on its way to the output, it would show as 0.
    n.shorts(0, 0x0001, {15}).longs(0, 0x0006, {2500}).longs(0, 0x000A, {65536});
    fx::Shown s = fx::show(picture(false, n));
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.line("Recording Mode"), (fx::Line{'I', "Recording Mode: Portrait"}));
    EXPECT_EQ(s.line("Object Distance"), (fx::Line{'O', "Object Distance: 2500"}));
    EXPECT_EQ(s.line("Digital Zoom"), (fx::Line{'U', "Digital Zoom: 65536"}));
}

TEST(CasioShow, SecondFormatWarnsOncePerPicture) {
    Note n(true);
    n.lead(kQvc).ascii(0, 0x2001, "0302").ascii(0, 0x3006, "New York");
    fx::Shown s = fx::show(picture(true, n));
    EXPECT_EQ(s.status, 0);
    // The whole error output is compared, so a second copy of the warning would fail here as well.
    EXPECT_EQ(s.err, fx::warnings({"Casio maker note version not supported"}));
    EXPECT_EQ(s.line("Casio ASCII Val 1"), (fx::Line{'U', "Casio ASCII Val 1: 0302"}));
    EXPECT_EQ(s.line("Casio ASCII Val 3"), (fx::Line{'U', "Casio ASCII Val 3: New York"}));
}

// ---------------------------------------------------------------------------
// Damaged notes of both formats: never a read outside the data; the only
// messages are the second format's warning and the core's for entries of
// unknown types.

TEST(CasioDamage, CutAndFlippedNotesStayInsideTheData) {
    // These are matched against single lines of err, hence no newline at the end, unlike kWarning.
    const std::vector<std::string> allowed = {"t: Casio maker note version not supported",
                                              "t: unknown TIFF field type; discarding (*"};
    for (bool qvc : {false, true})
        for (bool big : {false, true}) {
            Note n(big);
            // Each note mixes values that fit an entry's four-byte field with larger ones stored
            // elsewhere, such as three longs (12 bytes) or two rationals (16 bytes), so that
            // damage can also hit offsets and the data they lead to.
            if (qvc)
                n.lead(kQvc).ascii(0, 0x2001, "0504").ascii(0, 0x3006, "San Jose").longs(
                    0, 0x2011, {1, 2, 3});
            else
                n.shorts(0, 0x0001, {7})
                    .longs(0, 0x0006, {2500})
                    .shorts(0, 0x0014, {250})
                    .rationals(0, 0x0020, {{1, 3}, {4, 5}});
            fx::Tiff t = picture(big, n);
            Bytes block = fx::exif(t);
            // The bounds are the note's first byte and the end of the block. What lies before the
            // note is left alone, which is why ps is still required for every damaged block.
            for (const fx::Damaged &d : fx::damagedblocks(block, fx::notestart(t), block.size())) {
                SCOPED_TRACE(testing::Message()
                             << (qvc ? "QVC, " : "IFD, ") << d.what << ", " << order(big));
                fx::Parsed r = fx::parse(d.block);
                ASSERT_TRUE(r.ps);
                EXPECT_EQ(fx::unexpectedlines(r.err, allowed), std::vector<std::string>{});
                // The warning comes once, and only from a note that kept its signature.
                const size_t w = r.err.find(kWarning);
                const size_t at = fx::notestart(t);
                // Worked out from the damaged bytes, not from qvc, because a flip or a cut may
                // have destroyed the signature. The size test must come first: on a block cut to
                // five note bytes, std::equal would read past the end.
                const bool signature =
                    d.block.size() >= at + kQvc.size() &&
                    std::equal(kQvc.begin(), kQvc.end(), d.block.begin() + at);
                // Checks both directions: a kept signature must warn, and a broken one must not.
                EXPECT_EQ(w != std::string::npos, signature);
                if (w != std::string::npos) {
                    EXPECT_EQ(r.err.find(kWarning, w + 1), std::string::npos);
                }
            }
        }
}

// ---------------------------------------------------------------------------
// Real pictures: first-format notes list their properties silently;
// second-format notes warn and list what they hold.

TEST(CasioCorpus, RealNotesReadAsTheirLayoutSays) {
    std::vector<fx::Picture> pics = fx::corpusfolder("casio");
    if (pics.empty()) GTEST_SKIP() << "no casio pictures in " << fx::kCorpusDir;
    for (const fx::Picture &pic : pics) {
        const std::string file = fx::corpusfile(pic);
        // GTEST_SKIP returns from the test function, so the first missing file ends the loop and
        // the pictures after it are not run.
        if (!std::filesystem::exists(file)) GTEST_SKIP() << "missing " << file;
        SCOPED_TRACE(pic.path);
        // Two runs are needed: the -d trace shows how the directory was read, with tag, type and
        // count, while the -a -u listing shows the resulting properties and the error output.
        fx::RunResult trace = fx::run(SHOTINFO_BIN, {"-d", file});
        fx::RunResult list = fx::run(SHOTINFO_BIN, {"-a", "-u", file});
        EXPECT_EQ(list.status, 0);
        EXPECT_NE(trace.out.find("Processing MakerNote directory"), std::string::npos);
        if (pic.notelayout == "casio-ifd") {
            EXPECT_EQ(list.err, "");
            EXPECT_NE(trace.out.find("   CasioRecord (0x0001): short, 1; "), std::string::npos);
            // The leading newline ties the match to the start of a line, so the same words inside
            // another line don't count.
            EXPECT_NE(list.out.find("\nRecording Mode: "), std::string::npos);
        } else if (pic.notelayout == "casio-qvc") {
            EXPECT_EQ(list.err, fx::warnings({"Casio maker note version not supported"}));
            EXPECT_NE(trace.out.find("   CasioASCII1 (0x2001): ascii, "), std::string::npos);
            EXPECT_NE(list.out.find("\nCasio ASCII Val 1: "), std::string::npos);
        } else {
            // A picture with any other layout name fails instead of passing unchecked, so a new
            // layout in the corpus folder needs its own branch here.
            ADD_FAILURE() << "layout " << pic.notelayout << " not expected here";
        }
    }
}

}  // namespace
