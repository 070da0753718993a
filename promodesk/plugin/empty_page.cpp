#include "promodesk/plugin/empty_page.h"

#include "veneer/types.h"

namespace promodesk {

TEmptyPage::TEmptyPage(UINT templateId, const char* name)
    : veneer::TDialog(templateId, nullptr), templateId_(templateId), name_(name ? name : "") {}

TEmptyPage::~TEmptyPage() {
    if (m_hWnd) DestroyWindow();
}

BOOL TEmptyPage::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetBkgnd(RGB(0xF4, 0xF8, 0xFD));
    veneer::TFont font = veneer::SongFont(12, RGB(0x1E, 0x50, 0x96), true);
    TDrawText(name_.c_str(), CRect(16, 12, 400, 40), &font);
    return TRUE;
}

void TEmptyPage::ShowPanel() {
    if (m_hWnd) ShowWindow(SW_SHOW);
}

void TEmptyPage::OnMarketingEvent(int event, MKT_EVENT_VALUE value) {
    if (!m_hWnd) return;
    ++events_;
    lastEvent_ = event;
    lastValue_ = value;
}

void DestroyChildDlg(corekit::TObject* owner, veneer::TDialog* child) {
    if (!child) return;
    if (owner) child->Unadvise(owner);
    if (child->GetSafeHwnd()) child->DestroyWindow();
}

}  // namespace promodesk
