// Byte order, numbers, diagnostics, and the property-record helpers.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "exif.h"

const char *progname = "";
int debug = 0;

// ---------------------------------------------------------------------------
// Byte order.  Numbers are assembled byte by byte, so the machine's own byte
// order never matters.

int exif2byte(const unsigned char *b, int bigendian) {
    if (bigendian == 1) return (b[0] << 8) | b[1];
    return (b[1] << 8) | b[0];
}

int exif2sbyte(const unsigned char *b, int bigendian) {
    return static_cast<int16_t>(static_cast<uint16_t>(exif2byte(b, bigendian)));
}

uint32_t exif4byte(const unsigned char *b, int bigendian) {
    if (bigendian == 1)
        return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    return (uint32_t{b[3]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[1]} << 8) | b[0];
}

int32_t exif4sbyte(const unsigned char *b, int bigendian) {
    return static_cast<int32_t>(exif4byte(b, bigendian));
}

void byte4exif(uint32_t value, unsigned char *b, int bigendian) {
    for (int i = 0; i < 4; i++) {
        int shift = bigendian == 1 ? 24 - 8 * i : 8 * i;
        b[i] = static_cast<unsigned char>(value >> shift);
    }
}

uint32_t gcd(uint32_t a, uint32_t b) {
    while (b != 0) {
        uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// ---------------------------------------------------------------------------
// Diagnostics.

void (*exitfun)(int status) = nullptr;

void exifexit(int status) {
    if (exitfun) exitfun(status);
    exit(status);
}

void exifdie(const char *msg) {
    exifwarn(msg);
    exifexit(1);
}

void exifmain(int (*body)(int, char **), int argc, char **argv) {
    int status;
    try {
        status = body(argc, argv);
    } catch (const std::bad_alloc &) {
        exifdie(strerror(ENOMEM));
    }
    exit(status);
}

void exifwarn(const char *msg) {
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", progname, msg);
}

void exifwarn2(const char *msg, const char *detail) {
    fflush(stdout);
    fprintf(stderr, "%s: %s (%s)\n", progname, msg, detail);
}

// ---------------------------------------------------------------------------
// Property records.

std::unique_ptr<proprec> newprop() { return std::make_unique<proprec>(); }

void appendprop(propset &ps, std::unique_ptr<proprec> rec) {
    proprec *p = rec.get();
    ps.records.push_back(std::move(rec));
    if (ps.last)
        ps.last->next = p;
    else
        ps.props = p;
    ps.last = p;
}

proprec &childprop(propset &ps, proprec &parent) {
    auto rec = newprop();
    rec->tagnum = parent.tagnum;
    rec->name = parent.name;
    rec->descr = parent.descr;
    rec->level = parent.level;
    rec->ifdno = parent.ifdno;
    rec->parent = &parent;
    rec->next = parent.next;
    parent.next = rec.get();
    if (ps.last == &parent) ps.last = rec.get();
    ps.records.push_back(std::move(rec));
    return *ps.records.back();
}

proprec *findprop(proprec *first, const tagdef *table, uint32_t tag) {
    for (proprec *p = first; p; p = p->next)
        if (p->table == table && p->tagnum == tag) return p;
    return nullptr;
}

namespace {

// The rows of one tag table ordered by tag number, the first row of a
// number only, and the table's end row.
struct tagindex {
    std::vector<std::pair<uint16_t, const tagdef *>> rows;
    const tagdef *end;

    explicit tagindex(const tagdef *table) {
        const tagdef *row = table;
        for (; row->tag != 0xFFFF; row++) rows.emplace_back(row->tag, row);
        end = row;
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        rows.erase(std::unique(rows.begin(), rows.end(),
                               [](const auto &a, const auto &b) { return a.first == b.first; }),
                   rows.end());
    }
    const tagdef *find(uint32_t tag) const {
        auto it = std::lower_bound(rows.begin(), rows.end(), tag,
                                   [](const auto &r, uint32_t t) { return r.first < t; });
        return it != rows.end() && it->first == tag ? it->second : end;
    }
};

// Every entry of every picture is looked up, so each table is indexed once,
// on first use.  The programs use a few dozen tables.
const tagindex &indexof(const tagdef *table) {
    static std::vector<std::pair<const tagdef *, std::unique_ptr<tagindex>>> indexes;
    static const tagdef *lasttable = nullptr;
    static const tagindex *last = nullptr;
    if (table == lasttable) return *last;
    auto it = std::find_if(indexes.begin(), indexes.end(),
                           [&](const auto &e) { return e.first == table; });
    if (it == indexes.end()) {
        indexes.emplace_back(table, std::make_unique<tagindex>(table));
        it = indexes.end() - 1;
    }
    lasttable = table;
    last = it->second.get();
    return *last;
}

}  // namespace

const tagdef *findtag(const tagdef *table, uint32_t tag) {
    // Tag 0xFFFF is the end row's own number.
    if (tag == 0xFFFF) return indexof(table).end;
    return indexof(table).find(tag);
}

// The row of a value table for the value's low 16 bits, or its end row.
static const valdesc *findvalue(const valdesc *table, uint32_t value) {
    const int32_t key = static_cast<int32_t>(value & 0xFFFF);
    const valdesc *row = table;
    while (row->value != -1 && row->value != key) row++;
    return row;
}

std::string finddescr(const valdesc *table, uint32_t value) {
    return findvalue(table, value)->descr;
}

int catdescr(std::string &buf, const valdesc *table, uint32_t value, size_t size) {
    const valdesc *row = findvalue(table, value);
    if (row->value == -1) return 0;
    const size_t limit = size ? size - 1 : 0;
    if (buf.size() > limit) buf.resize(limit);
    int meant = static_cast<int>(strlen(row->descr));
    if (!buf.empty()) {
        buf.append(", ", 0, limit - buf.size() < 2 ? limit - buf.size() : 2);
        meant += 2;
    }
    buf.append(row->descr, 0, limit - buf.size());
    return meant;
}

void settextf(proprec &prop, size_t size, const char *fmt, ...) {
    std::string buf(size, '\0');
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf.data(), size, fmt, ap);
    va_end(ap);
    buf.resize(strlen(buf.c_str()));
    prop.text = std::move(buf);
}

// ---------------------------------------------------------------------------
// Parse trace.

void hexprint(const unsigned char *b, size_t n) {
    for (size_t i = 0; i < n; i++) printf(" %02X", b[i]);
}

static const char *typename_of(uint16_t type) {
    const fieldtype *t = ftypes;
    while (t->type != 0 && t->type != type) t++;
    return t->name;
}

void dumpprop(const proprec &prop, const unsigned char *entry) {
    if (!debug) return;
    const char *tname = typename_of(prop.ftype);
    const int count = static_cast<int32_t>(prop.count);
    const int raw = static_cast<int32_t>(prop.rawval);
    if (entry) {
        printf("   %s (0x%04X): %s, %d; %d\n", prop.name, prop.tagnum, tname, count, raw);
        printf("      ");
        hexprint(entry, 2);
        printf(" |");
        hexprint(entry + 2, 2);
        printf(" |");
        hexprint(entry + 4, 4);
        printf(" |");
        hexprint(entry + 8, 4);
        printf("\n");
    } else {
        printf("   %s (0x%04X): %s, %d; %d, 0x%04X\n", prop.name, prop.tagnum, tname, count, raw,
               prop.rawval);
    }
}
