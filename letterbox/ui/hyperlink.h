// The link label: a static control that paints itself (colours, a solid or gradient background,
// its own font, transparency, flashing, shifted 3D and rotated text) and, as a link, either
// notifies its owner or opens a web address. Every link cell of TCellListCtrl is one.
#pragma once

#include <string>

#include "corekit/tobject.h"
#include "platform/afx/afxctrls.h"
#include "platform/afx/afxwin.h"
#include "platform/controls/edit.h"
#include "platform/controls/static.h"

namespace letterbox {

// Posted to the label's observers by a notify-mode click (wParam 0, lParam the label); the cell
// list passes it on with wParam the label and lParam the list.
constexpr UINT TMSG_CELL_CLICK = 459798;
// The WM_NOTIFY code a notify-mode click sends to the parent.
constexpr UINT kLinkNotifyCode = 0x8200;

class THyperLink : public CStatic, public corekit::TObject {
public:
    enum LinkKind { kNoLink = 0, kUrlLink = 1, kMailLink = 2 };
    enum FlashKind { kNoFlash = 0, kFlashText = 1, kFlashBackground = 2 };

    THyperLink();
    ~THyperLink() override;

    virtual THyperLink& SetBackColor(COLORREF color, COLORREF endColor, int gradient);
    virtual THyperLink& SetTextColor(COLORREF color);
    virtual THyperLink& SetText(const char* text);
    virtual THyperLink& SetBold(int on);
    virtual THyperLink& SetFaceName(const char* face, BYTE charSet);
    virtual THyperLink& SetUnderline(int on);
    virtual THyperLink& SetItalic(int on);
    virtual THyperLink& SetPointSize(int points);
    virtual THyperLink& SetSunken(int on);
    virtual THyperLink& SetBorder(int on);
    virtual THyperLink& SetTransparent(int on);
    virtual THyperLink& FlashText(int on);
    virtual THyperLink& FlashBackground(int on);
    virtual THyperLink& SetLink(int on, int notify);
    virtual THyperLink& SetLinkCursor(HCURSOR cursor);
    virtual THyperLink& SetText3D(int on, int raised);
    virtual THyperLink& SetRotation(int degrees, int on);
    virtual THyperLink& SetText3DColor(COLORREF color);
    virtual THyperLink& SetFont(const LOGFONTA& font);
    virtual THyperLink& EnableMailLink(int on, int notify);
    THyperLink& SetUrl(const char* url);

    const LOGFONTA& FontDescription() const { return logFont_; }
    int LinkKindOf() const { return linkKind_; }
    int Notifies() const { return notify_; }
    int FlashPhase() const { return flashPhase_; }
    int FlashKindOf() const { return flashKind_; }

protected:
    void PreSubclassWindow() override;
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnSysColorChange();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void RecreateFont();
    void Redraw();
    void FillGradient(CDC* dc, const CRect& rect, COLORREF from, COLORREF to, int bands);
    void KillFlash();

    COLORREF textColor_;
    COLORREF text3DColor_ = RGB(255, 255, 255);
    CBrush defaultBrush_;
    CBrush ownBrush_;
    bool hasOwnBrush_ = false;
    LOGFONTA logFont_{};
    CFont font_;
    int linkKind_ = kNoLink;
    int notify_ = 0;
    std::string url_;
    HCURSOR linkCursor_ = nullptr;
    int transparent_ = 0;
    int flashKind_ = kNoFlash;
    int flashPhase_ = 0;
    int timerRunning_ = 0;
    int text3D_ = 0;
    int raised_ = 0;
    int rotation_ = 0;
    int gradient_ = 0;
    COLORREF backColor_ = 0;
    COLORREF endColor_ = 0;
};

}  // namespace letterbox
