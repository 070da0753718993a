/*
 * Joins letterbox's windows to the skin files, the message boxes and the texts of stored mails. A
 * skin path is built anew from module folder and theme at each call. Message boxes first ask a
 * script shared by all callers, and dialog creation can borrow the module stored at template
 * registration for the length of a scope.
 */
#include "letterbox/ui/window_kit.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "corekit/text_helpers.h"
#include "platform/afx/msgbox.h"
#include "platform/afx/winapp.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/types.h"
#include "platform/base/codepage.h"

namespace letterbox {

namespace {
MessageBoxScript& Script() {
    static MessageBoxScript script;
    return script;
}
}  // namespace

namespace detail {
HINSTANCE g_templatesModule = nullptr;
}  // namespace detail

HINSTANCE TemplatesModule() { return detail::g_templatesModule; }

ScopedTemplatesModule::ScopedTemplatesModule() {
    // With no templates registered nothing is switched, and the destructor then leaves the
    // resource handle alone. Scopes can nest if they end in reverse order, each restoring the
    // handle it found.
    if (!TemplatesModule()) return;
    previous_ = AfxGetResourceHandle();
    AfxSetResourceHandle(TemplatesModule());
    switched_ = true;
}

ScopedTemplatesModule::~ScopedTemplatesModule() {
    if (switched_) AfxSetResourceHandle(previous_);
}

std::string SkinFile(const std::string& name) {
    char folder[260] = {};
    GetCurModulePath(folder, sizeof(folder));
    char theme[260] = {};
    GetTheme(theme, sizeof(theme));
    return std::string(folder) + "\\skins\\" + theme + "\\" + name;
}

void SetButtonStem(veneer::TCtrl& ctrl, const std::string& stem) {
    ctrl.SetImage(SkinFile(stem + "_normal.png").c_str(), 0, 0);
    ctrl.SetImage(SkinFile(stem + "_hover.png").c_str(), 1, 0);
    ctrl.SetImage(SkinFile(stem + "_clicked.png").c_str(), 2, 0);
}

void MakeSkinButton(veneer::TCtrl& ctrl, const CRect& rect, veneer::TDialog* owner, const std::string& stem) {
    ctrl.Create(rect, owner, veneer::TCTRL_PUSH);
    SetButtonStem(ctrl, stem);
}

void MakeTitle(veneer::TCtrl& ctrl, const CRect& rect, veneer::TDialog* owner, const char* text, int size,
               COLORREF color) {
    ctrl.Create(rect, owner, veneer::TCTRL_PASSIVE);
    ctrl.SetIconType(1);
    ctrl.SetTextType(1);
    veneer::TFont font = veneer::SongFont(size, color);
    veneer::TStrFormat format;
    ctrl.SetText(text, &font, &format);
}

void SetMessageBoxScript(MessageBoxScript script) { Script() = std::move(script); }

int MailMessageBox(const char* text, int type, CWnd* parent, int* pressed) {
    // A script set by SetMessageBoxScript replaces the box and its answer is returned; setting an
    // empty one brings the real box back.
    if (Script()) return Script()(text, type, pressed);
    return VnrMessageBox(text, type, parent, nullptr, nullptr, pressed);
}

int PlainMessageBox(CWnd* owner, const char* text) {
    if (Script()) return Script()(text, 0, nullptr);
    return owner ? owner->MessageBoxA(text, nullptr, MB_OK) : AfxMessageBox(text, MB_OK);
}

std::string ListTime(long long seconds) {
    if (seconds == 0) return {};
    std::tm local{};
    const std::time_t t = static_cast<std::time_t>(seconds);
    char out[64];
    // localtime_r gives null when the year does not fit its field, as for a huge count of seconds.
    if (!localtime_r(&t, &local)) {
        std::snprintf(out, sizeof(out), "%04d.%02d.%02d %02d:%02d:%02d", 0, 0, 0, -1, -1, -1);
    } else {
        std::snprintf(out, sizeof(out), "%04d.%02d.%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    }
    return out;
}

// Each "&" becomes six bytes, so "A&B" grows from 3 to 8, and a length measured before no longer
// holds.
std::string ToMarker(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += kAmpMarker;
        else out += c;
    }
    return out;
}

std::string FromMarker(const std::string& text) {
    std::string out;
    const std::string marker = kAmpMarker;
    for (size_t i = 0; i < text.size();) {
        // A whole match is skipped at once; a partial one, such as "%LM", is copied byte by byte.
        if (text.compare(i, marker.size(), marker) == 0) {
            out += '&';
            i += marker.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

size_t FitGbk(const std::string& text, size_t bytes) { return platform::GbkCutLength(text, bytes); }

}  // namespace letterbox
