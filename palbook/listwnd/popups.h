// The list's popups: the skinned menu (TDlgMenu, rows from a menu file of the skin tree) and
// the quick search's drop-down (TDlgFrdPnl), both popup dialogs of template 302 that the main IM
// window owns and observes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "palbook/list/popup_model.h"
#include "palbook/parts.h"
#include "veneer/tdialog.h"
#include "veneer/tlabel.h"
#include "veneer/tpanel.h"

namespace palbook::listwnd {

constexpr UINT TMSG_MENU_CHOSEN = list::TMSG_MENU_CHOSEN;
constexpr UINT TMSG_SEARCH_CHOSEN = 332800;
constexpr UINT TMSG_SEARCH_MORE = 332806;
constexpr UINT WM_SEARCH_ADDROW = 1124;
constexpr UINT WM_SEARCH_CLEAR = 1125;
constexpr UINT WM_SEARCH_COUNT = 1126;

// One hit of the quick search; allocated by the sender, freed by the drop-down.
struct TFriendSearchRow {
    int friendId = 0;
    char matched[1024] = {};
};

class TDlgMenu : public palbook::TDlgMenu, public veneer::TDialog {
public:
    explicit TDlgMenu(std::string name);
    ~TDlgMenu() override;

    // palbook::TDlgMenu
    void Open(CWnd* owner) override;
    bool HasWindow() const override { return GetSafeHwnd() != nullptr; }
    int GetItemCount() const override { return static_cast<int>(items_.size()); }
    void SortItems() override;
    void ShowAt(const RECT& rect) override;
    void HideWnd() override;
    int Width() const override;
    const void* Sender() const override { return static_cast<const corekit::TObject*>(this); }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

    int LoadItems();
    int AddItem(int id, const char* icon, const char* text);
    const std::vector<list::MenuItem>& Items() const { return items_; }
    veneer::TPanel& Rows() { return rows_; }

protected:
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnWindowPosChanged(WINDOWPOS* pos);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // Whatever hid the menu, it gives the pointer back.
    void ReleaseMenuCapture();
    // The keyboard's row: Up and Down move it round the items, shown as the pointer's hover.
    void MoveKeyRow(int step);

    std::string name_;
    int keyRow_ = -1;  // index into items_, -1 for none
    veneer::TPanel rows_;
    std::vector<list::MenuItem> items_;
    bool capturing_ = false;
    corekit::TObject* observer_ = nullptr;
};

class TDlgFrdPnl : public palbook::TDlgFrdPnl, public veneer::TDialog {
public:
    TDlgFrdPnl();
    ~TDlgFrdPnl() override;

    // palbook::TDlgFrdPnl
    void Open(CWnd* owner) override;
    bool HasWindow() const override { return GetSafeHwnd() != nullptr; }
    void ShowResults(const RECT& rect, int count) override;
    void Clear() override;
    void AddRow(int friendId, const std::string& matched) override;
    const void* Sender() const override { return static_cast<const corekit::TObject*>(this); }

    BOOL OnInitDialog() override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;

    int Count() const { return count_; }
    CString CountCaption() const;
    // The rows' captions, in order.
    std::vector<std::string> RowTexts() const;
    veneer::TPanel& Rows() { return rows_; }
    veneer::TLabel& CountLabel() { return countLabel_; }

protected:
    afx_msg LRESULT OnAddRow(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnClearRows(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnShowCount(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void ClearRows();
    void ShowCount(int count);

    veneer::TPanel rows_;
    veneer::TLabel countLabel_{1};
    std::map<int, std::string> texts_;  // friend id -> caption, in the order they came
    std::vector<int> order_;
    int count_ = 0;
    corekit::TObject* observer_ = nullptr;
};

// What the main IM window makes: the real menus and drop-down in place of the placeholders.
class TListParts : public TPalbookParts {
public:
    std::unique_ptr<palbook::TDlgMenu> MakeMenu(const std::string& name) override;
    std::unique_ptr<palbook::TDlgFrdPnl> MakeDropDown() override;
};

}  // namespace palbook::listwnd
