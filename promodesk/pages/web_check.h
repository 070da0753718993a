// The website diagnosis display: runs the engine's item-by-item diagnosis of one site, writes
// each finding into its row of three blocks and ends with the grade, its face and advice.
// The start page lays it over its client area and destroys it when the user goes back.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "promodesk/engine/mkt_interface.h"
#include "promodesk/engine/mkt_records.h"
#include "promodesk/pages/seo_guide.h"
#include "promodesk/workspace/multi_text_label.h"
#include "veneer/tbutton.h"
#include "veneer/tdialog.h"
#include "veneer/tprogress.h"
#include "veneer/twaiting.h"

namespace promodesk {

// The back callback: (request 4, 0, 0, user data); the result is the owner's.
using WebCheckCallback = int (*)(int request, int unused1, int unused2, void* user);

// The value rows of the three blocks, in block order.
enum WebCheckRow : int {
    WCR_WORLD_RANK, WCR_DOMAIN_AGE, WCR_SITE_IP, WCR_ICP, WCR_COMPANY_CATEGORY, WCR_RECORD_NUMBER,
    WCR_SITE_NAME, WCR_SITE_ADDRESS, WCR_AUDIT_TIME,
    WCR_PAGERANK, WCR_BAIDU_WEIGHT, WCR_BAIDU_TRAFFIC, WCR_BAIDU_INCLUSION, WCR_BAIDU_RANK,
    WCR_BAIDU_SNAPSHOT, WCR_BAIDU_BACKLINKS, WCR_EXTERNAL_LINKS,
    WCR_KEYWORD_DENSITY, WCR_META, WCR_SITEMAP, WCR_ROBOTS, WCR_OUTBOUND_LINKS, WCR_INTERNAL_LINKS,
    WCR_STATUS_CODE,
    WCR_COUNT
};

// What one row shows: caption, value and third part; `width` is the value's fixed width of a
// row laid out from the left (-1: the plain layout).
struct TWebCheckRowText {
    int row = -1;
    std::string caption;
    std::string value;
    std::string unit;
    int width = -1;
    bool operator==(const TWebCheckRowText&) const = default;
};

// The status line an item writes; null for an item the page does not know.
const char* WebCheckItemStatus(int seoid);
// The rows an item writes, in order (none for items 1 and 21, a domain age given as a text,
// or an ICP text that is not an XML document).
std::vector<TWebCheckRowText> WebCheckItemRows(const MKT_SEODATA& item);
// The ICP company name as its row shows it: longer than 16 bytes, broken by "\r\n" at the last
// character boundary within the first 16 bytes.
std::string WebCheckCompanyText(const std::string& company);
// The face picture and the advice of a grade.
const char* WebCheckGradeFace(int grade);
const char* WebCheckGradeAdvice(int grade);
// The company-data page for the session on the service's web host, the origin of
// `website` (url_lumora_website); empty unless that is an http(s) address.
std::string WebCheckCompanyPage(const std::string& website, const std::string& session);
// The scheme, host and port of an http(s) address ("http://svc:8080" of "http://svc:8080/x"),
// empty for anything else: the service's web host, under which its pages are opened.
std::string WebAddressOrigin(const std::string& address);

class TFive_Check_DlgWebCheck : public veneer::TDialog {
public:
    static constexpr int kWidth = 902;
    static constexpr int kHeight = 602;
    // No item for this long ends a run as failed (setting webcheck_item_timeout, seconds).
    static constexpr int kDefaultItemTimeoutMs = 90000;

    TFive_Check_DlgWebCheck();
    ~TFive_Check_DlgWebCheck() override;

    // Stores both, only when the user data is not null.
    void SetCallback(WebCheckCallback callback, void* user);

    // Starts a diagnosis of the site in the property `sitename` (the box for an empty one).
    void StartDiagnosis();
    // The engine's callback: module-5 events posted to the page, an item's record copied first.
    static void CALLBACK OnEngineEvent(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user);

    // What the page shows, for whoever looks.
    bool Running() const { return running_; }
    int Grade() const { return grade_; }
    const std::string& StatusText() const { return status_; }
    const std::string& GradeText() const { return gradeText_; }
    const std::string& AdviceText() const { return advice_; }
    const std::string& FacePicture() const { return face_; }
    const std::string& MainButtonStem() const { return mainStem_; }
    const TWebCheckRowText& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
    int Progress() const { return progress_.GetPos(); }
    bool ProgressShown() const { return progressShown_; }
    void SetItemTimeout(int ms) { timeoutMs_ = ms; }

    veneer::TCtrl& MainButton() { return main_; }
    veneer::TCtrl& BackButton() { return back_; }
    veneer::TCtrl& SeoServiceButton() { return seoService_; }
    veneer::TCtrl& SeoPageButton() { return seoPage_; }
    veneer::TCtrl& CommentButton() { return comment_; }
    TDlgSeoGuide& SeoForm() { return seoForm_; }

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg LRESULT OnMktEvent(WPARAM event, LPARAM value);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void CreateControls();
    void OnItem(const MKT_SEODATA& item);
    void OnDiagnosisStopped();
    void Complete();
    void EndRun(const char* status);
    void Fail();
    void ArmTimeout();
    void KillTimeout();
    void SetMainButton(const char* stem);
    void SetStatus(const std::string& text);
    void WriteRow(const TWebCheckRowText& text);
    void ShowGrade();
    void OpenCompanyPage();
    void OpenSeoForm();
    void RemoveEngineCallback();

    WebCheckCallback callback_ = nullptr;
    void* user_ = nullptr;

    // Shared with the engine's threads: the window to post to and the copied item records.
    std::mutex queueLock_;
    HWND target_ = nullptr;
    std::deque<MKT_SEODATA> items_;
    bool registered_ = false;

    bool running_ = false;
    std::bitset<32> seen_;  // items of the current run
    int grade_ = 0;
    bool failStop_ = false;  // the next stop event is the page's own, after a failure
    UINT timeoutTimer_ = 0;
    int timeoutMs_ = kDefaultItemTimeoutMs;

    std::string status_ = "开始诊断";
    std::string gradeText_ = "-";
    std::string advice_ = "-";
    std::string face_ = "smile_ico.png";
    std::string mainStem_;
    bool progressShown_ = false;
    std::array<TWebCheckRowText, WCR_COUNT> rows_;

    veneer::TCtrl header_;
    veneer::TCtrl body_;
    veneer::TWaiting waiting_;
    veneer::TProgress progress_;
    veneer::TCtrl main_;
    veneer::TCtrl statusLine_;
    veneer::TCtrl seoService_;
    veneer::TCtrl seoPage_;
    veneer::TCtrl comment_;
    veneer::TCtrl back_;
    veneer::TCtrl faceCtrl_;
    veneer::TCtrl indexCaption_;
    veneer::TCtrl gradeCtrl_;
    veneer::TCtrl adviceCtrl_;
    veneer::TCtrl blocks_[3];
    veneer::TCtrl headings_[3];
    TMultiTextLabel labels_[WCR_COUNT];
    TDlgSeoGuide seoForm_;
};

}  // namespace promodesk
