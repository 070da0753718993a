// The search compose page: title, description, three keywords and the HTML editor; publishing
// runs rights -> confirmation -> title check -> information id -> save -> publication with the
// progress dialog -> reset. Every step waits with the inputs disabled and the spinner running; a
// failure ends the attempt with a message and the typed data kept.
#pragma once

#include <memory>
#include <string>

#include "platform/afx/cedit.h"
#include "promodesk/engine/mkt_records.h"
#include "promodesk/pages/compose_bound.h"
#include "promodesk/pages/engine_link.h"
#include "promodesk/pages/help_tips.h"
#include "promodesk/pages/hint_edit.h"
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

#define TMSG_PRD_PUBLISHED 9220  // a compose page started a publication; wParam the information id

namespace promodesk {

class TDlgProduct : public veneer::TDialog {
public:
    enum Step { IDLE, RIGHTS, TITLE, INFOID, SAVE, PUBLISHING };
    static constexpr int kWidth = 543;
    static constexpr int kHeight = 489;
    // How long a step waits on the services before the attempt ends in words.
    static constexpr UINT kStepBoundMs = TComposeBound::kMs;

    TDlgProduct();
    ~TDlgProduct() override;

    void SetNotifyWnd(HWND wnd) { notify_ = wnd; }
    // Where the page's editor goes while it exists (slot 1 of the main window's key hook); the
    // plug-in sets it, the page library does not know the hook.
    using EditorSlotSink = void (*)(int slot, veneer::CHtmlEditCtrl2* editor);
    static void SetEditorSlotSink(EditorSlotSink sink);
    // Hands an editor to a slot through that sink (the news compose page fills slot 2 with it,
    // the trade compose page slot 3).
    static void ToEditorSlot(int slot, veneer::CHtmlEditCtrl2* editor);
    // Makes the window from its template with the desktop as parent, 543 x 489, centred.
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
    CEdit& Field(int id);
    TTitleBar& TitleBar() { return titleBar_; }
    veneer::TCtrl& HelpIcon(int i) { return helps_[i >= 0 && i < 4 ? i : 0]; }
    veneer::TCtrl& PublishButton() { return publish_; }
    TMultiTextLabel& Label(int i) { return labels_[i >= 0 && i < 4 ? i : 0]; }
    veneer::TCtrl& Note() { return note_; }
    // Whether the title (4001) or description (4051) edit holds the user's own text: black, else
    // the hint's grey.
    bool HoldsUserText(int id) const { return id == 4001 ? titleUser_ : id == 4051 ? descUser_ : true; }
    static constexpr COLORREF kHintColour = RGB(197, 196, 196);

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    // The help icons' tips in the page's popup; the icons stay hidden, so only a caller shows it.
    int OnTTips(UINT_PTR show, LONG_PTR ctrl) override;
    TDlgTips* Tips() const { return tips_.Get(); }
    void OnOK() override {}
    void OnCancel() override { ShowWindow(SW_HIDE); }

protected:
    afx_msg LRESULT OnEngineEvent(WPARAM event, LPARAM value);
    afx_msg LRESULT OnProgressNotify(WPARAM which, LPARAM how);
    afx_msg void OnDestroy();
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg void OnSetFocus(CWnd* oldWnd);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnTitleFocus();
    afx_msg void OnTitleBlur();
    afx_msg void OnTitleChange();
    afx_msg void OnDescriptionFocus();
    afx_msg void OnDescriptionBlur();
    afx_msg void OnDescriptionChange();
    DECLARE_MESSAGE_MAP()

private:
    std::string Text(int id);
    ProductFields ReadFields();
    void EnableInputs(bool enable);
    // Ends the attempt: the message, then the inputs back with the data kept.
    void Fail(const std::string& message, int type = 0);
    void OnRights(MKT_EVENT_VALUE value);
    void OnTitleChecked(MKT_EVENT_VALUE value);
    void OnInfoId(int id, int64_t time);
    void OnSaved(MKT_EVENT_VALUE value);
    void CloseProgress();
    // The step the services left unanswered for the bound ends the attempt in words.
    void OnBoundPassed();
    void ResetForm();
    void Relayout(int cx, int cy);
    void SetNoteText();
    void HintFocus(int id, bool& user, const char* hint);
    void HintBlur(int id, const char* hint);
    void HintChange(int id, bool& user, const char* hint);

    TPageEngineLink link_;
    TInfoIdRequest idRequest_;
    TDlgHtmlEdit editor_;
    THintEdit edits_[5];  // title and description show their hints; the keywords none
    TPlaced<veneer::TButton> publish_;
    TPlaced<veneer::TWaiting> spinner_;
    TTitleBar titleBar_;
    TPlaced<TMultiTextLabel> labels_[4];
    TPlaced<veneer::TCtrl> note_;
    TPlaced<veneer::TButton> helps_[4];
    TPlaced<veneer::TCtrl> bands_[3];
    TPageTips tips_;
    TUpFilePanel upfiles_;
    bool titleUser_ = false;
    bool descUser_ = false;
    bool opening_ = true;  // shown next, the page puts the keyboard in its title
    std::unique_ptr<TDlgProgress> progress_;
    bool progressHidden_ = false;  // hidden with the marketing window
    std::unique_ptr<tagPRD_INFO> record_;
    std::string bodyHtml_;
    HWND notify_ = nullptr;
    Step step_ = IDLE;
    // Runs while a step waits on the services (the confirmation box in between is the user's
    // time, not the services'); it keeps the save left unanswered.
    TComposeBound bound_;
    bool inputsEnabled_ = true;
};

}  // namespace promodesk
