// The pictures the display of messages shows, each a solid colour of its own so a test can tell
// them apart: written where the service looks for them.
#pragma once

#include <filesystem>
#include <string>

#include "palaver/palaver_service.h"
#include "platform/testing/picture_files.h"

namespace palaver::testing {

constexpr COLORREF kReceivingColour = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kClickColour = RGB(0x20, 0xA0, 0x20);
constexpr COLORREF kFailColour = RGB(0xE0, 0x20, 0x20);
constexpr COLORREF kEmoticonColour = RGB(0xF0, 0xD0, 0x20);
constexpr int kEmoticon = 12;

inline bool SaveSolid(const std::string& path, COLORREF colour, platform::gfx::PictureFormat format) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    platform::gfx::SurfacePtr surface = platform::testing::SolidSurface(20, 20, colour);
    return surface && platform::gfx::SavePictureFileNative(surface.get(), format, 0, path);
}

inline bool WriteDisplaySkin(const PalaverService& service) {
    using platform::gfx::PictureFormat;
    return SaveSolid(service.ReceivingPicture(), kReceivingColour, PictureFormat::Gif) &&
           SaveSolid(service.ReceivingClickPicture(), kClickColour, PictureFormat::Png) &&
           SaveSolid(service.FailurePicture(), kFailColour, PictureFormat::Png) &&
           SaveSolid(service.EmoticonPicture(kEmoticon), kEmoticonColour, PictureFormat::Gif);
}

}  // namespace palaver::testing
