// shotinfo: prints the Exif properties of pictures, grouped by level, as
// text or as JSON.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "container.h"
#include "exif.h"
#include "json.h"
#include "operands.h"
#include "readahead.h"
#include "programs.h"

namespace {

int quiet = 0;
int json = 0;
const char *delim = ": ";
const char *version = "1.00";
// The listing's state is each thread's own: readers list pictures ahead of
// their turn (see listingahead).
thread_local int fnum = 0;

// The usage text, on standard error for a wrong command line (status 1) or
// on standard output when asked for (status 0).
[[noreturn]] void usage(FILE *out = stderr, int status = 1) {
    fprintf(out, "Usage: %s [options] [files]\nDisplays Exif data from the specified files or standard input.\n", progname);
    fprintf(out, "Version: %s\n\n", version);
    fprintf(out, "Available options:\n");
    fprintf(out, "  -a\tDisplay camera-specific, image-specific, and verbose properties.\n");
    fprintf(out, "  -c\tDisplay camera-specific properties.\n");
    fprintf(out, "  -i\tDisplay image-specific properties.\n");
    fprintf(out, "  -v\tDisplay verbose properties.\n");
    fprintf(out, "  -u\tDisplay unknown/unsupported properties.\n");
    fprintf(out, "  -l\tCamera has a removable lens.\n");
    fprintf(out, "  -d\tDisplay parse debug information.\n");
    fprintf(out, "  -q\tSuppress section headers.\n");
    fprintf(out, "  -s\tSet delimiter to provided string (default: \": \").\n");
    fprintf(out, "  -j\tDisplay properties as JSON.\n");
    fprintf(out, "  -r\tDescend into folders.\n");
    exifexit(status);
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
    void write() const { putout(buf_.data(), used_); }

private:
    __attribute__((noinline)) void grow(size_t n) {
        buf_.resize(std::max(2 * buf_.size(), used_ + n + 4096));
    }

    std::vector<char> buf_ = std::vector<char>(1 << 12);
    size_t used_ = 0;
};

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
            thread_local std::string recoded;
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
thread_local int prevf = -1;

// ---------------------------------------------------------------------------
// JSON: an array of one object per picture, each object on one line.  The
// properties are written as each Exif block is read; the warnings, kept
// while the picture is read, and the message that ended it follow them.

struct jsonobject {
    bool any = false;        // an object was written before
    bool firstprop = true;
    // The bytes of stored values the block being written may still give:
    // twice as many as its Exif data holds.  In a sound block a value at
    // most lies inside one other (a DNG's private data holds the maker
    // note whose values are given too), so all are given; a damaged one
    // whose entries all name the same long array gives it about twice,
    // not once per entry.
    uint64_t valuebytes = 0;
    jsonbuffer warnings;     // the items of the array
    std::string error;       // the message that ended the picture
    bool failed = false;
    bool reporting = false;  // the message that ends it is being written
};
thread_local jsonobject js;

// The JSON text made and not yet handed to standard output: written out in
// large pieces, and before every message, so that messages keep their
// place among the output as in the text listing.
thread_local jsonbuffer out;

void jsonwrite() {
    putout(out.data(), out.size());
    out.clear();
}

void jsonspill() {
    if (out.size() > 65536) jsonwrite();
}

void keepwarning(const char *msg, const char *detail) {
    jsonwrite();
    if (js.reporting) return;
    if (js.warnings.size()) js.warnings.raw(',');
    std::string text = msg;
    if (detail) text = text + " (" + detail + ")";
    js.warnings.string(text.data(), text.size());
}

// Objects after the first follow a comma.
void jsonseparate() {
    if (js.any) out.raw(",\n");
    js.any = true;
}

void jsonbegin(const char *fname) {
    js.firstprop = true;
    js.warnings.clear();
    js.error.clear();
    js.failed = false;
    out.raw("{\"file\":");
    out.string(fname);
    out.raw(",\"properties\":[");
}

void jsonend() {
    out.raw("],\"warnings\":[");
    out.raw(js.warnings.data(), js.warnings.size());
    out.raw(']');
    if (js.failed) {
        out.raw(",\"error\":");
        out.string(js.error.data(), js.error.size());
    }
    out.raw('}');
    jsonspill();
}

// The message that ends a picture: printed as every message is, and kept
// as the picture's error rather than among its warnings.
void failpicture(const char *msg, const char *detail = nullptr) {
    if (json) {
        jsonwrite();
        js.failed = true;
        js.error = msg;
        js.reporting = true;
    }
    if (detail)
        exifwarn2(msg, detail);
    else
        exifwarn(msg);
    js.reporting = false;
}

bool signedtype(uint16_t type) {
    return type == TIFF_SBYTE || type == TIFF_SSHORT || type == TIFF_SLONG;
}

// A single SHORT or LONG, signed or not, is the record's own number (most
// values are): read without going back to the entry's bytes.
bool singleinteger(const proprec &p, int64_t &v) {
    if (p.count != 1) return false;
    switch (p.ftype) {
    case TIFF_SHORT: v = static_cast<uint16_t>(p.rawval); return true;
    case TIFF_SSHORT: v = static_cast<int16_t>(p.rawval); return true;
    case TIFF_LONG: v = p.rawval; return true;
    case TIFF_SLONG: v = static_cast<int32_t>(p.rawval); return true;
    default: return false;
    }
}

// The "value" of a property, when it has one: an array element's value,
// a position's two numbers, or the numbers its type stores.
void jsonvalues(const propset &ps, const proprec &p) {
    if (p.element) {
        out.raw(",\"value\":");
        const uint16_t type = p.parent ? p.parent->ftype : 0;
        int64_t v = p.rawval;
        if (signedtype(type)) v = type == TIFF_SSHORT ? int64_t{static_cast<int16_t>(p.rawval)}
                                                        : int64_t{static_cast<int32_t>(p.rawval)};
        out.number(v);
        out.raw(",\"index\":");
        out.number(int64_t{p.element} - 1);
        return;
    }
    if (p.name == kGpsPosition && p.text) {
        double lat = 0, lon = 0;
        if (sscanf(p.text.c_str(), "%lf, %lf", &lat, &lon) == 2) {
            out.raw(",\"value\":[");
            out.number(lat);
            out.raw(',');
            out.number(lon);
            out.raw(']');
        }
        return;
    }
    int64_t single;
    if (singleinteger(p, single)) {
        out.raw(",\"value\":");
        out.number(single);
        return;
    }
    const propnumbers nums(ps, p);
    if (!nums || nums.storedbytes() > js.valuebytes) return;
    js.valuebytes -= nums.storedbytes();
    out.raw(",\"value\":");
    out.numbers(nums);
}

// The start of a property's object up to its text: the name, label and
// section.  Names and labels are the tables' own texts, written without
// quotes, backslashes or control characters (a test holds every table to
// that), so they need no escape.
void jsonstart(const proprec &p, const std::string &sectiontail) {
    static constexpr char name[] = "{\"name\":\"", label[] = "\",\"label\":\"";
    const char *n = p.name ? p.name : "";
    const char *l = p.descr ? p.descr : n;
    out.raw(name, sizeof name - 1);
    out.raw(n);
    out.raw(label, sizeof label - 1);
    out.raw(l);
    out.raw(sectiontail);
}

// What follows the label in the objects of each section.
const std::string kSectionTails[kSections] = {
    "\",\"section\":\"camera\",\"text\":",
    "\",\"section\":\"image\",\"text\":",
    "\",\"section\":\"other\",\"text\":",
    "\",\"section\":\"unknown\",\"text\":",
};

void jsonprop(const propset &ps, const proprec &p, int section) {
    if (!js.firstprop) out.raw(',');
    js.firstprop = false;
    jsonstart(p, kSectionTails[section]);
    if (p.text) {
        const char *t = p.text.c_str();
        out.string(t, strlen(t));
    } else {
        char num[16];
        out.string(num, static_cast<size_t>(
                            std::to_chars(num, num + sizeof num, static_cast<int32_t>(p.rawval)).ptr - num));
    }
    jsonvalues(ps, p);
    out.raw('}');
    jsonspill();
}

// The properties of one block as JSON, section by section as the listing
// prints them.
void jsonprops(propset &ps, int mask, int lens) {
    js.valuebytes = ps.parts.empty() ? ps.tiff.size() : 0;
    for (const tiffctx &part : ps.parts) js.valuebytes += part.size();
    js.valuebytes *= 2;
    // One walk sorts the records into their sections.
    thread_local std::vector<const proprec *> sections[kSections];
    for (std::vector<const proprec *> &sec : sections) sec.clear();
    for (proprec *p = ps.props; p; p = p->next) {
        foldlevel(*p, lens);
        const int sec = sectionof(p->level);
        if (sec >= 0 && (mask & p->level)) sections[sec].push_back(p);
    }
    for (int i = 0; i < kSections; i++)
        for (const proprec *p : sections[i]) jsonprop(ps, *p, i);
}

// Prints the sections of the levels in mask, each property in the section
// of its folded level, in list order.  One walk over the list fills the
// sections' texts; then they are written in order.
void printprops(proprec *list, int mask, int lens) {
    thread_local sectiontext sections[kSections];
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
                putout("\n", 1);
            else
                prevf = fnum;
            putout(sectionheader(kSectionLevels[i]));
        }
        sections[i].write();
    }
}

// The properties of one block, as text or JSON.
void showprops(propset &ps, int mask, int lens) {
    if (json)
        jsonprops(ps, mask, lens);
    else
        printprops(ps.props, mask, lens);
}

int doit(jpeginput &in, int mask, int lens) {
    bool found = false;
    for (int calls = 1;; calls++) {
        int marker = 0;
        unsigned int length = 0;
        if (jpegscan(in, marker, length, calls == 1) == 0) {
            if (found) return 0;
            failpicture("couldn't find Exif data");
            return 1;
        }
        if (marker != JPEG_M_APP1) {
            jpegskip(in, length);
            continue;
        }
        const unsigned char *payload;
        if (!jpegpayload(in, length, segmentbuffer(), payload)) {
            failpicture("error reading JPEG (length mismatch)");
            return 1;
        }
        std::unique_ptr<propset> ps = exifparse(payload, length);
        if (ps && ps->props) {
            found = true;
            showprops(*ps, mask, lens);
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
            showprops(*ps, mask, lens);
        }
        exiffree(ps);
    }
    if (found) return 0;
    failpicture("couldn't find Exif data");
    return 1;
}

// A picture to read: an open stream, or the first bytes of a JPEG read
// ahead, which are read in place.
struct picturein {
    FILE *fp;
    const headcopy *jpeg;
};

// One picture; a broken one ends here, and the run goes on.  Returns 0, or
// 1 when the picture failed.
int readpicture(picturein pic, const char *fname, bool several, int mask, int lens) {
    try {
        if (pic.jpeg) {
            jpeginput in(pic.jpeg->data, pic.jpeg->size);
            return doit(in, mask, lens) ? 1 : 0;
        }
        formats::opened file = formats::lookat(pic.fp);
        if (file.toolarge) {
            failpicture("input too large");
            return 1;
        }
        if (file.kind) return docontainer(file, mask, lens);
        jpeginput in(file.jpeg);
        return doit(in, mask, lens) ? 1 : 0;
    } catch (const brokenpicture &broken) {
        if (json) {
            jsonwrite();
            js.failed = true;
            js.error = broken.msg;
            js.reporting = true;
        }
        reportbroken(broken, fname, several);
        js.reporting = false;
        return 1;
    }
}

// One picture's object in the JSON output, after the comma before it.
int jsonpicture(picturein pic, const char *fname, bool several, int mask, int lens) {
    jsonbegin(fname);
    const int r = readpicture(pic, fname, several, mask, lens);
    jsonend();
    return r;
}

// A file or folder that cannot be read.
void unreadable(int err, const char *fname) {
    if (json) {
        jsonseparate();
        jsonbegin(fname);
        failpicture(strerror(err), fname);
        jsonend();
    } else {
        exifwarn2(strerror(err), fname);
    }
}

// What stands before a picture's listing: among several files, its name
// (after a blank line, but for the first); in JSON, the comma after the
// object before it.
void beginpicture(const char *fname, bool several) {
    if (json) {
        jsonseparate();
        return;
    }
    fnum++;
    if (several) {
        if (fnum > 1) putout("\n", 1);
        putout(fname);
        putout(":\n", 2);
    }
}

// One picture's listing as text or JSON; its status.
int listpicture(picturein pic, const char *fname, bool several, int mask, int lens) {
    return json ? jsonpicture(pic, fname, several, mask, lens)
                : readpicture(pic, fname, several, mask, lens);
}

// The JSON output's state on a thread: its pending text written out in
// pieces.  Every message is kept with the picture's warnings: the hook,
// set before any reader starts, keeps them in the thread's own object.
void jsonthread() {
    out.clear();
    out.flush_ = [](jsonbuffer &) { jsonspill(); };
}

// Pictures listed ahead of their turn: a reader that has read a JPEG's
// first bytes, or a small file whole, lists it at once, on its own thread,
// into output kept for the file's slot; at the file's turn the program
// writes what was kept, its messages in their places, as if it had listed
// the picture then.  Everything else the program reads and lists itself,
// as always; so does a listing that gave up.
class listingahead : public aheadwork {
public:
    listingahead(size_t slots, bool several, int mask, int lens)
        : made_(slots), several_(several), mask_(mask), lens_(lens),
          program_(std::this_thread::get_id()) {}

    void run(size_t slot, const operand &op, const headcopy &head) override {
        // A JPEG's head is read in place, a small file whole as a stream
        // over its bytes (not one of jpegopen's: the program's own).
        const bool jpeg = isjpeghead(head);
        std::unique_ptr<FILE, int (*)(FILE *)> fp(jpeg ? nullptr : memopen(head), fclose);
        if (!jpeg && !fp) return;
        listing &l = made_[slot];
        std::optional<listingstate> aside;
        if (std::this_thread::get_id() == program_) aside.emplace();
        keepoutput(&l.out);
        try {
            // Each picture is a file of its own to the listing.
            fnum = 1;
            prevf = -1;
            if (json) jsonthread();
            l.status = listpicture({fp.get(), jpeg ? &head : nullptr}, op.name.c_str(), several_,
                                   mask_, lens_);
            if (json) jsonwrite();
            l.made = true;
        } catch (const givenup &) {
            l.out.clear();
        } catch (const std::bad_alloc &) {
            l.out.clear();
        }
        keepoutput(nullptr);
    }

    // Whether the picture of slot was listed ahead.
    bool made(size_t slot) const { return made_[slot].made; }
    // Writes the listing of slot; its status.
    int take(size_t slot) {
        listing &l = made_[slot];
        l.made = false;
        l.out.replay();
        return l.status;
    }

private:
    // The program's thread lists pictures ahead too, while it waits for
    // its readers: its own listing's state is put aside meanwhile.
    struct listingstate {
        int fnum_ = fnum, prevf_ = prevf;
        jsonobject js_ = std::move(js);
        jsonbuffer out_ = std::move(out);
        listingstate() {
            js = jsonobject();
            out = jsonbuffer();
        }
        ~listingstate() {
            fnum = fnum_;
            prevf = prevf_;
            js = std::move(js_);
            out = std::move(out_);
        }
    };
    struct listing {
        bool made = false;
        int status = 0;
        keptoutput out;
    };
    std::vector<listing> made_;
    bool several_;
    int mask_, lens_;
    std::thread::id program_;
};

// Every file the operands name, as text or JSON (texts are then UTF-8,
// whatever the locale).  Returns the exit status.
int readall(operands &files, int mask, int lens) {
    if (json) {
        setutf8output(1);
        jsonthread();
        messagehook = keepwarning;
        out.raw("[\n");
    }
    // Decided once, before any reader lists a picture.
    utf8output();
    int status = 0;
    if (files.empty()) {
        beginpicture("-", false);
        status = listpicture({stdin, nullptr}, "-", false, mask, lens);
    }
    fnum = 0;
    const bool several = files.several();
    const size_t depth = several ? readahead::depthfromenv() : 1;
    // The parse trace is written as it is made: no picture is listed ahead.
    std::unique_ptr<listingahead> work;
    if (depth > 1 && !debug) work = std::make_unique<listingahead>(depth, several, mask, lens);
    readahead ahead(files, depth, work.get());
    operand op;
    const headcopy *head;
    size_t slot;
    while (ahead.next(op, head, slot)) {
        const char *fname = op.name.c_str();
        if (op.error) {
            unreadable(op.error, fname);
            status = 1;
            continue;
        }
        if (work && work->made(slot)) {
            beginpicture(fname, several);
            if (json) jsonwrite();
            if (work->take(slot)) status = 1;
            continue;
        }
        // A JPEG read ahead is read in place; anything else as a stream.
        picturein pic{nullptr, head && isjpeghead(*head) ? head : nullptr};
        openfile fp;
        if (!pic.jpeg) {
            const int err = openatturn(op, head, "rb", fp);
            if (err > 0) {
                unreadable(err, fname);
                status = 1;
            }
            if (err) continue;
            pic.fp = fp.get();
        }
        beginpicture(fname, several);
        if (listpicture(pic, fname, several, mask, lens)) status = 1;
    }
    if (json) {
        out.raw(js.any ? "\n]\n" : "]\n");
        jsonwrite();
        messagehook = nullptr;
    }
    return status;
}

}  // namespace

void shotinfo_reset() {
    quiet = 0;
    json = 0;
    js.any = false;
    out.clear();
    messagehook = nullptr;
    setutf8output(-1);
    delim = ": ";
    fnum = 0;
    prevf = -1;
    debug = 0;
    optind = 0;
}

int shotinfo_main(int argc, char **argv) {
    progname = argv[0];
    int mask = 0, lens = 1;
    bool recurse = false;
    enum { OPT_HELP = 256, OPT_VERSION };
    static const option longopts[] = {
        {"json", no_argument, nullptr, 'j'},
        {"help", no_argument, nullptr, OPT_HELP},
        {"version", no_argument, nullptr, OPT_VERSION},
        {nullptr, 0, nullptr, 0},
    };
    int c;
    while ((c = getopt_long(argc, argv, "acivuldqs:jr", longopts, nullptr)) != -1) {
        switch (c) {
        case OPT_HELP: usage(stdout, 0);
        case OPT_VERSION:
            printf("shotinfo %s\n", version);
            return 0;
        case 'j': json = 1; break;
        case 'r': recurse = true; break;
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
    if (json && debug) usage();
    if (!mask && !debug) mask = LEVEL_CAMERA | LEVEL_IMAGE;
    operands files(argv, argc, recurse);
    return readall(files, mask, lens);
}
