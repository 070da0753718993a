// Choosing a 12-megapixel JPEG as the own face: the preview (shrunk to 105 pixels and loaded
// as the preview control loads it) and the 32 x 32 upload copy, each timed over five rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "palbook/dialogs/avatar.h"
#include "platform/base/codepage.h"
#include "platform/gfx/gdiplus/gdiplus.h"
#include "platform/testing/temp_folder.h"
#include "veneer/pictures.h"
#include "veneer/draw.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// Draws the photo in memory and encodes it to `path`, returning false if no JPEG encoder is found
// or the save fails. The Graphics object lives in an inner block, so it has let go of the bitmap
// before Save reads it.
bool WritePhoto(const std::string& path) {
    Gdiplus::Bitmap photo(kWidth, kHeight);
    {
        // Bands and blocks of colour, so the JPEG has real detail to decode.
        Gdiplus::Graphics g(&photo);
        // The 80 x 50 blocks tile 4000 x 3000 exactly, 50 across and 60 down, so none is cut at an
        // edge.
        for (int y = 0; y < kHeight; y += 50)
            for (int x = 0; x < kWidth; x += 80) {
                // The modulo keeps each channel within 0 to 255: the block at x = 80, y = 50 gets
                // red 610 % 256 = 98, green 150 and blue 330 % 256 = 74.
                Gdiplus::SolidBrush brush(Gdiplus::Color(255, (x * 7 + y) % 256, (y * 3) % 256, (x + y * 5) % 256));
                g.FillRectangle(&brush, x, y, 80, 50);
            }
    }
    CLSID jpeg{};
    if (GetEncoderClsid(reinterpret_cast<const WCHAR*>(u"image/jpeg"), &jpeg) < 0) return false;
    // The path's bytes are taken as code page 936, and Save needs UTF-16.
    const std::u16string name = platform::Cp936ToUtf16(path);
    return photo.Save(reinterpret_cast<const WCHAR*>(name.c_str()), &jpeg, nullptr) == Gdiplus::Ok;
}

// Runs `fn` five times and returns the median wall time, with the median processor time in
// `*cpuMs`. The first round that fails ends the run with -1 and leaves `*cpuMs` untouched, so
// callers set it beforehand.
template <typename Fn>
double MedianMs(Fn&& fn, double* cpuMs) {
    std::vector<double> rounds, cpu;
    for (int i = 0; i < 5; ++i) {
        const bench::Span span;
        if (!fn()) return -1;
        rounds.push_back(span.WallMs());
        cpu.push_back(span.CpuMs());
    }
    *cpuMs = bench::Median(cpu);
    return bench::Median(rounds);
}

}  // namespace

int main() {
    VnrInitialize(0);
    platform::testing::ScopedTempFolder folder;
    const std::string photo = folder.Path() + "/photo.jpg";
    if (!WritePhoto(photo)) {
        std::fprintf(stderr, "the 12-megapixel JPEG could not be written\n");
        return 1;
    }
    double previewCpu = 0, copyCpu = 0, decodeCpu = 0;
    const double preview = MedianMs([&] {
        const std::string target = folder.Path() + "/1.photo.jpg";
        if (!palbook::MakeFacePreview(photo, target)) return false;
        // Starts at zero, so a load that leaves the size unset fails the width test below.
        SIZE size{};
        GetTBitmapSize(target.c_str(), &size);
        return size.cx == 105;
    }, &previewCpu);
    const double copy =
        MedianMs([&] { return palbook::MakeFaceUploadCopy(photo, folder.Path() + "/cpr_photo.jpg"); }, &copyCpu);
    // What decoding alone costs, for reading the two figures above.
    const double decode = MedianMs([&] {
        SIZE size{};
        GetTBitmapSize(photo.c_str(), &size);
        return size.cx == kWidth;
    }, &decodeCpu);
    std::printf("12-megapixel JPEG (%dx%d), median of 5:\n", kWidth, kHeight);
    std::printf("  decoding alone:          %.1f ms, processor time %.1f ms   (no goal of its own)\n", decode, decodeCpu);
    // A failed run's -1 would pass the upper limit alone, hence the test for >= 0.
    std::printf("  preview made and loaded: %.1f ms, processor time %.1f ms   (goal < 300 ms: %s)\n", preview,
                previewCpu, bench::Verdict(preview >= 0 && preview < 300));
    std::printf("  32 x 32 upload copy:     %.1f ms, processor time %.1f ms   (goal < 300 ms: %s)\n", copy, copyCpu,
                bench::Verdict(copy >= 0 && copy < 300));
    VnrUninitialize();
    // Only a failed preview or copy makes the exit code 1; a missed goal or a failed decoding run
    // shows in the printed figures alone.
    return preview < 0 || copy < 0 ? 1 : 0;
}
