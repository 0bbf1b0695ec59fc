// Damaged copies of an Exif block for the robustness tests of the maker-note
// interpreters: the block cut short, and single bytes flipped.
#pragma once

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

#include "fixture.h"
#include "listing.h"
#include "makertest.h"

namespace fx {

struct Damaged {
    std::string what;  // how it was damaged, for the failure message
    Bytes block;
};

// The block cut at every offset from `from` to `to` (both included), and
// the block with each byte of [from, to) flipped by each mask in turn.
inline std::vector<Damaged> damagedblocks(const Bytes &block, size_t from, size_t to,
                                          const std::vector<uint8_t> &masks = {0x01, 0x80,
                                                                               0xFF}) {
    std::vector<Damaged> v;
    for (size_t cut = from; cut <= to && cut <= block.size(); cut++)
        v.push_back({"cut at " + std::to_string(cut), Bytes(block.begin(), block.begin() + cut)});
    for (size_t at = from; at < to && at < block.size(); at++)
        for (uint8_t m : masks) {
            Bytes b = block;
            b[at] ^= m;
            v.push_back({"byte " + std::to_string(at) + " ^ " + std::to_string(m), b});
        }
    return v;
}

// The lines of a captured standard error that are none of the allowed
// messages; an allowed message ending in '*' allows every line it begins.
inline std::vector<std::string> unexpectedlines(const std::string &err,
                                                const std::vector<std::string> &allowed) {
    std::vector<std::string> bad;
    for (const std::string &line : splitlines(err)) {
        bool ok = false;
        for (const std::string &a : allowed) {
            if (!a.empty() && a.back() == '*')
                ok = line.rfind(a.substr(0, a.size() - 1), 0) == 0;
            else
                ok = line == a;
            if (ok) break;
        }
        if (!ok) bad.push_back(line);
    }
    return bad;
}

// Parses every damaged copy of the block made by damagedblocks (exactly
// sized, so that the address checker catches any read past its end) and
// expects each to give a result whose messages all match the pattern.
inline void expectdamagesurvived(const Bytes &block, size_t from, size_t to,
                                 const std::regex &allowed,
                                 const std::vector<uint8_t> &masks = {0x01, 0x80, 0x81, 0xFF}) {
    for (const Damaged &d : damagedblocks(block, from, to, masks)) {
        Parsed r = parse(d.block);
        EXPECT_TRUE(r.ps) << d.what;
        for (const std::string &line : splitlines(r.err))
            EXPECT_TRUE(std::regex_match(line, allowed)) << d.what << ": " << line;
    }
}

}  // namespace fx
