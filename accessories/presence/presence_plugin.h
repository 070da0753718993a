// presence: the buddy list's status button and its popup list of the statuses that the skin's
// userstatus/us.xml defines. A choice, or the creator's setstatus, goes to the creator as a
// heap text "%d;%s" (status id; name) that the receiver frees with delete[].
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "interfaces/keelson/keelson.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

#define TMSG_STATUS_CHOSEN 332800

struct tagUS_STATUS {
    int id = -1;
    char name[1024] = {};
    char icon[1024] = {};  // full path of the status picture
};

inline constexpr UINT kUsButtonTemplate = 2000;
inline constexpr UINT kUsListTemplate = 2001;
inline constexpr int kUsRowHeight = 20;
inline constexpr int kUsListWidth = 60;

class TDlgUsList;

// A control that its owner moves.
class TUsCtrl : public veneer::TCtrl {
public:
    void Place(CRect rect) {
        m_rcCtrl = rect;
        ResetRect();
    }
};

class TUsListRow : public virtual corekit::TObject {
public:
    TUsListRow(const tagUS_STATUS& status, TDlgUsList* list);
    void Create(CRect rect);
    void MoveTo(int x, int y);
    bool Holds(LONG_PTR ctrl) const;

    tagUS_STATUS m_status;
    CRect m_rect;
    TUsCtrl m_icon;
    TUsCtrl m_name;

private:
    TDlgUsList* m_pList;
};

class TDlgUsList : public veneer::TDialog {
public:
    explicit TDlgUsList(CWnd* owner);
    ~TDlgUsList() override;

    BOOL OnInitDialog() override;
    // Adds a status unless one with its id is there; rows are laid out in id order.
    void AddStatus(const tagUS_STATUS& status);
    const TUsListRow* Row(int id) const {
        auto it = m_rows.find(id);
        return it == m_rows.end() ? nullptr : it->second.get();
    }
    size_t RowCount() const { return m_rows.size(); }
    // Set by the button: who hears a choice.
    std::function<void(int id)> onChoose;

    int OnTLButtonDown(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTMouseHover(UINT_PTR wParam, LONG_PTR lParam) override;
    CRect SelectionRect() const { return m_select.IsVisible() ? m_select.GetRect() : CRect(); }

private:
    TUsListRow* RowOf(LONG_PTR ctrl);
    std::map<int, std::unique_ptr<TUsListRow>> m_rows;
    TUsCtrl m_select;
};

class TDlgUs : public veneer::TDialog {
public:
    explicit TDlgUs(CWnd* parent);
    ~TDlgUs() override;

    BOOL OnInitDialog() override;
    // Shows status `id` and tells the observers (the plug-in), as a choice from the list does.
    void ShowAndReport(int id);
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    void HideList();
    TDlgUsList* List() const { return m_pList.get(); }
    int ShownStatus() const { return m_nShown; }
    bool HoverShown() const { return m_hover.IsVisible() != 0; }

    int OnTLButtonDown(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTDlgLButtonDown(UINT flags, CPoint point) override;
    int OnDlgMouseHover(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnDlgMouseLeave(UINT_PTR wParam, LONG_PTR lParam) override;

private:
    void ShowList();
    void LoadStatuses();
    std::unique_ptr<TDlgUsList> m_pList;
    TUsCtrl m_status, m_arrow, m_hover;
    bool m_bEnabled = true;
    int m_nShown = -1;
};

class TPresencePlugin : public TPlugin, public virtual corekit::TObject {
public:
    TPresencePlugin(_HPLUGIN* h, const char* name, CWnd* parent);
    ~TPresencePlugin() override;

    int PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN* h) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    TDlgUs* Button() const { return m_pButton.get(); }

private:
    std::unique_ptr<TDlgUs> m_pButton;
};

// "%d;%s" on the heap (new[]), as the creator receives it.
char* NewStatusText(int id, const char* name);
void FreeStatusText(WPARAM text);
