#include "veneer/tpanel.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "corekit/text_helpers.h"
#include "veneer/fixed_text.h"
#include "veneer/reference_dc.h"
#include "veneer/skin.h"
#include "veneer/tdialog.h"

namespace veneer {

namespace {

constexpr UINT kRepeatMs = 50;
constexpr int kTextSize = 1024;
// Button geometry: the gap to the panel and the thickness at creation and at placement.
constexpr int kButtonGap = 4;
constexpr int kButtonThick = 15;
constexpr int kSideButtonThick = 10;

struct Step {
    int dx;
    int dy;
};
// By TPanelButton: the up button moves the items up, and so on.
constexpr Step kSteps[4] = {{0, -10}, {0, 10}, {-2, 0}, {2, 0}};
constexpr const char* kButtonNames[4] = {"up", "down", "left", "right"};

// The caller's text of a fixed 1024-byte field, which need not end in a NUL.
CString FieldText(const char* field) { return CString(field, static_cast<int>(strnlen(field, kTextSize))); }

// The part of `src` that shows when `whole` is drawn only over `part` (both in owner
// coordinates), on one axis: pictures are cut, not squeezed into the smaller rectangle.
void CutSpan(LONG wholeLo, LONG wholeHi, LONG partLo, LONG partHi, LONG& srcLo, LONG& srcHi) {
    const long long span = wholeHi - wholeLo;
    if (span <= 0) return;
    const long long from = srcLo, length = srcHi - srcLo;
    srcLo = static_cast<LONG>(from + (partLo - wholeLo) * length / span);
    srcHi = static_cast<LONG>(from + (partHi - wholeLo) * length / span);
}

// Cells that fit along `extent` with `space` between them; at least one.
int CellsAlong(int extent, int cell, int space) {
    int count = 1;
    const int stride = cell + space;
    if (stride <= 0) return count;
    for (int w = extent - cell; w > 0 && w >= cell; w -= stride)
        if (w >= stride) ++count;
    return count;
}

// a / b rounded down, for a positive b.
long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

// ---- the item control ------------------------------------------------------------------------

// An item's control keeps its full (unclipped) geometry beside the clipped one the base draws,
// so the panel can move it and cut it at the panel's edges without re-rendering its caption.
class TPanelItem : public TCtrl {
public:
    // Puts the item at `rect`. A move keeps the rendered caption and icon placement and only
    // shifts them; a new size lays them out again.
    void Place(const CRect& rect) {
        // An owner may give the item its icon or caption placement after adding it; the kept
        // placement is then stale and the item is laid out again, as a new size would be.
        if (m_bPlaced && rect.Width() == m_rcFull.Width() && rect.Height() == m_rcFull.Height() &&
            m_nIconType == m_nLaidIconType && m_nTextType == m_nLaidTextType) {
            Shift(rect.left - m_rcFull.left, rect.top - m_rcFull.top);
            return;
        }
        m_rcFull = rect;
        Relayout();
    }

    void Shift(int dx, int dy) {
        m_rcFull.OffsetRect(dx, dy);
        m_rcFullIcon.OffsetRect(dx, dy);
        m_rcFullText.OffsetRect(dx, dy);
    }

    // Icon and caption laid out again inside the full rectangle, from whole pictures.
    void Relayout() {
        m_rcCtrl = m_rcFull;
        for (int i = 0; i < 4; ++i)
            if (m_szImage[i].cx >= 0 && m_szImage[i].cy >= 0)
                m_rcImageSrc[i] = CRect(0, 0, m_szImage[i].cx, m_szImage[i].cy);
        if (m_nIconType != 0)
            ResetIconRect();
        else
            m_rcIconPlace = m_rcCtrl;
        // The caption is placed from the control rectangle when it is rendered.
        if (m_pCaption) {
            const std::unique_ptr<Caption> caption = std::move(m_pCaption);
            SetText(caption->text, &caption->font, &caption->format);
        } else if (!m_strText.IsEmpty()) {
            SetText(m_strText, nullptr, nullptr);
        }
        m_rcFullIcon = m_rcIconPlace;
        m_rcFullText = m_rcText;
        m_nLaidIconType = m_nIconType;
        m_nLaidTextType = m_nTextType;
        for (int i = 0; i < 4; ++i) m_rcFullSrc[i] = m_rcImageSrc[i];
        m_rcFullTextSrc = m_rcTextSrc;
        m_bPlaced = true;
    }

    // Cuts the item at the panel's edges on the layout's axis; shown when any of it is inside.
    void ClipTo(const CRect& panel, int layout) {
        m_rcClip = panel;
        m_nClipLayout = layout;
        const bool vertical = layout == TPANEL_VERTICAL;
        const LONG lo = vertical ? panel.top : panel.left;
        const LONG hi = vertical ? panel.bottom : panel.right;
        const LONG fullLo = vertical ? m_rcFull.top : m_rcFull.left;
        const LONG fullHi = vertical ? m_rcFull.bottom : m_rcFull.right;
        const bool shown = fullHi > lo && fullLo < hi;
        if (!shown && m_bOutside && !m_bVisible) {
            // Still outside: the pictures' sources are whole already; only the places follow
            // (ShowPanel draws items outside the panel too).
            m_rcCtrl = m_rcFull;
            m_rcIconPlace = m_rcFullIcon;
            m_rcText = m_rcFullText;
            return;
        }

        CRect ctrl = m_rcFull, icon = m_rcFullIcon, text = m_rcFullText;
        CRect src[4] = {m_rcFullSrc[0], m_rcFullSrc[1], m_rcFullSrc[2], m_rcFullSrc[3]};
        CRect textSrc = m_rcFullTextSrc;
        if (shown) {
            // Clamps `part` into the panel on the axis and cuts the sources drawn into it.
            auto cut = [&](const CRect& whole, CRect& part, std::initializer_list<CRect*> sources) {
                LONG& a = vertical ? part.top : part.left;
                LONG& b = vertical ? part.bottom : part.right;
                const LONG wa = a, wb = b;
                a = std::clamp(a, lo, hi);
                b = std::clamp(b, a, hi);
                if (a == wa && b == wb) return;
                for (CRect* s : sources) {
                    if (vertical)
                        CutSpan(whole.top, whole.bottom, part.top, part.bottom, s->top, s->bottom);
                    else
                        CutSpan(whole.left, whole.right, part.left, part.right, s->left, s->right);
                }
            };
            cut(m_rcFull, ctrl, {&src[0], &src[1], &src[2]});
            cut(m_rcFullIcon, icon, {&src[3]});
            cut(m_rcFullText, text, {&textSrc});
        }
        m_rcCtrl = ctrl;
        m_rcIconPlace = icon;
        m_rcText = text;
        for (int i = 0; i < 4; ++i) m_rcImageSrc[i] = src[i];
        m_rcTextSrc = textSrc;
        if (shown) {
            Visible(1);
            Enable(m_bDisabledById ? 0 : 1);
        } else {
            Visible(0);
        }
        m_bOutside = !shown;
    }

    // A picture changed (a badge, the icon): lay the item out again where it is.
    int OnImageChange(int index) override {
        int result = TCtrl::OnImageChange(index);
        if (m_bPlaced) {
            Relayout();
            if (m_nClipLayout >= 0) ClipTo(m_rcClip, m_nClipLayout);
        }
        return result;
    }

    // The first caption of a new item, rendered where the item is first placed rather than
    // once where it was made and again there.
    void SetFirstCaption(const CString& text, const TFont& font, const TStrFormat& format) {
        m_pCaption = std::make_unique<Caption>(Caption{text, font, format});
    }
    // Renders the first caption where the item is, if no placing did.
    void RenderFirstCaption() {
        if (!m_pCaption) return;
        const std::unique_ptr<Caption> caption = std::move(m_pCaption);
        SetText(caption->text, &caption->font, &caption->format);
    }

    // Takes the part of the panel's move (mx, my) this item has not taken yet; false when it
    // had taken all of it.
    bool TakeMove(int mx, int my) {
        if (mx == m_nMovedX && my == m_nMovedY) return false;
        Shift(mx - m_nMovedX, my - m_nMovedY);
        m_nMovedX = mx;
        m_nMovedY = my;
        return true;
    }
    // Where it draws while shown: the control, its icon (which may overhang it) and caption.
    CRect Drawn() const {
        CRect drawn;
        if (!m_bVisible) return drawn;
        drawn.UnionRect(&m_rcCtrl, &m_rcIconPlace);
        drawn.UnionRect(&drawn, &m_rcText);
        return drawn;
    }

    // Clipped again where it was last clipped.
    void ClipAgain() {
        if (m_nClipLayout >= 0) ClipTo(m_rcClip, m_nClipLayout);
    }

    const CRect& Full() const { return m_rcFull; }
    void SetDisabledById(bool disabled) { m_bDisabledById = disabled; }
    bool DisabledById() const { return m_bDisabledById; }

private:
    CRect m_rcFull;
    CRect m_rcFullIcon;
    CRect m_rcFullText;
    CRect m_rcFullSrc[4];
    CRect m_rcFullTextSrc;
    CRect m_rcClip;
    int m_nClipLayout = -1;
    bool m_bPlaced = false;
    int m_nLaidIconType = 0;  // the placements the full rectangles were laid out with
    int m_nLaidTextType = 0;
    bool m_bDisabledById = false;
    bool m_bOutside = false;  // hidden by the last clip, all rectangles full
    int m_nMovedX = 0;  // the panel's move this item has taken
    int m_nMovedY = 0;
    struct Caption {
        CString text;
        TFont font;
        TStrFormat format;
    };
    std::unique_ptr<Caption> m_pCaption;
};

TPanel::Entry::Entry() = default;
TPanel::Entry::Entry(Entry&&) noexcept = default;
TPanel::Entry& TPanel::Entry::operator=(Entry&&) noexcept = default;
TPanel::Entry::~Entry() = default;

class TPanel::BusyScope {
public:
    explicit BusyScope(bool& busy) : busy_(busy), entered_(!busy) {
        if (entered_) busy_ = true;
    }
    ~BusyScope() {
        if (entered_) busy_ = false;
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    bool Entered() const { return entered_; }

private:
    bool& busy_;
    bool entered_;
};

// ---- life ------------------------------------------------------------------------------------

TPanel::TPanel(CRect rect, TDialog* owner, int layout, int style)
    : m_nLeft(rect.left), m_nTop(rect.top), m_nRight(rect.right), m_nBottom(rect.bottom), m_pOwner(owner),
      m_nLayout(layout), m_nStyle(style) {
    GetCurModulePath(m_szFolder, sizeof(m_szFolder));
    std::strcpy(m_szTheme, "blue");
}

TPanel::~TPanel() {
    for (int i = 0; i < 4; ++i) StopRepeat(i);
    ClearTCtrlMap(m_mapItems);
    for (TCtrl* button : {&m_btnUp, &m_btnDown, &m_btnLeft, &m_btnRight}) button->Unadvise(this);
    ReleaseItemPictures();
}

void TPanel::ReleaseItemPictures() {
    for (CDC& dc : m_dcItem) DeleteSafeDC(&dc);
}

bool TPanel::OwnerHasWindow() const { return m_pOwner && m_pOwner->GetSafeHwnd() && ::IsWindow(m_pOwner->GetSafeHwnd()); }

void TPanel::InvalidateOwner() {
    if (OwnerHasWindow()) m_pOwner->Invalidate(TRUE);
}

int TPanel::Create(CRect rect, TDialog* owner, int layout) {
    m_nLeft = rect.left;
    m_nTop = rect.top;
    m_nRight = rect.right;
    m_nBottom = rect.bottom;
    m_pOwner = owner;
    m_nLayout = layout;
    m_nMaxWidth = rect.Width();
    m_nMaxHeight = rect.Height();
    m_nGridLines = 0;
    if (!OwnerHasWindow()) return 0;

    // The buttons wear the theme the skin tree names now.
    char theme[kTextSize] = {};
    if (GetTheme(theme, sizeof(theme)) && theme[0]) std::strcpy(m_szTheme, theme);
    GetCurModulePath(m_szFolder, sizeof(m_szFolder));

    const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    struct Made {
        TCtrl* button;
        CRect at;
        int name;
    };
    Made made[2] = {};
    if (layout == TPANEL_VERTICAL) {
        const CRect up(l, b + kButtonGap, r, b + kButtonGap + kButtonThick);
        made[0] = {&m_btnUp, up, TPANEL_BTN_UP};
        made[1] = {&m_btnDown,
                   CRect(l, up.bottom + kButtonGap, r, up.bottom + kButtonGap + kButtonThick), TPANEL_BTN_DOWN};
    } else if (layout == TPANEL_HORIZONTAL) {
        made[0] = {&m_btnLeft, CRect(l - kButtonGap - kButtonThick, t, l - kButtonGap, b), TPANEL_BTN_LEFT};
        made[1] = {&m_btnRight, CRect(r + kButtonGap, t, r + kButtonGap + kButtonThick, b), TPANEL_BTN_RIGHT};
    }
    for (const Made& m : made) {
        if (!m.button) continue;
        m.button->Create(m.at, owner, TCTRL_PUSH);
        struct Slot {
            const char* state;
            int index;
        };
        for (const Slot& s : {Slot{"normal", TIMG_ICON}, Slot{"hover", TIMG_HOVER}, Slot{"clicked", TIMG_CLICKED}}) {
            CString file;
            file.Format("btn_scroll_%s_%s.png", kButtonNames[m.name], s.state);
            m.button->SetImage(SkinPicturePath(file, m_szTheme), s.index, 0);
        }
        m.button->Advise(this);
        m.button->Visible(0);
    }
    SetScrollButtonPos();
    CheckScrollButton();
    return 1;
}

int TPanel::SetPnlPos(int x, int y, int cx, int cy) {
    m_nLeft = x;
    m_nTop = y;
    m_nRight = x + cx;
    m_nBottom = y + cy;
    m_nMaxWidth = cx;
    m_nMaxHeight = cy;
    SortAndCheck();
    return 1;
}

int TPanel::OnParentSize(int dx, int dy) {
    if (!OwnerHasWindow()) return -1;
    if (dx == 0 && dy == 0) return 1;
    Resize(dx, dy);
    return 1;
}

int TPanel::Resize(int dx, int dy) {
    CRect client;
    m_pOwner->GetClientRect(&client);
    const int cr = client.Width(), cb = client.Height();
    const int cw = m_nCellWidth, ch = m_nCellHeight;
    if (m_nBottom + ch < cb) m_nBottom += dy;
    if (m_nRight + cw < cr) m_nRight += dx;
    m_nRight = std::max(m_nRight, m_nLeft + cw);
    m_nBottom = std::max(m_nBottom, m_nTop + ch);
    m_nBottom = std::min(m_nBottom, cb - ch);
    m_nRight = std::min(m_nRight, cr - cw);
    m_nRight = std::min(m_nRight, m_nLeft + m_nMaxWidth);
    m_nBottom = std::min(m_nBottom, m_nTop + m_nMaxHeight);
    SortAndCheck();
    UINT none = 0;
    Scroll(0, 0, none);
    InvalidateOwner();
    return 1;
}

// ---- settings --------------------------------------------------------------------------------

int TPanel::SetTCtrlAttr(tagTCtrl_Attr* attr) {
    // A cell of no size would lay out nothing and count columns for ever.
    if (!attr || attr->cx < 1 || attr->cy < 1) return 0;
    m_nCellWidth = attr->cx;
    m_nCellHeight = attr->cy;
    m_nGridLines = 0;
    m_nItemType = attr->type;
    m_nIconAlign = attr->iconAlign;
    const char* sources[3] = {attr->normal, attr->hover, attr->pressed};
    char* targets[3] = {m_szNormal, m_szHover, m_szPressed};
    ReferenceDC ref;
    for (int i = 0; i < 3; ++i) {
        // A field without its NUL names no file (and would not fit the panel's copy with one).
        const size_t length = strnlen(sources[i], kTextSize);
        const CString path = length < kTextSize ? CString(sources[i], static_cast<int>(length)) : CString();
        std::memcpy(targets[i], path.GetString(), static_cast<size_t>(path.GetLength()) + 1);
        int size[2] = {0, 0};
        // Refilled in place: items that borrow the DC see the new picture.
        MkMemDCFromFile(path, ref.get(), &m_dcItem[i], size);
        m_szItem[i] = CSize(size[0], size[1]);
    }
    return 1;
}

int TPanel::SetSpace(int horizontal, int vertical) {
    m_nHSpace = horizontal;
    m_nVSpace = vertical;
    m_nGridLines = 0;
    return 0;
}

int TPanel::SetStyle(int style) {
    m_nStyle = style;
    return style;
}

int TPanel::SelectTFont(TFont* font) {
    m_pFont = font ? std::make_unique<TFont>(*font) : nullptr;
    return 1;
}

int TPanel::SelectTStrFormat(TStrFormat* format) {
    m_pStrFormat = format ? std::make_unique<TStrFormat>(*format) : nullptr;
    return 1;
}

int TPanel::SetScrButtonVisible(int visible) {
    m_bScrButtonVisible = visible;
    return visible;
}

// ---- items -----------------------------------------------------------------------------------

TPanel::ItemMap::iterator TPanel::iFound(int id, ItemMap& items) {
    return std::find_if(items.begin(), items.end(), [id](const auto& item) { return item.id == id; });
}

int TPanel::InertToTCtrlMap(Entry entry, ItemMap& items) {
    // After the equal keys already there: equal keys keep the order they were added in.
    auto at = std::upper_bound(items.begin(), items.end(), entry.order,
                               [](int order, const Entry& e) { return order < e.order; });
    if (&items == &m_mapItems) m_setIds.insert(entry.id);
    const auto placed = items.insert(at, std::move(entry));
    return static_cast<int>(placed - items.begin());
}

int TPanel::ClearTCtrlMap(ItemMap& items) {
    // Last first: the panel stops observing its items in the reverse order it started, which the
    // observer table finds at once (a panel of 20,000 items closes in linear time).
    for (auto entry = items.rbegin(); entry != items.rend(); ++entry) {
        if (!entry->ctrl) continue;
        entry->ctrl->Unadvise(this);
        entry->ctrl.reset();
    }
    items.clear();
    if (&items == &m_mapItems) {
        m_setIds.clear();
        m_bSyncValid = false;
    }
    return 1;
}

int TPanel::AddTCtrl(TCtrl_Wrap* wrap, int) {
    if (!wrap) return 0;
    size_t placeFrom = 0;
    TPanelItem* added = nullptr;
    if (!m_setIds.count(wrap->id)) {
        if (!OwnerHasWindow()) return 0;
        auto ctrl = std::make_unique<TPanelItem>();
        ctrl->TakeMove(m_nMovedX, m_nMovedY);  // made where the moved grid starts
        ctrl->Advise(this);
        const CRect cell(m_nLeft, m_nTop, m_nLeft + m_nCellWidth, m_nTop + m_nCellHeight);
        if (!ctrl->Create(cell, m_pOwner, m_nItemType)) return 0;
        if (m_nIconAlign >= 1 && m_nIconAlign <= 3) {
            ctrl->SetIconType(m_nIconAlign);
            ctrl->SetTextType(m_nIconAlign == 3 ? 2 : 1);
        }
        Entry entry;
        entry.id = wrap->id;
        entry.icon = FieldText(wrap->icon);
        ctrl->SetImage(entry.icon, TIMG_ICON, 0);
        if (m_nItemType != 0) {
            ctrl->SetImage(&m_dcItem[1], m_szItem[1], TIMG_HOVER);
            ctrl->SetImage(&m_dcItem[2], m_szItem[2], TIMG_CLICKED);
        }
        const CString tips = FieldText(wrap->tips);
        if (!tips.IsEmpty()) ctrl->SetTips(tips);
        const CString text = FieldText(wrap->text);
        if (m_nStyle && !text.IsEmpty()) {
            TFont font;
            TStrFormat format{4100, 0, 3};
            if (m_pFont) {
                font = *m_pFont;
            } else {
                font.size = 9;
                std::strcpy(font.face, "宋体");
            }
            if (m_pStrFormat) format = *m_pStrFormat;
            ctrl->SetFirstCaption(text, font, format);
        }
        added = ctrl.get();
        wrap->ctrl = ctrl.get();
        entry.ctrl = std::move(ctrl);
        entry.order = wrap->order;
        placeFrom = static_cast<size_t>(InertToTCtrlMap(std::move(entry), m_mapItems));
    } else {
        placeFrom = m_mapItems.size();
    }
    // Only the items from the new one on change places, unless the grid moved since.
    if (!PlaceFrom(placeFrom)) SortTCtrl();
    if (added) added->RenderFirstCaption();
    SetScrollButtonPos();
    CheckScrollButton();
    InvalidateOwner();
    return 1;
}

int TPanel::RemoveTCtrl(TCtrl_Wrap* wrap) {
    if (!wrap) return 0;
    auto it = iFound(wrap->id, m_mapItems);
    if (it != m_mapItems.end()) {
        std::unique_ptr<TPanelItem> ctrl = std::move(it->ctrl);
        m_setIds.erase(it->id);
        m_mapItems.erase(it);
        if (ctrl) {
            // The record handed in is alive; another record of the same id may not be.
            if (wrap->ctrl == ctrl.get()) wrap->ctrl = nullptr;
            ctrl->Unadvise(this);
        }
    }
    SortAndCheck();
    UINT none = 0;
    Scroll(0, 0, none);
    InvalidateOwner();
    return 1;
}

int TPanel::Clear() { return ClearTCtrlMap(m_mapItems); }

TCtrl* TPanel::GetTCtrl(int id) const {
    for (const auto& entry : m_mapItems) {
        if (entry.id != id) continue;
        if (entry.ctrl) SyncItem(*entry.ctrl);
        return entry.ctrl.get();
    }
    return nullptr;
}

int TPanel::GetTCtrlTips(int id, CString& out) const {
    for (const auto& entry : m_mapItems) {
        if (entry.id != id || !entry.ctrl) continue;
        out = entry.ctrl->Tips();
        return 1;
    }
    return 0;
}

TCtrl* TPanel::GetScrollButton(int which) { return which >= 0 && which < 4 ? Button(which) : nullptr; }

TCtrl* TPanel::Button(int which) {
    switch (which) {
        case TPANEL_BTN_UP: return &m_btnUp;
        case TPANEL_BTN_DOWN: return &m_btnDown;
        case TPANEL_BTN_LEFT: return &m_btnLeft;
        default: return &m_btnRight;
    }
}

// ---- layout ----------------------------------------------------------------------------------

int TPanel::SortTCtrl() {
    BusyScope busy(m_bBusy);
    if (!busy.Entered()) return 0;
    const int cw = m_nCellWidth, ch = m_nCellHeight;
    if (m_nRight - m_nLeft < cw) m_nRight = m_nLeft + cw;
    if (m_nBottom - m_nTop < ch) m_nBottom = m_nTop + ch;

    m_nGridLines = 0;
    m_bSyncValid = false;
    if (m_nLayout == TPANEL_VERTICAL) {
        const int hsp = m_nHSpace > 0 ? m_nHSpace : 0;
        const int vsp = m_nVSpace > 0 ? m_nVSpace : ch / 8;
        const int columns = CellsAlong(m_nRight - m_nLeft, cw, hsp);
        const int extent = columns * cw + (columns - 1) * hsp;
        AdjustScrollButtonPos(extent, &m_btnUp);
        AdjustScrollButtonPos(extent, &m_btnDown);
        m_nGridLines = columns;
        m_nGridStep = ch + vsp;
    } else if (m_nLayout == TPANEL_HORIZONTAL) {
        // Rows are placed with the spacing they were counted with, so they stay inside.
        const int vsp = m_nVSpace > 0 ? m_nVSpace : 0;
        const int hsp = m_nHSpace > 0 ? m_nHSpace : 0;
        const int rows = CellsAlong(m_nBottom - m_nTop, ch, vsp);
        const int extent = rows * ch + (rows - 1) * vsp;
        AdjustScrollButtonPos(extent, &m_btnLeft);
        AdjustScrollButtonPos(extent, &m_btnRight);
        m_nGridLines = rows;
        m_nGridStep = cw + hsp;
    } else {
        return 1;
    }
    m_nMovedX = m_nMovedY = 0;
    PlaceItems(0);
    return 1;
}

void TPanel::PlaceItems(size_t from) {
    const int cw = m_nCellWidth, ch = m_nCellHeight;
    const int lines = std::max(1, m_nGridLines);
    size_t k = from;
    for (auto it = m_mapItems.begin() + static_cast<std::ptrdiff_t>(from); it != m_mapItems.end() && it->ctrl;
         ++it, ++k) {
        const int line = static_cast<int>(k / static_cast<size_t>(lines));
        const int cell = static_cast<int>(k % static_cast<size_t>(lines));
        int x, y;
        if (m_nLayout == TPANEL_VERTICAL) {
            const int hsp = m_nHSpace > 0 ? m_nHSpace : 0;
            m_nCtxWidth = cell * (cw + hsp);
            m_nCtxHeight = line * m_nGridStep;
            x = m_nLeft + m_nCtxWidth;
            y = m_nTop + m_nCtxHeight;
        } else {
            const int vsp = m_nVSpace > 0 ? m_nVSpace : 0;
            x = m_nLeft + line * m_nGridStep;
            y = m_nTop + cell * (ch + vsp);
        }
        it->ctrl->Place(CRect(x, y, x + cw, y + ch));
        it->ctrl->TakeMove(0, 0);
        ReSetCtrlStatus(it);
    }
    // Every item is where the grid puts it and clipped: the steps may start from here.
    m_bSyncValid = k == m_mapItems.size();
    m_nSyncLo = 0;
    m_nSyncHi = k;
}

bool TPanel::PlaceFrom(size_t from) {
    if (!m_bSyncValid || m_nGridLines <= 0 || m_nMovedX != 0 || m_nMovedY != 0) return false;
    BusyScope busy(m_bBusy);
    if (!busy.Entered()) return true;  // as SortTCtrl: nothing is placed while busy
    PlaceItems(std::min(from, m_mapItems.size()));
    return true;
}

void TPanel::SyncItem(TPanelItem& item) const {
    // An item that missed moves was hidden outside the panel: its clip only follows the place.
    if (item.TakeMove(m_nMovedX, m_nMovedY)) item.ClipAgain();
}

bool TPanel::ItemsInView(size_t& lo, size_t& hi) const {
    if (m_nGridLines <= 0 || m_nGridStep <= 0) return false;
    const bool vertical = m_nLayout == TPANEL_VERTICAL;
    const long long extent = vertical ? m_nBottom - m_nTop : m_nRight - m_nLeft;
    const long long moved = vertical ? m_nMovedY : m_nMovedX;
    const long long cell = vertical ? m_nCellHeight : m_nCellWidth;
    // Line r shows while r * step + moved + cell > 0 and r * step + moved < extent.
    const long long first = std::max(0LL, FloorDiv(-cell - moved, m_nGridStep) - 1);
    const long long last = FloorDiv(extent - moved, m_nGridStep) + 1;
    const long long n = static_cast<long long>(m_mapItems.size());
    lo = static_cast<size_t>(std::min(n, first * m_nGridLines));
    hi = static_cast<size_t>(std::clamp((last + 1) * m_nGridLines, static_cast<long long>(lo), n));
    return true;
}

int TPanel::ReSetCtrlStatus(ItemMap::iterator item) {
    if (item == m_mapItems.end() || !item->ctrl) return 0;
    // Other layouts place nothing, so there is nothing to clip either.
    if (m_nLayout == TPANEL_VERTICAL || m_nLayout == TPANEL_HORIZONTAL) item->ctrl->ClipTo(GetPanelRect(), m_nLayout);
    return 1;
}

int TPanel::AdjustScrollButtonPos(int extent, TCtrl* button) {
    if (!m_bScrButtonVisible || !button) return 1;
    CRect rc = button->GetRect();
    if (m_nLayout == TPANEL_VERTICAL)
        rc.right = rc.left + extent;
    else if (m_nLayout == TPANEL_HORIZONTAL)
        rc.bottom = rc.top + extent;
    button->Clip(rc);
    return 1;
}

void TPanel::SortAndCheck() {
    SortTCtrl();
    SetScrollButtonPos();
    CheckScrollButton();
}

int TPanel::SetScrollButtonPos() {
    const int l = m_nLeft, t = m_nTop, r = m_nRight, b = m_nBottom;
    if (m_bScrButtonVisible) {
        if (m_nLayout == TPANEL_VERTICAL) {
            m_btnUp.Clip(CRect(l, b + kButtonGap, r, b + kButtonGap + kButtonThick));
            const int below = b + 2 * kButtonGap + kButtonThick;
            m_btnDown.Clip(CRect(l, below, r, below + kButtonThick));
        } else if (m_nLayout == TPANEL_HORIZONTAL) {
            m_btnLeft.Clip(CRect(l - kButtonGap - kSideButtonThick, t, l - kButtonGap, b));
            m_btnRight.Clip(CRect(r + kButtonGap, t, r + kButtonGap + kSideButtonThick, b));
        }
    } else {
        ShowLayoutButtons(0);
    }
    return 1;
}

void TPanel::ShowButton(TCtrl& button, int show) {
    if (show) {
        button.Visible(1);
        button.Enable(1);
    } else {
        button.Visible(0);
    }
}

int TPanel::CheckScrollButton() {
    if (m_bScrButtonVisible)
        for (TCtrl* button : {&m_btnUp, &m_btnDown, &m_btnLeft, &m_btnRight}) ShowButton(*button, 0);
    if (m_mapItems.empty()) return 0;
    if (!m_bScrButtonVisible) return 1;
    // Full rectangles: an item cut at an edge still counts with all of it.
    SyncItem(*m_mapItems.front().ctrl);
    SyncItem(*m_mapItems.back().ctrl);
    const CRect first = m_mapItems.front().ctrl->Full();
    const CRect last = m_mapItems.back().ctrl->Full();
    if (m_nLayout == TPANEL_VERTICAL) {
        if (last.bottom > m_nBottom) ShowButton(m_btnUp, 1);
        if (first.top < m_nTop) ShowButton(m_btnDown, 1);
    } else if (m_nLayout == TPANEL_HORIZONTAL) {
        if (last.right > m_nRight) ShowButton(m_btnLeft, 1);
        if (first.left < m_nLeft) ShowButton(m_btnRight, 1);
    }
    return 1;
}

// ---- scrolling -------------------------------------------------------------------------------

int TPanel::Scroll(int dx, int dy, UINT& timer) {
    BusyScope busy(m_bBusy);
    if (!busy.Entered()) return 0;
    const bool repeating = timer != 0;
    if (repeating) {
        KillTTimer(timer);
        timer = 0;
    }

    // The ends are judged by the direction asked for: a step that cannot move any further has
    // reached its end (else a held button would re-arm for ever once the grid got there).
    const int askDx = dx, askDy = dy;
    bool end = m_mapItems.empty();
    if (!end) {
        SyncItem(*m_mapItems.front().ctrl);
        SyncItem(*m_mapItems.back().ctrl);
        // Never past the ends on the layout's axis: the grid stays where its layout puts it.
        const CRect first = m_mapItems.front().ctrl->Full();
        const CRect last = m_mapItems.back().ctrl->Full();
        if (m_nLayout == TPANEL_VERTICAL) {
            if (dy > 0) dy = std::min(dy, std::max(0, m_nTop - static_cast<int>(first.top)));
            if (dy < 0) dy = std::max(dy, std::min(0, m_nBottom - static_cast<int>(last.bottom)));
        } else if (m_nLayout == TPANEL_HORIZONTAL) {
            if (dx > 0) dx = std::min(dx, std::max(0, m_nLeft - static_cast<int>(first.left)));
            if (dx < 0) dx = std::max(dx, std::min(0, m_nRight - static_cast<int>(last.right)));
        }
    }
    if (m_bScrButtonVisible)
        PostMsg(TMSG_PANEL_SCROLL, static_cast<WPARAM>(static_cast<INT_PTR>(dx)), static_cast<LPARAM>(dy));

    if (!m_mapItems.empty()) {
        // Where the first and last items are once moved.
        CRect first = m_mapItems.front().ctrl->Full();
        CRect last = m_mapItems.back().ctrl->Full();
        first.OffsetRect(dx, dy);
        last.OffsetRect(dx, dy);
        auto reachEnd = [&](int which, TCtrl& opposite, bool oppositeNeeded) {
            end = true;
            StopRepeat(which);
            if (m_bScrButtonVisible) {
                TCtrl* button = Button(which);
                button->SetStatus(TSTATUS_NORMAL);
                ShowButton(*button, 0);
            }
            if (oppositeNeeded && m_bScrButtonVisible) ShowButton(opposite, 1);
        };
        if (m_nLayout == TPANEL_VERTICAL) {
            if (askDy > 0 && first.top >= m_nTop) reachEnd(TPANEL_BTN_DOWN, m_btnUp, last.bottom > m_nBottom);
            if (askDy < 0 && last.bottom <= m_nBottom) reachEnd(TPANEL_BTN_UP, m_btnDown, first.top < m_nTop);
            // Moving away from an end makes the way back available.
            if (m_bScrButtonVisible && dy > 0 && last.bottom > m_nBottom) ShowButton(m_btnUp, 1);
            if (m_bScrButtonVisible && dy < 0 && first.top < m_nTop) ShowButton(m_btnDown, 1);
        } else if (m_nLayout == TPANEL_HORIZONTAL) {
            if (askDx > 0 && first.left >= m_nLeft) reachEnd(TPANEL_BTN_RIGHT, m_btnLeft, last.right > m_nRight);
            if (askDx < 0 && last.right <= m_nRight) reachEnd(TPANEL_BTN_LEFT, m_btnRight, first.left < m_nLeft);
            if (m_bScrButtonVisible && dx > 0 && last.right > m_nRight) ShowButton(m_btnLeft, 1);
            if (m_bScrButtonVisible && dx < 0 && first.left < m_nLeft) ShowButton(m_btnRight, 1);
        }
    }

    // Only the items in view before or after the step are placed and clipped: the others were
    // hidden outside the panel and stay so (they take the move when they count again).
    const CRect panel = GetPanelRect();
    const bool clip = m_nLayout == TPANEL_VERTICAL || m_nLayout == TPANEL_HORIZONTAL;
    m_nMovedX += dx;
    m_nMovedY += dy;
    // Only what changes is repainted: the panel, its buttons and wherever a moved item drew
    // before or draws now (icons may overhang the panel across its axis).
    CRect changed = panel;
    for (TCtrl* button : {&m_btnUp, &m_btnDown, &m_btnLeft, &m_btnRight}) {
        const CRect place = button->GetRect();
        changed.UnionRect(&changed, &place);
    }
    auto step = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < m_mapItems.size(); ++k) {
            TPanelItem* item = m_mapItems[k].ctrl.get();
            if (!item) return false;
            CRect drawn = item->Drawn();
            changed.UnionRect(&changed, &drawn);
            item->TakeMove(m_nMovedX, m_nMovedY);
            if (clip) item->ClipTo(panel, m_nLayout);
            drawn = item->Drawn();
            changed.UnionRect(&changed, &drawn);
        }
        return true;
    };
    size_t lo = 0, hi = 0;
    const bool inView = clip && ItemsInView(lo, hi);
    if (inView && m_bSyncValid) {
        m_bSyncValid = step(m_nSyncLo, m_nSyncHi) && step(lo, hi);
    } else {
        m_bSyncValid = step(0, m_mapItems.size()) && inView;
    }
    m_nSyncLo = lo;
    m_nSyncHi = hi;
    if (!m_mapItems.empty()) {
        if (TPanelItem* front = m_mapItems.front().ctrl.get()) SyncItem(*front);
        if (TPanelItem* back = m_mapItems.back().ctrl.get()) SyncItem(*back);
    }
    if (OwnerHasWindow()) m_pOwner->InvalidateRect(&changed, TRUE);
    if (repeating && !end) timer = SetTTimer(kRepeatMs, 0, 0);
    return 1;
}

void TPanel::StartRepeat(int which) {
    StopRepeat(which);
    m_nTimer[which] = SetTTimer(kRepeatMs, 0, 0);
}

void TPanel::StopRepeat(int which) {
    if (m_nTimer[which]) KillTTimer(m_nTimer[which]);
    m_nTimer[which] = 0;
}

int TPanel::OnTTimer(UINT timerId, UINT_PTR, LONG_PTR) {
    if (timerId == 0) return 1;
    for (int which = 0; which < 4; ++which) {
        if (m_nTimer[which] != timerId) continue;
        // A press that ended away from the button never sends its release: stop with it.
        if (Button(which)->GetStatus() != TSTATUS_PRESSED) {
            StopRepeat(which);
            break;
        }
        Scroll(kSteps[which].dx, kSteps[which].dy, m_nTimer[which]);
        break;
    }
    return 1;
}

int TPanel::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void*) {
    auto buttonOf = [&](LPARAM from) {
        for (int which = 0; which < 4; ++which)
            if (from == reinterpret_cast<LPARAM>(Button(which))) return which;
        return -1;
    };
    // Only compared: a message names its control, which is never read through this value.
    auto itemOf = [&](LPARAM from) -> const Entry* {
        for (const auto& entry : m_mapItems)
            if (entry.ctrl && from == reinterpret_cast<LPARAM>(static_cast<TCtrl*>(entry.ctrl.get()))) return &entry;
        return nullptr;
    };
    const LPARAM self = reinterpret_cast<LPARAM>(this);
    switch (message) {
        case TMSG_CTRL_LBUTTONDOWN: {
            const int which = buttonOf(lParam);
            if (which >= 0) StartRepeat(which);
            break;
        }
        case TMSG_CTRL_LBUTTONUP: {
            const int which = buttonOf(lParam);
            if (which >= 0) {
                StopRepeat(which);
            } else if (const Entry* item = itemOf(lParam)) {
                PostMsg(TMSG_CTRL_LBUTTONUP, static_cast<WPARAM>(static_cast<INT_PTR>(item->id)), self);
            }
            break;
        }
        case TMSG_CTRL_CLICK:
            if (const Entry* item = itemOf(lParam))
                PostMsg(TMSG_CTRL_CLICK, static_cast<WPARAM>(static_cast<INT_PTR>(item->id)), self);
            break;
        case TMSG_PANEL_ITEM_NORMAL: {
            const int id = static_cast<int>(static_cast<INT_PTR>(wParam));
            for (auto& entry : m_mapItems)
                if (entry.id == id && entry.ctrl) entry.ctrl->SetStatus(TSTATUS_NORMAL);
            InvalidateOwner();
            break;
        }
        default:
            break;
    }
    return 1;
}

// ---- showing, clicking and items by id --------------------------------------------------------

void TPanel::ShowLayoutButtons(int show) {
    if (m_nLayout == TPANEL_VERTICAL) {
        ShowButton(m_btnUp, show);
        ShowButton(m_btnDown, show);
    } else if (m_nLayout == TPANEL_HORIZONTAL) {
        ShowButton(m_btnLeft, show);
        ShowButton(m_btnRight, show);
    }
}

int TPanel::HidePanel() {
    for (auto& entry : m_mapItems)
        if (entry.ctrl) entry.ctrl->Visible(0);
    m_bSyncValid = false;
    ShowLayoutButtons(0);
    InvalidateOwner();
    return 1;
}

int TPanel::ShowPanel() {
    for (auto& entry : m_mapItems) {
        if (!entry.ctrl) continue;
        entry.ctrl->TakeMove(m_nMovedX, m_nMovedY);
        entry.ctrl->Visible(1);
        entry.ctrl->Enable(entry.ctrl->DisabledById() ? 0 : 1);
    }
    m_bSyncValid = false;  // items outside the panel show until the next step
    // A page that turned the scroll buttons off never gets them back from here.
    if (m_bScrButtonVisible) ShowLayoutButtons(1);
    InvalidateOwner();
    return 1;
}

int TPanel::RunFirst() {
    if (m_bBusy) return 0;
    if (m_mapItems.empty() || !m_mapItems.front().ctrl) return 1;
    TPanelItem* first = m_mapItems.front().ctrl.get();
    first->OnLButtonClick(0, CPoint(0, 0));
    first->SetStatus(TSTATUS_PRESSED);
    InvalidateOwner();
    return 1;
}

void TPanel::ParseIdText(const char* text, int& id, CString& rest) {
    id = -1;
    rest.Empty();
    if (!text) return;
    char* after = nullptr;
    const long value = std::strtol(text, &after, 10);
    if (after == text) return;
    id = static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
    // The whole text after the separator, leading blanks skipped as "%s" skips them: tips may
    // hold blanks, and blanks alone are no tips.
    if (*after != ';') return;
    const char* tips = after + 1;
    while (*tips == ' ' || (*tips >= '\t' && *tips <= '\r')) ++tips;
    rest = CutGbkText(tips, kTextSize - 1);
}

int TPanel::SetItemsEnabled(const char* text, int enable) {
    int id = -1;
    CString tips;
    ParseIdText(text, id, tips);
    for (auto& entry : m_mapItems) {
        if (entry.id != id || !entry.ctrl) continue;
        if (!tips.IsEmpty()) entry.ctrl->SetTips(tips);
        entry.ctrl->SetDisabledById(!enable);
        // Scrolled-out items stay hidden (hiding disabled them already).
        if (!enable || entry.ctrl->IsVisible()) entry.ctrl->Enable(enable);
    }
    InvalidateOwner();
    return 0;
}

int TPanel::EnableTCtrl(const char* text) { return SetItemsEnabled(text, 1); }

int TPanel::DisableTCtrl(const char* text) { return SetItemsEnabled(text, 0); }

int TPanel::SetStatusIcon(const char* text) {
    if (!text || Split(text, ';', nullptr, 0, 0) != 2) return 0;
    CString parts[2];
    Split(text, ';', parts, 2, kTextSize);
    // A longer path would name another file once cut.
    if (parts[1].GetLength() > kTextSize - 1) return 0;
    const int id = static_cast<int>(std::strtol(parts[0], nullptr, 10));
    for (auto& entry : m_mapItems) {
        if (entry.id != id || !entry.ctrl) continue;
        entry.ctrl->SetImage(parts[1], TIMG_STATUS, 0);
        entry.ctrl->SetImage(entry.icon, TIMG_ICON, 0);
    }
    InvalidateOwner();
    return 0;
}

}  // namespace veneer
