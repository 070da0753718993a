// The test skin tree's pictures: solid fills of the colours in fixture_colors.h, so tests can
// probe exact pixels.
#include <string>
#include <vector>

#include "tools/skingen/canvas.h"
#include "tools/skingen/fixture_colors.h"
#include "tools/skingen/skingen.h"

namespace skingen {

namespace {

// Appends the relative path to `written` only once the PNG is saved, so the list never names a
// picture that failed. A null `written` means the caller wants no list.
bool SaveSolid(const std::string& dir, std::string_view relative, int w, int h, Argb fill,
               std::vector<std::string>* written) {
    Canvas c(w, h);
    if (!c.Ok()) return false;
    c.Fill(0, 0, w, h, fill);
    if (!c.SavePng(dir + "/" + std::string(relative))) return false;
    if (written) written->emplace_back(relative);
    return true;
}

bool SaveShadowFrame(const std::string& dir, std::vector<std::string>* written) {
    using namespace fixture;
    constexpr int S = kShadowFrameSide, B = kShadowFrameBand, M = S - 2 * B;
    Canvas c(S, S);
    if (!c.Ok()) return false;
    c.Fill(0, 0, S, S, kShadowEdge);
    c.Fill(B, B, M, M, kShadowCentre);
    // The edge colour has already covered the whole square, so the corners are drawn over it. With
    // S = 100 and B = 18 they start at 0 and 82, around a centre of M = 64.
    for (int x : {0, S - B})
        for (int y : {0, S - B}) c.Fill(x, y, B, B, kShadowCorner);
    if (!c.SavePng(dir + "/" + std::string(kShadowFramePath))) return false;
    if (written) written->emplace_back(kShadowFramePath);
    return true;
}

}  // namespace

bool DrawFixtureSkins(const std::string& skinsDir, std::vector<std::string>* written) {
    using namespace fixture;
    bool ok = SaveShadowFrame(skinsDir, written);
    // The save stands to the left of &&, so an earlier failure does not stop later pictures from
    // being drawn.
    for (const Picture& p : Pictures())
        ok = SaveSolid(skinsDir, p.path, p.width, p.height, p.fill, written) && ok;
    for (int n = 0; n < kAnimationFrames; ++n) {
        // Frames count from 0: 0.png is grey 0x10 and 11.png is grey 0xC0.
        const std::string path = std::string(kAnimationFolder) + "/" + std::to_string(n) + ".png";
        ok = SaveSolid(skinsDir, path, kAnimationSide, kAnimationSide, AnimationFrameFill(n), written) && ok;
    }
    return ok;
}

}  // namespace skingen
