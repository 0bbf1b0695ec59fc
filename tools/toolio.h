// Stream helpers shared by the two rewriting tools.
#pragma once

#include <cstddef>
#include <cstdio>

// Reads one line from standard input (the rest of the line is discarded);
// true when its first character is y or Y.  An empty line or the end of
// input is a no.
bool askyes();

// Writes n bytes at absolute file position pos, then returns the stream to
// where it stood, so that a marker scan can go on.  A failed seek or write
// ends the program with the system's error text.
void writeat(FILE *fp, long pos, const unsigned char *bytes, size_t n);
