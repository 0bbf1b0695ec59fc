// shotinfo -j: the JSON of every fixture picture against its text listing,
// the escaping of strings, the values, warnings and errors, and the folder
// walk of -r.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "corpus.h"
#include "fixture.h"
#include "json.h"
#include "listing.h"
#include "runner.h"
#include "seeds.h"

namespace {

using fx::Bytes;
using nlohmann::json;

const std::string kInfo = SHOTINFO_BIN;

char sectionletter(const std::string &section) {
    if (section == "camera") return 'C';
    if (section == "image") return 'I';
    if (section == "other") return 'O';
    if (section == "unknown") return 'U';
    return '?';
}

// The JSON of a run: an array, each object on one line and the brackets on
// lines of their own.
json parse(const std::string &out) {
    std::vector<std::string> lines = fx::splitlines(out);
    EXPECT_GE(lines.size(), 2u);
    if (lines.size() < 2) return json::array();
    EXPECT_EQ(lines.front(), "[");
    EXPECT_EQ(lines.back(), "]");
    json j = json::parse(out);
    EXPECT_TRUE(j.is_array());
    EXPECT_EQ(j.size(), lines.size() - 2);
    return j;
}

// The properties of one object as listing lines.
std::vector<fx::Line> aslines(const json &object) {
    std::vector<fx::Line> lines;
    for (const json &p : object.at("properties"))
        lines.push_back({sectionletter(p.at("section")),
                         p.at("label").get<std::string>() + ": " + p.at("text").get<std::string>()});
    return lines;
}

// The printed properties of a listing, each with its section, for any
// number of Exif blocks.
std::vector<fx::Line> listed(const std::string &out) {
    std::vector<fx::Line> lines;
    char sec = '?';
    for (const std::string &l : fx::splitlines(out)) {
        bool header = false;
        for (int i = 0; i < 4; i++)
            if (l == fx::kHeaders[i]) {
                sec = fx::kSections[i];
                header = true;
            }
        if (!header && !l.empty()) lines.push_back({sec, l});
    }
    return lines;
}

// The lines of stderr without the program's prefix.
std::vector<std::string> messages(const std::string &err) {
    std::vector<std::string> v;
    for (const std::string &l : fx::splitlines(err)) v.push_back(l.substr(kInfo.size() + 2));
    return v;
}

TEST(Json, EveryFixturePictureMatchesItsListing) {
    std::vector<fx::Seed> all = fx::seeds();
    ASSERT_FALSE(all.empty());
    for (const fx::Seed &s : all) {
        SCOPED_TRACE(s.name);
        fx::TempDir dir;
        const std::string file = dir.write(s.name, s.bytes);
        for (const std::vector<std::string> &opts :
             {std::vector<std::string>{}, {"-a", "-u"}, {"-c", "-l"}, {"-v", "-u"}}) {
            std::vector<std::string> text = opts, asjson = opts;
            text.push_back(file);
            asjson.push_back("-j");
            asjson.push_back(file);
            fx::RunResult t = fx::run(kInfo, text, "", {"LC_ALL=C.UTF-8"});
            fx::RunResult j = fx::run(kInfo, asjson, "", {"LC_ALL=C.UTF-8"});
            EXPECT_EQ(j.status, t.status);
            EXPECT_EQ(j.err, t.err);
            json doc = parse(j.out);
            ASSERT_EQ(doc.size(), 1u);
            const json &o = doc[0];
            EXPECT_EQ(o.at("file"), file);
            // Headers of empty sections aside, the same lines in the same
            // order.
            EXPECT_EQ(aslines(o), listed(t.out));
            // The warnings are the messages, the error the last of them.
            std::vector<std::string> said = messages(t.err);
            std::vector<std::string> kept = o.at("warnings").get<std::vector<std::string>>();
            if (o.contains("error")) {
                kept.push_back(o.at("error"));
                // Among several files only the message would name the file.
                EXPECT_EQ(t.status, 1);
            }
            EXPECT_EQ(kept, said);
            for (const json &p : o.at("properties")) {
                EXPECT_TRUE(p.at("name").is_string());
                if (p.contains("index")) {
                    EXPECT_TRUE(p.at("value").is_number_integer()) << p;
                }
            }
        }
    }
}

// Quotients are written from their numbers where the decimal is exact,
// else by to_chars: either way as to_chars writes the double.
TEST(Json, QuotientsAreWrittenAsTheShortestFormOfTheirDouble) {
    std::vector<int64_t> dens;
    for (int64_t d = 1; d <= 1100; d++) dens.push_back(d);
    for (int64_t p = 2048; p <= (int64_t{1} << 32); p *= 2) dens.push_back(p);
    for (int64_t p = 3125; p <= UINT32_MAX; p *= 5) dens.push_back(p);
    for (int64_t p = 10000; p <= UINT32_MAX; p *= 10) dens.push_back(p);
    for (int64_t d : {int64_t{UINT32_MAX}, int64_t{INT32_MAX}, int64_t{512000000}, int64_t{390625000}}) dens.push_back(d);
    std::vector<int64_t> nums;
    for (int64_t n = -1200; n <= 1200; n++) nums.push_back(n);
    for (int64_t n : {int64_t{INT32_MIN}, int64_t{INT32_MAX}, int64_t{UINT32_MAX}, int64_t{4000000001},
                      int64_t{999999999}, int64_t{123456789}, int64_t{-987654321}})
        nums.push_back(n);
    size_t checked = 0;
    for (int64_t den : dens) {
        for (int64_t sign : {1, -1}) {
            const int64_t d = den * sign;
            if (d < INT32_MIN || d > UINT32_MAX) continue;
            for (int64_t n : nums) {
                const double q = static_cast<double>(n) / static_cast<double>(d);
                char want[32], got[32];
                const std::string expected(want, std::to_chars(want, want + sizeof want, q).ptr);
                const std::string written(got, quotientchars(got, n, d));
                ASSERT_EQ(written, expected) << n << "/" << d;
                checked++;
            }
        }
    }
    EXPECT_GT(checked, 5000000u);
}

TEST(Json, ValuesOfEveryNumericType) {
    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        fx::Tiff t(big);
        int exif = t.addifd();
        t.ascii(0, 0x010F, "Shotmaker");
        t.pointer(0, 0x8769, exif);
        t.shorts(0, 0x0112, {6});
        t.bytes(0, 0x0000 + 0x9C9B, {'H', 0, 'i', 0, 0, 0});           // BYTE: the bytes
        t.rationals(exif, 0x829A, {{1, 250}});                        // one rational
        t.srationals(exif, 0x9204, {{-1, 3}});                        // signed
        t.rationals(exif, 0x9206, {{5, 0}});                          // zero denominator
        t.shorts(exif, 0xA001, {1});
        t.longs(exif, 0xA002, {4000});
        t.shorts(exif, 0x8827, {100, 200, 400});                      // several
        t.shorts(exif, 0x9214, {10, 20, 30, 40}, 8);                  // SSHORT
        t.longs(exif, 0xFF01, {0xFFFFFFFF}, 9);                        // SLONG
        t.shorts(exif, 0xFF02, {0xFFFB}, 8);                           // one SSHORT
        t.ascii(exif, 0x9003, "2005:01:02 03:04:05");
        t.undefined(exif, 0x9000, {'0', '2', '2', '0'});
        fx::TempDir dir;
        fx::RunResult r = fx::run(kInfo, {"-j", "-a", "-u", dir.write("p.jpg", fx::jpeg(t))});
        json doc = parse(r.out);
        ASSERT_EQ(doc.size(), 1u);
        std::map<std::string, json> byname;
        json unknown = json::array();
        for (const json &p : doc[0].at("properties")) {
            byname[p.at("name")] = p;
            if (p.at("name") == "Unknown") unknown.push_back(p.at("value"));
        }
        EXPECT_EQ(byname.at("Orientation").at("value"), 6);
        EXPECT_EQ(byname.at("XPTitle").at("value"), json::parse("[72,0,105,0,0,0]"));
        EXPECT_EQ(byname.at("ExposureTime").at("value"), 0.004);
        EXPECT_EQ(byname.at("ExposureBiasValue").at("value"), -1.0 / 3.0);
        EXPECT_TRUE(byname.at("SubjectDistance").at("value").is_null());
        EXPECT_EQ(byname.at("PixelXDimension").at("value"), 4000);
        EXPECT_EQ(byname.at("ISOSpeedRatings").at("value"), json::parse("[100,200,400]"));
        EXPECT_EQ(byname.at("SubjectArea").at("value"), json::parse("[10,20,30,40]"));
        EXPECT_EQ(unknown, json::parse("[-1,-5]"));
        // Texts and undefined bytes have no value.
        EXPECT_FALSE(byname.at("DateTimeOriginal").contains("value"));
        EXPECT_FALSE(byname.at("ExifVersion").contains("value"));
        EXPECT_FALSE(byname.at("Make").contains("value"));
    }
}

TEST(Json, ArrayElementsHaveTheirValueAndPosition) {
    fx::Note n(false);
    std::vector<uint16_t> settings(40, 0);
    settings[0] = 80;
    settings[1] = 2;    // macro mode
    settings[16] = 17;  // ISO
    n.shorts(0, 0x0001, settings);
    fx::TempDir dir;
    fx::RunResult r = fx::run(kInfo, {"-j", "-a", "-u",
                                      dir.write("p.jpg", fx::jpeg(fx::makerpicture(false, "Canon", "Canon PowerShot G2", n)))});
    json doc = parse(r.out);
    ASSERT_EQ(doc.size(), 1u);
    int elements = 0;
    for (const json &p : doc[0].at("properties")) {
        if (!p.contains("index")) continue;
        elements++;
        const int index = p.at("index");
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 40);
        EXPECT_EQ(p.at("value"), settings[static_cast<size_t>(index)]) << p;
        if (index == 1) {
            EXPECT_EQ(p.at("name"), "CanonMacroMode");
        }
    }
    EXPECT_EQ(elements, 40);
}

TEST(Json, PositionValueIsItsTwoNumbers) {
    fx::Tiff t;
    int gps = t.addifd();
    t.pointer(0, 0x8825, gps);
    t.asciiraw(gps, 0x0001, std::string("S\0", 2));
    t.rationals(gps, 0x0002, {{33, 1}, {5163, 100}, {0, 1}});
    t.asciiraw(gps, 0x0003, std::string("E\0", 2));
    t.rationals(gps, 0x0004, {{151, 1}, {12, 1}, {3612, 100}});
    fx::TempDir dir;
    fx::RunResult r = fx::run(kInfo, {"-j", dir.write("p.jpg", fx::jpeg(t))});
    json doc = parse(r.out);
    ASSERT_EQ(doc.size(), 1u);
    const json &props = doc[0].at("properties");
    ASSERT_EQ(props.size(), 3u);
    EXPECT_EQ(props[1].at("name"), "GPSLongitude");
    EXPECT_EQ(props[2].at("name"), "GPSPosition");
    EXPECT_EQ(props[2].at("label"), "Position");
    EXPECT_EQ(props[2].at("text"), "-33.860500, 151.210033");
    EXPECT_EQ(props[2].at("value"), json::parse("[-33.8605,151.210033]"));
    // The degree sign is U+00B0 whatever the locale.
    EXPECT_EQ(props[0].at("text"), "S 33\u00B0 51.63'");
}

TEST(Json, StringsAreEscapedAndTextsOfUnknownEncodingAreLatin1) {
    struct Case {
        std::string stored, want;
    } cases[] = {
        {"say \"cheese\"", "say \"cheese\""},
        {"back\\slash", "back\\slash"},
        {"tab\there", "tab_here"},  // control characters of ASCII values read '_'
        {"Bal\xE1zs", "Bal\u00E1zs"},
        {"J\xC3\xB3zsef", "J\u00F3zsef"},
        {"\xC3\xB3 and \xE1", "\u00C3\u00B3 and \u00E1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        fx::Tiff t;
        t.ascii(0, 0x013B, c.stored);
        fx::TempDir dir;
        for (const char *locale : {"LC_ALL=C", "LC_ALL=C.UTF-8"}) {
            fx::RunResult r = fx::run(kInfo, {"-j", dir.write("p.jpg", fx::jpeg(t))}, "", {locale});
            json doc = parse(r.out);
            ASSERT_EQ(doc.size(), 1u);
            EXPECT_EQ(doc[0].at("properties").at(0).at("text"), c.want);
            EXPECT_EQ(r.out.find('\t'), std::string::npos);
        }
    }
    // Control bytes in a file name are escaped as \u00XX.
    fx::TempDir dir;
    const std::string name = dir.path() + "/a\x01\"b.jpg";
    {
        std::ofstream f(name, std::ios::binary);
        Bytes b = fx::samplepicture();
        f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    fx::RunResult r = fx::run(kInfo, {"-j", name});
    EXPECT_NE(r.out.find("a\\u0001\\\"b.jpg"), std::string::npos) << r.out;
    EXPECT_EQ(parse(r.out)[0].at("file"), name);
}

// Every byte that needs an escape or a recoding is found at every place
// in a name of 20 bytes, first, last or between.
TEST(Json, EveryByteThatNeedsAnEscapeIsFoundWhereverItStands) {
    fx::TempDir dir;
    const Bytes picture = fx::samplepicture();
    auto latin1 = [](const std::string &s) {
        std::string out;
        for (unsigned char c : s) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    };
    struct Case {
        std::string bytes;
        bool utf8;  // the name stays valid UTF-8
    } cases[] = {{"\x01", true}, {"\x1F", true}, {"\"", true}, {"\\", true},
                 {"\x7F", true}, {"\xC3\xA9", true}, {"\xE9", false}, {"\xFF", false}};
    std::vector<std::string> names, want;
    for (const Case &c : cases) {
        for (size_t at = 0; at < 20; at++) {
            std::string base(20, 'a');
            base.replace(at, 1, c.bytes);
            names.push_back(dir.write(base, picture));
            want.push_back(c.utf8 ? names.back() : latin1(names.back()));
        }
    }
    fx::RunResult r = fx::run(kInfo, [&] {
        std::vector<std::string> args = {"-j", "-c"};
        args.insert(args.end(), names.begin(), names.end());
        return args;
    }());
    EXPECT_EQ(r.status, 0) << r.err;
    json doc = parse(r.out);
    ASSERT_EQ(doc.size(), names.size());
    for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(doc[i].at("file"), want[i]) << i;
}

// Every byte at every place of texts up to 24 bytes long: the string is
// the text quoted, quotes, backslashes and control characters escaped,
// and a text with a byte that is no UTF-8 (here any byte from 0x80 on,
// alone) taken as Latin-1.
TEST(Json, StringsEscapeEveryByteAtEveryPlace) {
    auto expected = [](const std::string &text) {
        bool ascii = true;
        for (unsigned char c : text) ascii = ascii && c < 0x80;
        std::string out = "\"";
        for (unsigned char c : text) {
            if (!ascii && c >= 0x80) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                char esc[8];
                snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out += static_cast<char>(c);
            }
        }
        return out + "\"";
    };
    for (size_t length = 1; length <= 24; length++) {
        for (size_t at = 0; at < length; at++) {
            for (int c = 0; c < 256; c++) {
                std::string text(length, 'a');
                text[at] = static_cast<char>(c);
                jsonbuffer b;
                b.string(text.data(), text.size());
                ASSERT_EQ(std::string(b.data(), b.size()), expected(text))
                    << "length " << length << ", byte " << c << " at " << at;
            }
        }
    }
}

TEST(Json, FailedPicturesKeepTheirPlaceWarningsAndError) {
    fx::TempDir dir;
    const Bytes good = fx::samplepicture();
    Bytes cut(good.begin(), good.end() - 25);  // the frame header cut: after the Exif block
    fx::Tiff bad;
    bad.shorts(0, 0x0112, {1, 2});  // a count mismatch
    const std::string a = dir.write("a.jpg", good), b = dir.write("b.jpg", cut),
                      c = dir.write("c.jpg", fx::jpeg(bad)), d = dir.write("d.jpg", fx::jpeg(std::vector<fx::Segment>{})),
                      missing = dir.path() + "/missing.jpg";
    fx::RunResult r = fx::run(kInfo, {"-j", a, b, missing, c, d});
    EXPECT_EQ(r.status, 1);
    json doc = parse(r.out);
    ASSERT_EQ(doc.size(), 5u);
    EXPECT_EQ(doc[0].at("file"), a);
    EXPECT_FALSE(doc[0].contains("error"));
    EXPECT_EQ(doc[1].at("file"), b);
    EXPECT_EQ(doc[1].at("error"), "invalid JPEG format");
    EXPECT_FALSE(doc[1].at("properties").empty());  // read before the break
    EXPECT_EQ(doc[2].at("error"), "No such file or directory");
    EXPECT_TRUE(doc[2].at("properties").empty());
    EXPECT_EQ(doc[3].at("warnings"), json::parse("[\"field count mismatch (Orientation)\"]"));
    EXPECT_FALSE(doc[3].contains("error"));
    EXPECT_EQ(doc[4].at("error"), "couldn't find Exif data");
    // The messages still go to standard error, as without -j.
    EXPECT_EQ(r.err, fx::run(kInfo, {a, b, missing, c, d}).err);

    // Standard input is "-".
    fx::RunResult in = fx::run(kInfo, {"-j"}, fx::str(good));
    EXPECT_EQ(parse(in.out)[0].at("file"), "-");
    fx::RunResult broken = fx::run(kInfo, {"-j"}, fx::str(cut));
    EXPECT_EQ(parse(broken.out)[0].at("error"), "invalid JPEG format");
    EXPECT_EQ(broken.status, 1);
}

// A damaged block whose entries all name one long array: its values are
// given about twice (as many bytes as the data holds, twice over), not
// once per entry, so that a small file cannot make output without bound.
// The listing itself is as always.
TEST(Json, EntriesSharingOneArrayGiveItsValuesOnce) {
    constexpr uint32_t kCount = 2000;
    constexpr uint16_t kSharing = 200;
    const std::vector<uint32_t> values(kCount, 7);
    auto build = [&](uint32_t field) {
        fx::Tiff t(false);
        t.ascii(0, 0x010F, "Shotmaker");
        t.longs(0, 0xF000, values);
        for (uint16_t i = 1; i <= kSharing; i++) t.rawentry(0, static_cast<uint16_t>(0xF000 + i), 4, kCount, field);
        return t;
    };
    const fx::Tiff t = build(build(0).valueoffset(0, 0xF000));
    fx::TempDir dir;
    const std::string file = dir.write("p.jpg", fx::jpeg(t));
    fx::RunResult r = fx::run(kInfo, {"-j", "-a", "-u", file});
    EXPECT_EQ(r.status, 0);
    json doc = parse(r.out);
    ASSERT_EQ(doc.size(), 1u);
    int unknown = 0, withvalues = 0;
    for (const json &p : doc[0].at("properties")) {
        if (p.at("section") != "unknown") continue;
        unknown++;
        if (p.contains("value")) {
            withvalues++;
            EXPECT_EQ(p.at("value"), json(values));
        }
    }
    EXPECT_EQ(unknown, kSharing + 1);
    EXPECT_EQ(withvalues, 2);
    EXPECT_LT(r.out.size(), 2 * 2 * kCount + kSharing * 100u);
    fx::RunResult text = fx::run(kInfo, {"-a", "-u", file});
    EXPECT_EQ(aslines(doc[0]), listed(text.out));
}

TEST(Json, OptionsThatDoNotApply) {
    fx::TempDir dir;
    const std::string a = dir.write("a.jpg", fx::samplepicture());
    fx::RunResult plain = fx::run(kInfo, {"-j", a});
    EXPECT_EQ(fx::run(kInfo, {"-j", "-q", "-s", " = ", a}).out, plain.out);
    EXPECT_EQ(fx::run(kInfo, {"--json", a}).out, plain.out);
    fx::RunResult d = fx::run(kInfo, {"-j", "-d", a});
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(d.out, "");
    EXPECT_EQ(d.err.rfind("Usage: ", 0), 0u);
}

// ---------------------------------------------------------------------------
// Folder trees.

TEST(Tree, FoldersAreWalkedInNameOrder) {
    fx::TempDir dir;
    namespace fs = std::filesystem;
    const std::string root = dir.path() + "/pics";
    for (const char *sub : {"/b", "/a", "/a/deep", "/.hidden", "/loop"}) fs::create_directories(root + sub);
    const Bytes pic = fx::samplepicture();
    dir.write("pics/b/x.jpg", pic);
    dir.write("pics/a/x.jpg", pic);
    dir.write("pics/a/deep/z.tif", pic);  // the name says nothing
    dir.write("pics/a/notes.txt", fx::Bytes{'h', 'i'});
    dir.write("pics/.hidden/y.jpg", pic);
    dir.write("pics/.dotfile.jpg", pic);
    dir.write("pics/top.jpg", pic);
    fs::create_directory_symlink("..", root + "/loop/up");
    fs::create_symlink(root + "/b/x.jpg", root + "/loop/link.jpg");
    fs::create_symlink(root + "/nowhere.jpg", root + "/loop/broken.jpg");

    fx::RunResult r = fx::run(kInfo, {"-r", "-q", root});
    std::vector<std::string> heads;
    for (const std::string &l : fx::splitlines(r.out))
        if (!l.empty() && l.back() == ':') heads.push_back(l);
    const std::vector<std::string> want = {root + "/a/deep/z.tif:", root + "/a/x.jpg:",
                                           root + "/b/x.jpg:", root + "/loop/link.jpg:",
                                           root + "/top.jpg:"};
    EXPECT_EQ(heads, want);
    // The broken link is reported like an unreadable file; the walk goes on.
    EXPECT_EQ(r.err, kInfo + ": No such file or directory (" + root + "/loop/broken.jpg)\n");
    EXPECT_EQ(r.status, 1);

    // Every file found is read as if it had been named.
    std::vector<std::string> named = {"-q"};
    for (const std::string &h : want) named.push_back(h.substr(0, h.size() - 1));
    EXPECT_EQ(r.out, fx::run(kInfo, named).out);

    // An operand "." is walked, its own dot notwithstanding; a trailing
    // slash gives one slash.
    fx::RunResult slash = fx::run(kInfo, {"-r", "-q", root + "/a/"});
    EXPECT_NE(slash.out.find(root + "/a/x.jpg:"), std::string::npos) << slash.out;
    EXPECT_EQ(slash.out.find("//"), std::string::npos);

    // JSON objects name the files the same way.
    json doc = parse(fx::run(kInfo, {"-r", "-j", root}).out);
    ASSERT_EQ(doc.size(), 6u);  // the five pictures and the broken link
    EXPECT_EQ(doc[0].at("file"), root + "/a/deep/z.tif");

    // Without -r a folder is reported as it always was.
    fx::RunResult plain = fx::run(kInfo, {root});
    EXPECT_EQ(plain.err, kInfo + ": Is a directory (" + root + ")\n");
    EXPECT_EQ(plain.status, 1);
}

TEST(Tree, UnreadableFolderIsReportedAndTheWalkGoesOn) {
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    fx::TempDir dir;
    namespace fs = std::filesystem;
    const std::string root = dir.path() + "/pics";
    fs::create_directories(root + "/closed");
    dir.write("pics/open.jpg", fx::samplepicture());
    chmod((root + "/closed").c_str(), 0);
    fx::RunResult r = fx::run(kInfo, {"-r", "-q", root});
    chmod((root + "/closed").c_str(), 0755);
    EXPECT_EQ(r.err, kInfo + ": Permission denied (" + root + "/closed)\n");
    EXPECT_NE(r.out.find(root + "/open.jpg:"), std::string::npos);
    EXPECT_EQ(r.status, 1);
}

// ---------------------------------------------------------------------------
// shotclock -l -j.

const std::string kClock = SHOTCLOCK_BIN;

fx::Tiff stamped(const std::string &created, const std::string &taken) {
    fx::Tiff t;
    int exif = t.addifd();
    if (!created.empty()) t.ascii(0, 0x0132, created);
    t.pointer(0, 0x8769, exif);
    if (!taken.empty()) t.ascii(exif, 0x9003, taken);
    t.shorts(exif, 0xA001, {1});
    return t;
}

TEST(ClockJson, TheListAsJsonInItsOrder) {
    fx::TempDir dir;
    const std::string a = dir.write("a.jpg", fx::jpeg(stamped("2005:03:01 10:00:00", "2005:01:01 10:00:00")));
    const std::string b = dir.write("b.jpg", fx::jpeg(stamped("2005:02:01 10:00:00", "2005:04:01 10:00:00")));
    fx::Tiff odd = stamped("", "");
    odd.shorts(0, 0x0112, {1, 2});  // a count mismatch
    const std::string c = dir.write("c.jpg", fx::jpeg(odd));
    const std::string d = dir.write("d.jpg", fx::jpeg(std::vector<fx::Segment>{}));
    const std::string missing = dir.path() + "/missing.jpg";

    fx::RunResult r = fx::run(kClock, {"-l", "-j", a, b, c, d, missing});
    json doc = parse(r.out);
    ASSERT_EQ(doc.size(), 4u);  // the file that could not be opened is not listed
    // No usable timestamp lists first, as in the text listing.
    EXPECT_EQ(fx::run(kClock, {"-l", a, b, c, d, missing}).out,
              doc[0].at("file").get<std::string>() + "\n" + doc[1].at("file").get<std::string>() +
                  "\n" + doc[2].at("file").get<std::string>() + "\n" +
                  doc[3].at("file").get<std::string>() + "\n");
    std::map<std::string, json> byfile;
    for (const json &o : doc) byfile[o.at("file")] = o;
    EXPECT_EQ(byfile.at(a).at("time"), "2005:03:01 10:00:00");
    EXPECT_EQ(byfile.at(a).at("warnings"), json::array());
    EXPECT_EQ(byfile.at(b).at("time"), "2005:02:01 10:00:00");
    EXPECT_TRUE(byfile.at(c).at("time").is_null());
    EXPECT_EQ(byfile.at(c).at("warnings"),
              json::parse("[\"field count mismatch (Orientation)\", \"no timestamp available\"]"));
    EXPECT_TRUE(byfile.at(d).at("time").is_null());
    EXPECT_EQ(byfile.at(d).at("warnings"), json::parse("[\"couldn't find Exif data\"]"));
    EXPECT_EQ(r.status, 1);

    // The time taken orders with -tg, and is the time shown.
    json taken = parse(fx::run(kClock, {"-l", "-j", "-tg", a, b}).out);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].at("file"), a);
    EXPECT_EQ(taken[0].at("time"), "2005:01:01 10:00:00");

    // -j without -l is a usage error.
    fx::RunResult bad = fx::run(kClock, {"-j", a});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err.rfind("Usage: ", 0), 0u);
}

TEST(ClockTree, ListingSortsTheWholeTreeTogether) {
    fx::TempDir dir;
    namespace fs = std::filesystem;
    const std::string root = dir.path() + "/pics";
    fs::create_directories(root + "/one");
    fs::create_directories(root + "/two");
    // Two pictures of the same name in different folders.
    dir.write("pics/one/p.jpg", fx::jpeg(stamped("2005:03:01 10:00:00", "")));
    dir.write("pics/two/p.jpg", fx::jpeg(stamped("2005:01:01 10:00:00", "")));
    dir.write("pics/one/q.jpg", fx::jpeg(stamped("2005:02:01 10:00:00", "")));
    dir.write("pics/two/readme.txt", fx::Bytes{'h', 'i'});
    const std::string other = dir.write("other.jpg", fx::jpeg(stamped("2004:12:01 10:00:00", "")));
    fx::RunResult r = fx::run(kClock, {"-l", "-r", root, other});
    EXPECT_EQ(r.out, other + "\n" + root + "/two/p.jpg\n" + root + "/one/q.jpg\n" + root + "/one/p.jpg\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // Shown, a folder operand counts as several files: each is headed.
    fx::RunResult shown = fx::run(kClock, {"-r", root + "/two"});
    EXPECT_EQ(shown.out, root + "/two/p.jpg:\nImage Created: 2005:01:01 10:00:00\n");

    // Written, each picture found is asked about as a named one would be.
    fx::RunResult w = fx::run(kClock, {"-r", "-w", "-v+1H", root}, "y\nn\ny\n");
    EXPECT_EQ(w.status, 1);  // the one declined
    EXPECT_NE(w.err.find("adjust time created in " + root + "/one/p.jpg from"), std::string::npos);
    EXPECT_EQ(fx::run(kClock, {"-l", "-j", "-r", root}).out,
              "[\n{\"file\":\"" + root + "/two/p.jpg\",\"time\":\"2005:01:01 11:00:00\",\"warnings\":[]},\n"
              "{\"file\":\"" + root + "/one/q.jpg\",\"time\":\"2005:02:01 10:00:00\",\"warnings\":[]},\n"
              "{\"file\":\"" + root + "/one/p.jpg\",\"time\":\"2005:03:01 11:00:00\",\"warnings\":[]}\n]\n");
}

TEST(NoteTree, CommentsOfEveryPictureFound) {
    fx::TempDir dir;
    namespace fs = std::filesystem;
    const std::string root = dir.path() + "/pics";
    fs::create_directories(root + "/a");
    fs::create_directories(root + "/b");
    const fx::Bytes pic = fx::samplepicture();
    dir.write("pics/a/p.jpg", pic);
    dir.write("pics/b/p.jpg", pic);
    dir.write("pics/b/notes.txt", fx::Bytes{'h', 'i'});
    const std::string note = SHOTNOTE_BIN;
    fx::RunResult r = fx::run(note, {"-r", root});
    EXPECT_EQ(r.out, root + "/a/p.jpg: Harbour at dawn\n" + root + "/b/p.jpg: Harbour at dawn\n");
    EXPECT_EQ(r.status, 0);
    // One folder counts as several files: each line is named.
    fx::RunResult one = fx::run(note, {"-r", root + "/a"});
    EXPECT_EQ(one.out, root + "/a/p.jpg: Harbour at dawn\n");
    // Written, each picture is asked about as a named one is.
    fx::RunResult w = fx::run(note, {"-r", "-w", "Dusk", root}, "y\nn\n");
    EXPECT_EQ(w.err, "overwrite comment in " + root + "/a/p.jpg? (y/n [n]) overwrite comment in " + root +
                         "/b/p.jpg? (y/n [n]) not overwritten\n");
    EXPECT_EQ(fx::run(note, {"-r", root}).out, root + "/a/p.jpg: Dusk\n" + root + "/b/p.jpg: Harbour at dawn\n");
}

TEST(LongOptions, HelpAndVersionOfEveryProgram) {
    struct Case {
        std::string program, name;
    } cases[] = {{kInfo, "shotinfo"}, {kClock, "shotclock"}, {SHOTNOTE_BIN, "shotnote"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::RunResult help = fx::run(c.program, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        // The usage text a wrong option prints, on standard output.
        fx::RunResult wrong = fx::run(c.program, {"-Z"});
        EXPECT_EQ(wrong.status, 1);
        EXPECT_EQ(wrong.err, c.program + ": invalid option -- 'Z'\n" + help.out);
        EXPECT_EQ(help.out.rfind("Usage: " + c.program + " [options]", 0), 0u);
        EXPECT_NE(help.out.find("  -r\tDescend into folders.\n"), std::string::npos);

        fx::RunResult version = fx::run(c.program, {"--version"});
        EXPECT_EQ(version.out, c.name + " 1.00\n");
        EXPECT_EQ(version.err, "");
        EXPECT_EQ(version.status, 0);

        fx::RunResult unknown = fx::run(c.program, {"--colour"});
        EXPECT_EQ(unknown.status, 1);
        EXPECT_EQ(unknown.err, c.program + ": unrecognized option '--colour'\n" + help.out);
    }
}

// ---------------------------------------------------------------------------
// The real pictures.

TEST(JsonCorpus, EveryPictureMatchesItsListing) {
    std::vector<fx::Picture> pics = fx::manifest();
    if (pics.empty()) GTEST_SKIP() << "no pictures in " << fx::kCorpusDir;
    for (const fx::Picture &pic : pics) {
        SCOPED_TRACE(pic.path);
        const std::string file = fx::corpusfile(pic);
        if (!std::filesystem::exists(file)) continue;
        fx::RunResult t = fx::run(kInfo, {"-a", "-u", file}, "", {"LC_ALL=C.UTF-8"});
        fx::RunResult j = fx::run(kInfo, {"-j", "-a", "-u", file});
        json doc = parse(j.out);
        ASSERT_EQ(doc.size(), 1u);
        EXPECT_EQ(aslines(doc[0]), listed(t.out));
        EXPECT_EQ(j.status, t.status);
    }
}

}  // namespace
