/*
 * Ties a window DC to an object's lifetime: the constructor attaches the DC only when obtaining it
 * succeeded, and the destructor detaches it before handing it back for the same window handle.
 */
#include "platform/afx/window_dcs.h"

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    if (HDC dc = ::BeginPaint(m_hWnd, &m_ps)) Attach(dc);
}

CPaintDC::~CPaintDC() {
    if (m_hDC) {
        Detach();
        ::EndPaint(m_hWnd, &m_ps);
    }
}

// A null window means the screen, as GetDC(NULL) does.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    if (HDC dc = ::GetDC(m_hWnd)) Attach(dc);
}

CClientDC::~CClientDC() {
    if (HDC dc = Detach()) ::ReleaseDC(m_hWnd, dc);
}

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    if (HDC dc = ::GetWindowDC(m_hWnd)) Attach(dc);
}

CWindowDC::~CWindowDC() {
    if (HDC dc = Detach()) ::ReleaseDC(m_hWnd, dc);
}
