// The pending-messages notifier: one line per friend whose messages wait unread, with the
// friend's avatar beside it; a click opens that chat, "全部打开" opens them all, "忽略所有"
// dismisses the list. It tells its observer (the main window) when the pointer enters or has
// left it. UI thread only.
#pragma once

#include <map>
#include <memory>

#include "corekit/tobject.h"
#include "palbook/parts.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/tlabel.h"
#include "veneer/tpanel.h"
#include "palbook/history/placed.h"

namespace palbook::history {

constexpr UINT IDD_DLG_NTF = 302;
constexpr int kNotifierWidth = 230;
constexpr int kNotifierHeight = 300;
constexpr UINT kLeaveCheckMs = 1000;

constexpr UINT TMSG_POPUP_ENTER = 328708;
constexpr UINT TMSG_POPUP_LEAVE = 328709;
constexpr UINT TMSG_PENDING_OPEN = 525314;
constexpr UINT TMSG_PENDING_IGNORED = 394244;
constexpr UINT TMSG_PENDING_CLEARED = 394243;

void RegisterNotifierTemplate(HINSTANCE module);

class TDlgNtf : public veneer::TDialog, public virtual corekit::TObject {
public:
    explicit TDlgNtf(CWnd* parent = nullptr);
    ~TDlgNtf() override;

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

    int AddPending(int friendId);
    int RemovePending(int friendId);
    int ClearPending();
    int GetPendingCount() const { return count_; }
    int GetListHeight() const { return list_.GetCtrlListHeight(); }

    // What the tests read and press.
    CString LineOf(int friendId) const;
    CString Caption() const;
    veneer::TCtrl& IgnoreAllLink() { return ignoreAll_; }
    veneer::TCtrl& OpenAllLink() { return openAll_; }
    veneer::TPanel& List() { return list_; }
    // The identity its messages carry as sender and as lParam.
    corekit::TObject* Self() { return static_cast<corekit::TObject*>(this); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    using Items = std::map<int, std::unique_ptr<veneer::TCtrl_Wrap>>;
    void Layout(int width, int height);
    void SetCaption();
    void Post(UINT message, WPARAM wParam);
    void Link(bool on);

    int tracking_ = 0;
    UINT leaveTimer_ = 0;
    int count_ = 0;
    bool linked_ = false;
    veneer::TPanel avatars_;
    veneer::TPanel list_;
    Items avatarItems_;
    Items listItems_;
    veneer::TCtrl icon_, caption_;
    Placed<veneer::TLabel> ignoreAll_{1}, openAll_{1};
};

// The notifier as the main window holds it: made hidden on Create, placed by ShowAt.
class NotifierPart : public palbook::TDlgNtf {
public:
    NotifierPart();
    ~NotifierPart() override;
    void Create(corekit::TObject* observer) override;
    bool HasWindow() const override;
    void AddPending(int friendId) override;
    void RemovePending(int friendId) override;
    int GetPendingCount() const override;
    int GetListHeight() const override;
    void ShowAt(const RECT& rect) override;
    void HideWnd() override;
    const void* Sender() const override;
    history::TDlgNtf* Window() { return wnd_.get(); }

private:
    std::unique_ptr<history::TDlgNtf> wnd_;
    corekit::TObject* observer_ = nullptr;
};

}  // namespace palbook::history
