// The windowless control: a rectangle inside one TDialog that keeps a status, pictures, a
// caption and a tips text, and reports mouse events both to its owner's hooks and to its own
// observers. All of it runs on the thread of the owner's window.
#pragma once

#include <memory>
#include <string>

#include "corekit/tobject.h"
#include "platform/afx/afxgdi.h"
#include "platform/base/cstring.h"
#include "platform/base/geometry.h"
#include "platform/base/shared_text.h"
#include "platform/base/sync.h"
#include "veneer/draw.h"
#include "veneer/types.h"

// Observer messages of a control; lParam is the control, wParam 0.
#define TMSG_CTRL_LBUTTONDOWN 459777    // 0x70401
#define TMSG_CTRL_LBUTTONUP 459778      // 0x70402, 100 ms after a release over the control
#define TMSG_CTRL_MOUSELEAVE 459780     // 0x70404, never while pressed
#define TMSG_CTRL_RBUTTONDOWN 459783    // 0x70407
#define TMSG_CTRL_LBUTTONDBLCLK 459784  // 0x70408
#define TMSG_CTRL_CLICK 459794          // 0x70412, release over the control the press began on

namespace veneer {

class TDialog;

enum class AlignHorizontal : int { Left = 0, Center = 1, Right = 2 };
enum class AlignVertical : int { Top = 0, Center = 1, Bottom = 2 };

// Picture slots of a control.
enum TCtrlImage : int { TIMG_NORMAL = 0, TIMG_HOVER = 1, TIMG_CLICKED = 2, TIMG_ICON = 3, TIMG_STATUS = 4 };

// Behaviour classes given to Create.
enum TCtrlType : int { TCTRL_PASSIVE = 0, TCTRL_SELECT = 1, TCTRL_LATCH = 2, TCTRL_PUSH = 3 };

// Statuses.
enum TCtrlStatus : int { TSTATUS_NORMAL = 0, TSTATUS_HOVER = 1, TSTATUS_PRESSED = 2 };

// A plain snapshot record the library exports; nothing in the library takes or returns it.
struct tagTCTRL {
    int id = 0;
    int type = 0;
    int status = 0;
    int visible = 1;
    int enable = 1;
    RECT rect = {0, 0, 0, 0};
    tagTCTRL& operator=(const tagTCTRL&) = default;
};

class TCtrl;

// A control's status, read as an int. A status other than normal is told to the owner: its
// once-a-second scan resets only the controls it was told of (a long list holds thousands).
class TStatusValue {
public:
    explicit TStatusValue(TCtrl* ctrl) : m_pCtrl(ctrl) {}
    TStatusValue(const TStatusValue&) = delete;
    TStatusValue& operator=(const TStatusValue&) = delete;
    TStatusValue& operator=(int status);
    operator int() const { return m_nValue; }

private:
    TCtrl* m_pCtrl;
    int m_nValue = 0;
};

class TCtrl : public virtual corekit::TObject {
public:
    TCtrl();
    ~TCtrl() override;

    // 0 when the owner is null or has no window (also when no control id is left); otherwise
    // registers the control with the owner as its creation order says.
    int Create(CRect rect, TDialog* owner, int type);
    int SetComOrder(int order);
    TDialog* GetParent() const { return m_pOwner; }
    int GetStatus() const { return m_nStatus; }
    // Stores the status when the owner has a window; no repaint.
    int SetStatus(int status);
    int SetFocus(int focus);
    int GetFocusFlag() const { return m_nFocus; }
    int IsEnable() const { return m_bEnable; }
    int IsVisible() const { return m_bVisible; }
    int GetText(CString& out) const;
    // An empty or null text never clears the tips.
    int SetTips(const char* text);
    const CString& Tips() const { return m_strTips; }
    void ShowTips();
    void ProcMouseHover();
    void ProcLButtonUp();

    int GetCtrlId() const { return m_nCtrlId; }
    int GetType() const { return m_nType; }
    CRect GetRect() const { return m_rcCtrl; }
    // Where the control draws: its rectangle, its icon's place and its caption's, which may
    // reach past the rectangle.
    CRect DrawnArea() const;

    // ---- virtual slots of the control part, in order ----
    virtual int Enable(int enable);
    // Hiding also disables; showing leaves the enabled flag as it is.
    virtual int Visible(int visible);
    virtual int ResetRect();
    // (slots 3 and 4, SetImage, are in the pictures section below)
    virtual int ReSize(int cx, int cy);
    // (owner, control)
    virtual int OnPreCreate(UINT_PTR wParam, LONG_PTR lParam);
    virtual int OnCreate(UINT_PTR wParam, LONG_PTR lParam);
    virtual int OnMouseMove(UINT flags, CPoint point);
    // (flags, address of the mouse point)
    virtual int OnMouseHover(UINT_PTR wParam, LONG_PTR lParam);
    virtual int OnMouseLeave(UINT_PTR wParam, LONG_PTR lParam);
    virtual int OnTTipsShow(int show);
    virtual int OnLButtonDown(UINT flags, CPoint point);
    virtual int OnLButtonUp(UINT flags, CPoint point);
    virtual int OnLButtonClick(UINT flags, CPoint point);
    virtual int OnRButtonDown(UINT flags, CPoint point);
    virtual int OnLButtonDblClk(UINT flags, CPoint point);
    virtual int OnFocus(int focus);
    virtual int OnParentSize(int cx, int cy);
    virtual int OnPMouseMove(UINT flags, CPoint point);
    virtual int OnPMouseHover(UINT_PTR wParam, LONG_PTR lParam);
    virtual int OnPMouseLeave(UINT_PTR wParam, LONG_PTR lParam);
    virtual int OnEnable(int enable);
    virtual int OnVisible(int visible);
    virtual int OnFontChange();
    virtual int OnStrFormatChange();
    virtual int OnSetText();
    virtual int OnImageChange(int index);
    // (slot 28, OnRectChange, is in the pictures section below)

    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

    // Keyboard (the owner's Tab order): the edit window a control lays over itself for typing,
    // null for one that takes no typing; and taking the keyboard focus as a click inside the
    // control would give it, without the click.
    virtual HWND TypingWindow() const { return nullptr; }
    virtual int TakeKeyFocus() { return SetFocus(1); }

    // Pictures, caption and drawing: tctrl_paint.cpp
    // ---------------------------------------------------------------------------------------
    virtual int SetImage(CDC* dc, CSize size, int index);
    virtual int SetImage(const char* path, int index, int mode);
    virtual int OnRectChange();

    int DCImageChange(CDC*& slot, const char* path, int oldMode, int newMode, CSize& size);
    // A hover or pressed picture from a PNG file not in the cache yet: the slot is an empty
    // shared entry of the header's size, decoded when StatePicture first asks for it. False
    // (nothing changed) when the picture is loaded as DCImageChange loads it.
    bool DeferStatePicture(CDC*& slot, const char* path, int oldMode, CSize& size);
    bool SharesDeferred(const CDC* slot, const char* path) const;
    // The picture of a slot, decoded first if it was deferred.
    CDC* StatePicture(int index);
    int DCPtrChangeToExtDC(CDC*& slot, CDC* dc, int oldMode);
    int EraseDC(CDC* dc);
    int DeleteCtrlDC(CDC*& slot, int mode);
    int DeleteAllImageDC();
    CDC* GetNormalDC() const;
    CDC* GetHoverDC() const;
    CDC* GetClickedDC() const;
    CDC* GetIconDC() const;
    CDC* GetTextDC();
    int DeleteTextDC();
    int TransIcon(int alpha);
    int SetText(const char* text, TFont* font = nullptr, TStrFormat* format = nullptr);
    int SetIconType(int type);
    int SetTextType(int type);
    int ResetIconRect();
    int ResetTextRect();
    int Clip(CRect rect);
    int ClipIcon(CRect rect);
    int ClipText(CRect rect);
    // Values outside 0..2 throw std::invalid_argument and change nothing.
    void TSetTextAlignVertical(AlignVertical align);
    void TSetTextAlignHorizontal(AlignHorizontal align);
    int GetFont(TFont* out, int size);
    int GetStrFormat(TStrFormat* out, int size);
    TFont* SelectFont(TFont* font);
    TStrFormat* SelectStrFormat(TStrFormat* format);
    int OnBkgndChange();
    // Draws the control into the owner's memory picture (nothing when invisible).
    int DrawCtrl(CDC* dc);

private:
    // A caption update asked for while another runs: the latest one is applied when that ends.
    struct PendingText {
        CString text;
        bool hasFont = false;
        bool hasFormat = false;
        TFont font;
        TStrFormat format{};
    };
    int RenderText(const char* text, TFont* font, TStrFormat* format);
    CCriticalSection m_csTextBusy;  // guards m_bTextBusy, m_pPendingText and m_pTextPicture
    bool m_bTextBusy = false;
    std::unique_ptr<PendingText> m_pPendingText;
    // The caption's picture as laid out, painted into m_dcText at its first use (a draw or
    // GetTextDC): a panel of thousands of items paints only the captions that come into view.
    struct TextPicture {
        CString text;
        int width = 0, height = 0;
        TFontValue font;
        TStrFormat format{};
    };
    std::unique_ptr<TextPicture> m_pTextPicture;
    // What m_dcText holds now; a layout that asks for the same picture again keeps it (a window
    // being resized sets its captions on every step, and a shadowed caption is costly to draw).
    std::unique_ptr<TextPicture> m_pTextPainted;
    void PaintTextPicture();
    // Tells the owner of a status its scan may reset (TStatusValue).
    void NoteStatus();

public:
    // ---------------------------------------------------------------------------------------

protected:
    friend class TDialog;
    friend class TStatusValue;

    // True when the owner is set and has a window.
    bool OwnerHasWindow() const;
    // Invalidates the control rectangle in the owner's window (erase).
    void InvalidateOwner();
    // Called by the owner when it is destroyed before the control: the control forgets it.
    void DetachOwner() { m_pOwner = nullptr; }
    // Starts the 500 ms tips timer, replacing one still running.
    void StartTipsTimer();

    TStrFormat m_sfPrev;
    TDialog* m_pOwner = nullptr;
    CDC m_dcText;                   // the caption rendered as a picture
    CDC* m_pImageDC[5] = {};        // normal, hover, pressed, icon, status badge
    int m_nImageMode[5] = {};       // 0 shared, 1 private, 3 lent
    bool m_bPictureDeferred[5] = {};  // the slot shares a cache entry not decoded yet
    CSize m_szImage[5];             // -1000 until loaded; [4] is also the caption area
    CSize m_szText{20, 20};         // caption as last measured
    CRect m_rcCtrl;
    CRect m_rcLayout;               // m_rcCtrl at the last layout
    CRect m_rcCreate;
    CRect m_rcIcon;                 // copy of the icon placement
    CRect m_rcText;                 // where the caption picture is drawn
    CRect m_rcTextSet;              // as laid out by SetText
    CRect m_rcTextType;             // after SetTextType / ResetTextRect
    CRect m_rcImageSrc[4];          // normal, hover, pressed, icon (the badge uses the icon's)
    CRect m_rcTextSrc;
    CRect m_rcIconPlace;
    int m_nType = 0;
    int m_nIconAlpha = 255;
    TStatusValue m_nStatus{this};
    int m_nFocus = 0;
    CString m_strText;
    CString m_strTips;
    TFontValue m_font;
    TStrFormat m_sf;
    std::unique_ptr<TFont> m_pFontPrev;  // what SelectFont hands back, made with its first call
    int m_bVisible = 1;
    int m_bEnable = 1;
    int m_bDirty = 0;
    UINT m_nClickTimer = 0;
    UINT m_nTipsTimer = 0;
    int m_nIconType = 0;
    int m_nTextType = 0;
    CCriticalSection m_csImage;
    // Many controls show the same pictures: one copy of each path for them all.
    platform::SharedText m_strImagePath[5];
    int m_nCtrlId = 0;
    AlignHorizontal m_alignH = AlignHorizontal::Center;
    AlignVertical m_alignV = AlignVertical::Center;
    int m_nComOrder = 0;
};

}  // namespace veneer
