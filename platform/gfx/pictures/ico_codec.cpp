// Icons and cursors: the largest, deepest image of the file, stored as a DIB or as a PNG.
#include <algorithm>

#include "platform/gfx/pictures/picture_codecs.h"

namespace platform::gfx::codecs {

namespace {

struct Entry {
    int width;  // as the directory claims; 0 there means 256
    int height;
    int bits;
    uint32_t size;
    uint32_t offset;
};

uint32_t Read32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

bool DecodeIco(std::span<const uint8_t> data, Picture& out) {
    if (data.size() < 6 || data[0] != 0 || data[1] != 0 || (data[2] != 1 && data[2] != 2) ||
        data[3] != 0) {
        return false;
    }
    size_t count = data[4] | (data[5] << 8);
    if (count == 0 || data.size() < 6 + count * 16) return false;
    std::vector<Entry> entries;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data.data() + 6 + i * 16;
        Entry entry{e[0] ? e[0] : 256, e[1] ? e[1] : 256, e[6] | (e[7] << 8), Read32(e + 8),
                    Read32(e + 12)};
        if (entry.offset >= data.size() || entry.size == 0 ||
            entry.size > data.size() - entry.offset) {
            continue;
        }
        entries.push_back(entry);
    }
    // Best first: the largest image, then the most bits per pixel. The directory may misstate an
    // image; one that does not decode gives way to the next.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        int64_t areaA = int64_t{a.width} * a.height, areaB = int64_t{b.width} * b.height;
        return areaA != areaB ? areaA > areaB : a.bits > b.bits;
    });
    for (const Entry& entry : entries) {
        std::span<const uint8_t> image = data.subspan(entry.offset, entry.size);
        Picture picture;
        bool ok = SniffPictureFormat(image) == PictureFormat::Png
                      ? DecodePng(image, picture)
                      : DecodeDib(image, 0, true, picture);
        if (ok && !picture.Empty()) {
            out = std::move(picture);
            return true;
        }
    }
    return false;
}

}  // namespace platform::gfx::codecs
