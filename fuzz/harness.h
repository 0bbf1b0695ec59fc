// What the fuzz targets share: a scratch file per process, program output
// sent to /dev/null, and a fatal end that raises instead of ending the
// process, so that one input's fatal error ends only its own run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Raised where a program would end: its exit status.
struct programexit {
    int status;
};

// Sets the fatal end to raise programexit and sends standard output to
// /dev/null.  Called once, from LLVMFuzzerInitialize.
void setup();

// A scratch file of this process; write() replaces its bytes.
class Scratch {
public:
    explicit Scratch(const char *name);
    ~Scratch();
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    const std::string &path() const { return path_; }
    void write(const uint8_t *data, size_t size) const;
    std::vector<uint8_t> read() const;

private:
    std::string dir_, path_;
};

// Runs a program body on a command line, as the program would (a fresh
// option scan and option state); returns its status, or the status of the
// fatal end it took.
int runprogram(int (*body)(int, char **), void (*reset)(), const std::vector<std::string> &args);

}  // namespace fuzz
