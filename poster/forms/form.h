// The small form toolkit the posting wizard and its prompts are built with: a top-level window
// of native controls, shown modally, with default and cancel buttons, a close query, timers and
// label colours. Nothing here knows the posting.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/controls/button.h"
#include "platform/controls/control_base.h"
#include "platform/controls/static.h"
#include "platform/ui/dialog_codes.h"
#include "platform/ui/window.h"

namespace poster::forms {

enum class TBorder {
    Dialog,          // caption, system menu
    DialogNoSysMenu, // caption only
    None,            // no frame at all
    Sizeable,        // caption, system menu, resizable
};

enum class TPosition { ScreenCenter, OwnerCenter };

class TForm {
public:
    TForm(HWND owner, const std::string& caption, int clientWidth, int clientHeight, TBorder border,
          TPosition position);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    HWND Handle() const { return hwnd_; }
    // A child control named by `id` in the events; hidden unless `style` has WS_VISIBLE.
    HWND Add(const char* cls, const std::string& text, DWORD style, int x, int y, int w, int h, int id);
    HWND Item(int id) const;
    std::string Text(int id) const;
    void SetText(int id, const std::string& text);
    void Show(int id, bool shown);
    void Enable(int id, bool enabled);
    void SetCaption(const std::string& caption);
    // The font of the controls added from now on, and the base of the labels' bold and
    // underlined fonts; the platform's control font until set.
    void SetFormFont(const char* face, int points, BYTE charset);
    HFONT FormFont() const;

    // Enter presses the default button, Esc the cancel button (when enabled); Tab and Shift+Tab
    // move through the controls with WS_TABSTOP.
    void SetDefaultButton(int id);
    void SetCancelButton(int id) { cancel_ = id; }
    // The control that has the focus when the form shows.
    void SetFirstFocus(int id) { focus_ = id; }
    int DefaultButton() const { return default_; }
    // A label's text colour and weight (drawn through the colour request).
    void SetLabelStyle(int id, COLORREF color, bool bold);
    // Makes a label (SS_NOTIFY) a link: hand cursor, `hover` colour and underlined while the
    // pointer is over it, `normal` colour without underline otherwise; clicks reach OnClick.
    void SetLink(int id, COLORREF normal, COLORREF hover);
    // A label's background (the face colour otherwise).
    void SetLabelBackground(int id, COLORREF color);
    COLORREF LabelColor(int id) const;
    bool LabelUnderlined(int id) const;

    // Shows the form modally: its owner is disabled until the form closes. Answers what Close
    // was given, or IDCANCEL when the window went away otherwise.
    int ShowModal();
    // Runs the messages waiting for this thread as the modal loop does (its keys included),
    // for a caller inside the loop that waits for something.
    void PumpPending();
    // Asks OnCloseQuery; closes the form with `result` when it agrees.
    void Close(int result);
    bool Modal() const { return modal_; }

    void StartTimer(UINT_PTR id, UINT ms);
    void StopTimer(UINT_PTR id);

    std::function<void()> OnShow;           // once, when the modal loop starts
    std::function<bool()> OnCloseQuery;     // false keeps the form open
    std::function<void(int id)> OnClick;    // buttons, and labels made with SS_NOTIFY
    std::function<void(int id, int code)> OnCommand;  // other control notices
    std::function<LRESULT(int id, NMHDR*)> OnNotify;
    std::function<void(UINT_PTR id)> OnTimer;
    std::function<void()> OnResize;
    // Messages from WM_APP on (posted by the form's own threads); true when handled.
    std::function<bool(UINT msg, WPARAM, LPARAM)> OnMessage;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
    // Enter and Esc of the modal loop; true when the key was used.
    bool DialogKey(const MSG& msg);
    void NextTabStop(bool forward);
    void Press(int id);
    static LRESULT CALLBACK LinkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Hover(int id, bool over);
    HFONT FontFor(bool bold, bool underline);

    struct LabelStyle {
        COLORREF color;
        bool bold;
        bool underline = false;
        HBRUSH background = nullptr;  // owned by brushes_
    };
    struct Link {
        COLORREF normal;
        COLORREF hover;
    };

    HWND hwnd_ = nullptr;
    HWND owner_ = nullptr;
    TPosition position_;
    int default_ = 0;
    int cancel_ = 0;
    int focus_ = 0;
    bool modal_ = false;
    bool closing_ = false;
    int result_ = IDCANCEL;
    std::map<int, LabelStyle> labels_;
    std::map<int, Link> links_;
    std::map<int, HFONT> fonts_;  // by bold | underline << 1
    HFONT formFont_ = nullptr;    // owned
    std::map<COLORREF, HBRUSH> brushes_;
};

// Opens a web address in the browser; anything but http(s) is left alone.
void OpenWebAddress(HWND owner, const std::string& address);

// Where an exception out of a form's event goes instead of ending the program (the posting
// module writes it to Poster.log); none: it is dropped.
void SetFormExceptionSink(std::function<void(const std::string& what)> sink);

namespace testing {
// While set, runs each time a form's modal loop is about to start (after OnShow), so a test can
// type and click through the form; empty: nothing runs.
void SetFormShownHook(std::function<void(TForm&)> hook);
}  // namespace testing

}  // namespace poster::forms
