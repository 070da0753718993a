// Lookups over the skin tree under the program folder: skins/skins.xml (theme, language),
// skins/lang.xml (texts), skins/<theme>/xml/<dialog>.xml (layouts), status list, system icons
// and the per-user ufid.xml (avatars, shortcut key). Parsed documents are cached per composed
// path until ClearSkinCache (the last VnrUninitialize); a file that fails to load is retried.
//
// Texts are code page 936. A text result is copied only when shorter than size; on failure the
// caller's buffer or record is untouched. Paths returned use '/'.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/geometry.h"
#include "platform/base/wintypes.h"
#include "veneer/types.h"

int WINAPI GetTheme(char* buffer, int size);
int WINAPI GetLang(char* buffer, int size);
// Kept for callers; the skin tree is not changed.
int WINAPI SetTheme(const char* theme);
int WINAPI SetLang(const char* lang);

// Full path of skins/<current theme>/sysicon/<name>.png, or of unknown.png there.
int WINAPI GetSysIcon(const char* name, char* buffer, int size);

int WINAPI GetDlgSize(const char* dialog, SIZE* size, const char* theme);
int WINAPI GetDlgType(const char* dialog, tagTDLG_TYPE* type, const char* theme);
int WINAPI GetDlgPicture(const char* dialog, char* buffer, int size, const char* theme);

int WINAPI GetCtrlFont(const char* dialog, const char* ctrl, veneer::TFont* font, int unused,
                       const char* theme);
int WINAPI GetCtrlText(const char* dialog, const char* ctrl, char* buffer, int size, const char* theme);
int WINAPI GetCtrlText2(const char* dialog, const char* ctrl, char* buffer, int size, const char* theme);
int WINAPI GetCtrlDesc(const char* dialog, const char* ctrl, char* buffer, int size, const char* theme);
int WINAPI GetCtrlPos(const char* dialog, const char* ctrl, POINT* point, const char* theme);
int WINAPI GetCtrlSize(const char* dialog, const char* ctrl, SIZE* size, const char* theme);

// Picture paths under the current theme (the theme argument only picks the layout file).
int WINAPI GetCtrlNormal1(const char* dialog, const char* ctrl, char* buffer, int size, const char* theme);
int WINAPI GetCtrlHover1(const char* dialog, const char* ctrl, char* buffer, int size, const char* theme);
int WINAPI GetCtrlClicked1(const char* dialog, const char* ctrl, char* buffer, int size, const char* theme);
// Three paths from "a;b;c" written at buffers, buffers + stride, buffers + 2 * stride
// (stride at least 260).
int WINAPI GetCtrlNormal3(const char* dialog, const char* ctrl, char* buffers, int unused, int stride,
                          const char* theme);
int WINAPI GetCtrlHover3(const char* dialog, const char* ctrl, char* buffers, int unused, int stride,
                         const char* theme);
int WINAPI GetCtrlClicked3(const char* dialog, const char* ctrl, char* buffers, int unused, int stride,
                           const char* theme);
// Read the "clicked" pictures, as callers of the icon lookups have always received.
int WINAPI GetCtrlIcon1(const char* dialog, const char* ctrl, char* buffer, int size, const char* theme);
int WINAPI GetCtrlIcon3(const char* dialog, const char* ctrl, char* buffers, int unused, int stride,
                        const char* theme);

// skins/user/<user id>/ufid.xml, key/shortcut_key_type. Get leaves *type as it was when the
// element is missing; 0 when the file does not load. Set returns 0 when the file was not saved.
int WINAPI GetShortCutKeyType(int* type, int userId);
int WINAPI SetShortCutKeyType(int type, int userId);

// Path of a friend's avatar: 1 own or built-in picture, 0 the default (skins/user/wolf.png),
// -1 no file can be given. A custom face is <friend id>.<one of veneer::kFaceExtensions> in the
// owner's folder; when several are there, the one written last counts (docs/palbook.md).
int WINAPI GetFriendLogo(int ownId, int friendId, char* buffer, int size);
// The friend's "fid" (-1 when missing) and "last_time"; 0 when the file or the entry is missing.
int WINAPI GetFriendLogoInfo(int ownId, int friendId, int* fid, CString& lastTime);
// Creates or updates the friend's entry and saves; 1 saved, 0 not saved.
int WINAPI UpdateFriendLogoInfo(int ownId, int friendId, int fid, const char* lastTime);

// The "icon_ex" name (not a path) of the status row with this id in skins/<theme>/userstatus/us.xml.
int WINAPI GetMaskStatusIcon(int status, char* buffer, int size, const char* theme);

namespace veneer {

// Frees every cached skin document; the next lookup loads its file again.
void ClearSkinCache();

// Full path of skins/<theme>/<file> under the program folder; a null theme means the current
// one. `file` is used as given.
CString SkinPicturePath(const char* file, const char* theme = nullptr);

// The picture types a custom face may be kept as (lower case, without the dot).
inline constexpr const char* kFaceExtensions[] = {"png", "jpg", "jpeg", "gif", "bmp"};

class TCtrl;
// A push button's three pictures <stem>_normal.png, <stem>_hover.png and <stem>_clicked.png of
// the theme (null: the current one).
void SetButtonImages(TCtrl& button, const char* stem, const char* theme = nullptr);

}  // namespace veneer
