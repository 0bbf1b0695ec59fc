// JPEG marker scanner: walks the marker structure from the start of image to
// the start of scan, stopping at APP1 and APP2 segments.
#include <cerrno>
#include <cstring>

#include "exif.h"

namespace {

// One input buffer for the one picture open at a time.  Given to the stream,
// it spares the status call stdio makes to size a buffer of its own, and at
// 16 KiB it holds the segments before the scan of most pictures in one read.
// A stream opened while another holds it gets stdio's own buffer.  Only
// the program's own thread opens streams with jpegopen.
char inbuf[16384];
FILE *inbufowner = nullptr;

// The scan of the picture each thread reads.
thread_local jpeginput *in = nullptr;
thread_local int jpg_prcsn = 0;
thread_local int jpg_height = 0;
thread_local int jpg_width = 0;
thread_local int jpg_cmpnts = 0;
thread_local const char *jpg_prcss = nullptr;
thread_local int seensof = 0;

// Names of the coding processes by frame-header marker; the lookup stops at
// the first value above 0xFF.
constexpr valdesc process[] = {
    {0xC0, "Baseline"},
    {0xC1, "Extended sequential"},
    {0xC2, "Progressive"},
    {0xC3, "Lossless"},
    {0xC5, "Differential sequential"},
    {0xC6, "Differential progressive"},
    {0xC7, "Differential lossless"},
    {0xC9, "Extended sequential, arithmetic coding"},
    {0xCA, "Progressive, arithmetic coding"},
    {0xCB, "Lossless, arithmetic coding"},
    {0xCD, "Differential sequential, arithmetic coding"},
    {0xCE, "Differential progressive, arithmetic coding"},
    {0xCF, "Differential lossless, arithmetic coding"},
    {0x100, "Unknown"},
};

bool issof(int code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// A stream is read by one thread, which reads one at a time: the stream's
// lock is not needed.
int jpg1byte() {
    int c;
    if (in->fp)
        c = getc_unlocked(in->fp);
    else
        c = in->pos < in->end ? *in->pos++ : EOF;
    if (c == EOF) picturebroken("invalid JPEG format");
    return c;
}

int jpg2byte() {
    int hi = jpg1byte();
    return (hi << 8) | jpg1byte();
}

unsigned int mkrlen() {
    int len = jpg2byte();
    if (len < 2) picturebroken("invalid JPEG marker (length mismatch)");
    return static_cast<unsigned int>(len - 2);
}

// Reads n bytes and lets them go, in blocks: the same bytes as one by one.
// False when the stream ends first.  Like every read of the scanner, it
// takes no stream lock.
bool readpast(FILE *fp, unsigned int n) {
    unsigned char scratch[4096];
    while (n > 0) {
        const size_t block = n < sizeof scratch ? n : sizeof scratch;
        if (fread_unlocked(scratch, 1, block, fp) != block) return false;
        n -= static_cast<unsigned int>(block);
    }
    return true;
}

// Bytes in memory are passed over at once; cut short, the input is left
// at its end, as a stream would be.
bool readpast(jpeginput &src, unsigned int n) {
    if (src.fp) return readpast(src.fp, n);
    if (static_cast<size_t>(src.end - src.pos) < n) {
        src.pos = src.end;
        return false;
    }
    src.pos += n;
    return true;
}

void skipmkr() {
    if (!readpast(*in, mkrlen())) picturebroken("invalid JPEG format");
}

int topmkr() {
    if (jpg1byte() != 0xFF) return 0x100;
    return jpg1byte();
}

int nxtmkr() {
    int skipped = 0;
    int c;
    while ((c = jpg1byte()) != 0xFF) skipped++;
    while ((c = jpg1byte()) == 0xFF) {
    }
    if (skipped) exifwarn("skipped spurious bytes in JPEG");
    return c;
}

void sofmrk(int code) {
    unsigned int len = mkrlen();
    jpg_prcsn = jpg1byte();
    jpg_height = jpg2byte();
    jpg_width = jpg2byte();
    jpg_cmpnts = jpg1byte();
    const valdesc *row = process;
    while (row->value <= 0xFF && row->value != code) row++;
    jpg_prcss = row->descr;
    if (len != static_cast<unsigned int>(jpg_cmpnts) * 3 + 6)
        picturebroken("invalid JPEG SOF marker (length mismatch)");
    for (int i = 0; i < jpg_cmpnts * 3; i++) jpg1byte();
    seensof = 1;
}

}  // namespace

int jpegscan(jpeginput &src, int &marker, unsigned int &length, bool first) {
    in = &src;
    if (first && topmkr() != JPEG_M_SOI) {
        exifwarn("doesn't appear to be a JPEG file; searching for start of image");
        if (nxtmkr() != JPEG_M_SOI) picturebroken("start of image not found");
    }
    for (;;) {
        marker = nxtmkr();
        if (issof(marker)) {
            sofmrk(marker);
        } else if (marker == JPEG_M_EOI || marker == JPEG_M_SOS) {
            return 0;
        } else if (marker == JPEG_M_APP1 || marker == JPEG_M_APP2) {
            length = mkrlen();
            return 1;
        } else {
            skipmkr();
        }
    }
}

int jpegscan(FILE *fp, int &marker, unsigned int &length, bool first) {
    jpeginput src(fp);
    return jpegscan(src, marker, length, first);
}

int jpeginfo(int &prcsn, int &cmpnts, int &height, int &width, const char *&prcss) {
    prcsn = jpg_prcsn;
    cmpnts = jpg_cmpnts;
    height = jpg_height;
    width = jpg_width;
    prcss = jpg_prcss;
    return seensof;
}

void jpegskip(FILE *fp, unsigned int length) {
    // A payload no longer than the input buffer is read and let go: a seek
    // would drop the buffer and read it again.  A pipe cannot seek at all.
    // A payload cut short leaves the stream at its end, where the next
    // marker search reports the damage.
    if (length <= sizeof inbuf) {
        readpast(fp, length);
        return;
    }
    if (fseek(fp, static_cast<long>(length), SEEK_CUR) == 0) return;
    if (errno != ESPIPE) exifdie(strerror(errno));
    readpast(fp, length);
}

void jpegskip(jpeginput &src, unsigned int length) {
    if (src.fp)
        jpegskip(src.fp, length);
    else
        readpast(src, length);
}

FILE *jpegopen(const char *path, const char *mode) {
    FILE *fp = fopen(path, mode);
    if (!fp) return nullptr;
    if (!inbufowner && setvbuf(fp, inbuf, _IOFBF, sizeof inbuf) == 0) inbufowner = fp;
    // A folder opens but cannot be read.  Its first read tells, and costs
    // nothing: it fills the buffer the scan reads from anyway.
    int c = getc_unlocked(fp);
    if (c != EOF) {
        ungetc(c, fp);
    } else if (ferror(fp)) {
        const int err = errno;
        jpegclose(fp);
        errno = err;
        return nullptr;
    }
    return fp;
}

void jpegclose(FILE *fp) {
    fclose(fp);
    if (fp == inbufowner) inbufowner = nullptr;
}

segbuf &segmentbuffer() {
    thread_local segbuf buf;
    return buf;
}

bool jpegread(FILE *fp, unsigned int length, segbuf &buf) {
    buf.resize(length);
    return fread_unlocked(buf.data(), 1, length, fp) == length;
}

bool jpegpayload(jpeginput &src, unsigned int length, segbuf &buf, const unsigned char *&data) {
    if (src.fp) {
        const bool whole = jpegread(src.fp, length, buf);
        data = buf.data();
        return whole;
    }
    data = src.pos;
    return readpast(src, length);
}
