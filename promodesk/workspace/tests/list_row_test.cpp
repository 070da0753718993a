// Rows and cells of the list: result codes of every row operation, text, caller values, tips,
// buttons, check boxes and edit cells, and the event chain from a click in a cell to the page.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/base/codepage.h"
#include "platform/controls/edit.h"
#include "platform/ui/input.h"
#include "promodesk/workspace/testing/list_fixture.h"

namespace promodesk {
namespace {

using platform::ui::headless::Click;
using platform::ui::headless::MoveMouse;
using testing::PageFixture;

tagTLIST_LABEL Link(const char* text, int cmd, int type = 1) {
    tagTLIST_LABEL label{};
    std::strcpy(label.text, text);
    label.type = type;
    label.cmd = cmd;
    return label;
}

tagTLIST_BUTTON ImageButton(int cmd, int w, int h, const std::string& picture) {
    tagTLIST_BUTTON b{};
    b.cmd = cmd;
    b.index = -1;
    b.width = w;
    b.height = h;
    std::strcpy(b.normal, picture.c_str());
    std::strcpy(b.hover, picture.c_str());
    std::strcpy(b.pressed, picture.c_str());
    return b;
}

tagTLIST_BUTTON TextButton(int cmd, int index, const char* caption) {
    tagTLIST_BUTTON b{};
    b.cmd = cmd;
    b.index = index;
    std::strcpy(b.caption, caption);
    return b;
}

class RowTest : public PageFixture {
protected:
    // The scroll box's thumb dragged to `pos` (after the throttle's pause), and the page painted.
    void DragThumbTo(UINT pos) {
        Advance(kListThumbThrottleMs + 1);
        Viewport().SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, pos),
                               reinterpret_cast<LPARAM>(Viewport().VScroll().GetSafeHwnd()));
        Settle();
        page->UpdateWindow();
        Settle();
    }
    // What the page shows of `row`, every other line.
    std::vector<uint32_t> RowPixels(TListRow* row) {
        CRect rc = row->GetRect();
        Items().MapWindowPoints(page.get(), &rc);
        std::vector<uint32_t> out;
        for (int y = rc.top; y < rc.bottom; y += 2)
            for (int x = rc.left; x < rc.right; ++x)
                out.push_back(platform::ui::headless::PixelAt(page->GetSafeHwnd(), x, y));
        return out;
    }
    // A row whose cells have one of each kind: text, progress, label, check box, buttons, edit.
    TListRow* KindsRow() {
        TListRow* row = List().AddItem();
        EXPECT_NE(row, nullptr);
        row->SetCellText(testing::DC_FILE, "文件", 0, FALSE);
        row->SetCellProgress(testing::DC_PROGRESS);
        tagTLIST_LABEL link = Link("打开", 1);
        row->SetCellLabel(testing::DC_OPEN, &link);
        tagTLIST_CHECK check{5, 0, 1};
        row->SetCellCheck(testing::DC_CHECK, &check);
        tagTLIST_BUTTON del = ImageButton(7, 18, 18, ThemeFolder() + "/market/btn_del.png");
        row->AddCellImageButton(testing::DC_BUTTONS, &del);
        tagTLIST_EDIT edit{};
        edit.height = 20;
        row->SetCellEdit(testing::DC_NOTE, &edit);
        Settle();
        return row;
    }
};

TEST_F(RowTest, EveryOperationAnswersForItsColumnAndItsKindOfCell) {
    // A row with its controls, then one far below the viewport that has none made yet.
    for (const bool made : {true, false}) {
        SCOPED_TRACE(made ? "made" : "not made yet");
        if (!made) page->Fill(40);
        TListRow* row = KindsRow();
        ASSERT_EQ(row->Realised(), made);
        tagTLIST_LABEL label = Link("新", 9);
        tagTLIST_CHECK check{1, 1, 1};
        tagTLIST_EDIT edit{};
        tagTLIST_BUTTON button = TextButton(3, 1, "按钮");
        char data[kListButtonDataSize];
        CString text;
        struct Case {
            const char* name;
            std::function<int(int)> op;
            int good;        // a column of the right kind
            int goodResult;
            int wrong;       // a column of another kind (-1: none)
            int wrongResult;
        };
        const Case cases[] = {
            {"SetCellText", [&](int c) { return row->SetCellText(c, "x", 0, FALSE); }, testing::DC_FILE, 0, -1, 0},
            {"GetCellText", [&](int c) { return row->GetCellText(c, text); }, testing::DC_FILE, 1, -1, 0},
            {"SetCellIcon", [&](int c) { return row->SetCellIcon(c, ""); }, testing::DC_FILE, 0,
             testing::DC_PROGRESS, 4},
            {"SetCellProgressPos", [&](int c) { return row->SetCellProgressPos(c, 50); }, testing::DC_PROGRESS, 1,
             testing::DC_FILE, 6},
            {"SetCellLabelText", [&](int c) { return row->SetCellLabelText(c, &label); }, testing::DC_OPEN, 0,
             testing::DC_FILE, 7},
            {"SetCellChecked", [&](int c) { return row->SetCellChecked(c, 1); }, testing::DC_CHECK, 1,
             testing::DC_FILE, 8},
            {"SetCellLabel (update)", [&](int c) { return row->SetCellLabel(c, &label); }, testing::DC_OPEN, 0, -1, 0},
            {"SetCellCheck (update)", [&](int c) { return row->SetCellCheck(c, &check); }, testing::DC_CHECK, 0, -1, 0},
            {"SetCellProgress (again)", [&](int c) { return row->SetCellProgress(c); }, testing::DC_PROGRESS, 0, -1, 0},
            {"SetCellEdit", [&](int c) { return row->SetCellEdit(c, &edit); }, testing::DC_NOTE, 1, -1, 0},
            {"AddCellTextButton", [&](int c) { return row->AddCellTextButton(c, &button); }, testing::DC_BUTTONS, 0,
             -1, 0},
            {"GetCellButtonData", [&](int c) { return row->GetCellButtonData(c, 0, data); }, testing::DC_BUTTONS, 1,
             -1, 0},
            {"EnableCellButton", [&](int c) { return row->EnableCellButton(c, 0, TRUE); }, testing::DC_BUTTONS, 1,
             -1, 0},
            {"SetCellTips", [&](int c) { return row->SetCellTips(c, "t"); }, testing::DC_OPEN, TLC_LABEL, -1, 0},
            {"EnableCell", [&](int c) { return row->EnableCell(c, TRUE); }, testing::DC_FILE, TRUE, -1, 0},
            {"ClearCellButtons", [&](int c) { return row->ClearCellButtons(c); }, testing::DC_BUTTONS, 0, -1, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            text = "";
            EXPECT_EQ(c.op(c.good), c.goodResult);
            if (c.wrong >= 0) {
                EXPECT_EQ(c.op(c.wrong), c.wrongResult);
            }
            EXPECT_EQ(c.op(testing::DC_COUNT), TLR_BAD_COLUMN);
            EXPECT_EQ(c.op(-1), TLR_BAD_COLUMN);
        }
        EXPECT_EQ(row->Realised(), made);
    }
}

TEST_F(RowTest, TextGoesOnlyToTextLabelAndEditCells) {
    TListRow* row = KindsRow();
    for (int col : {testing::DC_BUTTONS, testing::DC_PROGRESS, testing::DC_CHECK}) {
        SCOPED_TRACE(col);
        EXPECT_EQ(row->SetCellText(col, "不该出现", 0, FALSE), 0);
        CString text;
        EXPECT_EQ(row->GetCellText(col, text), 0);
        EXPECT_EQ(row->Cell(col)->TextCtrl(), nullptr);
    }
    for (int col : {testing::DC_FILE, testing::DC_OPEN, testing::DC_NOTE}) {
        SCOPED_TRACE(col);
        EXPECT_EQ(row->SetCellText(col, "新文字", 0, FALSE), 0);
        CString text;
        row->GetCellText(col, text);
        EXPECT_STREQ(text, "新文字");
    }
}

TEST_F(RowTest, CallerTextIsCutAndCopiedIntoShortBuffers) {
    TListRow* row = List().AddItem();
    ASSERT_NE(row, nullptr);
    const std::string longText(kListCallerTextMax, 'a');
    row->SetString(longText.c_str());
    std::string back(kListCallerTextMax + 10, '\0');
    EXPECT_EQ(row->GetString(back.data(), static_cast<int>(back.size())), kListCallerTextMax - 1);
    row->SetString("hello");
    row->SetString(nullptr);  // changes nothing
    char small[4];
    EXPECT_EQ(row->GetString(small, sizeof(small)), 3);
    EXPECT_STREQ(small, "hel");
    EXPECT_EQ(row->GetString(nullptr, 10), 0);
}

TEST_F(RowTest, TipsAreCutIntoLinesOfTwentyUtf16Units) {
    const std::u16string unit = u"汉";
    struct Case {
        int units;
        int lines;
        int lastUnits;
    } cases[] = {{40, 2, 20}, {41, 3, 1}, {20, 1, 20}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        std::u16string text;
        for (int i = 0; i < c.units; ++i) text += i % 2 ? u"a" : unit;
        const std::u16string cut = platform::Cp936ToUtf16(CutTipsLines(platform::Utf16ToCp936(text).c_str()));
        int lines = cut.empty() ? 0 : 1;
        size_t last = 0;
        for (size_t at = cut.find(u"\r\n"); at != std::u16string::npos; at = cut.find(u"\r\n", at + 2)) {
            ++lines;
            last = at + 2;
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(static_cast<int>(cut.size() - last), c.lastUnits);
    }
    TListRow* row = KindsRow();
    EXPECT_EQ(row->SetCellTips(testing::DC_FILE, "提示"), TLC_TEXT);
    EXPECT_EQ(row->SetCellTips(testing::DC_PROGRESS, "提示"), TLC_PROGRESS);
}

TEST_F(RowTest, ButtonsArePlacedWithTheLastAddedButtonsSize) {
    TListRow* row = List().AddItem();
    ASSERT_NE(row, nullptr);
    TListCell* cell = row->Cell(testing::DC_BUTTONS);
    tagTLIST_BUTTON text = TextButton(1, 0, "编辑");
    row->AddCellTextButton(testing::DC_BUTTONS, &text);
    EXPECT_EQ(cell->Button(0)->GetRect(), CRect(cell->Rect().left, cell->Rect().top + 11, cell->Rect().left + 75,
                                                cell->Rect().top + 32));
    tagTLIST_BUTTON image = ImageButton(2, 30, 20, ThemeFolder() + "/market/btn_del.png");
    row->AddCellImageButton(testing::DC_BUTTONS, &image);
    const CRect first = cell->Button(0)->GetRect();
    const CRect second = cell->Button(1)->GetRect();
    for (const CRect& r : {first, second}) {
        EXPECT_EQ(r.Width(), 30);
        EXPECT_EQ(r.Height(), 20);
        EXPECT_EQ(r.top, cell->Rect().top + (kListRowHeight - 20) / 2);
    }
    EXPECT_EQ(first.left, cell->Rect().left);
    EXPECT_EQ(second.left, first.right + kListCellGap);
    // A layout gives every button the cell's band.
    row->Relayout();
    EXPECT_EQ(cell->Button(1)->GetRect().Width(), 18);
    EXPECT_EQ(cell->Button(1)->GetRect().Height(), kListRowHeight - 4);
}

TEST_F(RowTest, ButtonDataAndEnablingAnswerBadButtonsWithoutThrowing) {
    TListRow* row = List().AddItem();
    ASSERT_NE(row, nullptr);
    tagTLIST_BUTTON b = TextButton(1, 0, "按钮");
    std::strcpy(b.data, "d");
    row->AddCellTextButton(testing::DC_BUTTONS, &b);
    TListButton* button = row->Cell(testing::DC_BUTTONS)->Button(0);
    char buffer[kListButtonDataSize];
    struct Case {
        size_t length;
        int result;
    } cases[] = {{1023, 1}, {1024, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        button->TSet("data", std::string(c.length, 'x').c_str());
        std::strcpy(buffer, "stale");
        EXPECT_EQ(row->GetCellButtonData(testing::DC_BUTTONS, 0, buffer), c.result);
        EXPECT_EQ(std::strlen(buffer), c.result ? c.length : 0u);
    }
    for (int bad : {-1, 1, 99}) {
        std::strcpy(buffer, "stale");
        EXPECT_EQ(row->GetCellButtonData(testing::DC_BUTTONS, bad, buffer), 0);
        EXPECT_STREQ(buffer, "");
        EXPECT_EQ(row->EnableCellButton(testing::DC_BUTTONS, bad, TRUE), 0);
    }
    EXPECT_EQ(row->GetCellButtonData(testing::DC_BUTTONS, 0, nullptr), 0);
    EXPECT_EQ(row->EnableCellButton(testing::DC_FILE, 0, TRUE), 0);  // a cell without buttons
    EXPECT_EQ(row->EnableCellButton(testing::DC_BUTTONS, 0, FALSE), 1);
    EXPECT_FALSE(button->IsEnable());
    row->ClearCellButtons(testing::DC_BUTTONS);
    EXPECT_EQ(row->Cell(testing::DC_BUTTONS)->ButtonCount(), 0);
    EXPECT_EQ(row->Cell(testing::DC_BUTTONS)->Kind(), TLC_BUTTONS);
}

TEST_F(RowTest, CheckBoxKeepsItsStateOnUpdateAndChangesItWhenSet) {
    TListRow* row = List().AddItem();
    ASSERT_NE(row, nullptr);
    tagTLIST_CHECK on{5, 1, 1};
    EXPECT_EQ(row->SetCellCheck(testing::DC_CHECK, &on), 1);
    TListCheckBox* box = row->Cell(testing::DC_CHECK)->CheckBox();
    EXPECT_EQ(box->GetCheck(), 1);
    EXPECT_NE(box->Shown().find("login_check_clicked.png"), std::string::npos);
    tagTLIST_CHECK off{6, 0, 1};
    EXPECT_EQ(row->SetCellCheck(testing::DC_CHECK, &off), 0);
    EXPECT_EQ(box->GetCheck(), 1);
    EXPECT_EQ(row->SetCellChecked(testing::DC_CHECK, 0), 0);
    EXPECT_EQ(box->GetCheck(), 0);
    EXPECT_NE(box->Shown().find("login_check_normal.png"), std::string::npos);
    tagTLIST_CHECK disabled{6, 0, 0};
    row->SetCellCheck(testing::DC_CHECK, &disabled);
    EXPECT_NE(box->Shown().find("login_check_clicked_enable.jpg"), std::string::npos);
}

TEST_F(RowTest, EditCellsTakePasswordCharactersAndReadOnly) {
    struct Case {
        const char* text;
        bool password;
        bool readOnly;
        const char* content;
        int passwordChar;
    } cases[] = {{"ab*", true, false, "", '*'}, {"说明", false, true, "说明", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TListRow* row = List().AddItem();
        ASSERT_NE(row, nullptr);
        tagTLIST_EDIT edit{};
        std::strcpy(edit.text, c.text);
        edit.height = 20;
        edit.password = c.password;
        edit.readOnly = c.readOnly;
        EXPECT_EQ(row->SetCellEdit(testing::DC_NOTE, &edit), 1);
        CEdit* window = row->Cell(testing::DC_NOTE)->Edit();
        ASSERT_NE(window, nullptr);
        CString content;
        window->GetWindowText(content);
        EXPECT_STREQ(content, c.content);
        EXPECT_EQ(static_cast<int>(window->SendMessage(EM_GETPASSWORDCHAR)), c.passwordChar);
        EXPECT_EQ((window->GetStyle() & ES_READONLY) != 0, c.readOnly);
        EXPECT_EQ(window->GetStyle() & 0x50810000u, 0x50810000u);
        EXPECT_GE(window->GetDlgCtrlID(), 100001);
        // The row container paints edit cells, read-only ones too, white with black text.
        CClientDC dc(window);
        dc.SetBkColor(RGB(1, 2, 3));
        dc.SetTextColor(RGB(4, 5, 6));
        const UINT ask = c.readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
        EXPECT_NE(Items().SendMessage(ask, reinterpret_cast<WPARAM>(dc.m_hDC), reinterpret_cast<LPARAM>(window->m_hWnd)),
                  0);
        EXPECT_EQ(dc.GetBkColor(), RGB(255, 255, 255));
        EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
    }
}

// A row beyond the viewport has no controls until it is scrolled to: every operation on it
// answers as on a row that has them, and what was done shows once it is made.
TEST_F(RowTest, ARowNotYetMadeAnswersAsAMadeOneAndShowsAllOfItWhenScrolledTo) {
    page->Fill(40);
    Settle();
    const int made = 3, later = 39;  // alike in the demo page's fill (parity, check state)
    ASSERT_TRUE(List().GetItem(made)->Realised());
    ASSERT_FALSE(List().GetItem(later)->Realised());
    tagTLIST_LABEL link = Link("查看", 8);
    std::strcpy(link.tips, "看一看");
    tagTLIST_LABEL state = Link("完成", 0, 0);
    tagTLIST_CHECK check{9, 0, 0};
    tagTLIST_BUTTON text = TextButton(4, 2, "重发");
    std::strcpy(text.data, "again");
    const tagTLIST_BUTTON bare = TextButton(5, 3, "空");
    tagTLIST_EDIT password{};
    std::strcpy(password.text, "x#");
    password.password = 1;
    password.height = 20;
    char data[kListButtonDataSize];
    CString got;
    auto textOf = [&](int item, int col) {
        got = "";
        const int n = List().GetItemText(item, col, got);
        return std::to_string(n) + std::string(got);
    };
    auto dataOf = [&](int item, int button) {
        const int n = List().GetItemButtonData(item, testing::DC_BUTTONS, button, data);
        return std::to_string(n) + data;
    };
    // Each operation with its result and whatever it reads back, for one row.
    const std::function<std::string(int)> steps[] = {
        [&](int i) { return std::to_string(List().SetItemText(i, testing::DC_FILE, "同名.jpg", TRUE)); },
        [&](int i) { return std::to_string(List().SetItemText(i, testing::DC_SIZE, "9KB", FALSE)); },
        [&](int i) { return std::to_string(List().SetItemLabel(i, testing::DC_OPEN, &link)); },
        [&](int i) { return std::to_string(List().SetItemLabel(i, testing::DC_STATE, &state)); },
        [&](int i) { return std::to_string(List().SetItemText(i, testing::DC_STATE, "失败", FALSE)); },
        [&](int i) { return textOf(i, testing::DC_STATE); },
        [&](int i) { return textOf(i, testing::DC_OPEN); },
        [&](int i) { return std::to_string(List().SetItemCheck(i, testing::DC_CHECK, &check)); },
        [&](int i) { return std::to_string(List().SetItemChecked(i, testing::DC_CHECK, 0)); },
        [&](int i) { return std::to_string(List().SetItemChecked(i, testing::DC_SIZE, 1)); },
        [&](int i) { return std::to_string(List().GetItem(i)->SetCellProgressPos(testing::DC_PROGRESS, 101)); },
        [&](int i) { return std::to_string(List().GetItem(i)->SetCellProgressPos(testing::DC_PROGRESS, 64)); },
        [&](int i) { return std::to_string(List().GetItem(i)->SetCellProgress(testing::DC_PROGRESS)); },
        [&](int i) { return std::to_string(List().AddItemTextButton(i, testing::DC_BUTTONS, &text)); },
        [&](int i) { return std::to_string(List().EnableItemButton(i, testing::DC_BUTTONS, 0, FALSE)); },
        [&](int i) { return std::to_string(List().EnableItemButton(i, testing::DC_BUTTONS, 2, FALSE)); },
        [&](int i) { return dataOf(i, 1); },
        [&](int i) { return dataOf(i, 2); },
        // Buttons with no data among others: each button answers its own.
        [&](int i) { return std::to_string(List().AddItemTextButton(i, testing::DC_BUTTONS, &bare)); },
        [&](int i) { return dataOf(i, 2); },
        [&](int i) { return std::to_string(List().AddItemTextButton(i, testing::DC_BUTTONS, &text)); },
        [&](int i) { return dataOf(i, 3); },
        [&](int i) { return dataOf(i, 4); },
        [&](int i) { return std::to_string(List().ClearItemButtons(i, testing::DC_BUTTONS)); },
        [&](int i) { return dataOf(i, 0); },
        [&](int i) { return std::to_string(List().AddItemTextButton(i, testing::DC_BUTTONS, &text)); },
        [&](int i) { return std::to_string(List().AddItemTextButton(i, testing::DC_BUTTONS, &bare)); },
        [&](int i) { return dataOf(i, 0) + "|" + dataOf(i, 1) + "|" + dataOf(i, 2); },
        [&](int i) { return std::to_string(List().SetItemTips(i, testing::DC_FILE, "文件的提示")); },
        [&](int i) { return std::to_string(List().GetItem(i)->EnableCell(testing::DC_REMOVE, FALSE)); },
        [&](int i) { return std::to_string(List().GetItem(i)->SetCellEdit(testing::DC_NOTE, &password)); },
        [&](int i) { return std::to_string(List().SetItemText(i, testing::DC_NOTE, "备注", FALSE)); },
        [&](int i) { return textOf(i, testing::DC_NOTE); },
        [&](int i) { return textOf(i, testing::DC_FILE); },
    };
    for (size_t n = 0; n < std::size(steps); ++n) {
        SCOPED_TRACE(n);
        const std::string fromLater = steps[n](later);
        EXPECT_EQ(fromLater, steps[n](made));
    }
    EXPECT_FALSE(List().GetItem(later)->Realised());

    Viewport().SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0xFFFF),
                           reinterpret_cast<LPARAM>(Viewport().VScroll().GetSafeHwnd()));
    Settle();
    ASSERT_TRUE(List().GetItem(later)->Realised());
    TListRow* a = List().GetItem(made);
    TListRow* b = List().GetItem(later);
    const int dy = b->GetRect().top - a->GetRect().top;
    // Every control in the same place, with the same caption, state and look.
    std::vector<veneer::TCtrl*> ca, cb;
    a->CollectCtrls(ca);
    b->CollectCtrls(cb);
    ASSERT_EQ(ca.size(), cb.size());
    for (size_t i = 0; i < ca.size(); ++i) {
        SCOPED_TRACE(i);
        CRect moved = ca[i]->GetRect();
        moved.OffsetRect(0, dy);
        EXPECT_EQ(cb[i]->GetRect(), moved);
        CString ta, tb;
        ca[i]->GetText(ta);
        cb[i]->GetText(tb);
        EXPECT_STREQ(tb, ta);
        EXPECT_EQ(cb[i]->IsEnable(), ca[i]->IsEnable());
        EXPECT_EQ(cb[i]->IsVisible(), ca[i]->IsVisible());
    }
    for (int col = 0; col < testing::DC_COUNT; ++col) EXPECT_EQ(b->Cell(col)->Kind(), a->Cell(col)->Kind()) << col;
    EXPECT_EQ(b->Cell(testing::DC_CHECK)->CheckBox()->Shown(), a->Cell(testing::DC_CHECK)->CheckBox()->Shown());
    EXPECT_EQ(b->Cell(testing::DC_CHECK)->CheckBox()->GetCheck(), 0);
    EXPECT_EQ(b->Cell(testing::DC_PROGRESS)->Progress()->GetPos(), 64);
    EXPECT_EQ(b->Cell(testing::DC_OPEN)->Label()->GetLabelType(), a->Cell(testing::DC_OPEN)->Label()->GetLabelType());
    int cmd = 0;
    EXPECT_TRUE(b->Cell(testing::DC_OPEN)->Label()->TGetInt("cmd", &cmd));
    EXPECT_EQ(cmd, 1);  // an update leaves a link's command as it was made
    CEdit* edit = b->Cell(testing::DC_NOTE)->Edit();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->IsWindowVisible());
    EXPECT_EQ(static_cast<int>(edit->SendMessage(EM_GETPASSWORDCHAR)), '#');
    CString content;
    edit->GetWindowText(content);
    EXPECT_STREQ(content, "备注");
}

// A row scrolled out of view lets go of its captions' pictures; scrolled back, it looks as
// it did.
TEST_F(RowTest, ARowScrolledAwayAndBackLooksAsBefore) {
    page->Fill(60);
    Settle();
    page->UpdateWindow();
    Settle();
    TListRow* row = List().GetItem(1);
    auto pixels = [&] { return RowPixels(row); };
    const std::vector<uint32_t> before = pixels();
    auto thumb = [&](UINT pos) { DragThumbTo(pos); };
    thumb(0xFFFF);
    // Near the view it keeps its controls without their captions' pictures; far from it, it
    // lets the controls go too.
    EXPECT_TRUE(row->CaptionsReleased() || !row->Realised());
    thumb(0);
    EXPECT_FALSE(row->CaptionsReleased());
    EXPECT_EQ(pixels(), before);
}

// ---- the event chain ----------------------------------------------------------------------

class EventTest : public RowTest {
protected:
    void ClickAt(const CPoint& p) { Click(ItemsHwnd(), p.x, p.y); }
    CPoint CenterOf(const veneer::TCtrl* ctrl) { return ctrl->GetRect().CenterPoint(); }
    std::vector<corekit::testing::NotificationRecorder::Note> ListEvents() {
        std::vector<corekit::testing::NotificationRecorder::Note> out;
        for (const auto& n : Recorder().notes)
            if (n.message >= TLM_BTNCLICK && n.message <= TLM_SELCHANGE) out.push_back(n);
        return out;
    }
};

TEST_F(EventTest, ClicksInCellsReachThePageWithTheirCommandsAndTheRow) {
    page->Fill(3);
    // Row 0 keeps its image button; rows 1 and 2 get one text button each instead.
    const int textIndex[] = {0, -1, 3};
    for (int item : {1, 2}) {
        List().ClearItemButtons(item, testing::DC_BUTTONS);
        tagTLIST_BUTTON text = TextButton(4, textIndex[item], "重发");
        List().AddItemTextButton(item, testing::DC_BUTTONS, &text);
    }
    Settle();
    auto button = [&](int item) { return CenterOf(List().GetItem(item)->Cell(testing::DC_BUTTONS)->Button(0)); };
    struct Case {
        const char* name;
        int item;
        CPoint at;
        UINT message;
        WPARAM wParam;
    } cases[] = {
        {"image button", 0, button(0), TLM_BTNCLICK, (7u << 16) | 0u},
        {"text button, index -1", 1, button(1), TLM_BTNCLICK, (4u << 16) | 0u},
        {"text button, index 3", 2, button(2), TLM_BTNCLICK, (4u << 16) | 3u},
        {"link", 1, CenterOf(List().GetItem(1)->Cell(testing::DC_REMOVE)->Label()), TLM_LINKCLICK, 2},
        {"check box", 1, CenterOf(List().GetItem(1)->Cell(testing::DC_CHECK)->CheckBox()), TLM_CHECKCHANGE,
         (static_cast<WPARAM>(testing::DC_CHECK) << 16) | 1u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder().notes.clear();
        ClickAt(c.at);
        Settle();
        const auto events = ListEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].message, c.message);
        EXPECT_EQ(events[0].wParam, c.wParam);
        EXPECT_EQ(events[0].lParam, reinterpret_cast<LPARAM>(List().GetItem(c.item)));
    }
    // A plain text cell is no control anybody clicks.
    Recorder().notes.clear();
    ClickAt(InCell(1, testing::DC_SIZE, 30));
    Settle();
    EXPECT_TRUE(ListEvents().empty());
}

// Rows made by scrolling to them send their events as the first rows do, with the row as
// it is numbered when the event arrives.
TEST_F(EventTest, ClicksInRowsMadeByScrollingCarryTheirRow) {
    page->Fill(50);
    Settle();
    ASSERT_FALSE(List().GetItem(49)->Realised());
    Viewport().SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0xFFFF),
                           reinterpret_cast<LPARAM>(Viewport().VScroll().GetSafeHwnd()));
    Settle();
    List().DeleteItem(0);  // the rows renumber; the clicked row is now 48
    Settle();
    TListRow* row = List().GetItem(48);
    ASSERT_TRUE(row->Realised());
    struct Case {
        const char* name;
        const veneer::TCtrl* ctrl;
        UINT message;
        WPARAM wParam;
    } cases[] = {
        {"image button", row->Cell(testing::DC_BUTTONS)->Button(0), TLM_BTNCLICK, 7u << 16},
        {"link", row->Cell(testing::DC_OPEN)->Label(), TLM_LINKCLICK, 1},
        {"check box", row->Cell(testing::DC_CHECK)->CheckBox(), TLM_CHECKCHANGE,
         (static_cast<WPARAM>(testing::DC_CHECK) << 16) | 1u},  // row 49 was filled unchecked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder().notes.clear();
        ClickAt(CenterOf(c.ctrl));
        Settle();
        const auto events = ListEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].message, c.message);
        EXPECT_EQ(events[0].wParam, c.wParam);
        EXPECT_EQ(events[0].lParam, reinterpret_cast<LPARAM>(row));
        EXPECT_EQ(reinterpret_cast<TListRow*>(events[0].lParam)->GetIndex(), 48);
    }
}

// Values set on a row nobody has seen yet are what it shows when it first scrolls into view,
// exactly as a row that was on the screen when they were set; the handle a caller took before
// is the row's handle after, and its events carry it.
TEST_F(EventTest, ARowFirstScrolledIntoViewShowsWhatWasSetWhileUnseen) {
    page->Fill(40);
    Settle();
    const int seen = 3, unseen = 39;  // alike in the demo page's fill (parity, check state)
    TListRow* handle = List().GetItem(unseen);
    ASSERT_FALSE(handle->Realised());
    tagTLIST_LABEL done = Link("已完成", 0, 0);
    for (int item : {seen, unseen}) {
        List().SetItemText(item, testing::DC_FILE, "同名.jpg", TRUE);
        List().SetItemLabel(item, testing::DC_STATE, &done);
        List().SetItemChecked(item, testing::DC_CHECK, 0);
        List().GetItem(item)->SetCellProgressPos(testing::DC_PROGRESS, 64);
        List().SetItemText(item, testing::DC_SIZE, "9KB", FALSE);
    }
    page->UpdateWindow();
    Settle();
    const std::vector<uint32_t> shown = RowPixels(List().GetItem(seen));
    EXPECT_FALSE(handle->Realised());

    DragThumbTo(0xFFFF);
    ASSERT_EQ(List().GetItem(unseen), handle);
    ASSERT_TRUE(handle->Realised());
    EXPECT_EQ(RowPixels(handle), shown);
    CString text;
    EXPECT_EQ(List().GetItemText(unseen, testing::DC_STATE, text), 6);
    EXPECT_STREQ(text, "已完成");

    Recorder().notes.clear();
    ClickAt(CenterOf(handle->Cell(testing::DC_CHECK)->CheckBox()));
    Settle();
    const auto events = ListEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, static_cast<UINT>(TLM_CHECKCHANGE));
    EXPECT_EQ(events[0].wParam, (static_cast<WPARAM>(testing::DC_CHECK) << 16) | 1u);
    EXPECT_EQ(events[0].lParam, reinterpret_cast<LPARAM>(handle));
    EXPECT_EQ(List().GetItem(unseen), handle);
}

// The same through the display's input, each way a user scrolls the list: the wheel over the
// rows, the bar's down arrow, its track below the thumb and the thumb dragged to the end. A row
// set while unseen shows, once scrolled into view, what a row set while seen shows, and a caller
// that asks an unseen row for its parts gets them made, holding what was set.
TEST_F(EventTest, RowsScrolledIntoViewByTheWheelOrTheBarShowWhatWasSetWhileUnseen) {
    constexpr int kRows = 60, seen = 3, unseen = 57;  // alike in the fill (parity, check state)
    tagTLIST_LABEL done = Link("已完成", 0, 0);
    // Sets the same values on a seen row and on the last row, and reads what the seen row shows.
    auto fill = [&] {
        List().DeleteAllItems();  // and back to the top
        page->Fill(kRows);
        Settle();
        for (int item : {seen, unseen}) {
            List().SetItemText(item, testing::DC_FILE, "未见过.jpg", FALSE);
            List().SetItemLabel(item, testing::DC_STATE, &done);
            List().SetItemChecked(item, testing::DC_CHECK, 0);
            List().GetItem(item)->SetCellProgressPos(testing::DC_PROGRESS, 37);
        }
        page->UpdateWindow();
        Settle();
        return RowPixels(List().GetItem(seen));
    };
    HWND bar = Viewport().VScroll().GetSafeHwnd();
    auto barRect = [&] {
        CRect rc;
        ::GetClientRect(bar, &rc);
        return rc;
    };
    // One user action, then the pause the list's move throttle wants before the next.
    auto act = [&](const std::function<void()>& input) {
        input();
        Settle();
        Advance(kListThumbThrottleMs + 1);
    };
    const struct Way {
        const char* name;
        std::function<void()> input;
    } ways[] = {
        // The display hands the wheel to the focus window and a child hands it on to its
        // parent, but a click on a row leaves the focus with the page (rows are no windows), so
        // the rows' pane takes the focus here; the pointer rests over the rows.
        {"wheel",
         [&] {
             if (::GetFocus() != Viewport().GetSafeHwnd()) Viewport().SetFocus();
             CRect rc;
             Viewport().GetWindowRect(&rc);
             MoveMouse(Viewport().GetSafeHwnd(), 40, 40);
             platform::ui::input::MouseWheel(POINT{rc.left + 40, rc.top + 40}, -WHEEL_DELTA);
         }},
        {"down arrow", [&] { Click(bar, barRect().Width() / 2, barRect().bottom - 2); }},
        {"track below the thumb", [&] { Click(bar, barRect().Width() / 2, barRect().bottom - barRect().Width() - 2); }},
        {"thumb dragged", [&] {
             const CRect rc = barRect();
             const int x = rc.Width() / 2;
             platform::ui::headless::MouseDown(bar, x, rc.Width() + 2);  // the thumb, at the top
             Settle();
             MoveMouse(bar, x, rc.bottom + 200);
             Settle();
             platform::ui::headless::MouseUp(bar, x, rc.bottom + 200);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const std::vector<uint32_t> shown = fill();
        TListRow* handle = List().GetItem(unseen);
        ASSERT_FALSE(handle->Realised());
        ASSERT_TRUE(::IsWindowVisible(bar));
        const int limit = Viewport().VScroll().GetScrollLimit();
        for (int i = 0; i < 400 && Viewport().Applied() < limit; ++i) act(way.input);
        ASSERT_EQ(Viewport().Applied(), limit);
        page->UpdateWindow();
        Settle();
        ASSERT_EQ(List().GetItem(unseen), handle);
        EXPECT_TRUE(handle->Realised());
        EXPECT_EQ(RowPixels(handle), shown);
        // Its check box, made by the scroll, takes a press and tells the page with the handle.
        Recorder().notes.clear();
        ClickAt(CenterOf(handle->Cell(testing::DC_CHECK)->CheckBox()));
        Settle();
        const auto events = ListEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].message, static_cast<UINT>(TLM_CHECKCHANGE));
        EXPECT_EQ(events[0].lParam, reinterpret_cast<LPARAM>(handle));
    }

    // Asked for while unseen, the parts are made at once and hold what was set.
    fill();
    TListRow* far = List().GetItem(unseen - 1);
    List().SetItemText(unseen - 1, testing::DC_NOTE, "远处的备注", FALSE);
    ASSERT_FALSE(far->Realised());
    CEdit* edit = far->Cell(testing::DC_NOTE)->Edit();
    ASSERT_NE(edit, nullptr);
    CString typed;
    edit->GetWindowText(typed);
    EXPECT_STREQ(typed, "远处的备注");
    ASSERT_NE(far->Cell(testing::DC_STATE)->TextCtrl(), nullptr);
    CString caption;
    far->Cell(testing::DC_STATE)->TextCtrl()->GetText(caption);
    EXPECT_STREQ(caption, List().GetItem(unseen - 1)->GetParam() % 2 ? "已上传" : "等待");
}

// A row scrolled far from the view lets its controls go, so memory follows the rows near the
// view; what the user did in it (a check box pressed, text typed, also in the edit window that
// had the keyboard focus) is there when it comes back, it looks as it did, and its controls
// answer presses again.
TEST_F(EventTest, ARowLetGoFarFromTheViewKeepsWhatTheUserChanged) {
    page->Fill(80);
    Settle();
    page->UpdateWindow();
    Settle();
    auto thumb = [&](UINT pos) { DragThumbTo(pos); };
    auto typeInto = [&](int item, const char* text) {
        CEdit* edit = List().GetItem(item)->Cell(testing::DC_NOTE)->Edit();
        Click(edit->GetSafeHwnd(), 4, 4);
        Settle();
        EXPECT_EQ(::GetFocus(), edit->GetSafeHwnd());
        platform::ui::headless::Type(text);
        Settle();
        CString typed;
        edit->GetWindowText(typed);
        EXPECT_NE(std::string(typed).find(text), std::string::npos);
        return std::string(typed);
    };
    TListRow* row = List().GetItem(1);
    const int wasChecked = row->Cell(testing::DC_CHECK)->CheckBox()->GetCheck();
    ClickAt(CenterOf(row->Cell(testing::DC_CHECK)->CheckBox()));
    Settle();
    ASSERT_EQ(row->Cell(testing::DC_CHECK)->CheckBox()->GetCheck(), wasChecked ? 0 : 1);
    const std::string typed = typeInto(1, "改过的备注");
    ClickAt(InCell(2, testing::DC_SIZE, 30));  // the focus leaves the edit window
    Settle();
    const std::string stillTyping = typeInto(3, "还在打字");  // the focus stays in this one
    // The pointer passes over the box it pressed and rests on a plain cell.
    const CPoint box = CenterOf(row->Cell(testing::DC_CHECK)->CheckBox());
    MoveMouse(ItemsHwnd(), box.x, box.y);
    Advance(100);
    MoveMouse(ItemsHwnd(), InCell(5, testing::DC_SIZE, 30).x, InCell(5, testing::DC_SIZE, 30).y);
    Advance(1500);
    page->UpdateWindow();
    Settle();
    auto pixels = [&] { return RowPixels(row); };
    const std::vector<uint32_t> before = pixels();

    thumb(0xFFFF);
    ASSERT_FALSE(row->Realised());
    CString got;
    List().GetItemText(1, testing::DC_NOTE, got);
    EXPECT_EQ(std::string(got), typed);

    thumb(0);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(row->Cell(testing::DC_CHECK)->CheckBox()->GetCheck(), wasChecked ? 0 : 1);
    got = "";
    row->Cell(testing::DC_NOTE)->Edit()->GetWindowText(got);
    EXPECT_EQ(std::string(got), typed);
    got = "";
    List().GetItem(3)->Cell(testing::DC_NOTE)->Edit()->GetWindowText(got);
    EXPECT_EQ(std::string(got), stillTyping);
    // Made again, the box answers a press as before: it goes back to what it was filled with.
    Recorder().notes.clear();
    ClickAt(CenterOf(row->Cell(testing::DC_CHECK)->CheckBox()));
    Settle();
    EXPECT_EQ(row->Cell(testing::DC_CHECK)->CheckBox()->GetCheck(), wasChecked);
    const auto events = ListEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, static_cast<UINT>(TLM_CHECKCHANGE));
    EXPECT_EQ(events[0].lParam, reinterpret_cast<LPARAM>(row));
}

TEST_F(EventTest, ARowDeletedWhileItsClickIsOnTheWayIsNotDelivered) {
    page->Fill(3);
    Settle();
    // Deleted before any hop ran: the link's click is posted, not yet delivered.
    veneer::TLabel* link = List().GetItem(0)->Cell(testing::DC_OPEN)->Label();
    link->OnLButtonClick(0, CenterOf(link));
    List().DeleteAllItems();
    page->Fill(3);  // new rows may take the freed rows' addresses
    Settle();
    EXPECT_TRUE(ListEvents().empty());

    // Two clicks on the way; the page reloads its rows when the first arrives.
    struct ReloadingPage : corekit::TObject {
        testing::TDemoPage* page = nullptr;
        std::vector<LPARAM> rows;
        int OnMessage(UINT message, WPARAM, LPARAM lParam, void*) override {
            if (message != TLM_LINKCLICK) return 1;
            rows.push_back(lParam);
            if (rows.size() == 1) {
                page->list.DeleteAllItems();
                page->Fill(3);
            }
            return 1;
        }
    } reloading;
    reloading.page = page.get();
    List().Advise(&reloading);
    Settle();
    // Both clicks travel hop by hop side by side: the second one's last hop is queued when the
    // first one reaches the page.
    for (int item : {0, 1}) {
        veneer::TLabel* open = List().GetItem(item)->Cell(testing::DC_OPEN)->Label();
        open->OnLButtonClick(0, CenterOf(open));
    }
    Settle();
    EXPECT_EQ(reloading.rows.size(), 1u);
    List().Unadvise(&reloading);
}

}  // namespace
}  // namespace promodesk
