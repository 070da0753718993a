// The framework's window DCs: CPaintDC (BeginPaint/EndPaint for the life of the object),
// CClientDC (GetDC) and CWindowDC (GetWindowDC), each released by its destructor.
#pragma once

#include "platform/afx/cwnd.h"
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd = nullptr;
};

class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd = nullptr;
};

class CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;

protected:
    HWND m_hWnd = nullptr;
};

PLATFORM_PUBLIC_END
