// The news release window: a title, the article body in the HTML editor and the keywords,
// handed to the service with BRD_PublishNews (no media sources), which publishes the release;
// the leave-a-message form at the right. Free-standing, resizable, laid out by client size.
#pragma once

#include <memory>
#include <string>

#include "platform/afx/cedit.h"
#include "promodesk/engine/mkt_records.h"
// Before contact_page.h, which names WM_MKT_EVENT as a macro when page_ids.h has not.
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/help_tips.h"
#include "promodesk/pages/title_bar.h"
#include "promodesk/pages/wait_bound.h"
#include "promodesk/workspace/contact_page.h"
#include "promodesk/workspace/html_edit.h"
#include "promodesk/workspace/multi_text_label.h"
#include "veneer/tbutton.h"
#include "veneer/tdialog.h"
#include "veneer/tips.h"
#include "veneer/twaiting.h"

namespace promodesk {

constexpr UINT IDD_NEWS_RELEASE = 4061;
constexpr int IDC_REL_TITLE = 4001;
constexpr int IDC_REL_KEYWORDS = 4082;

// The news pages' engine callback (user data: the window, a CWnd): events of module 3 become
// WM_MKT_EVENT (wParam event, lParam value) of that window. The session-invalid value -1 passes
// only with a post's outcome (event 3), so a release never waits for good.
void CALLBACK NewsPageEventCallback(int module, int event, MKT_EVENT_VALUE value, LONG_PTR userData);

class T_DlgRel : public veneer::TDialog {
public:
    static constexpr int kWidth = 768;
    static constexpr int kHeight = 518;
    static constexpr int kButtonWidth = 43;
    static constexpr size_t kMaxBodyBytes = 20000;
    static constexpr size_t kTitleBytes = sizeof(tagBRD_INFO::title) - 1;
    static constexpr size_t kKeywordBytes = sizeof(tagBRD_INFO::keywords) - 1;

    // The validation's complaint: the text ("" when the input passes) and whether the box has the
    // window as owner.
    struct Complaint {
        std::string text;
        bool owned = false;
    };
    // The checks of a release, first failure wins: title, body text, body HTML length, keywords.
    static Complaint CheckInput(const std::string& title, const std::string& bodyHtml, const std::string& bodyText,
                                const std::string& keywords);
    // The record handed to the engine (type 1, written in the editor); fields cut at character
    // boundaries to their sizes.
    static void FillNewsRecord(tagBRD_INFO& record, const std::string& title, const std::string& bodyHtml,
                               const std::string& keywords, int32_t now);

    explicit T_DlgRel(CWnd* parent = nullptr);
    ~T_DlgRel() override;

    // The release button.
    void Submit();
    bool Submitting() const { return submitting_; }

    CEdit& TitleEdit() { return title_; }
    CEdit& KeywordEdit() { return keywords_; }
    TDlgHtmlEdit& Editor() { return editor_; }
    TDlgContact& Contact() { return contact_; }
    TTitleBar& TitleBar() { return titleBar_; }
    veneer::TCtrl& ReleaseButton() { return release_; }
    veneer::TWaiting& Waiting() { return waiting_; }
    veneer::TCtrl& HelpIcon(int i) { return helps_[i >= 0 && i < 3 ? i : 0]; }
    TDlgTips* Tips() const { return tips_.Get(); }
    // Where the re-layout put a control, in client co-ordinates (for the layout's tests).
    CRect TitleEditRect() const;
    CRect KeywordEditRect() const;
    CRect EditorRect() const;
    CRect ContactRect() const;
    CRect ReleaseRect() const { return release_.GetRect(); }
    CRect SeparatorRect() const { return separator_.GetRect(); }
    CRect KeywordHintRect() const { return keywordHint_.GetRect(); }
    // Where the keyword label's caption is drawn.
    CRect KeywordLabelRect() { return keywordLabel_.Part(1).GetRect(); }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTTips(UINT_PTR show, LONG_PTR ctrl) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;
    void OnOK() override {}
    void OnCancel() override { HideWnd(); }

    // Places the popup with `text` at (x, y) for kind 5; any other kind hides it.
    void ShowTips(int kind, int x, int y, const char* text);

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg LRESULT OnMarketingEvent(WPARAM event, LPARAM value);
    afx_msg LRESULT OnListAsked(WPARAM which, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    // What a release is known by in the services' list: its title and keywords.
    static std::string ListedText(const char* title, const char* keywords);
    bool ValidateInput();
    void EnableInputs(bool enable);
    void Post(std::unique_ptr<tagBRD_INFO> record);
    void OnCheck(TUnansweredPost::Verdict verdict);
    void Released();
    void EndSubmitting();
    void CreateControls();
    void CreateEditor();
    void CreateContact();
    void CreateTips();
    void LayoutControls(int cx, int cy);
    // A label's captions follow only new texts: they are set again where the label goes.
    static void PlaceLabel(TPlaced<TMultiTextLabel>& label, const CRect& rect, const char* caption);
    std::string EditText(CEdit& edit) const;
    CRect ChildRect(CWnd& child) const;

    CEdit title_;
    CEdit keywords_;
    TDlgHtmlEdit editor_;
    TDlgContact contact_;
    std::string bodyHtml_;
    TPlaced<TMultiTextLabel> titleLabel_;
    TPlaced<veneer::TCtrl> contentLabel_;
    TPlaced<TMultiTextLabel> keywordLabel_;
    TPlaced<veneer::TCtrl> keywordHint_;
    TPlaced<veneer::TButton> release_;
    TPlaced<veneer::TWaiting> waiting_;
    TTitleBar titleBar_;
    TPlaced<veneer::TCtrl> bands_[3];
    TPlaced<veneer::TCtrl> separator_;
    TPlaced<veneer::TButton> helps_[3];
    TPageTips tips_;
    bool submitting_ = false;
    bool registered_ = false;
    // The release in the air: its listed text and when it went.
    std::string postedText_;
    int32_t postedAt_ = 0;
    TUnansweredPost unanswered_{*this};
    // The release waiting for the services' list.
    std::unique_ptr<tagBRD_INFO> held_;
};

}  // namespace promodesk
