// The chat history viewer: the contact pane on the left, one stored conversation on the right,
// twenty messages a page, with pictures and emoticons embedded again at their positions. It
// reads wirelink's message store, into which the chat plug-in writes. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "corekit/tobject.h"
#include "interfaces/animator/animator.h"
#include "interfaces/wirelink/transfer.h"
#include "palbook/history/contact_picker.h"
#include "palbook/history/history_rules.h"
#include "palbook/parts.h"
#include "platform/base/com.h"
#include "veneer/oleriched.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace palbook::history {

constexpr UINT IDD_DLG_HISTORY = 285;
constexpr int IDC_HISTORY_EDIT = 1247;
constexpr int kHistoryWidth = 600;
constexpr int kHistoryHeight = 596;
// The friend's header lines orange-brown, the user's own blue: the viewer's own colours, which
// the chat window does not share.
constexpr COLORREF kFriendHeaderColour = 0x0050C8;
constexpr COLORREF kOwnHeaderColour = 0xFF5000;
constexpr COLORREF kViewColour = 0xF7F7F7;

void RegisterHistoryTemplates(HINSTANCE module);

// Records of one message's pictures and objects while it is rendered.
struct tagHIST_IMG {
    std::string ctxGuid;
    std::string imgGuid;
    int cp = -1;
    char* data = nullptr;  // never filled by the viewer
};
struct tagHIST_OBJ {
    std::string id;
    int cp = -1;
    std::string name;
    std::string url;
    int sysflag = -1;
    int sysid = -1;
};

class TDlgHistory : public veneer::TDialog, public virtual corekit::TObject {
public:
    // `animators` makes the picture-object service (null: CreateAnimator); `cards` the pane's card.
    using AnimatorFactory = HRESULT (*)(IAnimator** out);
    explicit TDlgHistory(CWnd* parent = nullptr, AnimatorFactory animators = nullptr, CardFactory cards = nullptr);
    ~TDlgHistory() override;

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

    void ShowConversation(int friendId);
    void ShowPage(int page);

    int CurrentFriend() const { return friend_; }
    int PageCount() const { return pages_; }
    int ShownPage() const { return shown_; }
    PageButtons Buttons() const;
    COleRichEditCtrl& View() { return edit_; }
    TDlgFrd* Pane() { return pane_.get(); }
    IAnimator* Animator() { return animator_.Get(); }
    veneer::TCtrl& FirstButton() { return first_; }
    veneer::TCtrl& PrevButton() { return prev_; }
    veneer::TCtrl& NextButton() { return next_; }
    veneer::TCtrl& LastButton() { return last_; }
    veneer::TCtrl& CloseButton() { return close_; }
    const ObjectFolders& Folders() const { return folders_; }
    veneer::TCtrl& MinimizeButton() { return minimize_; }
    veneer::TCtrl& TitleCtrl() { return title_; }

    // A new background: the title and the page buttons choose their caption colours again.
    void OnBkgndChange() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    void CreatePane();
    void ClosePane();
    void EmptyView();
    void Render(const __HISTORY_WRAP& message);
    void SetButtons(const PageButtons& buttons);
    // What the user must know about the store before its rows: it could not be read, or a
    // damaged one was set aside; "" when nothing.
    std::string StoreNotice();

    AnimatorFactory animators_;
    CardFactory cards_;
    TMsgHistory store_;
    int friend_ = -1;
    bool hasFriend_ = false;
    std::vector<std::string> ids_;
    std::string notice_;  // StoreNotice() as the list was read, shown above every page
    int pages_ = 0;
    int current_ = 0;
    int shown_ = 0;
    CHARFORMAT2A friendFormat_{};
    CHARFORMAT2A ownFormat_{};
    platform::com::ComPtr<IAnimator> animator_;
    ObjectFolders folders_;
    std::unique_ptr<TDlgFrd> pane_;
    COleRichEditCtrl edit_;
    veneer::TCtrl title_, close_, minimize_, first_, prev_, next_, last_, titleBack_;
};

// The viewer as the main window holds it: made on Open, hidden by its close button.
class HistoryPart : public palbook::TDlgHistory {
public:
    HistoryPart();
    ~HistoryPart() override;
    bool HasWindow() const override;
    void Open(const std::string& title) override;
    void ShowConversation(int friendId) override;
    void Show(int how) override;
    void OnClassPage(int classId) override;
    history::TDlgHistory* Window() { return wnd_.get(); }

private:
    std::unique_ptr<history::TDlgHistory> wnd_;
};

}  // namespace palbook::history
