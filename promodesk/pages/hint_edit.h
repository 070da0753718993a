// A single-line edit whose text is a hint while the user has given none: the page puts the hint
// in as the edit's text, takes it out on focus and compares the text with it. A hint wider than
// the edit is drawn cut at its end with "…" while the edit has no focus, so the field never
// shows it broken off mid-sentence; the text itself stays the whole hint.
#pragma once

#include <string>

#include "platform/afx/afxwin.h"
#include "platform/afx/cedit.h"

namespace promodesk {

class THintEdit : public CEdit {
public:
    // The text that counts as the hint; "" (the start) paints as every edit does.
    void SetHint(const char* hint) { hint_ = hint ? hint : ""; }

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    bool ShowsHint();

    std::string hint_;
};

}  // namespace promodesk
