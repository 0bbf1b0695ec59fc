// libFuzzer target: decodes an arbitrary byte string as an Exif APP1
// payload, with and without the interpretation pass.
#include <vector>

#include "exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // An exactly sized copy, so that any read past the end is caught.
    std::vector<unsigned char> block(data, data + size);
    std::unique_ptr<propset> ps = exifparse(block.data(), block.size());
    exiffree(ps);
    ps = exifscan(block.data(), block.size(), 0);
    exiffree(ps);
    return 0;
}
