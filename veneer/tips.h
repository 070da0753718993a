// The tips window dialogs show for a control's tips text: a yellow tool window sized to the
// text. The dialog that owns it positions and shows it after SetTips; wherever it is put, it
// keeps itself inside the work area.
#pragma once

#include <memory>

#include "corekit/tobject.h"
#include "platform/base/geometry.h"
#include "veneer/draw.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/types.h"

class TDlgTips : public veneer::TDialog, public virtual corekit::TObject {
    DECLARE_DYNAMIC(TDlgTips)
public:
    explicit TDlgTips(CWnd* parent = nullptr);
    ~TDlgTips() override;

    BOOL OnInitDialog() override;
    // Sizes the window to the text (15 pixels a line, at least 28) and shows it in a new tip
    // control; 1.
    int SetTips(const char* text);
    // Makes the tip control (once per text) on this dialog with the tips font and format.
    veneer::TCtrl* CreateTips(CRect rect, const char* text);
    int EraseTips();

    std::unique_ptr<veneer::TCtrl> m_pTip;
    veneer::TFont m_tFont;
    veneer::TStrFormat m_tFormat{4100, 0, 3};

    // Makes the window as every skinned window shows its tips: round, framed, in the skin
    // `theme`, with its 4-pixel band and the tips shadow, on `owner` (none for a free window),
    // hidden. False when it could not be made.
    bool CreateThemed(const char* theme, CWnd* owner);

protected:
    afx_msg void OnPaint();
    afx_msg void OnWindowPosChanging(WINDOWPOS* pos);
    DECLARE_MESSAGE_MAP()
};
