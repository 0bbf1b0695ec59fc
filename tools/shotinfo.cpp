// shotinfo: prints the Exif properties of JPEG files, grouped by level.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "container.h"
#include "exif.h"
#include "programs.h"

namespace {

int quiet = 0;
const char *delim = ": ";
const char *version = "1.00";
int fnum = 0;

[[noreturn]] void usage() {
    fprintf(stderr, "Usage: %s [options] [files]\nDisplays Exif data from the specified files or standard input.\n", progname);
    fprintf(stderr, "Version: %s\n\n", version);
    fprintf(stderr, "Available options:\n");
    fprintf(stderr, "  -a\tDisplay camera-specific, image-specific, and verbose properties.\n");
    fprintf(stderr, "  -c\tDisplay camera-specific properties.\n");
    fprintf(stderr, "  -i\tDisplay image-specific properties.\n");
    fprintf(stderr, "  -v\tDisplay verbose properties.\n");
    fprintf(stderr, "  -u\tDisplay unknown/unsupported properties.\n");
    fprintf(stderr, "  -l\tCamera has a removable lens.\n");
    fprintf(stderr, "  -d\tDisplay parse debug information.\n");
    fprintf(stderr, "  -q\tSuppress section headers.\n");
    fprintf(stderr, "  -s\tSet delimiter to provided string (default: \": \").\n");
    exifexit(1);
}

// Section headers by level.
const char *sectionheader(int level) {
    switch (level) {
    case LEVEL_UNKNOWN: return "Unsupported Properties:\n\n";
    case LEVEL_CAMERA: return "Camera-Specific Properties:\n\n";
    case LEVEL_IMAGE: return "Image-Specific Properties:\n\n";
    default: return "Other Properties:\n\n";
    }
}

// Folds the lens, overridden and not-applicable levels into the printable
// ones, in the record itself.
void foldlevel(proprec &p, int lens) {
    if (p.level == LEVEL_LENS)
        p.level = lens ? LEVEL_CAMERA : LEVEL_IMAGE;
    else if (p.level == LEVEL_OVERRIDDEN || p.level == LEVEL_NOTAPPLICABLE)
        p.level = LEVEL_VERBOSE;
}

// The text of one section, made up in memory and written at once.  Lines
// are copied in with their lengths known, with no formatting.
class sectiontext {
public:
    void clear() { used_ = 0; }
    // Room for n more bytes, to be filled by the caller.
    char *extend(size_t n) {
        if (n > buf_.size() - used_) grow(n);
        char *at = buf_.data() + used_;
        used_ += n;
        return at;
    }
    void write(FILE *fp) const { fwrite_unlocked(buf_.data(), 1, used_, fp); }

private:
    __attribute__((noinline)) void grow(size_t n) {
        buf_.resize(std::max(2 * buf_.size(), used_ + n + 4096));
    }

    std::vector<char> buf_ = std::vector<char>(1 << 14);
    size_t used_ = 0;
};

// Copies n bytes.  The pieces of a line are mostly short, and up to 16
// bytes are copied in two overlapping moves of fixed size, without a call.
inline void copypiece(char *d, const char *s, size_t n) {
    if (n >= 8 && n <= 16) {
        memcpy(d, s, 8);
        memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        memcpy(d, s, 4);
        memcpy(d + n - 4, s + n - 4, 4);
    } else if (n > 16) {
        memcpy(d, s, n);
    } else {
        for (size_t i = 0; i < n; i++) d[i] = s[i];
    }
}

// One property: label, delimiter, then its text (up to a NUL, as C text)
// or the signed decimal of its value.  The line's length is known before
// it is copied, so that it is copied in one go.
void appendline(sectiontext &out, const char *label, const char *delimiter, size_t delimlen,
                const proprec &p) {
    char num[16];
    const char *text = num;
    size_t textlen;
    if (p.text) {
        text = p.text.c_str();
        textlen = strlen(text);
        if (needsrecoding(text, textlen)) {
            static std::string recoded;
            recoded.clear();
            appendlatin1(recoded, text, textlen);
            text = recoded.c_str();
            textlen = recoded.size();
        }
    } else {
        textlen = static_cast<size_t>(
            std::to_chars(num, num + sizeof num, static_cast<int32_t>(p.rawval)).ptr - num);
    }
    const size_t labellen = strlen(label);
    char *d = out.extend(labellen + delimlen + textlen + 1);
    copypiece(d, label, labellen);
    d += labellen;
    copypiece(d, delimiter, delimlen);
    d += delimlen;
    copypiece(d, text, textlen);
    d[textlen] = '\n';
}

// The printed levels in the order of their sections.
constexpr int kSectionLevels[] = {LEVEL_CAMERA, LEVEL_IMAGE, LEVEL_VERBOSE, LEVEL_UNKNOWN};
constexpr int kSections = 4;

int sectionof(int level) {
    for (int i = 0; i < kSections; i++)
        if (kSectionLevels[i] == level) return i;
    return -1;
}

// The file whose first section was printed last: later sections of the
// same file are set apart by a blank line.
int prevf = -1;

// Prints the sections of the levels in mask, each property in the section
// of its folded level, in list order.  One walk over the list fills the
// sections' texts; then they are written in order.
void printprops(proprec *list, int mask, int lens) {
    static sectiontext sections[kSections];
    for (sectiontext &s : sections) s.clear();
    const size_t delimlen = strlen(delim);
    for (proprec *p = list; p; p = p->next) {
        foldlevel(*p, lens);
        const int sec = sectionof(p->level);
        if (sec < 0 || !(mask & p->level)) continue;
        appendline(sections[sec], p->descr ? p->descr : p->name, delim, delimlen, *p);
    }
    for (int i = 0; i < kSections; i++) {
        if (!(mask & kSectionLevels[i])) continue;
        if (!quiet) {
            if (prevf == fnum)
                putchar_unlocked('\n');
            else
                prevf = fnum;
            fputs_unlocked(sectionheader(kSectionLevels[i]), stdout);
        }
        sections[i].write(stdout);
    }
}

int doit(FILE *fp, int mask, int lens) {
    bool found = false;
    for (int calls = 1;; calls++) {
        int marker = 0;
        unsigned int length = 0;
        if (jpegscan(fp, marker, length, calls == 1) == 0) {
            if (found) return 0;
            exifwarn("couldn't find Exif data");
            return 1;
        }
        if (marker != JPEG_M_APP1) {
            jpegskip(fp, length);
            continue;
        }
        segbuf &buf = segmentbuffer();
        if (!jpegread(fp, length, buf)) {
            exifwarn("error reading JPEG (length mismatch)");
            return 1;
        }
        std::unique_ptr<propset> ps = exifparse(buf.data(), buf.size());
        if (ps && ps->props) {
            found = true;
            printprops(ps->props, mask, lens);
        }
        exiffree(ps);
    }
}

// Every Exif block of a file in another container, in file order.
int docontainer(const formats::opened &file, int mask, int lens) {
    formats::container c = formats::walk(*file.src, file.kind);
    bool found = false;
    for (const std::vector<formats::block *> &unit : formats::units(c)) {
        std::unique_ptr<propset> ps =
            formats::parseparts(c, {unit.begin(), unit.end()}, 1, true);
        if (ps && ps->props) {
            found = true;
            printprops(ps->props, mask, lens);
        }
        exiffree(ps);
    }
    if (found) return 0;
    exifwarn("couldn't find Exif data");
    return 1;
}

// One picture; a broken one ends here, and the run goes on.  Returns 0, or
// 1 when the picture failed.
int readpicture(FILE *fp, const char *fname, bool several, int mask, int lens) {
    try {
        formats::opened file = formats::lookat(fp);
        if (file.toolarge) {
            exifwarn("input too large");
            return 1;
        }
        if (file.kind) return docontainer(file, mask, lens);
        return doit(file.jpeg, mask, lens) ? 1 : 0;
    } catch (const brokenpicture &broken) {
        reportbroken(broken, fname, several);
        return 1;
    }
}

}  // namespace

void shotinfo_reset() {
    quiet = 0;
    delim = ": ";
    fnum = 0;
    prevf = -1;
    debug = 0;
    optind = 0;
}

int shotinfo_main(int argc, char **argv) {
    progname = argv[0];
    int mask = 0, lens = 1, status = 0;
    int c;
    while ((c = getopt(argc, argv, "acivuldqs:")) != -1) {
        switch (c) {
        case 'a': mask |= LEVEL_CAMERA | LEVEL_IMAGE | LEVEL_VERBOSE; break;
        case 'c': mask |= LEVEL_CAMERA; break;
        case 'i': mask |= LEVEL_IMAGE; break;
        case 'v': mask |= LEVEL_VERBOSE; break;
        case 'u': mask |= LEVEL_UNKNOWN; break;
        case 'l': lens = 0; break;
        case 'd': debug = 1; break;
        case 'q': quiet = 1; break;
        case 's': delim = optarg; break;
        default: usage();
        }
    }
    argc -= optind;
    argv += optind;
    if (!mask && !debug) mask = LEVEL_CAMERA | LEVEL_IMAGE;

    if (argc == 0) return readpicture(stdin, "-", false, mask, lens);

    fnum = 0;
    for (int i = 0; i < argc; i++) {
        openfile fp(jpegopen(argv[i], "rb"));
        if (!fp) {
            exifwarn2(strerror(errno), argv[i]);
            status = 1;
            continue;
        }
        fnum++;
        if (argc > 1) {
            if (fnum > 1) putchar_unlocked('\n');
            fputs_unlocked(argv[i], stdout);
            fputs_unlocked(":\n", stdout);
        }
        if (readpicture(fp.get(), argv[i], argc > 1, mask, lens)) status = 1;
    }
    return status;
}
