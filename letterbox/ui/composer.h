// The HTML mail composer (6001) and the send progress window (6007). The composer checks and
// saves the mail and tells its observer (the manager) what it did; the manager runs a mailing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/tobject.h"
#include "letterbox/mail_records.h"
#include "letterbox/ui/hyperlink.h"
#include "corekit/wait_bound.h"
#include "letterbox/ui/window_kit.h"
#include "platform/afx/afxctrls.h"
#include "platform/afx/afxwin.h"
#include "platform/controls/edit.h"
#include "platform/controls/static.h"
#include "veneer/htmleditctrl2.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace letterbox {

// What the composer reads from and writes to its editor; the HTML editor by default, a test's
// stand-in otherwise.
class TMailBody {
public:
    virtual ~TMailBody() = default;
    virtual std::string Text() = 0;  // the body's text
    virtual std::string Html() = 0;  // the body's HTML
    virtual void SetHtml(const std::string& html) = 0;
};

class TDlgNewMail : public veneer::TDialog, public virtual corekit::TObject {
public:
    static constexpr int kMinWidth = 600;
    static constexpr int kMinHeight = 450;

    TDlgNewMail();
    ~TDlgNewMail() override;

    // 0 starts a new mail: whatever mail the composer held before (saved, sent or opened) is no
    // longer the one its saves change. 1: the mail LoadMail hands over.
    void SetEditMode(int mode);
    int EditMode() const { return mail_.opened ? 1 : 0; }
    // Where the mail this composer holds stands; every road (save, send, 新建, an opening, each
    // close and each end of the session) is a change of it.
    enum class MailStage {
        kNone,     // nothing typed
        kTyped,    // typed, and the server does not hold it as it stands
        kSaved,    // the server holds it as it stands (saved, or opened and unchanged)
        kSending,  // its send was asked for and its mailing has not ended
        kSent,     // it went out as it stands
        kClosing,  // a close waits for its draft to be stored
    };
    MailStage Stage();
    // 新建 over this composer: a mail not yet decided (typed and not stored as it stands, going
    // out, or a close waiting for it) stays as it is, the same mail, and false is answered;
    // otherwise (nothing typed, stored as it stands, or sent) the composer starts a new, empty
    // mail.
    bool StartNewMail();
    // The send asked for ended without the mail going out (failed, or given up): 发送 works again.
    void SendEnded();
    void SetRecipients(const MAIL_GROUP* group);
    void LoadMail(const MAIL_MSG* mail);
    // A draft or a sent mail opened from the manager's lists (edit mode 1). What is typed and not
    // stored would be replaced: it meets the close's decision first, and the mail shows once that
    // goes on (at once, or once the typed mail's draft is stored or kept on disk); refused, the
    // composer stays as it is. What shows then is held as stored: the server has it as it stands.
    void OpenMail(const MAIL_MSG& mail);
    const MAIL_GROUP& Recipients() const { return recipients_; }
    // Checks the mail and asks the client to save it; 1 when the request was made, else 0.
    int SaveMail();
    // The composer's own close (退出, ×, Esc, the window manager's close): the same decision as
    // the program's end. The composer goes at once when nothing typed is left unstored, when the
    // user declines the draft (取消), or once the typed mail is stored: on the server (its save
    // answered), or on disk for the account's next sign-in (no recipients, the server refused or
    // did not answer); when neither takes it, only after the user agreed to lose it.
    void Exit();
    // The program is to end (WM_QUERYENDSESSION, wParam the window that closes it): the same
    // question as Exit. Cancelled, the program stays; OK saves, and the end goes on once the
    // server holds the draft or the disk keeps the mail. TRUE only when nothing is left unsaved
    // (or the user chose to lose it). Whenever it answers FALSE the closing window later hears
    // WM_ENDSESSION: TRUE, the end goes on; FALSE, it was refused.
    BOOL MayEndProgram(HWND closing);
    // The manager hands over each mail the server stored; one that this composer asked for is what
    // the composer now holds as saved.
    void OnMailStored(const MAIL_MSG& stored);
    // A save this composer asked for was refused or failed. A quit that waited for it still ends
    // the session when the typed mail could be kept on disk for the next sign-in; otherwise the
    // user is told and chooses: the program stays with the mail open, or the mail is given up.
    void OnMailNotStored();
    // The mail went out: its mailing made a task of it. What stays in the composer is a new mail
    // again, and a save or send of it stores a new copy, never a change to the mail sent. Until
    // then a save of the same mail, asked again after an answer that did not come, is the same.
    void MailWentOut();
    // True while a close (the program's end or the composer's own) waits for its draft to be
    // stored; the composer then tells the user itself what became of the mail.
    bool ClosingWhenStored() const { return static_cast<bool>(mail_.closer); }
    // The typed mail written to the account's kept mails (kept_mail.h), under the key its saves
    // use, so that the next sign-in's store and a save that reached the server make one draft;
    // true when it is on disk.
    bool KeepTyped();
    // The file KeepTyped wrote while it still holds what is typed; empty otherwise.
    const std::string& KeptPath() const { return mail_.keptPath; }
    // How long a close waits for its draft to be stored before it is given up.
    static constexpr UINT kQuitSaveBoundMs = corekit::kServiceBoundMs;
    void Relayout();
    // Something typed that the server does not hold as it stands.
    bool Unsaved();
    void SetMaximizeImages(int which);
    int MaximizeStem() const { return maximizeStem_; }
    int Initialised() const { return initialised_; }

    // Asked before a save request goes out (send or plain save, the group); false stops it.
    using IntentHandler = std::function<bool(bool send, int group)>;
    void SetIntentHandler(IntentHandler handler) { intent_ = std::move(handler); }
    // The editor the composer reads; null restores the HTML editor.
    void SetBodyForTest(TMailBody* body) { testBody_ = body; }
    veneer::CHtmlEditCtrl2& Editor() { return editor_; }
    CRect EditorRect();

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;
    void DoDataExchange(CDataExchange* dx) override;

    // The skinned controls the manager's tests click.
    TSkinCtrl& SaveButton() { return save_; }
    TSkinCtrl& SendButton() { return send_; }
    TSkinCtrl& ExitButton() { return exit_; }
    TSkinCtrl& CloseButton() { return close_; }
    TSkinCtrl& MaximizeButton() { return maximize_; }
    TSkinCtrl& RecipientsLabel() { return recipientsLabel_; }

protected:
    // Esc and the window manager's close (WM_CLOSE is the cancel command) are the composer's
    // close; Enter in a box is nothing: the framework's answers hid the window, mail and all.
    void OnCancel() override;
    void OnOK() override;
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnDestroy();
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg LRESULT OnQueryEndSession(WPARAM wParam, LPARAM lParam);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg void OnBold();
    afx_msg void OnItalic();
    afx_msg void OnUnderline();
    afx_msg void OnFont();
    afx_msg void OnSaveCommand();
    afx_msg void OnSendCommand();
    afx_msg void OnExitCommand();
    afx_msg void OnPickCommand();
    DECLARE_MESSAGE_MAP()

private:
    TMailBody& Body();
    void CreateSkinControls();
    bool Save(bool send);  // true when the request was made
    // 保存 or 发送 pressed.
    void Pressed(bool send);
    // With `announce`, the intent handler hears of the save (or send) before the request.
    int SaveMail(bool announce, bool send);

    // A mail as the composer hands it to the server: title and content with the "&" marker.
    struct SavedForm {
        std::string title, content;
        int group = 0;
        bool operator==(const SavedForm&) const = default;
    };
    SavedForm Typed();
    // Why the typed mail cannot be saved as it stands (the words the user is told), or null.
    const char* Refusal(const SavedForm& form);

    class EditorBody;
    std::unique_ptr<EditorBody> editorBody_;
    TMailBody* testBody_ = nullptr;
    IntentHandler intent_;
    int initialised_ = 0;
    // What waits for the typed mail to be stored before it goes: the program's end (the window
    // that asked, answered with WM_ENDSESSION) or the composer's own close. Only that close's own
    // save (`closeForm`) lets it go on, and only within kQuitSaveBoundMs.
    // `opens`: not a close but a mail to open over what is typed (OpenMail).
    struct Closer {
        HWND endWindow = nullptr;
        bool own = false;
        std::shared_ptr<const MAIL_MSG> opens;
        bool sessionEnds = false;  // the program's end (or a sign-in again), with or without endWindow
        explicit operator bool() const { return endWindow != nullptr || own || opens || sessionEnds; }
    };
    struct Requested {
        SavedForm form;
        int mail = 0;  // the mail's number when it was asked
    };
    // The mail this composer holds, in one place: which mail it is, what the server and the disk
    // hold of it, whether it is going out, and the close that waits for it. Another mail is
    // another value of it (StartAnotherMail), never a few of its fields changed.
    struct HeldMail {
        // Which mail: saves asked for an earlier one (before 新建 or a draft was opened) answer for
        // that mail, never for this one.
        int number = 0;
        bool opened = false;  // a draft or a sent mail opened from the lists (edit mode 1)
        MAIL_MSG loaded{};
        // The draft the server stored for a new mail: later saves update it, not a copy each.
        int eid = 0;
        int created = 0;
        // The key of the last save of a new mail, and what it saved.
        std::string key;
        SavedForm keyForm;
        std::vector<Requested> requested;  // saves asked for whose result has not come
        std::optional<SavedForm> stored;   // the last of them the server stored
        // What KeepTyped wrote, until the server stores it or the user drops it.
        std::optional<SavedForm> kept;
        std::string keptPath;
        // Neither the server nor the disk took it, and the user chose to lose it as it stands.
        std::optional<SavedForm> lost;
        std::optional<SavedForm> sending;  // its send asked for, the mailing not ended
        std::optional<SavedForm> sent;     // what went out
        Closer closer;
        std::optional<SavedForm> closeForm;
        int HeldEid() const { return opened ? loaded.eid : eid; }
    };
    HeldMail mail_;
    bool endSigningInAgain_ = false;  // the end asked for last is a sign-in again
    corekit::TWaitBound quitBound_{*this};
    enum class Closing { kNow, kWaits, kStays };
    // The one decision of every close: asks what to do with the typed mail and stores it; kWaits
    // while its save is awaited.
    Closing DecideClose(Closer who);
    // The close goes on (the composer goes, or the program's end is let go) or is refused.
    void CloseGoesOn(const Closer& who);
    static void CloseRefused(const Closer& who);
    void CloseNow();
    void ShowOpened(const MAIL_MSG& mail);
    void EndQuitWait();
    // The close's draft did not reach the server (`answered`: refused or failed; else no answer in
    // time).
    void QuitSaveFailed(bool answered);
    // `why` neither the server nor the disk took the mail, and the question whether to end
    // anyway; true when the user chose to lose the mail as it stands.
    bool MayLoseTyped(const Closer& who, const std::string& why);
    static std::string StoredWhen(const Closer& who);
    std::string EndWord() const;
    // WM_ENDSESSION to the window that asked for the end.
    static void AnswerEnd(HWND closing, bool goesOn);
    void ForgetKept();
    // The composer holds another mail from now on; what was kept on disk of the one before stays.
    void StartAnotherMail(bool opened);
    int HeldEid() const { return mail_.HeldEid(); }
    MAIL_GROUP recipients_{};
    CEdit recipientEdit_;
    CEdit titleEdit_;
    veneer::CHtmlEditCtrl2 editor_;
    THyperLink pick_;
    TSkinCtrl topMask_, midMask_, bottomMask_, title_, close_, maximize_, minimize_;
    TSkinCtrl recipientsLabel_, titleLabel_, contentLabel_;
    TSkinCtrl bold_, italic_, underline_, font_, save_, send_, exit_;
    TSkinCtrl lines_[4];
    veneer::TRectangle* frame_ = nullptr;
    int maximizeStem_ = 1;
};

class TDlgProgress : public CDialog {
public:
    TDlgProgress();
    BOOL OnInitDialog() override;
    // Below 0: "正在发送邮件" at 0; 0-99: the bar only; 100 and above: "邮件发送成功" at 100.
    int SetProgress(int value);
    int Position();
    // Every position set, oldest first (what a mailing showed).
    const std::vector<int>& History() const { return history_; }
    // What is known of a mailing that stopped short, in words; the button then closes the window.
    void Tell(const std::string& words);
    // Asked when 取消 is pressed; true when it stopped a running mailing, which keeps the window
    // showing what became of it. Otherwise the window hides.
    void SetCancelHandler(std::function<bool()> handler) { onCancel_ = std::move(handler); }
    void OnCancel() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    CWnd bar_;
    std::vector<int> history_;
    std::function<bool()> onCancel_;
};

}  // namespace letterbox
