// Builds files of the TIFF family and of the raw formats that wrap a JPEG or
// a TIFF structure (RAF, MRW), around TIFF data made with the fixture
// builder.
#pragma once

#include <cstdint>
#include <string>

#include "fixture.h"

namespace fx {

// A TIFF file: the TIFF data is the file.  Raw variants change the magic
// number: ORF 0x4F52 ("IIRO"/"MMOR") or 0x5352 ("IIRS"), RW2 0x55.
Bytes tifffile(Tiff t, uint16_t magic = 42);

// A RW2: IFD0 of `raw` (magic 0x55) with the JPEG of `inner` stored under
// JpgFromRaw (0x002E).
Bytes rw2file(Tiff raw, const Tiff &inner);

// A RAF: the 148-byte header whose fields at 84 place the JPEG of the TIFF
// data right after it, then that JPEG and some raw data.
Bytes raffile(const Tiff &t);
constexpr uint32_t kRafJpeg = 148;

// A MRW: "\0MRM", the block area's length, then the blocks PRD, TTW (the
// TIFF data) and PAD.
Bytes mrwfile(const Tiff &t);
// The file offset of the TTW block's data, where its TIFF data starts.
constexpr uint32_t kMrwTiff = 8 + 8 + 24 + 8;

// The DNGPrivateData (0xC634) value of a DNG that keeps the camera's maker
// note: "Adobe", NUL, "MakN", the length of the rest, the note's byte order,
// the offset it had in the original file, then the note built for that
// offset.
Bytes dngprivate(const Note &n, uint32_t original);

}  // namespace fx
