// Characters in the user's encoding: UTF-8 validity, texts of unknown
// encoding recoded, and 16-bit Unicode decoded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exif.h"
#include "fixture.h"
#include "listing.h"
#include "runner.h"

namespace {

// Runs with the output's encoding chosen, and puts the locale's choice back.
struct Output {
    explicit Output(bool utf8) { setutf8output(utf8 ? 1 : 0); }
    ~Output() { setutf8output(-1); }
};

TEST(Charset, Utf8Validity) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"Bal\xC3\xA1zs", true},
        {"\xE2\x82\xAC 5", true},          // euro sign
        {"\xF0\x9F\x98\x80", true},        // U+1F600
        {"\xF4\x8F\xBF\xBF", true},        // U+10FFFF
        {"Bal\xE1zs", false},              // Latin-1
        {"\xC3", false},                   // cut
        {"\xE2\x82", false},               // cut
        {"\xC0\xAF", false},               // overlong
        {"\xE0\x80\xAF", false},           // overlong
        {"\xED\xA0\x80", false},           // surrogate
        {"\xF4\x90\x80\x80", false},       // past U+10FFFF
        {"\x80", false},                   // continuation first
        {"\xC3\x28", false},               // continuation missing
        {"\xFF", false},
    };
    for (const Case &c : cases) EXPECT_EQ(isutf8(c.bytes.data(), c.bytes.size()), c.valid) << c.bytes;
}

TEST(Charset, TextsAreRecodedOnlyForUtf8Output) {
    struct Case {
        std::string stored;
        std::string utf8;  // written as UTF-8
    } cases[] = {
        {"Bal\xE1zs Iv\xE1n J\xF3zsef", "Bal\xC3\xA1zs Iv\xC3\xA1n J\xC3\xB3zsef"},
        {"Bal\xC3\xA1zs", "Bal\xC3\xA1zs"},
        // One Latin-1 byte makes the whole text Latin-1.
        {"\xC3\xA1 and \xE1", "\xC3\x83\xC2\xA1 and \xC3\xA1"},
        {"ASCII", "ASCII"},
    };
    for (const Case &c : cases) {
        {
            Output out(true);
            EXPECT_EQ(usertext(c.stored.c_str()), c.utf8);
        }
        Output out(false);
        EXPECT_EQ(usertext(c.stored.c_str()), c.stored);
        EXPECT_FALSE(needsrecoding(c.stored.data(), c.stored.size()));
    }
}

TEST(Charset, DegreeSignFollowsTheOutput) {
    {
        Output out(true);
        EXPECT_STREQ(degreesign(), "\xC2\xB0");
    }
    Output out(false);
    EXPECT_STREQ(degreesign(), "\xB0");
}

TEST(Charset, Utf16TextsInEitherByteOrder) {
    struct Case {
        std::vector<unsigned char> le;  // little-endian units; mirrored for big
        uint32_t lone;
        std::string utf8, latin1;
    } cases[] = {
        {{'D', 0, 'o', 0, 'n', 0, 0, 0, 'x', 0}, '?', "Don", "Don"},
        {{'D', 0, 'o', 0, 'n', 0, 'x'}, '?', "Don", "Don"},  // odd last byte
        {{0xE1, 0x00}, '?', "\xC3\xA1", "\xE1"},
        {{0xAC, 0x20}, '?', "\xE2\x82\xAC", "?"},
        {{0x3D, 0xD8, 0x00, 0xDE}, '?', "\xF0\x9F\x98\x80", "?"},  // a pair
        {{0x3D, 0xD8, 'a', 0}, 0xFFFD, "\xEF\xBF\xBD" "a", "?a"},  // lone high
        {{0x00, 0xDE, 'a', 0}, '?', "?a", "?a"},                   // lone low
        {{0x3D, 0xD8}, 0xFFFD, "\xEF\xBF\xBD", "?"},               // high at the end
        {{}, '?', "", ""},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> be = c.le;
        for (size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
        for (bool utf8 : {true, false}) {
            Output out(utf8);
            const std::string &want = utf8 ? c.utf8 : c.latin1;
            EXPECT_EQ(utf16text(c.le.data(), c.le.size(), 0, c.lone), want);
            EXPECT_EQ(utf16text(be.data(), be.size(), 1, c.lone), want);
        }
    }
}

// ---------------------------------------------------------------------------
// What the programs print.

struct Stored {
    const char *what;
    std::string bytes, utf8;  // as stored; as written in a UTF-8 locale
};

const Stored kStored[] = {
    {"Latin-1", "Bal\xE1zs Iv\xE1n", "Bal\xC3\xA1zs Iv\xC3\xA1n"},
    {"UTF-8", "J\xC3\xB3zsef", "J\xC3\xB3zsef"},
    {"mixed", "\xC3\xB3 and \xE1", "\xC3\x83\xC2\xB3 and \xC3\xA1"},
};

const char *const kLocales[] = {"LC_ALL=C", "LC_ALL=C.UTF-8"};

fx::Bytes commentvalue(const std::string &text) {
    const std::string value = std::string("ASCII\0\0\0", 8) + text;
    return fx::Bytes(value.begin(), value.end());
}

fx::Tiff texttiff(const std::string &text) {
    fx::Note n(false);
    n.ascii(0, 0x0009, text);  // the owner's name
    fx::Tiff t = fx::makerpicture(false, "Canon", "Canon PowerShot G11", n);
    t.ascii(0, 0x013B, text);
    t.asciiraw(0, 0x0132, "2005:01:02 03:04:05 " + text);
    t.undefined(1, 0x9286, commentvalue(text));
    return t;
}

TEST(CharsetOutput, StoredTextsAreWrittenInTheUsersEncoding) {
    for (const Stored &s : kStored) {
        for (const char *locale : kLocales) {
            SCOPED_TRACE(std::string(s.what) + ", " + locale);
            const bool utf8 = std::string(locale).find("UTF-8") != std::string::npos;
            const std::string &want = utf8 ? s.utf8 : s.bytes;
            fx::TempDir dir;
            const std::string file = dir.write("p.jpg", fx::jpeg(texttiff(s.bytes)));

            fx::RunResult info = fx::run(SHOTINFO_BIN, {"-a", file}, "", {locale});
            EXPECT_EQ(info.status, 0);
            std::vector<fx::Line> lines = fx::parselisting(info.out);
            for (const std::string label : {"Owner Name", "Photographer", "Comment"}) {
                const fx::Line line{label == "Comment" ? 'I' : 'C', label + ": " + want};
                EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
                    << label << "\n" << info.out;
            }

            fx::RunResult note = fx::run(SHOTNOTE_BIN, {file}, "", {locale});
            EXPECT_EQ(note.out, want + "\n");
            fx::RunResult verbose = fx::run(SHOTNOTE_BIN, {"-v", file}, "", {locale});
            // The length counts the stored bytes.
            EXPECT_EQ(verbose.out, "Supported Length: " + std::to_string(s.bytes.size()) +
                                       "\nType: ASCII\nLength: " + std::to_string(s.bytes.size()) +
                                       "\nComment: " + want + "\n");

            fx::RunResult clock =
                fx::run(SHOTCLOCK_BIN, {"-w", "-f", "-v+1H", "-tc", file}, "", {locale});
            EXPECT_EQ(clock.out, "Image Created: 2005:01:02 03:04:05 " + want +
                                     " -> 2005:01:02 04:04:05\n");
        }
    }
}

}  // namespace
