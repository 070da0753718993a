/*
 * Implements the open, save, font and color dialogs behind their Win32 entry points. Each entry
 * point clears the thread's error, checks the caller's structure and copies it into a
 * CommonDialogRequest. An installed script answers the request if there is one, otherwise a
 * built-in chooser does. Accepted values are written back into the structure, while a cancelled
 * request leaves it unchanged. FALSE with a zero CommDlgExtendedError therefore means that the
 * user cancelled.
 */
#include "platform/afx/commdlg.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/afx/cdialog.h"
#include "platform/afx/choice_dialog_internal.h"
#include "platform/afx/file_dialog_internal.h"
#include "platform/afx/msgbox.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"

using platform::ui::testing::CommonDialogKind;
using platform::ui::testing::CommonDialogRequest;

namespace {

std::mutex g_scriptLock;
std::function<bool(CommonDialogRequest&)> g_script;
// Per thread, so a dialog on one thread does not overwrite another's error.
thread_local DWORD t_error = 0;

// Returns a copy, so the script runs without the lock and may itself install another script.
std::function<bool(CommonDialogRequest&)> Script() {
    std::lock_guard<std::mutex> g(g_scriptLock);
    return g_script;
}

// Reads pairs of NUL-terminated strings up to an empty one: Text, *.txt, All, *.* gives two pairs.
// Null gives no filters.
std::vector<std::pair<std::string, std::string>> ParseFilter(LPCSTR filter) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!filter) return out;
    while (*filter) {
        std::string description = filter;
        filter += description.size() + 1;
        // A description without patterns ends the list and is dropped.
        if (!*filter) break;
        std::string patterns = filter;
        filter += patterns.size() + 1;
        out.emplace_back(description, patterns);
    }
    return out;
}

// The folder part of a code page 936 path, without its last separator.
std::string Folder(const std::string& path) {
    size_t start = platform::afx::detail::NameStart(path);
    return start == 0 ? std::string() : path.substr(0, start - 1);
}

bool AskFile(CommonDialogRequest& request) {
    if (auto script = Script()) return script(request);
    return platform::afx::detail::RunFileChooser(request);
}

BOOL RunFileDialog(LPOPENFILENAMEA ofn, CommonDialogKind kind) {
    t_error = 0;
    // Measuring up to pvReserved also admits the shorter, older form of the structure, which lacks
    // the fields from there on.
    if (!ofn || ofn->lStructSize < offsetof(OPENFILENAMEA, pvReserved)) {
        t_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        t_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    CommonDialogRequest request;
    request.kind = kind;
    request.owner = ofn->hwndOwner;
    request.flags = ofn->Flags;
    request.filters = ParseFilter(ofn->lpstrFilter);
    // Filter indexes count from 1; 0 or one past the end selects the first.
    request.filterIndex = ofn->nFilterIndex > 0 && ofn->nFilterIndex <= request.filters.size() ? ofn->nFilterIndex : 1;
    // The length is bounded by nMaxFile in case the buffer has no terminator.
    request.initialFile = std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    request.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
    request.defaultExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
    request.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
    if (!AskFile(request) || request.paths.empty()) return FALSE;

    std::vector<std::string> paths = request.paths;
    // The dialog has added it already; a script's answer gets it here.
    if (kind == CommonDialogKind::Save) paths.front() = platform::afx::detail::WithDefaultExtension(paths.front(), request.defaultExt);
    // The result: one full path, or with several files the folder followed by the names.
    std::string out;
    // Without OFN_ALLOWMULTISELECT several answers shrink to the first.
    bool multi = paths.size() > 1 && (ofn->Flags & OFN_ALLOWMULTISELECT);
    if (multi) {
        // The files C:\a\x.txt and C:\a\y.txt become C:\a, x.txt, y.txt, each followed by a NUL.
        // The folder comes from the first path, so the paths are expected to share it.
        out = Folder(paths.front());
        out.push_back('\0');
        for (auto& p : paths) {
            out += p.substr(platform::afx::detail::NameStart(p));
            out.push_back('\0');
        }
    } else {
        out = paths.front();
        out.push_back('\0');
    }
    // A second NUL closes the list, and is added for a single path too. The size check below
    // counts both, so a path of 10 bytes needs 12.
    out.push_back('\0');
    if (out.size() > ofn->nMaxFile) {
        t_error = FNERR_BUFFERTOOSMALL;
        if (ofn->nMaxFile >= 2) {
            // The size needed, in the first two bytes, as the system reports it.
            WORD needed = static_cast<WORD>(std::min<size_t>(out.size(), 0xFFFF));
            std::memcpy(ofn->lpstrFile, &needed, sizeof(needed));
        }
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, out.data(), out.size());
    const std::string& first = paths.front();
    // With several files this is the first name after the folder and its NUL: 5 for C:\a.
    size_t nameStart = multi ? Folder(first).size() + 1 : platform::afx::detail::NameStart(first);
    ofn->nFileOffset = static_cast<WORD>(nameStart);
    size_t dot = multi ? std::string::npos : first.find_last_of('.');
    // A dot before the name belongs to a folder and does not count; 0 means no extension.
    ofn->nFileExtension = static_cast<WORD>(dot != std::string::npos && dot >= nameStart ? dot + 1 : 0);
    if (request.filterIndex >= 1 && request.filterIndex <= request.filters.size()) ofn->nFilterIndex = request.filterIndex;
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        std::string title = multi ? std::string() : first.substr(nameStart);
        size_t n = platform::GbkCutLength(title, ofn->nMaxFileTitle - 1);
        title.copy(ofn->lpstrFileTitle, n);
        ofn->lpstrFileTitle[n] = '\0';
    }
    platform::afx::detail::RememberChosenFolder(first);
    // As a side effect the process's current directory moves to the chosen folder, unless the
    // caller sets OFN_NOCHANGEDIR.
    if (!(ofn->Flags & OFN_NOCHANGEDIR)) {
        std::string folder = Folder(first);
        if (!folder.empty()) SetCurrentDirectoryA(folder.c_str());
    }
    return TRUE;
}

// Points (tenths) from a LOGFONT height at 96 dpi.
int TenthsOfPoint(LONG height) {
    LONG h = height < 0 ? -height : height;
    // Adding 48, half the divisor, rounds: height -12 gives 8688 / 96 = 90, which is 9 points.
    return static_cast<int>((h * 720 + 48) / 96);
}

// Asks for the face and then the size in two list dialogs. The request changes after both are
// confirmed, so cancelling the second keeps the old face too.
bool BrowseForFont(CommonDialogRequest& request) {
    static const char* const faces[] = {"宋体", "黑体", "微软雅黑", "楷体", "Arial", "Tahoma", "Times New Roman", "Courier New"};
    static const int sizes[] = {9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36};
    platform::afx::detail::ChoiceSpec spec;
    spec.caption = "字体";
    spec.message = "字体:";
    for (const char* face : faces) {
        if (request.font.lfFaceName == std::string(face)) spec.selected = static_cast<int>(spec.rows.size());
        spec.rows.push_back({face, 0xFFFFFFFF, false});
    }
    spec.buttons = {{"确定", IDOK}, {"取消", IDCANCEL}};
    spec.defaultId = IDOK;
    spec.cancelId = IDCANCEL;
    auto face = platform::afx::detail::RunChoiceDialog(request.owner, spec);
    if (face.id != IDOK) return false;
    spec.message = "大小:";
    spec.rows.clear();
    // Clears the face's row, which would otherwise preselect an unrelated size.
    spec.selected = -1;
    int current = (TenthsOfPoint(request.font.lfHeight) + 5) / 10;
    for (int size : sizes) {
        if (size == current) spec.selected = static_cast<int>(spec.rows.size());
        spec.rows.push_back({std::to_string(size), 0xFFFFFFFF, false});
    }
    auto size = platform::afx::detail::RunChoiceDialog(request.owner, spec);
    if (size.id != IDOK) return false;
    if (face.row >= 0) {
        std::strncpy(request.font.lfFaceName, faces[face.row], LF_FACESIZE - 1);
        // strncpy adds no terminator when the name fills the space.
        request.font.lfFaceName[LF_FACESIZE - 1] = '\0';
    }
    // Turns points into a negative height, which means character height: 9 gives -900 / 72 = -12.
    // No selected row keeps the old height.
    if (size.row >= 0) request.font.lfHeight = -(sizes[size.row] * 96 + 36) / 72;
    return true;
}

// Offers a fixed list. A current color that is not in it leaves no row preselected by this loop,
// and confirming without a row keeps that color.
bool BrowseForColor(CommonDialogRequest& request) {
    static const std::pair<const char*, COLORREF> colors[] = {
        {"黑色", RGB(0, 0, 0)},         {"白色", RGB(255, 255, 255)},   {"红色", RGB(255, 0, 0)},
        {"绿色", RGB(0, 128, 0)},       {"蓝色", RGB(0, 0, 255)},       {"黄色", RGB(255, 255, 0)},
        {"橙色", RGB(255, 128, 0)},     {"紫色", RGB(128, 0, 128)},     {"青色", RGB(0, 255, 255)},
        {"洋红", RGB(255, 0, 255)},     {"灰色", RGB(128, 128, 128)},   {"银色", RGB(192, 192, 192)},
        {"褐红", RGB(128, 0, 0)},       {"橄榄", RGB(128, 128, 0)},     {"深青", RGB(0, 128, 128)},
        {"深蓝", RGB(0, 0, 128)}};
    platform::afx::detail::ChoiceSpec spec;
    spec.caption = "颜色";
    for (auto& [name, color] : colors) {
        if (color == request.color) spec.selected = static_cast<int>(spec.rows.size());
        spec.rows.push_back({name, color, false});
    }
    spec.buttons = {{"确定", IDOK}, {"取消", IDCANCEL}};
    spec.defaultId = IDOK;
    spec.cancelId = IDCANCEL;
    auto result = platform::afx::detail::RunChoiceDialog(request.owner, spec);
    if (result.id != IDOK) return false;
    if (result.row >= 0) request.color = colors[result.row].second;
    return true;
}

}  // namespace

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return RunFileDialog(ofn, CommonDialogKind::Open); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return RunFileDialog(ofn, CommonDialogKind::Save); }

BOOL ChooseFontA(LPCHOOSEFONTA cf) {
    t_error = 0;
    if (!cf || cf->lStructSize < sizeof(CHOOSEFONTA)) {
        t_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!cf->lpLogFont) {
        t_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    CommonDialogRequest request;
    request.kind = CommonDialogKind::Font;
    request.owner = cf->hwndOwner;
    request.flags = cf->Flags;
    if (cf->Flags & CF_INITTOLOGFONTSTRUCT) {
        request.font = *cf->lpLogFont;
    } else {
        std::strcpy(request.font.lfFaceName, "宋体");
        // 9 points at 96 dpi, the starting font when the caller supplies none.
        request.font.lfHeight = -12;
        request.font.lfWeight = FW_NORMAL;
        request.font.lfCharSet = GB2312_CHARSET;
    }
    request.color = cf->rgbColors;
    auto script = Script();
    if (!(script ? script(request) : BrowseForFont(request))) return FALSE;
    *cf->lpLogFont = request.font;
    // The color goes back just when the caller asked for effects.
    if (cf->Flags & CF_EFFECTS) cf->rgbColors = request.color;
    cf->iPointSize = TenthsOfPoint(request.font.lfHeight);
    cf->nFontType = SCREEN_FONTTYPE;
    return TRUE;
}

BOOL ChooseColorA(LPCHOOSECOLORA cc) {
    t_error = 0;
    if (!cc || cc->lStructSize < sizeof(CHOOSECOLORA)) {
        t_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    CommonDialogRequest request;
    request.kind = CommonDialogKind::Color;
    request.owner = cc->hwndOwner;
    request.flags = cc->Flags;
    request.color = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0;
    auto script = Script();
    if (!(script ? script(request) : BrowseForColor(request))) return FALSE;
    // Keeps the three color bytes and clears the top one, which a script may have set.
    cc->rgbResult = request.color & 0x00FFFFFF;
    return TRUE;
}

DWORD CommDlgExtendedError() { return t_error; }

namespace platform::ui::testing {

// An empty function brings the built-in choosers back. The script applies to all threads.
void ScriptCommonDialog(std::function<bool(CommonDialogRequest&)> script) {
    std::lock_guard<std::mutex> g(g_scriptLock);
    g_script = std::move(script);
}

}  // namespace platform::ui::testing
