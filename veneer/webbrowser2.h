// The framework window of the Web browser control: made with the control's class id (Create,
// or a dialog item naming the class id bound with DDX_Control/SubclassDlgItem), it wraps the
// control's navigation, its Document property and its events, and can keep right clicks and
// double clicks away from the document window (HideContextMenu).
#pragma once

#include <functional>

#include "platform/afx/afxwin.h"
#include "platform/base/com.h"

namespace veneer {

class CWebBrowser2 : public CWnd {
    DECLARE_DYNCREATE(CWebBrowser2)
public:
    CWebBrowser2() = default;
    ~CWebBrowser2() override;

    // {8856F961-340A-11D0-A96B-00C04FD705A2}
    static const CLSID& GetClsid();

    // Makes the control through the framework's control hosting; the class name and the
    // context are not used.
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;

    // Loads `url` (code page 936); the four optional values (flags, target frame, post data,
    // headers) are accepted and not used. FALSE when there is no control or the URL is refused.
    BOOL Navigate(LPCSTR url, VARIANT* flags = nullptr, VARIANT* targetFrameName = nullptr,
                  VARIANT* postData = nullptr, VARIANT* headers = nullptr);
    // The Document property (dispatch id 203) with a reference the caller releases; null before
    // the control has a page or without a control.
    IDispatch* GetDocument();
    CString GetLocationURL();
    BOOL GetBusy();
    long GetReadyState();
    void Stop();
    void Refresh();

    // Event sinks (IDispatch; NavigateComplete2 252, DocumentComplete 259): the control holds
    // the sink until Unadvise or until the control window is destroyed. 0 on failure.
    DWORD Advise(IDispatch* sink);
    BOOL Unadvise(DWORD cookie);
    // The same with a function: `handler` gets every event's dispatch id and arguments.
    using EventHandler = std::function<void(DISPID id, DISPPARAMS* params)>;
    DWORD AdviseEvents(EventHandler handler);

    // Subclasses the document window under this control (the first "Internet Explorer_Server"
    // in the chain of first children) with ControlSubclassProc; a window already covered is left
    // as it is, and a control without one yet changes nothing (a later call tries again).
    void HideContextMenu();
    // Right press: focus to the window, swallowed; left and right double clicks swallowed; the
    // rest goes to the procedure that window had before.
    static LRESULT CALLBACK ControlSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The first procedure HideContextMenu replaced; each covered window keeps its own as well.
    static WNDPROC m_OrigControlProc;
};

}  // namespace veneer
