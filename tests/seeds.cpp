#include "seeds.h"

#include <cstdint>

#include "boxes.h"
#include "chunks.h"
#include "rawfiles.h"

namespace fx {

namespace {

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// count 16-bit elements: element 0 the array's length in bytes, then 1, 2, ...
std::vector<uint16_t> lengtharray(uint16_t count) {
    // The count must be at least 1, since element 0 is written unconditionally. For 27 elements
    // the result is 54, 1, 2, ... 26, so a printed number shows which element it came from.
    std::vector<uint16_t> v(count);
    v[0] = static_cast<uint16_t>(2 * count);
    for (uint16_t i = 1; i < count; i++) v[i] = i;
    return v;
}

// A picture with a maker note and the standard tags the formatters look at.
Bytes makerjpeg(bool big, const std::string &make, const std::string &model, const Note &note) {
    Tiff t = makerpicture(big, make, model, note);
    t.shorts(1, 0xA403, {0});                 // WhiteBalance
    t.shorts(1, 0xA402, {1});                 // ExposureMode
    t.shorts(1, 0xA408, {0});                 // Contrast
    t.shorts(1, 0xA409, {0});                 // Saturation
    // A zero denominator: a formatter that divides has to handle 0/0 first.
    t.rationals(1, 0x9206, {{0, 0}});         // SubjectDistance
    t.ascii(1, 0x9003, "2005:01:02 03:04:05");
    return jpeg(t);
}

// Writes one full note in each byte order, then a small note that differs in model and holds a
// single entry.
void canon(std::vector<Seed> &out) {
    for (bool big : {false, true}) {
        Note n(big);
        std::vector<uint16_t> settings = lengtharray(40);
        // Element 0 is 80 here, the bytes of 40 elements; element 12 would otherwise hold 12.
        settings[12] = 3;  // digital zoom by ratio
        n.shorts(0, 0x0001, settings);
        n.shorts(0, 0x0004, lengtharray(27));
        n.ascii(0, 0x0006, "IMG:PowerShot JPEG");
        n.ascii(0, 0x0007, "Firmware Version 1.00");
        n.longs(0, 0x0008, {1000123});
        n.ascii(0, 0x0009, "Owner");
        n.longs(0, 0x000C, {123456});
        n.shorts(0, 0x000F, {0x0C01, 0x0101, 0x1201, 0x0003});
        // Element 0 is a byte length here as well: 10 for these five elements, and 6 for the three
        // of the next entry.
        n.shorts(0, 0x0090, {10, 0x0001, 0x0C01, 0x1503, 0x0102});
        n.shorts(0, 0x0093, {6, 0x1234, 0x0042});
        n.shorts(0, 0x00A0, lengtharray(14));
        n.shorts(0, 0x00B0, {1, 2, 3});
        out.push_back({std::string("canon-ifd-") + (big ? "MM" : "II") + ".jpg",
                       makerjpeg(big, "Canon", big ? "Canon EOS 20D" : "Canon EOS 10D", n)});
    }
    Note d30(false);
    d30.shorts(0, 0x000F, {8, 0x0101, 0x0301, 0x0E00});
    out.push_back({"canon-d30-custom.jpg", makerjpeg(false, "Canon", "Canon EOS D30", d30)});
}

// Adds the same entries to whichever note it is given, so the notes with a version header and the
// headerless one differ in their framing and byte order, not in their tags.
void nikontags1(Note &n) {
    n.undefined(0, 0x0001, text("0210"));
    n.shorts(0, 0x0002, {0, 200});
    n.ascii(0, 0x0003, "COLOR");
    n.ascii(0, 0x0005, "AUTO        ");
    n.entry(0, 0x000B, 8, 2, n.u16(0xFFFE));
    n.undefined(0, 0x0012, {0xFA, 1, 6, 0});
    n.shorts(0, 0x0013, {0, 100});
    n.undefined(0, 0x0018, {0x06, 1, 6, 0});
    n.srationals(0, 0x0019, {{-1, 3}});
    n.bytes(0, 0x0083, {0x0E});
    n.rationals(0, 0x0084, {{18, 1}, {70, 1}, {35, 10}, {45, 10}});
    // 1/0, another zero denominator, beside the ordinary 3/2 in the next entry.
    n.rationals(0, 0x0085, {{1, 0}});
    n.rationals(0, 0x0086, {{3, 2}});
    n.bytes(0, 0x0087, {9});
    n.undefined(0, 0x0088, {1, 3, 0, 3});
    n.shorts(0, 0x0089, {0x52});
    n.ascii(0, 0x008D, "MODE2");
    // Type 8 is TIFF's signed short, so 0xFFFD means -3; a reader that takes it as unsigned would
    // show 65533.
    n.entry(0, 0x0094, 8, 1, n.u16(0xFFFD));
    n.ascii(0, 0x00A0, "NO= 30012345");
    n.longs(0, 0x00A7, {4321});
    n.ascii(0, 0x00AA, "NORMAL");
}

void nikon(std::vector<Seed> &out) {
    Note v1(true);
    v1.lead("Nikon\0\1\0");
    v1.shorts(0, 0x0003, {12}).shorts(0, 0x0004, {1}).shorts(0, 0x0007, {5});
    v1.rationals(0, 0x000A, {{150, 100}}).shorts(0, 0x000B, {2});
    out.push_back({"nikon-v1.jpg", makerjpeg(true, "NIKON", "E995", v1)});
    // These are plain pointers with no length, and the first version ends in a NUL, so the two
    // bytes are copied below as an explicit range.
    for (const char *version : {"\2\0", "\2\x10"})
        for (bool big : {false, true}) {
            Note v2(big);
            v2.lead("Nikon\0").lead(Bytes(version, version + 2)).lead(Bytes{0, 0}).tiffheader();
            nikontags1(v2);
            // The picture gets the opposite byte order to the note, so a reader must take the
            // order from the note's own TIFF header. The file name gives the note's order: \"MM\"
            // is a big-endian note in a little-endian picture.
            out.push_back({std::string("nikon-v2-") + (version[1] ? "0210-" : "0200-") +
                               (big ? "MM" : "II") + ".jpg",
                           makerjpeg(!big, "NIKON CORPORATION", "NIKON D70", v2)});
        }
    Note bare(false);
    nikontags1(bare);
    out.push_back({"nikon-headerless.jpg", makerjpeg(false, "NIKON", "E5700", bare)});
    // Version 3 with no entries added, and an empty model string.
    Note odd(false);
    odd.lead("Nikon\0\3\0\0\0");
    out.push_back({"nikon-version.jpg", makerjpeg(false, "NIKON", "", odd)});
}

// A Minolta settings block of 4-byte big-endian elements.
Bytes minoltablock(size_t elements, uint32_t model) {
    Bytes b;
    for (size_t i = 0; i < elements; i++) {
        // Element i starts at byte 4 * i, so the model is at byte 148 and a block needs at least
        // 38 elements to hold it. The callers ask for 39, 57 and 40.
        uint32_t v = i == 37 ? model : i == 21 ? 0x07D2030F : i == 22 ? 0x000E1E05 : 48;
        b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    return b;
}

void minolta(std::vector<Seed> &out) {
    for (bool big : {false, true}) {
        Note n(big);
        n.undefined(0, 0x0000, text("MLT0"));
        // Stored as undefined bytes, the blocks stay big-endian even in the II note, while the
        // value of 0x0040 below is a real long. Their sizes are 39 * 4 = 156 and 57 * 4 = 228
        // bytes.
        n.undefined(0, 0x0001, minoltablock(39, 0));
        n.undefined(0, 0x0003, minoltablock(57, 5));
        n.longs(0, 0x0040, {1000});
        out.push_back({std::string("minolta-") + (big ? "MM" : "II") + ".jpg",
                       makerjpeg(big, "Minolta Co., Ltd.", "DiMAGE 7Hi", n)});
    }
    Note odd(false);
    odd.undefined(0, 0x0000, text("MLT9"));
    // 160 bytes, which matches neither block length used above.
    odd.undefined(0, 0x0001, minoltablock(40, 0));
    out.push_back({"minolta-odd-block.jpg", makerjpeg(false, "MINOLTA CO.,LTD", "X", odd)});
    out.push_back({"minolta-plusM.jpg",
                   makerjpeg(false, "Minolta Co., Ltd.", "X", Note::raw(text("+M\0\0\0\0\0\0")))});
}

// Olympus and Sanyo share a layout: an optional six-byte signature.
void olympussanyo(std::vector<Seed> &out) {
    for (bool signature : {true, false}) {
        Note o(false);
        if (signature) o.lead("OLYMP\0\1\0");
        o.longs(0, 0x0200, {3, 5, 1}).shorts(0, 0x0201, {2}).shorts(0, 0x0202, {1});
        o.rationals(0, 0x0204, {{150, 100}}).ascii(0, 0x0207, "V1.0");
        o.longs(0, 0x0008, {1000123});
        // The note is little-endian in both rounds, but the picture is big-endian when the
        // signature is absent. The plain IFD therefore has to be read in an order other than that
        // of the block around it.
        out.push_back({std::string("olympus-") + (signature ? "OLYMP" : "ifd") + ".jpg",
                       makerjpeg(!signature, "OLYMPUS OPTICAL CO.,LTD", "C3040Z", o)});
        Note s(true);
        if (signature) s.lead("SANYO\0\1\0");
        s.longs(0, 0x0200, {3, 0, 2, 7}).shorts(0, 0x0201, {0x0105}).shorts(0, 0x0202, {1});
        s.rationals(0, 0x0204, {{250, 100}}).shorts(0, 0x0210, {7}).shorts(0, 0x021F, {3});
        out.push_back({std::string("sanyo-") + (signature ? "SANYO" : "ifd") + ".jpg",
                       makerjpeg(true, "SANYO Electric Co.,Ltd.", "SR6", s)});
    }
}

// A Fujifilm note: the signature, the IFD's position from the note's start,
// offsets from the note's start, little-endian.
Note fujinote() {
    Note n(false, Note::Base::Note);
    // The signature takes 8 bytes and the little-endian position 4, so 12 places the IFD directly
    // behind them.
    n.lead("FUJIFILM").lead(Bytes{12, 0, 0, 0});
    n.undefined(0, 0x0000, text("0130")).ascii(0, 0x1000, "FINE   ");
    n.shorts(0, 0x1001, {3}).shorts(0, 0x1002, {769}).shorts(0, 0x1031, {256});
    n.srationals(0, 0x1011, {{0, 10}});
    return n;
}

void fujileica(std::vector<Seed> &out) {
    // The note is little-endian whatever the picture is, so here the two orders differ. The next
    // picture carries the same note under another make.
    out.push_back({"fujifilm-MM.jpg", makerjpeg(true, "FUJIFILM", "FinePix S2Pro", fujinote())});
    out.push_back({"leica-fujifilm.jpg", makerjpeg(false, "LEICA", "DIGILUX 4.3", fujinote())});
    for (bool header : {true, false}) {
        Note l(false);
        if (header) l.lead("LEICA\0\0\0");
        // Declared as ASCII (type 2) with 8 bytes, yet the first byte is the number 3 and not a
        // printable character.
        l.entry(0, 0x0001, 2, 8, Bytes{3, 0, 0, 0, 0, 0, 0, 0});
        // 65533 is -3 when the 16 bits are read as signed.
        l.shorts(0, 0x0003, {2}).shorts(0, 0x0024, {65533}).shorts(0, 0x002C, {272});
        out.push_back({std::string("leica-") + (header ? "LEICA" : "ifd") + ".jpg",
                       makerjpeg(false, "LEICA", "DIGILUX 2", l)});
    }
}

void casio(std::vector<Seed> &out) {
    Note first(true);
    first.shorts(0, 0x0001, {1}).shorts(0, 0x0014, {250}).longs(0, 0x0006, {1200});
    out.push_back({"casio-ifd.jpg", makerjpeg(true, "CASIO COMPUTER CO.,LTD", "QV-3000EX", first)});
    Note qvc(true);
    qvc.lead("QVC\0\0\0").asciiraw(0, 0x2001, "A").asciiraw(0, 0x3006, "B");
    out.push_back({"casio-qvc.jpg", makerjpeg(true, "CASIO COMPUTER CO.,LTD", "EX-Z3", qvc)});
}

void asahi(std::vector<Seed> &out) {
    // Each signature is six bytes with a NUL inside, so the loop copies it by length and not as a
    // C string.
    const char *kinds[] = {"AOC\0  ", "AOC\0\0\0", "AOC\0MM"};
    const char *names[] = {"pentax-aoc-spaces.jpg", "pentax-aoc-nul.jpg", "pentax-aoc-MM.jpg"};
    for (int k = 0; k < 3; k++) {
        // For k == 0 the note is big-endian inside a little-endian picture; for the others both
        // are little-endian.
        Note n(k == 0);
        n.lead(Bytes(kinds[k], kinds[k] + 6));
        n.shorts(0, 0x0008, {2}).shorts(0, 0x0019, {1}).shorts(0, 0x001F, {3});
        out.push_back({names[k], makerjpeg(false, "PENTAX Corporation", "PENTAX Optio S", n)});
    }
    Note bare(true);
    // Each value equals its tag number, so a value printed under the wrong tag stands out.
    for (uint16_t tag = 1; tag <= 12; tag++) bare.shorts(0, tag, {tag});
    out.push_back({"asahi-headerless.jpg",
                   makerjpeg(true, "Asahi Optical Co.,Ltd", "PENTAX Optio330", bare)});
}

void panasonicsigma(std::vector<Seed> &out) {
    Note p(false);
    p.lead("Panasonic\0\0\0");
    p.shorts(0, 0x0001, {2}).shorts(0, 0x0003, {1}).bytes(0, 0x000F, {0, 1});
    // Both values have the top bit set: 65535 is an unsigned short entry, while 0xFFE0 has the
    // signed type 8 and means -32.
    p.shorts(0, 0x0023, {65535}).entry(0, 0x0024, 8, 1, p.u16(0xFFE0));
    out.push_back({"panasonic.jpg", makerjpeg(false, "Panasonic", "DMC-FZ3", p)});
    for (const char *sig : {"SIGMA\0\0\0\1\0", "FOVEON\0\0\1\0"}) {
        Note s(false);
        s.lead(Bytes(sig, sig + 10));
        s.ascii(0, 0x0002, "1234").ascii(0, 0x000C, "Expo:+0.3").ascii(0, 0x000D, "Cont:");
        s.srationals(0, 0x0010, {{1, 3}});
        out.push_back({std::string("sigma-") + (sig[1] == 'I' ? "SIGMA" : "FOVEON") + ".jpg",
                       makerjpeg(false, "SIGMA", "SIGMA SD10", s)});
    }
}

// Every tag with handling of its own, in both byte orders, several Exif
// blocks and other segments around them.
void standard(std::vector<Seed> &out) {
    out.push_back({"sample.jpg", samplepicture()});
    for (bool big : {false, true}) {
        Tiff t(big);
        int ifd1 = t.addifd(), exififd = t.addifd(), interop = t.addifd();
        t.next(0, ifd1);
        t.ascii(0, 0x010F, "Shotmaker").ascii(0, 0x0132, "2026:12:22 10:30:00");
        t.rationals(0, 0x011A, {{300, 1}}).shorts(0, 0x0128, {3});
        t.pointer(0, 0x8769, exififd);
        t.shorts(ifd1, 0x0103, {6}).shorts(ifd1, 0x0212, {2, 1});
        t.undefined(exififd, 0x9000, text("0210"));
        t.undefined(exififd, 0x9101, {1, 2, 3, 0});
        // The length 12 is given because a bare literal would stop at the first NUL: 8 bytes of
        // character code, then two 2-byte characters.
        t.undefined(exififd, 0x9286, text(std::string("UNICODE\0H\0i\0", 12)));
        t.undefined(exififd, 0xA300, {3}).undefined(exififd, 0xA301, {1});
        // A reader that follows pointers without remembering where it has been would loop here.
        t.pointer(exififd, 0x8769, exififd);  // points to itself
        t.pointer(exififd, 0xA005, interop);
        t.ascii(interop, 0x0001, "R98");
        t.entry(interop, 0x0002, 13, 1, {0, 0, 0, 0});  // an unknown type
        // The offset is 16 below 2^32, so adding 16 or more to it in 32 bits wraps round to a
        // small number that looks valid.
        t.rawentry(exififd, 0x8825, 4, 1, 0xFFFFFFF0);  // GPS IFD outside
        out.push_back({std::string("special-tags-") + (big ? "MM" : "II") + ".jpg", jpeg(t)});
    }
    Tiff gps(true);
    int g = gps.addifd();
    gps.pointer(0, 0x8825, g);
    gps.bytes(g, 0x0000, {2, 2, 0, 0}).ascii(g, 0x0001, "S");
    // 33 degrees and 51.51 minutes with zero seconds: the fraction sits in the minutes. The \"S\"
    // above makes it a southern latitude.
    gps.rationals(g, 0x0002, {{33, 1}, {5151, 100}, {0, 1}});
    gps.bytes(g, 0x0005, {1}).rationals(g, 0x0006, {{125, 10}});
    gps.rationals(g, 0x0007, {{10, 1}, {30, 1}, {5, 1}});
    gps.undefined(g, 0x001B, text(std::string("ASCII\0\0\0GPS", 11)));
    out.push_back({"gps.jpg", jpeg(gps)});
    Bytes exifblock = exif(sampletiff());
    // XMP also travels in APP1, so the marker alone does not identify an Exif block. The NUL that
    // ends this signature is added separately, as text() copies the literal without it.
    Bytes xmp = text("http://ns.adobe.com/xap/1.0/");
    xmp.push_back(0);
    out.push_back({"two-exif-blocks-and-others.jpg",
                   jpeg({app2(text("ICC_PROFILE")), app1(xmp), app1(exifblock),
                         {0xE0, text("JFIF")}, app1(exifblock)})});
}

// Streams for each message of the marker walk.
void markerwalk(std::vector<Seed> &out) {
    const Bytes good = samplepicture();
    out.push_back({"empty.jpg", {}});
    out.push_back({"no-exif.jpg", jpeg(std::vector<Segment>{})});
    Bytes garbage = {'x', 'y'};
    garbage.insert(garbage.end(), good.begin(), good.end());
    out.push_back({"spurious-bytes-before-soi.jpg", garbage});
    // A well-formed segment, but the stream opens with APP0 (FF E0) where FF D8 belongs.
    Bytes app0first = {0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 0xFF, 0xDB, 0x00, 0x02};
    out.push_back({"start-of-image-not-found.jpg", app0first});
    out.push_back({"truncated-in-segment.jpg", Bytes(good.begin(), good.begin() + good.size() / 2)});
    // The frame header follows the APP1 segment: cut inside it.
    out.push_back({"truncated-in-frame-header.jpg", Bytes(good.begin(), good.end() - 25)});
    // A segment length counts its own two bytes, so 1 is below the smallest possible value.
    out.push_back({"short-length.jpg", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x01, 0xFF, 0xD9}});
    // The frame header declares 16 bytes, but three components need 8 + 3 * 3 = 17, which is what
    // follows.
    out.push_back({"sof-length.jpg", {0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x10, 8, 0, 16, 0, 16, 3,
                                      1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 0xFF, 0xD9}});
    // Extra FF bytes may precede a marker, so E1 is still APP1 here. Its length 8 covers just
    // itself and the Exif signature, leaving no TIFF data; the 00 after it belongs to no segment.
    Bytes fill = {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0,
                  0x00, 0xFF, 0xD9};
    out.push_back({"fill-bytes-and-spurious.jpg", fill});
    Bytes longapp1 = good;
    longapp1.resize(30);  // the APP1 segment claims more than the file holds
    out.push_back({"app1-past-the-end.jpg", longapp1});
}

}  // namespace

// The containers other than JPEG, around a picture with a maker note and
// the values the writers rewrite.
std::vector<Seed> containerfiles() {
    std::vector<Seed> out;
    for (bool big : {false, true}) {
        Note n(big);
        n.ascii(0, 0x0006, "IMG:PowerShot JPEG");
        n.longs(0, 0x0008, {1000123});
        Tiff t = makerpicture(big, "Canon", "Canon PowerShot S40", n);
        t.ascii(0, 0x0132, "2005:01:02 03:04:05");
        t.ascii(1, 0x9003, "2005:01:02 03:04:05");
        Bytes comment = text(std::string("ASCII\0\0\0", 8) + "a comment");
        comment.resize(32, ' ');
        t.undefined(1, 0x9286, comment);
        const std::string order = big ? "-mm" : "-ii";
        out.push_back({"tiff" + order + ".tif", tifffile(t)});
        out.push_back({"orf" + order + ".orf", tifffile(t, 0x4F52)});
        out.push_back({"raf" + order + ".raf", raffile(t)});
        out.push_back({"mrw" + order + ".mrw", mrwfile(t)});
        Tiff raw(false);
        raw.ascii(0, 0x010F, "Panasonic");
        raw.ascii(0, 0x0132, "2005:01:02 03:04:05");
        out.push_back({"rw2" + order + ".rw2", rw2file(raw, t)});
        Tiff dng(big);
        dng.ascii(0, 0x010F, "Canon");
        dng.ascii(0, 0x0110, "Canon EOS 350D DIGITAL");
        dng.bytes(0, 0xC634, dngprivate(n, 700));
        out.push_back({"dng" + order + ".dng", tifffile(dng)});
        const Bytes tiff = t.build();
        Bytes prefixed = text(std::string("Exif\0\0", 6));
        prefixed.insert(prefixed.end(), tiff.begin(), tiff.end());
        out.push_back({"png-exif" + order + ".png", pngwith("eXIf", tiff).build()});
        out.push_back({"png-exif-after" + order + ".png", pngwith("eXIf", tiff, true).build()});
        out.push_back({"png-text" + order + ".png",
                       pngwith("tEXt", textdata(kProfileKeyword, rawprofile(prefixed))).build()});
        out.push_back({"png-ztxt" + order + ".png",
                       pngwith("zTXt", ztxtdata(kProfileKeyword, rawprofile(prefixed))).build()});
        out.push_back({"webp" + order + ".webp", Webp().vp8x(kVp8xExif).image().exif(tiff).build()});
        out.push_back({"webp-prefix" + order + ".webp", Webp().image().exif(tiff, true).build()});
        out.push_back({"heic" + order + ".heic", Heif().exif(1, tiff).build().file});
        out.push_back({"heic-exif6-last" + order + ".heic",
                       Heif().exif(2, tiff, ExifLead::offset6).metalast().build().file});
        HeifItem split;
        split.id = 3;
        split.data = exifdatablock(tiff, ExifLead::offset0);
        split.splits = {split.data.size() / 2};
        out.push_back({"heic-two-extents" + order + ".heic", Heif().item(split).build().file});
        out.push_back({"avif" + order + ".avif", Heif("avif").exif(1, tiff).build().file});
        Tiff ifd0(big), exififd(big), gps(big);
        ifd0.ascii(0, 0x010F, "Canon");
        ifd0.ascii(0, 0x0110, "Canon EOS M50");
        ifd0.ascii(0, 0x0132, "2005:01:02 03:04:05");
        exififd.ascii(0, 0x9003, "2005:01:02 03:04:05");
        exififd.undefined(0, 0x9286, comment);
        Tiff note(big);
        note.ascii(0, 0x0006, "IMG:EOS M50 JPEG");
        gps.bytes(0, 0x0000, {2, 2, 0, 0});
        out.push_back({"cr3" + order + ".cr3", cr3(ifd0, exififd, note, gps).file});
        out.push_back({"jxl" + order + ".jxl", jxl(tiff).file});
        out.push_back({"jxl-brob" + order + ".jxl", jxl(tiff, JxlExif::brob).file});
    }
    return out;
}

std::vector<Seed> pictures() {
    std::vector<Seed> out;
    standard(out);
    canon(out);
    nikon(out);
    minolta(out);
    olympussanyo(out);
    fujileica(out);
    casio(out);
    asahi(out);
    panasonicsigma(out);
    return out;
}

std::vector<Seed> seeds() {
    std::vector<Seed> out = pictures();
    markerwalk(out);
    for (Seed &s : containerfiles()) out.push_back(std::move(s));
    return out;
}

}  // namespace fx
