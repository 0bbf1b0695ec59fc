/*
 * Reads a yes/no answer from the console and patches bytes inside an already open file.
 */
#include "toolio.h"

#include <cerrno>
#include <cstring>

#include "exif.h"

bool askyes() {
    int first = getchar();
    // Starting from first keeps an empty line from swallowing the next one.
    int c = first;
    while (c != '\n' && c != EOF) c = getchar();
    return first == 'y' || first == 'Y';
}

void writeat(FILE *fp, long pos, const unsigned char *bytes, size_t n) {
    long back = ftell(fp);
    if (back < 0 || fseek(fp, pos, SEEK_SET) != 0) exifdie(strerror(errno));
    if (n && fwrite(bytes, 1, n, fp) != n) exifdie(strerror(errno));
    // Buffered bytes may fail only here, after fwrite has reported success.
    if (fflush(fp) != 0) exifdie(strerror(errno));
    if (fseek(fp, back, SEEK_SET) != 0) exifdie(strerror(errno));
}
