/*
 * Runs a program's main body inside the fuzzing process. setup() must come first: runprogram()
 * learns the status of a fatal end by catching what raiseexit throws through the exitfun hook.
 * Scratch holds the file a body works on, its path passed among the arguments.
 */
#include "harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>

#include "exif.h"

namespace fuzz {

namespace {

[[noreturn]] void raiseexit(int status) { throw programexit{status}; }

}  // namespace

void setup() {
    exitfun = raiseexit;
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        // Sends text still buffered to the old standard output, before dup2 replaces it.
        fflush(stdout);
        dup2(null, 1);
        close(null);
    }
}

Scratch::Scratch(const char *name) {
    const char *tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/shotfuzz.XXXXXX";
    // mkdtemp fills in the six X's in place, so templ then holds the real name.
    if (!mkdtemp(templ.data())) abort();
    dir_ = templ;
    path_ = dir_ + "/" + name;
}

Scratch::~Scratch() {
    // The file goes first, since rmdir removes only an empty folder.
    unlink(path_.c_str());
    rmdir(dir_.c_str());
}

void Scratch::write(const uint8_t *data, size_t size) const {
    std::ofstream f(path_, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    if (!f) abort();
}

std::vector<uint8_t> Scratch::read() const {
    std::ifstream f(path_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

int runprogram(int (*body)(int, char **), void (*reset)(), const std::vector<std::string> &args) {
    std::vector<std::string> copy = args;
    std::vector<char *> argv;
    // These pointers lead into copy, which must not change size while argv is in use.
    for (std::string &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    reset();
    int status;
    try {
        status = body(static_cast<int>(copy.size()), argv.data());
    } catch (const programexit &e) {
        status = e.status;
    }
    fflush(stdout);
    progname = "fuzz";  // the program's name lived in the copies above
    return status;
}

}  // namespace fuzz
