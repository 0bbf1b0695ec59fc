// shotclock: shows the Exif timestamps of JPEG files, sets or adjusts them,
// writes them back in place, or lists the files in the order of their
// timestamps.  Timestamps carry no zone: they are dated and compared as
// calendar times, whatever the time zone of the environment.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "container.h"
#include "exif.h"
#include "json.h"
#include "operands.h"
#include "readahead.h"
#include "programs.h"
#include "timevary.h"
#include "toolio.h"
#include "valuesink.h"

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

// A file of the listing: its name (the command line's own, or a copy of a
// name found in a folder) and the calendar time it is listed by.  With -j
// its texts are kept beside it, by its place in the list.
struct listent {
    const char *name = nullptr;
    time_t stamp = 0;
    uint32_t index = 0;  // its place in the order read
};

// What -j lists of a file besides its name, JSON-escaped in one arena.
struct listjson {
    bool timed = false;  // it has a timestamp to be listed by
    uint32_t time = 0, timeend = 0;      // the stored text of that timestamp
    uint32_t warnings = 0, warnend = 0;  // the items of its array of warnings
};

// The names found in folders, in chunks that never move, and the texts of
// -j: a listing of many files holds little more than their names.
struct listtexts {
    std::vector<std::unique_ptr<char[]>> chunks;
    size_t used = 0, room = 0;
    std::vector<listjson> entries;  // -j, by place in the order read
    jsonbuffer json;

    const char *keep(const std::string &n) {
        const size_t size = n.size() + 1;
        if (size > room) {
            room = std::max<size_t>(size, 64 << 10);
            chunks.emplace_back(new char[room]);
            used = 0;
        }
        char *at = chunks.back().get() + used;
        memcpy(at, n.c_str(), size);
        used += size;
        room -= size;
        return at;
    }
    void clear() {
        chunks.clear();
        used = room = 0;
        entries.clear();
        json.clear();
    }
};

int iflag = 1;
int jflag = 0;
int lflag = 0;
int qflag = 0;
int wflag = 0;
int ttags = 0;
const char *delim = ": ";
varylist v;
bool dflag = false;      // -d: the selected timestamps are set to dtime first
std::tm dtime{};
const char *baddate = nullptr;  // the first -d that is no date
const char *fname = "";
std::vector<listent> lorder;
listtexts ltexts;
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

// With -l -j, the warnings of the file being listed are kept for it.
void keepwarning(const char *msg, const char *detail) {
    if (ltexts.entries.empty()) return;
    listjson &e = ltexts.entries.back();
    jsonbuffer &w = ltexts.json;
    // A file's warnings come while it is read, after its name: they are the
    // last bytes of the arena.
    if (e.warnend == 0) e.warnings = e.warnend = static_cast<uint32_t>(w.size());
    if (e.warnend != e.warnings) w.raw(',');
    std::string text = msg;
    if (detail) text = text + " (" + detail + ")";
    w.string(text.data(), text.size());
    e.warnend = static_cast<uint32_t>(w.size());
}

// A message about the file being read, "FILE: msg"; with -l -j also kept
// among its warnings.
void filemsg(const char *msg) {
    say("%s: %s\n", fname, msg);
    if (jflag && lflag && messagehook) messagehook(msg, nullptr);
}

// The usage text, on standard error for a wrong command line (status 1) or
// on standard output when asked for (status 0).
[[noreturn]] void usage(FILE *out = stderr, int status = 1) {
    fflush(stdout);
    fprintf(out, "Usage: %s [options] file ...\n", progname);
    fprintf(out, "Displays or adjusts Exif timestamps in the specified files.\n");
    fprintf(out, "Version: %s\n\n", version);
    fprintf(out, "Available options:\n");
    fprintf(out, "  -f\tAnswer 'yes' to any confirmation prompts.\n");
    fprintf(out, "  -i\tConfirm overwrites (default).\n");
    fprintf(out, "  -l\tList files ordered by timestamp (image created, or as -t selects); "
                    "overrides -v, -w.\n");
    fprintf(out, "  -q\tBe quiet when writing timestamps.\n");
    fprintf(out, "  -s\tSet delimiter to provided string (default: \": \").\n");
    fprintf(out, "  -t[acdg]\n\tDisplay/adjust specified timestamp(s), if they exist:\n");
    fprintf(out, "\t  a: All available timestamps (default);\n\t  c: Image created;\n"
                    "\t  g: Image generated; or\n\t  d: Image digitized.\n");
    fprintf(out, "  -v[+|-]val[ymwdHMS]\n\tAdjust the timestamp(s) by the given amount.\n");
    fprintf(out, "  -w\tWrite adjusted timestamp(s).\n");
    fprintf(out, "  -d\tSet timestamps to the provided date and time.\n");
    fprintf(out, "  -j\tList as JSON (with -l).\n");
    fprintf(out, "  -r\tDescend into folders.\n");
    vary_destroy(v);
    exifexit(status);
}

const char *descr(const proprec &prop) { return prop.descr ? prop.descr : prop.name; }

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
// were read, 1 otherwise.  The fields are not range-checked.
int clkstrptm(const char *text, std::tm &tm) {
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
    return 0;
}

// A camera whose clock was never set writes a month or day of 0 (most
// often 0000:00:00 00:00:00).
bool clockunset(const std::tm &tm) { return tm.tm_mon == -1 || tm.tm_mday == 0; }

// The time the adjustments start from: a clock never set counts from the
// first of January of its year, at midnight unless its time of day is one,
// so that settings give exactly the date they name.  Weekday steps start
// from the weekday of the date.
void startingtime(std::tm &tm) {
    if (clockunset(tm)) {
        tm.tm_mon = 0;
        tm.tm_mday = 1;
        if (tm.tm_hour < 0 || tm.tm_hour > 23 || tm.tm_min < 0 || tm.tm_min > 59 ||
            tm.tm_sec < 0 || tm.tm_sec > 59)
            tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    }
    std::tm copy = tm;
    if (domktime(copy)) tm.tm_wday = copy.tm_wday;
}

// The fields in the Exif form, a four-digit year and two digits each;
// false when one does not fit its width.
bool formatstamp(char (&buf)[kStampSize], const std::tm &tm) {
    const long long year = tm.tm_year + 1900LL, mon = tm.tm_mon + 1LL;
    auto twodigits = [](long long f) { return f >= 0 && f <= 99; };
    if (year < 0 || year > 9999 || !twodigits(mon) || !twodigits(tm.tm_mday) ||
        !twodigits(tm.tm_hour) || !twodigits(tm.tm_min) || !twodigits(tm.tm_sec))
        return false;
    snprintf(buf, kStampSize, "%04lld:%02lld:%02d %02d:%02d:%02d", year, mon, tm.tm_mday,
             tm.tm_hour, tm.tm_min, tm.tm_sec);
    return true;
}

// What clktime makes of one timestamp.
enum class stampstate { made, unusable, notapplied };

// The new text of a timestamp property, in buf.  Without -d or -v it is
// the stored time as read; a stored value that does not read as a time is
// unusable, unless -d sets it and its field has the Exif size.  An item
// that cannot be applied to this time is returned in bad.
stampstate clktime(char (&buf)[kStampSize], const proprec *prop, const varyrec *&bad) {
    if (!prop || !prop->text) return stampstate::unusable;
    const bool adjusting = dflag || !v.empty();
    std::tm tm;
    if (clkstrptm(prop->text->c_str(), tm)) {
        if (!dflag || prop->count != kStampSize) return stampstate::unusable;
        tm = dtime;
    } else if (dflag) {
        tm = dtime;
    } else if (adjusting) {
        startingtime(tm);
    }
    if (adjusting && (bad = vary_apply(v, tm))) return stampstate::notapplied;
    return formatstamp(buf, tm) ? stampstate::made : stampstate::unusable;
}

// The first block of the picture with that timestamp, and its property.
const blockref *holder(const picture &pic, uint16_t tag, proprec *&prop) {
    for (const blockref &b : pic)
        if ((prop = b.ps->findstd(tag)) && prop->text) return &b;
    prop = nullptr;
    return nullptr;
}

// The stored value the new one goes into and, in size, how many of its
// bytes it takes; null when the field cannot take it.  Some cameras store
// the 19 characters without their NUL: those get the 19.  A shorter field
// cannot take the whole time.
const unsigned char *fieldat(const propset &ps, const proprec &prop, size_t &size) {
    size = prop.count < kStampSize ? prop.count : kStampSize;
    return size < kStampLen ? nullptr : ps.contextof(prop).at(prop.rawval, size);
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
    size_t size = 0;
    const unsigned char *value = fieldat(*shown.ps, prop, size);
    if (!value) {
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
    shown.sink->write(prop, value, bytes, size);
    for (const blockref &copy : pic) {
        const proprec *other = &copy == &shown ? nullptr : copy.ps->findstd(tag);
        if (!other || !other->text) continue;
        size_t n = 0;
        if (const unsigned char *at = fieldat(*copy.ps, *other, n)) copy.sink->write(*other, at, bytes, n);
    }
    if (!qflag) printf("%s%s%s -> %s\n", descr(prop), delim, usertext(old.c_str()).c_str(), newtext);
    return 0;
}

bool selected(const tsdef &ts) { return ttags == 0 || (ttags & ts.bit); }

// One timestamp of a picture and its new text.
struct newstamp {
    const tsdef *ts = nullptr;
    const blockref *shown = nullptr;
    proprec *prop = nullptr;
    stampstate state = stampstate::unusable;
    char text[kStampSize] = {};
};

// One timestamp.  Returns -1 (unavailable, not asked for by name), 0 (shown
// or written), 1 (not written) or 2 (asked for by name but unavailable).
int procts(const picture &pic, const newstamp &ns) {
    if (ns.state == stampstate::made) {
        if (!wflag) {
            printf("%s%s%s\n", descr(*ns.prop), delim, ns.text);
            return 0;
        }
        return writets(pic, *ns.shown, *ns.prop, ns.ts->tag, ns.ts->label, ns.text);
    }
    if (ttags == 0) return -1;
    say("%s: image %s time not available\n", fname, ns.ts->label);
    return 2;
}

// The selected timestamps of one picture.  Returns 0 or 1 (failed).  All
// new values are made before any is shown or written: an adjustment that
// one of them cannot take leaves the whole picture as it is.
int procall(const picture &pic) {
    newstamp stamps[std::size(timestamps)];
    size_t n = 0;
    for (const tsdef &ts : timestamps) {
        if (!selected(ts)) continue;
        newstamp &ns = stamps[n++];
        ns.ts = &ts;
        ns.shown = holder(pic, ts.tag, ns.prop);
        const varyrec *bad = nullptr;
        ns.state = clktime(ns.text, ns.prop, bad);
        if (ns.state == stampstate::notapplied) {
            say("%s: cannot apply adjustment (%s)\n", fname, bad->amount);
            return 1;
        }
    }
    int present = 0;
    bool failed = false;
    for (size_t i = 0; i < n; i++) {
        int r = procts(pic, stamps[i]);
        if (r == 0 || r == 1) present++;
        if (r > 0) failed = true;
    }
    if (ttags == 0 && present == 0) {
        say("%s: no timestamps available\n", fname);
        return 1;
    }
    return failed ? 1 : 0;
}

// The listing stamp of one picture: the first usable one of the selected
// timestamps, as a calendar time.  A clock never set dates nothing.
// Returns 0, or 1 when there is none.
int listts(const picture &pic, listent &ent) {
    for (const tsdef &ts : timestamps) {
        if (!selected(ts)) continue;
        proprec *prop = nullptr;
        holder(pic, ts.tag, prop);
        std::tm tm;
        if (!prop || clkstrptm(prop->text->c_str(), tm) || clockunset(tm)) continue;
        if (std::optional<time_t> t = domktime(tm)) {
            ent.stamp = *t;
            if (jflag) {
                listjson &j = ltexts.entries[ent.index];
                j.timed = true;
                j.time = static_cast<uint32_t>(ltexts.json.size());
                ltexts.json.string(prop->text->data(), prop->text->size());
                j.timeend = static_cast<uint32_t>(ltexts.json.size());
            }
            return 0;
        }
    }
    exifwarn("no timestamp available");
    ent.stamp = 0;
    if (jflag) ltexts.entries[ent.index].timed = false;
    return 1;
}

int lcomp(const listent &a, const listent &b) {
    if (a.stamp < b.stamp) return -1;
    return a.stamp > b.stamp ? 1 : 0;
}

// Every Exif block of one file.  Returns 0, or 1 when the file has no Exif
// data or a block failed.
int doit(jpeginput &in, int index) {
    bool found = false;
    int result = 0;
    for (bool first = true;; first = false) {
        int marker = 0;
        unsigned int length = 0;
        if (!jpegscan(in, marker, length, first)) break;
        if (marker != JPEG_M_APP1) {
            jpegskip(in, length);
            continue;
        }
        // Where the payload starts in the file, for a write; telling costs
        // a system call, so only a writing run asks (which reads no bytes
        // ahead: its input is the file).
        long pos = wflag && in.fp ? ftell(in.fp) : -1;
        const unsigned char *payload;
        if (!jpegpayload(in, length, segmentbuffer(), payload)) {
            filemsg("error reading JPEG (length mismatch)");
            return 1;
        }
        std::unique_ptr<propset> ps = exifscan(payload, length, 0);
        if (ps && ps->props) {
            found = true;
            jpegsink sink(in.fp, pos, payload);
            const picture pic = {{ps.get(), &sink}};
            int r = lflag ? listts(pic, lorder[index]) : procall(pic);
            // A block that failed keeps the file failed, whatever later
            // blocks do.
            if (r) result = 1;
        }
        exiffree(ps);
    }
    if (!found) {
        filemsg("couldn't find Exif data");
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
    // The copies of one picture are shown, asked about and written as one.
    const containerpictures found = picturesof(*file.src, c);
    const std::vector<picture> &pictures = found.pictures;
    if (pictures.empty()) {
        filemsg("couldn't find Exif data");
        return 1;
    }
    int result = 0;
    for (const picture &pic : pictures)
        if (lflag ? listts(pic, lorder[index]) : procall(pic)) result = 1;
    return result;
}

// One file, the JPEG way or its container's; a JPEG's first bytes read
// ahead are read in place.
int readpicture(FILE *fp, const headcopy *jpeg, int index) {
    if (jpeg) {
        jpeginput in(jpeg->data, jpeg->size);
        return doit(in, index);
    }
    formats::opened file = formats::lookat(fp);
    if (file.kind) return docontainer(file, index);
    jpeginput in(file.jpeg);
    return doit(in, index);
}

// The listing: the names in the order of their stamps, or with -j an
// array of objects, each on a line of its own.
void printlisting() {
    std::stable_sort(lorder.begin(), lorder.end(),
                     [](const listent &a, const listent &b) { return lcomp(a, b) < 0; });
    if (!jflag) {
        for (const listent &e : lorder) printf("%s\n", e.name);
        lorder.clear();
        ltexts.clear();
        return;
    }
    jsonbuffer out;
    out.raw("[\n");
    const char *arena = ltexts.json.data();
    for (size_t i = 0; i < lorder.size(); i++) {
        const listent &e = lorder[i];
        const listjson &j = ltexts.entries[e.index];
        if (i) out.raw(",\n");
        out.raw("{\"file\":");
        out.string(e.name);
        out.raw(",\"time\":");
        if (j.timed) {
            out.raw(arena + j.time, j.timeend - j.time);
        } else {
            out.raw("null");
        }
        out.raw(",\"warnings\":[");
        out.raw(arena + j.warnings, j.warnend - j.warnings);
        out.raw("]}");
        fwrite_unlocked(out.data(), 1, out.size(), stdout);
        out.clear();
    }
    out.raw(lorder.empty() ? "]\n" : "\n]\n");
    fwrite_unlocked(out.data(), 1, out.size(), stdout);
    lorder.clear();
    ltexts.clear();
}

}  // namespace

void shotclock_reset() {
    ltexts.clear();
    iflag = 1;
    jflag = lflag = qflag = wflag = ttags = 0;
    messagehook = nullptr;
    delim = ": ";
    vary_destroy(v);
    dflag = false;
    dtime = std::tm{};
    baddate = nullptr;
    fname = "";
    lorder.clear();
    optind = 0;
}

namespace {

// -d: the last date given is the one set.  A wrong one is kept for the
// check after the options, which -l skips.
void setdate(const char *text) {
    if (parsedate(text, dtime))
        dflag = true;
    else if (!baddate)
        baddate = text;
}

// What -d and -v give is checked before any file is opened, so that a
// mistyped command line changes nothing.
void checkadjustments() {
    if (baddate) {
        exifwarn2("invalid date", baddate);
        usage();
    }
    for (const varyrec &item : v)
        if (!vary_check(item.amount)) {
            exifwarn2("cannot apply adjustment", item.amount);
            usage();
        }
}

}  // namespace

int shotclock_main(int argc, char **argv) {
    progname = argv[0];
    debug = 0;
    bool all = false, recurse = false;
    enum { OPT_HELP = 256, OPT_VERSION };
    static const option longopts[] = {
        {"help", no_argument, nullptr, OPT_HELP},
        {"version", no_argument, nullptr, OPT_VERSION},
        {nullptr, 0, nullptr, 0},
    };
    int c;
    while ((c = getopt_long(argc, argv, "d:filqs:t:v:wjr", longopts, nullptr)) != -1) {
        switch (c) {
        case OPT_HELP: usage(stdout, 0);
        case OPT_VERSION:
            printf("shotclock %s\n", version);
            vary_destroy(v);
            return 0;
        case 'd': setdate(optarg); break;
        case 'f': iflag = 0; break;
        case 'i': iflag = 1; break;
        case 'j': jflag = 1; break;
        case 'l': lflag = 1; break;
        case 'q': qflag = 1; break;
        case 'r': recurse = true; break;
        case 's': delim = optarg; break;
        case 't':
            if (!addtags(optarg, all)) usage();
            break;
        case 'v': vary_append(v, optarg); break;
        case 'w': wflag = 1; break;
        default: usage();
        }
    }
    if (jflag && !lflag) usage();
    if (!lflag) checkadjustments();
    int nfiles = argc - optind;
    if (nfiles <= 0) usage();
    if (qflag && !wflag) qflag = 0;
    if (lflag) {
        wflag = 0;
        lorder.clear();
    }

    operands files(argv + optind, nfiles, recurse);
    int status = 0;
    // Every file named or found but the first is set apart by a blank
    // line, whether or not the ones before could be read.
    bool first = true;
    // Only what is shown or listed is read ahead: a file about to be
    // rewritten is read at its turn.
    readahead ahead(files, files.several() && !wflag ? readahead::depthfromenv() : 1);
    operand op;
    const headcopy *head;
    while (ahead.next(op, head)) {
        fname = op.name.c_str();
        const bool firstfile = first;
        first = false;
        // The warnings kept are those of a file being listed.
        messagehook = nullptr;
        if (op.error) {
            exifwarn2(strerror(op.error), fname);
            status = 1;
            continue;
        }
        // Once the report of what was rewritten is being lost, no further
        // file is rewritten.
        if (wflag) flushstdout();
        const headcopy *jpeg = head && isjpeghead(*head) ? head : nullptr;
        openfile fp;
        if (!jpeg) {
            const int err = openatturn(op, head, wflag ? "r+b" : "rb", fp);
            if (err > 0) {
                exifwarn2(strerror(err), fname);
                status = 1;
            }
            if (err) continue;
        }
        if (files.several() && !lflag && !qflag) printf("%s%s:\n", firstfile ? "" : "\n", fname);
        if (lflag) {
            lorder.emplace_back();
            listent &e = lorder.back();
            e.name = op.arg ? op.arg : ltexts.keep(op.name);
            e.index = static_cast<uint32_t>(lorder.size() - 1);
            if (jflag) ltexts.entries.emplace_back();
            if (jflag) messagehook = keepwarning;
        }
        try {
            if (readpicture(fp.get(), jpeg, lorder.empty() ? 0 : lorder.size() - 1)) status = 1;
        } catch (const brokenpicture &broken) {
            // What was rewritten stays; a broken picture is not listed.
            messagehook = nullptr;
            reportbroken(broken, fname, files.several());
            if (lflag) {
                lorder.pop_back();
                if (jflag) ltexts.entries.pop_back();
            }
            status = 1;
        }
    }
    if (lflag) printlisting();
    messagehook = nullptr;
    vary_destroy(v);
    return status;
}
