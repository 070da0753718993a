#include "promodesk/workspace/list_row.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "corekit/log.h"
#include "corekit/text_helpers.h"
#include "platform/base/codepage.h"
#include "platform/base/shared_text.h"
#include "veneer/draw.h"
#include "veneer/skin.h"

namespace promodesk {
namespace {

constexpr COLORREF kGreyText = 0x999999;
constexpr int kCheckSize = 18;
constexpr int kIconSize = 16;
constexpr int kTextButtonWidth = 75;
constexpr int kTextButtonTop = 11;
constexpr int kTextButtonBottom = 32;
constexpr int kLaidButtonWidth = 18;

// A field of a caller's record, which need not end in a NUL.
template <size_t N>
std::string Field(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

template <size_t N>
std::string_view FieldView(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

// A field given back to a record made for replaying a kept operation (zeroed before).
template <size_t N>
void Put(char (&field)[N], std::string_view text) {
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

// Two texts of a record in one string, the first `firstLength` bytes long: a string is 32
// bytes even when empty (a link's tips, a picture button's caption).
std::string Join(std::string_view first, std::string_view second) {
    std::string both;
    both.reserve(first.size() + second.size());
    both.append(first).append(second);
    return both;
}
std::string_view FirstOf(const std::string& both, uint32_t firstLength) {
    return std::string_view(both).substr(0, firstLength);
}
std::string_view SecondOf(const std::string& both, uint32_t firstLength) {
    return std::string_view(both).substr(firstLength);
}

// What a kept operation needs of a caller's record: its texts as long as they are, not the
// record's fixed fields (a label record is 2 KB, a button 1.5 KB, nearly all of it unused). The
// operation holds it itself (the kept operations are moved, never copied), in one block.
struct KeptLabel {
    explicit KeptLabel(const tagTLIST_LABEL& r)
        : texts(Join(FieldView(r.text), FieldView(r.tips))), textLength(static_cast<uint32_t>(FieldView(r.text).size())),
          align(r.align), type(r.type), cmd(r.cmd), colour(r.colour), flags(r.flags) {}
    tagTLIST_LABEL Record() const {
        tagTLIST_LABEL r{};
        Put(r.text, FirstOf(texts, textLength));
        Put(r.tips, SecondOf(texts, textLength));
        r.align = align;
        r.type = type;
        r.cmd = cmd;
        r.colour = colour;
        r.flags = flags;
        return r;
    }
    std::string texts;  // the text, then the tips
    uint32_t textLength;
    int align, type, cmd, colour, flags;
};

// The picture paths are alike in every row of a list: one copy is kept for all of them.
struct KeptButton {
    explicit KeptButton(const tagTLIST_BUTTON& r)
        : normal(FieldView(r.normal)), hover(FieldView(r.hover)), pressed(FieldView(r.pressed)),
          texts(Join(FieldView(r.caption), FieldView(r.data))),
          captionLength(static_cast<uint32_t>(FieldView(r.caption).size())), cmd(r.cmd), index(r.index),
          width(r.width), height(r.height) {}
    tagTLIST_BUTTON Record() const {
        tagTLIST_BUTTON r{};
        Put(r.normal, normal.str());
        Put(r.hover, hover.str());
        Put(r.pressed, pressed.str());
        Put(r.caption, FirstOf(texts, captionLength));
        Put(r.data, SecondOf(texts, captionLength));
        r.cmd = cmd;
        r.index = index;
        r.width = width;
        r.height = height;
        return r;
    }
    platform::SharedText normal, hover, pressed;
    std::string texts;  // the caption, then the data
    uint32_t captionLength;
    int cmd, index, width, height;
};

// Read-only is read as yes or no: a byte keeps the record in the 40 bytes of its size class.
struct KeptEdit {
    explicit KeptEdit(const tagTLIST_EDIT& r)
        : text(Field(r.text)), height(r.height), readOnly(r.readOnly != 0), password(r.password) {}
    tagTLIST_EDIT Record() const {
        tagTLIST_EDIT r{};
        Put(r.text, text);
        r.readOnly = readOnly;
        r.height = height;
        r.password = password;
        return r;
    }
    std::string text;
    int height;
    bool readOnly;
    uint8_t password;
};

veneer::TFont Caption(COLORREF colour = 0, bool underline = false) {
    veneer::TFont font = veneer::SongFont(9, colour);
    font.underline = underline ? 1 : 0;
    return font;
}

veneer::TStrFormat FormatFor(int align) {
    const int near = align == 2 ? 1 : align == 3 ? 2 : 0;
    return veneer::TStrFormat{4100, near, 3};
}

// Moves a control and lays its picture and caption out again for the new size (a control
// already there keeps its caption as rendered).
void MoveCtrl(veneer::TCtrl* ctrl, const CRect& rect) {
    if (!ctrl || ctrl->GetRect() == rect) return;
    ctrl->Clip(rect);
    ctrl->ResetRect();
    CString caption;
    ctrl->GetText(caption);
    if (!caption.IsEmpty()) ctrl->SetText(caption, nullptr, nullptr);
}

void Log(const char* what) {
    char line[160];
    std::snprintf(line, sizeof(line), "list: %s", what);
    TLog(line);
}

std::string MarketFile(const char* name) { return ThemeFolder() + "/market/" + name; }

}  // namespace

std::string ThemeFolder() {
    char folder[1024] = {};
    GetCurModulePath(folder, sizeof(folder));
    char theme[256] = {};
    GetTheme(theme, sizeof(theme));
    return std::string(folder) + "/skins/" + theme;
}

std::string CutTipsLines(const char* text) {
    if (!text) return std::string();
    const std::u16string wide = platform::Cp936ToUtf16(text);
    std::u16string out;
    for (size_t at = 0; at < wide.size(); at += kListTipsRun) {
        if (at) out += u"\r\n";
        out += wide.substr(at, kListTipsRun);
    }
    return platform::Utf16ToCp936(out);
}

// ---- TListButton ------------------------------------------------------------------------------

int TListButton::OnMouseHover(UINT_PTR, LONG_PTR) {
    if (m_nStatus != veneer::TSTATUS_PRESSED) {
        m_nStatus = veneer::TSTATUS_HOVER;
        InvalidateOwner();
    }
    return 1;
}

int TListButton::OnLButtonDown(UINT, CPoint) {
    if (!OwnerHasWindow()) return 0;
    m_nStatus = veneer::TSTATUS_PRESSED;
    PostMsg(TMSG_CTRL_LBUTTONDOWN, 0, reinterpret_cast<LPARAM>(this));
    return 1;
}

int TListButton::OnLButtonClick(UINT, CPoint) {
    if (!OwnerHasWindow()) return 0;
    m_nStatus = veneer::TSTATUS_PRESSED;
    PostMsg(TMSG_CTRL_CLICK, 0, reinterpret_cast<LPARAM>(this));
    return 1;
}

int TListButton::OnRButtonDown(UINT, CPoint) {
    if (!OwnerHasWindow()) return 0;
    PostMsg(TMSG_CTRL_RBUTTONDOWN, 0, reinterpret_cast<LPARAM>(this));
    return 1;
}

int TListButton::OnLButtonDblClk(UINT, CPoint) {
    if (!OwnerHasWindow()) return 0;
    PostMsg(TMSG_CTRL_LBUTTONDBLCLK, 0, reinterpret_cast<LPARAM>(this));
    return 1;
}

// ---- TListCheckBox ----------------------------------------------------------------------------

int TListCheckBox::OnCreate(UINT_PTR, LONG_PTR) {
    m_strShown = MarketFile("login_check_clicked.png");
    SetImage(m_strShown.c_str(), veneer::TIMG_ICON, 0);
    SetIconType(1);
    SetTextType(1);
    return 1;
}

bool TListCheckBox::CursorOver() const {
    if (!OwnerHasWindow()) return false;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    m_pOwner->ScreenToClient(&cursor);
    return m_rcCtrl.PtInRect(cursor) != FALSE;
}

void TListCheckBox::ShowPicture(bool hover) {
    std::string file;
    if (!m_bEnable)
        file = MarketFile("login_check_clicked_enable.jpg");
    else if (m_nState)
        file = MarketFile(hover ? "login_check_clicked_hover.png" : "login_check_clicked.png");
    else
        file = hover ? MarketFile("login_check_hover.png") : ThemeFolder() + "/login_check_normal.png";
    if (file == m_strShown) return;
    m_strShown = file;
    SetImage(file.c_str(), veneer::TIMG_ICON, 0);
    InvalidateOwner();
}

int TListCheckBox::SetCheck(int state) {
    m_nState = state;
    if (m_bVisible && m_bEnable) ShowPicture(CursorOver());
    return state;
}

int TListCheckBox::OnMouseHover(UINT_PTR wParam, LONG_PTR lParam) {
    const int result = veneer::TCtrl::OnMouseHover(wParam, lParam);
    if (m_bVisible && m_bEnable) ShowPicture(true);
    return result;
}

int TListCheckBox::OnMouseLeave(UINT_PTR wParam, LONG_PTR lParam) {
    const int result = veneer::TCtrl::OnMouseLeave(wParam, lParam);
    if (m_bVisible && m_bEnable) ShowPicture(false);
    return result;
}

int TListCheckBox::Enable(int enable) {
    const int result = veneer::TCtrl::Enable(enable);
    ShowPicture(enable && CursorOver());
    return result;
}

int TListCheckBox::OnLButtonClick(UINT flags, CPoint point) {
    if (!veneer::TCtrl::OnLButtonClick(flags, point)) return 0;
    m_nState = m_nState ? 0 : 1;
    if (m_bVisible && m_bEnable) ShowPicture(true);
    PostMsg(TLM_CHECKTOGGLE, static_cast<WPARAM>(m_nState), reinterpret_cast<LPARAM>(this));
    return 1;
}

// ---- TListProgress ----------------------------------------------------------------------------

void TListProgress::CollectCtrls(std::vector<veneer::TCtrl*>& out) {
    out.push_back(this);
    for (auto& part : m_bg) out.push_back(&part);
    for (auto& part : m_fill) out.push_back(&part);
    out.push_back(&m_desc);
}

// ---- TListCell --------------------------------------------------------------------------------

TListCell::TListCell(veneer::TDialog* container, const CRect& rect, int column, bool realised)
    : m_pContainer(container),
      m_rcCell(rect),
      m_rcFirst(rect),
      m_nColumn(static_cast<int16_t>(column)),
      m_nFirstColumn(static_cast<int16_t>(column)),
      m_bRealised(realised) {
    static_assert(sizeof(LogMarks) == 4);
    if (m_bRealised) {
        m_link = std::make_unique<Link>(*this);
        m_parts = std::make_unique<Parts>();
    }
}

void TListCell::Realise() {
    if (m_bRealised || !m_pContainer || !m_pContainer->GetSafeHwnd()) return;
    m_bRealised = true;
    m_parts = std::make_unique<Parts>();
    if (!m_link) {
        m_link = std::make_unique<Link>(*this);
        if (m_pRow) m_link->Advise(m_pRow);
    }
    // From the state a new cell starts in, the kept operations make what they would have made.
    // They stay kept (and what is done to the made cell joins them): a cell let go again is
    // answered from them, and made again from them.
    KeptLog log;
    log.swap(m_later);
    const LogMarks marks = m_log;
    ResetToFirst();
    m_bReplaying = true;
    for (const auto& op : log) op(*this);
    m_bReplaying = false;
    m_later.swap(log);
    m_log = marks;
    if (m_pRow) m_pRow->NoteMade();
}

void TListCell::SetRow(TListRow* row) {
    if (m_link && m_pRow) m_link->Unadvise(m_pRow);
    m_pRow = row;
    if (m_link && m_pRow) m_link->Advise(m_pRow);
}

void TListCell::ResetToFirst() {
    m_kept = Kept{};
    m_nKind = TLC_TEXT;
    m_nAlign = kFirstAlign;
    m_clrLabel = 0;
    m_rcCell = m_rcFirst;
    m_nColumn = m_nFirstColumn;
}

bool TListCell::Release() {
    if (!m_bRealised) return true;
    const bool editFocused = m_parts->edit && m_parts->edit->GetSafeHwnd() && ::GetFocus() == m_parts->edit->GetSafeHwnd();
    if (editFocused) return false;  // the user is typing there
    // What the user changed in the cell: kept as if it had been done to it.
    int checked = -1;
    if (m_nKind == TLC_CHECK && m_parts->check) checked = m_parts->check->GetCheck();
    bool typedKept = false;
    CString typed;
    if (m_nKind == TLC_EDIT && m_parts->edit && m_parts->edit->GetSafeHwnd()) {
        m_parts->edit->GetWindowText(typed);
        typedKept = true;
    }
    DropCtrls();
    m_bRealised = false;
    // The kept operations run again on the cell as it was made, not made: they are kept again
    // (compacted as they go) and its answers come from them, exactly as before it was first made.
    KeptLog log;
    log.swap(m_later);
    m_log = LogMarks{};
    ResetToFirst();
    for (const auto& op : log) op(*this);
    // Kept only where it differs from what the kept operations give, so a row scrolled past
    // again and again keeps no more than one of each.
    if (checked >= 0 && m_nKind == TLC_CHECK && m_kept.check && checked != m_kept.checkState) SetChecked(checked);
    if (typedKept && m_nKind == TLC_EDIT && m_kept.edit && m_kept.caption != typed.GetString()) {
        m_kept.caption = typed.GetString();
        // Only the window's text: a caller's SetText would also lay the cell out again.
        Later([t = m_kept.caption](TListCell& c) {
            if (c.m_parts && c.m_parts->edit && c.m_parts->edit->GetSafeHwnd()) c.m_parts->edit->SetWindowText(t.c_str());
        });
    }
    return true;
}

void TListCell::DropCtrls() {
    if (!m_parts) return;
    m_parts->text.reset();
    m_parts->icon.reset();
    for (auto& b : m_parts->buttons) b->Unadvise(m_link.get());
    m_parts->buttons.clear();
    m_parts->progress.reset();
    if (m_parts->label) m_parts->label->Unadvise(m_link.get());
    m_parts->label.reset();
    if (m_parts->check) m_parts->check->Unadvise(m_link.get());
    m_parts->check.reset();
    DropEdit();
    m_parts.reset();
}

void TListCell::DropEdit() {
    if (!m_parts) return;
    if (m_parts->edit) {
        const int id = m_parts->edit->GetSafeHwnd() ? m_parts->edit->GetDlgCtrlID() : 0;
        if (m_parts->edit->GetSafeHwnd()) m_parts->edit->DestroyWindow();
        if (id > 0) veneer::ReleaseTCtrlId(id);
        m_parts->edit.reset();
    }
    m_parts->editMade = false;
    m_parts->editShown = true;
    m_parts->editVisible = false;
}

void TListCell::Record(std::function<void(TListCell&)> op) {
    if (!m_bReplaying) Later(std::move(op));
}

void TListCell::KeepText(const char* text, int align, bool grey) {
    if (m_bReplaying) return;
    // A caption set again right after the last one replaces it (a status updated every second
    // keeps one); an alignment it did not give is the last one's.
    if (m_log.lastText && !m_later.empty()) {
        if (align == 0) align = m_log.lastTextAlign;
        m_later.back() = [t = std::string(text), align, grey](TListCell& c) { c.SetText(t.c_str(), align, grey); };
    } else {
        Later([t = std::string(text), align, grey](TListCell& c) { c.SetText(t.c_str(), align, grey); });
    }
    m_log.lastText = true;
    m_log.lastTextAlign = NarrowAlign(align);
}

TListCell::~TListCell() { DropEdit(); }

void TListCell::CollectCtrls(std::vector<veneer::TCtrl*>& out) const {
    if (!m_bRealised) return;
    if (m_parts->text) out.push_back(m_parts->text.get());
    if (m_parts->icon) out.push_back(m_parts->icon.get());
    for (const auto& b : m_parts->buttons) out.push_back(b.get());
    if (m_parts->progress) m_parts->progress->CollectCtrls(out);
    if (m_parts->label) out.push_back(m_parts->label.get());
    if (m_parts->check) out.push_back(m_parts->check.get());
}

void TListCell::ShowEditIn(bool inView) {
    m_bInView = inView;
    if (!m_bRealised) return;
    // The window's state as last set here: asking the window on every wheel step for every row
    // was most of a step's cost.
    const bool show = inView && m_parts->editShown;
    if (!m_parts->edit || m_parts->editVisible == show || !m_parts->edit->GetSafeHwnd()) return;
    m_parts->edit->ShowWindow(show ? SW_SHOW : SW_HIDE);
    m_parts->editVisible = show;
}

TListButton* TListCell::Button(int i) const {
    return i >= 0 && i < ButtonCount() ? m_parts->buttons[static_cast<size_t>(i)].get() : nullptr;
}

veneer::TStrFormat TListCell::Format() const { return FormatFor(m_nAlign); }

void TListCell::Repaint() {
    if (!m_bRealised || m_bReplaying) return;
    if (m_pContainer && m_pContainer->GetSafeHwnd()) m_pContainer->InvalidateRect(&m_rcCell, TRUE);
}

void TListCell::Layout() {
    if (!m_bRealised) return;
    const CRect& r = m_rcCell;
    switch (m_nKind) {
    case TLC_TEXT:
        if (m_parts->icon) {
            MoveCtrl(m_parts->icon.get(), CRect(r.left, r.top + 12, r.left + kIconSize, r.top + 28));
            MoveCtrl(m_parts->text.get(), CRect(r.left + kIconSize, r.top + 1, r.right, r.bottom - 1));
        } else {
            MoveCtrl(m_parts->text.get(), r);
        }
        break;
    case TLC_BUTTONS: {
        int x = r.left;
        for (auto& b : m_parts->buttons) {
            MoveCtrl(b.get(), CRect(x, r.top + 2, x + kLaidButtonWidth, r.bottom - 2));
            x += kLaidButtonWidth + kListCellGap;
        }
        break;
    }
    case TLC_PROGRESS:
        if (m_parts->progress) m_parts->progress->SetRect(r);
        break;
    case TLC_LABEL:
        MoveCtrl(m_parts->label.get(), r);
        break;
    case TLC_CHECK: {
        const int x = r.left + (r.Width() - kCheckSize) / 2;
        const int y = r.top + (r.Height() - kCheckSize) / 2;
        MoveCtrl(m_parts->check.get(), CRect(x, y, x + kCheckSize, y + kCheckSize));
        break;
    }
    case TLC_EDIT:
        if (m_parts->edit && m_parts->edit->GetSafeHwnd())
            m_parts->edit->MoveWindow(r.left, r.top + 1, r.Width(), r.Height() - 2, TRUE);
        break;
    default:
        break;
    }
}

void TListCell::Place(const CRect& rect, int column) {
    if (!m_bReplaying) {
        // A placement right after another replaces it: a list laid out again and again keeps one.
        // Packed into the function's own 16 bytes where it fits, so a placement (one per cell)
        // takes no block of its own.
        std::function<void(TListCell&)> op;
        const bool packs = rect.Width() >= 0 && rect.Width() <= UINT16_MAX && rect.Height() >= 0 &&
                           rect.Height() <= UINT16_MAX;
        if (packs) {
            struct Packed {
                int32_t left, top;
                uint16_t width, height;
                int32_t column;
            };
            static_assert(sizeof(Packed) == 16);
            const Packed p{rect.left, rect.top, static_cast<uint16_t>(rect.Width()), static_cast<uint16_t>(rect.Height()),
                           column};
            op = [p](TListCell& c) { c.Place(CRect(p.left, p.top, p.left + p.width, p.top + p.height), p.column); };
        } else {
            op = [rect, column](TListCell& c) { c.Place(rect, column); };
        }
        if (m_log.lastPlace && !m_later.empty())
            m_later.back() = std::move(op);
        else
            Later(std::move(op));
        m_log.lastPlace = true;
    }
    if (!m_bRealised) {
        m_rcCell = rect;
        m_nColumn = static_cast<int16_t>(column);
        return;
    }
    m_rcCell = rect;
    m_nColumn = static_cast<int16_t>(column);
    Layout();
}

void TListCell::SetAlignment(int align) {
    if (!m_bRealised) {
        Later([align](TListCell& c) { c.SetAlignment(align); });
        m_nAlign = NarrowAlign(align);
        return;
    }
    Record([align](TListCell& c) { c.SetAlignment(align); });
    m_nAlign = NarrowAlign(align);
    veneer::TStrFormat format = Format();
    CString caption;
    if (m_nKind == TLC_TEXT && m_parts->text) {
        m_parts->text->GetText(caption);
        m_parts->text->SetText(caption, nullptr, &format);
    } else if (m_nKind == TLC_LABEL && m_parts->label) {
        m_parts->label->GetText(caption);
        m_parts->label->SetText(caption, nullptr, &format);
    }
}

int TListCell::SetText(const char* text, int align, bool grey) {
    if (!text) text = "";
    KeepText(text, align, grey);
    if (!m_bRealised) {
        if (align != 0) m_nAlign = NarrowAlign(align);
        if (m_nKind == TLC_EDIT && m_kept.edit) {
            m_kept.caption = text;
        } else if (m_nKind == TLC_LABEL && m_kept.label) {
            m_kept.caption = text;
        } else if (m_nKind == TLC_TEXT) {
            m_kept.text = true;
            m_kept.caption = text;
        }
        return TLR_OK;
    }
    if (align != 0) m_nAlign = NarrowAlign(align);
    veneer::TStrFormat format = Format();
    switch (m_nKind) {
    case TLC_EDIT:
        if (m_parts->edit && m_parts->edit->GetSafeHwnd()) m_parts->edit->SetWindowText(text);
        break;
    case TLC_LABEL:
        if (m_parts->label) m_parts->label->SetText(text, nullptr, &format);
        break;
    case TLC_TEXT: {
        if (!m_parts->text) {
            m_parts->text = std::make_unique<veneer::TCtrl>();
            m_parts->text->Create(m_rcCell, m_pContainer, veneer::TCTRL_PASSIVE);
        }
        veneer::TFont font = Caption(grey ? kGreyText : 0);
        m_parts->text->SetText(text, &font, &format);
        break;
    }
    default:
        return TLR_OK;  // buttons, progress and check boxes have no text
    }
    Layout();
    Repaint();
    return TLR_OK;
}

int TListCell::GetText(CString& text) const {
    if (!m_bRealised) {
        if (m_nKind == TLC_TEXT && m_kept.text)
            text = m_kept.caption.c_str();
        else if (m_nKind == TLC_LABEL && m_kept.label)
            text = m_kept.caption.c_str();
        else if (m_nKind == TLC_EDIT && m_kept.edit)
            text = m_kept.caption.c_str();
        return text.GetLength();
    }
    if (m_nKind == TLC_TEXT && m_parts->text)
        m_parts->text->GetText(text);
    else if (m_nKind == TLC_LABEL && m_parts->label)
        m_parts->label->GetText(text);
    else if (m_nKind == TLC_EDIT && m_parts->edit && m_parts->edit->GetSafeHwnd())
        m_parts->edit->GetWindowText(text);
    return text.GetLength();
}

int TListCell::SetIcon(const char* path) {
    if (m_nKind != TLC_TEXT) return TLR_NOT_TEXT;
    if (!m_bRealised) {
        // An icon's path is alike in every row: one copy is kept for all of them.
        Later([p = platform::SharedText(path)](TListCell& c) { c.SetIcon(p.GetString()); });
        return TLR_OK;
    }
    Record([p = platform::SharedText(path)](TListCell& c) { c.SetIcon(p.GetString()); });
    if (!m_parts->icon) {
        m_parts->icon = std::make_unique<veneer::TCtrl>();
        m_parts->icon->Create(CRect(m_rcCell.left, m_rcCell.top + 12, m_rcCell.left + kIconSize, m_rcCell.top + 28),
                        m_pContainer, veneer::TCTRL_PASSIVE);
    }
    for (int slot : {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED}) m_parts->icon->SetImage(path, slot, 0);
    Layout();
    Repaint();
    return TLR_OK;
}

int TListCell::SetLabel(const tagTLIST_LABEL* label) {
    if (!label) return TLR_OK;
    if (!m_bRealised) {
        Later([kept = KeptLabel(*label)](TListCell& c) {
            const auto r = kept.Record();
            c.SetLabel(&r);
        });
        if (label->flags & 2) m_clrLabel = static_cast<COLORREF>(label->colour);
        const int result = m_kept.label ? TLR_OK : 1;  // 1: the label's Create
        if (!m_kept.label && (label->flags & 1)) m_nAlign = NarrowAlign(label->align);
        m_kept.label = true;
        m_kept.caption = Field(label->text);
        m_nKind = TLC_LABEL;
        return result;
    }
    Record([kept = KeptLabel(*label)](TListCell& c) {
        const auto r = kept.Record();
        c.SetLabel(&r);
    });
    if (label->flags & 2) m_clrLabel = static_cast<COLORREF>(label->colour);
    int result = TLR_OK;
    const std::string text = Field(label->text);
    if (m_parts->label) {
        m_parts->label->SetText(text.c_str(), nullptr, nullptr);
        m_parts->label->SetType(label->type);
    } else {
        m_parts->label = std::make_unique<veneer::TLabel>();
        const bool link = label->type == 1;
        result = m_parts->label->Create(m_rcCell, m_pContainer, link ? veneer::TCTRL_PUSH : veneer::TCTRL_PASSIVE);
        m_parts->label->Advise(m_link.get());
        if (link) m_parts->label->TSetInt("cmd", label->cmd);
        if (label->flags & 1) m_nAlign = NarrowAlign(label->align);
        m_parts->label->SetType(label->type);
        veneer::TFont font = Caption(m_clrLabel, link);
        veneer::TStrFormat format = Format();
        m_parts->label->SetText(text.c_str(), &font, &format);
    }
    m_parts->label->SetTips(Field(label->tips).c_str());
    m_nKind = TLC_LABEL;
    Repaint();
    return result;
}

int TListCell::SetLabelText(const tagTLIST_LABEL* label) {
    if (!m_bRealised) {
        if (m_nKind != TLC_LABEL || !m_kept.label) return TLR_NOT_LABEL;
        if (!label) return TLR_OK;
        Later([kept = KeptLabel(*label)](TListCell& c) {
            const auto r = kept.Record();
            c.SetLabelText(&r);
        });
        m_kept.caption = Field(label->text);
        return TLR_OK;
    }
    if (m_nKind != TLC_LABEL || !m_parts->label) return TLR_NOT_LABEL;
    if (!label) return TLR_OK;
    Record([kept = KeptLabel(*label)](TListCell& c) {
        const auto r = kept.Record();
        c.SetLabelText(&r);
    });
    m_parts->label->SetText(Field(label->text).c_str(), nullptr, nullptr);
    m_parts->label->TSetInt("cmd", label->cmd);
    Repaint();
    return TLR_OK;
}

int TListCell::SetCheck(const tagTLIST_CHECK* check) {
    if (!check) return TLR_OK;
    if (!m_bRealised) {
        Later([kept = *check](TListCell& c) { c.SetCheck(&kept); });
        const int result = m_kept.check ? TLR_OK : 1;  // 1: the box's Create
        if (!m_kept.check) m_kept.checkState = check->state;
        m_kept.check = true;
        m_nKind = TLC_CHECK;
        return result;
    }
    Record([kept = *check](TListCell& c) { c.SetCheck(&kept); });
    int result = TLR_OK;
    if (!m_parts->check) {
        m_parts->check = std::make_unique<TListCheckBox>();
        const int x = m_rcCell.left + (m_rcCell.Width() - kCheckSize) / 2;
        const int y = m_rcCell.top + (m_rcCell.Height() - kCheckSize) / 2;
        result = m_parts->check->Create(CRect(x, y, x + kCheckSize, y + kCheckSize), m_pContainer, veneer::TCTRL_PUSH);
        m_parts->check->Advise(m_link.get());
        m_parts->check->TSetInt("cmd", check->cmd);
        m_parts->check->SetCheck(check->state);
    } else {
        // An existing box keeps its state: the user may have changed it.
        m_parts->check->TSetInt("cmd", check->cmd);
    }
    m_parts->check->Enable(check->enabled);
    m_nKind = TLC_CHECK;
    Repaint();
    return result;
}

int TListCell::SetChecked(int state) {
    if (!m_bRealised) {
        if (m_nKind != TLC_CHECK || !m_kept.check) return TLR_NOT_CHECK;
        Later([state](TListCell& c) { c.SetChecked(state); });
        m_kept.checkState = state;
        return state;
    }
    if (m_nKind != TLC_CHECK || !m_parts->check) return TLR_NOT_CHECK;
    Record([state](TListCell& c) { c.SetChecked(state); });
    m_parts->check->SetCheck(state);
    Repaint();
    return state;
}

int TListCell::SetProgress() {
    if (!m_bRealised) {
        Later([](TListCell& c) { c.SetProgress(); });
        const int result = m_kept.progress ? TLR_OK : 1;  // 1: the bar's Create
        m_kept.progress = true;
        m_nKind = TLC_PROGRESS;
        return result;
    }
    Record([](TListCell& c) { c.SetProgress(); });
    int result = TLR_OK;
    if (!m_parts->progress) {
        m_parts->progress = std::make_unique<TListProgress>();
        const CRect& r = m_rcCell;
        result = m_parts->progress->Create(CRect(r.left + 2, r.top + 15, r.right - 2, r.top + 31), m_pContainer,
                                     veneer::TCTRL_PASSIVE);
        const std::string folder = ThemeFolder() + "/progress/";
        m_parts->progress->SetBgs((folder + "pro_bg_left.png").c_str(), (folder + "pro_bg_mid.png").c_str(),
                            (folder + "pro_bg_right.png").c_str(), (folder + "pro_thm_left.png").c_str(),
                            (folder + "pro_thm_mid.png").c_str(), (folder + "pro_thm_right.png").c_str());
        m_parts->progress->SetPos(0);
    }
    m_nKind = TLC_PROGRESS;
    Repaint();
    return result;
}

int TListCell::SetProgressPos(int percent) {
    if (!m_bRealised) {
        if (m_nKind != TLC_PROGRESS || !m_kept.progress) return TLR_NOT_PROGRESS;
        if (percent < 0 || percent > 100) return 0;  // the bar refuses it and keeps its place
        KeepPos(percent);
        return 1;
    }
    if (m_nKind != TLC_PROGRESS || !m_parts->progress) return TLR_NOT_PROGRESS;
    if (percent >= 0 && percent <= 100 && !m_bReplaying) KeepPos(percent);
    const int result = m_parts->progress->SetPos(percent);
    Repaint();
    return result;
}

void TListCell::KeepPos(int percent) {
    // Only the last position shows: a busy upload sets it many times, seen or not.
    auto op = [percent](TListCell& c) { c.SetProgressPos(percent); };
    if (m_log.pos != LogMarks::kNoPos && m_log.pos < m_later.size()) {
        m_later[m_log.pos] = op;
    } else {
        Later(op);
        if (m_later.size() - 1 < LogMarks::kNoPos) m_log.pos = static_cast<uint32_t>(m_later.size() - 1);
    }
}

int TListCell::SetEdit(const tagTLIST_EDIT* edit) {
    if (!edit) return 0;
    m_nKind = TLC_EDIT;
    if (!m_bRealised) {
        if (!m_kept.editTried) {
            m_kept.editTried = true;
            m_kept.edit = m_pContainer && m_pContainer->GetSafeHwnd();
        }
        if (!m_kept.edit) return 0;
        Later([kept = KeptEdit(*edit)](TListCell& c) {
            const auto r = kept.Record();
            c.SetEdit(&r);
        });
        m_kept.caption = edit->password ? std::string() : Field(edit->text);
        return 1;
    }
    Record([kept = KeptEdit(*edit)](TListCell& c) {
        const auto r = kept.Record();
        c.SetEdit(&r);
    });
    if (!m_parts->editMade) {
        m_parts->editMade = true;
        auto window = std::make_unique<CEdit>();
        const int id = GenTCtrlId();
        const CRect r(m_rcCell.left, m_rcCell.top + 10, m_rcCell.right, m_rcCell.top + 10 + edit->height);
        if (id <= 0 || !m_pContainer || !m_pContainer->GetSafeHwnd() ||
            !window->Create(0x50810000, r, m_pContainer, static_cast<UINT>(id))) {
            if (id > 0) veneer::ReleaseTCtrlId(id);
            return 0;
        }
        m_parts->editVisible = (window->GetStyle() & WS_VISIBLE) != 0;
        m_parts->edit = std::move(window);
    }
    if (!m_parts->edit || !m_parts->edit->GetSafeHwnd()) return 0;
    m_parts->edit->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), 0);
    m_parts->editShown = true;
    ShowEditIn(m_bInView);
    const std::string text = Field(edit->text);
    if (edit->password) {
        // Each character in turn: the last one masks the input.
        for (unsigned char c : text) m_parts->edit->SendMessage(EM_SETPASSWORDCHAR, c, 0);
        m_parts->edit->SetWindowText("");
    } else {
        m_parts->edit->SetWindowText(text.c_str());
    }
    m_parts->edit->SendMessage(EM_SETREADONLY, edit->readOnly ? TRUE : FALSE, 0);
    return 1;
}

void TListCell::KeepButtonData(const tagTLIST_BUTTON* button) {
    // A caller's data holds no NUL (it is read up to the first): the buttons' data are kept in
    // one string, each after a NUL but the first.
    if (m_kept.buttonData)
        m_kept.buttonData->append(1, '\0').append(FieldView(button->data));
    else
        m_kept.buttonData = std::make_unique<std::string>(FieldView(button->data));
}

void TListCell::PlaceButtons(int width, int top, int bottom) {
    int x = m_rcCell.left;
    for (auto& b : m_parts->buttons) {
        MoveCtrl(b.get(), CRect(x, top, x + width, bottom));
        x += width + kListCellGap;
    }
    Repaint();
}

int TListCell::AddImageButton(const tagTLIST_BUTTON* button) {
    if (!button) return TLR_OK;
    if (!m_bRealised) {
        Later([kept = KeptButton(*button)](TListCell& c) {
            const auto r = kept.Record();
            c.AddImageButton(&r);
        });
        KeepButtonData(button);
        m_nKind = TLC_BUTTONS;
        return TLR_OK;
    }
    Record([kept = KeptButton(*button)](TListCell& c) {
        const auto r = kept.Record();
        c.AddImageButton(&r);
    });
    auto b = std::make_unique<TListButton>();
    b->Create(CRect(m_rcCell.left, m_rcCell.top, m_rcCell.left + button->width, m_rcCell.top + button->height),
              m_pContainer, veneer::TCTRL_PUSH);
    b->Advise(m_link.get());
    b->SetImage(Field(button->normal).c_str(), veneer::TIMG_NORMAL, 0);
    b->SetImage(Field(button->hover).c_str(), veneer::TIMG_HOVER, 0);
    b->SetImage(Field(button->pressed).c_str(), veneer::TIMG_CLICKED, 0);
    b->TSetInt("cmd", button->cmd);
    b->TSet("data", Field(button->data).c_str());
    m_parts->buttons.push_back(std::move(b));
    const int top = m_rcCell.top + (m_rcCell.Height() - button->height) / 2;
    PlaceButtons(button->width, top, top + button->height);
    m_nKind = TLC_BUTTONS;
    return TLR_OK;
}

int TListCell::AddTextButton(const tagTLIST_BUTTON* button) {
    if (!button) return TLR_OK;
    if (!m_bRealised) {
        Later([kept = KeptButton(*button)](TListCell& c) {
            const auto r = kept.Record();
            c.AddTextButton(&r);
        });
        KeepButtonData(button);
        m_nKind = TLC_BUTTONS;
        return TLR_OK;
    }
    Record([kept = KeptButton(*button)](TListCell& c) {
        const auto r = kept.Record();
        c.AddTextButton(&r);
    });
    auto b = std::make_unique<TListButton>();
    b->Create(CRect(m_rcCell.left, m_rcCell.top + kTextButtonTop, m_rcCell.left + kTextButtonWidth,
                    m_rcCell.top + kTextButtonBottom),
              m_pContainer, veneer::TCTRL_PUSH);
    b->Advise(m_link.get());
    b->SetImage(Field(button->normal).c_str(), veneer::TIMG_NORMAL, 0);
    b->SetImage(Field(button->hover).c_str(), veneer::TIMG_HOVER, 0);
    b->SetImage(Field(button->pressed).c_str(), veneer::TIMG_CLICKED, 0);
    b->TSetInt("cmd", button->cmd);
    b->TSetInt("index", button->index);
    b->TSet("data", Field(button->data).c_str());
    veneer::TFont font = Caption();
    veneer::TStrFormat format{4100, 1, 3};
    // A text button is hardly higher than its caption's measured line: the centred placement's
    // extra 2 pixels would put the text on its bottom edge, the top inset centres it.
    b->TSetTextAlignVertical(veneer::AlignVertical::Top);
    b->SetText(Field(button->caption).c_str(), &font, &format);
    m_parts->buttons.push_back(std::move(b));
    PlaceButtons(kTextButtonWidth, m_rcCell.top + kTextButtonTop, m_rcCell.top + kTextButtonBottom);
    m_nKind = TLC_BUTTONS;
    return TLR_OK;
}

int TListCell::GetButtonData(int button, char* buffer) {
    if (!buffer) {
        Log("button data asked into a null buffer");
        return 0;
    }
    buffer[0] = '\0';
    if (!m_bRealised) {
        if (button < 0 || button >= static_cast<int>(m_kept.Buttons())) {
            Log("button data asked of a button the cell does not have");
            return 0;
        }
        const std::string_view data = m_kept.ButtonData(static_cast<size_t>(button));
        if (data.size() >= static_cast<size_t>(kListButtonDataSize)) return 0;
        std::memcpy(buffer, data.data(), data.size());
        buffer[data.size()] = '\0';
        return 1;
    }
    TListButton* b = Button(button);
    if (!b) {
        Log("button data asked of a button the cell does not have");
        return 0;
    }
    if (!b->TGet("data", buffer, kListButtonDataSize)) {
        buffer[0] = '\0';
        return 0;
    }
    return 1;
}

int TListCell::EnableButton(int button, int enable) {
    if (!m_bRealised) {
        if (button < 0 || button >= static_cast<int>(m_kept.Buttons())) {
            Log("enable asked of a button the cell does not have");
            return 0;
        }
        Later([button, enable](TListCell& c) { c.EnableButton(button, enable); });
        return 1;  // a button's Enable
    }
    TListButton* b = Button(button);
    if (!b) {
        Log("enable asked of a button the cell does not have");
        return 0;
    }
    Record([button, enable](TListCell& c) { c.EnableButton(button, enable); });
    const int result = b->Enable(enable);
    Repaint();
    return result;
}

int TListCell::ClearButtons() {
    if (!m_bRealised) {
        Later([](TListCell& c) { c.ClearButtons(); });
        m_kept.buttonData.reset();
        m_nKind = TLC_BUTTONS;
        return TLR_OK;
    }
    Record([](TListCell& c) { c.ClearButtons(); });
    for (auto& b : m_parts->buttons) b->Unadvise(m_link.get());
    m_parts->buttons.clear();
    m_nKind = TLC_BUTTONS;
    Repaint();
    return TLR_OK;
}

int TListCell::SetTips(const char* text) {
    if (!m_bRealised) {
        Later([t = std::string(text ? text : "")](TListCell& c) { c.SetTips(t.c_str()); });
        return m_nKind;
    }
    Record([t = std::string(text ? text : "")](TListCell& c) { c.SetTips(t.c_str()); });
    const std::string tips = CutTipsLines(text);
    if (m_nKind == TLC_TEXT) {
        if (m_parts->text) m_parts->text->SetTips(tips.c_str());
        if (m_parts->icon) m_parts->icon->SetTips(tips.c_str());
    } else if (m_nKind == TLC_LABEL && m_parts->label) {
        m_parts->label->SetTips(tips.c_str());
    }
    return m_nKind;
}

int TListCell::Enable(int enable) {
    if (!m_bRealised) {
        Later([enable](TListCell& c) { c.Enable(enable); });
        return enable;
    }
    Record([enable](TListCell& c) { c.Enable(enable); });
    switch (m_nKind) {
    case TLC_EDIT:
        if (m_parts->edit && m_parts->edit->GetSafeHwnd()) m_parts->edit->EnableWindow(enable);
        break;
    case TLC_TEXT:
        if (m_parts->text) m_parts->text->Enable(enable);
        if (m_parts->icon) m_parts->icon->Enable(enable);
        break;
    case TLC_BUTTONS:
        for (auto& b : m_parts->buttons) b->Enable(enable);
        break;
    case TLC_LABEL:
        if (m_parts->label) m_parts->label->Enable(enable);
        break;
    case TLC_CHECK:
        if (m_parts->check) m_parts->check->Enable(enable);
        break;
    default:
        break;
    }
    Repaint();
    return enable;
}

int TListCell::Visible(int show) {
    if (!m_bRealised) {
        Later([show](TListCell& c) { c.Visible(show); });
        return show;
    }
    Record([show](TListCell& c) { c.Visible(show); });
    switch (m_nKind) {
    case TLC_EDIT:
        m_parts->editShown = show != 0;
        ShowEditIn(m_bInView);
        break;
    case TLC_TEXT:
        if (m_parts->text) m_parts->text->Visible(show);
        if (m_parts->icon) m_parts->icon->Visible(show);
        break;
    case TLC_BUTTONS:
        for (auto& b : m_parts->buttons) b->Visible(show);
        break;
    case TLC_LABEL:
        if (m_parts->label) m_parts->label->Visible(show);
        break;
    case TLC_CHECK:
        if (m_parts->check) m_parts->check->Visible(show);
        break;
    default:
        break;
    }
    Repaint();
    return show;
}

int TListCell::OnMessage(UINT message, WPARAM, LPARAM, void* sender) {
    auto* from = static_cast<corekit::TObject*>(sender);
    if (!m_parts) return 1;  // its controls went with a Release
    if (message == TMSG_CTRL_CLICK) {
        for (auto& b : m_parts->buttons) {
            if (static_cast<corekit::TObject*>(b.get()) != from) continue;
            int cmd = 0, index = 0;
            b->TGetInt("cmd", &cmd);
            if (!b->TGetInt("index", &index) || index < 0) index = 0;
            m_link->PostMsg(TLM_BTNCLICK, static_cast<WPARAM>(cmd), index);
            return 1;
        }
        if (m_parts->label && static_cast<corekit::TObject*>(m_parts->label.get()) == from) {
            int cmd = 0;
            m_parts->label->TGetInt("cmd", &cmd);
            m_link->PostMsg(TLM_LINKCLICK, static_cast<WPARAM>(cmd), 0);
        }
    } else if (message == TLM_CHECKTOGGLE && m_parts->check && static_cast<corekit::TObject*>(m_parts->check.get()) == from) {
        m_link->PostMsg(TLM_CHECKCHANGE, static_cast<WPARAM>(m_parts->check->GetCheck()), reinterpret_cast<LPARAM>(this));
    }
    return 1;
}

// ---- TListRow ---------------------------------------------------------------------------------

TListRow::TListRow() = default;

TListRow::~TListRow() {
    for (auto& cell : m_cells) cell->SetRow(nullptr);
    m_cells.clear();
}

corekit::TObject& TListRow::Relay() {
    if (!m_relay) {
        m_relay = std::make_unique<corekit::TObject>();
        if (m_pObservers)
            for (corekit::TObject* observer : *m_pObservers) m_relay->Advise(observer);
    }
    return *m_relay;
}

TListCell* TListRow::Cell(int col) const { return BadColumn(col) ? nullptr : m_cells[static_cast<size_t>(col)].get(); }

int TListRow::OnCreate(UINT_PTR, LONG_PTR) {
    // Exactly as many as the columns: grown one by one, nine slots took sixteen.
    const std::vector<int>& widths = Widths();
    m_cells.reserve(widths.size());
    int x = m_rcCtrl.left;
    for (size_t i = 0; i < widths.size(); ++i) {
        auto cell = std::make_unique<TListCell>(
            GetParent(), CRect(x, m_rcCtrl.top, x + widths[i], m_rcCtrl.bottom), static_cast<int>(i));
        cell->SetRow(this);
        m_cells.push_back(std::move(cell));
        x += widths[i] + kListCellGap;
    }
    return 1;
}

int TListRow::Enable(int enable) {
    for (auto& cell : m_cells) cell->Enable(enable);
    return veneer::TCtrl::Enable(enable);
}

int TListRow::Visible(int show) {
    for (auto& cell : m_cells) cell->Visible(show);
    return veneer::TCtrl::Visible(show);
}

int TListRow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    const LPARAM self = reinterpret_cast<LPARAM>(this);
    switch (message) {
    case TLM_BTNCLICK:
        PostMsg(TLM_BTNCLICK, (static_cast<WPARAM>(wParam & 0xFFFF) << 16) | static_cast<WPARAM>(lParam & 0xFFFF), self);
        break;
    case TLM_LINKCLICK:
        PostMsg(TLM_LINKCLICK, wParam, self);
        break;
    case TLM_CHECKCHANGE:
        for (auto& cell : m_cells) {
            if (!cell->Sender() || static_cast<corekit::TObject*>(cell->Sender()) != sender) continue;
            PostMsg(TLM_CHECKCHANGE, (static_cast<WPARAM>(cell->Column() & 0xFFFF) << 16) | (wParam & 0xFFFF), self);
            break;
        }
        break;
    default:
        break;
    }
    return 1;
}

int TListRow::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    const int result = veneer::TCtrl::OnTTimer(timerId, value1, value2);
    if (m_bSelected) m_nStatus = veneer::TSTATUS_PRESSED;
    return result;
}

void TListRow::SetSelected(bool selected) {
    m_bSelected = selected;
    m_nStatus = selected ? veneer::TSTATUS_PRESSED : veneer::TSTATUS_NORMAL;
    InvalidateOwner();
}

int TListRow::SetCellText(int col, const char* text, int align, BOOL grey) {
    if (BadColumn(col)) return TLR_BAD_COLUMN;
    return Cell(col)->SetText(text, align, grey != 0);
}

int TListRow::GetCellText(int col, CString& text) {
    if (BadColumn(col)) return TLR_BAD_COLUMN;
    return Cell(col)->GetText(text);
}

int TListRow::SetCellIcon(int col, const char* path) {
    if (BadColumn(col)) return TLR_BAD_COLUMN;
    return Cell(col)->SetIcon(path);
}

int TListRow::SetCellLabel(int col, const tagTLIST_LABEL* label) {
    if (BadColumn(col)) return TLR_BAD_COLUMN;
    return Cell(col)->SetLabel(label);
}

int TListRow::SetCellLabelText(int col, const tagTLIST_LABEL* label) {
    if (BadColumn(col)) return TLR_BAD_COLUMN;
    return Cell(col)->SetLabelText(label);
}

int TListRow::SetCellCheck(int col, const tagTLIST_CHECK* check) {
    if (BadColumn(col)) return TLR_BAD_COLUMN;
    return Cell(col)->SetCheck(check);
}

int TListRow::SetCellChecked(int col, int state) {
    if (BadColumn(col)) return TLR_BAD_COLUMN;
    return Cell(col)->SetChecked(state);
}

int TListRow::SetCellProgress(int col) {
    if (BadColumn(col)) return TLR_BAD_COLUMN;
    return Cell(col)->SetProgress();
}

int TListRow::SetCellProgressPos(int col, int percent) {
    if (BadColumn(col)) return TLR_BAD_COLUMN;
    return Cell(col)->SetProgressPos(percent);
}

int TListRow::SetCellEdit(int col, const tagTLIST_EDIT* edit) {
    if (BadColumn(col)) return TLR_BAD_COLUMN;
    return Cell(col)->SetEdit(edit);
}

int TListRow::AddCellImageButton(int col, const tagTLIST_BUTTON* button) {
    if (BadColumn(col)) return TLR_BAD_COLUMN;
    return Cell(col)->AddImageButton(button);
}

int TListRow::AddCellTextButton(int col, const tagTLIST_BUTTON* button) {
    if (BadColumn(col)) return TLR_BAD_COLUMN;
    return Cell(col)->AddTextButton(button);
}

int TListRow::GetCellButtonData(int col, int button, char* buffer) {
    if (BadColumn(col)) {
        if (buffer) buffer[0] = '\0';
        return TLR_BAD_COLUMN;
    }
    return Cell(col)->GetButtonData(button, buffer);
}

int TListRow::EnableCellButton(int col, int button, BOOL enable) {
    if (BadColumn(col)) return TLR_BAD_COLUMN;
    return Cell(col)->EnableButton(button, enable);
}

int TListRow::ClearCellButtons(int col) {
    if (BadColumn(col)) return TLR_BAD_COLUMN;
    return Cell(col)->ClearButtons();
}

int TListRow::SetCellTips(int col, const char* text) {
    if (BadColumn(col)) return TLR_BAD_COLUMN;
    return Cell(col)->SetTips(text);
}

int TListRow::EnableCell(int col, BOOL enable) {
    if (BadColumn(col)) return TLR_BAD_COLUMN;
    return Cell(col)->Enable(enable);
}

bool TListRow::HitTestCells(const CPoint& point) const {
    return std::any_of(m_cells.begin(), m_cells.end(), [&](const auto& cell) { return cell->HitTest(point); });
}

void TListRow::CollectCtrls(std::vector<veneer::TCtrl*>& out) {
    Realise();
    out.push_back(this);
    for (const auto& cell : m_cells) cell->CollectCtrls(out);
}

void TListRow::Realise() {
    if (m_bRealised || !OwnerHasWindow()) return;
    m_bRealised = true;
    for (const auto& cell : m_cells) cell->Realise();
}

int TListRow::RealiseSome(int budget) {
    if (m_bRealised || !OwnerHasWindow()) return 0;
    int made = 0;
    for (const auto& cell : m_cells) {
        if (cell->Realised()) continue;
        if (made == budget) return made;
        cell->Realise();
        ++made;
    }
    m_bRealised = true;
    return made;
}

void TListRow::NoteMade() {
    if (m_bMadeNoted) return;
    m_bMadeNoted = true;
    if (m_onMade) m_onMade(this);
}

bool TListRow::Release() {
    bool all = true;
    for (const auto& cell : m_cells) all = cell->Release() && all;
    // Made again cell by cell when next seen (a cell that kept its controls is left as it is).
    m_bRealised = false;
    if (all) {
        m_bCaptionsReleased = false;
        m_bMadeNoted = false;
    }
    return all;
}

void TListRow::SetInView(bool inView) {
    m_bEditsInView = inView;
    if (inView) Realise();
    for (const auto& cell : m_cells) cell->ShowEditIn(inView);
    if (!m_bRealised || inView != m_bCaptionsReleased) return;
    // A caption's picture is the size of its control (a row's take some 30 KB); a caption laid
    // out again (same text, font and format: nothing measured) is painted when next drawn.
    std::vector<veneer::TCtrl*> ctrls;
    CollectCtrls(ctrls);
    for (veneer::TCtrl* ctrl : ctrls) {
        CString caption;
        ctrl->GetText(caption);
        if (caption.IsEmpty()) continue;
        if (inView)
            ctrl->SetText(caption, nullptr, nullptr);
        else
            ctrl->DeleteTextDC();
    }
    m_bCaptionsReleased = !inView;
}

void TListRow::SetString(const char* text) {
    if (!text) return;
    m_strCaller.assign(text, strnlen(text, kListCallerTextMax - 1));
}

int TListRow::GetString(char* buffer, int size) const {
    if (!buffer || size <= 0) return 0;
    const size_t n = std::min(m_strCaller.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, m_strCaller.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int TListRow::SetColumnWidths(const std::vector<int>& widths) {
    KeepWidths(widths);
    return static_cast<int>(Widths().size());
}

void TListRow::LayoutCells(const std::vector<int>& widths, int width) {
    m_rcCtrl.right = m_rcCtrl.left + width;
    ResetRect();
    int x = m_rcCtrl.left;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const int w = i < widths.size() ? widths[i] : 0;
        m_cells[i]->Place(CRect(x, m_rcCtrl.top, x + w, m_rcCtrl.bottom), static_cast<int>(i));
        x += w + kListCellGap;
    }
    KeepWidths(widths);
}

void TListRow::Relayout() {
    const std::shared_ptr<const std::vector<int>> widths = m_widths;  // LayoutCells may replace it
    LayoutCells(widths ? *widths : std::vector<int>(), m_rcCtrl.Width());
}

const std::vector<int>& TListRow::Widths() const {
    static const std::vector<int> none;
    return m_widths ? *m_widths : none;
}

void TListRow::KeepWidths(const std::vector<int>& widths) {
    if (m_widths && *m_widths == widths) return;
    // The rows of a list are given the same widths one after another: the last copy made is
    // kept for every row that agrees with it.
    thread_local std::weak_ptr<const std::vector<int>> t_last;
    std::shared_ptr<const std::vector<int>> last = t_last.lock();
    if (!last || *last != widths) {
        last = std::make_shared<const std::vector<int>>(widths);
        t_last = last;
    }
    m_widths = std::move(last);
}

int TListRow::InsertCell(int index) {
    const size_t at = index < 0 || index > CellCount() ? m_cells.size() : static_cast<size_t>(index);
    auto cell = std::make_unique<TListCell>(GetParent(), CRect(m_rcCtrl.left, m_rcCtrl.top, m_rcCtrl.left, m_rcCtrl.bottom),
                                            static_cast<int>(at), m_bRealised);
    cell->SetRow(this);
    cell->ShowEditIn(m_bEditsInView);
    m_cells.insert(m_cells.begin() + static_cast<std::ptrdiff_t>(at), std::move(cell));
    return 1;
}

int TListRow::SetCellAlignments(const std::vector<int>& aligns) {
    const size_t n = std::min(aligns.size(), m_cells.size());
    for (size_t i = 0; i < n; ++i) m_cells[i]->SetAlignment(aligns[i]);
    return static_cast<int>(n);
}

}  // namespace promodesk
