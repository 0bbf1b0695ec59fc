// shotnote: shows the Exif user comment of JPEG files, sets it to an ASCII
// text or blanks it with zero bytes, in place.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "exif.h"
#include "programs.h"
#include "toolio.h"

namespace {

int bflag = 0;
int iflag = 1;
int nflag = 0;
int vflag = 0;
const char *com = nullptr;
const char *delim = ": ";
int fnum = 0;
const char *version = "1.00";

constexpr uint32_t TAG_USERCOMMENT = 0x9286;
// A comment value opens with an 8-byte character code.
constexpr size_t CODELEN = 8;
constexpr unsigned char asciicode[CODELEN] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
// An APP1 payload that does not open with this belongs to another application.
constexpr unsigned char exifid[6] = {'E', 'x', 'i', 'f', 0, 0};

[[noreturn]] void usage() {
    fprintf(stderr, "Usage: %s [options] [-w string] file ...\n", progname);
    fprintf(stderr, "Displays or sets Exif comment in the specified files.\n");
    fprintf(stderr, "Version: %s\n\n", version);
    fprintf(stderr, "Available options:\n");
    fprintf(stderr, "  -b\tOverwrite the comment tag with zeros.\n");
    fprintf(stderr, "  -f\tAnswer 'yes' to any confirmation prompts.\n");
    fprintf(stderr, "  -i\tConfirm overwrites (default).\n");
    fprintf(stderr, "  -n\tAnswer 'no' to any confirmation prompts.\n");
    fprintf(stderr, "  -v\tBe verbose about comment information.\n");
    fprintf(stderr, "  -w\tSet comment to provided string.\n");
    fprintf(stderr, "  -s\tSet delimiter to provided string (default: \": \").\n");
    exifexit(1);
}

bool writemode() { return bflag || com; }

// A per-file message, file name first.  Standard output goes first so that
// a pending heading stays ahead of the message.
void filemsg(const char *fname, const char *msg) {
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", fname, msg);
}

bool isasciicode(const unsigned char *code) { return memcmp(code, asciicode, CODELEN) == 0; }

// The character code as text: up to its first NUL, never beyond its 8 bytes.
std::string codetext(const unsigned char *code) {
    const char *s = reinterpret_cast<const char *>(code);
    return std::string(s, strnlen(s, CODELEN));
}

bool emptytext(const proprec &prop) { return !prop.text || prop.text->empty(); }

// The comment value when all of its bytes, the code included, lie inside the
// Exif block; null otherwise (an offset past the data, or a value too short
// to hold the code, whose field then holds data rather than an offset).
const unsigned char *commentvalue(const proprec &prop, const tiffctx &tiff) {
    if (prop.count < CODELEN) return nullptr;
    return tiff.at(prop.rawval, prop.count);
}

int printcom(const char *fname, const proprec *prop, const tiffctx &tiff) {
    if (!prop) {
        filemsg(fname, "comment not available");
        return 1;
    }
    const unsigned char *value = commentvalue(*prop, tiff);
    if (!value) {
        filemsg(fname, "comment value out of range");
        return 1;
    }
    if (vflag) printf("Supported Length%s%d\n", delim, static_cast<int>(prop->count - CODELEN));

    int result = 0;
    if (value[0] == 0) {
        result = 2;  // undefined code
    } else {
        std::string code = codetext(value);
        if (!isasciicode(value)) {
            result = 3;
            if (!vflag) exifwarn2("comment type not supported", code.c_str());
        }
        if (vflag) printf("Type%s%s\n", delim, code.c_str());
    }
    if (result == 0 && emptytext(*prop)) result = 2;

    const char *text = result == 0 ? prop->text->c_str() : "";
    if (!vflag) {
        printf("%s", usertext(text).c_str());
        return result;
    }
    if (result != 3) {
        // The length counts the stored bytes.
        printf("Length%s%d\n", delim, static_cast<int>(strlen(text)));
        printf("Comment%s%s\n", delim, usertext(text).c_str());
    }
    return result;
}

// Whether the comment may be overwritten.  An unset or empty comment is
// taken without asking.
bool mayoverwrite(const char *fname, const proprec &prop, const unsigned char *value) {
    if (!iflag || value[0] == 0) return true;
    bool ascii = isasciicode(value);
    if (ascii && emptytext(prop)) return true;
    if (nflag) return false;
    if (ascii)
        fprintf(stderr, "overwrite comment in %s? (y/n [n]) ", fname);
    else
        fprintf(stderr, "overwrite %s comment in %s? (y/n [n]) ", codetext(value).c_str(), fname);
    if (askyes()) return true;
    fprintf(stderr, "not overwritten\n");
    return false;
}

// The new value: the ASCII code, the text cut to the space, then blanks.
std::vector<unsigned char> asciivalue(const char *fname, const char *text, size_t count) {
    size_t space = count - CODELEN;
    size_t len = strlen(text);
    if (len > space) {
        filemsg(fname, "truncating comment to fit");
        len = space;
    }
    std::vector<unsigned char> value(asciicode, asciicode + CODELEN);
    value.insert(value.end(), text, text + len);
    value.resize(count, ' ');
    return value;
}

// Rewrites the comment value in the file; pos is the file position of the
// segment's first payload byte, buf the payload as read.
int writecom(FILE *fp, const char *fname, long pos, const proprec *prop,
             const unsigned char *buf, const tiffctx &tiff) {
    if (!prop) {
        filemsg(fname, "comment not available");
        return 1;
    }
    if (prop->count <= CODELEN) {
        filemsg(fname, "comment size zero");
        return 1;
    }
    const unsigned char *value = commentvalue(*prop, tiff);
    if (!value) {
        filemsg(fname, "comment value out of range");
        return 1;
    }
    if (!mayoverwrite(fname, *prop, value)) return 1;

    long at = pos + static_cast<long>(value - buf);
    if (bflag) {
        std::vector<unsigned char> zeros(prop->count, 0);
        writeat(fp, at, zeros.data(), zeros.size());
    }
    if (com) {
        std::vector<unsigned char> text = asciivalue(fname, com, prop->count);
        writeat(fp, at, text.data(), text.size());
    }
    return 0;
}

bool isexif(const segbuf &buf) {
    return buf.size() >= sizeof exifid && memcmp(buf.data(), exifid, sizeof exifid) == 0;
}

// Shows or rewrites the comment of one Exif segment.
int docomment(FILE *fp, const char *fname, long pos, const segbuf &buf) {
    std::unique_ptr<propset> ps = exifscan(buf.data(), buf.size(), 0);
    int result;
    if (!ps || !ps->props) {
        filemsg(fname, "couldn't find Exif properties");
        result = 1;
    } else {
        const proprec *prop = ps->findstd(TAG_USERCOMMENT);
        result = writemode() ? writecom(fp, fname, pos, prop, buf.data(), ps->tiff)
                             : printcom(fname, prop, ps->tiff);
    }
    exiffree(ps);
    return result;
}

int doit(FILE *fp, const char *fname) {
    bool found = false;
    int result = 1;
    for (bool first = true;; first = false) {
        int marker = 0;
        unsigned int length = 0;
        if (jpegscan(fp, marker, length, first) == 0) {
            if (found) return result;
            filemsg(fname, "couldn't find Exif data");
            return 1;
        }
        if (marker != JPEG_M_APP1) {
            jpegskip(fp, length);
            continue;
        }
        // Where the payload starts in the file, for a write; a stream that
        // cannot tell (a pipe) gives -1 and fails only when a write is
        // attempted.  Telling costs a system call, so only writing asks.
        long pos = writemode() ? ftell(fp) : -1;
        segbuf &buf = segmentbuffer();
        if (!jpegread(fp, length, buf)) {
            filemsg(fname, "error reading JPEG (length mismatch)");
            return 1;
        }
        // Other applications' blocks (XMP and the like) are none of ours.
        if (!isexif(buf)) continue;
        found = true;
        result = docomment(fp, fname, pos, buf);
    }
}

// One picture; a broken one ends here, and the run goes on (what was
// already rewritten in it stays).  Returns what doit returns, or 1.
int readpicture(FILE *fp, const char *fname, bool several) {
    try {
        return doit(fp, fname);
    } catch (const brokenpicture &broken) {
        reportbroken(broken, fname, several);
        return 1;
    }
}

}  // namespace

void shotnote_reset() {
    bflag = nflag = vflag = 0;
    iflag = 1;
    com = nullptr;
    delim = ": ";
    fnum = 0;
    optind = 0;
}

int shotnote_main(int argc, char **argv) {
    progname = argv[0];
    debug = 0;
    int c;
    while ((c = getopt(argc, argv, "bfinvw:s:")) != -1) {
        switch (c) {
        case 'b': bflag = 1; break;
        case 'f': iflag = 0; break;
        case 'i': iflag = 1; break;
        case 'n':
            nflag = 1;
            iflag = 1;
            break;
        case 'v': vflag = 1; break;
        case 'w': com = optarg; break;
        case 's': delim = optarg; break;
        default: usage();
        }
    }
    argc -= optind;
    argv += optind;
    if (argc == 0) usage();

    bool display = !writemode();
    int status = 0;
    fnum = 0;
    for (int i = 0; i < argc; i++) {
        const char *fname = argv[i];
        openfile fp(jpegopen(fname, display ? "rb" : "r+b"));
        if (!fp) {
            exifwarn2(strerror(errno), fname);
            status = 1;
            continue;
        }
        fnum++;
        if (argc == 1) {
            status = readpicture(fp.get(), fname, false);
        } else {
            if (display) {
                if (vflag)
                    printf("%s%s:\n", fnum == 1 ? "" : "\n", fname);
                else
                    printf("%s%s", fname, delim);
            }
            // Empty and foreign comments are no failure among several files.
            if (readpicture(fp.get(), fname, true) == 1) status = 1;
        }
        if (display && !vflag) printf("\n");
    }
    return status;
}
