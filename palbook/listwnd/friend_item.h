// The rows of the friend list: a friend row (TFriendItem) and a class node (TFriendNode), each
// one control for the list, built of passive parts (TFriendItemPart) that only change their own
// look. A press anywhere in a row reaches the list's hooks once, as a press on the row.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

    // Puts the part at rect. A move that keeps the size carries the laid-out icon and caption
    // along instead of laying them out (and measuring the caption) again.
    void Place(const CRect& rect);
    // Where the icon is drawn, in the owner's client coordinates.
    CRect IconRect() const { return m_rcIcon; }
    CRect TextRect() const { return m_rcText; }
    void SetState(int state) { m_nStatus = state; }
    // What the part draws as it was last set: the icon's alpha and a picture slot's file.
    int IconAlpha() const { return m_nIconAlpha; }
    CString ImagePath(int index) const { return m_strImagePath[index].GetString(); }

private:
    // The rectangles the last full layout gave; a part still showing them can be moved whole.
    CRect laidCtrl_, laidIcon_, laidText_;
};

// The node's waiting animation, placed with the node.
class TNodeWaiting : public veneer::TWaiting {
public:
    void Place(const CRect& rect) { m_rcCtrl = rect; }
};

class TFriendItem;

// Gives a row made late the look its list gives every row; what was set on the row since it
// was put in the list is applied after it.
class TRowMaker {
public:
    virtual void MakeRow(TFriendItem& row) = 0;

protected:
    ~TRowMaker() = default;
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
    // MoveTo without repainting: the list lays out all its rows, then repaints once.
    void LayoutAt(int x, int y);

    // Create, kept for later: the row has its place, presence and caption, and its controls are
    // made (Realise) when it first comes on screen or its parts are asked for. Until then what
    // is set on it is kept and applied then, in order, after the maker's look. A list of
    // thousands of friends shows a dozen rows; each made row is three controls.
    void CreateLater(CRect rect, veneer::TDialog* owner, int type, TRowMaker* maker);
    // Makes the row's controls now; nothing for a row already made (or made by Create), and
    // the row stays waiting while the owner has no window.
    void Realise();
    bool Realised() const { return later_ == nullptr; }

    int SetText(const char* text, veneer::TFont* font = nullptr, veneer::TStrFormat* format = nullptr);
    // The caption kept until the row is first painted (RealiseText): measuring a caption is most
    // of what a row costs, and a long list shows few of its rows.
    void SetTextLazily(const char* text, const veneer::TFont& font, const veneer::TStrFormat& format);
    void RealiseText();
    bool TextPending() const { return pending_ != nullptr; }
    int SetStatus(int state);
    int SetIconType(int type);
    int SetTextType(int type);
    int TransIcon(int alpha);
    int SetPartIcon(const char* path);
    int SetIconWidth(int width);
    // Where the list shows the hover card: the avatar's side of the row.
    CRect GetAvatarRect() const;
    // The row's controls (itself and its parts), for a paint of the rows in view.
    virtual void CollectCtrls(std::vector<veneer::TCtrl*>& out);

    int IconWidth() const { return iconWidth_; }
    int Height() const { return m_rcCtrl.Height(); }
    // Presence as the list keeps it: 0..2 online kinds, 3 and above offline.
    int status = 0;
    // The parts, made with the row when first asked for.
    const TFriendItemPart& TextPart() const;
    const TFriendItemPart& IconPart() const;
    CString Caption() const;
    // The row itself or one of its parts (a friend row's caption part takes the pointer's looks
    // and the keyboard's mark).
    bool Holds(const veneer::TCtrl* ctrl) const {
        return ctrl == this || (parts_ && (ctrl == &parts_->icon || ctrl == &parts_->text));
    }

protected:
    TFriendItemPart& IconCtrl();
    TFriendItemPart& TextCtrl();

    int iconWidth_ = 0;
    bool created_ = false;
    bool quiet_ = false;

private:
    struct PendingText {
        std::string text;
        std::shared_ptr<const veneer::TFont> font;  // shared by the rows waiting with one font
        veneer::TStrFormat format;
    };
    struct Parts {
        TFriendItemPart icon;
        TFriendItemPart text;
    };
    // What a row not made yet is to show. An image slot set twice keeps the later picture.
    struct Later {
        veneer::TDialog* owner = nullptr;
        int type = 0;
        TRowMaker* maker = nullptr;
        int iconType = -1, textType = -1, alpha = -1, state = -1;
        struct Image {
            int index;
            std::string path;
            int mode;
        };
        std::vector<Image> images;
        std::string partIcon;
    };
    std::unique_ptr<PendingText> pending_;
    std::unique_ptr<Parts> parts_;
    std::unique_ptr<Later> later_;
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
    void CollectCtrls(std::vector<veneer::TCtrl*>& out) override;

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
