#include "valuesink.h"

#include <cerrno>
#include <cstring>

#include "toolio.h"

void jpegsink::write(const proprec &, const unsigned char *value, const unsigned char *bytes,
                     size_t n) {
    writeat(fp_, pos_ + static_cast<long>(value - buf_), bytes, n);
}

void containersink::write(const proprec &prop, const unsigned char *, const unsigned char *bytes,
                          size_t n) {
    if (prop.part >= parts_.size() ||
        !formats::writeblock(src_, *parts_[prop.part], prop.rawval, bytes, n))
        exifdie(strerror(errno));
}

containerpictures picturesof(const formats::source &src, formats::container &c) {
    containerpictures out;
    for (std::vector<formats::block *> &unit : formats::units(c)) {
        std::unique_ptr<propset> ps = formats::parseparts(c, {unit.begin(), unit.end()}, 0, false);
        if (!ps || !ps->props) continue;
        out.sinks.push_back(std::make_unique<containersink>(src, unit));
        out.pictures.push_back({{ps.get(), out.sinks.back().get()}});
        out.sets.push_back(std::move(ps));
    }
    if (c.onepicture && !out.pictures.empty()) {
        picture all;
        for (const picture &p : out.pictures) all.insert(all.end(), p.begin(), p.end());
        out.pictures = {all};
    }
    return out;
}
