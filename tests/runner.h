// Runs a built program with given arguments, standard input and environment,
// and collects its standard output, standard error and exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"

namespace fx {

struct RunResult {
    std::string out;
    std::string err;
    int status;  // exit status, or 128 + signal number
};

// `env` entries are NAME=VALUE pairs added to (or replacing in) the
// environment of the test process, or a bare NAME, which removes it.  The
// program runs in the C locale (LC_ALL=C, LC_CTYPE and LANG unset) unless
// an entry names one of those three: then they are exactly what the entries
// set.
RunResult run(const std::string &program, const std::vector<std::string> &args,
              const std::string &input = "", const std::vector<std::string> &env = {});

// Where a program's standard output goes, and how its end is read.  The
// program starts with SIGPIPE at its default, as a shell starts it, unless
// told to ignore it (as `trap '' PIPE` does).
struct RunOptions {
    std::string stdoutfile;          // not empty: standard output goes to this file
    size_t readlimit = SIZE_MAX;     // the pipe is closed once this much was read
    bool ignoresigpipe = false;
    bool mergestderr = false;        // standard error goes where standard output goes
};
RunResult run(const std::string &program, const std::vector<std::string> &args,
              const RunOptions &options, const std::string &input = "",
              const std::vector<std::string> &env = {});

// A temporary folder removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    // Writes the bytes to a file of that name in the folder; returns its path.
    std::string write(const std::string &name, const Bytes &bytes) const;

private:
    std::string path_;
};

Bytes readfile(const std::string &path);

// The bytes as a string, for comparing outputs.
inline std::string str(const Bytes &b) { return std::string(b.begin(), b.end()); }

}  // namespace fx
