// A friend's chat window: header with face, status, name and company; the message view and the
// input box (two framed rich-edit panels); the toolbar; the send and close buttons; and a right
// column with the company card, the transfer list (ferryboard) and the contact details. Every
// request goes to its observer, the chat service, as a posted object message.
#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "interfaces/animator/animator.h"
#include "interfaces/keelson/keelson.h"
#include "palaver/chat_records.h"
#include "palaver/rich_edit_panel.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/tlabel.h"

class TDlgTips;

// Requests the window posts to its observers (the chat service).
#define TMSG_CHAT_SEND 336897
#define TMSG_WINDOW_CLOSED 328707
#define TMSG_FRIEND_PROFILE 336901
#define TMSG_CHAT_SHOWHISTORY 590852
#define TMSG_CHAT_SCREENSHOT 611329

// Window messages of the chat window.
#define PMC_SEND_KEY_ENTER 3025
#define PMC_SEND_KEY_CTRL_ENTER 3026
#define PMC_TSF_FILENAME 2035
#define PMC_TSF_REMOVE 2036
#define PMC_TSF_ACCEPT 2037
#define PMC_INSERT_EMOTICON 2039
#define PMC_TSF_FAILED 2040

namespace palaver {

class PalaverService;

class TDlgMbChat : public veneer::TDialog, public IChatWindow {
public:
    static constexpr UINT kTemplateId = 7000;
    static constexpr UINT kIconId = 265;  // the module's numbered icon: the skin's window_icon.png
    static constexpr int kMinWidth = 550, kMinHeight = 480;
    static constexpr UINT_PTR kDragTimer = 1;
    static constexpr UINT kDragTimerMs = 25;
    static constexpr long long kMaxPicture = 1024 * 1024;
    // The most the input box holds, in characters.
    static constexpr long kMaxInputText = 1024 * 1024;

    enum Ctrl {
        kCompanyCard, kHeaderBg, kToolbarStrip, kBottomStrip, kFace, kTitle, kCompanyLine,
        kBtnClose, kBtnMax, kBtnMinimize,
        kBtnExpression, kBtnPicture, kBtnFile, kBtnShotscreen, kBtnRecord,
        kBtnBoxClose, kBtnSend, kBtnKeyChange, kDragBar, kInfoCard, kInfoTitle,
        kCapCompany, kCapAddress, kCapEmail, kCapPhone, kCapHomepage,
        kValCompany, kValAddress, kValEmail, kValPhone, kValHomepage,
        kCtrlCount
    };

    explicit TDlgMbChat(CWnd* parent = nullptr);
    ~TDlgMbChat() override;

    // Registers the window's template for the module that holds this code (once).
    static void RegisterTemplate();

    void SetService(PalaverService* service) { m_pService = service; }
    int FriendId() const { return m_nFriendId; }

    // ---- what the chat service calls ----
    CWnd* Wnd() override { return this; }
    bool HasTransferList() override { return m_hTsfList != nullptr; }
    void TsfAdd(const char* path, int receiving, const char* transferId) override;
    void TsfSetSpeed(const char* transferId, int speed) override;
    void TsfSetPercent(const char* transferId, int percent) override;
    void ShowSendFileResult(const char* path, const char* transferId, int kind) override;
    void ShowRecvFileResult(const char* path, const char* transferId, int kind) override;
    void AppendSysLine(const char* text) override;
    void ChangeBkgnd() override { veneer::TDialog::ChangeBkgnd(); }
    COleRichEditCtrl* ViewEdit() override;
    COleRichEditCtrl* InputEdit() override;
    std::recursive_mutex& ViewLock() override { return m_viewLock; }
    CHARFORMAT2A OwnHeaderFormat() override { return m_cfOwnHeader; }
    CHARFORMAT2A FriendHeaderFormat() override { return m_cfFriendHeader; }
    IAnimator* Animator() override { return m_pIAnimator.Get(); }

    void ApplyFriendStatus(int status) override;
    void SetFaceStatus(int status);
    void ReloadFriendLogo(int userId) override;
    int SetMaxBtnImages(int look);
    void OnSendFile() override;
    void OnInsertPicture();
    void ShowEmoticonPicker();
    void OpenFriendHomepage();
    void ShowSendKeyMenu();
    // The keyboard to the input box, when the window can have it (after a box it raised).
    void FocusInput();
    // Drawing surfaces, tips window, picture service and child plug-ins go (before closing).
    void ReleaseChildren();

    // The send keys of every chat window of the module: 1 Enter sends, else Ctrl+Enter sends.
    static int SendKeyType();
    // Reads the signed-in user's stored value; a file without one keeps what the module holds.
    static void LoadSendKeyType();

    BOOL PreTranslateMessage(MSG* msg) override;

    // ---- for the layout and its tests ----
    void ReLayout();
    veneer::TCtrl& Control(Ctrl c) { return *m_ctrls[c]; }
    CString TipsOf(Ctrl c) const;
    TDlgOleRichEditPnl& ViewPanel() { return m_pnlView; }
    TDlgOleRichEditPnl& InputPanel() { return m_pnlInput; }
    TDlgTips* TipsWindow() const { return m_pTips; }
    _HPLUGIN* TransferList() const { return m_hTsfList; }
    _HPLUGIN* EmoticonPicker() const { return m_hSmileys; }
    int InputHeight() const { return m_nInputHeight; }
    bool Dragging() const { return m_bDragging; }

    // The keelson callback of ferryboard and smileys: turns their notifications into window
    // messages of the window given as user data.
    static int __stdcall ChildPluginCallback(UINT message, WPARAM wParam, LPARAM lParam, _HPLUGIN* plugin, void* user);

protected:
    BOOL OnInitDialog() override;
    int OnTLButtonDown(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTDlgLButtonDown(UINT flags, CPoint point) override;
    int OnTTips(UINT_PTR show, LONG_PTR ctrl) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    void OnBkgndChange() override;
    // The skinned message box of the window's refusals; tests answer it themselves.
    virtual void ShowMessageBox(const char* text);

    afx_msg void OnDestroy();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnWindowPosChanged(WINDOWPOS* pos);
    afx_msg LRESULT OnQueryDragIcon(WPARAM wParam, LPARAM lParam);
    afx_msg void OnPaint();
    void LoadWindowIcon();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnSendKeyEnter();
    afx_msg void OnSendKeyCtrlEnter();
    afx_msg LRESULT OnOleObjLBtnDown(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnOleObjIgnored(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEditSetFocus(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnInsertEmoticon(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTsfFileName(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTsfRemove(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTsfAccept(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTsfFailed(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT ProcScrollToBottom(WPARAM wParam = 0, LPARAM lParam = 0);
    afx_msg LRESULT OnSysLineText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnQueryEndSession(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void CreatePanels();
    void InitCtrls(CPoint at);
    void CreateTipsWnd();
    void CreateTransferList();
    void RefreshCtrlTexts();
    void PostRequest(UINT message, WPARAM wParam, LPARAM lParam);
    void PostSendRequest() { PostRequest(TMSG_CHAT_SEND, m_nFriendId, 0); }
    // False when the user keeps the window open (texts sent to a friend away still wait).
    bool PostCloseRequest() {
        if (!MayCloseWithHeldTexts()) return false;
        PostRequest(TMSG_WINDOW_CLOSED, m_nFriendId, reinterpret_cast<LPARAM>(this));
        return true;
    }
    // Asks before closing when texts sent to a friend away still wait for the service's count:
    // closed, they no longer go (the history keeps them, marked as not sent).
    bool MayCloseWithHeldTexts();
    // False (with a console line) when the picture service did not take the picture.
    bool InsertIntoInput(const CString& path, int sysflag, int sysid);
    void SendFileResultTail(const char* transferId, int kind);
    void AppendFolderLink(const char* path);
    CString SkinFile(const char* relative) const;
    void SetSendTips();

    std::array<std::unique_ptr<veneer::TCtrl>, kCtrlCount> m_ctrls;
    TDlgOleRichEditPnl m_pnlView;
    TDlgOleRichEditPnl m_pnlInput;
    TDlgTips* m_pTips = nullptr;
    platform::com::ComPtr<IAnimator> m_pIAnimator;
    std::recursive_mutex m_viewLock;
    CHARFORMAT2A m_cfOwnHeader{};
    CHARFORMAT2A m_cfFriendHeader{};
    CHARFORMAT2A m_cfNotice{};
    _HPLUGIN* m_hTsfList = nullptr;
    _HPLUGIN* m_hSmileys = nullptr;
    PalaverService* m_pService = nullptr;
    int m_nFriendId = 0;
    int m_nInputHeight = 192;
    int m_nMinInputHeight = 140;
    int m_nReservedViewHeight = 160;
    bool m_bDragging = false;
    CString m_strTheme;
    HICON m_hIcon = nullptr;  // shared, never destroyed
};

}  // namespace palaver
