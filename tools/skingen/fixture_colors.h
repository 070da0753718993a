// The pictures of the test skin tree and their colours: one table that the generator draws from
// and that tests probe against. Every picture is a solid fill, except the shadow frame, whose
// corners, edges and centre differ so that nine-part cutting can be seen.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace skingen::fixture {

// 0xAARRGGBB, straight (not premultiplied) alpha.
using Argb = uint32_t;

constexpr uint8_t AlphaOf(Argb c) { return static_cast<uint8_t>(c >> 24); }
// The colour as a COLORREF (0x00BBGGRR).
constexpr uint32_t ColorRefOf(Argb c) {
    return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
}
// As cairo and the DCs store it: premultiplied 0xAARRGGBB.
constexpr Argb Premultiplied(Argb c) {
    const uint32_t a = c >> 24;
    auto channel = [a](uint32_t v) { return (v * a + 127) / 255; };
    return (a << 24) | (channel((c >> 16) & 0xFF) << 16) | (channel((c >> 8) & 0xFF) << 8) |
           channel(c & 0xFF);
}

struct Picture {
    std::string_view path;  // relative to the skins folder, '/' separated
    int width;
    int height;
    Argb fill;
};

// The shadow frame (theme folder): 100 x 100, cut by the shadow window with bands of 18.
inline constexpr std::string_view kShadowFramePath = "blue/bg_shadow_frame.png";
inline constexpr int kShadowFrameSide = 100;
inline constexpr int kShadowFrameBand = 18;
inline constexpr Argb kShadowCorner = 0xFFFF0000;  // the four 18 x 18 corners
inline constexpr Argb kShadowEdge = 0x800000FF;    // the four edges between them
inline constexpr Argb kShadowCentre = 0x4000FF00;  // (18, 18)-(82, 82)

// Frames of the waiting animation: blue/anm_waiting_16_16/<n>.png, 16 x 16, grey
// 0x10 + 0x10 * n opaque, so each frame can be told from the others.
inline constexpr std::string_view kAnimationFolder = "blue/anm_waiting_16_16";
inline constexpr int kAnimationFrames = 12;
inline constexpr int kAnimationSide = 16;
constexpr Argb AnimationFrameFill(int n) {
    const uint32_t v = 0x10u + 0x10u * static_cast<uint32_t>(n);
    return 0xFF000000u | (v << 16) | (v << 8) | v;
}

inline constexpr Picture kPictures[] = {
    // Message box (layout "msgbox").
    {"blue/msgbox_bg.png", 340, 170, 0xFF336699},
    {"blue/msgbox_icon.png", 32, 32, 0xFFFFCC00},
    {"blue/msg_but_normal.png", 85, 21, 0xFF00A000},
    {"blue/msg_but_hover.png", 85, 21, 0xFF00C0C0},
    {"blue/msg_but_clicked.png", 85, 21, 0x80C00000},
    // Window buttons.
    {"blue/window_close_normal.png", 44, 21, 0xFF808080},
    {"blue/window_close_hover.png", 44, 21, 0xFFE04040},
    {"blue/window_close_clicked.png", 44, 21, 0xFF802020},
    {"blue/window_minimize_normal.png", 44, 21, 0xFF707070},
    {"blue/window_minimize_hover.png", 44, 21, 0xFF4040E0},
    {"blue/window_minimize_clicked.png", 44, 21, 0xFF202080},
    // Scroll buttons of the panel: red tells the direction, green the state.
    {"blue/btn_scroll_up_normal.png", 40, 15, 0xFF202050},
    {"blue/btn_scroll_up_hover.png", 40, 15, 0xFF208050},
    {"blue/btn_scroll_up_clicked.png", 40, 15, 0xFF20E050},
    {"blue/btn_scroll_down_normal.png", 40, 15, 0xFF402050},
    {"blue/btn_scroll_down_hover.png", 40, 15, 0xFF408050},
    {"blue/btn_scroll_down_clicked.png", 40, 15, 0xFF40E050},
    {"blue/btn_scroll_left_normal.png", 15, 40, 0xFF602050},
    {"blue/btn_scroll_left_hover.png", 15, 40, 0xFF608050},
    {"blue/btn_scroll_left_clicked.png", 15, 40, 0xFF60E050},
    {"blue/btn_scroll_right_normal.png", 15, 40, 0xFF802050},
    {"blue/btn_scroll_right_hover.png", 15, 40, 0xFF808050},
    {"blue/btn_scroll_right_clicked.png", 15, 40, 0xFF80E050},
    // System icons: one named icon and the fallback.
    {"blue/sysicon/unknown.png", 32, 32, 0xFF404040},
    {"blue/sysicon/txt.png", 32, 32, 0xFF4080FF},
    // Status icons and masked badges: the names us.xml gives (icon, icon_ex).
    {"blue/userstatus/online.png", 11, 11, 0xFF00FF00},
    {"blue/userstatus/busy.png", 11, 11, 0xFFFF0000},
    {"blue/userstatus/away.png", 11, 11, 0xFFFFFF00},
    {"blue/userstatus/online_ex.png", 32, 32, 0x8000FF00},
    {"blue/userstatus/busy_ex.png", 32, 32, 0x80FF0000},
    {"blue/userstatus/away_ex.png", 32, 32, 0x80FFFF00},
    // Avatars.
    {"user/sysfaces/1.png", 32, 32, 0xFF30C030},
    {"user/wolf.png", 32, 32, 0xFF996633},
    // The wallpaper syswp.xml names.
    {"wallpaper/wp_blue.png", 400, 300, 0xFF6080A0},
    // Test layout blue/xml/skintest.xml.
    {"blue/skintest_bg.png", 400, 300, 0xFFDCE6F0},
    {"blue/a.png", 30, 40, 0xFFFF0000},
    {"blue/b.png", 30, 40, 0x8000FF00},
    {"blue/c.png", 30, 40, 0xFF0000FF},
    {"blue/btn_hover.png", 30, 40, 0xFFFFFF00},
    {"blue/btn_clicked.png", 30, 40, 0xFF00FFFF},
};

inline constexpr std::span<const Picture> Pictures() { return kPictures; }

}  // namespace skingen::fixture
