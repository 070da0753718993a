// The contact pane of the history viewer: a stack of group sections with its own scroll bar. It
// opens one named group at a time, turns the sections' requests into its own window messages,
// passes a chosen friend on to its observers and owns the hover user card.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "corekit/tobject.h"
#include "palbook/history/group_section.h"
#include "palbook/list/scroll_model.h"
#include "platform/afx/clists.h"
#include "veneer/tdialog.h"

namespace palbook::history {

constexpr UINT IDD_DLG_FRD = 273;
constexpr int IDC_FRD_SCROLL = 1242;

constexpr UINT WM_GROUPS_ADD = 2024;
constexpr UINT WM_GROUPS_CLEAR = 2028;
constexpr UINT WM_GROUPS_EXPAND = 2029;
constexpr UINT WM_GROUPS_COLLAPSE = 2030;
constexpr UINT WM_GROUPS_PAGE = 2031;

constexpr UINT kCursorTimerMs = 500;

// The user card the sections show beside the pane.
class HoverCard {
public:
    virtual ~HoverCard() = default;
    virtual bool HasWindow() const = 0;
    virtual int Fill(int friendId) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void Show(bool show) = 0;
    virtual bool IsVisible() const = 0;
    virtual bool IsPointerOn() const = 0;
    virtual void ChangeBkgnd() {}
};
// Makes the card with the pane's parent as its parent, heard by the pane; null: no card.
using CardFactory = std::function<std::unique_ptr<HoverCard>(CWnd* parent, corekit::TObject* observer)>;
// The friend lists' user card (TDlgUserCard); what a pane makes when it is given no factory.
std::unique_ptr<HoverCard> MakeUserCard(CWnd* parent, corekit::TObject* observer);

void RegisterPaneTemplate(HINSTANCE module);

class TDlgFrd : public veneer::TDialog, public virtual corekit::TObject {
public:
    explicit TDlgFrd(CWnd* parent = nullptr, CardFactory cards = nullptr);
    ~TDlgFrd() override;

    BOOL OnInitDialog() override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

    int FillCard(int friendId);
    int ShowCard(int command, int x, int y);
    bool IsCardVisible() const;
    bool IsPointerOnCard() const;
    int ClosePane();
    // The IM server's class page (event 1130): the section that asked takes it.
    void OnClassPage(int classId);

    TDlgGroup* Section(int groupId);
    int SectionCount() const { return static_cast<int>(sections_.size()); }
    int YOffset() const { return yOffset_; }
    CScrollBar& Bar() { return bar_; }
    // Scrolls the sections the least that shows `ctrl` (a row of a section) whole: the row the
    // keyboard reached.
    void ShowPart(veneer::TCtrl* ctrl);
    int LastPageClass() const { return lastClass_; }

    // A new background: the card takes the current wallpaper again.
    void OnBkgndChange() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    void AddSection(int groupId);
    void ClearSections();
    void Expand(int groupId);
    void Collapse(int groupId);
    void PageRequest();
    void Layout();
    void Scrolled(int moveBy);
    void MoveSections(int by);
    void CreateCard();
    // Each section shows the pane's composed picture at its place.
    void PaintSectionsOverBackground();
    void DestroyCard();
    static std::string RawName(int groupId);

    CardFactory cards_;
    std::map<int, std::unique_ptr<TDlgGroup>> sections_;
    std::deque<tagGROUP_PAGE> pages_;
    int yOffset_ = 0;
    int pageHeight_ = 0;
    int lastClass_ = -1;
    int lastGroup_ = -1;
    std::unique_ptr<HoverCard> card_;
    UINT cursorTimer_ = 0;
    palbook::list::ScrollState scroll_;
    CScrollBar bar_;
};

}  // namespace palbook::history
