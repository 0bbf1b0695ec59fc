// libFuzzer target: the whole of shotinfo on a JPEG byte stream (marker
// walk, every Exif block with every maker's interpreter, the printing of
// every level), once as a listing of all levels and once with the parse
// trace.
#include <cstdlib>

#include "exif.h"
#include "harness.h"
#include "programs.h"

namespace {

// The process's scratch file, removed when the process ends.
fuzz::Scratch &scratch() {
    static fuzz::Scratch file("in.jpg");
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::setup();
    scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    scratch().write(data, size);
    for (const char *opts : {"-acivu", "-dlu"}) {
        int status = fuzz::runprogram(shotinfo_main, shotinfo_reset,
                                      {"shotinfo", opts, "-s", " = ", scratch().path()});
        if (status != 0 && status != 1) abort();
    }
    return 0;
}
