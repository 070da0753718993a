// The picture decoders over outside bytes (received pictures, skins, pasted images): the
// format the bytes announce, and the device-independent bitmap reader on its own (as icons and
// the clipboard hand it over), in both of its forms.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gfx/pictures/picture.h"
#include "platform/gfx/pictures/picture_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    platform::gfx::Picture picture;
    if (platform::gfx::DecodePicture(bytes, picture)) {
        if (picture.Width() <= 0 || picture.Height() <= 0 || picture.FrameCount() == 0) __builtin_trap();
        for (size_t i = 0; i < picture.FrameCount(); ++i)
            if (!picture.Frame(i).surface) __builtin_trap();
    }
    for (bool icon : {false, true}) {
        platform::gfx::Picture dib;
        (void)platform::gfx::codecs::DecodeDib(bytes, 0, icon, dib);
    }
    return 0;
}
