#include "platform/afx/file_dialog_internal.h"

#include <fnmatch.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/afx/cdialog.h"
#include "platform/afx/choice_dialog_internal.h"
#include "platform/afx/msgbox.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text_case.h"
#include "platform/controls/button.h"
#include "platform/controls/combobox.h"
#include "platform/controls/edit.h"
#include "platform/controls/listbox.h"
#include "platform/controls/static.h"

using platform::ui::testing::CommonDialogKind;
using platform::ui::testing::CommonDialogRequest;
namespace fs = std::filesystem;
namespace ids = platform::ui::testing::file_dialog;

namespace platform::afx::detail {

namespace {

std::mutex g_lastFolderLock;
std::string g_lastFolder;  // native

std::string LastFolder() {
    std::lock_guard<std::mutex> g(g_lastFolderLock);
    return g_lastFolder;
}

bool MatchesPatterns(const std::string& name, const std::string& patterns) {
    if (patterns.empty()) return true;
    std::string lowered = platform::LowerGbk(name);
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        std::string pattern = platform::LowerGbk(patterns.substr(start, end == std::string::npos ? std::string::npos : end - start));
        while (!pattern.empty() && pattern.front() == ' ') pattern.erase(pattern.begin());
        while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
        // "*.*" means every file, with or without a dot, as on Windows.
        if (pattern == "*.*" || pattern == "*") return true;
        if (!pattern.empty() && fnmatch(pattern.c_str(), lowered.c_str(), 0) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

bool HasWildcards(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

// Native paths are kept absolute and lexically normal, without a trailing '/' but the root's.
std::string Normal(const std::string& native) {
    std::string s = fs::path(native).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s.empty() ? std::string("/") : s;
}

std::string Join(const std::string& folder, const std::string& name) {
    return name.starts_with('/') ? Normal(name) : Normal(folder + "/" + name);
}

std::string Parent(const std::string& native) {
    size_t slash = native.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : native.substr(0, slash);
}

std::string LastPart(const std::string& native) { return native.substr(native.find_last_of('/') + 1); }

bool IsFolder(const std::string& native) {
    std::error_code ec;
    return fs::is_directory(native, ec);
}

bool IsFile(const std::string& native) {
    std::error_code ec;
    auto st = fs::status(native, ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

std::string CurrentFolder() {
    char buffer[4096];
    DWORD n = GetCurrentDirectoryA(sizeof(buffer), buffer);
    return n > 0 && n < sizeof(buffer) ? platform::ToNativePath(buffer) : std::string("/");
}

// The user's home folder (native): $HOME, else the account's entry.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir == '/')
        return found->pw_dir;
    return {};
}

std::string Trimmed(std::string text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    text.erase(0, start);
    // A name pasted from elsewhere may come quoted.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

struct Entry {
    std::string shown;   // code page 936
    std::string native;  // the file system's name
    bool folder = false;
};

// The dialog: the folder shown, its entries of the chosen filter, a name field that takes a
// name or a path, the filter list and the two buttons.
class FileChooser : public CDialog {
public:
    explicit FileChooser(CommonDialogRequest& request) : request_(request), save_(request.kind == CommonDialogKind::Save) {}

    INT_PTR Run() {
        InitModalIndirect(Template(), request_.owner ? CWnd::FromHandle(request_.owner) : nullptr);
        return DoModal();
    }

    std::string chosen;  // code page 936

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        for (const auto& [description, patterns] : request_.filters)
            SendDlgItemMessage(ids::kFilter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(description.c_str()));
        size_t filter = request_.filterIndex >= 1 && request_.filterIndex <= request_.filters.size() ? request_.filterIndex - 1 : 0;
        if (!request_.filters.empty()) SendDlgItemMessage(ids::kFilter, CB_SETCURSEL, filter, 0);
        patterns_ = request_.filters.empty() ? std::string("*.*") : request_.filters[filter].second;
        if (request_.filters.empty()) ::EnableWindow(::GetDlgItem(m_hWnd, ids::kFilter), FALSE);

        // The preset file's own folder first, then the folder given, the last one chosen and
        // the user's home: the first that exists. Not the current folder: that is wherever the
        // client was started from (a source tree, the program folder), never the user's choice.
        std::string initialFile = platform::ToNativePath(request_.initialFile.c_str());
        std::string current = CurrentFolder();
        std::vector<std::string> candidates;
        if (initialFile.find('/') != std::string::npos) candidates.push_back(Join(current, Parent(initialFile)));
        if (!request_.initialDir.empty()) candidates.push_back(Join(current, platform::ToNativePath(request_.initialDir.c_str())));
        candidates.push_back(LastFolder());
        candidates.push_back(HomeFolder());
        for (const auto& folder : candidates) {
            if (!folder.empty() && IsFolder(folder) && ShowFolder(Normal(folder), false)) break;
        }
        if (folder_.empty()) ShowFolder("/", false);
        std::string name = request_.initialFile.substr(NameStart(request_.initialFile));
        if (!HasWildcards(name)) SetDlgItemText(ids::kName, name.c_str());
        return TRUE;  // the name field, the first tab stop, takes the focus
    }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        int id = LOWORD(wParam);
        int code = HIWORD(wParam);
        if (id == ids::kList && code == LBN_SETFOCUS) listActive_ = true;
        if (id == ids::kName && code == EN_SETFOCUS) listActive_ = false;
        if (id == ids::kList && code == LBN_SELCHANGE) {
            // A file picked in the list becomes the name, so Enter or OK takes it.
            if (const Entry* e = Selected(); e && !e->folder) SetDlgItemText(ids::kName, e->shown.c_str());
            return TRUE;
        }
        if (id == ids::kList && code == LBN_DBLCLK) {
            if (const Entry* e = Selected()) {
                if (e->folder)
                    OpenEntry(*e);
                else
                    Choose(Join(folder_, e->native));
            }
            return TRUE;
        }
        if (id == ids::kFilter && code == CBN_SELCHANGE) {
            auto sel = SendDlgItemMessage(ids::kFilter, CB_GETCURSEL, 0, 0);
            if (sel >= 0 && static_cast<size_t>(sel) < request_.filters.size()) {
                patterns_ = request_.filters[static_cast<size_t>(sel)].second;
                ShowFolder(folder_, false);
            }
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }

    // Enter anywhere in the dialog and the OK button: a folder picked in the list opens, else
    // the name field's text is taken.
    void OnOK() override {
        if (const Entry* e = Selected(); e && e->folder && listActive_) {
            OpenEntry(*e);
            return;
        }
        CString text;
        GetDlgItemText(ids::kName, text);
        std::string typed = Trimmed(text.GetString());
        if (typed.empty()) {
            if (const Entry* e = Selected(); e && e->folder) OpenEntry(*e);
            return;
        }
        std::string path = Join(folder_, platform::ToNativePath(typed.c_str()));
        if (HasWildcards(LastPart(path))) {
            // A pattern typed as the name filters the list of its folder.
            std::string pattern = platform::FromNativePath(LastPart(path));
            if (!IsFolder(Parent(path))) {
                Refuse(platform::FromNativePath(Parent(path)) + "\n路径不存在。\n请检查路径是否正确。");
                return;
            }
            std::string kept = patterns_;
            patterns_ = pattern;
            if (ShowFolder(Parent(path), true))
                SetDlgItemText(ids::kName, pattern.c_str());
            else
                patterns_ = kept;
            return;
        }
        if (IsFolder(path)) {
            if (ShowFolder(path, true)) SetDlgItemText(ids::kName, "");
            return;
        }
        if (NameStart(typed) == typed.size()) {  // a folder path, ending in a separator
            Refuse(platform::FromNativePath(path) + "\n路径不存在。\n请检查路径是否正确。");
            return;
        }
        Choose(path);
    }

    // The platform's windows have no frame of the system's: the dialog draws its caption band
    // and moves by it, as the message boxes do.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT) {
            PAINTSTRUCT ps;
            if (HDC dc = ::BeginPaint(m_hWnd, &ps)) {
                RECT client;
                ::GetClientRect(m_hWnd, &client);
                PaintDialogFrame(dc, client, CaptionHeight(), Caption());
                ::EndPaint(m_hWnd, &ps);
            }
            return 0;
        }
        if (message == WM_NCHITTEST) {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ::ScreenToClient(m_hWnd, &pt);
            if (pt.y >= 0 && pt.y < CaptionHeight()) return HTCAPTION;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }

private:
    static constexpr short kCaptionDlu = 16;

    int CaptionHeight() const {
        RECT rc{0, 0, 0, kCaptionDlu};
        MapDialogRect(&rc);
        return rc.bottom;
    }

    platform::ui::DialogTemplate Template() const {
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
        t.exStyle = WS_EX_DLGMODALFRAME;
        t.cx = 280;
        t.cy = 200 + kCaptionDlu;
        t.caption = Caption();
        auto item = [&](WORD id, const char* cls, std::string text, DWORD style, short x, short y, short cx, short cy) {
            t.items.push_back(platform::ui::DialogItem{id, cls, std::move(text), static_cast<DWORD>(style | WS_VISIBLE), 0, x,
                                                       static_cast<short>(y + kCaptionDlu), cx, cy});
        };
        // Creation order is tab order: the name field first, so it has the focus.
        item(ids::kName, "EDIT", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 62, 158, 160, 13);
        item(ids::kFilter, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 62, 177, 160, 100);
        item(IDOK, "BUTTON", save_ ? "保存(&S)" : "打开(&O)", BS_DEFPUSHBUTTON | WS_TABSTOP, 228, 157, 45, 14);
        item(IDCANCEL, "BUTTON", "取消", BS_PUSHBUTTON | WS_TABSTOP, 228, 176, 45, 14);
        item(ids::kList, "LISTBOX", "", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 24, 266, 126);
        item(0xFFFF, "STATIC", save_ ? "保存在:" : "查找范围:", SS_LEFT | SS_NOPREFIX, 7, 8, 44, 10);
        item(ids::kFolder, "STATIC", "", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_ENDELLIPSIS, 52, 8, 221, 10);
        item(0xFFFF, "STATIC", "文件名(&N):", SS_LEFT, 7, 160, 54, 10);
        item(0xFFFF, "STATIC", save_ ? "保存类型(&T):" : "文件类型(&T):", SS_LEFT, 7, 179, 54, 10);
        return t;
    }

    std::string Caption() const {
        if (!request_.title.empty()) return request_.title;
        return save_ ? "另存为" : "打开";
    }

    const Entry* Selected() {
        auto sel = SendDlgItemMessage(ids::kList, LB_GETCURSEL, 0, 0);
        if (sel < 0) return nullptr;
        auto index = static_cast<size_t>(SendDlgItemMessage(ids::kList, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
        return index < entries_.size() ? &entries_[index] : nullptr;
    }

    void OpenEntry(const Entry& e) {
        std::string target = e.native == ".." ? Parent(folder_) : Join(folder_, e.native);
        ShowFolder(target, true);
    }

    // Lists `folder` (native): "[..]" unless it is the root, its folders and the files the
    // filter matches. False, with the folder shown before kept, when it cannot be read.
    bool ShowFolder(const std::string& folder, bool tell) {
        std::vector<Entry> folders, files;
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) {
            if (tell) Tell(platform::FromNativePath(folder) + "\n无法访问该文件夹。");
            return false;
        }
        bool hidden = (request_.flags & OFN_FORCESHOWHIDDEN) != 0;
        for (fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            std::string native = it->path().filename().string();
            if (native.empty() || (native[0] == '.' && !hidden)) continue;
            Entry e{platform::FromNativePath(native), native, false};
            std::error_code typeError;
            e.folder = it->is_directory(typeError);
            if (e.folder)
                folders.push_back(std::move(e));
            else if (MatchesPatterns(e.shown, patterns_))
                files.push_back(std::move(e));
        }
        auto byName = [](const Entry& a, const Entry& b) {
            std::string la = platform::LowerGbk(a.shown), lb = platform::LowerGbk(b.shown);
            return la != lb ? la < lb : a.shown < b.shown;
        };
        std::sort(folders.begin(), folders.end(), byName);
        std::sort(files.begin(), files.end(), byName);
        entries_.clear();
        if (folder != "/") entries_.push_back(Entry{"..", "..", true});
        for (auto& e : folders) entries_.push_back(std::move(e));
        for (auto& e : files) entries_.push_back(std::move(e));
        folder_ = folder;

        SendDlgItemMessage(ids::kList, LB_RESETCONTENT, 0, 0);
        for (size_t i = 0; i < entries_.size(); ++i) {
            std::string row = entries_[i].folder ? "[" + entries_[i].shown + "]" : entries_[i].shown;
            auto at = SendDlgItemMessage(ids::kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
            if (at >= 0) SendDlgItemMessage(ids::kList, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
        }
        SetDlgItemText(ids::kFolder, platform::FromNativePath(folder_).c_str());
        return true;
    }

    void Tell(const std::string& text) { ::MessageBoxA(m_hWnd, text.c_str(), Caption().c_str(), MB_OK | MB_ICONWARNING); }

    // After a refused name the name field has the focus with its text selected, so typing
    // replaces it.
    void Refuse(const std::string& text) {
        if (!text.empty()) Tell(text);
        if (!m_hWnd) return;
        ::SetFocus(::GetDlgItem(m_hWnd, ids::kName));
        SendDlgItemMessage(ids::kName, EM_SETSEL, 0, -1);
    }

    bool Ask(const std::string& text) {
        return ::MessageBoxA(m_hWnd, text.c_str(), Caption().c_str(), MB_YESNO | MB_ICONWARNING) == IDYES;
    }

    // The checks the flags ask for, then the end of the dialog with `path` (native).
    void Choose(std::string path) {
        bool open = !save_;
        std::string shown = platform::FromNativePath(path);
        if (platform::ToNativePath(shown.c_str()) != path) {
            // The suite could not name this file again: its name has characters code page 936 lacks.
            Refuse(shown.substr(NameStart(shown)) + "\n文件名含有无法使用的字符。");
            return;
        }
        // An existing file opened by its name without extension is taken as it is.
        if (!(open && IsFile(path))) {
            shown = WithDefaultExtension(shown, request_.defaultExt);
            path = platform::ToNativePath(shown.c_str());
        }
        std::string name = shown.substr(NameStart(shown));
        bool validate = !(request_.flags & OFN_NOVALIDATE);
        if (validate && (request_.flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsFolder(Parent(path))) {
            Refuse(platform::FromNativePath(Parent(path)) + "\n路径不存在。\n请检查路径是否正确。");
            return;
        }
        if (open && validate && (request_.flags & OFN_FILEMUSTEXIST) && !IsFile(path)) {
            Refuse(name + "\n找不到文件。\n请检查文件名是否正确，然后重试。");
            return;
        }
        if ((open && (request_.flags & OFN_CREATEPROMPT) && !IsFile(path) && !Ask(name + " 不存在。\n要创建该文件吗?")) ||
            (save_ && IsFile(path) && (request_.flags & OFN_OVERWRITEPROMPT) && !Ask(name + " 已存在。\n要替换它吗?"))) {
            Refuse("");
            return;
        }
        chosen = shown;
        auto sel = SendDlgItemMessage(ids::kFilter, CB_GETCURSEL, 0, 0);
        if (sel >= 0) request_.filterIndex = static_cast<DWORD>(sel) + 1;
        EndDialog(IDOK);
    }

    CommonDialogRequest& request_;
    bool save_;
    std::string folder_;    // native
    std::string patterns_;  // code page 936: the filter's patterns or one typed as the name
    std::vector<Entry> entries_;
    bool listActive_ = false;  // the list had the focus last, so OK acts on its selection
};

}  // namespace

bool RunFileChooser(CommonDialogRequest& request) {
    FileChooser dialog(request);
    if (dialog.Run() != IDOK || dialog.chosen.empty()) return false;
    request.paths = {dialog.chosen};
    return true;
}

size_t NameStart(std::string_view cp936Path) {
    size_t start = 0;
    for (size_t i = 0; i < cp936Path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(cp936Path[i]);
        if (platform::IsGbkLeadByte(c) && i + 1 < cp936Path.size() &&
            platform::IsGbkTrailByte(static_cast<unsigned char>(cp936Path[i + 1]))) {
            ++i;
            continue;
        }
        if (c == '/' || c == '\\') start = i + 1;
    }
    return start;
}

std::string WithDefaultExtension(const std::string& path, const std::string& defaultExt) {
    std::string ext = defaultExt;
    while (!ext.empty() && ext.front() == '.') ext.erase(ext.begin());
    if (ext.empty() || HasWildcards(ext)) return path;
    if (path.substr(NameStart(path)).find('.') != std::string::npos) return path;
    // Three characters at most, as the system appends.
    size_t cut = 0;
    for (int n = 0; n < 3 && cut < ext.size(); ++n)
        cut += platform::IsGbkLeadByte(static_cast<unsigned char>(ext[cut])) && cut + 1 < ext.size() ? 2 : 1;
    return path + "." + ext.substr(0, cut);
}

void RememberChosenFolder(const std::string& cp936Path) {
    std::string native = platform::ToNativePath(cp936Path.c_str());
    if (native.empty() || native.front() != '/') return;
    std::lock_guard<std::mutex> g(g_lastFolderLock);
    g_lastFolder = Parent(Normal(native));
}

}  // namespace platform::afx::detail
