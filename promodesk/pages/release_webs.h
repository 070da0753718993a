// The published-sites window of the search module: one row per page an item was published on,
// whether five search engines index it and how often, with each page's inclusion check run
// through the engine and its counts reported to the service.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "promodesk/engine/mkt_interface.h"
#include "promodesk/pages/engine_link.h"
#include "promodesk/workspace/list_ctrl.h"
#include "veneer/tbutton.h"
#include "veneer/tdialog.h"
#include "veneer/twaiting.h"

namespace promodesk {

class TDlgReleaseWebs : public veneer::TDialog {
public:
    // Search engines in the engine's record order; also the row buttons' commands.
    enum { ENGINE_BAIDU = 0, ENGINE_GOOGLE, ENGINE_SOSO, ENGINE_SOGOU, ENGINE_360, ENGINE_COUNT };
    enum { COL_MARK = 0, COL_SITE, COL_INCLUDED, COL_COUNT, COL_ENGINES };
    static constexpr int kWidth = 902;
    static constexpr int kHeight = 540;
    static constexpr size_t kTitleBytes = 1023;
    static constexpr UINT kSiteWaitMs = 500;
    static constexpr int kSiteWaits = 20;

    struct CheckRecord {
        int key = 0;
        std::string url;
        int mid = 0;
    };

    TDlgReleaseWebs();
    ~TDlgReleaseWebs() override;

    // The opener's window, told with WM_RELEASEWEBS_CLOSE when the close button is pressed.
    void SetNotifyWnd(HWND wnd) { notify_ = wnd; }
    // Makes the window hidden, top-level, centred, 902 x 540.
    bool CreateWebs();
    // Shows the published pages of item `mid` (openers pass -1 and 0 for all of them).
    void Load(int mid, int begin, int count);

    // An opener page's window in `slot`: made on first use (observed by `opener`, which is told
    // of the close button), loaded with item `mid` and shown. False when it cannot be made.
    static bool OpenIn(std::unique_ptr<TDlgReleaseWebs>& slot, veneer::TDialog& opener, int mid);
    static void CloseIn(std::unique_ptr<TDlgReleaseWebs>& slot, veneer::TDialog& opener);

    int ItemId() const { return mid_; }
    const std::string& Title() const { return title_; }
    const std::string& TitleText() const { return titleText_; }
    const std::string& CountText() const { return countText_; }
    const std::map<int, CheckRecord>& Checks() const { return checks_; }
    bool Spinning() const { return spinning_; }
    // The service listed pages whose sites the engine does not know yet: their list is awaited.
    bool WaitingForSites() const { return siteTimer_ != 0; }
    TListCtrl& List() { return list_; }
    veneer::TCtrl& HeaderEngine(int engine) { return engines_[engine >= 0 && engine < ENGINE_COUNT ? engine : 0]; }
    veneer::TCtrl& CloseButton() { return close_; }
    // The icon file of a row's site cell ("" for a blank row).
    std::string RowIcon(int row) const;

    // The browser address of engine `engine`'s web search for `query` (already encoded), under
    // the engine's configured host; "" when the engine or the query is unknown.
    static std::string SearchAddress(int engine, const std::string& query);
    // The address a published page's text names, when it is an http(s) address (the engine
    // keeps the first address text percent-encoded); "" otherwise.
    static std::string OpenableAddress(const char* text);

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;
    void OnOK() override {}
    // Esc: as the close button.
    void OnCancel() override { Close(); }

protected:
    afx_msg LRESULT OnEngineEvent(WPARAM event, LPARAM value);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // The close button's action: the opener closes the window (WM_RELEASEWEBS_CLOSE), else it hides.
    void Close();
    void Reload();
    void FillRow(const tagMKT_RESULTURL& record, int row);
    void ShowCounts(int row, const tagMKT_INCLUSION& counts);
    void OnCheckDone(int key);
    void OpenSearch(int engine, const std::string& query);
    void StartSpinner();
    void StopSpinner();
    void SetLabel(veneer::TCtrl& label, const std::string& text, int align);
    void StopSiteWait();

    TPageEngineLink link_;
    TListCtrl list_;
    HWND notify_ = nullptr;
    int mid_ = 0;
    int begin_ = -1;
    int count_ = 0;
    std::string title_;
    std::string titleText_ = "信息标题";
    std::string countText_ = "已成功发布到 0 个站点";
    // Stable addresses: each row's data points at its record's first address text.
    std::vector<tagMKT_RESULTURL> records_;
    std::vector<std::string> rowIcons_;
    std::map<int, CheckRecord> checks_;
    std::string theme_;
    std::string defaultIcon_;
    bool spinning_ = false;
    int uploadsPending_ = 0;
    // The service listed more pages than the engine shows while its site list is still
    // arriving: the records are read again a few times.
    int answered_ = 0;
    int siteWaits_ = 0;
    UINT siteTimer_ = 0;

    veneer::TCtrl titleBar_;
    veneer::TCtrl itemTitle_;
    veneer::TCtrl overall_;
    veneer::TCtrl hint_;
    veneer::TCtrl countLabel_;
    std::array<veneer::TButton, ENGINE_COUNT> engines_;
    veneer::TButton close_;
    veneer::TButton maximise_;
    veneer::TButton minimise_;
    veneer::TWaiting waiting_;
};

}  // namespace promodesk
