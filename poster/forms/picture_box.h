// The image control of the forms ("PosterPicture"): a decoded picture drawn centred, a GIF
// with several frames animated by its frame delays.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace poster::forms {

inline constexpr char kPictureBoxClass[] = "PosterPicture";

// Registers the class; call before creating one.
void RegisterPictureBox();
// Decodes `bytes` into the control; false (and an empty control) when they are no picture.
bool SetPictureBytes(HWND box, const std::string& bytes);
// The frame shown now (for tests of the animation); -1 without a picture.
int PictureFrame(HWND box);

}  // namespace poster::forms
