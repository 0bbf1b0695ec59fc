// Reading shotinfo listings in tests: each printed property with the
// section it stands in.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace fx {

// One printed property: the section it is under ('C'amera, 'I'mage,
// 'O'ther, 'U'nsupported) and its whole line.
struct Line {
    char sec;
    std::string text;
    bool operator==(const Line &o) const { return sec == o.sec && text == o.text; }
};

inline std::ostream &operator<<(std::ostream &os, const Line &l) {
    return os << l.sec << " [" << l.text << "]";
}

inline constexpr const char *kHeaders[] = {"Camera-Specific Properties:",
                                           "Image-Specific Properties:",
                                           "Other Properties:", "Unsupported Properties:"};
inline constexpr char kSections[] = {'C', 'I', 'O', 'U'};

inline int rank(char sec) { return static_cast<int>(std::string("CIOU").find(sec)); }

inline std::vector<std::string> splitlines(const std::string &out) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

// The lines of a listing, each with its section.  The listing is rebuilt
// from the result and compared, so headers and blank lines are checked too.
inline std::vector<Line> parselisting(const std::string &out) {
    std::vector<Line> lines;
    std::vector<char> order;
    char sec = '?';
    for (const std::string &l : splitlines(out)) {
        bool header = false;
        for (int i = 0; i < 4; i++)
            if (l == kHeaders[i]) {
                sec = kSections[i];
                order.push_back(sec);
                header = true;
            }
        if (!header && !l.empty()) lines.push_back({sec, l});
    }
    std::string rebuilt;
    for (size_t i = 0; i < order.size(); i++) {
        if (i) rebuilt += "\n";
        rebuilt += std::string(kHeaders[rank(order[i])]) + "\n\n";
        for (const Line &l : lines)
            if (l.sec == order[i]) rebuilt += l.text + "\n";
    }
    EXPECT_EQ(rebuilt, out) << "listing is not made of sections";
    return lines;
}

// shotinfo's warnings for the messages, each with the program name.
inline std::string warnings(const std::vector<std::string> &msgs) {
    std::string s;
    for (const std::string &m : msgs) s += std::string(SHOTINFO_BIN) + ": " + m + "\n";
    return s;
}

}  // namespace fx
