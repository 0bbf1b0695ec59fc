// libFuzzer target: the whole of shotinfo on a JPEG byte stream (marker
// walk, every Exif block with every maker's interpreter, the printing of
// every level), once as a listing of all levels and once with the parse
// trace.
#include <cstdlib>

#include "exif.h"
#include "harness.h"
#include "programs.h"

namespace {

fuzz::Scratch *picture;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::setup();
    picture = new fuzz::Scratch("in.jpg");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    picture->write(data, size);
    for (const char *opts : {"-acivu", "-dlu"}) {
        int status = fuzz::runprogram(shotinfo_main, shotinfo_reset,
                                      {"shotinfo", opts, "-s", " = ", picture->path()});
        if (status != 0 && status != 1) abort();
    }
    return 0;
}
