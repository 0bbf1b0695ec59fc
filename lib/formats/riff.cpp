// RIFF chunks of WebP: the EXIF chunk.
#include "container.h"

namespace formats {

void walkwebp(const source &, container &) {}

}  // namespace formats
