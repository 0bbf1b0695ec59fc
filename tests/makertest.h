// Shared by the tests of the maker-note interpreters: a parse through the
// library with the makers linked, and a run of shotinfo on a built picture.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "exif.h"
#include "fixture.h"
#include "listing.h"
#include "runner.h"

namespace fx {

// exifparse of one Exif block, with what it printed.
struct Parsed {
    Bytes block;  // the propset points into it
    std::unique_ptr<propset> ps;
    std::string out;  // standard output (the parse trace under debug)
    std::string err;  // standard error

    std::vector<const proprec *> all() const {
        std::vector<const proprec *> v;
        for (const proprec *p = ps ? ps->props : nullptr; p; p = p->next) v.push_back(p);
        return v;
    }
    // The first property of that name, or null.
    const proprec *named(const std::string &name) const {
        for (const proprec *p : all())
            if (p->name && name == p->name) return p;
        return nullptr;
    }
    // The first property of that table and tag number (as findprop).
    const proprec *find(const tagdef *table, uint16_t tag) const {
        return ps ? findprop(ps->props, table, tag) : nullptr;
    }
    // The properties split out of `parent`, in list order.
    std::vector<const proprec *> children(const proprec &parent) const {
        std::vector<const proprec *> v;
        for (const proprec *p : all())
            if (p->parent == &parent && p->ftype == 0) v.push_back(p);
        return v;
    }
    // The properties read from the maker note's first IFD, in list order.
    std::vector<const proprec *> makerprops() const {
        std::vector<const proprec *> v;
        for (const proprec *p : all())
            if (p->parent && p->parent->tagnum == 0x927C && p->parent->table == tags)
                v.push_back(p);
        return v;
    }
};

// The first property of that name; a test failure, and an empty record,
// when there is none.
inline const proprec &prop(const Parsed &r, const char *name) {
    static const proprec none;
    const proprec *p = r.named(name);
    if (!p) ADD_FAILURE() << "no property " << name;
    return p ? *p : none;
}

// Parses an exactly sized heap copy of the block, so that the address
// checker catches a read past its end; messages carry the program name "t".
inline Parsed parse(const Bytes &block, bool withdebug = false) {
    Parsed r;
    r.block = block;
    progname = "t";
    debug = withdebug ? 1 : 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.ps = exifparse(r.block.data(), r.block.size());
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    debug = 0;
    return r;
}
inline Parsed parse(const Tiff &t, bool withdebug = false) {
    return parse(exif(t), withdebug);
}

// Where the maker note of a picture made by makerpicture begins in its Exif
// block, and the block cut right after the note, so that the note is the
// last thing in the data.
inline size_t notestart(const Tiff &t) { return 6 + t.valueoffset(1, 0x927C); }
inline Bytes endingatnote(const Tiff &t, const Note &n) {
    Bytes block = exif(t);
    block.resize(notestart(t) + n.size());
    return block;
}

// shotinfo's listing of a built picture.
struct Shown {
    std::vector<Line> lines;
    std::string err;
    int status;

    // The line of that label, or an empty line ('?') when there is none.
    Line line(const std::string &label) const {
        for (const Line &l : lines)
            if (l.text.rfind(label + ": ", 0) == 0) return l;
        return {'?', ""};
    }
};

inline Shown show(const Tiff &t, std::vector<std::string> opts = {"-a", "-u"}) {
    TempDir dir;
    opts.push_back(dir.write("shot.jpg", jpeg(t)));
    RunResult r = run(SHOTINFO_BIN, opts);
    return {parselisting(r.out), r.err, r.status};
}

}  // namespace fx
