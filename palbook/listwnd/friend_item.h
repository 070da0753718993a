// The rows of the friend list: a friend row (TFriendItem) and a class node (TFriendNode), each
// one control for the list, built of passive parts (TFriendItemPart) that only change their own
// look. A press anywhere in a row reaches the list's hooks once, as a press on the row.
#pragma once

#include <string>

#include "veneer/tctrl.h"
#include "veneer/twaiting.h"

namespace palbook::listwnd {

// Posted by a node (lParam the node) for a click on its page buttons.
constexpr UINT TMSG_NODE_PREV = 459796;
constexpr UINT TMSG_NODE_NEXT = 459797;

class TFriendItemPart : public veneer::TCtrl {
public:
    int OnMouseMove(UINT flags, CPoint point) override;
    int OnMouseHover(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnLButtonClick(UINT flags, CPoint point) override;
    int OnRButtonDown(UINT flags, CPoint point) override;
    int OnLButtonDblClk(UINT flags, CPoint point) override;

    void Place(const CRect& rect) {
        m_rcCtrl = rect;
        ResetRect();
    }
    // Where the icon is drawn, in the owner's client coordinates.
    CRect IconRect() const { return m_rcIcon; }
    void SetState(int state) { m_nStatus = state; }
};

// The node's waiting animation, placed with the node.
class TNodeWaiting : public veneer::TWaiting {
public:
    void Place(const CRect& rect) { m_rcCtrl = rect; }
};

class TFriendItem : public veneer::TCtrl {
public:
    TFriendItem();
    ~TFriendItem() override;

    int Enable(int enable) override;
    int Visible(int visible) override;
    int ResetRect() override;
    int SetImage(CDC* dc, CSize size, int index) override;
    int SetImage(const char* path, int index, int mode) override;
    int ReSize(int cx, int cy) override;
    int OnCreate(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMouseMove(UINT flags, CPoint point) override;
    int OnMouseHover(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnLButtonUp(UINT flags, CPoint point) override;
    int OnLButtonClick(UINT flags, CPoint point) override;
    int OnRButtonDown(UINT flags, CPoint point) override;
    int OnLButtonDblClk(UINT flags, CPoint point) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    virtual int MoveTo(int x, int y);

    int SetText(const char* text, veneer::TFont* font = nullptr, veneer::TStrFormat* format = nullptr);
    int SetStatus(int state);
    int SetIconType(int type);
    int SetTextType(int type);
    int TransIcon(int alpha);
    int SetPartIcon(const char* path);
    int SetIconWidth(int width);
    // Where the list shows the hover card: the avatar's side of the row.
    CRect GetAvatarRect() const;

    int IconWidth() const { return iconWidth_; }
    int Height() const { return m_rcCtrl.Height(); }
    // Presence as the list keeps it: 0..2 online kinds, 3 and above offline.
    int status = 0;
    const TFriendItemPart& TextPart() const { return text_; }
    const TFriendItemPart& IconPart() const { return icon_; }
    CString Caption() const {
        CString out;
        text_.GetText(out);
        return out;
    }

protected:
    TFriendItemPart icon_;
    TFriendItemPart text_;
    int iconWidth_ = 0;
    bool created_ = false;
};

class TFriendNode : public TFriendItem {
public:
    TFriendNode();
    ~TFriendNode() override;

    int Enable(int enable) override;
    int Visible(int visible) override;
    int ReSize(int cx, int cy) override;
    int OnCreate(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnLButtonClick(UINT flags, CPoint point) override;
    int MoveTo(int x, int y) override;

    void SetCollapsed(int collapsed);
    void SetMaxCount(int n) { maxCount_ = n; }
    void SetPageSize(int n) { pageSize_ = n; }
    void StartWaiting();
    void StopWaiting();

    int Collapsed() const { return collapsed_; }
    bool Waiting() const { return waiting_; }
    bool PagingNeeded() const { return pageSize_ < maxCount_; }
    const TFriendItemPart& PrevButton() const { return prev_; }
    const TFriendItemPart& NextButton() const { return next_; }

private:
    void PlaceParts(int prevGap);
    void ShowPageButtons(int flag);

    TNodeWaiting waiting_anm_;
    TFriendItemPart prev_;
    TFriendItemPart next_;
    int maxCount_ = 0;
    int pageSize_ = 10;
    int collapsed_ = 1;
    bool waiting_ = false;
    std::string skin_;
};

}  // namespace palbook::listwnd
