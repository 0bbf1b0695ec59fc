// Where the two rewriting tools write the values they change: into a
// JPEG's APP1 segment, or through a container's blocks; and the pictures
// of a container, each the blocks that are written as one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include "container.h"
#include "exif.h"

// Where the values of one Exif block are written.  A failed write ends the
// program.
class valuesink {
public:
    virtual ~valuesink() = default;
    // value: where the field's stored bytes lie in the block as read.
    virtual void write(const proprec &prop, const unsigned char *value, const unsigned char *bytes,
                       size_t n) = 0;
};

// A JPEG's APP1 payload, which starts at file position pos and was read
// into buf.
class jpegsink : public valuesink {
public:
    jpegsink(FILE *fp, long pos, const unsigned char *buf) : fp_(fp), pos_(pos), buf_(buf) {}
    void write(const proprec &prop, const unsigned char *value, const unsigned char *bytes,
               size_t n) override;

private:
    FILE *fp_;
    long pos_;
    const unsigned char *buf_;
};

// The blocks of a container, by the part of the picture each holds.
class containersink : public valuesink {
public:
    containersink(const formats::source &src, std::vector<formats::block *> parts)
        : src_(src), parts_(std::move(parts)) {}
    void write(const proprec &prop, const unsigned char *value, const unsigned char *bytes,
               size_t n) override;

private:
    const formats::source &src_;
    std::vector<formats::block *> parts_;
};

// The Exif blocks that make up one picture, each with where its values are
// written: one block of a JPEG or container, or every copy of a picture
// stored twice (a RW2's TIFF and its JPEG).
struct blockref {
    propset *ps;
    valuesink *sink;
};
using picture = std::vector<blockref>;

// The pictures of a container, with the parsed blocks and the sinks they
// point to.
struct containerpictures {
    std::vector<std::unique_ptr<propset>> sets;
    std::vector<std::unique_ptr<containersink>> sinks;
    std::vector<picture> pictures;
};

// Parses every unit of the container; the units with properties become
// pictures, all of them one picture when the container stores one picture
// several times.
containerpictures picturesof(const formats::source &src, formats::container &c);
