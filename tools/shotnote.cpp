// shotnote: shows the Exif user comment of pictures, sets it to a text or
// blanks it with zero bytes, in place; a JPEG without a comment field is
// given one.
#include <sys/stat.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "container.h"
#include "exif.h"
#include "exifgrow.h"
#include "operands.h"
#include "readahead.h"
#include "programs.h"
#include "toolio.h"
#include "valuesink.h"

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
constexpr unsigned char unicodecode[CODELEN] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
// An APP1 payload that does not open with this belongs to another application.
constexpr unsigned char exifid[6] = {'E', 'x', 'i', 'f', 0, 0};

// The usage text, on standard error for a wrong command line (status 1) or
// on standard output when asked for (status 0).
[[noreturn]] void usage(FILE *out = stderr, int status = 1) {
    fprintf(out, "Usage: %s [options] [-w string] file ...\n", progname);
    fprintf(out, "Displays or sets Exif comment in the specified files.\n");
    fprintf(out, "Version: %s\n\n", version);
    fprintf(out, "Available options:\n");
    fprintf(out, "  -b\tOverwrite the comment tag with zeros.\n");
    fprintf(out, "  -f\tAnswer 'yes' to any confirmation prompts.\n");
    fprintf(out, "  -i\tConfirm overwrites (default).\n");
    fprintf(out, "  -n\tAnswer 'no' to any confirmation prompts.\n");
    fprintf(out, "  -v\tBe verbose about comment information.\n");
    fprintf(out, "  -w\tSet comment to provided string.\n");
    fprintf(out, "  -s\tSet delimiter to provided string (default: \": \").\n");
    fprintf(out, "  -r\tDescend into folders.\n");
    exifexit(status);
}

bool writemode() { return bflag || com; }

// A per-file message, file name first.  Standard output goes first so that
// a pending heading stays ahead of the message.
void filemsg(const char *fname, const char *msg) {
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", fname, msg);
}

bool isasciicode(const unsigned char *code) { return memcmp(code, asciicode, CODELEN) == 0; }
bool isunicodecode(const unsigned char *code) { return memcmp(code, unicodecode, CODELEN) == 0; }
// The codes whose comments are shown as text.
bool istextcode(const unsigned char *code) { return isasciicode(code) || isunicodecode(code); }

// The character code as text: up to its first NUL, never beyond its 8 bytes.
std::string codetext(const unsigned char *code) {
    const char *s = reinterpret_cast<const char *>(code);
    return std::string(s, strnlen(s, CODELEN));
}

bool emptytext(const proprec &prop) { return !prop.text || prop.text->empty(); }

// The length shown for a comment: its bytes for an ASCII code, its
// characters for a UNICODE one (decoded into the output's encoding).
size_t textlength(const char *text, const unsigned char *code) {
    const size_t bytes = strlen(text);
    if (!isunicodecode(code) || !utf8output()) return bytes;
    size_t chars = 0;
    for (size_t i = 0; i < bytes; i++)
        chars += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;  // not a continuation
    return chars;
}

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
        if (!istextcode(value)) {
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
        printf("Length%s%d\n", delim, static_cast<int>(textlength(text, value)));
        printf("Comment%s%s\n", delim, usertext(text).c_str());
    }
    return result;
}

// Whether the comment may be overwritten.  An unset or empty comment is
// taken without asking.
bool mayoverwrite(const char *fname, const proprec &prop, const unsigned char *value) {
    if (!iflag || value[0] == 0) return true;
    bool ascii = isasciicode(value);
    if (istextcode(value) && emptytext(prop)) return true;
    if (nflag) return false;
    if (ascii)
        fprintf(stderr, "overwrite comment in %s? (y/n [n]) ", fname);
    else
        fprintf(stderr, "overwrite %s comment in %s? (y/n [n]) ", codetext(value).c_str(), fname);
    if (askyes()) return true;
    fprintf(stderr, "not overwritten\n");
    return false;
}

// The characters of a text from the command line: UTF-8 when it is valid
// UTF-8, else ISO 8859-1, a character a byte.
std::vector<uint32_t> characters(const char *text) {
    const size_t n = strlen(text);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    std::vector<uint32_t> chars;
    if (!isutf8(text, n)) return std::vector<uint32_t>(p, p + n);
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; k++) cp = (cp << 6) | (p[i + k] & 0x3F);
        chars.push_back(cp);
        i += len;
    }
    return chars;
}

size_t utf8size(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

void pututf8(bytevec &out, uint32_t cp) {
    const size_t len = utf8size(cp);
    if (len == 1) {
        out.push_back(static_cast<unsigned char>(cp));
        return;
    }
    static constexpr unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    out.push_back(static_cast<unsigned char>(lead[len] | (cp >> (6 * (len - 1)))));
    for (size_t k = len - 1; k > 0; k--)
        out.push_back(static_cast<unsigned char>(0x80 | ((cp >> (6 * (k - 1))) & 0x3F)));
}

size_t utf16size(uint32_t cp) { return cp > 0xFFFF ? 4 : 2; }

void putunit(bytevec &out, uint32_t unit, int bigendian) {
    const unsigned char hi = static_cast<unsigned char>(unit >> 8);
    const unsigned char lo = static_cast<unsigned char>(unit);
    out.push_back(bigendian ? hi : lo);
    out.push_back(bigendian ? lo : hi);
}

// Characters past U+FFFF take a surrogate pair.
void pututf16(bytevec &out, uint32_t cp, int bigendian) {
    if (cp <= 0xFFFF) {
        putunit(out, cp, bigendian);
        return;
    }
    cp -= 0x10000;
    putunit(out, 0xD800 | (cp >> 10), bigendian);
    putunit(out, 0xDC00 | (cp & 0x3FF), bigendian);
}

constexpr size_t kUnbounded = SIZE_MAX;

// A comment value for the text: the code, then the text in room bytes,
// cut at a character boundary and padded to fill them; with room
// kUnbounded, the whole text and no padding.  Pure ASCII text is written
// as ASCII; other text as UNICODE (UTF-16 in the block's byte order) when
// the room takes at least one character, else as ASCII-coded UTF-8.
bytevec commentbytes(const std::vector<uint32_t> &chars, int bigendian, size_t room, bool &cut) {
    bool ascii = true;
    for (uint32_t cp : chars) ascii = ascii && cp < 0x80;
    const bool unicode = !ascii && room >= utf16size(chars.front());
    size_t (*size)(uint32_t) = unicode ? utf16size : utf8size;
    bytevec value(unicode ? unicodecode : asciicode, (unicode ? unicodecode : asciicode) + CODELEN);
    size_t used = 0;
    cut = false;
    for (uint32_t cp : chars) {
        if (size(cp) > room - used) {
            cut = true;
            break;
        }
        if (unicode)
            pututf16(value, cp, bigendian);
        else
            pututf8(value, cp);
        used += size(cp);
    }
    if (room == kUnbounded) return value;
    if (unicode) {
        for (; room - used >= 2; used += 2) putunit(value, ' ', bigendian);
        if (room > used) value.push_back(0);
    }
    value.resize(CODELEN + room, ' ');
    return value;
}

// The first block of the picture with a comment, and the comment.
const blockref *holder(const picture &pic, const proprec *&prop) {
    for (const blockref &b : pic)
        if ((prop = b.ps->findstd(TAG_USERCOMMENT))) return &b;
    prop = nullptr;
    return nullptr;
}

// The new value of a comment field of count bytes, in a block of that
// byte order.
bytevec newvalue(const char *fname, size_t count, int bigendian) {
    if (bflag && !com) return bytevec(count, 0);
    bool cut = false;
    bytevec value = commentbytes(characters(com), bigendian, count - CODELEN, cut);
    if (cut) filemsg(fname, "truncating comment to fit");
    return value;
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
        std::vector<unsigned char> text =
            newvalue(fname, prop->count, shown->ps->contextof(*prop).bigendian);
        shown->sink->write(*prop, value, text.data(), text.size());
    }
    for (const blockref &copy : pic) {
        const proprec *other = &copy == shown ? nullptr : copy.ps->findstd(TAG_USERCOMMENT);
        const unsigned char *at = other && other->count > CODELEN
                                      ? commentvalue(*other, copy.ps->contextof(*other))
                                      : nullptr;
        if (!at) continue;
        std::vector<unsigned char> bytes =
            newvalue(fname, other->count, copy.ps->contextof(*other).bigendian);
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

// docomment's answer for an Exif segment that is to be given a comment.
constexpr int kAddHere = -1;

// Whether a comment field is added for the -w text: an empty one would
// only make a field without room for a later text.
bool adding() { return com && *com; }

// Shows or rewrites the comment of one Exif segment; kAddHere when the
// segment may be given one (mayadd) and has none.
int docomment(FILE *fp, const char *fname, long pos, const segbuf &buf, bool mayadd) {
    std::unique_ptr<propset> ps = exifscan(buf.data(), buf.size(), 0);
    int result;
    if (!ps || !ps->props) {
        filemsg(fname, "couldn't find Exif properties");
        result = 1;
    } else if (mayadd && adding() && !ps->findstd(TAG_USERCOMMENT)) {
        result = kAddHere;
    } else {
        jpegsink sink(fp, pos, buf.data());
        result = comment(fname, {{ps.get(), &sink}});
    }
    exiffree(ps);
    return result;
}

// The comment value added with -w, whole.
bytevec addedvalue(int bigendian) {
    bool cut = false;
    return commentbytes(characters(com), bigendian, kUnbounded, cut);
}

// Whether the comment may be added.
bool mayadd(const char *fname) {
    if (!iflag) return true;
    if (nflag) return false;
    fprintf(stderr, "add comment to %s? (y/n [n]) ", fname);
    if (askyes()) return true;
    fprintf(stderr, "not added\n");
    return false;
}

// Rewrites the JPEG with the bytes [from, to) replaced by `bytes`, through
// a new file put in the old one's place: 0 done, 1 not.
int replacespan(FILE *fp, const char *fname, uint64_t from, uint64_t to, const bytevec &bytes) {
    const int fd = fileno(fp);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        filemsg(fname, strerror(errno));
        return 1;
    }
    // A new file in the old one's place would part it from its other names.
    if (st.st_nlink > 1) {
        filemsg(fname, "has several links; not rewritten");
        return 1;
    }
    if (!mayadd(fname)) return 1;
    replacement file(fname, st);
    if (!file.copy(fd, 0, from) || !file.write(bytes.data(), bytes.size()) ||
        !file.copy(fd, to, UINT64_MAX) || !file.commit()) {
        filemsg(fname, strerror(file.error()));
        return 1;
    }
    return 0;
}

// The bytes of an APP1 segment from its length field on.
bytevec lengthandpayload(const bytevec &payload) {
    const size_t length = payload.size() + 2;
    bytevec out = {static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// An Exif segment without a comment, found at payload position pos.
struct addition {
    long pos;
    unsigned int length;
    bytevec payload;
};

// Gives the Exif segment a comment field holding the -w text.
int addcomment(FILE *fp, const char *fname, const addition &seg) {
    grownblock grown = growexif(seg.payload.data(), seg.payload.size(), addedvalue);
    if (grown.payload.empty()) {
        filemsg(fname, grown.refusal.c_str());
        return 1;
    }
    // The segment's length field comes just before its payload.
    const uint64_t from = static_cast<uint64_t>(seg.pos) - 2;
    return replacespan(fp, fname, from, static_cast<uint64_t>(seg.pos) + seg.length,
                       lengthandpayload(grown.payload));
}

// Whether the 9 bytes open an APP0 segment of JFIF: marker, length and
// identifier ("JFIF" or "JFXX" and a NUL).
bool isjfif(const unsigned char *head) {
    return head[0] == 0xFF && head[1] == 0xE0 &&
           (memcmp(head + 4, "JFIF", 5) == 0 || memcmp(head + 4, "JFXX", 5) == 0);
}

// Gives a JPEG without Exif data a new Exif segment holding the comment:
// right after the start of image, and after the JFIF segments there, which
// must come first.
int addexifblock(FILE *fp, const char *fname) {
    const int fd = fileno(fp);
    unsigned char head[9];
    if (pread(fd, head, 2, 0) != 2 || head[0] != 0xFF || head[1] != JPEG_M_SOI) {
        filemsg(fname, "couldn't find Exif data");
        return 1;
    }
    uint64_t at = 2;
    while (pread(fd, head, sizeof head, static_cast<off_t>(at)) == sizeof head && isjfif(head))
        at += 2 + ((head[2] << 8) | head[3]);
    const bytevec payload = newexifblock(addedvalue);
    if (payload.size() > kMaxApp1Payload) {
        filemsg(fname, "Exif data too large to add a comment");
        return 1;
    }
    bytevec segment = {0xFF, JPEG_M_APP1};
    const bytevec rest = lengthandpayload(payload);
    segment.insert(segment.end(), rest.begin(), rest.end());
    return replacespan(fp, fname, at, at, segment);
}

// Every Exif block of a file in another container; the result of the last
// picture, as for the segments of a JPEG, or 1.
int docontainer(const formats::opened &file, const char *fname) {
    formats::container c = formats::walk(*file.src, file.kind);
    if (writemode() && formats::refused(c)) {
        filemsg(fname, "Exif data cannot be rewritten in place");
        return 1;
    }
    // The copies of one picture have one comment.
    const containerpictures found = picturesof(*file.src, c);
    const std::vector<picture> &pictures = found.pictures;
    if (pictures.empty()) {
        filemsg(fname, "couldn't find Exif data");
        return 1;
    }
    int result = 1;
    for (const picture &pic : pictures) result = comment(fname, pic);
    return result;
}

int doit(FILE *fp, const char *fname) {
    bool found = false;
    int result = 1;
    // The picture's Exif segment, when it is to be given a comment: only
    // once the scan found no other Exif segment, whose comment would be
    // written in place instead.
    std::optional<addition> add;
    for (bool first = true;; first = false) {
        int marker = 0;
        unsigned int length = 0;
        if (jpegscan(fp, marker, length, first) == 0) {
            if (add) return addcomment(fp, fname, *add);
            if (found) return result;
            if (adding()) return addexifblock(fp, fname);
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
        if (add) {
            filemsg(fname, "comment not available");
            add.reset();
        }
        result = docomment(fp, fname, pos, buf, !found);
        found = true;
        if (result == kAddHere) {
            add = addition{pos, length, bytevec(buf.begin(), buf.end())};
            result = 1;
        }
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
    bool recurse = false;
    enum { OPT_HELP = 256, OPT_VERSION };
    static const option longopts[] = {
        {"help", no_argument, nullptr, OPT_HELP},
        {"version", no_argument, nullptr, OPT_VERSION},
        {nullptr, 0, nullptr, 0},
    };
    int c;
    while ((c = getopt_long(argc, argv, "bfinvw:s:r", longopts, nullptr)) != -1) {
        switch (c) {
        case OPT_HELP: usage(stdout, 0);
        case OPT_VERSION:
            printf("shotnote %s\n", version);
            return 0;
        case 'b': bflag = 1; break;
        case 'f': iflag = 0; break;
        case 'i': iflag = 1; break;
        case 'n':
            nflag = 1;
            iflag = 1;
            break;
        case 'r': recurse = true; break;
        case 'v': vflag = 1; break;
        case 'w': com = optarg; break;
        case 's': delim = optarg; break;
        default: usage();
        }
    }
    argc -= optind;
    argv += optind;
    if (argc == 0) usage();

    operands files(argv, argc, recurse);
    bool display = !writemode();
    int status = 0;
    fnum = 0;
    // Only comments shown are read ahead: a file about to be rewritten is
    // read at its turn.
    readahead ahead(files, files.several() && display ? readahead::depthfromenv() : 1);
    operand op;
    const headcopy *head;
    while (ahead.next(op, head)) {
        const char *fname = op.name.c_str();
        if (op.error) {
            exifwarn2(strerror(op.error), fname);
            status = 1;
            continue;
        }
        openfile fp;
        const int err = openatturn(op, head, display ? "rb" : "r+b", fp);
        if (err > 0) {
            exifwarn2(strerror(err), fname);
            status = 1;
        }
        if (err) continue;
        fnum++;
        if (!files.several()) {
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
