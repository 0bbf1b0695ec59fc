// Builds PNG and WebP files for tests around TIFF data made with the Exif
// builder: chunks in the order added, each with the length, CRC and pad
// byte its format wants unless told otherwise, and the file offsets of
// every chunk, for damage at the structure's boundaries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"

namespace fx {

// Chunks of four-character types and their data, laid out one after the
// other from a first offset.
class Chunked {
public:
    size_t count() const { return chunks_.size(); }
    // File offsets of chunk i: its first byte and its data.
    uint32_t chunkat(size_t i) const;
    uint32_t dataat(size_t i) const { return chunkat(i) + 8; }
    uint32_t datasize(size_t i) const { return static_cast<uint32_t>(chunks_[i].data.size()); }
    // Where each chunk starts, and where the last one ends.
    std::vector<uint32_t> boundaries() const;

protected:
    struct Chunk {
        std::string type;
        Bytes data;
        bool badcrc = false;  // PNG: a CRC that is off by one
        bool pad = false;     // WebP: a pad byte after odd data
    };
    Chunked(uint32_t first, uint32_t framing) : first_(first), framing_(framing) {}
    uint32_t size(const Chunk &c) const;

    std::vector<Chunk> chunks_;

private:
    uint32_t first_;    // offset of the first chunk
    uint32_t framing_;  // bytes of a chunk around its data, pad bytes aside
};

// ---------------------------------------------------------------------------
// PNG.

// The CRC-32 of PNG chunks.
uint32_t crc32of(const Bytes &b);
// The zlib stream of the bytes, as zTXt and compressed iTXt chunks hold.
Bytes deflated(const std::string &text);

// The signature, then the chunks: a big-endian data length, the type, the
// data and the CRC over type and data.
class Png : public Chunked {
public:
    Png() : Chunked(8, 12) {}

    Png &chunk(const std::string &type, const Bytes &data);
    // A chunk whose stored CRC is wrong.
    Png &badcrc(const std::string &type, const Bytes &data);
    Png &header();  // IHDR of a 1 x 1 truecolour picture
    Png &image();   // IDAT of that picture
    Png &end();     // IEND
    Png &exif(const Bytes &tiff) { return chunk("eXIf", tiff); }

    Bytes build() const;
};

// IHDR, the chunk, IDAT and IEND, or IHDR, IDAT, the chunk and IEND; the
// chunk is number 1 or 2.
Png pngwith(const std::string &type, const Bytes &data, bool afterimage = false);

// The text of a raw profile: a newline, the name, a newline, the length of
// the data in eight columns, a newline, then the data in hexadecimal digits
// in lines of `line` digits, each ending in a newline.
std::string rawprofile(const Bytes &data, bool upper = false, size_t line = 72,
                       const std::string &name = "exif");
constexpr char kProfileKeyword[] = "Raw profile type exif";

// The data of the text chunks: the keyword, a NUL and the text (tEXt);
// the keyword, a NUL, compression method 0 and the compressed text (zTXt);
// the keyword, a NUL, the compression flag and method, the language tag
// and the translated keyword each with a NUL, and the text (iTXt).
Bytes textdata(const std::string &keyword, const std::string &text);
Bytes ztxtdata(const std::string &keyword, const std::string &text);
Bytes itxtdata(const std::string &keyword, const std::string &text, bool compressed,
               const std::string &language = "", const std::string &translated = "");

// ---------------------------------------------------------------------------
// WebP.

// "RIFF", the size of the rest, "WEBP", then chunks: an id, a
// little-endian data size, the data and a pad byte after odd data.
class Webp : public Chunked {
public:
    Webp() : Chunked(12, 8) {}

    Webp &chunk(const std::string &id, const Bytes &data);
    // A chunk whose odd data has no pad byte after it (last chunks of
    // some writers).
    Webp &unpadded(const std::string &id, const Bytes &data);
    Webp &vp8x(uint8_t flags);  // of a 1 x 1 picture
    Webp &image();              // a VP8L chunk of that picture
    // The EXIF chunk: the TIFF data, after "Exif\0\0" when told.
    Webp &exif(const Bytes &tiff, bool prefix = false);

    Bytes build() const;
};

constexpr uint8_t kVp8xExif = 0x08;  // the VP8X flag of an EXIF chunk

// ---------------------------------------------------------------------------
// For the tests of the walks.

// A picture for the containers to hold: a Nikon's Make and the model,
// the three timestamps, a user comment, and a Nikon note with a TIFF
// header of its own, whose offsets count from that header wherever the
// data lies.  The values the writers change are given; the data's layout
// stays the same whatever they are.
struct Shot {
    std::string model = "NIKON D70";
    std::string created = "2024:05:06 07:08:09";    // DateTime, IFD0
    std::string generated = "2024:05:06 07:08:01";  // DateTimeOriginal, Exif IFD
    std::string digitized = "2024:05:06 07:08:02";  // DateTimeDigitized, Exif IFD
    Bytes comment;  // the whole UserComment value; empty: "Harbour at dawn"
};
constexpr size_t kCommentSize = 40;
// A UserComment value: the ASCII code, the text, spaces up to kCommentSize.
Bytes asciicomment(const std::string &text);

Tiff chunkpicture(bool bigendian, const Shot &shot);
inline Tiff chunkpicture(bool bigendian, const std::string &model = "NIKON D70") {
    Shot shot;
    shot.model = model;
    return chunkpicture(bigendian, shot);
}

// A run of a writer on a picture made with chunkpicture (its arguments,
// the file's name to follow), and the picture's values after it.
struct Change {
    const char *what;
    std::string program;
    std::vector<std::string> args;
    Shot after;
};
// shotclock -w moving the timestamps an hour on, shotnote -w with a new
// comment, shotnote -b blanking it; all without questions.
std::vector<Change> changes(const std::string &shotclock, const std::string &shotnote);

// Whether a line of standard error, after the program's name, is one of
// the Exif parser's own warnings.
bool parserwarning(const std::string &message);

// The line of shotinfo's trace before a block's own.
std::string banner(const std::string &where, uint64_t offset, uint64_t length);
// The lines of a program's standard error, without its name before each.
std::vector<std::string> messages(const std::string &err, const std::string &program);

// A file of the format corpus, from its manifest: the path from the
// corpus folder, IFD0's Make and Model (empty when it has none), and the
// byte order of its Exif data ("-" when no TIFF header can be read).
struct FormatFile {
    std::string path, make, model, byteorder;
};
// The manifest's rows of one folder ("png", ...) of the corpus at dir;
// empty when there is no manifest.
std::vector<FormatFile> formatfiles(const std::string &dir, const std::string &folder);

}  // namespace fx
