// Stream helpers shared by the two rewriting tools, and the safe
// replacement of a file whose length changes.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Reads one line from standard input (the rest of the line is discarded);
// true when its first character is y or Y.  An empty line or the end of
// input is a no.
bool askyes();

// Writes n bytes at absolute file position pos, then returns the stream to
// where it stood, so that a marker scan can go on.  A failed seek or write
// ends the program with the system's error text.
void writeat(FILE *fp, long pos, const unsigned char *bytes, size_t n);

// A new version of a file, put in its place whole or not at all: written
// to a temporary file in the same folder, flushed to disk, given the
// original's permission bits (and owner and group where the process may),
// then renamed over it.  A symbolic link is followed: the file it leads to
// is replaced.  Until commit succeeds the original is untouched, and a
// replacement that goes without committing removes its temporary file.
// A false result leaves the reason in error().
class replacement {
public:
    // Prepares the replacement of the file at path; st is the status of
    // the file as opened.
    replacement(const char *path, const struct stat &st);
    ~replacement();
    replacement(const replacement &) = delete;
    replacement &operator=(const replacement &) = delete;

    bool write(const unsigned char *bytes, size_t n);
    // Copies the bytes [from, to) of the open file fd; up to its end when
    // to is UINT64_MAX.
    bool copy(int fd, uint64_t from, uint64_t to);
    bool commit();
    int error() const { return error_; }

private:
    bool fail();

    struct stat st_;
    std::string target_, temp_;
    int fd_ = -1;
    int error_ = 0;
    bool done_ = false;
};
