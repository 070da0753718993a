// The account data column of the marketing-index check page: who is signed in, points, package,
// level as up to five stars, how much each marketing module published, the last check and the
// way to the website diagnosis. The last check is asked again every ten minutes.
#pragma once

#include <array>
#include <string>

#include "promodesk/engine/mkt_interface.h"
#include "promodesk/pages/check_summary.h"
#include "promodesk/pages/engine_link.h"
#include "promodesk/workspace/multi_text_label.h"
#include "veneer/tbutton.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace promodesk {

// Five stars for an account level.
class TStarMarkCtrl : public veneer::TCtrl {
public:
    static constexpr int kStars = 5;

    TStarMarkCtrl();
    ~TStarMarkCtrl() override;

    int OnCreate(UINT_PTR wParam, LONG_PTR lParam) override;
    // Levels 1 to 4 mark that many stars, 5 and 0 all five; the others un-mark. A level below 0
    // or above 5 changes nothing.
    void SetLevel(int level);
    int Level() const { return level_; }
    bool Marked(int star) const { return star >= 0 && star < kStars && marked_[star]; }
    veneer::TCtrl& Star(int star) { return stars_[star]; }

private:
    void ShowStar(int star, bool marked);

    std::array<veneer::TCtrl, kStars> stars_;
    std::array<bool, kStars> marked_{};
    int level_ = 0;
};

class TFive_Check_DlgData : public veneer::TDialog {
public:
    static constexpr UINT kRefreshMs = 600000;
    // The count rows, by module.
    enum { ROW_SEARCH = 0, ROW_TRADE, ROW_SOCIAL, ROW_NEWS, ROW_APPS, ROW_COUNT };
    // The window message of each module's events (modules 0 to 5).
    // 2026 to 2030, then 2025; out of line, as a unique symbol would pin the module in memory.
    static const UINT kModuleMessages[6];

    TFive_Check_DlgData();
    ~TFive_Check_DlgData() override;

    // Stores both when the user data is not null.
    void SetCallback(CheckPageCallback callback, void* user);

    // What the page shows now ("-" until an answer came).
    const std::string& UserName() const { return name_; }
    const std::string& Points() const { return points_; }
    const std::string& Package() const { return package_; }
    const std::string& Count(int row) const { return counts_[row >= 0 && row < ROW_COUNT ? row : 0]; }
    const std::string& LastCheckTime() const { return lastTime_; }
    TMultiTextLabel& TimeRow() { return timeRow_; }
    const std::string& LastCheckScore() const { return lastScore_; }
    TStarMarkCtrl& Stars() { return stars_; }
    veneer::TCtrl& WebCheckButton() { return webCheck_; }
    UINT RefreshTimer() const { return timer_; }

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void OnModuleEvent(int module, int event);
    void ShowScore();
    void ShowCheckResult();
    void ShowCount(int module);
    void StopRefresh();

    std::array<TPageEngineLink, 6> links_;
    CheckPageCallback callback_ = nullptr;
    void* user_ = nullptr;
    UINT timer_ = 0;
    veneer::TCtrl leftLine_;
    veneer::TCtrl nameCtrl_;
    veneer::TCtrl pointsCtrl_;
    veneer::TCtrl packageCtrl_;
    veneer::TCtrl levelCaption_;
    TStarMarkCtrl stars_;
    std::array<veneer::TCtrl, 3> lines_;
    std::array<TMultiTextLabel, ROW_COUNT> countRows_;
    TMultiTextLabel timeRow_;
    TMultiTextLabel scoreRow_;
    TMultiTextLabel question_;
    veneer::TButton webCheck_;
    std::string name_ = "-";
    std::string points_ = "-";
    std::string package_ = "-";
    std::array<std::string, ROW_COUNT> counts_;
    std::string lastTime_ = "-";
    std::string lastScore_;
};

}  // namespace promodesk
