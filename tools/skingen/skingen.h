// The skin tree pictures: the product's "blue" theme and the test fixture's, drawn the same way
// on every run so the trees are reproducible.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace skingen {

// Each draws every picture of its tree under `skinsDir` (the folder that plays a program
// folder's skins/), appending the paths written, relative to `skinsDir`, to `written` when it is
// given. False when a picture could not be written (the others are still drawn).
bool DrawProductSkins(const std::string& skinsDir, std::vector<std::string>* written = nullptr);
bool DrawFixtureSkins(const std::string& skinsDir, std::vector<std::string>* written = nullptr);

class Canvas;
// Keeps a drawn picture under a path relative to the skins folder.
using SavePicture = std::function<void(const Canvas&, const std::string&)>;
// The product's progress-bar bands (buttons_pictures.cpp).
void DrawProductButtonPictures(const SavePicture& save);
// The bulk-mail windows' background, masks, lines and captioned buttons (mail_pictures.cpp).
void DrawMailPictures(const SavePicture& save);

}  // namespace skingen
