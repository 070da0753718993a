#include "promodesk/pages/news_release.h"

#include "platform/ui/dialog_templates.h"
#include "veneer/skin.h"

namespace promodesk {
namespace {

struct TemplateAtLoad {
    TemplateAtLoad() {
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_CLIPCHILDREN | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT;
        t.cx = 512;
        t.cy = 337;
        t.caption = "新闻营销 新闻发布";
        platform::ui::RegisterDialogTemplate(IDD_NEWS_RELEASE, t);
    }
} g_templateAtLoad;

}  // namespace

T_DlgRel::T_DlgRel(CWnd* parent) : veneer::TDialog(IDD_NEWS_RELEASE, parent) {}

T_DlgRel::~T_DlgRel() {
    if (m_hWnd) DestroyWindow();
}

BOOL T_DlgRel::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetBkgnd(veneer::SkinPicturePath("gb_sub.png"), 255, 0, 0);
    return TRUE;
}

}  // namespace promodesk
