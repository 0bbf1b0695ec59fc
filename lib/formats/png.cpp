// PNG chunks: eXIf and the raw-profile text chunks.
#include "container.h"

namespace formats {

void walkpng(const source &, container &) {}

}  // namespace formats
