// Builds ISO base media files (HEIF, AVIF, Canon CR3) and JPEG XL files
// around TIFF data made with the fixture builder, and says where each of
// their boxes and Exif blocks lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"

namespace fx {

Bytes be16(uint32_t v);
Bytes be32(uint32_t v);
Bytes be64(uint64_t v);

// A box of a built file.
struct Span {
    std::string path;  // its type, after those of the boxes it is in: "meta/iloc"
    uint64_t start;    // its size field
    uint64_t body;     // its first byte after the header
    uint64_t end;      // one past its last byte
};

// A built file and where its parts lie.
struct Built {
    Bytes file;
    std::vector<Span> boxes;  // in file order, each box before those inside it
    // Each Exif block's offset, in the order the reader lists them: file
    // order, and a CR3's in the order CMT1, CMT2, CMT4, CMT3.
    std::vector<uint64_t> blocks;
    // The box of that path; throws when there is none.
    const Span &box(const std::string &path) const;
};

// How a HEIF Exif item's data (an ExifDataBlock) begins.
enum class ExifLead {
    offset0,  // its 4-byte offset field, 0: the TIFF header follows
    offset6,  // the field, 6, then "Exif\0\0"
    none,     // no field: the TIFF header first
    exif6,    // "Exif\0\0" where the field should be
    app1,     // an APP1 marker, a length and "Exif\0\0" where the field should be
};
// The item data of the TIFF data.
Bytes exifdatablock(const Bytes &tiff, ExifLead lead);
// The TIFF header's position in it.
uint64_t leadsize(ExifLead lead);

// An item of a HEIF file.
struct HeifItem {
    uint32_t id = 0;
    std::string type = "Exif";
    Bytes data;                    // the item's bytes (for method 2: taken from `from`)
    int method = 0;                // 0: in `mdat`, 1: in `idat`, 2: a range of item `from`'s data
    std::vector<uint64_t> splits;  // its extents begin at 0 and at these offsets
    uint32_t from = 0;             // method 2: the item and where in its data this one begins
    uint64_t fromoffset = 0;
    uint64_t tiff = 0;  // an Exif item: where its TIFF header lies in data
    // Method 2: `iloc` lists the extents this many times over, so that the
    // data takes the same bytes again and again, as a hostile file's may.
    uint32_t repeat = 1;
};

// A HEIF file: `ftyp`, `meta` (hdlr, pitm, iloc, iinf, iref when an item
// is built from another, idat when one is stored there), `mdat`.  The
// extents of an item are stored in `mdat` or `idat` in reverse order with
// filler between them, so that only `iloc` says how they join.
class Heif {
public:
    explicit Heif(std::string brand = "heic") : brand_(std::move(brand)) {}

    // An item; items are listed in `iinf` and `iloc` in the order added.
    Heif &item(HeifItem item);
    // The Exif item of TIFF data, stored in `mdat` in one extent.
    Heif &exif(uint32_t id, const Bytes &tiff, ExifLead lead = ExifLead::offset0);

    // `iloc`'s version and field sizes (0, 4 or 8 bytes).  With offset
    // size 0 an item has one extent, placed by its base offset; with
    // length size 0 every extent runs to the end of its data source.
    Heif &iloc(int version, int offsetsize = 4, int lengthsize = 4, int basesize = 0,
               int indexsize = 0);
    Heif &iinf(int version, int infeversion = 2);
    // `mdat` before `meta`: the items' data first in the file, right after
    // an image item's; otherwise `meta` comes first and the Exif data last.
    Heif &metalast(bool yes = true);
    // `mdat` with a 64-bit size.
    Heif &largemdat(bool yes = true);

    Built build() const;

private:
    std::string brand_;
    std::vector<HeifItem> items_;
    int ilocversion_ = 1, offsetsize_ = 4, lengthsize_ = 4, basesize_ = 0, indexsize_ = 0;
    int iinfversion_ = 0, infeversion_ = 2;
    bool metalast_ = false, largemdat_ = false;
};

// A CR3 file: `ftyp` (crx), `moov` holding Canon's `uuid` box with CNCV,
// CMT1 to CMT4 (each a whole TIFF structure) and THMB, then `mvhd` and a
// `trak`; a preview `uuid` box; `mdat`.
Built cr3(const Tiff &ifd0, const Tiff &exififd, const Tiff &makernote, const Tiff &gps);

// A JPEG XL file: the signature box, `ftyp`, and the codestream box
// `jxlc`, with the TIFF data in an `Exif` box before or after it, or in a
// `brob` box of Brotli-compressed `Exif` data.  Before the codestream, the
// codestream box is the last and has size 0.
enum class JxlExif { before, after, brob };
Built jxl(const Bytes &tiff, JxlExif how = JxlExif::before);

}  // namespace fx
