// The skinned dialog: draws its whole client area itself, hosts windowless controls (TCtrl)
// keyed by control id, turns the window's mouse messages into calls of the controls, moves
// and sizes a caption-less window, keeps an optional shadow window and reports what happens to
// its controls through its virtual hooks.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "corekit/tobject.h"
#include "platform/afx/afxwin.h"
#include "veneer/dlgbg.h"
#include "veneer/tctrl.h"
#include "veneer/types.h"

// The tray-icon notification every skinned dialog handles; lParam is the mouse message.
#define WM_TDLG_NOTIFYICON 394241  // 0x60401

class TDlgShadow;

namespace veneer {

// Overlays a dialog draws over its background without a control.
struct TRectangle {
    CRect rect;
    COLORREF fill = 0;
    int border = 0;
    COLORREF borderColor = 0;
    virtual ~TRectangle() = default;
};

struct TRoundRectangle : TRectangle {
    int corner = 0;
};

struct TPictureOverlay {
    CRect rect;
    CDC dc;  // the decoded file
    CSize size;
    int alpha = 255;
};

class TDialog : public CDialog, public TDlgBg, public virtual corekit::TObject {
public:
    TDialog(UINT templateId, CWnd* parent);
    ~TDialog() override;

    // -1 for null; 0 when its id is registered already; else registers it, then OnCreate.
    int AddCtrl(TCtrl* ctrl);
    // -1 for null; 0 when not registered; else 1.
    int RemoveCtrl(TCtrl* ctrl);
    // The first control (by id) that has the focus, or null.
    TCtrl* GetFocus();
    void ReleaseOtherFocus(TCtrl* keep);
    void ScanfCtrls();
    void ScanfCtrlsDirect();
    int QuitScanf();
    void InitEdgeRects();
    void OnMinimize();
    int HideWnd();
    int CreateShadowDlg();
    int DestroyShadowDlg();
    int ProActive();
    int ProInactive();
    int SetShadowBg(const char* file);
    int SetMinSize(CSize& size);
    int GetMinSize(CSize& size);
    void TEnterExit();
    void InitTray(CWnd* wnd, DWORD id, DWORD icon, CString tip);

    int IsQuitting() const { return m_bQuitting; }

    // ---- keyboard (tdialog_keys.cpp) ----
    // Tab and Shift+Tab move the focus through the window's controls that take input in reading
    // order: boxes for typing, push buttons with a caption, check boxes and the child windows
    // that are tab stops, those of skinned pages inside it included, and the links added with
    // AddLinkCtrl. Enter presses the button the focus is on, else the default control; Space
    // presses the button the focus is on; Esc presses the cancel control. Without one
    // of those, Enter and Esc go to the framework (OnOK, OnCancel). When the window gets the
    // focus (it opens or comes back), the focus goes on to the control that had it, or to the
    // first empty box for typing, the first box, else the default control.
    void SetDefaultCtrl(TCtrl* ctrl);
    void SetCancelCtrl(TCtrl* ctrl);
    // A caption that acts as a link (a click on it opens something): a stop too, with the
    // buttons' focus mark, though no hover or pressed picture shows it to be one.
    void AddLinkCtrl(TCtrl* ctrl);
    // The button the keyboard put the focus on, while this window has the focus; else null.
    TCtrl* KeyFocusButton();
    // What a click at the control's centre does: press, release, click.
    void PressCtrl(TCtrl* ctrl);
    TDlgShadow* GetShadow() const { return m_pShadow; }

    // ---- own virtual hooks, in order; lParam is the control ----
    virtual int OnTLButtonDown(UINT_PTR wParam, LONG_PTR lParam);  // wParam: CPoint* of the press
    virtual int OnTLButtonUp(UINT_PTR wParam, LONG_PTR lParam);
    virtual int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam);
    virtual int OnTMouseMove(CPoint point, void* ctrl);
    virtual int OnTMouseHover(UINT_PTR wParam, LONG_PTR lParam);
    virtual int OnTMouseLeave(UINT_PTR wParam, LONG_PTR lParam);
    virtual int OnTRButtonDown(UINT_PTR wParam, LONG_PTR lParam);
    virtual int OnTLButtonDblClk(UINT_PTR wParam, LONG_PTR lParam);
    virtual int OnDlgMouseHover(UINT_PTR wParam, LONG_PTR lParam);
    virtual int OnDlgMouseLeave(UINT_PTR wParam, LONG_PTR lParam);
    virtual int OnDlgSized(int cx, int cy);
    virtual int OnTDlgLButtonDown(UINT flags, CPoint point);
    // show 5 shows the control's tips, 0 hides them.
    virtual int OnTTips(UINT_PTR show, LONG_PTR ctrl);
    // (slot 14, TransParent, is in the painting section below)

    // corekit::TObject
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

    // Framework overrides.
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void DoDataExchange(CDataExchange* dx) override;

    // Painting, overlays and shape: tdialog_paint.cpp
    // ---------------------------------------------------------------------------------------
    virtual int TransParent(const char* file);
    int MkMemDC(CPaintDC* paintDC);
    int SetTransParent(int on);
    int TTransParent(CDC* parentBg, CPoint offset);
    int TGetDC(CDC* out, CSize& size);
    int TInvalidateRect(CRect rect);
    TRectangle* DrawRectangle(CRect rect, COLORREF fill, int border, COLORREF borderColor);
    TRoundRectangle* DrawRoundRectangle(CRect rect, COLORREF fill, int border, COLORREF borderColor,
                                        int corner);
    int RemoveDrawRectangle(TRectangle* rect);
    int PaintRectangle(CRect rect, const char* file, int alpha);
    int TDrawText(const char* text, CRect rect, TFont* font);
    int ClipCorner(int c);
    int Rounded();
    int GetCurrentBg(char* out, int size);
    int ChangeBkgnd();
    // Frees the memory picture and every overlay (part of TEnterExit, under the paint lock).
    void ReleasePaintObjects();
    // The layers of the client area drawn into m_dcMem (w x h), before the copy to the screen.
    void ComposeClientArea(int w, int h);
    // ---------------------------------------------------------------------------------------

protected:
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;

    // Keeps the child that has the focus when the window is deactivated (tdialog_keys.cpp).
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();  // tdialog_paint.cpp
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg LRESULT OnMouseHover(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnDestroy();
    afx_msg void OnWindowPosChanged(WINDOWPOS* pos);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg LRESULT OnNotifyIcon(WPARAM wParam, LPARAM lParam);
    afx_msg void OnClose();
    afx_msg void OnSetFocus(CWnd* oldWnd);
    // Keys handed to the window itself, past its own translation (a module's message hook that
    // passes Enter to the dialog manager), answer as the keyboard's keys do (tdialog_keys.cpp).
    afx_msg LRESULT OnGetDlgCode(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnKeyDownMsg(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    // Edge grips, in the order of m_rcEdge.
    enum Edge { EDGE_TOPLEFT, EDGE_TOP, EDGE_TOPRIGHT, EDGE_LEFT, EDGE_RIGHT, EDGE_BOTTOMLEFT, EDGE_BOTTOM,
                EDGE_BOTTOMRIGHT, EDGE_COUNT };

    bool HasWindow() const { return m_hWnd != nullptr && ::IsWindow(m_hWnd); }

    CDC m_dcMem;                    // the composed client area
    CCriticalSection m_csPaint;
    std::map<int, TCtrl*> m_mapCtrls;
    // The registered controls that are visible, in id order: what a paint walks, so that
    // hidden ones (thousands, in a long panel) cost it nothing.
    std::map<int, TCtrl*> m_mapShown;
    CCriticalSection m_csCtrls;
    CBitmap m_bmpMem;               // at least the client area; reused while the size changes
    HBITMAP m_hOldBmp = nullptr;
    CSize m_szMemComposed;          // the client size the picture in m_dcMem was composed at
    CDC* m_pWndDC = nullptr;        // window DC taken for painting
    int m_bTransParent = 0;
    CDC* m_pParentBgDC = nullptr;
    int m_nParentBgX = 0;
    int m_nParentBgY = 0;
    CPoint m_ptPrevMouse{0, 0};
    TDlgShadow* m_pShadow = nullptr;  // made by CreateShadowDlg, deleted by DestroyShadowDlg
    HCURSOR m_hCursor = nullptr;
    CPoint m_ptLastMouse{0, 0};
    CRect m_rcEdge[EDGE_COUNT];
    UINT m_nScanTimer = 0;
    char m_szShadowBg[260] = {};
    CSize m_szMin{260, 600};
    int m_bTracked = 0;
    int m_bQuitting = 0;
    // Overlays, drawn in this order.
    std::list<std::unique_ptr<TRectangle>> m_lstRect;
    std::list<std::unique_ptr<TRoundRectangle>> m_lstRoundRect;
    std::map<std::string, std::unique_ptr<TPictureOverlay>> m_mapPicture;  // by path, byte order
    CString m_strOverlayText;
    CRect m_rcOverlayText;
    std::unique_ptr<TFont> m_pOverlayFont;
    std::set<int> m_setPressed;

private:
    friend class TCtrl;
    friend struct KeyOrder;
    // A key of the dialog keyboard: TRUE taken, FALSE left to a skinned window around this
    // one, -1 for the framework's handling.
    int DialogKey(MSG* msg);
    // The focus goes on to a control (see SetDefaultCtrl) unless one has it.
    void PlaceKeyFocus();
    // A registered, shown and enabled control by id and pointer, or null.
    TCtrl* UsableCtrl(int id, TCtrl* ctrl);
    int m_nDefaultId = 0;
    TCtrl* m_pDefaultCtrl = nullptr;
    int m_nCancelId = 0;
    TCtrl* m_pCancelCtrl = nullptr;
    int m_nKeyFocusId = 0;
    TCtrl* m_pKeyFocus = nullptr;
    std::set<std::pair<int, TCtrl*>> m_setLinkCtrls;  // by id and control, as registered
    HWND m_hwndFocusSaved = nullptr;  // the child with the focus when the window was deactivated
    // A control that took this dialog as its owner, registered or not.
    void AttachCtrl(TCtrl* ctrl);
    // A control that dies or moves to another dialog.
    void ForgetCtrl(TCtrl* ctrl);
    // A control's visibility changed (m_mapShown follows it while it is registered).
    void NoteCtrlShown(TCtrl* ctrl, bool shown);
    // A control's status was set to other than normal, or it was given tips: the scan visits
    // these instead of every registered control.
    void NoteCtrlStatus(TCtrl* ctrl);
    void NoteCtrlTips(TCtrl* ctrl);
    // The scan's reset of the noted controls that are registered, except those containing
    // `spared` (the cursor); forgets those left normal. True when a status changed.
    bool ResetNotedStatuses(const CPoint* spared);
    // Whether a registered control with tips, shown and enabled, contains the point.
    bool TippedAt(const CPoint& point);
    // Calls fn(ctrl) for each registered control in id order until it returns false; safe
    // against handlers that change the registry. The caller holds the registry lock.
    template <typename Fn>
    void ForEachCtrl(Fn&& fn);
    bool StillRegistered(int id, TCtrl* ctrl) const;
    // The scan's reset of push buttons and hovered latches; true when the status changed.
    static bool ResetScannedStatus(TCtrl* ctrl);
    // The shadow's window when it has one.
    CWnd* ShadowWindow() const;
    // Controls that registered here at some time and are still alive: they forget this dialog
    // when it is deleted before them.
    std::set<TCtrl*> m_setAttached;
    // Controls that may hold a status the scan resets, and controls with tips (see
    // NoteCtrlStatus); a control leaves both when it is forgotten or unregistered.
    std::set<TCtrl*> m_setStatused;
    std::set<TCtrl*> m_setTipped;
};

}  // namespace veneer
