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

#include "container.h"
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

// Where the values of one Exif block are written.  A failed write ends the
// program.
class valuesink {
public:
    virtual ~valuesink() = default;
    virtual void write(const proprec &prop, const unsigned char *value, const unsigned char *bytes,
                       size_t n) = 0;
};

// A JPEG's APP1 payload, which starts at file position pos and was read
// into buf.
class jpegsink : public valuesink {
public:
    jpegsink(FILE *fp, long pos, const unsigned char *buf) : fp_(fp), pos_(pos), buf_(buf) {}
    void write(const proprec &, const unsigned char *value, const unsigned char *bytes,
               size_t n) override {
        writeat(fp_, pos_ + static_cast<long>(value - buf_), bytes, n);
    }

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
    void write(const proprec &prop, const unsigned char *, const unsigned char *bytes,
               size_t n) override {
        if (prop.part >= parts_.size() ||
            !formats::writeblock(src_, *parts_[prop.part], prop.rawval, bytes, n))
            exifdie(strerror(errno));
    }

private:
    const formats::source &src_;
    std::vector<formats::block *> parts_;
};

// The Exif blocks that make up one picture, each with where its values are
// written: one block, or every copy of a picture stored twice (a RW2's
// TIFF and its JPEG).
struct blockref {
    propset *ps;
    valuesink *sink;
};
using picture = std::vector<blockref>;

// The first block of the picture with a comment, and the comment.
const blockref *holder(const picture &pic, const proprec *&prop) {
    for (const blockref &b : pic)
        if ((prop = b.ps->findstd(TAG_USERCOMMENT))) return &b;
    prop = nullptr;
    return nullptr;
}

// The new value of a comment field of count bytes.
std::vector<unsigned char> newvalue(const char *fname, size_t count) {
    if (bflag && !com) return std::vector<unsigned char>(count, 0);
    return asciivalue(fname, com, count);
}

// Rewrites the comment value of the picture, in every copy that holds one.
int writecom(const char *fname, const picture &pic) {
    const proprec *prop = nullptr;
    const blockref *shown = holder(pic, prop);
    if (!prop) {
        filemsg(fname, "comment not available");
        return 1;
    }
    if (prop->count <= CODELEN) {
        filemsg(fname, "comment size zero");
        return 1;
    }
    const unsigned char *value = commentvalue(*prop, shown->ps->contextof(*prop));
    if (!value) {
        filemsg(fname, "comment value out of range");
        return 1;
    }
    if (!mayoverwrite(fname, *prop, value)) return 1;

    // Blanking with -b comes first; a text given as well is written over it.
    if (bflag) {
        std::vector<unsigned char> zeros(prop->count, 0);
        shown->sink->write(*prop, value, zeros.data(), zeros.size());
    }
    if (com) {
        std::vector<unsigned char> text = newvalue(fname, prop->count);
        shown->sink->write(*prop, value, text.data(), text.size());
    }
    for (const blockref &copy : pic) {
        const proprec *other = &copy == shown ? nullptr : copy.ps->findstd(TAG_USERCOMMENT);
        const unsigned char *at = other && other->count > CODELEN
                                      ? commentvalue(*other, copy.ps->contextof(*other))
                                      : nullptr;
        if (!at) continue;
        std::vector<unsigned char> bytes = newvalue(fname, other->count);
        copy.sink->write(*other, at, bytes.data(), bytes.size());
    }
    return 0;
}

bool isexif(const segbuf &buf) {
    return buf.size() >= sizeof exifid && memcmp(buf.data(), exifid, sizeof exifid) == 0;
}

// Shows or rewrites the comment of one picture.
int comment(const char *fname, const picture &pic) {
    if (writemode()) return writecom(fname, pic);
    const proprec *prop = nullptr;
    const blockref *shown = holder(pic, prop);
    return printcom(fname, prop, shown ? shown->ps->contextof(*prop) : pic.front().ps->tiff);
}

// Shows or rewrites the comment of one Exif segment.
int docomment(FILE *fp, const char *fname, long pos, const segbuf &buf) {
    std::unique_ptr<propset> ps = exifscan(buf.data(), buf.size(), 0);
    int result;
    if (!ps || !ps->props) {
        filemsg(fname, "couldn't find Exif properties");
        result = 1;
    } else {
        jpegsink sink(fp, pos, buf.data());
        result = comment(fname, {{ps.get(), &sink}});
    }
    exiffree(ps);
    return result;
}

// Every Exif block of a file in another container; the result of the last
// picture, as for the segments of a JPEG, or 1.
int docontainer(const formats::opened &file, const char *fname) {
    formats::container c = formats::walk(*file.src, file.kind);
    if (writemode() && formats::refused(c)) {
        filemsg(fname, "Exif data cannot be rewritten in place");
        return 1;
    }
    std::vector<std::unique_ptr<propset>> sets;
    std::vector<std::unique_ptr<containersink>> sinks;
    std::vector<picture> pictures;
    for (std::vector<formats::block *> &unit : formats::units(c)) {
        std::unique_ptr<propset> ps = formats::parseparts(c, {unit.begin(), unit.end()}, 0, false);
        if (!ps || !ps->props) continue;
        sinks.push_back(std::make_unique<containersink>(*file.src, unit));
        pictures.push_back({{ps.get(), sinks.back().get()}});
        sets.push_back(std::move(ps));
    }
    if (pictures.empty()) {
        filemsg(fname, "couldn't find Exif data");
        return 1;
    }
    // The copies of one picture have one comment.
    if (c.onepicture) {
        picture all;
        for (const picture &p : pictures) all.insert(all.end(), p.begin(), p.end());
        pictures = {all};
    }
    int result = 1;
    for (const picture &pic : pictures) result = comment(fname, pic);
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
        formats::opened file = formats::lookat(fp);
        if (file.kind) return docontainer(file, fname);
        return doit(file.jpeg, fname);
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
