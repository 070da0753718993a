// The colours of the product's "blue" theme, 0xAARRGGBB with straight alpha. Every picture of
// the product tree draws from these, so the theme stays consistent and can be retuned here.
#pragma once

#include <cstdint>

namespace skingen::palette {

using Argb = uint32_t;

// Title bands, primary buttons, selected and active marks.
inline constexpr Argb kBlue = 0xFF2D7BD6;
inline constexpr Argb kBlueLight = 0xFF4A93E6;  // hover
inline constexpr Argb kBlueDark = 0xFF1D5FAE;   // pressed, outlines
// Window bodies and bars.
inline constexpr Argb kBody = 0xFFF7FAFE;
inline constexpr Argb kBar = 0xFFE8F0FA;
inline constexpr Argb kRule = 0xFFCCDAEA;
inline constexpr Argb kOutline = 0xFF1D5FAE;
// Text and glyphs.
inline constexpr Argb kWhite = 0xFFFFFFFF;
inline constexpr Argb kInk = 0xFF333333;
inline constexpr Argb kGlyph = 0xFF5B7FA8;
// Close button hover and press.
inline constexpr Argb kCloseHover = 0xFFE5484D;
inline constexpr Argb kClosePressed = 0xFFC13338;
// Shadow colour; its alpha falls off across the 16 outer pixels of the frame.
inline constexpr Argb kShadow = 0xFF0A1F3A;
inline constexpr int kShadowMaxAlpha = 96;
inline constexpr int kTipsShadowMaxAlpha = 56;
// Presence statuses.
inline constexpr Argb kOnline = 0xFF35B558;
inline constexpr Argb kBusy = 0xFFE5484D;
inline constexpr Argb kAway = 0xFFF2A516;
inline constexpr Argb kOffline = 0xFF9AA3AD;
// The wallpaper.
inline constexpr Argb kWallpaper = 0xFF2F80D8;
inline constexpr Argb kWallpaperDeep = 0xFF1E66BB;

}  // namespace skingen::palette
