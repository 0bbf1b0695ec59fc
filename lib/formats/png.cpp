// PNG: the signature, then chunks of a big-endian data length, a type, the
// data and a CRC-32 over type and data, up to IEND.  Exif data is the data
// of an eXIf chunk, before or after the image data, or in files of older
// writers the hexadecimal text of a "Raw profile type exif" (or "APP1")
// text chunk: tEXt, zTXt (compressed) or iTXt (compressed or not).
//
// Every chunk that holds Exif data is read whole, in pieces, for its CRC:
// a chunk whose stored CRC is already wrong is read but never written, so
// that a rewrite cannot make a damaged chunk look sound.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "container.h"

namespace formats {

namespace {

constexpr uint64_t kSignature = 8;
constexpr uint64_t kFrame = 12;  // length, type, CRC
constexpr size_t kPiece = 65536;
constexpr size_t kMaxKeyword = 79;
constexpr unsigned char kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::string_view kProfileNames[] = {"Raw profile type exif", "Raw profile type APP1"};
// A profile whose digits stand in more lines than this is read but not
// written: its table of lines would grow as large as the data it maps.
constexpr size_t kMaxHexLines = kMaxHeld / sizeof(hexline);

void broken() { exifwarn("invalid PNG chunk structure"); }

struct chunk {
    uint64_t at;      // file offset of the length field
    uint64_t length;  // of the data
    unsigned char type[4];

    uint64_t typeat() const { return at + 4; }
    uint64_t data() const { return at + 8; }
    bool is(const char *t) const { return memcmp(type, t, 4) == 0; }
};

// The data of a chunk read in pieces from a position on, with the CRC of
// its type and every byte of data, those before the position included.
class chunkreader {
public:
    chunkreader(const source &src, const chunk &ch) : src_(src), ch_(ch), at_(ch.data()) {
        crc_ = crc32(crc32(0L, Z_NULL, 0), ch.type, 4);
    }

    // Moves on to the data byte `skip` from the start, counting the bytes
    // passed in the CRC.
    bool skipto(uint64_t skip) {
        unsigned char buf[kPiece];
        while (at_ < ch_.data() + skip) {
            const size_t piece =
                static_cast<size_t>(std::min<uint64_t>(kPiece, ch_.data() + skip - at_));
            if (!next(buf, piece)) return false;
        }
        return true;
    }

    // Reads the next piece of at most n bytes into buf: its length, 0 at
    // the end of the data or when the file cannot be read.
    size_t next(unsigned char *buf, size_t n) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(n, end() - at_));
        if (piece == 0 || !src_.read(at_, buf, piece)) return failed(piece);
        crc_ = crc32(crc_, buf, static_cast<uInt>(piece));
        at_ += piece;
        return piece;
    }

    uint64_t position() const { return at_; }

    // Whether the chunk's stored CRC is that of its type and data: the
    // data not read yet is read first.
    bool crcright() {
        unsigned char buf[kPiece];
        while (at_ < end())
            if (!next(buf, kPiece)) return false;
        unsigned char stored[4];
        return !error_ && src_.read(end(), stored, 4) &&
               exif4byte(stored, 1) == static_cast<uint32_t>(crc_);
    }

private:
    uint64_t end() const { return ch_.data() + ch_.length; }
    size_t failed(size_t piece) {
        if (piece) error_ = true;
        return 0;
    }

    const source &src_;
    chunk ch_;
    uint64_t at_;
    uLong crc_;
    bool error_ = false;
};

// ---------------------------------------------------------------------------
// eXIf: the TIFF data itself, though some writers put "Exif\0\0" first.

void readexif(const source &src, const chunk &ch, container &c) {
    unsigned char h[sizeof kExifPrefix];
    uint64_t tiff = ch.data();
    if (ch.length >= sizeof h + 8 && src.read(tiff, h, sizeof h) &&
        memcmp(h, kExifPrefix, sizeof h) == 0)
        tiff += sizeof h;
    if (!holdblock(src, tiff, ch.data() + ch.length - tiff, "PNG eXIf chunk", c)) return;
    block &b = c.blocks.back();
    b.chunk = ch.typeat();
    b.chunklength = ch.length;
    chunkreader data(src, ch);
    b.how = data.crcright() ? writeback::pngchunk : writeback::refused;
}

// ---------------------------------------------------------------------------
// Raw profiles.

bool ishex(unsigned char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}
bool blank(unsigned char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }
unsigned nibble(unsigned char ch) {
    if (ch <= '9') return ch - '0';
    return (ch | 0x20) - 'a' + 10;
}

// The text of a raw profile, decoded as it is fed in pieces: a newline,
// the profile's name on a line, the decimal length of the data, then two
// hexadecimal digits a byte, in lines; whitespace between digits is
// ignored and the first other character ends them.
class rawprofile {
public:
    // Feeds n bytes of text; `file` is the file offset of the first when
    // the text is stored as it is, or kNowhere when it was compressed.
    static constexpr uint64_t kNowhere = UINT64_MAX;
    void feed(const unsigned char *p, size_t n, uint64_t file);

    // No more text is wanted: every byte the length line promised was
    // read, or the text is no profile.
    bool finished() const { return state_ == state::end || state_ == state::bad; }
    bool readable() const { return state_ != state::bad && !data_.empty(); }

    std::vector<unsigned char> &data() { return data_; }
    std::vector<hexline> &lines() { return lines_; }
    bool linesfull() const { return linesfull_; }
    bool upper() const { return upper_ && !lower_; }

private:
    enum class state { lead, name, beforelength, length, digits, end, bad };
    void digit(unsigned char ch, uint64_t file);

    state state_ = state::lead;
    uint64_t length_ = 0;
    uint64_t digits_ = 0;  // digits read
    bool online_ = false;  // the last character was a digit
    unsigned high_ = 0;
    bool upper_ = false, lower_ = false, linesfull_ = false;
    std::vector<unsigned char> data_;
    std::vector<hexline> lines_;
};

void rawprofile::feed(const unsigned char *p, size_t n, uint64_t file) {
    for (size_t i = 0; i < n && !finished(); i++) {
        const unsigned char ch = p[i];
        switch (state_) {
        case state::lead:
            if (!blank(ch)) state_ = state::name;
            break;
        case state::name:
            if (ch == '\n') state_ = state::beforelength;
            break;
        case state::beforelength:
            if (ch >= '0' && ch <= '9') {
                state_ = state::length;
                length_ = ch - '0';
            } else if (!blank(ch)) {
                state_ = state::bad;
            }
            break;
        case state::length:
            if (ch >= '0' && ch <= '9') {
                length_ = 10 * length_ + (ch - '0');
                // More than may be held: not read.
                if (length_ > kMaxHeld) state_ = state::bad;
            } else {
                state_ = blank(ch) && length_ > 0 ? state::digits : state::bad;
            }
            break;
        case state::digits:
            if (ishex(ch))
                digit(ch, file == kNowhere ? kNowhere : file + i);
            else if (blank(ch))
                online_ = false;
            else
                state_ = state::end;
            break;
        case state::end:
        case state::bad: break;
        }
    }
}

void rawprofile::digit(unsigned char ch, uint64_t file) {
    if (!online_ && file != kNowhere && !linesfull_) {
        if (lines_.size() < kMaxHexLines)
            lines_.push_back({digits_, file});
        else
            linesfull_ = true;
    }
    online_ = true;
    if (ch >= 'a')
        lower_ = true;
    else if (ch >= 'A')
        upper_ = true;
    if (digits_++ % 2 == 0) {
        high_ = nibble(ch);
        return;
    }
    data_.push_back(static_cast<unsigned char>(high_ << 4 | nibble(ch)));
    if (data_.size() == length_) state_ = state::end;
}

// Where a raw profile's text starts in its chunk, and whether it is
// compressed.
struct textchunk {
    uint64_t text;  // from the data's first byte
    bool compressed;
    const char *where;
};

// The position after the NUL that ends a field starting at `from` of the
// chunk's data, or 0 when the data holds none.
uint64_t afternul(const source &src, const chunk &ch, uint64_t from) {
    unsigned char buf[4096];
    for (uint64_t at = from; at < ch.length;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(sizeof buf, ch.length - at));
        if (!src.read(ch.data() + at, buf, piece)) return 0;
        if (const void *nul = memchr(buf, 0, piece))
            return at + static_cast<uint64_t>(static_cast<const unsigned char *>(nul) - buf) + 1;
        at += piece;
    }
    return 0;
}

// The text chunk as a raw profile: false for one of another keyword or of
// a compression it cannot be.
bool profilechunk(const source &src, const chunk &ch, textchunk &t) {
    unsigned char head[kMaxKeyword + 3];
    const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof head, ch.length));
    if (!src.read(ch.data(), head, n)) return false;
    const void *nul = memchr(head, 0, std::min(n, kMaxKeyword + 1));
    if (!nul) return false;
    const size_t keyword = static_cast<size_t>(static_cast<const unsigned char *>(nul) - head);
    const std::string_view name(reinterpret_cast<const char *>(head), keyword);
    if (name != kProfileNames[0] && name != kProfileNames[1]) return false;
    const uint64_t after = keyword + 1;
    if (ch.is("tEXt")) {
        t = {after, false, "PNG tEXt raw profile"};
        return true;
    }
    if (ch.is("zTXt")) {
        // The compression method: 0, zlib's deflate, is the only one.
        if (n < after + 1 || head[after] != 0) return false;
        t = {after + 1, true, "PNG zTXt raw profile"};
        return true;
    }
    // iTXt: the compression flag and method, a language tag and a
    // translated keyword, each ending in a NUL, then the text.
    if (n < after + 2 || head[after] > 1 || (head[after] == 1 && head[after + 1] != 0))
        return false;
    const uint64_t translated = afternul(src, ch, after + 2);
    const uint64_t text = translated ? afternul(src, ch, translated) : 0;
    if (!text) return false;
    t = {text, head[after] == 1, "PNG iTXt raw profile"};
    return true;
}

// Feeds the text stored as it is.
bool feedplain(chunkreader &data, rawprofile &profile) {
    unsigned char buf[kPiece];
    while (!profile.finished()) {
        const uint64_t file = data.position();
        const size_t got = data.next(buf, sizeof buf);
        if (got == 0) break;
        profile.feed(buf, got, file);
    }
    return true;
}

// Inflates the compressed text into the profile.  The compressed chunks
// of a file share one allowance of kMaxHeld bytes of text, so that many
// small chunks cannot inflate to more than one may: false, with its
// warning, for a profile that needs more than is left, and false for a
// stream that breaks before the profile ends.
bool feedinflated(chunkreader &data, rawprofile &profile, uint64_t &allowance) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    unsigned char in[kPiece], out[kPiece];
    int status = Z_OK;
    bool toolarge = false;
    while (!profile.finished() && status != Z_STREAM_END) {
        if (z.avail_in == 0) {
            const size_t got = data.next(in, sizeof in);
            if (got == 0) break;  // the stream ends early
            z.next_in = in;
            z.avail_in = static_cast<uInt>(got);
        }
        z.next_out = out;
        z.avail_out = sizeof out;
        status = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR: no progress until more input comes.
        if (status != Z_OK && status != Z_STREAM_END && !(status == Z_BUF_ERROR && z.avail_in == 0))
            break;
        const size_t made = sizeof out - z.avail_out;
        const size_t used = static_cast<size_t>(std::min<uint64_t>(made, allowance));
        profile.feed(out, used, rawprofile::kNowhere);
        allowance -= used;
        if (used < made && !profile.finished()) {
            toolarge = true;
            break;
        }
    }
    inflateEnd(&z);
    if (toolarge) {
        exifwarn("compressed Exif data too large");
        return false;
    }
    return profile.finished() || status == Z_STREAM_END;
}

void readprofile(const source &src, const chunk &ch, uint64_t &allowance, container &c) {
    textchunk t;
    if (!profilechunk(src, ch, t)) return;
    chunkreader data(src, ch);
    rawprofile profile;
    if (!data.skipto(t.text)) return;
    if (!(t.compressed ? feedinflated(data, profile, allowance) : feedplain(data, profile)) ||
        !profile.readable())
        return;

    // The decoded bytes: "Exif\0\0" and the TIFF data, or the TIFF data alone.
    std::vector<unsigned char> &bytes = profile.data();
    uint64_t header = 0;
    if (bytes.size() >= sizeof kExifPrefix + 8 &&
        memcmp(bytes.data(), kExifPrefix, sizeof kExifPrefix) == 0)
        header = sizeof kExifPrefix;
    if (bytes.size() < header + 8 || !istiffheader(bytes.data() + header)) return;

    block b;
    b.where = t.where;
    b.offset = ch.data();
    b.header = header;
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(header));
    b.bytes = std::move(bytes);
    b.chunk = ch.typeat();
    b.chunklength = ch.length;
    const bool crcright = data.crcright();
    if (t.compressed || !crcright || profile.linesfull()) {
        b.how = writeback::refused;
    } else {
        b.how = writeback::hexprofile;
        b.hex = std::move(profile.lines());
        b.upperhex = profile.upper();
    }
    c.blocks.push_back(std::move(b));
}

}  // namespace

void walkpng(const source &src, container &c) {
    uint64_t allowance = kMaxHeld;  // of inflated text
    for (uint64_t pos = kSignature; pos < src.size();) {
        unsigned char h[8];
        if (src.size() - pos < kFrame || !src.read(pos, h, sizeof h)) return broken();
        chunk ch{pos, exif4byte(h, 1), {h[4], h[5], h[6], h[7]}};
        if (ch.length > src.size() - pos - kFrame) return broken();
        if (ch.is("IEND")) return;
        if (ch.is("eXIf"))
            readexif(src, ch, c);
        else if (ch.is("tEXt") || ch.is("zTXt") || ch.is("iTXt"))
            readprofile(src, ch, allowance, c);
        pos += kFrame + ch.length;
    }
}

}  // namespace formats
