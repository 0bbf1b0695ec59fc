// The Exif library shared by shotinfo, shotclock and shotnote: JPEG marker
// scanning, TIFF/IFD reading, tag decoding and interpretation, tag tables
// and the maker-note dispatch table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Globals shared by the library and the tools.

extern const char *progname;  // prefix of every diagnostic
extern int debug;             // 1: print the parse trace on standard output

// ---------------------------------------------------------------------------
// Display levels, one bit each.

enum : uint16_t {
    LEVEL_UNKNOWN = 1,
    LEVEL_CAMERA = 2,
    LEVEL_IMAGE = 4,
    LEVEL_VERBOSE = 8,
    LEVEL_LENS = 16,
    LEVEL_OVERRIDDEN = 32,
    LEVEL_NOTAPPLICABLE = 64,
};

// TIFF field types.
enum : uint16_t {
    TIFF_BYTE = 1,
    TIFF_ASCII = 2,
    TIFF_SHORT = 3,
    TIFF_LONG = 4,
    TIFF_RATIONAL = 5,
    TIFF_SBYTE = 6,
    TIFF_UNDEFINED = 7,
    TIFF_SSHORT = 8,
    TIFF_SLONG = 9,
    TIFF_SRATIONAL = 10,
    TIFF_FLOAT = 11,
    TIFF_DOUBLE = 12,
    TIFF_IFD = 13,  // an IFD offset; read only in maker notes
};

// ---------------------------------------------------------------------------
// Byte order, numbers and diagnostics (exifutil).

// Numbers are assembled byte by byte, so the machine's own byte order
// never matters.  Every field of every entry goes through these: they are
// defined here, to be inlined.
inline int exif2byte(const unsigned char *b, int bigendian) {
    if (bigendian == 1) return (b[0] << 8) | b[1];
    return (b[1] << 8) | b[0];
}

inline int exif2sbyte(const unsigned char *b, int bigendian) {
    return static_cast<int16_t>(static_cast<uint16_t>(exif2byte(b, bigendian)));
}

inline uint32_t exif4byte(const unsigned char *b, int bigendian) {
    if (bigendian == 1)
        return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    return (uint32_t{b[3]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[1]} << 8) | b[0];
}

inline int32_t exif4sbyte(const unsigned char *b, int bigendian) {
    return static_cast<int32_t>(exif4byte(b, bigendian));
}

void byte4exif(uint32_t value, unsigned char *b, int bigendian);
uint32_t gcd(uint32_t a, uint32_t b);

[[noreturn]] void exifdie(const char *msg);
// Ends the program with the status: every fatal end of the library and the
// programs goes through here.  A harness that runs a program's body many
// times in one process (the fuzz targets) sets exitfun to a function that
// raises instead, so that a fatal input ends only its own run.
[[noreturn]] void exifexit(int status);
extern void (*exitfun)(int status);
// Runs a program's body and ends the process with its status; running out
// of memory anywhere is fatal, with the system's error text, like every
// other fatal error.
[[noreturn]] void exifmain(int (*body)(int, char **), int argc, char **argv);
// A picture whose structure is broken ends the processing of that picture
// only: the scanner raises this with its message, and the program reports
// it and goes on with its next file.
struct brokenpicture {
    const char *msg;
};
[[noreturn]] void picturebroken(const char *msg);
// The message of a broken picture; among several files it names the file.
void reportbroken(const brokenpicture &broken, const char *fname, bool several);
// Standard output written out: a program whose output was lost says so,
// in the fatal form, with the system's error text.  flushstdout ends the
// program at once; closestdout, at the program's end, returns false.
void flushstdout();
bool closestdout();
// A program that keeps the messages of each picture (JSON output) sets
// this; every message is then also handed to it, as printed.  It is set
// before any thread reads ahead: a hook keeps what each thread gives it in
// that thread's own storage.
extern void (*messagehook)(const char *msg, const char *detail);

// The output and messages one picture makes on a thread that reads it
// ahead of its turn, kept in the order they were made, to be written at
// its turn as if made then.  What a thread keeps is bounded, all threads
// together: past the bound, the keeping gives up (see givenup).
class keptoutput {
public:
    keptoutput() = default;
    ~keptoutput();
    keptoutput(const keptoutput &) = delete;
    keptoutput &operator=(const keptoutput &) = delete;

    void write(const char *s, size_t n);
    void message(const char *msg, const char *detail);
    // Writes it all to standard output and standard error, then clears.
    void replay();
    void clear();

private:
    void charge();
    void release();

    struct kept {
        size_t at;  // the output bytes that stand before it
        std::string msg, detail;
        bool hasdetail;
    };
    std::string bytes_;
    std::vector<kept> messages_;
    size_t charged_ = 0;
};

// Raised on a thread that keeps its output when it must give up: its
// output grew past the bound, or it met what would end the program.  The
// picture is then read again at its turn, on the program's own thread,
// where everything happens as always.
struct givenup {};

// The thread's output goes to kept (null: standard output, as always).
void keepoutput(keptoutput *kept);
// Output of the listing: to standard output, or kept.
void putout(const char *s, size_t n);
inline void putout(const char *s) { putout(s, strlen(s)); }
// Messages are the exception: their calls are kept out of the hot paths.
[[gnu::cold]] void exifwarn(const char *msg);
[[gnu::cold]] void exifwarn2(const char *msg, const char *detail);

// ---------------------------------------------------------------------------
// Characters in the user's encoding (charset).

// Whether the user's locale (LC_ALL, LC_CTYPE or LANG) writes UTF-8.
bool utf8locale();
// Whether texts are written as UTF-8: by default when the user's locale
// writes it, decided once per run; a program may choose (1 or 0), or put the
// choice back to the locale's (-1).
bool utf8output();
void setutf8output(int mode);
// The degree sign in the output's encoding: UTF-8, or the Latin-1 byte.
const char *degreesign();
// Whether the n bytes are valid UTF-8 (shortest forms, no surrogates).
bool isutf8(const char *s, size_t n);
// Stored texts carry no encoding.  Written as UTF-8, a text that is valid
// UTF-8 stays as it is and any other is taken, as a whole, as ISO 8859-1;
// otherwise the bytes stay as they are.  needsrecoding says whether the
// text changes.
bool needsrecoding(const char *s, size_t n);
void appenduser(std::string &out, const char *s, size_t n);
std::string usertext(const char *s);
// Each byte as the ISO 8859-1 character of that number, in UTF-8.
void appendlatin1(std::string &out, const char *s, size_t n);
// One character in the output's encoding: UTF-8, or one ISO 8859-1 byte,
// with "?" for the characters it lacks (and for U+0000).
void appendchar(std::string &out, uint32_t cp);
// The text of 16-bit code units in that byte order, up to the first unit 0
// or the last whole unit, in the output's encoding.  A surrogate pair is
// one character; a lone surrogate reads as the character `lone`.
std::string utf16text(const unsigned char *p, size_t n, int bigendian, uint32_t lone);

// ---------------------------------------------------------------------------
// Table rows.

struct valdesc {
    int32_t value;
    const char *descr;
};

struct tagdef {
    uint16_t tag;
    uint16_t type;   // expected TIFF type; 0 = any
    uint16_t count;  // expected count; 0 = any
    uint16_t level;
    const char *name;
    const char *descr;       // may be null: the name is printed instead
    const valdesc *values;   // may be null
};

struct fieldtype {
    uint16_t type;
    const char *name;
    int size;
};

struct commentcode {
    int32_t type;      // TIFF_ASCII: body shown as text; TIFF_UNDEFINED: not decoded
    const char *code;  // 8 bytes, NUL padded; null in the end row
};

extern const fieldtype ftypes[];
extern const commentcode ucomment[];

// ---------------------------------------------------------------------------
// Byte-order context of TIFF data inside a caller's buffer.  Every read of
// the data goes through its bounds checks, which refuse bytes before the
// buffer's first byte as well as bytes at or past its end.
//
// Offsets count from a base, held as a distance from the buffer's first
// byte rather than as an address: a maker note that an editor moved keeps
// offsets written for its old place, and the base that resolves them may
// lie before the buffer.  No address outside the buffer is ever formed.

// Reads the pages of a file view when a read first reaches them: the data
// of a TIFF file lies at stable addresses without being read whole.
class pageloader {
public:
    virtual ~pageloader() = default;
    // Makes the n bytes at pos of the buffer readable.
    virtual void load(uint64_t pos, uint64_t n) = 0;
};

struct tiffctx {
    int bigendian = 0;
    const unsigned char *datastart = nullptr;  // the buffer's first byte
    const unsigned char *dataend = nullptr;    // one past its last byte
    int64_t base = 0;                          // from datastart; may be negative
    pageloader *loader = nullptr;              // a file view's, or none

    // The whole buffer, offsets counting from its first byte.
    void setdata(const unsigned char *start, const unsigned char *end) {
        datastart = start;
        dataend = end;
        base = 0;
    }
    // Offsets count from p, a byte of the buffer or its end.
    void setbase(const unsigned char *p) { base = p - datastart; }
    // Offsets count from delta bytes after (before, when negative) the
    // current base.
    void movebase(int64_t delta) {
        // Offsets are 32-bit numbers: a base this far out reads nothing,
        // and the sum stays clear of overflow.
        constexpr int64_t kFar = int64_t{1} << 40;
        if (delta > kFar) delta = kFar;
        if (delta < -kFar) delta = -kFar;
        base += delta;
        if (base > kFar) base = kFar;
        if (base < -kFar) base = -kFar;
    }
    // The base's address, or null when it lies outside the buffer.
    const unsigned char *tiffstart() const {
        return base >= 0 && static_cast<uint64_t>(base) <= size() ? datastart + base : nullptr;
    }

    // Bytes in the buffer.
    uint64_t size() const {
        return dataend > datastart ? static_cast<uint64_t>(dataend - datastart) : 0;
    }
    // Bytes available from the base.
    uint64_t length() const {
        return base >= 0 && static_cast<uint64_t>(base) <= size() ? size() - base : 0;
    }
    // Where n bytes at off lie in the buffer, as a distance from its first
    // byte, or none when they are not all inside (no wrap-around).
    std::optional<uint64_t> position(uint64_t off, uint64_t n) const {
        if (off > (uint64_t{1} << 48)) return std::nullopt;
        const int64_t pos = base + static_cast<int64_t>(off);
        if (pos < 0) return std::nullopt;
        const uint64_t upos = static_cast<uint64_t>(pos), len = size();
        if (upos > len || n > len - upos) return std::nullopt;
        return upos;
    }
    // True when n bytes at off lie wholly inside the data.
    bool inrange(uint64_t off, uint64_t n) const { return position(off, n).has_value(); }
    // Address of n bytes at off, or null when they are not all inside.
    const unsigned char *at(uint64_t off, uint64_t n) const {
        std::optional<uint64_t> pos = position(off, n);
        if (!pos) return nullptr;
        if (loader) loader->load(*pos, n);
        return datastart + *pos;
    }
    // The offset from the base of p, a byte of the buffer.
    int64_t offsetto(const unsigned char *p) const { return (p - datastart) - base; }
    // True when the n bytes at off lie inside the data and equal bytes
    // (signatures and headers of maker notes).
    bool matches(uint64_t off, const void *bytes, uint64_t n) const {
        const unsigned char *p = at(off, n);
        return p && memcmp(p, bytes, n) == 0;
    }
    std::optional<uint32_t> get2(uint64_t off) const {
        const unsigned char *p = at(off, 2);
        if (!p) return std::nullopt;
        return static_cast<uint32_t>(exif2byte(p, bigendian));
    }
    std::optional<uint32_t> get4(uint64_t off) const {
        const unsigned char *p = at(off, 4);
        if (!p) return std::nullopt;
        return exif4byte(p, bigendian);
    }
};

// ---------------------------------------------------------------------------
// Property records.

// The text of a property: none, or a string.  It is used as a
// std::optional<std::string> is, but when emptied it keeps its string's
// storage, so that records reused from one picture to the next make their
// texts in place instead of allocating them anew.  Two kinds of text are
// not made into the string at once, but when something reads or changes it
// as a string:
// - a text taken from a table (static storage) is lent, and printed
//   straight from the table;
// - a text made from two numbers, such as a rational's, is deferred: most
//   rationals and many array elements are given other texts, or never
//   shown, before anything reads them.
class proptext {
public:
    // Writes the text of the numbers a and b into buf and returns its end.
    using textfun = char *(*)(char (&buf)[32], uint32_t a, uint32_t b);

    proptext() = default;

    explicit operator bool() const { return has_; }
    bool has_value() const { return has_; }
    std::string &operator*() { return own(); }
    const std::string &operator*() const { return own(); }
    std::string *operator->() { return &own(); }
    const std::string *operator->() const { return &own(); }
    const std::string &value() const { return own(); }
    std::string value_or(const std::string &other) const { return has_ ? own() : other; }
    // The text as C text, a lent one without copying it.
    const char *c_str() const { return src_ == source::lent ? from_.lent : own().c_str(); }

    void reset() {
        s_.clear();
        src_ = source::string;
        has_ = false;
    }
    // Takes a text of static storage, such as a table's.
    void lend(const char *s) {
        from_.lent = s;
        src_ = source::lent;
        has_ = true;
    }
    // Takes the numbers whose text make writes when it is first read.
    void defer(textfun make, uint32_t a, uint32_t b) {
        from_.make = make;
        a_ = a;
        b_ = b;
        src_ = source::deferred;
        has_ = true;
    }
    template <typename... Args>
    std::string &emplace(Args &&...args) {
        src_ = source::string;
        s_.assign(std::forward<Args>(args)...);
        has_ = true;
        return s_;
    }
    // The common cases, copied into the storage there is.
    std::string &emplace(const char *s, size_t n) {
        src_ = source::string;
        s_.clear();
        s_.append(s, n);
        has_ = true;
        return s_;
    }
    std::string &emplace(const char *s) { return emplace(s, strlen(s)); }
    std::string &emplace(const std::string &s) { return emplace(s.data(), s.size()); }
    std::string &emplace() {
        src_ = source::string;
        s_.clear();
        has_ = true;
        return s_;
    }
    proptext &operator=(std::nullopt_t) {
        reset();
        return *this;
    }
    proptext &operator=(const std::string &s) {
        emplace(s);
        return *this;
    }
    proptext &operator=(const char *s) {
        emplace(s);
        return *this;
    }
    // A string made elsewhere is copied in, so that this one keeps its
    // storage.
    proptext &operator=(std::string &&s) {
        emplace(s);
        return *this;
    }
    proptext &operator=(const std::optional<std::string> &o) {
        if (o)
            emplace(*o);
        else
            reset();
        return *this;
    }

    friend bool operator==(const proptext &a, const proptext &b) {
        return a.has_ == b.has_ && (!a.has_ || a.own() == b.own());
    }
    friend bool operator==(const proptext &a, const std::optional<std::string> &b) {
        return a.has_ == b.has_value() && (!a.has_ || a.own() == *b);
    }
    friend bool operator==(const proptext &a, std::nullopt_t) { return !a.has_; }
    friend bool operator==(const proptext &a, const std::string &b) { return a.has_ && a.own() == b; }
    friend bool operator==(const proptext &a, const char *b) { return a.has_ && a.own() == b; }

private:
    enum class source : uint8_t { string, lent, deferred };

    // The string, with a lent or deferred text made into it first.
    std::string &own() const {
        if (src_ == source::lent) {
            s_.assign(from_.lent);
        } else if (src_ == source::deferred) {
            char buf[32];
            const char *end = from_.make(buf, a_, b_);
            s_.assign(buf, static_cast<size_t>(end - buf));
        }
        src_ = source::string;
        return s_;
    }

    mutable std::string s_;
    union {
        const char *lent;
        textfun make;
    } from_{};  // by src_
    uint32_t a_ = 0, b_ = 0;
    mutable source src_ = source::string;
    bool has_ = false;
};

// Shows a text in test failures.
std::ostream &operator<<(std::ostream &os, const proptext &t);

// The numbers come first, so that no padding lies between them.
struct proprec {
    uint16_t tagnum = 0;
    uint16_t ftype = 0;
    uint32_t count = 0;
    uint32_t rawval = 0;
    int32_t ifdno = 0;
    uint16_t level = 0;
    uint16_t overrides = 0;
    uint16_t part = 0;     // the TIFF part of the picture it was read from
    uint16_t element = 0;  // of an array's element: 1 + its position in the array
    const char *name = nullptr;
    const char *descr = nullptr;
    proptext text;  // none: shown as the signed rawval
    const tagdef *table = nullptr;
    proprec *parent = nullptr;
    proprec *next = nullptr;

    // Makes the record as a new one is, keeping the storage of its text.
    // (Every field above is set here.)
    void clear() {
        tagnum = ftype = 0;
        count = rawval = 0;
        name = descr = nullptr;
        text.reset();
        level = 0;
        ifdno = 0;
        overrides = 0;
        part = 0;
        element = 0;
        table = nullptr;
        parent = next = nullptr;
    }
};

struct propset {
    proprec *props = nullptr;  // list head, in decoding order
    // The context of the TIFF data the properties' values lie in.  A
    // picture split over several TIFF structures (a CR3's boxes) has one
    // per part, in `parts`; while its properties are interpreted, `tiff`
    // is the context of the one at hand.
    tiffctx tiff;
    std::vector<tiffctx> parts;
    const std::string *model = nullptr;  // text of the Model property
    int16_t mkrid = 0;
    tiffctx mkrtiff;
    int16_t exifmajor = 0;
    int16_t exifminor = 0;

    // Storage of every record of the list, in blocks that never move; the
    // list order is kept by `next`.  The blocks are handed on to the next
    // propset when this one goes, so that a run over many pictures makes
    // its records, and their texts' storage, a few times only.
    std::vector<std::unique_ptr<proprec[]>> blocks;
    size_t records = 0;    // records made
    size_t blockfree = 0;  // records left in the last block
    proprec *nextfree = nullptr;  // the first of them
    proprec *last = nullptr;

    // Which tag numbers of the standard table the list may hold, by a few
    // bits of each, so that looking for one it cannot hold takes no walk.
    // Records of that table are listed in the order read, at the end.
    std::array<uint64_t, 4> stdseen{};

    propset() = default;
    propset(const propset &) = delete;
    propset &operator=(const propset &) = delete;
    ~propset();

    // A new zero-filled record, owned by the propset and not yet listed.
    // Made for every entry of every picture: defined here, to be inlined.
    proprec &newrecord() {
        if (blockfree == 0) nextblock();
        records++;
        blockfree--;
        proprec &rec = *nextfree++;
        rec.clear();
        return rec;
    }
    // The first listed record of the standard table with that tag, or null:
    // what findprop(props, tags, tag) finds.
    proprec *findstd(uint32_t tag) const;
    // The context of the data a property's value lies in.
    const tiffctx &contextof(const proprec &prop) const {
        return prop.part < parts.size() ? parts[prop.part] : tiff;
    }

private:
    void nextblock();
};

// One IFD waiting to be decoded.
struct ifdrec {
    uint16_t numentries = 0;
    uint16_t part = 0;  // as proprec::part
    const unsigned char *entries = nullptr;
    proprec *parent = nullptr;
    const tagdef *table = nullptr;
    tiffctx tiff;
};

// The IFDs of one block in decoding order; decoding appends to it.
using ifdqueue = std::vector<ifdrec>;

std::unique_ptr<proprec> newprop();
// Puts a record made by the propset's newrecord at the end of its list.
void listprop(propset &ps, proprec &rec);
// Moves the record into the propset's storage at the end of its list;
// returns the listed record.
proprec &appendprop(propset &ps, proprec &&rec);
proprec &childprop(propset &ps, proprec &parent);
// The element mark of an array's child at that position (0 past the
// positions a mark can hold).
inline uint16_t elementof(size_t position) {
    return position < 0xFFFF ? static_cast<uint16_t>(position + 1) : 0;
}
proprec *findprop(proprec *first, const tagdef *table, uint32_t tag);
const tagdef *findtag(const tagdef *table, uint32_t tag);
// The rows of one tag table by tag number, in an open-addressed hash table
// of at least twice as many slots as rows: a lookup takes a probe or two.
// A slot holds its row's number, so that a probe reads no row, and the
// row's place in the table, so that the slots of a large table stay few
// cache lines.  Only the first row of a number is kept, as a walk from the
// top finds it.
struct tagindex {
    struct slot {
        uint32_t tag;  // kEmpty: no row
        uint32_t row;  // index into the table
    };
    static constexpr uint32_t kEmpty = 0xFFFFFFFF;
    std::vector<slot> slots;
    size_t mask;
    const tagdef *table;
    const tagdef *end;

    static size_t hash(uint32_t tag) { return (tag * 0x9E3779B1u) >> 16; }

    explicit tagindex(const tagdef *rows);
    const tagdef *find(uint32_t tag) const {
        for (size_t i = hash(tag) & mask; slots[i].tag != kEmpty; i = (i + 1) & mask)
            if (slots[i].tag == tag) return table + slots[i].row;
        return end;
    }
};

// Finds rows of one table as findtag does, without finding the table's
// index again each time: for the many lookups of one IFD or one array.
class tagfinder {
public:
    explicit tagfinder(const tagdef *table);
    // Every entry of every IFD is looked up: defined here, to be inlined.
    const tagdef *operator()(uint32_t tag) const {
        // Tag 0xFFFF is the end row's own number.
        if (tag == 0xFFFF) return index_->end;
        return index_->find(tag);
    }

private:
    const tagindex *index_;
};
std::string finddescr(const valdesc *table, uint32_t value);
// The same text, borrowed from the table.
const char *descrof(const valdesc *table, uint32_t value);
int catdescr(std::string &buf, const valdesc *table, uint32_t value, size_t size);
void hexprint(const unsigned char *b, size_t n);
void dumpprop(const proprec &prop, const unsigned char *entry);

// Gives prop a new text formatted as snprintf would into a buffer of size
// bytes: at most size - 1 characters.
void settextf(proprec &prop, size_t size, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
// Writes x with `places` decimals, exactly as printf's "%.*f" does, into
// [buf, end); returns the end of what it wrote, or null when it does not
// fit.  Infinities and NaNs are written as to_chars writes them.
char *fixedtext(char *buf, char *end, double x, int places);

// Whether n characters hold nothing but white space and control characters.
bool saysnothing(const char *s, size_t n);
// The clean-up of every text value: control characters made '_', trailing
// blanks cut.  Returns whether the text said nothing before.
bool tidytext(std::string &s);

// Gives prop a new text, a copy of text.
void settext(proprec &prop, const char *text);
// Gives prop a text of static storage, such as a value table's, lent
// rather than copied.
inline void settabletext(proprec &prop, const char *text) { prop.text.lend(text); }

// Makes a property's new text from pieces, as settextf would from a format
// of the same pieces, and as bounded: at most size - 1 characters, for a
// size of at most 32.  For the texts every picture has, which need no
// formatter: the pieces are put together in the maker's own buffer, and
// the text is set once, when the maker goes.
class textmaker {
public:
    static constexpr size_t kMaxSize = 32;

    textmaker(proprec &prop, size_t size)
        : prop_(prop), room_(size == 0 ? 0 : (size < kMaxSize ? size : kMaxSize) - 1) {}
    ~textmaker() { prop_.text.emplace(buf_, len_); }
    textmaker(const textmaker &) = delete;
    textmaker &operator=(const textmaker &) = delete;

    textmaker &str(const char *s) { return put(s, strlen(s)); }
    textmaker &num(long long v);                   // "%lld"
    textmaker &fixed(double v, int places);        // "%.<places>f"

private:
    // Keeps what fits of the n characters.
    textmaker &put(const char *s, size_t n) {
        const size_t fit = n < room_ - len_ ? n : room_ - len_;
        memcpy(buf_ + len_, s, fit);
        len_ += fit;
        return *this;
    }

    proprec &prop_;
    size_t room_;
    size_t len_ = 0;
    char buf_[kMaxSize];
};

// ---------------------------------------------------------------------------
// TIFF header, IFD reading and tag decoding (exif).

uint32_t readifd(uint32_t offset, std::optional<ifdrec> &slot, const tagdef *table,
                 const tiffctx &ctx);
std::vector<ifdrec> readifds(uint32_t offset, const tagdef *table, const tiffctx &ctx);
// One IFD, its link to a next one ignored: a list of that IFD, or empty
// when it cannot be read.  Offsets past 32 bits read nothing.
std::vector<ifdrec> readoneifd(uint64_t offset, const tagdef *table, const tiffctx &ctx);

void readtags(const ifdrec &ifd, int ifdno, propset &ps, int mkrflag, ifdqueue &queue);

// An APP1 payload: "Exif", two NULs and the TIFF data.
std::unique_ptr<propset> exifscan(const unsigned char *block, size_t length, int mkrflag);
std::unique_ptr<propset> exifparse(const unsigned char *block, size_t length);

// One TIFF structure of a picture's Exif data, wherever it is stored.
enum tiffrole : uint8_t {
    ROLE_IFD0,       // IFD0 and the IFDs it links to, as an Exif block's
    ROLE_EXIFIFD,    // the Exif IFD alone
    ROLE_GPSIFD,     // the GPS IFD alone
    ROLE_MAKERNOTE,  // the maker note, read by the maker's reader at ifd
};
struct tiffpart {
    tiffctx ctx;        // its data, offsets from its TIFF header
    uint32_t ifd = 0;   // offset of its first IFD
    uint32_t length = 0;  // of its data (the maker note's length for its reader)
    tiffrole role = ROLE_IFD0;
    const char *banner = nullptr;  // printed before its trace, or null
};
// The properties of a picture whose Exif data is the parts, read in order
// into one set, each part's properties against its own context.  Null when
// the first part's IFD cannot be read.
std::unique_ptr<propset> scanparts(const std::vector<tiffpart> &parts, int mkrflag);
// Interprets a scanned set, as exifparse does.
void interpret(propset &ps);
// Reads the TIFF header at off: its byte order and IFD0 offset, with the
// magic number 42.  False when it is no TIFF header.
bool tiffheader(const tiffctx &ctx, uint64_t off, int &bigendian, uint32_t &ifd0);
void exiffree(std::unique_ptr<propset> &ps);

// The numbers a property stores, when its type is numeric (BYTE, SHORT,
// LONG, their signed forms, RATIONAL, SRATIONAL) and all of its values lie
// inside the data: integers, and rationals as their quotient (none for a
// zero denominator).  Read one at a time, so that a long array takes no
// memory.
struct propnumber {
    enum kind : uint8_t { integer, quotient, none } is = none;
    int64_t i = 0;    // the integer, or the quotient's numerator
    int64_t den = 0;  // the quotient's denominator
    double q = 0;
};
class propnumbers {
public:
    propnumbers(const propset &ps, const proprec &prop);
    // False when the property stores no numbers to read.
    explicit operator bool() const { return p_ != nullptr; }
    uint32_t count() const { return prop_.count; }
    // The bytes the numbers take outside the entry's value field (0 when
    // they lie in the field).
    uint64_t storedbytes() const { return p_ && p_ != field_.data() ? uint64_t{prop_.count} * size_ : 0; }
    propnumber operator[](size_t k) const;

private:
    const proprec &prop_;
    int big_ = 0;
    size_t size_ = 0;
    std::array<unsigned char, 4> field_{};
    const unsigned char *p_ = nullptr;
};

// The four bytes of a property's value field in file order: rawval split
// back in the byte order it was read with.
std::array<unsigned char, 4> fieldbytes(const proprec &prop, int bigendian);

// Text of a rational by the generic rule.
std::string rationaltext(uint32_t num, uint32_t den, bool issigned);
// The same text of a RATIONAL and of an SRATIONAL, for a deferred text.
char *rationalchars(char (&buf)[32], uint32_t num, uint32_t den);
char *srationalchars(char (&buf)[32], uint32_t num, uint32_t den);

// Interpretation pass.
void postprop(proprec &prop, propset &ps);
void tweaklvl(proprec &prop, propset &ps);

// ---------------------------------------------------------------------------
// Tag tables (tagdefs, exifgps).

extern const tagdef tags[];
extern const tagdef gpstags[];

extern const valdesc resunits[];
extern const valdesc filesrcs[];
extern const valdesc flash_fire[];
extern const valdesc flash_return[];
extern const valdesc flash_mode[];
extern const valdesc flash_func[];
extern const valdesc flash_redeye[];

void gpsprop(proprec &prop, propset &ps);
// The name of the position property that follows the longitude.
extern const char kGpsPosition[];

// ---------------------------------------------------------------------------
// Maker-note dispatch (makers or makers_stub).

using propfun_t = void (*)(proprec &prop, propset &ps);
// Reads the maker note of length bytes at offset from the context's base;
// may change ctx, which the formatter then reads the note's values through.
// Returns the IFDs read, the first one first; empty when the note is not
// understood.  A reader may also change the context copy an IFD record it
// returns holds, so that the values of that IFD are decoded against
// another base.
using ifdfun_t = std::vector<ifdrec> (*)(uint32_t offset, uint32_t length, tiffctx &ctx);

struct makerdef {
    int32_t id;  // -1 marks the last row
    const char *makername;
    propfun_t propfun;
    ifdfun_t ifdfun;
};

extern const makerdef makers[];

// The makers' note readers and formatters (one file each in lib/makers/).
// Casio and Motorola have no formatter; the Asahi pair serves the rows
// "asahi" and "pentax", the Minolta and Fujifilm pairs also the rows
// "konica minolta" and "fuji photo film", and the Olympus pair the row
// "seiko epson"; Leica hands notes in the Fujifilm format to the Fujifilm
// pair.
std::vector<ifdrec> canon_ifd(uint32_t offset, uint32_t length, tiffctx &ctx);
void canon_prop(proprec &prop, propset &ps);
std::vector<ifdrec> olympus_ifd(uint32_t offset, uint32_t length, tiffctx &ctx);
void olympus_prop(proprec &prop, propset &ps);
std::vector<ifdrec> fuji_ifd(uint32_t offset, uint32_t length, tiffctx &ctx);
void fuji_prop(proprec &prop, propset &ps);
std::vector<ifdrec> nikon_ifd(uint32_t offset, uint32_t length, tiffctx &ctx);
void nikon_prop(proprec &prop, propset &ps);
std::vector<ifdrec> casio_ifd(uint32_t offset, uint32_t length, tiffctx &ctx);
std::vector<ifdrec> minolta_ifd(uint32_t offset, uint32_t length, tiffctx &ctx);
void minolta_prop(proprec &prop, propset &ps);
std::vector<ifdrec> sanyo_ifd(uint32_t offset, uint32_t length, tiffctx &ctx);
void sanyo_prop(proprec &prop, propset &ps);
std::vector<ifdrec> asahi_ifd(uint32_t offset, uint32_t length, tiffctx &ctx);
void asahi_prop(proprec &prop, propset &ps);
std::vector<ifdrec> leica_ifd(uint32_t offset, uint32_t length, tiffctx &ctx);
void leica_prop(proprec &prop, propset &ps);
std::vector<ifdrec> panasonic_ifd(uint32_t offset, uint32_t length, tiffctx &ctx);
void panasonic_prop(proprec &prop, propset &ps);
std::vector<ifdrec> sigma_ifd(uint32_t offset, uint32_t length, tiffctx &ctx);
void sigma_prop(proprec &prop, propset &ps);
std::vector<ifdrec> sony_ifd(uint32_t offset, uint32_t length, tiffctx &ctx);
void sony_prop(proprec &prop, propset &ps);
std::vector<ifdrec> apple_ifd(uint32_t offset, uint32_t length, tiffctx &ctx);
void apple_prop(proprec &prop, propset &ps);
std::vector<ifdrec> samsung_ifd(uint32_t offset, uint32_t length, tiffctx &ctx);
void samsung_prop(proprec &prop, propset &ps);
std::vector<ifdrec> ricoh_ifd(uint32_t offset, uint32_t length, tiffctx &ctx);
void ricoh_prop(proprec &prop, propset &ps);
std::vector<ifdrec> motorola_ifd(uint32_t offset, uint32_t length, tiffctx &ctx);

// ---------------------------------------------------------------------------
// JPEG marker scanner (jpeg).

enum : int {
    JPEG_M_SOI = 0xD8,
    JPEG_M_EOI = 0xD9,
    JPEG_M_SOS = 0xDA,
    JPEG_M_APP1 = 0xE1,
    JPEG_M_APP2 = 0xE2,
};

// What the scanner reads: a stream, or a picture's first bytes held in
// memory (read ahead), which are then read in place.  Bytes in memory end
// where the stream would: the scanner meets the same damage at the same
// point.
struct jpeginput {
    FILE *fp = nullptr;
    const unsigned char *pos = nullptr, *end = nullptr;
    explicit jpeginput(FILE *f) : fp(f) {}
    jpeginput(const unsigned char *data, size_t size) : pos(data), end(data + size) {}
};

int jpegscan(jpeginput &src, int &marker, unsigned int &length, bool first);
int jpegscan(FILE *fp, int &marker, unsigned int &length, bool first);
int jpeginfo(int &prcsn, int &cmpnts, int &height, int &width, const char *&prcss);

// Moves the stream forward over length payload bytes: reading and
// discarding them when they fit the input buffer or the stream cannot seek
// (a pipe), else a seek.  A failed seek on a seekable stream is fatal.
void jpegskip(FILE *fp, unsigned int length);
void jpegskip(jpeginput &src, unsigned int length);

// Opens a picture for the marker scan.  A folder cannot be read as a stream
// of bytes: it fails like a missing file, with errno EISDIR, so a run over
// many operands reports it and goes on.
FILE *jpegopen(const char *path, const char *mode);

// Closes a stream jpegopen opened.
void jpegclose(FILE *fp);

// An open stream that is closed when it goes out of scope.
struct fileclose {
    void operator()(FILE *fp) const { jpegclose(fp); }
};
using openfile = std::unique_ptr<FILE, fileclose>;

// An allocator whose new elements are left uninitialised (for trivial
// types): a buffer that is read into at once needs no zeroing first.
template <class T>
struct noinitalloc : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = noinitalloc<U>;
    };
    noinitalloc() = default;
    template <class U>
    noinitalloc(const noinitalloc<U> &) noexcept {}
    template <class U>
    void construct(U *p) noexcept {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

// The bytes of one APP1 payload.
using segbuf = std::vector<unsigned char, noinitalloc<unsigned char>>;

// The buffer the programs read each APP1 payload into: one for the whole
// run, so that its storage is reused from segment to segment.
segbuf &segmentbuffer();

// Reads an APP1 payload of length bytes into buf; false on a short read.
bool jpegread(FILE *fp, unsigned int length, segbuf &buf);
// An APP1 payload of length bytes at data: read into buf from a stream,
// in place from memory; false on a short read.
bool jpegpayload(jpeginput &src, unsigned int length, segbuf &buf, const unsigned char *&data);
