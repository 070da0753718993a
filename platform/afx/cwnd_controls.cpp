// CWnd's hosting of controls registered by class id (platform/ui/activex.h).
#include <string>

#include "platform/afx/cwnd.h"
#include "platform/ui/activex.h"

namespace {

BOOL CreateControlOfClass(CWnd& wnd, const std::string& className, LPCSTR windowName, DWORD style, const RECT& rect,
                          CWnd* parent, UINT id) {
    if (className.empty()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    return wnd.CreateEx(0, className.c_str(), windowName, style | WS_CHILD, rect, parent, id);
}

}  // namespace

BOOL CWnd::CreateControl(REFCLSID clsid, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateControlOfClass(*this, platform::ui::ControlClassName(clsid), windowName, style, rect, parent, id);
}

BOOL CWnd::CreateControl(LPCSTR clsidOrProgId, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                         UINT id) {
    return CreateControlOfClass(*this, platform::ui::ControlClassName(clsidOrProgId), windowName, style, rect, parent,
                                id);
}

// As the framework's: no reference for the caller; the control keeps its object for its life.
LPUNKNOWN CWnd::GetControlUnknown() {
    IUnknown* unknown = platform::ui::ControlUnknown(m_hWnd);
    if (unknown) unknown->Release();
    return unknown;
}
