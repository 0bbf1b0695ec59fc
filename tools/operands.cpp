#include "operands.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// A folder being walked: its path and its entries, in order.
struct operands::folder {
    std::string path;
    std::vector<std::string> names;
    size_t next = 0;
};

namespace {

bool isfolder(const char *path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The operand and an entry name joined with one "/".
std::string joined(const std::string &dir, const std::string &name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

enum class kind { file, folder, other };

// What an entry is, a symbolic link taken as its target unless that is a
// folder.
kind kindof(const std::string &path, unsigned char type) {
    struct stat st {};
    if (type == DT_UNKNOWN || type == DT_LNK) {
        if (lstat(path.c_str(), &st) != 0) return kind::file;  // reported when opened
        if (S_ISLNK(st.st_mode)) {
            if (stat(path.c_str(), &st) != 0) return kind::file;  // a broken link: unreadable
            return S_ISREG(st.st_mode) ? kind::file : kind::other;
        }
        if (S_ISDIR(st.st_mode)) return kind::folder;
        return S_ISREG(st.st_mode) ? kind::file : kind::other;
    }
    if (type == DT_DIR) return kind::folder;
    return type == DT_REG ? kind::file : kind::other;
}

}  // namespace

operands::operands(char **argv, int argc, bool recurse)
    : argv_(argv), argc_(argc), recurse_(recurse), several_(argc > 1) {
    if (recurse && argc == 1 && isfolder(argv[0])) several_ = true;
}

operands::~operands() = default;

// Opens the folder and reads its entries; false, with the error in out,
// when it cannot be read.
bool operands::descend(const std::string &path, operand &out) {
    DIR *d = opendir(path.c_str());
    if (!d) {
        out = {path, true, errno};
        return false;
    }
    auto f = std::make_unique<folder>();
    f->path = path;
    std::vector<std::pair<std::string, unsigned char>> entries;
    errno = 0;
    while (const dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        entries.emplace_back(e->d_name, e->d_type);
    }
    const int err = errno;
    closedir(d);
    if (err) {
        out = {path, true, err};
        return false;
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto &a, const auto &b) { return strcmp(a.first.c_str(), b.first.c_str()) < 0; });
    // Entries that are neither files nor folders are passed over here.
    for (const auto &[name, type] : entries) {
        const std::string full = joined(path, name);
        switch (kindof(full, type)) {
        case kind::file: f->names.push_back(name); break;
        case kind::folder: f->names.push_back(name + "/"); break;
        case kind::other: break;
        }
    }
    stack_.push_back(std::move(f));
    return true;
}

bool operands::next(operand &out) {
    for (;;) {
        if (!stack_.empty()) {
            folder &f = *stack_.back();
            if (f.next == f.names.size()) {
                stack_.pop_back();
                continue;
            }
            const std::string &entry = f.names[f.next++];
            if (entry.back() == '/') {
                const std::string sub = joined(f.path, entry.substr(0, entry.size() - 1));
                if (!descend(sub, out)) return true;
                continue;
            }
            out = {joined(f.path, entry), true, 0};
            return true;
        }
        if (at_ == argc_) return false;
        const char *arg = argv_[at_++];
        if (recurse_ && isfolder(arg)) {
            if (!descend(arg, out)) {
                out.found = false;
                return true;
            }
            continue;
        }
        out = {arg, false, 0, arg};
        return true;
    }
}
