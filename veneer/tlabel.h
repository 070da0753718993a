// A caption control. Type 1 makes it a link: the caption is underlined, turns italic under the
// mouse and bold while pressed; a 500 ms check undoes an emphasis whose leave or release was
// missed.
#pragma once

#include "veneer/tctrl.h"

namespace veneer {

class TLabel : public TCtrl, public virtual corekit::TObject {
public:
    explicit TLabel(int type = 0);
    ~TLabel() override;

    // 1 link style (underlined caption), anything else plain. Returns the type.
    int SetType(int type);
    int GetLabelType() const { return m_nLabelType; }

    // Starts the emphasis check (one timer shared by the thread's labels); returns its timer id.
    int OnCreate(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMouseHover(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMouseLeave(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnLButtonUp(UINT flags, CPoint point) override;
    // Notes whether the caption is now italic: the check visits only italic labels.
    int OnSetText() override;

private:
    struct CheckTimer;
    // Adds the label to its thread's emphasis check; returns the check's timer id.
    UINT JoinChecks();
    void LeaveChecks();
    // Undoes an emphasis the cursor is no longer over.
    void CheckEmphasis();
    // Keeps the label among its thread's italic labels while its caption is italic.
    void NoteItalic();

    // Re-renders the caption with a copy of its font changed by `change`.
    template <typename Change>
    void Emphasize(Change&& change);

    int m_nLabelType = 0;
    UINT m_nEmphasisTimer = 0;  // the check's timer while the label is checked
    DWORD m_nCheckThread = 0;
};

}  // namespace veneer
