// ISO base media boxes: HEIF and AVIF items, Canon CR3 boxes, JPEG XL boxes.
#include "container.h"

namespace formats {

void walkbmff(const source &, container &) {}
void walkjxl(const source &, container &) {}

}  // namespace formats
