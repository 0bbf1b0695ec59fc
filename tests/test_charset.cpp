// Characters in the user's encoding: UTF-8 validity, texts of unknown
// encoding recoded, and 16-bit Unicode decoded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exif.h"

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

}  // namespace
