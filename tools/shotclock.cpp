// shotclock: shows the Exif timestamps of JPEG files, adjusts them, writes
// them back in place, or lists the files in the order of their timestamps.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "container.h"
#include "exif.h"
#include "programs.h"
#include "timevary.h"
#include "toolio.h"

namespace {

enum : int {
    TT_CREATED = 1,
    TT_GENERATED = 2,
    TT_DIGITIZED = 4,
};

// The three timestamps, in processing order.
struct tsdef {
    int bit;
    uint16_t tag;
    const char *label;  // in messages
};

constexpr tsdef timestamps[] = {
    {TT_CREATED, 0x0132, "created"},      // DateTime
    {TT_GENERATED, 0x9003, "generated"},  // DateTimeOriginal
    {TT_DIGITIZED, 0x9004, "digitized"},  // DateTimeDigitized
};

// A stored timestamp: 19 characters and a NUL.
constexpr size_t kStampSize = 20;
constexpr size_t kStampLen = kStampSize - 1;

struct listent {
    const char *file = nullptr;  // none until the file has been opened
    time_t stamp = 0;
};

int iflag = 1;
int lflag = 0;
int qflag = 0;
int wflag = 0;
int ttags = 0;
const char *delim = ": ";
varylist v;
const char *fname = "";
std::vector<listent> lorder;
const char *version = "1.00";

// Messages and questions go to standard error, after whatever standard
// output holds, so that the two read in order on one terminal.
void say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char *fmt, ...) {
    fflush(stdout);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
}

[[noreturn]] void usage() {
    fflush(stdout);
    fprintf(stderr, "Usage: %s [options] file ...\n", progname);
    fprintf(stderr, "Displays or adjusts Exif timestamps in the specified files.\n");
    fprintf(stderr, "Version: %s\n\n", version);
    fprintf(stderr, "Available options:\n");
    fprintf(stderr, "  -f\tAnswer 'yes' to any confirmation prompts.\n");
    fprintf(stderr, "  -i\tConfirm overwrites (default).\n");
    fprintf(stderr, "  -l\tList files ordered by image created timestamp; overrides -t, -v, -w.\n");
    fprintf(stderr, "  -q\tBe quiet when writing timestamps.\n");
    fprintf(stderr, "  -s\tSet delimiter to provided string (default: \": \").\n");
    fprintf(stderr, "  -t[acdg]\n\tDisplay/adjust specified timestamp(s), if they exist:\n");
    fprintf(stderr, "\t  a: All available timestamps (default);\n\t  c: Image created;\n"
                    "\t  g: Image generated; or\n\t  d: Image digitized.\n");
    fprintf(stderr, "  -v[+|-]val[ymwdHMS]\n\tAdjust the timestamp(s) by the given amount.\n");
    fprintf(stderr, "  -w\tWrite adjusted timestamp(s).\n");
    vary_destroy(v);
    exifexit(1);
}

const char *descr(const proprec &prop) { return prop.descr ? prop.descr : prop.name; }

// Where the values of one Exif block are written.  A failed write ends the
// program.
class valuesink {
public:
    virtual ~valuesink() = default;
    virtual void write(const propset &ps, const proprec &prop, const unsigned char *bytes,
                       size_t n) = 0;
};

// A JPEG's APP1 payload, which starts at file position pos and was read
// into buf.
class jpegsink : public valuesink {
public:
    jpegsink(FILE *fp, long pos, const unsigned char *buf) : fp_(fp), pos_(pos), buf_(buf) {}
    void write(const propset &ps, const proprec &prop, const unsigned char *bytes,
               size_t n) override {
        const unsigned char *value = ps.tiff.at(prop.rawval, n);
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
    void write(const propset &, const proprec &prop, const unsigned char *bytes,
               size_t n) override {
        if (prop.part >= parts_.size() || !formats::writeblock(src_, *parts_[prop.part], prop.rawval, bytes, n))
            exifdie(strerror(errno));
    }

private:
    const formats::source &src_;
    std::vector<formats::block *> parts_;
};

// The letters of one -t option.  Once any -t has held 'a', every -t
// selects all timestamps.
bool addtags(const char *letters, bool &all) {
    for (const char *p = letters; *p; p++) {
        switch (*p) {
        case 'a': all = true; break;
        case 'c': ttags |= TT_CREATED; break;
        case 'g': ttags |= TT_GENERATED; break;
        case 'd': ttags |= TT_DIGITIZED; break;
        default: return false;
        }
    }
    if (all) ttags = 0;
    return true;
}

// Reads year:month:day hour:minute:second.  Returns 0 when all six numbers
// were read, 1 otherwise.  The fields are not range-checked.  The weekday
// of the date is found only for adjustments, which step from it.
int clkstrptm(const char *text, std::tm &tm, bool weekday = true) {
    tm = std::tm{};
    int f[6];
    if (!scanstamp(text, f)) return 1;
    const int year = f[0], mon = f[1], day = f[2], hour = f[3], min = f[4], sec = f[5];
    // Numbers the record cannot hold once the year and month bases are
    // taken off.
    if (year < INT_MIN + 1900 || mon == INT_MIN) return 1;
    tm.tm_year = year - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    if (!weekday) return 0;
    // Weekday steps start from the weekday of the date as written.
    std::tm copy = tm;
    copy.tm_isdst = -1;
    if (convtime(copy)) tm.tm_wday = copy.tm_wday;
    return 0;
}

// The adjusted text of a timestamp property.  Returns 0 with the text in
// buf, 1 when the property gives no usable timestamp.  An adjustment that
// cannot be applied ends the program.
int clktime(char (&buf)[kStampSize], const proprec *prop) {
    if (!prop || !prop->text) return 1;
    std::tm tm;
    if (clkstrptm(prop->text->c_str(), tm)) return 1;
    if (const varyrec *bad = vary_apply(v, tm)) {
        exifwarn2("cannot apply adjustment", bad->amount);
        usage();
    }
    // Every other field takes two characters or more, so only a year of
    // four characters can give the 19; the check also keeps the formatting
    // clear of years that overflow.
    long long year = static_cast<long long>(tm.tm_year) + 1900;
    if (year < -999 || year > 9999) return 1;
    return strftime(buf, kStampSize, "%Y:%m:%d %H:%M:%S", &tm) == kStampLen ? 0 : 1;
}

// The Exif blocks that make up one picture, each with where its values are
// written: one block of a JPEG or container, or every copy of a picture
// stored twice (a RW2's TIFF and its JPEG).
struct blockref {
    propset *ps;
    valuesink *sink;
};
using picture = std::vector<blockref>;

// The first block of the picture with that timestamp, and its property.
const blockref *holder(const picture &pic, uint16_t tag, proprec *&prop) {
    for (const blockref &b : pic)
        if ((prop = b.ps->findstd(tag)) && prop->text) return &b;
    prop = nullptr;
    return nullptr;
}

// The bytes of the stored value the new one goes into, or 0 when the field
// cannot take it.  Some cameras store the 19 characters without their NUL:
// those get the 19.  A shorter field cannot take the whole time.
size_t fieldsize(const propset &ps, const proprec &prop) {
    const size_t size = prop.count < kStampSize ? prop.count : kStampSize;
    if (size < kStampLen || !ps.contextof(prop).inrange(prop.rawval, size)) return 0;
    return size;
}

// Writes the new text over the stored value, in every copy of the picture
// that holds the timestamp.  Returns 0 when written, 1 when not.
int writets(const picture &pic, const blockref &shown, const proprec &prop, uint16_t tag,
            const char *label, const char *newtext) {
    const std::string &old = *prop.text;
    if (old == newtext) {
        say("%s: new %s timestamp identical to old\n", fname, label);
        return 1;
    }
    const size_t size = fieldsize(*shown.ps, prop);
    if (size == 0) {
        say("%s: image %s time field too short to rewrite\n", fname, label);
        return 1;
    }
    if (iflag) {
        say("adjust time %s in %s from\n  %s to %s? (y/n [n]) ", label, fname,
            usertext(old.c_str()).c_str(), newtext);
        if (!askyes()) {
            say("not adjusted\n");
            return 1;
        }
    }
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(newtext);
    shown.sink->write(*shown.ps, prop, bytes, size);
    for (const blockref &copy : pic) {
        const proprec *other = &copy == &shown ? nullptr : copy.ps->findstd(tag);
        if (!other || !other->text) continue;
        if (const size_t n = fieldsize(*copy.ps, *other)) copy.sink->write(*copy.ps, *other, bytes, n);
    }
    if (!qflag) printf("%s%s%s -> %s\n", descr(prop), delim, usertext(old.c_str()).c_str(), newtext);
    return 0;
}

// One timestamp.  Returns -1 (unavailable, not asked for by name), 0 (shown
// or written), 1 (not written) or 2 (asked for by name but unavailable).
int procts(const picture &pic, uint16_t tag, const char *label) {
    proprec *prop = nullptr;
    const blockref *shown = holder(pic, tag, prop);
    char newtext[kStampSize];
    if (clktime(newtext, prop) == 0) {
        if (!wflag) {
            printf("%s%s%s\n", descr(*prop), delim, newtext);
            return 0;
        }
        return writets(pic, *shown, *prop, tag, label, newtext);
    }
    if (ttags == 0) return -1;
    say("%s: image %s time not available\n", fname, label);
    return 2;
}

// The selected timestamps of one picture.  Returns 0 or 1 (failed).
int procall(const picture &pic) {
    int present = 0;
    bool failed = false;
    for (const tsdef &ts : timestamps) {
        if (ttags && !(ttags & ts.bit)) continue;
        int r = procts(pic, ts.tag, ts.label);
        if (r == 0 || r == 1) present++;
        if (r > 0) failed = true;
    }
    if (ttags == 0 && present == 0) {
        say("%s: no timestamps available\n", fname);
        return 1;
    }
    return failed ? 1 : 0;
}

// The listing stamp of one picture: the first usable timestamp, taken as
// standard time.  Returns 0, or 1 when there is none.
int listts(const picture &pic, listent &ent) {
    for (const tsdef &ts : timestamps) {
        proprec *prop = nullptr;
        holder(pic, ts.tag, prop);
        std::tm tm;
        if (!prop || clkstrptm(prop->text->c_str(), tm, false)) continue;
        if (std::optional<time_t> t = convtime(tm)) {
            ent.stamp = *t;
            return 0;
        }
    }
    exifwarn("no timestamp available");
    ent.stamp = 0;
    return 1;
}

int lcomp(const listent &a, const listent &b) {
    if (a.stamp < b.stamp) return -1;
    return a.stamp > b.stamp ? 1 : 0;
}

// Every Exif block of one file.  Returns 0, or 1 when the file has no Exif
// data or a block failed.
int doit(FILE *fp, int index) {
    bool found = false;
    int result = 0;
    for (bool first = true;; first = false) {
        int marker = 0;
        unsigned int length = 0;
        if (!jpegscan(fp, marker, length, first)) break;
        if (marker != JPEG_M_APP1) {
            jpegskip(fp, length);
            continue;
        }
        // Where the payload starts in the file, for a write; telling costs
        // a system call, so only a writing run asks.
        long pos = wflag ? ftell(fp) : -1;
        segbuf &buf = segmentbuffer();
        if (!jpegread(fp, length, buf)) {
            say("%s: error reading JPEG (length mismatch)\n", fname);
            return 1;
        }
        std::unique_ptr<propset> ps = exifscan(buf.data(), buf.size(), 0);
        if (ps && ps->props) {
            found = true;
            jpegsink sink(fp, pos, buf.data());
            const picture pic = {{ps.get(), &sink}};
            int r = lflag ? listts(pic, lorder[index]) : procall(pic);
            // A block that failed keeps the file failed, whatever later
            // blocks do.
            if (r) result = 1;
        }
        exiffree(ps);
    }
    if (!found) {
        say("%s: couldn't find Exif data\n", fname);
        return 1;
    }
    return result;
}

// Every Exif block of a file in another container.  Returns 0, or 1 when
// the file has no Exif data, cannot be rewritten in place, or a block
// failed.
int docontainer(const formats::opened &file, int index) {
    formats::container c = formats::walk(*file.src, file.kind);
    if (wflag && formats::refused(c)) {
        say("%s: Exif data cannot be rewritten in place\n", fname);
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
        say("%s: couldn't find Exif data\n", fname);
        return 1;
    }
    // The copies of one picture are shown, asked about and written as one.
    if (c.onepicture) {
        picture all;
        for (const picture &p : pictures) all.insert(all.end(), p.begin(), p.end());
        pictures = {all};
    }
    int result = 0;
    for (const picture &pic : pictures)
        if (lflag ? listts(pic, lorder[index]) : procall(pic)) result = 1;
    return result;
}

// One file, the JPEG way or its container's.
int readpicture(FILE *fp, int index) {
    formats::opened file = formats::lookat(fp);
    if (file.kind) return docontainer(file, index);
    return doit(file.jpeg, index);
}

void printlisting() {
    std::stable_sort(lorder.begin(), lorder.end(),
                     [](const listent &a, const listent &b) { return lcomp(a, b) < 0; });
    // A file that could not be opened has no name to list.
    for (const listent &e : lorder)
        if (e.file) printf("%s\n", e.file);
    lorder.clear();
}

}  // namespace

void shotclock_reset() {
    iflag = 1;
    lflag = qflag = wflag = ttags = 0;
    delim = ": ";
    vary_destroy(v);
    fname = "";
    lorder.clear();
    optind = 0;
}

// With TZ unset, the C library checks the default zone file again at every
// local-time conversion, a system call each.  Naming that file in TZ gives
// the same zone, read once.
static void pinzone() {
    const char *tz = getenv("TZ");
    if (!tz) setenv("TZ", ":/etc/localtime", 0);
}

int shotclock_main(int argc, char **argv) {
    progname = argv[0];
    debug = 0;
    pinzone();
    bool all = false;
    int c;
    while ((c = getopt(argc, argv, "filqs:t:v:w")) != -1) {
        switch (c) {
        case 'f': iflag = 0; break;
        case 'i': iflag = 1; break;
        case 'l': lflag = 1; break;
        case 'q': qflag = 1; break;
        case 's': delim = optarg; break;
        case 't':
            if (!addtags(optarg, all)) usage();
            break;
        case 'v': vary_append(v, optarg); break;
        case 'w': wflag = 1; break;
        default: usage();
        }
    }
    int nfiles = argc - optind;
    if (nfiles <= 0) usage();
    if (qflag && !wflag) qflag = 0;
    if (lflag) {
        wflag = 0;
        lorder.assign(static_cast<size_t>(nfiles), listent{});
    }

    int status = 0;
    for (int i = 0; i < nfiles; i++) {
        fname = argv[optind + i];
        // Once the report of what was rewritten is being lost, no further
        // file is rewritten.
        if (wflag) flushstdout();
        openfile fp(jpegopen(fname, wflag ? "r+b" : "rb"));
        if (!fp) {
            exifwarn2(strerror(errno), fname);
            status = 1;
            continue;
        }
        if (nfiles > 1 && !lflag && !qflag) printf("%s%s:\n", i == 0 ? "" : "\n", fname);
        if (lflag) lorder[i].file = fname;
        try {
            if (readpicture(fp.get(), i)) status = 1;
        } catch (const brokenpicture &broken) {
            // What was rewritten stays; a broken picture is not listed.
            reportbroken(broken, fname, nfiles > 1);
            if (lflag) lorder[i].file = nullptr;
            status = 1;
        }
    }
    if (lflag) printlisting();
    vary_destroy(v);
    return status;
}
