// The trade start page: page 1 of the main marketing window. Three picture buttons open the
// trade compose page, the trade result list and the platform management window, over the
// module's totals.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "promodesk/pages/engine_link.h"
#include "promodesk/pages/trade_rel.h"
#include "promodesk/pages/trade_result.h"
#include "promodesk/workspace/multi_text_label.h"
#include "veneer/tbutton.h"
#include "veneer/tdialog.h"

namespace promodesk {

// What the start page does with the platform management window (template 4055): the seam a
// test fakes.
class TPlatformWindow {
public:
    static constexpr int kWidth = 902;
    static constexpr int kHeight = 602;
    virtual ~TPlatformWindow() = default;
    virtual bool HasWindow() const = 0;
    // Makes the window (movable, framed, the desktop as parent); false when it failed.
    virtual bool Create() = 0;
    // Sizes it to 902 x 602, centres and shows it.
    virtual void Show() = 0;
    virtual BOOL PreTranslateMessage(MSG* msg) = 0;
    virtual void Destroy() = 0;
};

// The platform management window (`T2_Mgr_Child`).
std::unique_ptr<TPlatformWindow> MakePlatformWindow();

class T2_bsm_DlgStartup : public veneer::TDialog {
public:
    T2_bsm_DlgStartup();
    ~T2_bsm_DlgStartup() override;

    // Replaces the platform management window (before it is opened).
    void SetPlatformWindow(std::unique_ptr<TPlatformWindow> window);
    TPlatformWindow& PlatformWindow() { return *platform_; }

    // The number parts of the three labels ("-" until the totals arrive).
    const std::string& Figure(int i) const { return figures_[static_cast<size_t>(i >= 0 && i < 3 ? i : 0)]; }

    veneer::TCtrl& ComposeButton() { return compose_; }
    veneer::TCtrl& ResultsButton() { return results_; }
    veneer::TCtrl& PlatformButton() { return platformButton_; }
    T2_bsm_DlgRel& Compose() { return rel_; }
    T2_Reuslt_Check& Results() { return result_; }

    void OpenCompose();
    void OpenResults();
    void OpenPlatform();

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg LRESULT OnEngineEvent(WPARAM event, LPARAM value);
    afx_msg LRESULT OnShowResults(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void RequestFigures();
    void ShowSummary();
    void ShowFigures();

    TPageEngineLink link_;
    T2_bsm_DlgRel rel_;
    T2_Reuslt_Check result_;
    std::unique_ptr<TPlatformWindow> platform_;
    veneer::TButton compose_;
    veneer::TButton results_;
    veneer::TButton platformButton_;
    TMultiTextLabel published_;
    TMultiTextLabel composeText_;
    TMultiTextLabel success_;
    TMultiTextLabel sites_;
    TMultiTextLabel platformText_;
    std::array<std::string, 3> figures_;
};

}  // namespace promodesk
