// The trade compose page: title, kind (supply, purchase, cooperation), a two-level industry class
// from the IM network's class tree, keywords and the HTML editor. Publishing runs rights ->
// confirmation -> information id ("&module=2") -> save -> publication with the progress dialog ->
// partial reset (kind and class kept). Every step waits with the inputs disabled and the spinner
// running, for the services at most the search page's bound; a failure ends the attempt with a
// message and the typed data kept.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/afx/cedit.h"
#include "platform/afx/clists.h"
#include "promodesk/engine/mkt_records.h"
#include "promodesk/pages/compose_bound.h"
#include "promodesk/pages/engine_link.h"
#include "promodesk/pages/info_id.h"
#include "promodesk/pages/product_rules.h"
#include "promodesk/pages/progress.h"
#include "promodesk/pages/title_bar.h"
#include "promodesk/workspace/html_edit.h"
#include "promodesk/workspace/multi_text_label.h"
#include "promodesk/workspace/upfile_list.h"
#include "veneer/tbutton.h"
#include "veneer/tdialog.h"
#include "veneer/twaiting.h"

namespace promodesk {

constexpr UINT IDD_BSM_REL = 4046;  // the trade compose page

// The entries of one industry-class list: the names as shown and the class tree's group ids
// behind them, in list order; `selected` -1 when none.
struct TradeClassEntries {
    std::vector<std::string> names;
    std::vector<int> ids;
    int selected = -1;
};

// The classes under `parent` (0: the top level) from the IM network, in ascending id order:
// empty names skipped, each name cut at its first "#". The entry of `wanted` is selected; when it
// is absent and `firstWhenAbsent`, the first entry.
TradeClassEntries ReadTradeClasses(int parent, int wanted, bool firstWhenAbsent);

struct TradeFields {
    std::string title;
    std::string keywords;
    std::string bodyHtml;
    std::string bodyText;
};

// The message of the first failed rule, "" when all pass. Text equal to the editor's clear page
// (`clearText`) counts as no content.
std::string ValidateTrade(const TradeFields& fields, const std::string& clearText, const SensitiveFinder& find);
// The record's keywords: dashes replaced, cut at 1,023 bytes at a character boundary.
std::string RecordTradeKeywords(const std::string& typed);
// The record's picture list: one pic element per picture, attribute text escaped.
std::string RecordPictures(const std::vector<tagMKT_PIC>& pics);
// The plain text of the program folder's clear.html (code page 936), "" without one.
std::string ClearPageText();

class T2_bsm_DlgRel : public veneer::TDialog {
public:
    enum Step { IDLE, RIGHTS, INFOID, SAVE, PUBLISHING };
    static constexpr int kWidth = 543, kHeight = 489;
    // How long a step waits on the services before the attempt ends in words.
    static constexpr UINT kStepBoundMs = TComposeBound::kMs;
    // Defined out of line: a class-scope constexpr array is a unique symbol, and a module
    // holding one can never be unloaded (its templates would outlive it).
    static const int kKindIds[3];    // 4042, 4043, 4024: types 1, 0, 2
    static const int kKindTypes[3];

    T2_bsm_DlgRel();
    ~T2_bsm_DlgRel() override;

    // Gets WM_MKT_SHOWRESULTS (2028) when the user chooses "立即查看".
    void SetNotifyWnd(HWND wnd) { notify_ = wnd; }
    // Template 4046 with the desktop as parent, 543 x 489, centred.
    bool CreateCompose();

    // The publish button.
    void Publish();
    Step CurrentStep() const { return step_; }
    bool InputsEnabled() const { return inputsEnabled_; }
    const tagPRD_INFO& Record() const { return *record_; }
    TDlgProgress* Progress() const { return progress_.get(); }
    // The marketing window this page belongs to was hidden (closed) or shown again: the
    // progress dialog of an ended publication closes with it, a running one hides and returns.
    void FollowMarketingWindow(bool shown);
    TDlgHtmlEdit& Editor() { return editor_; }
    CEdit& Title() { return title_; }
    CEdit& Keywords() { return keywords_; }
    CComboBox& FirstClasses() { return first_; }
    CComboBox& SecondClasses() { return second_; }
    const std::vector<int>& FirstIds() const { return firstIds_; }
    const std::vector<int>& SecondIds() const { return secondIds_; }
    // The type of the checked kind radio button (1 supply, 0 purchase, 2 cooperation).
    int Kind() const;
    // The class id of the chosen second-level class, 0 without one.
    int ChosenClassId() const;
    TTitleBar& TitleBar() { return titleBar_; }
    veneer::TCtrl& PublishButton() { return publish_; }
    veneer::TCtrl& HelpIcon(int i) { return helps_[i >= 0 && i < 3 ? i : 0]; }
    TMultiTextLabel& Label(int i) { return labels_[i >= 0 && i < 4 ? i : 0]; }
    veneer::TCtrl& KindCaption(int i) { return kindCaptions_[i >= 0 && i < 3 ? i : 0]; }

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void OnOK() override {}
    void OnCancel() override { ShowWindow(SW_HIDE); }

protected:
    afx_msg LRESULT OnEngineEvent(WPARAM event, LPARAM value);
    afx_msg LRESULT OnProgressNotify(WPARAM which, LPARAM how);
    afx_msg void OnFirstClassChange();
    afx_msg void OnDestroy();
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    DECLARE_MESSAGE_MAP()

private:
    static std::string Text(CEdit& edit);
    TradeFields ReadFields();
    void FillClasses();
    void FillSecond(const TradeClassEntries& entries);
    void EnableInputs(bool enable);
    void Fail(const std::string& message);
    void OnRights(MKT_EVENT_VALUE value);
    void OnInfoId(int id, int64_t time);
    void OnSaved(MKT_EVENT_VALUE value);
    // The step the services left unanswered for the bound ends the attempt in words.
    void OnBoundPassed();
    void CloseProgress();
    void ResetForm();
    void Relayout(int cx, int cy);

    TPageEngineLink link_;
    TInfoIdRequest idRequest_;
    // The ground under the kind buttons, in which they draw their background: a hollow brush
    // left them on no ground at all (black around the mark).
    CBrush kindGround_;
    COLORREF kindGroundColour_ = CLR_INVALID;
    TDlgHtmlEdit editor_;
    CEdit title_;
    CEdit keywords_;
    CComboBox first_;
    CComboBox second_;
    std::vector<int> firstIds_;
    std::vector<int> secondIds_;
    TPlaced<veneer::TButton> publish_;
    TPlaced<veneer::TWaiting> spinner_;
    TTitleBar titleBar_;
    TPlaced<TMultiTextLabel> labels_[4];
    TPlaced<veneer::TCtrl> kindCaptions_[3];
    TPlaced<veneer::TCtrl> note_;
    TPlaced<veneer::TButton> helps_[3];
    TPlaced<veneer::TCtrl> bands_[3];
    TUpFilePanel upfiles_;
    std::unique_ptr<TDlgProgress> progress_;
    bool progressHidden_ = false;  // hidden with the marketing window
    std::unique_ptr<tagPRD_INFO> record_;
    std::string bodyHtml_;
    std::string clearText_;
    HWND notify_ = nullptr;
    Step step_ = IDLE;
    // Runs while a step waits on the services (the confirmation box in between is the user's
    // time, not the services'); it keeps the save left unanswered.
    TComposeBound bound_;
    bool inputsEnabled_ = true;
};

}  // namespace promodesk
