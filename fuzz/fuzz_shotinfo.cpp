// libFuzzer target: the whole of shotinfo on a picture of any container
// (the walk, every Exif block with every maker's interpreter, the printing
// of every level), once as a listing of all levels, once with the parse
// trace, and once as JSON, whose output must be one valid JSON text; and
// named twice, its listings made on the readers' threads are its own.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "exif.h"
#include "harness.h"
#include "programs.h"

namespace {

// The process's scratch files, removed when the process ends.
fuzz::Scratch &scratch() {
    static fuzz::Scratch file("in.jpg");
    return file;
}
fuzz::Scratch &output() {
    static fuzz::Scratch file("out.json");
    return file;
}

// Runs shotinfo with its standard output in the output scratch file, and
// returns what it wrote.
std::string runcaptured(const std::vector<std::string> &args, int &status) {
    fflush(stdout);
    const int saved = dup(1);
    const int out = open(output().path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved < 0 || out < 0) abort();
    dup2(out, 1);
    close(out);
    status = fuzz::runprogram(shotinfo_main, shotinfo_reset, args);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::ifstream f(output().path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::setup();
    scratch();
    output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    scratch().write(data, size);
    for (const char *opts : {"-acivu", "-dlu"}) {
        int status = fuzz::runprogram(shotinfo_main, shotinfo_reset,
                                      {"shotinfo", opts, "-s", " = ", scratch().path()});
        if (status != 0 && status != 1) abort();
    }
    int status = 0;
    const std::string json = runcaptured({"shotinfo", "-j", "-au", scratch().path()}, status);
    if (status != 0 && status != 1) abort();
    if (!nlohmann::json::accept(json)) abort();
    // Named twice, the file is listed ahead of its turn on a reader's
    // thread at least once: both listings are the listing of the file alone.
    const std::string alone = runcaptured({"shotinfo", "-a", scratch().path()}, status);
    const std::string twice =
        runcaptured({"shotinfo", "-a", scratch().path(), scratch().path()}, status);
    const std::string head = scratch().path() + ":\n";
    if (twice != head + alone + "\n" + head + alone) abort();
    return 0;
}
