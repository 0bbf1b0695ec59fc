#include "chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace fx {

namespace {

void put(Bytes &out, const Bytes &b) { out.insert(out.end(), b.begin(), b.end()); }
void put(Bytes &out, const std::string &s) { out.insert(out.end(), s.begin(), s.end()); }

void be32(Bytes &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void le32(Bytes &out, uint32_t v) {
    for (int shift = 0; shift <= 24; shift += 8) out.push_back(uint8_t(v >> shift));
}

Bytes bytesof(const std::string &s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// ---------------------------------------------------------------------------
// Chunks.

uint32_t Chunked::size(const Chunk &c) const {
    const uint32_t n = static_cast<uint32_t>(c.data.size());
    return framing_ + n + (c.pad && n % 2 ? 1 : 0);
}

uint32_t Chunked::chunkat(size_t i) const {
    uint32_t at = first_;
    for (size_t k = 0; k < i; k++) at += size(chunks_[k]);
    return at;
}

std::vector<uint32_t> Chunked::boundaries() const {
    std::vector<uint32_t> v;
    for (size_t i = 0; i <= chunks_.size(); i++) v.push_back(chunkat(i));
    return v;
}

// ---------------------------------------------------------------------------
// PNG.

uint32_t crc32of(const Bytes &b) {
    return static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), b.data(), static_cast<uInt>(b.size())));
}

Bytes deflated(const std::string &text) {
    uLongf n = compressBound(static_cast<uLong>(text.size()));
    Bytes out(n);
    if (compress(out.data(), &n, reinterpret_cast<const Bytef *>(text.data()),
                 static_cast<uLong>(text.size())) != Z_OK)
        throw std::runtime_error("compress failed");
    out.resize(n);
    return out;
}

Png &Png::chunk(const std::string &type, const Bytes &data) {
    if (type.size() != 4) throw std::invalid_argument("chunk type of four characters");
    chunks_.push_back({type, data});
    return *this;
}

Png &Png::badcrc(const std::string &type, const Bytes &data) {
    chunk(type, data);
    chunks_.back().badcrc = true;
    return *this;
}

Png &Png::header() {
    // 1 x 1, 8 bits, truecolour, deflate, adaptive filtering, no interlace.
    return chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
}

Png &Png::image() {
    // Filter byte 0 and one grey pixel.
    return chunk("IDAT", deflated(std::string("\0\x80\x80\x80", 4)));
}

Png &Png::end() { return chunk("IEND", {}); }

Bytes Png::build() const {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const Chunk &c : chunks_) {
        be32(out, static_cast<uint32_t>(c.data.size()));
        Bytes covered = bytesof(c.type);
        put(covered, c.data);
        put(out, covered);
        be32(out, crc32of(covered) + (c.badcrc ? 1 : 0));
    }
    return out;
}

Png pngwith(const std::string &type, const Bytes &data, bool afterimage) {
    Png p;
    p.header();
    if (afterimage) p.image();
    p.chunk(type, data);
    if (!afterimage) p.image();
    p.end();
    return p;
}

std::string rawprofile(const Bytes &data, bool upper, size_t line, const std::string &name) {
    char length[16];
    std::snprintf(length, sizeof length, "%8zu", data.size());
    std::string text = "\n" + name + "\n" + length + "\n";
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    size_t online = 0;
    for (uint8_t b : data)
        for (uint8_t nibble : {uint8_t(b >> 4), uint8_t(b & 15)}) {
            text += digits[nibble];
            if (++online == line) {
                text += '\n';
                online = 0;
            }
        }
    if (online) text += '\n';
    return text;
}

Bytes textdata(const std::string &keyword, const std::string &text) {
    Bytes out = bytesof(keyword);
    out.push_back(0);
    put(out, text);
    return out;
}

Bytes ztxtdata(const std::string &keyword, const std::string &text) {
    Bytes out = bytesof(keyword);
    put(out, Bytes{0, 0});
    put(out, deflated(text));
    return out;
}

Bytes itxtdata(const std::string &keyword, const std::string &text, bool compressed,
               const std::string &language, const std::string &translated) {
    Bytes out = bytesof(keyword);
    put(out, Bytes{0, uint8_t(compressed ? 1 : 0), 0});
    put(out, language);
    out.push_back(0);
    put(out, translated);
    out.push_back(0);
    if (compressed)
        put(out, deflated(text));
    else
        put(out, text);
    return out;
}

// ---------------------------------------------------------------------------
// WebP.

Webp &Webp::chunk(const std::string &id, const Bytes &data) {
    if (id.size() != 4) throw std::invalid_argument("chunk id of four characters");
    chunks_.push_back({id, data});
    chunks_.back().pad = true;
    return *this;
}

Webp &Webp::unpadded(const std::string &id, const Bytes &data) {
    chunk(id, data);
    chunks_.back().pad = false;
    return *this;
}

Webp &Webp::vp8x(uint8_t flags) {
    // Flags, three reserved bytes, width - 1 and height - 1 in 24 bits each.
    return chunk("VP8X", {flags, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

Webp &Webp::image() {
    // A lossless 1 x 1 picture: signature, 14-bit width and height - 1,
    // then stand-in bytes for the coded pixels (odd: a pad byte follows).
    return chunk("VP8L", {0x2F, 0x00, 0x00, 0x00, 0x00, 0x07, 0x10, 0x11, 0x01});
}

Webp &Webp::exif(const Bytes &tiff, bool prefix) {
    Bytes data;
    if (prefix) data = {'E', 'x', 'i', 'f', 0, 0};
    put(data, tiff);
    return chunk("EXIF", data);
}

Bytes Webp::build() const {
    Bytes body = bytesof("WEBP");
    for (const Chunk &c : chunks_) {
        put(body, c.type);
        le32(body, static_cast<uint32_t>(c.data.size()));
        put(body, c.data);
        if (c.pad && c.data.size() % 2) body.push_back(0);
    }
    Bytes out = bytesof("RIFF");
    le32(out, static_cast<uint32_t>(body.size()));
    put(out, body);
    return out;
}

// ---------------------------------------------------------------------------
// For the tests of the walks.

Bytes asciicomment(const std::string &text) {
    Bytes comment = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
    put(comment, text);
    comment.resize(kCommentSize, ' ');
    return comment;
}

Tiff chunkpicture(bool bigendian, const Shot &shot) {
    Note note(bigendian, Note::Base::Header);
    note.lead(Bytes{'N', 'i', 'k', 'o', 'n', 0, 0x02, 0x10, 0, 0}).tiffheader();
    note.shorts(0, 0x0002, {0, 200});
    note.ascii(0, 0x0004, "FINE   ");

    Tiff t(bigendian);
    const int exififd = t.addifd();
    t.ascii(0, 0x010F, "NIKON CORPORATION");
    t.ascii(0, 0x0110, shot.model);
    t.ascii(0, 0x0132, shot.created);
    t.pointer(0, 0x8769, exififd);
    t.ascii(exififd, 0x9003, shot.generated);
    t.ascii(exififd, 0x9004, shot.digitized);
    t.undefined(exififd, 0x9286,
                shot.comment.empty() ? asciicomment("Harbour at dawn") : shot.comment);
    t.note(exififd, 0x927C, note);
    return t;
}

std::vector<Change> changes(const std::string &shotclock, const std::string &shotnote) {
    Shot later, trip, blank;
    later.created = "2024:05:06 08:08:09";
    later.generated = "2024:05:06 08:08:01";
    later.digitized = "2024:05:06 08:08:02";
    trip.comment = asciicomment("Zoo trip");  // 5A 6F 6F: digits A-F too
    blank.comment = Bytes(kCommentSize, 0);
    return {{"shotclock -w", shotclock, {"-w", "-f", "-v+1H"}, later},
            {"shotnote -w", shotnote, {"-f", "-w", "Zoo trip"}, trip},
            {"shotnote -b", shotnote, {"-f", "-b"}, blank}};
}

bool parserwarning(const std::string &message) {
    // Those of the IFD reader and the tag decoding, then those of the
    // maker-note readers.
    static const std::regex warning(
        "invalid Exif format \\(couldn't read IFD0\\)|invalid TIFF header|maker note not supported|"
        "unexpected GPS coordinate values|"
        "(IFD tag refers to itself|field count mismatch|field type mismatch|"
        "invalid Exif format: IFD length mismatch|invalid field offset|"
        "unknown TIFF field type; discarding) \\([^()]*\\)|"
        "[A-Za-z]+ maker note version not supported|Maker note format not supported|"
        "invalid Nikon TIFF header|Canon (custom|maker) tag appears corrupt|"
        "Canon model unset; please report to author|"
        "Custom function unsupported; please report to author \\([^()]*\\)");
    return std::regex_match(message, warning);
}

std::string banner(const std::string &where, uint64_t offset, uint64_t length) {
    return "Exif block: " + where + " at offset " + std::to_string(offset) + ", " +
           std::to_string(length) + " bytes";
}

std::vector<std::string> messages(const std::string &err, const std::string &program) {
    std::vector<std::string> v;
    const std::string name = program + ": ";
    for (size_t at = 0; at < err.size();) {
        size_t end = err.find('\n', at);
        if (end == std::string::npos) end = err.size();
        std::string line = err.substr(at, end - at);
        v.push_back(line.rfind(name, 0) == 0 ? line.substr(name.size()) : line);
        at = end + 1;
    }
    return v;
}

std::vector<FormatFile> formatfiles(const std::string &dir, const std::string &folder) {
    std::vector<FormatFile> files;
    std::ifstream in(dir + "/MANIFEST.tsv");
    auto fields = [](const std::string &line) {
        std::vector<std::string> f(1);
        for (char ch : line) {
            if (ch == '\t')
                f.emplace_back();
            else if (ch != '\r')
                f.back() += ch;
        }
        return f;
    };
    std::string line;
    if (!std::getline(in, line)) return files;
    const std::vector<std::string> head = fields(line);
    auto column = [&](const char *name) {
        return static_cast<size_t>(std::find(head.begin(), head.end(), name) - head.begin());
    };
    const size_t path = column("path"), make = column("make"), model = column("model"),
                 order = column("byteorder");
    if (std::max({path, make, model, order}) >= head.size()) return files;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = fields(line);
        if (f.size() < head.size() || f[path].rfind(folder + "/", 0) != 0) continue;
        files.push_back({f[path], f[make], f[model], f[order]});
    }
    return files;
}

}  // namespace fx
