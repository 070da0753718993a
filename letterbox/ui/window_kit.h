// What letterbox's windows share: skin paths, skinned buttons and title bars, the message boxes
// (replaceable by tests), time texts and the "&" marker of stored mails.
#pragma once

#include <functional>
#include <string>

#include "platform/afx/afxwin.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace letterbox {

// A windowless control its owner moves: the rectangle, then the layout again.
class TSkinCtrl : public veneer::TCtrl {
public:
    void Place(const CRect& rect) {
        m_rcCtrl = rect;
        ResetRect();
    }
};

// "<program folder>\skins\<theme>\<name>".
std::string SkinFile(const std::string& name);
// A push control with the stem's three pictures (_normal, _hover, _clicked as 0, 1, 2).
void MakeSkinButton(veneer::TCtrl& ctrl, const CRect& rect, veneer::TDialog* owner, const std::string& stem);
void SetButtonStem(veneer::TCtrl& ctrl, const std::string& stem);
// A title bar label: icon placement 1, text placement 1, 宋体 in `color`, format (4100, 0, 3).
void MakeTitle(veneer::TCtrl& ctrl, const CRect& rect, veneer::TDialog* owner, const char* text, int size,
               COLORREF color);

// The module whose templates letterbox registered (RegisterTemplates), and a scope that makes it
// the process-wide resource module while a dialog whose id another plug-in also uses is made.
HINSTANCE TemplatesModule();
class ScopedTemplatesModule {
public:
    ScopedTemplatesModule();
    ~ScopedTemplatesModule();
    ScopedTemplatesModule(const ScopedTemplatesModule&) = delete;
    ScopedTemplatesModule& operator=(const ScopedTemplatesModule&) = delete;

private:
    HINSTANCE previous_ = nullptr;
    bool switched_ = false;
};

// The skinned message box (VnrMessageBox) and the framework's plain one; a test may answer them
// instead. `pressed` as VnrMessageBox gives it.
using MessageBoxScript = std::function<int(const char* text, int type, int* pressed)>;
void SetMessageBoxScript(MessageBoxScript script);
int MailMessageBox(const char* text, int type = 1, CWnd* parent = nullptr, int* pressed = nullptr);
int PlainMessageBox(CWnd* owner, const char* text);

// Seconds as local time, "%04d.%02d.%02d %02d:%02d:%02d"; a time local time cannot convert gives
// "0000.00.00 -1:-1:-1". 0 is a time the server has not set (a mailing not yet ended): "".
std::string ListTime(long long seconds);

// The marker the product's server stores in place of "&", and its reverse for what a person reads.
constexpr const char* kAmpMarker = "%LM#R@";
std::string ToMarker(const std::string& text);
std::string FromMarker(const std::string& text);

// The byte length of code page 936 text that fits `bytes` without splitting a character.
size_t FitGbk(const std::string& text, size_t bytes);

}  // namespace letterbox
