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

void listprop(propset &ps, proprec &p) {
    if (ps.last)
        ps.last->next = &p;
    else
        ps.props = &p;
    ps.last = &p;
}

// Blocks double in size, from 16 records up to 256: a small block makes a
// small picture cheap, and a large note takes a few allocations.
proprec &propset::newrecord() {
    static constexpr size_t first = 16, largest = 256;
    if (blockfree == 0) {
        const size_t size = blocks.empty() ? first : std::min(largest, 2 * records);
        blocks.push_back(std::make_unique<proprec[]>(size));
        blockfree = size;
    }
    records++;
    // The block's records are handed out from its end.
    return blocks.back()[--blockfree];
}

proprec &appendprop(propset &ps, proprec &&rec) {
    proprec &p = ps.newrecord();
    p = std::move(rec);
    listprop(ps, p);
    return p;
}

proprec &childprop(propset &ps, proprec &parent) {
    proprec &rec = ps.newrecord();
    rec.tagnum = parent.tagnum;
    rec.name = parent.name;
    rec.descr = parent.descr;
    rec.level = parent.level;
    rec.ifdno = parent.ifdno;
    rec.parent = &parent;
    rec.next = parent.next;
    parent.next = &rec;
    if (ps.last == &parent) ps.last = &rec;
    return rec;
}

proprec *findprop(proprec *first, const tagdef *table, uint32_t tag) {
    for (proprec *p = first; p; p = p->next)
        if (p->table == table && p->tagnum == tag) return p;
    return nullptr;
}

namespace {

// The rows of one tag table by tag number, in an open-addressed hash table
// of at least twice as many slots as rows: a lookup takes a probe or two.
// Only the first row of a number is kept, as a walk from the top finds it.
struct tagindex {
    std::vector<const tagdef *> slots;  // null: empty
    size_t mask;
    const tagdef *end;

    static size_t hash(uint32_t tag) { return (tag * 0x9E3779B1u) >> 16; }

    explicit tagindex(const tagdef *table) {
        size_t rows = 0;
        while (table[rows].tag != 0xFFFF) rows++;
        end = table + rows;
        size_t size = 16;
        while (size < 2 * rows) size *= 2;
        slots.assign(size, nullptr);
        mask = size - 1;
        for (const tagdef *row = table; row != end; row++) {
            size_t i = hash(row->tag) & mask;
            while (slots[i] && slots[i]->tag != row->tag) i = (i + 1) & mask;
            if (!slots[i]) slots[i] = row;
        }
    }
    const tagdef *find(uint32_t tag) const {
        for (size_t i = hash(tag) & mask; slots[i]; i = (i + 1) & mask)
            if (slots[i]->tag == tag) return slots[i];
        return end;
    }
};

// Every entry of every picture is looked up, so each table is indexed once,
// on first use.  The programs use a few dozen tables; the last two used
// are found at once.
const tagindex &indexof(const tagdef *table) {
    static std::vector<std::pair<const tagdef *, std::unique_ptr<tagindex>>> indexes;
    static std::pair<const tagdef *, const tagindex *> recent[2];
    if (recent[0].first == table) return *recent[0].second;
    if (recent[1].first == table) {
        std::swap(recent[0], recent[1]);
        return *recent[0].second;
    }
    auto it = std::find_if(indexes.begin(), indexes.end(),
                           [&](const auto &e) { return e.first == table; });
    if (it == indexes.end()) {
        indexes.emplace_back(table, std::make_unique<tagindex>(table));
        it = indexes.end() - 1;
    }
    recent[1] = recent[0];
    recent[0] = {table, it->second.get()};
    return *it->second;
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
    // Texts are short: format on the stack, then copy what was made, up to
    // its first NUL, into the record's text.
    char small[128];
    std::unique_ptr<char[]> large;
    char *buf = small;
    if (size > sizeof small) {
        large = std::make_unique<char[]>(size);
        buf = large.get();
    }
    buf[0] = '\0';
    va_list ap;
    va_start(ap, fmt);
    if (size) vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    settext(prop, buf);
}

void settext(proprec &prop, const char *text) {
    if (prop.text)
        prop.text->assign(text);
    else
        prop.text.emplace(text);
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
