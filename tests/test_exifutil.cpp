// Byte-order readers, gcd, the rational text rule, value-table lookups, the
// property list helpers and the parse trace of one record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "exif.h"
#include "fixture.h"

namespace {

// Each test starts from the same two globals: exifwarn puts progname before its text, so expected
// messages begin with "t: ", and dumpprop prints its trace while debug is set. The tests that need
// the trace set debug to 1 themselves, and TearDown sets it back so that the trace does not stay
// on for whatever runs next. The records and lists are built afresh inside the tests, so no test
// depends on the order in which they run.
class UtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        progname = "t";
        debug = 0;
    }
    void TearDown() override { debug = 0; }
};

// ---------------------------------------------------------------------------
// Byte order.

struct Read2Case {
    // Bytes in file order, with the value expected from the unsigned and from the signed reader.
    // FF FE under flag 1 is 0xFFFE: 65534 unsigned, and 65534 - 65536 = -2 signed.
    std::array<unsigned char, 2> b;
    int flag;
    int unsig;
    int sig;
};

TEST_F(UtilTest, TwoByteReadersFollowTheFlag) {
    const std::vector<Read2Case> cases = {
        {{0x01, 0x02}, 1, 258, 258},
        {{0x01, 0x02}, 0, 513, 513},
        {{0x01, 0x02}, 2, 513, 513},  // anything but 1 is little-endian
        {{0x01, 0x02}, -1, 513, 513},
        {{0xFF, 0xFE}, 1, 65534, -2},
        {{0xFF, 0xFE}, 0, 65279, -257},
        {{0x80, 0x00}, 1, 32768, -32768},
        {{0x80, 0x00}, 0, 128, 128},
        {{0x7F, 0xFF}, 1, 32767, 32767},
        {{0xFF, 0xFF}, 0, 65535, -1},
        {{0x00, 0x00}, 1, 0, 0},
    };
    for (const Read2Case &c : cases) {
        // The casts to int make the bytes print as numbers rather than characters. std::hex stays
        // in force for the rest of the message, so a flag of -1 shows up as ffffffff in a failure.
        SCOPED_TRACE(testing::Message() << std::hex << int(c.b[0]) << " " << int(c.b[1])
                                        << " flag " << c.flag);
        EXPECT_EQ(exif2byte(c.b.data(), c.flag), c.unsig);
        EXPECT_EQ(exif2sbyte(c.b.data(), c.flag), c.sig);
    }
}

struct Read4Case {
    std::array<unsigned char, 4> b;
    int flag;
    uint32_t unsig;
    int32_t sig;
};

// Palindromic words such as FF FF FF FF cannot tell the two orders apart; 01 02 03 04 can, giving
// 0x01020304 under flag 1 and 0x04030201 otherwise. The rows with 0x80 put the sign bit at either
// end: as the first byte it makes INT32_MIN under flag 1 but plain 128 under flag 0.
TEST_F(UtilTest, FourByteReadersFollowTheFlag) {
    const std::vector<Read4Case> cases = {
        {{0xFF, 0xFF, 0xFF, 0xFF}, 1, 4294967295u, -1},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0, 4294967295u, -1},
        {{0x01, 0x02, 0x03, 0x04}, 1, 0x01020304u, 0x01020304},
        {{0x01, 0x02, 0x03, 0x04}, 0, 0x04030201u, 0x04030201},
        {{0x01, 0x02, 0x03, 0x04}, 2, 0x04030201u, 0x04030201},
        {{0x80, 0x00, 0x00, 0x00}, 1, 0x80000000u, INT32_MIN},
        {{0x80, 0x00, 0x00, 0x00}, 0, 0x80u, 0x80},
        {{0x00, 0x00, 0x00, 0x80}, 0, 0x80000000u, INT32_MIN},
        {{0xFE, 0xFF, 0xFF, 0xFF}, 0, 0xFFFFFFFEu, -2},
        {{0x7F, 0xFF, 0xFF, 0xFF}, 1, 0x7FFFFFFFu, INT32_MAX},
    };
    for (const Read4Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "0x" << std::hex << c.unsig << " flag " << c.flag);
        EXPECT_EQ(exif4byte(c.b.data(), c.flag), c.unsig);
        EXPECT_EQ(exif4sbyte(c.b.data(), c.flag), c.sig);
    }
}

TEST_F(UtilTest, Byte4exifWritesFileOrderAndOnlyFourBytes) {
    struct Case {
        uint32_t value;
        int flag;
        std::array<unsigned char, 4> bytes;
    };
    const std::vector<Case> cases = {
        {258, 1, {0, 0, 1, 2}},
        {258, 0, {2, 1, 0, 0}},
        {258, 2, {2, 1, 0, 0}},
        {0xDEADBEEF, 1, {0xDE, 0xAD, 0xBE, 0xEF}},
        {0xDEADBEEF, 0, {0xEF, 0xBE, 0xAD, 0xDE}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " flag " << c.flag);
        // Six bytes for a four-byte write: the word goes to offset 1, and the 0xAA bytes before
        // and after it show whether the writer strayed. The odd offset also means that the writer
        // and the reader may be given an address not aligned for a 32-bit word.
        std::array<unsigned char, 6> buf;
        buf.fill(0xAA);
        byte4exif(c.value, buf.data() + 1, c.flag);
        EXPECT_EQ(buf[0], 0xAA);
        EXPECT_EQ(buf[5], 0xAA);
        EXPECT_EQ((std::array<unsigned char, 4>{buf[1], buf[2], buf[3], buf[4]}), c.bytes);
        EXPECT_EQ(exif4byte(buf.data() + 1, c.flag), c.value);
    }
}

// Writer and reader must agree under any one flag, also across the sign boundary. Agreement alone
// would hold if both used the same wrong order; the fixed byte layouts in the test before this one
// rule that out.
TEST_F(UtilTest, Byte4exifRoundTripsEveryFlag) {
    for (uint32_t v : {0u, 1u, 258u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x00FF00FFu})
        for (int flag : {0, 1, 2}) {
            unsigned char b[4];
            byte4exif(v, b, flag);
            EXPECT_EQ(exif4byte(b, flag), v) << v << " flag " << flag;
            EXPECT_EQ(exif4sbyte(b, flag), static_cast<int32_t>(v)) << v << " flag " << flag;
        }
}

// A zero operand yields the other one, and two zeros yield 0, so a caller that divides by the
// result has to deal with 0/0 first. Operands above 2^31 must not turn negative: 0x80000000 is 2 *
// 2^30 and 0xC0000000 is 3 * 2^30, which leaves 2^30 = 0x40000000.
TEST_F(UtilTest, GcdIsUnsignedEuclid) {
    struct Case {
        uint32_t a, b, g;
    };
    const std::vector<Case> cases = {
        {12, 18, 6},
        {18, 12, 6},
        {7, 0, 7},
        {0, 5, 5},
        {0, 0, 0},
        {1, 1, 1},
        {17, 5, 1},
        {4294967295u, 3, 3},                 // 2^32 - 1 = 3 * 5 * 17 * 257 * 65537
        {4294967294u, 2147483647u, 2147483647u},
        {3000000000u, 2000000000u, 1000000000u},
        {0x80000000u, 0xC0000000u, 0x40000000u},
        {0xFFFFFFFFu, 0, 0xFFFFFFFFu},
    };
    for (const Case &c : cases) EXPECT_EQ(gcd(c.a, c.b), c.g) << c.a << ", " << c.b;
}

// ---------------------------------------------------------------------------
// Diagnostics.

TEST_F(UtilTest, WarningsCarryTheProgramName) {
    // Both messages are captured together, so the single expected string fixes their order, the
    // newline after each and the parentheses around the second argument of exifwarn2.
    testing::internal::CaptureStderr();
    exifwarn("invalid TIFF header");
    exifwarn2("field count mismatch", "Make");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "t: invalid TIFF header\nt: field count mismatch (Make)\n");
}

// What body writes in a child whose standard output and standard error
// share one pipe, standard output buffered as in a run to a file.
template <class Body>
std::string oneplace(Body body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        setvbuf(stdout, nullptr, _IOFBF, 4096);
        body();
        fflush(stdout);
        _exit(0);
    }
    close(fds[1]);
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got;
}

// A warning must show up after what was printed before it.
TEST_F(UtilTest, WarningsFlushStandardOutputFirst) {
    EXPECT_EQ(oneplace([] {
                  printf("one ");
                  exifwarn("w1");
                  printf("two ");
                  exifwarn2("w2", "d");
                  printf("three");
              }),
              "one t: w1\ntwo t: w2 (d)\nthree");
}

// What a thread keeps is written at its turn: the output and the messages
// in the order they were made, after what stood before.
TEST_F(UtilTest, KeptOutputIsWrittenAtItsTurnWithItsMessagesInPlace) {
    EXPECT_EQ(oneplace([] {
                  keptoutput kept;
                  keepoutput(&kept);
                  putout("one ");
                  exifwarn("w1");
                  putout("two ");
                  exifwarn2("w2", "d");
                  putout("three");
                  keepoutput(nullptr);
                  printf("before ");
                  fflush(stdout);
                  kept.replay();
                  printf(" after");
              }),
              "before one t: w1\ntwo t: w2 (d)\nthree after");
}

// Keeping is bounded, all kept outputs together; the bound is given back
// as they are cleared.  A fatal error gives up rather than end the program
// from a thread that keeps its output.
TEST_F(UtilTest, KeptOutputGivesUpPastItsBoundAndOnAFatalError) {
    const std::string piece(65536, 'x');
    {
        keptoutput kept;
        keepoutput(&kept);
        EXPECT_THROW(
            for (int i = 0; i < 64; i++) putout(piece.data(), piece.size()), givenup);
        keepoutput(nullptr);
    }
    keptoutput again;
    keepoutput(&again);
    EXPECT_NO_THROW(for (int i = 0; i < 4; i++) putout(piece.data(), piece.size()));
    EXPECT_THROW(exifdie("Cannot allocate memory"), givenup);
    keepoutput(nullptr);
    again.clear();
}

TEST_F(UtilTest, ExifdieWarnsAndExitsWithStatusOne) {
    // The statement runs in a child process, so the exit does not end the test run. The anchors in
    // the pattern require the warning to be the whole of the standard error output, newline
    // included.
    EXPECT_EXIT(exifdie("Cannot allocate memory"), testing::ExitedWithCode(1),
                "^t: Cannot allocate memory\n$");
}

// ---------------------------------------------------------------------------
// The rational rule.

struct RatCase {
    // Numerator and denominator are raw 32-bit words as a file holds them; issigned decides
    // whether they are read as two's complement. The same words can thus give different texts.
    uint32_t n, d;
    bool issigned;
    const char *text;
};

// Each row is one path through the rule. 28/10 reduces by gcd 2 to 14/5 and prints as 2.8; 2/3 is
// 0.667 and rounds to 0.7. The one-tenth limit lies between 3/29 = 0.103, printed as 0.1, and 2/21
// = 0.095, which stays a fraction. 3000000000/1 shows the signed printing: 3000000000 - 4294967296
// = -1294967296.
std::vector<RatCase> ratcases() {
    // Turns a signed value into the word that stands for it, modulo 2^32: s(-7) is 4294967289. The
    // conversion is well defined for negative values, INT32_MIN included.
    auto s = [](int32_t v) { return static_cast<uint32_t>(v); };
    return {
        // The worked examples.
        {1, 250, false, "1/250"},
        {28, 10, false, "2.8"},
        {300, 100, false, "3"},
        {5, 10, false, "1/2"},
        {2, 3, false, "0.7"},
        {3, 100, false, "3/100"},
        {0, 0, false, "0"},
        {1, 0, false, "Infinite"},
        {s(-7), 2, true, "-3.5"},
        {s(-1), 3, true, "-1/3"},
        // Zero numerator and zero denominator after reduction.
        {0, 5, false, "0"},
        {5, 0, false, "Infinite"},
        {s(-5), 0, true, "Infinite"},
        {0, s(-3), true, "0"},
        // Equal magnitudes and denominator 1.
        {7, 7, false, "1"},
        {12, 4, false, "3"},
        {s(-6), 3, true, "-2"},
        {3, s(-3), true, "-1"},
        {s(-3), s(-3), true, "1"},
        {0xFFFFFFFFu, 0xFFFFFFFFu, false, "1"},
        // Quotients above 1 with one decimal.
        {3, 2, false, "1.5"},
        {6, s(-4), true, "-1.5"},
        {1000, 3, false, "333.3"},
        // Small quotients: a decimal only from one tenth up, and only when
        // neither side reduces to 1 and the denominator exceeds 2.
        {3, 29, false, "0.1"},
        {2, 21, false, "2/21"},
        {2, 20, false, "1/10"},
        {1, 3, false, "1/3"},
        {2, 4, false, "1/2"},
        {s(-2), 3, true, "-0.7"},
        {1, s(-3), true, "1/-3"},
        // RATIONAL words above 2^31: magnitudes compared as signed words,
        // divisions unsigned, "%d" results printed as signed words.
        {0xFFFFFFFFu, 1, false, "-1"},
        {3000000000u, 1, false, "-1294967296"},
        {3000000000u, 2, false, "1500000000"},
        {3000000000u, 1000000000u, false, "3"},
        {1, 0xFFFFFFFFu, false, "0"},
        {0xFFFFFFFFu, 2, false, "-1/2"},
        {0x80000000u, 3, false, "715827882.7"},
        // SRATIONAL extremes.
        {s(INT32_MIN), 1, true, "-2147483648"},
        {s(INT32_MIN), s(INT32_MIN), true, "1"},
        {s(INT32_MIN), s(-1), true, "2147483648"},
        {s(INT32_MAX), 1, true, "2147483647"},
    };
}

TEST_F(UtilTest, RationalTextRule) {
    for (const RatCase &c : ratcases()) {
        SCOPED_TRACE(testing::Message() << (c.issigned ? "srational " : "rational ") << c.n << "/"
                                        << c.d);
        std::string text = rationaltext(c.n, c.d, c.issigned);
        EXPECT_EQ(text, c.text);
        // At most 31 characters, so that the text and its closing NUL fit in 32 bytes even for the
        // extreme words in the list.
        EXPECT_LE(text.size(), 31u);

        // A deferred text reads the same through every way in: printed as
        // C text, or read or changed as a string.
        proptext printed, read;
        // The maker is chosen to match the sign flag, because defer takes just the two words and
        // has no argument that says how to read them.
        const proptext::textfun make = c.issigned ? srationalchars : rationalchars;
        // Two objects get the same deferral because the first access may turn it into text: one is
        // then read through c_str alone, the other through comparison and change. With a single
        // object the second way in could be handed the result of the first.
        printed.defer(make, c.n, c.d);
        read.defer(make, c.n, c.d);
        EXPECT_TRUE(printed);
        EXPECT_STREQ(printed.c_str(), c.text);
        EXPECT_EQ(read, std::string(c.text));
        *read += " EV";
        EXPECT_EQ(*read, std::string(c.text) + " EV");
    }
}

// A deferred text that is replaced, lent over or emptied first leaves no
// trace of itself.
TEST_F(UtilTest, DeferredRationalsGiveWayToLaterTexts) {
    // One object serves for the whole sequence, so each defer also has to displace the text left
    // by the step before it. If a deferral outlived emplace or lend, the checks would read "1/3"
    // instead of the new text.
    proptext t;
    t.defer(rationalchars, 1, 3);
    t.emplace("f/2.8");
    EXPECT_STREQ(t.c_str(), "f/2.8");
    t.defer(rationalchars, 1, 3);
    t.lend("Daylight");
    EXPECT_EQ(t, "Daylight");
    t.defer(rationalchars, 1, 3);
    t.reset();
    EXPECT_FALSE(t);
    EXPECT_STREQ(t.c_str(), "");
    t.defer(rationalchars, 3, 2);
    // Called without arguments, emplace sets an empty string, which has to win over the pending
    // 3/2; otherwise the text would read "1.5".
    t.emplace();
    EXPECT_EQ(t, "");

    // A record made anew holds no deferred text; one copied keeps it.
    proprec rec;
    rec.text.defer(srationalchars, 6, static_cast<uint32_t>(-4));
    // The copy is taken before anything has read rec.text, so the pending words and their maker
    // have to be copied along. 6/-4 reduces by 2 to 3/-2, which the copy then makes into "-1.5" by
    // itself.
    proprec copy = rec;
    EXPECT_EQ(copy.text, "-1.5");
    rec.clear();
    EXPECT_FALSE(rec.text);
    EXPECT_STREQ(rec.text.c_str(), "");
}

// ---------------------------------------------------------------------------
// Value tables.

constexpr valdesc letters[] = {
    {1, "Alpha"},
    {2, "Beta"},
    {2, "Second Beta"},  // never reached: the first match wins
    {65535, "Top"},
    {70000, "Never"},  // above 16 bits: can never match
    {-1, "Fallback"},
};

// The row with -1 answers for values that no other row matches. 0xFFFFFFFF has the same 32 bits as
// -1 and must still give "Top", because the cut to 0xFFFF comes before the comparison.
TEST_F(UtilTest, FinddescrLooksUpTheLow16Bits) {
    struct Case {
        uint32_t value;
        const char *text;
    };
    const std::vector<Case> cases = {
        {1, "Alpha"},
        {2, "Beta"},
        {3, "Fallback"},
        {65537, "Alpha"},      // 0x10001 is looked up as 1
        {65535, "Top"},
        {0xFFFFFFFF, "Top"},   // low 16 bits 0xFFFF
        {70000, "Fallback"},   // 70000 & 0xFFFF = 4464
        {4464, "Fallback"},
        {0, "Fallback"},
    };
    for (const Case &c : cases) EXPECT_EQ(finddescr(letters, c.value), c.text) << c.value;
}

// Spot checks on the real tables. Two values may share a text, as 8 and 16 do in flash_mode. The
// unit texts "i" and "cm" are short because they complete a "dp", as in the format "%d dp%s" used
// further down, and resolution unit 1 adds nothing to it.
TEST_F(UtilTest, FinddescrInTheStandardTables) {
    EXPECT_EQ(finddescr(filesrcs, 3), "Digital Still Camera");
    EXPECT_EQ(finddescr(filesrcs, 4), "Unknown");
    EXPECT_EQ(finddescr(resunits, 2), "i");
    EXPECT_EQ(finddescr(resunits, 3), "cm");
    EXPECT_EQ(finddescr(resunits, 1), "");
    EXPECT_EQ(finddescr(flash_mode, 8), "Compulsory");
    EXPECT_EQ(finddescr(flash_mode, 16), "Compulsory");
}

// The result is the number of characters this call adds, separator included: 5 for "Alpha" in an
// empty buffer, then 6 for ", Beta" and 7 for ", Alpha". The value is cut to 16 bits as in
// finddescr, so 65537 counts as 1.
TEST_F(UtilTest, CatdescrAppendsWithSeparator) {
    std::string buf;
    EXPECT_EQ(catdescr(buf, letters, 1, 96), 5);
    EXPECT_EQ(buf, "Alpha");
    EXPECT_EQ(catdescr(buf, letters, 2, 96), 6);
    EXPECT_EQ(buf, "Alpha, Beta");
    EXPECT_EQ(catdescr(buf, letters, 65537, 96), 7);
    EXPECT_EQ(buf, "Alpha, Beta, Alpha");
}

// Unlike finddescr, an unlisted value does not bring in the fallback text. Nothing is added, not
// even a separator, and the result is 0, so a list never gains an empty or "Fallback" item.
TEST_F(UtilTest, CatdescrIgnoresUnlistedValues) {
    std::string empty;
    EXPECT_EQ(catdescr(empty, letters, 3, 96), 0);
    EXPECT_EQ(empty, "");
    std::string held = "Alpha";
    EXPECT_EQ(catdescr(held, letters, 3, 96), 0);
    EXPECT_EQ(held, "Alpha");
    EXPECT_EQ(catdescr(held, letters, 70000, 96), 0);
    EXPECT_EQ(held, "Alpha");
}

TEST_F(UtilTest, CatdescrNeverExceedsTheBuffer) {
    std::string buf;
    int total = 0;
    for (int i = 0; i < 30; i++) {
        // The return value is the length the call would have added with enough room, in the manner
        // of snprintf, and stays 6 after the buffer is full. A caller can detect a cut by adding
        // up the results: here 4 + 29 * 6 = 178 against the 95 characters held.
        int meant = catdescr(buf, letters, 2, 96);
        EXPECT_EQ(meant, i == 0 ? 4 : 6);
        total += meant;
        EXPECT_LE(buf.size(), 95u);
    }
    EXPECT_EQ(buf.size(), 95u);
    // What there is, is the start of the full text.
    std::string full = "Beta";
    for (int i = 1; i < 30; i++) full += ", Beta";
    EXPECT_EQ(static_cast<int>(full.size()), total);
    EXPECT_EQ(buf, full.substr(0, 95));
}

// The limit counts the closing NUL, and the cut may fall anywhere in ", Alpha". With 88 characters
// held the 7 new ones end exactly at 95; with 89 the last letter goes; with 94 just the comma
// fits. The result is 7 in each row, whatever was really stored.
TEST_F(UtilTest, CatdescrCutsTheSeparatorAndTheText) {
    struct Case {
        size_t held;      // characters already in the buffer
        const char *tail; // what is appended after them
    };
    // Size 96: room for 95 characters.
    const std::vector<Case> cases = {
        {88, ", Alpha"},
        {89, ", Alph"},
        {93, ", "},
        {94, ","},
        {95, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.held);
        std::string buf(c.held, 'x');
        EXPECT_EQ(catdescr(buf, letters, 1, 96), 7);
        EXPECT_EQ(buf, std::string(c.held, 'x') + c.tail);
    }
}

// ---------------------------------------------------------------------------
// The property list.

// A propset holding records named a, b, ... made by hand.
struct HandList {
    propset ps;
    // Fills in the three fields the list tests look at and moves the record into the set. The
    // returned pointer is to the stored record, not to rec, which is destroyed here. Tests keep
    // these pointers while adding more records, so records must not change address when the list
    // grows.
    proprec *add(uint16_t tag, const tagdef *table, const char *name) {
        auto rec = newprop();
        rec->tagnum = tag;
        rec->table = table;
        rec->name = name;
        return &appendprop(ps, std::move(*rec));
    }
    // Walks the next links from the head and returns addresses rather than copies, so a comparison
    // checks which records stand where, not just whether their contents are alike.
    std::vector<proprec *> order() const {
        std::vector<proprec *> v;
        for (proprec *p = ps.props; p; p = p->next) v.push_back(p);
        return v;
    }
};

// Code that sets just some fields, as HandList::add does, relies on the rest being zero or null. A
// stray next or parent pointer would corrupt the list, and a stray table would make the record
// match searches it should not.
TEST_F(UtilTest, NewpropIsZeroFilled) {
    auto p = newprop();
    EXPECT_EQ(p->tagnum, 0);
    EXPECT_EQ(p->ftype, 0);
    EXPECT_EQ(p->count, 0u);
    EXPECT_EQ(p->rawval, 0u);
    EXPECT_EQ(p->name, nullptr);
    EXPECT_EQ(p->descr, nullptr);
    EXPECT_FALSE(p->text);
    EXPECT_EQ(p->level, 0);
    EXPECT_EQ(p->ifdno, 0);
    EXPECT_EQ(p->overrides, 0);
    EXPECT_EQ(p->table, nullptr);
    EXPECT_EQ(p->parent, nullptr);
    EXPECT_EQ(p->next, nullptr);
}

TEST_F(UtilTest, ChildrenStandInReverseOrderOfMaking) {
    HandList l;
    proprec *a = l.add(0x0001, tags, "A");
    // The parent gets a value other than the default in each field checked below, so that what a
    // child inherits and what it leaves blank can be told apart.
    a->ftype = TIFF_SHORT;
    a->count = 4;
    a->rawval = 1234;
    a->descr = "Descr A";
    a->level = LEVEL_CAMERA;
    a->ifdno = 3;
    a->text = "text";
    a->overrides = 0x9201;
    proprec *b = l.add(0x0002, tags, "B");

    proprec &first = childprop(l.ps, *a);
    // Each child goes in directly behind its parent and so pushes earlier children back. Code that
    // wants its children in a given order must create them last to first.
    proprec &second = childprop(l.ps, *a);
    EXPECT_EQ(l.order(), (std::vector<proprec *>{a, &second, &first, b}));

    for (proprec *c : {&first, &second}) {
        EXPECT_EQ(c->tagnum, 0x0001);
        EXPECT_STREQ(c->name, "A");
        EXPECT_STREQ(c->descr, "Descr A");
        EXPECT_EQ(c->level, LEVEL_CAMERA);
        EXPECT_EQ(c->ifdno, 3);
        EXPECT_EQ(c->parent, a);
        EXPECT_EQ(c->ftype, 0);
        EXPECT_EQ(c->count, 0u);
        EXPECT_EQ(c->rawval, 0u);
        EXPECT_FALSE(c->text);
        // The child keeps the tag number but not the table. Since findprop compares both, a null
        // table is what keeps children out of tag searches.
        EXPECT_EQ(c->table, nullptr);
        EXPECT_EQ(c->overrides, 0);
    }
}

// When the parent is the last record, its first child becomes the new end of the list and the set
// has to note that. If the end were still taken to be b, the next append would link C straight
// behind b and the children would drop out.
TEST_F(UtilTest, ChildrenOfTheLastRecordKeepTheTail) {
    HandList l;
    proprec *a = l.add(0x0001, tags, "A");
    proprec *b = l.add(0x0002, tags, "B");
    proprec &first = childprop(l.ps, *b);
    proprec &second = childprop(l.ps, *b);
    proprec *c = l.add(0x0003, tags, "C");
    EXPECT_EQ(l.order(), (std::vector<proprec *>{a, b, &second, &first, c}));
    EXPECT_EQ(c->next, nullptr);
}

TEST_F(UtilTest, FindpropTakesTheFirstMatchOfTheTable) {
    HandList l;
    proprec *a = l.add(0x9286, tags, "first");
    proprec *g = l.add(0x9286, gpstags, "gps");
    proprec *b = l.add(0x9286, tags, "second");
    proprec *other = l.add(0x0110, tags, "model");

    EXPECT_EQ(findprop(l.ps.props, tags, 0x9286), a);
    // The search includes the record it starts from. To go on to the next match a caller must pass
    // the next link of the last one found; passing a itself would return a again. The record from
    // gpstags in between has the same number but another table and is skipped.
    EXPECT_EQ(findprop(a->next, tags, 0x9286), b);
    EXPECT_EQ(findprop(l.ps.props, gpstags, 0x9286), g);
    EXPECT_EQ(findprop(l.ps.props, tags, 0x0110), other);
    EXPECT_EQ(findprop(l.ps.props, tags, 0x0111), nullptr);
    EXPECT_EQ(findprop(l.ps.props, gpstags, 0x0110), nullptr);
    EXPECT_EQ(findprop(nullptr, tags, 0x9286), nullptr);
}

// A table's row for a tag number is the first row of that number, or the
// end row: what a walk from the top finds, duplicates and the end's own
// number included.
TEST_F(UtilTest, FindtagFindsWhatTheWalkFinds) {
    static const tagdef dups[] = {
        {0x0010, 0, 0, LEVEL_CAMERA, "first", nullptr, nullptr},
        {0x0020, 0, 0, LEVEL_CAMERA, "other", nullptr, nullptr},
        {0x0010, 0, 0, LEVEL_CAMERA, "second", nullptr, nullptr},
        {0xFFFF, 0, 0, LEVEL_UNKNOWN, "Unknown", nullptr, nullptr},
    };
    // The two real tables check the numbers in use, the small one the case of a repeated number.
    // The loop runs on to 0x10000, one past the 16-bit range, so a lookup that indexes by tag has
    // to handle that number too.
    for (const tagdef *table : {tags, gpstags, dups}) {
        for (uint32_t tag = 0; tag <= 0x10000; tag++) {
            const tagdef *walk = table;
            while (walk->tag != 0xFFFF && walk->tag != tag) walk++;
            // Row addresses are compared, not contents, so a different row with equal fields would
            // fail. ASSERT stops at the first mismatch instead of reporting up to 65537 of them
            // per table.
            ASSERT_EQ(findtag(table, tag), walk) << tag;
        }
    }
    EXPECT_STREQ(findtag(dups, 0x0010)->name, "first");
}

// The lookup of a standard tag finds what a walk from the head finds, for
// every tag number, with records of other tables and children in the list.
TEST_F(UtilTest, FindstdFindsWhatTheWalkFinds) {
    // A table with nothing but an end row. Children get it so that they carry a table of their
    // own, different from both tags and gpstags, while sharing tag numbers with their parents.
    static const tagdef childtable[] = {{0xFFFF, 0, 0, LEVEL_UNKNOWN, "Unknown", nullptr, nullptr}};
    HandList l;
    // A fixed seed gives the same list in every run, so a failure can be repeated. Drawing 300
    // tags from 2000 numbers leaves most numbers unused and makes repeats likely, which tests both
    // the null result and the first-match rule.
    std::mt19937 rnd(11);
    for (int i = 0; i < 300; i++) {
        const uint16_t tag = static_cast<uint16_t>(rnd() % 2000);
        // Two records in three belong to the standard table, the others to gpstags. findstd must
        // pass over the latter even where one precedes a standard record of the same number.
        proprec *p = l.add(tag, i % 3 ? tags : gpstags, "r");
        if (i % 7 == 0) childprop(l.ps, *p).table = childtable;
    }
    for (uint32_t tag = 0; tag <= 0xFFFF; tag++) {
        ASSERT_EQ(l.ps.findstd(tag), findprop(l.ps.props, tags, tag)) << tag;
    }
    EXPECT_EQ(propset().findstd(0x0110), nullptr);
}

TEST_F(UtilTest, FindpropNeverFindsChildren) {
    HandList l;
    proprec *a = l.add(0x0201, tags, "parent");
    proprec &child = childprop(l.ps, *a);
    // From the child on, only the later standard record is found.
    EXPECT_EQ(findprop(&child, tags, 0x0201), nullptr);
    // The list is extended after the child was made, and the search from that same child then
    // finds the new record, so a search follows the links as they stand at the time of the call.
    proprec *later = l.add(0x0201, tags, "later");
    EXPECT_EQ(findprop(&child, tags, 0x0201), later);
}

// ---------------------------------------------------------------------------
// Parse trace.

// A table's text is lent: it reads and compares as the string, prints
// from the table itself, and is copied in before it is changed, so that the
// table never changes.  Whatever is set next replaces it.
TEST_F(UtilTest, LentTextsReadAsTheirStringAndLeaveTheTableAlone) {
    static const char table[] = "Daylight";
    proptext t;
    t.lend(table);
    EXPECT_TRUE(t);
    // On two char pointers EXPECT_EQ compares addresses, so this demands the table's own storage
    // and not an equal copy. It also means that a lent text must outlive its borrower; the static
    // array here does.
    EXPECT_EQ(t.c_str(), table);  // not copied for printing
    EXPECT_EQ(t, "Daylight");
    EXPECT_EQ(t->size(), 8u);
    *t += " Fluorescent";
    EXPECT_EQ(t, "Daylight Fluorescent");
    EXPECT_STREQ(t.c_str(), "Daylight Fluorescent");
    EXPECT_STREQ(table, "Daylight");

    t.lend(table);
    EXPECT_EQ(*t, "Daylight");  // the earlier string is replaced
    t.emplace("Shade");
    EXPECT_STREQ(t.c_str(), "Shade");
    t.lend(table);
    t.reset();
    EXPECT_FALSE(t);
    EXPECT_STREQ(t.c_str(), "");

    // A record made anew holds no lent text.
    proprec rec;
    settabletext(rec, table);
    rec.clear();
    EXPECT_FALSE(rec.text);
    EXPECT_STREQ(rec.text.c_str(), "");
}

TEST_F(UtilTest, HexprintPrintsBlankAndTwoUpperCaseDigits) {
    const unsigned char b[] = {0x00, 0xAB, 0x0F, 0x9e};
    // The second call, with length 0, must print nothing. Each byte brings its own leading blank
    // and no newline is added, so dumpprop's groups can be set side by side; 0x9e shows that
    // letters come out in upper case.
    testing::internal::CaptureStdout();
    hexprint(b, sizeof b);
    hexprint(b, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " 00 AB 0F 9E");
}

// Sets the fields dumpprop prints and leaves the others at their defaults, so a trace line depends
// on the arguments alone.
proprec tracerec(const char *name, uint16_t tag, uint16_t type, uint32_t count, uint32_t raw) {
    proprec p;
    p.name = name;
    p.tagnum = tag;
    p.ftype = type;
    p.count = count;
    p.rawval = raw;
    return p;
}

// The second line shows the 12 raw entry bytes grouped as tag, type, count and value. They are in
// little-endian order here: 0F 01 is tag 0x010F, 06 00 00 00 is count 6 and 9E is 158. The trace
// prints them as they lie, whereas the first line comes from the record.
TEST_F(UtilTest, DumppropWithEntryPrintsTwoLines) {
    debug = 1;
    const unsigned char entry[12] = {0x0F, 0x01, 0x02, 0x00, 0x06, 0x00,
                                     0x00, 0x00, 0x9E, 0x00, 0x00, 0x00};
    testing::internal::CaptureStdout();
    dumpprop(tracerec("Make", 0x010F, 2, 6, 158), entry);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "   Make (0x010F): ascii, 6; 158\n"
              "       0F 01 | 02 00 | 06 00 00 00 | 9E 00 00 00\n");
}

// Count and value are traced as signed words, so 0xFFFFFFFF shows as -1 and 0x80000000 as
// -2147483648. The hexadecimal form, printed when no entry is passed, keeps the plain bits.
TEST_F(UtilTest, DumppropPrintsSignedDecimals) {
    debug = 1;
    const unsigned char entry[12] = {0x92, 0x86, 0x00, 0x07, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00};
    testing::internal::CaptureStdout();
    dumpprop(tracerec("UserComment", 0x9286, 7, 0xFFFFFFFF, 0x80000000), entry);
    dumpprop(tracerec("X", 0xABCD, 9, 0xFFFFFFFE, 0xFFFFFFFF), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "   UserComment (0x9286): undefined, -1; -2147483648\n"
              "       92 86 | 00 07 | FF FF FF FF | 80 00 00 00\n"
              "   X (0xABCD): slong, -2; -1, 0xFFFFFFFF\n");
}

// Without an entry the value is repeated in hexadecimal, padded to four digits but never cut: 258
// gives 0x0102 and 70000 gives 0x11170. Type 0, as on a child record, and the unlisted type 13
// both read "unknown".
TEST_F(UtilTest, DumppropWithoutEntryPrintsOneLine) {
    debug = 1;
    struct Case {
        proprec rec;
        const char *line;
    };
    const std::vector<Case> cases = {
        {tracerec("NikonISOUsed", 0x0002, 3, 2, 258), "   NikonISOUsed (0x0002): short, 2; 258, 0x0102\n"},
        {tracerec("Child", 0x0001, 0, 0, 0), "   Child (0x0001): unknown, 0; 0, 0x0000\n"},
        {tracerec("Odd", 0x0001, 13, 1, 70000), "   Odd (0x0001): unknown, 1; 70000, 0x11170\n"},
        {tracerec("D", 0x0102, 12, 1, 5), "   D (0x0102): double, 1; 5, 0x0005\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        dumpprop(c.rec, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
}

TEST_F(UtilTest, DumppropIsSilentWithoutDebug) {
    const unsigned char entry[12] = {};
    testing::internal::CaptureStdout();
    dumpprop(tracerec("Make", 0x010F, 2, 6, 158), entry);
    dumpprop(tracerec("Make", 0x010F, 2, 6, 158), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(UtilTest, FieldTypeNames) {
    const std::vector<std::pair<uint16_t, const char *>> want = {
        {1, "byte"},   {2, "ascii"},      {3, "short"},     {4, "long"},
        {5, "rational"}, {6, "sbyte"},    {7, "undefined"}, {8, "sshort"},
        {9, "slong"},  {10, "srational"}, {11, "float"},    {12, "double"},
        {0, "unknown"},
    };
    // The end row is checked before the loop. Types 1 to 12 stand in order in front of it, so type
    // t is at index t - 1, and the row of type 0 supplies the name for whatever is not listed.
    ASSERT_EQ(ftypes[12].type, 0);
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(ftypes[i].type, want[i].first);
        EXPECT_STREQ(ftypes[i].name, want[i].second);
    }
}

// ---------------------------------------------------------------------------
// Bounded texts: settextf gives what snprintf gives into a buffer of the
// size, up to the first NUL, for every format the texts use and for random
// values, whether it formats them itself or leaves them to the C library.

template <typename... Args>
std::string reference(size_t size, const char *fmt, Args... args) {
    // A size of 0 still gets one zero byte, so the conversion to a string below finds an end and
    // gives "". That conversion stops at the first NUL, which is how a "%c" of 0 comes to end the
    // reference text early.
    std::vector<char> buf(size ? size : 1, '\0');
    if (size) snprintf(buf.data(), size, fmt, args...);
    return std::string(buf.data());
}

template <typename... Args>
void sametext(size_t size, const char *fmt, Args... args) {
    proprec p;
    p.text = "earlier text";  // replaced, whatever it held
    settextf(p, size, fmt, args...);
    // The text must count as set even when the result is empty, as it is for size 1. ASSERT is
    // needed because the next line dereferences it.
    ASSERT_TRUE(p.text);
    EXPECT_EQ(*p.text, reference(size, fmt, args...)) << "format \"" << fmt << "\", size " << size;
}

TEST_F(UtilTest, SettextfWritesWhatSnprintfWrites) {
    std::mt19937_64 rnd(7);
    // Values near zero exercise padding and signs, random ones the usual lengths, and the two
    // limits the longest output: INT_MIN takes 11 characters and cannot be negated within an int.
    auto anyint = [&]() -> int {
        switch (rnd() % 4) {
        case 0: return static_cast<int>(rnd() % 200) - 100;
        case 1: return static_cast<int>(rnd());
        case 2: return INT_MIN;
        default: return INT_MAX;
        }
    };
    // Case 1 gives eighths from -125 to 124.875, so ties such as 0.25 at one decimal occur. 1e300
    // has 301 digits and overruns even the largest size, and -0.0 must keep its sign.
    auto anydouble = [&]() -> double {
        switch (rnd() % 7) {
        case 0: return static_cast<double>(static_cast<int32_t>(rnd())) / (rnd() % 1000 + 1);
        case 6: return std::numeric_limits<double>::infinity() * (rnd() % 2 ? 1 : -1);
        case 1: return static_cast<double>(rnd() % 2000) / 8 - 125;  // exact halves, quarters
        case 2: return -0.0;
        case 3: return 1e300 * (rnd() % 2 ? 1 : -1);
        case 4: return static_cast<float>(rnd() % 100000) / 3.0f;
        default: return std::numeric_limits<double>::quiet_NaN();
        }
    };
    const char *words[] = {"", "Auto", "Center-Weighted Average", "a\tb"};
    // Size 1 has room for nothing but the NUL. Neighbouring sizes catch an error of one:
    // "12:34:56" has 8 characters, fits in 9 and loses its last digit in 8.
    for (size_t size : {1, 2, 5, 7, 8, 9, 14, 16, 31, 32, 96, 300}) {
        for (int i = 0; i < 300; i++) {
            const int a = anyint(), b = anyint(), c = anyint();
            const double x = anydouble(), y = anydouble(), z = anydouble(), w = anydouble();
            const char *s = words[rnd() % 4], *t = words[rnd() % 4];
            sametext(size, "%d", a);
            sametext(size, "%03d-%04d", a, b);
            sametext(size, "%02d:%02d:%02d", a, b, c);
            sametext(size, "%02d/%02d/%04d", a, b, c);
            sametext(size, "%010d", a);
            sametext(size, "%+d", a);
            sametext(size, "%d.%02d dp%s", a, b, s);
            sametext(size, "num %02d, val 0x%04X", a, static_cast<unsigned>(b));
            // The product is formed in long long, where even INT_MIN * INT_MIN = 2^62 fits; as an
            // int product it would overflow.
            sametext(size, "%u %x %5X %lld %ld", static_cast<unsigned>(a), static_cast<unsigned>(b),
                     static_cast<unsigned>(c), static_cast<long long>(a) * b, static_cast<long>(c));
            // When the low two bits of b are zero the second character is a NUL, and the text must
            // end after the first letter instead of carrying on with "yz".
            sametext(size, "%c%c%c%c", 'a' + (a & 7), (b & 3) ? 'x' : 0, 'y', 'z');
            sametext(size, "%s, %s Selected, %s Focused", s, t, s);
            sametext(size, "%.3s|%5s|%%", s, t);
            sametext(size, "f/%.1f", x);
            sametext(size, "x%.1f m", x);
            sametext(size, "%.2f mm", x);
            sametext(size, "%.3f m", x);
            sametext(size, "%+0.1f EV", x);
            sametext(size, "%0.6f", x);
            sametext(size, "%02f", x);
            sametext(size, "%08.2f", x);
            sametext(size, "%.0f %f", x, y);
            sametext(size, "%.1f - %.1f mm; f/%.1f - f/%.1f", x, y, z, w);
            // Conversions left to the C library.
            sametext(size, "%-5d|%5.3d|% d", a, b, c);
            sametext(size, "%e %g %#x", x, y, static_cast<unsigned>(a));
        }
    }
}

// Fixed-point texts are made from the double's exact value: the same as
// printf's "%.*f", ties to even included, for every magnitude.
TEST_F(UtilTest, FixedtextWritesWhatPrintfWrites) {
    std::mt19937_64 rnd(3);
    // 0.25 and 0.75 are exact, so at one decimal they are true ties and go to the even digit, 0.2
    // and 0.8. The double for 0.05 lies slightly above it and gives 0.1. 4503599627370495.5 is
    // 2^52 - 0.5, about the largest value that still has a fraction; -5e-324 must give "-0" at no
    // decimals.
    std::vector<double> values = {0.0, -0.0, 0.25, 0.75, -0.25, 2.5, 0.125, 0.05, 1e-300, -5e-324,
                                  4503599627370495.5, 9007199254740991.0, 9007199254740992.0,
                                  1e22, -1e300, std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i < 200000; i++) {
        switch (i % 4) {
        case 0: {  // any bit pattern
            uint64_t bits = rnd();
            double d;
            memcpy(&d, &bits, sizeof d);
            values.push_back(d);
            break;
        }
        case 1:  // quotients of 32-bit words, as the texts have them
            values.push_back(static_cast<double>(static_cast<uint32_t>(rnd())) /
                             static_cast<double>(static_cast<uint32_t>(rnd()) % 100000 + 1));
            break;
        // A divisor that is a power of two, up to 2^19, leaves the quotient exact in binary. Its
        // decimal expansion ends, often in a 5 at the place just after the cut: 1/8 = 0.125 is a
        // tie at two decimals.
        case 2:  // exact ties at every place
            values.push_back(static_cast<double>(static_cast<int64_t>(rnd() % 2000000) - 1000000) /
                             (1u << (rnd() % 20)));
            break;
        default:  // single-precision quotients
            values.push_back(static_cast<float>(rnd() % 100000) / static_cast<float>(rnd() % 999 + 1));
        }
    }
    for (double v : values)
        for (int places = 0; places <= 8; places++) {
            // Large enough for the longest case: a sign, the 309 integer digits of the largest
            // double, a point, 8 decimals and the NUL make 320 bytes.
            char want[512], got[512];
            snprintf(want, sizeof want, "%.*f", places, v);
            // The result points just past the last character written, and the test puts the
            // closing NUL there itself before comparing. NaN is passed in as well; just its
            // comparison is left out.
            char *end = fixedtext(got, got + sizeof got, v, places);
            if (std::isnan(v)) continue;  // the C library writes "nan" or "-nan"
            ASSERT_NE(end, nullptr) << want;
            *end = '\0';
            ASSERT_STREQ(got, want) << "places " << places;
        }
    // A text that does not fit is not written.
    char small[4];
    // "12.50" needs five characters and four are available. The outcome is a null pointer rather
    // than a shortened text, so callers have to test for it, unlike with settextf, which cuts.
    EXPECT_EQ(fixedtext(small, small + sizeof small, 12.5, 2), nullptr);
}

// Texts made of pieces are what the format of the same pieces makes,
// bounds included.
TEST_F(UtilTest, TextmakerMakesWhatTheFormatMakes) {
    std::mt19937_64 rnd(5);
    for (int i = 0; i < 20000; i++) {
        const int n = static_cast<int>(rnd());
        uint64_t bits = rnd();
        double x;
        memcpy(&x, &bits, sizeof x);
        // Odd rounds swap the random bit pattern for a quotient of ordinary size. Random patterns
        // are mostly huge or tiny, so on their own they would seldom show a cut in the decimals or
        // the unit.
        if (i % 2) x = static_cast<double>(static_cast<int32_t>(rnd())) / (rnd() % 1000 + 1);
        if (std::isnan(x)) continue;
        for (size_t size : {1, 5, 16, 32}) {
            proprec a, b;
            // The finished text is in the record by the end of the statement, when the temporary
            // maker is gone. Record a is used three times, so each new maker must start from an
            // empty text. For n = 300 and size 5 both ways must stop at "300 ", in the middle of
            // the second piece.
            textmaker(a, size).num(n).str(" dp").str("cm");
            settextf(b, size, "%d dp%s", n, "cm");
            EXPECT_EQ(a.text, b.text);
            textmaker(a, size).str("f/").fixed(x, 1);
            settextf(b, size, "f/%.1f", x);
            EXPECT_EQ(a.text, b.text);
            textmaker(a, size).fixed(x, 2).str(" mm");
            settextf(b, size, "%.2f mm", x);
            EXPECT_EQ(a.text, b.text);
        }
    }
}

}  // namespace
