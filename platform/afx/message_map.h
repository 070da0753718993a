// Message maps: each class that declares one gets a static table of entries (message or
// command id -> a small adapter that unpacks wParam/lParam and calls the handler) chained to its
// base class's table. The window procedure walks the chain from the most derived class; the
// first matching entry wins, as in the framework the suite was written for.
#pragma once

#include "platform/base/export.h"
#include "platform/base/geometry.h"
#include "platform/base/wintypes.h"
#include "platform/ui/control_notify.h"
#include "platform/ui/winpos.h"

PLATFORM_PUBLIC_BEGIN

class CCmdTarget;
class CWnd;
class CDC;

#ifndef afx_msg
#define afx_msg
#endif
#ifndef PASCAL
#define PASCAL
#endif

// Every WM_CTLCOLORxxx reaches the control's own object as WM_REFLECT_BASE + WM_CTLCOLOR, with
// lParam pointing at this record.
#ifndef WM_CTLCOLOR
#define WM_CTLCOLOR 0x0019
#endif
struct AFX_CTLCOLOR {
    HWND hWnd;      // the control
    HDC hDC;        // the DC it paints with
    UINT nCtlType;  // CTLCOLOR_xxx
};

// The adapter of one entry: true when the handler ran (its answer in *result).
typedef bool (*AFX_PMSG)(CCmdTarget* target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;      // first message of the entry
    UINT nLastMessage;  // last message (a range for WM_CTLCOLOR*)
    UINT nCode;         // notification code for WM_COMMAND / WM_NOTIFY entries
    UINT nID;           // control or command id range for WM_COMMAND / WM_NOTIFY entries
    UINT nLastID;
    const UINT* pRegistered;  // ON_REGISTERED_MESSAGE: the variable holding the message
    AFX_PMSG pfn;             // null ends the table
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                            \
protected:                                               \
    static const AFX_MSGMAP* PASCAL GetThisMessageMap(); \
    virtual const AFX_MSGMAP* GetMessageMap() const;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap() {                          \
        typedef theClass ThisClass;                                                   \
        typedef baseClass TheBaseClass;                                               \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                      \
    {0, 0, 0, 0, 0, nullptr, nullptr}};                                                       \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                        \
    }

// An entry whose adapter runs `call` with `self` (the object), wParam and lParam in scope;
// `call` is an expression giving the result.
#define AFX_ENTRY_(first, last, code, id, lastId, reg, call)                                                       \
    {static_cast<UINT>(first), static_cast<UINT>(last), static_cast<UINT>(code), static_cast<UINT>(id),          \
     static_cast<UINT>(lastId), reg,                                                                               \
     [](CCmdTarget* target_, UINT message_, WPARAM wParam, LPARAM lParam, LRESULT* result_) -> bool {             \
         ThisClass* self = static_cast<ThisClass*>(target_);                                                       \
         (void)self, (void)message_, (void)wParam, (void)lParam;                                                   \
         *result_ = static_cast<LRESULT>(call);                                                                    \
         return true;                                                                                              \
     }},
#define AFX_MSG_(msg, call) AFX_ENTRY_(msg, msg, 0, 0, 0, nullptr, call)
// For handlers returning void: evaluates to 0.
#define AFX_VOID_(expr) ((expr), 0)

#define AFX_POINT_(lp) CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))
#define AFX_WND_(h) CWnd::FromHandle(reinterpret_cast<HWND>(h))

// ---- window messages -------------------------------------------------------------------------
#define ON_WM_CREATE() AFX_MSG_(WM_CREATE, self->OnCreate(reinterpret_cast<LPCREATESTRUCTA>(lParam)))
#define ON_WM_DESTROY() AFX_MSG_(WM_DESTROY, AFX_VOID_(self->OnDestroy()))
#define ON_WM_NCDESTROY() AFX_MSG_(WM_NCDESTROY, AFX_VOID_(self->OnNcDestroy()))
#define ON_WM_CLOSE() AFX_MSG_(WM_CLOSE, AFX_VOID_(self->OnClose()))
#define ON_WM_PAINT() AFX_MSG_(WM_PAINT, AFX_VOID_(self->OnPaint()))
#define ON_WM_ERASEBKGND() AFX_MSG_(WM_ERASEBKGND, self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam))))
#define ON_WM_TIMER() AFX_MSG_(WM_TIMER, AFX_VOID_(self->OnTimer(static_cast<UINT_PTR>(wParam))))
#define ON_WM_SIZE() \
    AFX_MSG_(WM_SIZE, AFX_VOID_(self->OnSize(static_cast<UINT>(wParam), (int)(short)LOWORD(lParam), (int)(short)HIWORD(lParam))))
#define ON_WM_MOVE() AFX_MSG_(WM_MOVE, AFX_VOID_(self->OnMove((int)(short)LOWORD(lParam), (int)(short)HIWORD(lParam))))
#define ON_WM_SHOWWINDOW() \
    AFX_MSG_(WM_SHOWWINDOW, AFX_VOID_(self->OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam))))
#define ON_WM_ACTIVATE() \
    AFX_MSG_(WM_ACTIVATE, AFX_VOID_(self->OnActivate(LOWORD(wParam), AFX_WND_(lParam), static_cast<BOOL>(HIWORD(wParam)))))
#define ON_WM_SETCURSOR() AFX_MSG_(WM_SETCURSOR, self->OnSetCursor(AFX_WND_(wParam), LOWORD(lParam), HIWORD(lParam)))
#define ON_WM_WINDOWPOSCHANGING() \
    AFX_MSG_(WM_WINDOWPOSCHANGING, AFX_VOID_(self->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam))))
#define ON_WM_WINDOWPOSCHANGED() \
    AFX_MSG_(WM_WINDOWPOSCHANGED, AFX_VOID_(self->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lParam))))
#define ON_WM_GETMINMAXINFO() \
    AFX_MSG_(WM_GETMINMAXINFO, AFX_VOID_(self->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam))))
#define ON_WM_NCHITTEST() AFX_MSG_(WM_NCHITTEST, self->OnNcHitTest(AFX_POINT_(lParam)))
#define ON_WM_SYSCOMMAND() AFX_MSG_(WM_SYSCOMMAND, AFX_VOID_(self->OnSysCommand(static_cast<UINT>(wParam), lParam)))
#define ON_WM_SYSCOLORCHANGE() AFX_MSG_(WM_SYSCOLORCHANGE, AFX_VOID_(self->OnSysColorChange()))
#define ON_WM_ENABLE() AFX_MSG_(WM_ENABLE, AFX_VOID_(self->OnEnable(static_cast<BOOL>(wParam))))
#define ON_WM_CAPTURECHANGED() AFX_MSG_(WM_CAPTURECHANGED, AFX_VOID_(self->OnCaptureChanged(AFX_WND_(lParam))))
#define ON_WM_SETFOCUS() AFX_MSG_(WM_SETFOCUS, AFX_VOID_(self->OnSetFocus(AFX_WND_(wParam))))
#define ON_WM_KILLFOCUS() AFX_MSG_(WM_KILLFOCUS, AFX_VOID_(self->OnKillFocus(AFX_WND_(wParam))))
// void fn(UINT code, UINT pos, CScrollBar* bar); bar is null for a window's own bar. Any control
// may send these (an up-down control too): its object comes as a CScrollBar* whatever its
// class, reinterpreted as the framework does, never cast-checked.
#define AFX_SCROLLBAR_(lp) ((lp) ? reinterpret_cast<CScrollBar*>(AFX_WND_(lp)) : nullptr)
#define ON_WM_VSCROLL() \
    AFX_MSG_(WM_VSCROLL, AFX_VOID_(self->OnVScroll(LOWORD(wParam), HIWORD(wParam), AFX_SCROLLBAR_(lParam))))
#define ON_WM_HSCROLL() \
    AFX_MSG_(WM_HSCROLL, AFX_VOID_(self->OnHScroll(LOWORD(wParam), HIWORD(wParam), AFX_SCROLLBAR_(lParam))))
// WM_CTLCOLORxxx of every kind; nCtlColor is CTLCOLOR_xxx.
#define ON_WM_CTLCOLOR()                                                                                     \
    AFX_ENTRY_(WM_CTLCOLORMSGBOX, WM_CTLCOLORSTATIC, 0, 0, 0, nullptr,                                       \
               reinterpret_cast<LRESULT>(self->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)),    \
                                                          AFX_WND_(lParam), message_ - WM_CTLCOLORMSGBOX)))

// ---- mouse and keyboard ----------------------------------------------------------------------
#define AFX_MOUSE_(msg, fn) AFX_MSG_(msg, AFX_VOID_(self->fn(static_cast<UINT>(wParam), AFX_POINT_(lParam))))
#define ON_WM_MOUSEMOVE() AFX_MOUSE_(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MOUSE_(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() AFX_MOUSE_(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_MOUSE_(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MOUSEHOVER() AFX_MOUSE_(WM_MOUSEHOVER, OnMouseHover)
#define ON_WM_MOUSELEAVE() AFX_MSG_(WM_MOUSELEAVE, AFX_VOID_(self->OnMouseLeave()))
#define ON_WM_MOUSEWHEEL() \
    AFX_MSG_(WM_MOUSEWHEEL, self->OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), AFX_POINT_(lParam)))
#define AFX_KEY_(msg, fn) \
    AFX_MSG_(msg, AFX_VOID_(self->fn(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam))))
#define ON_WM_KEYDOWN() AFX_KEY_(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY_(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() AFX_KEY_(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() AFX_KEY_(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSCHAR() AFX_KEY_(WM_SYSCHAR, OnSysChar)

// ---- user messages, commands and notifications -----------------------------------------------
// LRESULT fn(WPARAM, LPARAM)
#define ON_MESSAGE(msg, fn) AFX_MSG_(msg, self->fn(wParam, lParam))
#define ON_REGISTERED_MESSAGE(var, fn) AFX_ENTRY_(0, 0, 0, 0, 0, &(var), self->fn(wParam, lParam))
// void fn(): menu and accelerator commands, and BN_CLICKED (code 0) of a button.
#define ON_COMMAND(id, fn) AFX_ENTRY_(WM_COMMAND, WM_COMMAND, 0, id, id, nullptr, AFX_VOID_(self->fn()))
// void fn(UINT id)
#define ON_COMMAND_RANGE(id, idLast, fn) \
    AFX_ENTRY_(WM_COMMAND, WM_COMMAND, 0, id, idLast, nullptr, AFX_VOID_(self->fn(LOWORD(wParam))))
// void fn(): notification `code` of control `id` sent with WM_COMMAND.
#define ON_CONTROL(code, id, fn) AFX_ENTRY_(WM_COMMAND, WM_COMMAND, code, id, id, nullptr, AFX_VOID_(self->fn()))
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_UPDATE(id, fn) ON_CONTROL(EN_UPDATE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_LBN_SETFOCUS(id, fn) ON_CONTROL(LBN_SETFOCUS, id, fn)
#define ON_LBN_KILLFOCUS(id, fn) ON_CONTROL(LBN_KILLFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_DBLCLK(id, fn) ON_CONTROL(CBN_DBLCLK, id, fn)
#define ON_CBN_SETFOCUS(id, fn) ON_CONTROL(CBN_SETFOCUS, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_EDITUPDATE(id, fn) ON_CONTROL(CBN_EDITUPDATE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
#define ON_CBN_SELENDCANCEL(id, fn) ON_CONTROL(CBN_SELENDCANCEL, id, fn)
// void fn(NMHDR*, LRESULT*): WM_NOTIFY `code` from control `id`.
#define ON_NOTIFY(code, id, fn)                                                                  \
    AFX_ENTRY_(WM_NOTIFY, WM_NOTIFY, code, id, id, nullptr,                                     \
               (self->fn(reinterpret_cast<NMHDR*>(lParam), result_), *result_))
// In the control's own map: a notification its parent reflected back.
#define ON_NOTIFY_REFLECT(code, fn)                                                                   \
    AFX_ENTRY_(WM_REFLECT_BASE + WM_NOTIFY, WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0xFFFF, nullptr, \
               (self->fn(reinterpret_cast<NMHDR*>(lParam), result_), *result_))
#define ON_CONTROL_REFLECT(code, fn)                                                                        \
    AFX_ENTRY_(WM_REFLECT_BASE + WM_COMMAND, WM_REFLECT_BASE + WM_COMMAND, code, 0, 0xFFFF, nullptr,       \
               AFX_VOID_(self->fn()))
#define ON_EN_CHANGE_REFLECT() ON_CONTROL_REFLECT(EN_CHANGE, OnChange)
// HBRUSH CtlColor(CDC*, UINT nCtlColor): the control's own colours, asked by the parent's default
// colour handling before it answers itself; a null brush leaves the colours to the parent.
#define ON_WM_CTLCOLOR_REFLECT()                                                                           \
    AFX_MSG_(WM_REFLECT_BASE + WM_CTLCOLOR,                                                                \
             reinterpret_cast<LRESULT>(self->CtlColor(                                                     \
                 CDC::FromHandle(reinterpret_cast<const AFX_CTLCOLOR*>(lParam)->hDC),                      \
                 reinterpret_cast<const AFX_CTLCOLOR*>(lParam)->nCtlType)))

PLATFORM_PUBLIC_END
