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

// Well-formed pictures: one per maker-note layout and per tag with handling
// of its own, in both byte orders where that matters.
std::vector<Seed> pictures();

// A file of each container other than JPEG, in both byte orders.
std::vector<Seed> containerfiles();

// The pictures, a stream for each message of the JPEG marker walk, and a
// file of each container other than JPEG.
std::vector<Seed> seeds();

}  // namespace fx
