#include "promodesk/pages/web_check.h"

#include "platform/ui/dialog_templates.h"
#include "promodesk/pages/page_ids.h"
#include "veneer/dialog_template.h"

namespace promodesk {
namespace {

struct TemplateAtLoad {
    TemplateAtLoad() {
        platform::ui::RegisterDialogTemplate(
            IDD_WEB_CHECK, veneer::SongDialogTemplate(WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT, 200, 300));
    }
} g_templateAtLoad;

}  // namespace

BEGIN_MESSAGE_MAP(TFive_Check_DlgWebCheck, veneer::TDialog)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TFive_Check_DlgWebCheck::TFive_Check_DlgWebCheck() : veneer::TDialog(IDD_WEB_CHECK, nullptr) {}

TFive_Check_DlgWebCheck::~TFive_Check_DlgWebCheck() {
    if (m_hWnd) DestroyWindow();
}

void TFive_Check_DlgWebCheck::SetCallback(WebCheckCallback callback, void* user) {
    if (!user) return;
    callback_ = callback;
    user_ = user;
}

BOOL TFive_Check_DlgWebCheck::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    return TRUE;
}

int TFive_Check_DlgWebCheck::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

void TFive_Check_DlgWebCheck::OnDestroy() { veneer::TDialog::OnDestroy(); }

}  // namespace promodesk
