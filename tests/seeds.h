// Pictures that exercise every path of the programs, made by the fixture
// builder: the seed inputs of the fuzz targets, and a suite of their own.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fixture.h"

namespace fx {

struct Seed {
    std::string name;  // a file name: what the picture exercises
    Bytes bytes;
};

// One picture per maker-note layout, per tag with handling of its own and
// per message of the JPEG marker walk.
std::vector<Seed> seeds();

}  // namespace fx
