// The skin tree pictures: the product's "blue" theme and the test fixture's, drawn the same way
// on every run so the trees are reproducible.
#pragma once

#include <cstdint>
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
// Keeps a file's bytes under a path relative to the skins folder; `picture` lists it with the
// pictures. Empty bytes: the file could not be made (the tree is then incomplete).
using SaveBytes = std::function<void(const std::string& relative, const std::string& bytes, bool picture)>;
// The product's progress-bar bands (buttons_pictures.cpp).
void DrawProductButtonPictures(const SavePicture& save);
// The accessory plug-ins' pictures and the emoticon set (accessory_pictures.cpp).
void DrawAccessoryPictures(const SavePicture& save, const SaveBytes& saveBytes);
// The buddy list's main window (buddy_list_pictures.cpp).
void DrawProductBuddyListPictures(const SavePicture& save);
// The buddy list's notifier, group sections and history viewer (history_pictures.cpp).
void DrawHistoryPictures(const SavePicture& save);
void DrawProductFriendListPictures(const SavePicture& save);
// The bulk-mail windows' background, masks, lines and captioned buttons (mail_pictures.cpp).
void DrawMailPictures(const SavePicture& save);
// The marketing panel's icon list and icons, the popup and main window backgrounds
// (marketing_pictures.cpp).
void DrawMarketingPictures(const SavePicture& save, const SaveBytes& saveBytes);
// The marketing-index check page (check_pictures.cpp).
void DrawCheckPictures(const SavePicture& save);
// The check run and its result rows (check_result_pictures.cpp).
void DrawCheckResultPictures(const SavePicture& save);
// The website diagnosis start page and the SEO service request form (webstart_pictures.cpp).
void DrawWebStartPictures(const SavePicture& save);
// The website diagnosis display (webcheck_pictures.cpp).
void DrawWebCheckPictures(const SavePicture& save);
// The search result list's frame, rows, paging and address buttons, the marketing windows'
// title icon and restore button, the compose page's publish button and help icons
// (result_pictures.cpp).
void DrawResultListPictures(const SavePicture& save);
// The trade platform windows' strip, tab, buttons and class-tree pictures (platform_pictures.cpp).
void DrawPlatformPictures(const SavePicture& save);
// The compose pages' editor tools, the insert-picture dialog, the upload list, the format toolbar.
void DrawEditorPictures(const SavePicture& save);
// The chat window's pictures, its placeholders and its "mbchat" layout (chat_pictures.cpp).
void DrawChatPictures(const SavePicture& save, const SaveBytes& saveBytes);

// The contact windows' pictures and the user card's "userinfo" layout (contact_pictures.cpp).
void DrawContactPictures(const SavePicture& save, const SaveBytes& saveBytes);

// The find-contacts and friend-request windows' buttons and background (friend_pictures.cpp).
void DrawFriendPictures(const SavePicture& save);

// The business-applications page and the service side pages, with their market texts
// (apps_pictures.cpp).
void DrawAppsPictures(const SavePicture& save, const SaveBytes& saveBytes);

// The micro-blog and news pages' texts, tile lists, tiles and buttons (brand_pictures.cpp).
void DrawBrandPictures(const SavePicture& save, const SaveBytes& saveBytes);

// Pixels of an opaque canvas as indices of their nearest palette colour.
std::vector<uint8_t> GifIndices(const Canvas& c, const std::vector<uint32_t>& palette);
// An endlessly looping GIF of whole frames (palette indices, `width` x `height` each), each
// shown for its delay in hundredths. The palette has a power-of-two size up to 256.
bool EncodeLoopingGif(int width, int height, const std::vector<std::vector<uint8_t>>& frames,
                      const std::vector<int>& delays, const std::vector<uint32_t>& palette, std::string& out);

}  // namespace skingen
