#include "promodesk/pages/trade_rel.h"

#include "platform/ui/dialog_templates.h"
#include "veneer/dialog_template.h"

namespace promodesk {
namespace {

constexpr UINT kTemplate = 4046;

struct TemplateAtLoad {
    TemplateAtLoad() {
        auto t = veneer::SongDialogTemplate(WS_POPUP | WS_CLIPCHILDREN | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT,
                                            362, 318);
        t.caption = "商贸营销 信息发布";
        platform::ui::RegisterDialogTemplate(kTemplate, t);
    }
} g_templateAtLoad;

}  // namespace

T2_bsm_DlgRel::T2_bsm_DlgRel() : veneer::TDialog(kTemplate, nullptr) {}

T2_bsm_DlgRel::~T2_bsm_DlgRel() {
    if (m_hWnd) DestroyWindow();
}

void T2_bsm_DlgRel::SetNotifyWnd(HWND wnd) { notify_ = wnd; }

bool T2_bsm_DlgRel::CreateCompose() {
    tagTDLG_TYPE type{};
    type.resize = 1;
    type.move = 1;
    type.frame = 1;
    SetType(&type);
    if (!Create(kTemplate, nullptr) || !m_hWnd) return false;
    SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MkCenter(m_hWnd);
    return true;
}

}  // namespace promodesk
