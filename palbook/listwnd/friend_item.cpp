/*
 * Builds the rows of the friend list: a friend row made of an icon part and a text part, and a
 * class node that adds a waiting animation and two page buttons. A row can be postponed:
 * CreateLater notes how to make it, the setters then record their values, and Realise creates the
 * controls and replays the values once the owner has a window. The caption has a delay of its own,
 * from SetTextLazily to RealiseText. MoveTo keeps row and parts together, and messages of the text
 * part come back through OnMessage to update the row's state.
 */
#include "palbook/listwnd/friend_item.h"

#include <algorithm>
#include <cstring>

#include "palbook/listwnd/skin_paths.h"
#include "veneer/tdialog.h"

namespace palbook::listwnd {

namespace {

CPoint Centre(const CRect& rc) { return CPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2); }

// A font is a kilobyte and a list has thousands of rows waiting for their captions, nearly all
// in the one row font.
std::shared_ptr<const veneer::TFont> SharedFont(const veneer::TFont& font) {
    // Holds the last font used on this thread, compared byte by byte. A different font replaces it
    // here, while rows that share the older one keep it alive through their own pointers.
    thread_local std::shared_ptr<const veneer::TFont> last;
    if (!last || std::memcmp(last.get(), &font, sizeof(font)) != 0) last = std::make_shared<const veneer::TFont>(font);
    return last;
}

}  // namespace

// ---- a part -----------------------------------------------------------------------------------

int TFriendItemPart::OnMouseMove(UINT, CPoint) { return 1; }

int TFriendItemPart::OnMouseHover(UINT_PTR, LONG_PTR) {
    // Only the look: the row answers for the hover, so the dialog hears of it once.
    if (m_nStatus != veneer::TSTATUS_PRESSED) {
        // A pressed part keeps its pressed look while the pointer rests on it.
        m_nStatus = veneer::TSTATUS_HOVER;
        InvalidateOwner();
    }
    return 1;
}

int TFriendItemPart::OnLButtonDown(UINT, CPoint) {
    if (OwnerHasWindow()) m_nStatus = veneer::TSTATUS_PRESSED;
    return 1;
}

int TFriendItemPart::OnLButtonClick(UINT, CPoint) {
    if (OwnerHasWindow()) m_nStatus = veneer::TSTATUS_PRESSED;
    return 1;
}

// Moves the part without a full layout where it can. The laid rectangles are those the last Place
// left; if they still match, the part is not dirty and the size is unchanged, the inner rectangles
// are only shifted. A new size, or a rectangle changed in between, goes through ResetRect.
void TFriendItemPart::Place(const CRect& rect) {
    if (!m_bDirty && m_rcCtrl == laidCtrl_ && m_rcIconPlace == laidIcon_ && m_rcText == laidText_ &&
        rect.Size() == m_rcCtrl.Size()) {
        // Has to be taken before m_rcCtrl is overwritten, or the shift would be zero.
        const CPoint shift(rect.left - m_rcCtrl.left, rect.top - m_rcCtrl.top);
        m_rcCtrl = rect;
        m_rcLayout = rect;
        m_rcIconPlace.OffsetRect(shift);
        m_rcIcon.OffsetRect(shift);
        m_rcText.OffsetRect(shift);
        m_rcTextSet.OffsetRect(shift);
        m_rcTextType.OffsetRect(shift);
    } else {
        m_rcCtrl = rect;
        ResetRect();
    }
    // Noted after either branch, so the next call compares with the layout now in force.
    laidCtrl_ = m_rcCtrl;
    laidIcon_ = m_rcIconPlace;
    laidText_ = m_rcText;
}

int TFriendItemPart::OnRButtonDown(UINT, CPoint) { return 1; }
int TFriendItemPart::OnLButtonDblClk(UINT, CPoint) { return 1; }

// ---- a friend row -----------------------------------------------------------------------------

TFriendItem::TFriendItem() = default;

// A row whose parts were never asked for has nothing to unadvise; going through IconCtrl here
// would create them just to destroy them.
TFriendItem::~TFriendItem() {
    if (!parts_) return;
    parts_->icon.Unadvise(this);
    parts_->text.Unadvise(this);
}

// The first request for either part allocates both. The reference is then valid, but the part
// becomes a control only in OnCreate.
TFriendItemPart& TFriendItem::IconCtrl() {
    if (!parts_) parts_ = std::make_unique<Parts>();
    return parts_->icon;
}

TFriendItemPart& TFriendItem::TextCtrl() {
    if (!parts_) parts_ = std::make_unique<Parts>();
    return parts_->text;
}

// Const for the caller, yet it realises a postponed row first, so that the part has its real
// rectangles. While the owner has no window, Realise does nothing and the part is returned as it
// is.
const TFriendItemPart& TFriendItem::TextPart() const {
    auto* self = const_cast<TFriendItem*>(this);
    self->Realise();
    return self->TextCtrl();
}

const TFriendItemPart& TFriendItem::IconPart() const {
    auto* self = const_cast<TFriendItem*>(this);
    self->Realise();
    return self->IconCtrl();
}

// The pending caption comes first because the text part has not received it yet. Reading it does
// not realise the row, and a row with neither caption nor parts gives an empty string.
CString TFriendItem::Caption() const {
    if (pending_) return CString(pending_->text.c_str());
    CString out;
    if (parts_) parts_->text.GetText(out);
    return out;
}

// Replaces an earlier postponed creation together with the values recorded for it. The owner and
// the maker are used again in Realise, so both must live until then.
void TFriendItem::CreateLater(CRect rect, veneer::TDialog* owner, int type, TRowMaker* maker) {
    later_ = std::make_unique<Later>();
    later_->owner = owner;
    later_->type = type;
    later_->maker = maker;
    m_rcCtrl = rect;
}

// Turns a postponed row into real controls. Without a postponed creation or an owner window it
// changes nothing, so it can be called again at any time. The maker runs before the recorded
// values are replayed, so a value set on the row wins over the maker's.
void TFriendItem::Realise() {
    if (!later_ || !later_->owner || !later_->owner->GetSafeHwnd()) return;
    // From here on the setters reach the parts.
    const std::unique_ptr<Later> later = std::move(later_);
    // The row is created visible and enabled; the state asked for meanwhile is saved here and put
    // back at the end.
    const int visible = m_bVisible, enable = m_bEnable;
    m_bVisible = 1;
    m_bEnable = 1;
    if (!Create(m_rcCtrl, later->owner, later->type)) return;
    if (later->maker) later->maker->MakeRow(*this);
    // A negative number counts as not set and leaves the maker's choice in place; the same goes
    // for the text type, the alpha and the state.
    if (later->iconType >= 0) SetIconType(later->iconType);
    if (later->textType >= 0) SetTextType(later->textType);
    for (const Later::Image& image : later->images) SetImage(image.path.c_str(), image.index, image.mode);
    if (!later->partIcon.empty()) SetPartIcon(later->partIcon.c_str());
    if (later->alpha >= 0) TransIcon(later->alpha);
    if (later->state >= 0) SetStatus(later->state);
    // As a row made hidden and shown since: the icon part stays disabled, as it would have.
    Visible(0);
    if (visible) Visible(1);
    if (enable) Enable(1);
    // The base version is named on purpose: the row's own goes through MoveTo, which would also
    // place the parts again and ask for a repaint.
    TCtrl::ResetRect();
}

// A postponed row only keeps the flag for Realise. Afterwards the text part follows the row, while
// the icon part is left as it is.
int TFriendItem::Enable(int enable) {
    if (later_) {
        m_bEnable = enable;
        return 1;
    }
    TextCtrl().Enable(enable);
    return TCtrl::Enable(enable);
}

// Hiding a postponed row also clears its enabled flag, so showing it again leaves it disabled
// until Enable(1) is called.
int TFriendItem::Visible(int visible) {
    if (later_) {
        m_bVisible = visible;
        if (!visible) m_bEnable = 0;
        return 1;
    }
    IconCtrl().Visible(visible);
    TextCtrl().Visible(visible);
    return TCtrl::Visible(visible);
}

int TFriendItem::ResetRect() { return MoveTo(m_rcCtrl.left, m_rcCtrl.top); }

// Unlike the version that takes a path, this one records nothing: the row is realised at once and
// the picture is taken from dc during the call.
int TFriendItem::SetImage(CDC* dc, CSize size, int index) {
    Realise();
    return TextCtrl().SetImage(dc, size, index);
}

int TFriendItem::SetImage(const char* path, int index, int mode) {
    if (later_) {
        auto& images = later_->images;
        // One picture is kept per index; a newer one replaces it and moves to the end of the
        // replay.
        images.erase(std::remove_if(images.begin(), images.end(), [&](const Later::Image& i) { return i.index == index; }),
                     images.end());
        images.push_back(Later::Image{index, path ? path : "", mode});
        return 1;
    }
    return TextCtrl().SetImage(path, index, mode);
}

int TFriendItem::ReSize(int cx, int cy) {
    if (later_) return 1;
    return TextCtrl().ReSize(cx - iconWidth_, cy - IconCtrl().GetRect().Height());
}

// Splits the row at iconWidth_: the passive icon part on the left, and the text part, with the
// row's own type, over the rest.
int TFriendItem::OnCreate(UINT_PTR, LONG_PTR) {
    if (!m_pOwner) return 0;
    const CRect rc = m_rcCtrl;
    IconCtrl().Advise(this);
    TextCtrl().Advise(this);
    IconCtrl().SetIconType(1);
    IconCtrl().Create(CRect(rc.left, rc.top, rc.left + iconWidth_, rc.bottom), m_pOwner, veneer::TCTRL_PASSIVE);
    TextCtrl().Create(CRect(rc.left + iconWidth_, rc.top, rc.right, rc.bottom), m_pOwner, m_nType);
    // Only from here on do MoveTo and SetIconWidth place the parts.
    created_ = true;
    return 1;
}

// A point outside the row answers 0 and does not reach the base class; the button handlers below
// keep the same rule.
int TFriendItem::OnMouseMove(UINT flags, CPoint point) {
    return m_rcCtrl.PtInRect(point) ? TCtrl::OnMouseMove(flags, point) : 0;
}

int TFriendItem::OnMouseHover(UINT_PTR wParam, LONG_PTR lParam) {
    // A row raises no hover of its own: the pointer over it is the dialog's hover.
    if (!OwnerHasWindow()) return 0;
    // Asks for the cursor's present place, so a hover that arrives after the pointer has left the
    // row, or the row has moved away, is dropped.
    CPoint cursor;
    ::GetCursorPos(&cursor);
    m_pOwner->ScreenToClient(&cursor);
    if (!m_rcCtrl.PtInRect(cursor)) return 0;
    return TCtrl::OnPMouseHover(wParam, lParam);
}

int TFriendItem::OnLButtonDown(UINT flags, CPoint point) {
    return m_rcCtrl.PtInRect(point) ? TCtrl::OnLButtonDown(flags, point) : 0;
}

int TFriendItem::OnLButtonUp(UINT flags, CPoint point) {
    return m_rcCtrl.PtInRect(point) ? TCtrl::OnLButtonUp(flags, point) : 0;
}

int TFriendItem::OnLButtonClick(UINT flags, CPoint point) {
    return m_rcCtrl.PtInRect(point) ? TCtrl::OnLButtonClick(flags, point) : 0;
}

int TFriendItem::OnRButtonDown(UINT flags, CPoint point) {
    return m_rcCtrl.PtInRect(point) ? TCtrl::OnRButtonDown(flags, point) : 0;
}

int TFriendItem::OnLButtonDblClk(UINT flags, CPoint point) {
    return m_rcCtrl.PtInRect(point) ? TCtrl::OnLButtonDblClk(flags, point) : 0;
}

// Handles only the release and the leaving of the text part. sender is a void pointer, so the part
// is converted to TObject before the addresses are compared; with multiple bases they could differ
// otherwise.
int TFriendItem::OnMessage(UINT message, WPARAM wParam, LPARAM, void* sender) {
    // The row's state follows its caption area.
    if (!parts_ || sender != static_cast<corekit::TObject*>(&parts_->text)) return 0;
    // The row's centre is passed as the point, because it lies inside the row whatever the pointer
    // does.
    if (message == TMSG_CTRL_LBUTTONUP) return TCtrl::OnLButtonUp(static_cast<UINT>(wParam), Centre(m_rcCtrl));
    if (message == TMSG_CTRL_MOUSELEAVE) {
        // The base gets the address of this local, which is good only for the length of the call.
        CPoint centre = Centre(m_rcCtrl);
        return TCtrl::OnMouseLeave(wParam, reinterpret_cast<LONG_PTR>(&centre));
    }
    return 0;
}

// Keeps the size and changes only the position. For a postponed row the new rectangle is the one
// Realise later passes to Create.
int TFriendItem::MoveTo(int x, int y) {
    const int w = m_rcCtrl.Width(), h = m_rcCtrl.Height();
    m_rcCtrl = CRect(x, y, x + w, y + h);
    if (later_) return 1;  // nothing drawn yet, nothing to lay out
    TCtrl::ResetRect();
    if (created_) {
        IconCtrl().Place(CRect(x, y, x + iconWidth_, y + h));
        TextCtrl().Place(CRect(x + iconWidth_, y, x + w, y + h));
    }
    if (!quiet_) InvalidateOwner();
    return 1;
}

// Moves the row without asking for a repaint, so the caller has to see to that once its layout is
// done.
void TFriendItem::LayoutAt(int x, int y) {
    quiet_ = true;
    MoveTo(x, y);
    quiet_ = false;
}

int TFriendItem::SetText(const char* text, veneer::TFont* font, veneer::TStrFormat* format) {
    Realise();
    // A lazy caption still waiting would overwrite this text at the next RealiseText.
    pending_.reset();
    return TextCtrl().SetText(text, font, format);
}

// Replaces a caption that is still waiting. Until RealiseText runs, Caption already returns the
// new text while the text part keeps the old one.
void TFriendItem::SetTextLazily(const char* text, const veneer::TFont& font, const veneer::TStrFormat& format) {
    pending_ = std::make_unique<PendingText>(PendingText{text ? text : "", SharedFont(font), format});
}

void TFriendItem::RealiseText() {
    if (!pending_) return;
    Realise();
    const std::unique_ptr<PendingText> caption = std::move(pending_);
    // SetText takes a font that is not const, and the shared one serves other rows too, so it gets
    // a copy.
    veneer::TFont font = *caption->font;
    TextCtrl().SetText(caption->text.c_str(), &font, &caption->format);
}

// While the row is postponed the last value set wins and is replayed by Realise; the setters below
// work the same way.
int TFriendItem::SetStatus(int state) {
    if (later_) {
        later_->state = state;
        return 1;
    }
    return TextCtrl().SetStatus(state);
}

int TFriendItem::SetIconType(int type) {
    if (later_) {
        later_->iconType = type;
        return 1;
    }
    return TextCtrl().SetIconType(type);
}

int TFriendItem::SetTextType(int type) {
    if (later_) {
        later_->textType = type;
        return 1;
    }
    return TextCtrl().SetTextType(type);
}

// Goes to the text part, like SetIconType, because the avatar picture belongs to that part;
// SetPartIcon is the one that reaches the icon part.
int TFriendItem::TransIcon(int alpha) {
    if (later_) {
        later_->alpha = alpha;
        return 1;
    }
    return TextCtrl().TransIcon(alpha);
}

int TFriendItem::SetPartIcon(const char* path) {
    if (later_) {
        later_->partIcon = path ? path : "";
        return 1;
    }
    return IconCtrl().SetImage(path, veneer::TIMG_ICON, 0);
}

// Moves the border between the two parts. Before creation the width is only kept, and OnCreate
// then uses it for the split.
int TFriendItem::SetIconWidth(int width) {
    iconWidth_ = width;
    if (created_) {
        CRect icon = IconCtrl().GetRect(), text = TextCtrl().GetRect();
        icon.right = m_rcCtrl.left + width;
        text.left = m_rcCtrl.left + width;
        IconCtrl().Place(icon);
        TextCtrl().Place(text);
    }
    return width;
}

// Realises the row first, so the list holds the controls it will really use. The pointers stay
// owned by the row and are good only as long as it lives.
void TFriendItem::CollectCtrls(std::vector<veneer::TCtrl*>& out) {
    Realise();
    out.push_back(this);
    out.push_back(&IconCtrl());
    out.push_back(&TextCtrl());
}

// The area starts at the text part's left edge, not the row's. Without a picture, a text edge of
// 20 and a row height of 40 give a right edge of 60.
CRect TFriendItem::GetAvatarRect() const {
    const TFriendItemPart& part = TextPart();
    const CRect text = part.GetRect();
    const CRect icon = part.IconRect();
    // Without an avatar picture the area is as wide as the row is high.
    const int right = icon.Width() > 0 ? icon.right : text.left + m_rcCtrl.Height();
    return CRect(text.left, text.top, right, m_rcCtrl.bottom);
}

// ---- a class node -----------------------------------------------------------------------------

namespace {
constexpr int kNodeCaptionWidth = 128;
constexpr int kWaitingSpeed = 5;
}  // namespace

TFriendNode::TFriendNode() : skin_(ThemeFolder()) {}

// These three are plain members, so they are always there to unadvise; the base destructor sees to
// the icon and text parts.
TFriendNode::~TFriendNode() {
    waiting_anm_.Unadvise(this);
    prev_.Unadvise(this);
    next_.Unadvise(this);
}

// Derives all five places from the row's rectangle. With a right edge of 230 and a prevGap of 58,
// the previous button spans 172 to 196 and the next one 202 to 226. The waiting picture takes the
// last 20 pixels of the caption's width, less a margin of 4.
void TFriendNode::PlaceParts(int prevGap) {
    const CRect rc = m_rcCtrl;
    const int iconRight = rc.left + iconWidth_;
    const int textRight = iconRight + kNodeCaptionWidth;
    IconCtrl().Place(CRect(rc.left, rc.top, iconRight, rc.bottom));
    TextCtrl().Place(CRect(iconRight, rc.top, textRight, rc.bottom));
    const int v = rc.top + (rc.Height() - 16) / 2;
    waiting_anm_.Place(CRect(textRight - 20, v, textRight - 4, v + 16));
    const int g = rc.top + (rc.Height() - 24) / 2;
    prev_.Place(CRect(rc.right - prevGap, g, rc.right - prevGap + 24, g + 24));
    next_.Place(CRect(rc.right - 28, g, rc.right - 4, g + 24));
}

int TFriendNode::OnCreate(UINT_PTR, LONG_PTR) {
    if (!m_pOwner) return 0;
    const CRect rc = m_rcCtrl;
    const int iconRight = rc.left + iconWidth_;
    const int textRight = iconRight + kNodeCaptionWidth;
    IconCtrl().Advise(this);
    TextCtrl().Advise(this);
    IconCtrl().SetIconType(1);
    IconCtrl().Create(CRect(rc.left, rc.top, iconRight, rc.bottom), m_pOwner, veneer::TCTRL_PASSIVE);
    // The caption has a fixed width instead of the rest of the row, which leaves the right side to
    // the page buttons.
    TextCtrl().Create(CRect(iconRight, rc.top, textRight, rc.bottom), m_pOwner, veneer::TCTRL_PUSH);
    created_ = true;

    const int v = rc.top + (rc.Height() - 16) / 2;
    waiting_anm_.Create(CRect(textRight - 20, v, textRight - 4, v + 16), m_pOwner, veneer::TCTRL_PASSIVE);
    waiting_anm_.SetAnm((skin_ + "/anm_waiting_16_16").c_str(), veneer::TWaiting::kFrames);
    veneer::TFont font = veneer::SongFont(9, RGB(16, 16, 16));
    veneer::TStrFormat format{4100, 0, 3};
    waiting_anm_.SelectFont(&font);
    waiting_anm_.SelectStrFormat(&format);
    waiting_anm_.Stop();

    const int g = rc.top + (rc.Height() - 24) / 2;
    prev_.Create(CRect(rc.right - 56, g, rc.right - 32, g + 24), m_pOwner, veneer::TCTRL_PUSH);
    next_.Create(CRect(rc.right - 28, g, rc.right - 4, g + 24), m_pOwner, veneer::TCTRL_PUSH);
    const char* kinds[3] = {"normal", "hover", "clicked"};
    // The loop index is also the picture's index in the button: 0 normal, 1 hover, 2 clicked.
    for (int i = 0; i < 3; ++i) {
        prev_.SetImage((skin_ + "/icon_prev_" + kinds[i] + ".png").c_str(), i, 0);
        next_.SetImage((skin_ + "/icon_next_" + kinds[i] + ".png").c_str(), i, 0);
    }
    // Hidden here because SetCollapsed below returns without touching the buttons when the node
    // needs no paging.
    prev_.Visible(0);
    next_.Visible(0);
    waiting_anm_.Advise(this);
    prev_.Advise(this);
    next_.Advise(this);
    SetCollapsed(1);
    return 1;
}

int TFriendNode::MoveTo(int x, int y) {
    const int h = m_rcCtrl.Height();
    // Stays in force only while the owner has no window to measure.
    int right = x + m_rcCtrl.Width();
    if (OwnerHasWindow()) {
        CRect client;
        m_pOwner->GetClientRect(&client);
        right = client.right;
    }
    // A node always reaches the list's right edge.
    m_rcCtrl = CRect(x, y, right, y + h);
    TCtrl::ResetRect();
    if (created_) {
        PlaceParts(58);
        waiting_anm_.RePos();
    }
    if (!quiet_) InvalidateOwner();
    return 1;
}

// cx is the amount taken off the width, not a new width, and the second argument is ignored.
int TFriendNode::ReSize(int cx, int) {
    m_rcCtrl.right -= cx;
    ResetRect();
    InvalidateOwner();
    return 1;
}

void TFriendNode::CollectCtrls(std::vector<veneer::TCtrl*>& out) {
    TFriendItem::CollectCtrls(out);
    out.push_back(&waiting_anm_);
    out.push_back(&prev_);
    out.push_back(&next_);
}

void TFriendNode::ShowPageButtons(int flag) {
    prev_.Visible(flag);
    next_.Visible(flag);
    prev_.Enable(flag);
    next_.Enable(flag);
}

// Ends the waiting animation whatever the argument. A closed node keeps its page buttons disabled
// even when it is enabled itself, and an open node without paging leaves them alone.
int TFriendNode::Enable(int enable) {
    StopWaiting();
    if (collapsed_) {
        prev_.Enable(0);
        next_.Enable(0);
    } else if (PagingNeeded()) {
        prev_.Enable(enable);
        next_.Enable(enable);
    }
    return TFriendItem::Enable(enable);
}

// Follows the same cases as Enable, so showing a closed node does not bring its page buttons back.
int TFriendNode::Visible(int visible) {
    StopWaiting();
    if (collapsed_) {
        prev_.Visible(0);
        next_.Visible(0);
    } else if (PagingNeeded()) {
        prev_.Visible(visible);
        next_.Visible(visible);
    }
    return TFriendItem::Visible(visible);
}

// The new state is kept even for a hidden node; its page buttons are brought in line by the next
// call of Visible.
void TFriendNode::SetCollapsed(int collapsed) {
    collapsed_ = collapsed;
    if (!m_bVisible) return;
    if (collapsed) StopWaiting();
    if (!PagingNeeded()) return;
    ShowPageButtons(collapsed ? 0 : 1);
}

int TFriendNode::OnLButtonDown(UINT flags, CPoint point) {
    // A press on a page button is no press on the node (which would open or close it).
    if ((prev_.IsVisible() && prev_.GetRect().PtInRect(point)) || (next_.IsVisible() && next_.GetRect().PtInRect(point)))
        return 1;
    return TFriendItem::OnLButtonDown(flags, point);
}

// A click on a visible page button goes out as a paging message and not as a click on the node.
// The node's address travels as LPARAM, so the receiver can tell which node to page.
int TFriendNode::OnLButtonClick(UINT flags, CPoint point) {
    if (prev_.IsVisible() && prev_.GetRect().PtInRect(point)) {
        PostMsg(TMSG_NODE_PREV, 0, reinterpret_cast<LPARAM>(this));
        return 1;
    }
    if (next_.IsVisible() && next_.GetRect().PtInRect(point)) {
        PostMsg(TMSG_NODE_NEXT, 0, reinterpret_cast<LPARAM>(this));
        return 1;
    }
    return TFriendItem::OnLButtonClick(flags, point);
}

void TFriendNode::StartWaiting() {
    // Stopping first lets a repeated call begin again from a stopped animation.
    waiting_anm_.Stop();
    waiting_anm_.Start(kWaitingSpeed);
    waiting_ = true;
}

void TFriendNode::StopWaiting() {
    // Enable and Visible come through here before the node is created too, when there is no
    // animation to stop yet.
    if (created_) waiting_anm_.Stop();
    waiting_ = false;
}

}  // namespace palbook::listwnd
