/*
 * Lays out the check page and switches its left side between two child pages. The children report
 * through OnRequest with a number: 1 brings up the result page, 3 returns to the summary and 2 is
 * handed to the panel's own owner. The summary and data pages get their windows in OnInitDialog,
 * the result page on its first request; switching hides and shows windows and does not destroy
 * them. OnDestroy detaches the children and takes their windows down.
 */
#include "promodesk/pages/check_panel.h"

#include "platform/ui/dialog_templates.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/dialog_template.h"

namespace promodesk {
namespace {

// The child pages' templates; the panel's own (a module page of the main window) comes with
// the main window's.
struct TemplatesAtLoad {
    // One size serves all three pages because the panel sets position and size itself after
    // creating them.
    TemplatesAtLoad() {
        const auto child = veneer::SongDialogTemplate(WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT, 200, 300);
        for (UINT id : {IDD_CHECK_SUMMARY, IDD_CHECK_DATA, IDD_CHECK_RESULT})
            platform::ui::RegisterDialogTemplate(id, child);
    }
} g_templatesAtLoad;

constexpr int kSummaryWidth = 658;
constexpr int kResultWidth = 660;
constexpr int kDataWidth = 230;

}  // namespace

// The codes do not follow the index throughout: 3 gives 30004 and 4 gives 30003, so 30000 plus the
// index would swap the last two pages.
int CheckRowBuiltinCall(int index) {
    switch (index) {
        case 0: return 30000;
        case 1: return 30001;
        case 2: return 30002;
        case 3: return 30004;
        case 4: return 30003;
        default: return -1;
    }
}

BEGIN_MESSAGE_MAP(TFive_Check_DlgPnl, veneer::TDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TFive_Check_DlgPnl::TFive_Check_DlgPnl()
    : veneer::TDialog(IDD_CHECK_PANEL, nullptr),
      maker_([] { return std::make_unique<TFive_Check_DlgResult>(); }) {
    // The child pages are handed the address of this member, so it must be filled before the first
    // of them is created.
    childType_.child = 1;
}

// Destroying the window here, while the child pages still exist as members, lets OnDestroy work on
// them.
TFive_Check_DlgPnl::~TFive_Check_DlgPnl() {
    if (m_hWnd) DestroyWindow();
}

int TFive_Check_DlgPnl::ClientHeight() {
    CRect client;
    GetClientRect(&client);
    return client.Height();
}

BOOL TFive_Check_DlgPnl::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    const std::string theme = ThemeFolder();
    PaintRectangle(CRect(0, 0, kWidth, kHeight), (theme + "/gb_sub.png").c_str(), 255);
    const std::string bg = theme + "/bg.png";
    const int height = ClientHeight();
    if (!summary_.m_hWnd) {
        // Callback and type are set before Create, because Create runs the page's OnInitDialog
        // before it returns.
        summary_.Advise(this);
        summary_.SetCallback(&TFive_Check_DlgPnl::OnRequest, this);
        summary_.SetType(&childType_);
        summary_.Create(IDD_CHECK_SUMMARY, this);
        summary_.TransParent(bg.c_str());
    }
    summary_.SetWindowPos(nullptr, 2, 0, kSummaryWidth, height, SWP_NOZORDER | SWP_NOACTIVATE);
    summary_.ShowWindow(SW_SHOW);
    if (!data_.m_hWnd) {
        data_.Advise(this);
        data_.SetCallback(&TFive_Check_DlgPnl::OnRequest, this);
        data_.SetType(&childType_);
        data_.Create(IDD_CHECK_DATA, this);
    }
    // The summary covers 2 to 660, so a gap of two pixels remains; this page ends at 892, inside
    // the panel's 902.
    data_.SetWindowPos(nullptr, 662, 0, kDataWidth, height, SWP_NOZORDER | SWP_NOACTIVATE);
    data_.ShowWindow(SW_SHOW);
    return TRUE;
}

int TFive_Check_DlgPnl::ShowPage() {
    ShowWindow(SW_SHOW);
    return 1;
}

// Static, so the panel arrives as the user pointer given to SetCallback. Other request numbers are
// ignored.
void TFive_Check_DlgPnl::OnRequest(int request, WPARAM, LPARAM, void* user) {
    auto* self = static_cast<TFive_Check_DlgPnl*>(user);
    if (!self) return;
    switch (request) {
        case 1:
            self->ShowResultPage();
            break;
        case 2:
            if (self->callback_ && self->user_) self->callback_(2, 0, 0, self->user_);
            break;
        case 3:
            self->BackToSummary();
            break;
        default:
            break;
    }
}

void TFive_Check_DlgPnl::ShowResultPage() {
    if (!m_hWnd) return;
    if (summary_.m_hWnd) summary_.ShowWindow(SW_HIDE);
    // The page is made once and kept, so a later request 1 shows the same object again and skips
    // the setup below while its window exists.
    if (!result_ && maker_) result_ = maker_();
    if (!result_) return;
    if (!result_->m_hWnd) {
        result_->Advise(this);
        result_->SetCallback(&TFive_Check_DlgPnl::OnRequest, this);
        result_->SetType(&childType_);
        result_->Create(IDD_CHECK_RESULT, this);
        result_->TransParent((ThemeFolder() + "/bg.png").c_str());
    }
    result_->SetWindowPos(nullptr, 2, 0, kResultWidth, ClientHeight() - 2, SWP_NOZORDER | SWP_NOACTIVATE);
    result_->ShowWindow(SW_SHOW);
}

void TFive_Check_DlgPnl::BackToSummary() {
    // Hiding keeps the page alive, so if it made the request itself, it still exists when the call
    // returns.
    if (result_ && result_->m_hWnd) result_->ShowWindow(SW_HIDE);
    ShowSummary();
}

void TFive_Check_DlgPnl::ShowSummary() {
    if (!summary_.m_hWnd) return;
    summary_.SetWindowPos(nullptr, 2, 0, kSummaryWidth, ClientHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
    summary_.ShowWindow(SW_SHOW);
}

// Sizes can arrive before the children have windows, and result_ is null until the first request
// 1, hence the tests. Widths stay fixed; the height follows the panel.
void TFive_Check_DlgPnl::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    if (summary_.m_hWnd) summary_.SetWindowPos(nullptr, 0, 0, kSummaryWidth, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    if (result_ && result_->m_hWnd) result_->SetWindowPos(nullptr, 0, 0, 664, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    if (data_.m_hWnd) data_.SetWindowPos(nullptr, 660, 0, 240, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TFive_Check_DlgPnl::OnDestroy() {
    veneer::TDialog::OnDestroy();
    for (veneer::TDialog* page : {static_cast<veneer::TDialog*>(&summary_), static_cast<veneer::TDialog*>(&data_),
                                  static_cast<veneer::TDialog*>(result_.get())}) {
        if (!page) continue;
        // Detached first, so that a page sends the panel no notices while its window closes.
        page->Unadvise(this);
        if (page->m_hWnd) page->DestroyWindow();
    }
}

}  // namespace promodesk
