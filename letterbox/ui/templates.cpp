// letterbox's dialog templates, in dialog units of "MS Shell Dlg" 8 as the windows give them.
#include <string>
#include <utility>

#include "letterbox/ui/ids.h"
#include "platform/controls/button.h"
#include "platform/controls/combobox.h"
#include "platform/controls/edit.h"
#include "platform/controls/listview.h"
#include "platform/controls/progress.h"
#include "platform/controls/static.h"
#include "platform/controls/treeview.h"
#include "platform/ui/dialog_codes.h"
#include "platform/ui/dialog_templates.h"

namespace letterbox {

namespace {

using platform::ui::DialogItem;
using platform::ui::DialogTemplate;

// The group-box button style; the button control draws it once it knows the style.
constexpr DWORD kGroupBox = 0x00000007L;
// The class name is a CLSID in braces, the way a dialog template names an ActiveX control.
// TabStopFor does not list it, so Composer passes WS_TABSTOP for its editor itself.
constexpr const char* kBrowserClass = "{8856F961-340A-11D0-A96B-00C04FD705A2}";

// The classes whose controls take input: each is a tab stop, so the keyboard reaches it (a
// group box is a button that takes none).
DWORD TabStopFor(const char* cls, DWORD style) {
    // Names are compared by content and case, which is why two spellings of a class are listed.
    // The low four bits of a button's style are its type, a number and not separate flags, so they
    // are compared whole: BS_DEFPUSHBUTTON, 1, gives a tab stop and type 7 gives none.
    const std::string c(cls);
    if (c == WC_BUTTONA || c == "Button" || c == "BUTTON") return (style & 0x0FL) == kGroupBox ? 0 : WS_TABSTOP;
    for (const char* input : {"Edit", "EDIT", "COMBOBOX", "ComboBox", WC_TREEVIEWA, WC_LISTVIEWA})
        if (c == input) return WS_TABSTOP;
    return 0;
}

// The parts of the style are joined by OR, so a caller can add bits here but cannot take one away:
// each item starts as a visible child, and Hidden clears the visible bit afterwards.
DialogItem Item(WORD id, const char* cls, const char* text, DWORD style, short x, short y, short cx, short cy,
                DWORD exStyle = 0) {
    // Built in one go rather than assigned member by member: GCC 12 mistakes the inlined
    // assignment of a literal to a fresh std::string for an overlapping copy (-Wrestrict).
    return DialogItem{.id = id,
                      .className = cls,
                      .text = text,
                      .style = static_cast<DWORD>(WS_CHILD | WS_VISIBLE | TabStopFor(cls, style) | style),
                      .exStyle = exStyle,
                      .x = x,
                      .y = y,
                      .cx = cx,
                      .cy = cy};
}

// Works on its own copy and leaves id, place and tab stop as they were. The control is still
// created with the dialog, so it can be found by its id and shown later.
DialogItem Hidden(DialogItem i) {
    i.style &= ~WS_VISIBLE;
    return i;
}

// The id of items that are not looked up by number, used for group boxes as well as labels. Many
// items share it within one dialog, so ShownAddUser has to tell labels apart by their text.
constexpr WORD kStatic = 0xFFFF;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;

// Gives each template the popup style and DS_SETFONT; title bar, system menu and frame come only
// through `extra`. Without WS_CAPTION the caption is still the window's text, though Windows draws
// no title bar for it.
DialogTemplate Popup(short cx, short cy, const char* caption, DWORD extra = 0) {
    DialogTemplate t;
    t.style = WS_POPUP | DS_SETFONT | extra;
    t.cx = cx;
    t.cy = cy;
    t.caption = caption;
    return t;
}

DialogTemplate Manager() {
    DialogTemplate t = Popup(533, 369, "Lumora 邮件管理", WS_SYSMENU | WS_CLIPCHILDREN);
    // The order of the items is the order in which Tab visits them. The paging buttons use the
    // same ids as those of the address books, which works because an id need only be unique within
    // its own dialog.
    t.items = {Item(IDC_MAIL_NEW, WC_BUTTONA, "新建", 0, 8, 26, 50, 14),
               Item(IDC_MAIL_SEND, WC_BUTTONA, "发送", 0, 80, 26, 50, 14),
               Item(IDC_MAIL_ADDRBOOK, WC_BUTTONA, "地址簿", 0, 152, 26, 50, 14),
               Hidden(Item(IDC_MAIL_SETTINGS, WC_BUTTONA, "设置", 0, 224, 26, 50, 14)),
               Item(IDC_MAIL_TREE, WC_TREEVIEWA, "",
                    TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_NOSCROLL | WS_BORDER, 8,
                    50, 102, 293),
               Item(IDC_MAIL_LIST, WC_LISTVIEWA, "", LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_VSCROLL, 114, 50,
                    403, 293),
               Item(IDC_PREV_PAGE, WC_BUTTONA, "上一页", 0, 395, 347, 50, 14),
               Item(IDC_NEXT_PAGE, WC_BUTTONA, "下一页", 0, 467, 347, 50, 14)};
    return t;
}

DialogTemplate Composer() {
    DialogTemplate t = Popup(533, 369, "Lumora 新建邮件", WS_SYSMENU | WS_CLIPCHILDREN);
    // The editor comes first, so it is also first in the tab order. The pick label is a static
    // with SS_NOTIFY: without that style a static reports no clicks to its dialog.
    t.items = {Item(IDC_NM_EDITOR, kBrowserClass, "", WS_TABSTOP, 56, 87, 459, 229),
               Item(IDC_NM_PICK, "STATIC", "+收件人", SS_NOTIFY, 18, 27, 30, 8),
               Item(IDC_NM_RECIPIENTS, "EDIT", "", kEdit, 57, 26, 460, 14),
               Item(IDC_NM_TITLE, "EDIT", "", kEdit, 57, 45, 460, 14),
               Item(IDC_NM_BOLD, WC_BUTTONA, "粗体", 0, 57, 63, 50, 14),
               Item(IDC_NM_ITALIC, WC_BUTTONA, "斜体", 0, 108, 63, 50, 14),
               Item(IDC_NM_UNDERLINE, WC_BUTTONA, "下划线", 0, 159, 63, 50, 14),
               Item(IDC_NM_FONT, WC_BUTTONA, "字体", 0, 210, 63, 50, 14),
               Item(IDC_NM_SAVE, WC_BUTTONA, "保存", 0, 293, 343, 50, 14),
               Item(IDC_NM_SEND, WC_BUTTONA, "发送", 0, 380, 343, 50, 14),
               Item(IDC_NM_EXIT, WC_BUTTONA, "退出", 0, 467, 343, 50, 14)};
    return t;
}

DialogTemplate Report() {
    DialogTemplate t = Popup(400, 246, "Lumora邮件群发统计报告", WS_SYSMENU);
    t.items = {Item(kStatic, WC_BUTTONA, "", kGroupBox, 17, 19, 365, 65, WS_EX_TRANSPARENT),
               Item(kStatic, WC_BUTTONA, "", kGroupBox, 17, 84, 180, 62),
               Item(kStatic, WC_BUTTONA, "", kGroupBox, 201, 84, 181, 62),
               Item(kStatic, WC_BUTTONA, "", kGroupBox, 17, 146, 365, 70)};
    struct Row {
        const char* label;
        short lx, ly;
        WORD id;
        short x, y, cx;
        const char* sample;
    };
    // The ids skip 6033, so a row's id cannot be worked out from its index. The samples are the
    // texts the values are created with, and their counts agree: 2000 tasks less 1987 delivered
    // leaves 13 failed, which is 12 + 1 + 0 + 0 over the four reasons.
    const Row rows[] = {{"邮件标题", 35, 29, 6030, 97, 29, 273, "新年快乐"},
                        {"收件群", 35, 41, 6031, 97, 41, 273, "Lumora用户"},
                        {"创建时间", 35, 53, 6032, 97, 53, 273, "2012-12-26  8:10:00"},
                        {"发送完成时间", 35, 65, 6034, 97, 65, 273, "2012-12-26  8:10:00"},
                        {"发送任务总数", 35, 96, 6035, 131, 96, 48, "2000"},
                        {"成功发送数量", 35, 108, 6036, 131, 108, 48, "1987"},
                        {"发送成功率", 35, 120, 6037, 131, 120, 48, "99%"},
                        {"已被点击数量", 219, 96, 6038, 297, 96, 67, "1405"},
                        {"点击率", 219, 108, 6039, 297, 108, 67, "71%"},
                        {"已被打开数量", 219, 120, 6040, 297, 120, 67, "1248"},
                        {"打开率", 219, 131, 6041, 297, 131, 67, "60%"},
                        {"发送失败数量", 89, 157, 6042, 244, 157, 44, "13"},
                        {"邮箱地址格式错误", 89, 167, 6043, 244, 168, 44, "12"},
                        {"邮箱地址无效", 89, 178, 6044, 244, 179, 44, "1"},
                        {"收件人拒收", 89, 190, 6045, 244, 190, 44, "0"},
                        {"收件人邮箱已满", 88, 201, 6046, 244, 201, 44, "0"}};
    // Sixteen rows give thirty-two statics. The labels share one fixed width, 60, which ends
    // before the value in each column: 35 + 60 = 95 before 97, 219 + 60 = 279 before 297, 89 + 60
    // = 149 before 244.
    for (const Row& r : rows) {
        t.items.push_back(Item(kStatic, "STATIC", r.label, 0, r.lx, r.ly, 60, 8, WS_EX_TRANSPARENT));
        // The values are the mail's own texts: an "&" in a title is a character, not a mnemonic.
        t.items.push_back(Item(r.id, "STATIC", r.sample, SS_RIGHT | SS_NOPREFIX, r.x, r.y, r.cx, 8, WS_EX_TRANSPARENT));
    }
    // Placed at height 179 beside the count of invalid addresses, value 6044, whose right edge is
    // 244 + 44 = 288. SS_NOTIFY makes the static report clicks.
    t.items.push_back(Item(IDC_ST_CLEANUP, "STATIC", "清理无效地址", SS_NOTIFY, 300, 179, 58, 8));
    t.items.push_back(Item(IDC_ST_REFRESH, WC_BUTTONA, "刷新", 0, 257, 220, 50, 14));
    t.items.push_back(Item(IDC_ST_EXIT, WC_BUTTONA, "退出", 0, 332, 220, 50, 14));
    return t;
}

DialogTemplate AddrBook() {
    DialogTemplate t = Popup(533, 301, "Lumora 群发地址簿");
    // TVS_SINGLEEXPAND opens the node that is selected and closes the one left, and
    // TVS_SHOWSELALWAYS keeps the selection visible when the focus moves to the list or the other
    // tree.
    const DWORD tree = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_SINGLEEXPAND | WS_BORDER;
    t.items = {Item(IDC_AB_LIST, WC_LISTVIEWA, "", LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_VSCROLL, 135, 25, 383, 254),
               Item(kStatic, "STATIC", "Lumora用户", 0, 23, 27, 45, 8),
               Item(kStatic, "STATIC", "自定义群组", 0, 23, 168, 41, 8),
               Item(IDC_AB_FRIEND_TREE, WC_TREEVIEWA, "", tree, 23, 37, 101, 128),
               Item(IDC_AB_GROUP_TREE, WC_TREEVIEWA, "", tree, 23, 177, 101, 98),
               Item(IDC_AB_ADD_GROUP, "STATIC", "+添加群组", SS_NOTIFY, 83, 168, 38, 8),
               Hidden(Item(IDC_PREV_PAGE, WC_BUTTONA, "上一页", 0, 417, 280, 50, 14)),
               Hidden(Item(IDC_NEXT_PAGE, WC_BUTTONA, "下一页", 0, 468, 280, 50, 14))};
    return t;
}

DialogTemplate AddUser() {
    // ShownAddUser builds on this template and finds the fields by id and the labels by exact
    // text. A label reworded here alone keeps its place from this table there, and no error is
    // raised. ES_NUMBER restricts typing to digits but does not stop pasted text, so it is no
    // check of the value. The combo box's height of 30 includes its dropped-down list.
    DialogTemplate t = Popup(313, 193, "Lumora 联系人资料");
    // The edits hold at most what the contact record's fields hold (terminator excluded).
    t.items = {Item(kStatic, "STATIC", "姓名", 0, 24, 30, 17, 8),
               Item(kStatic, "STATIC", "邮箱地址", 0, 24, 51, 33, 8),
               Item(kStatic, "STATIC", "通讯地址", 0, 24, 72, 33, 8),
               Item(kStatic, "STATIC", "Lumora号码", 0, 24, 93, 41, 8),
               Item(kStatic, "STATIC", "备注说明", 0, 24, 112, 33, 8),
               Item(kStatic, "STATIC", "性别", 0, 164, 30, 17, 8),
               Item(kStatic, "STATIC", "手机号码", 0, 164, 51, 33, 8),
               Item(kStatic, "STATIC", "QQ号码", 0, 164, 93, 28, 8),
               Item(IDC_AU_NAME, "EDIT", "", kEdit, 68, 28, 88, 14),
               Item(IDC_AU_EMAIL, "EDIT", "", kEdit, 68, 49, 88, 14),
               Item(IDC_AU_POSTADDR, "EDIT", "", kEdit, 68, 70, 220, 14),
               Item(IDC_AU_LMRNUM, "EDIT", "", kEdit | ES_NUMBER, 68, 91, 88, 14),
               Item(IDC_AU_DESC, "EDIT", "", kEdit, 68, 112, 220, 51),
               Item(IDC_AU_PHONE, "EDIT", "", kEdit | ES_NUMBER, 200, 49, 88, 14),
               Item(IDC_AU_IMNUM, "EDIT", "", kEdit | ES_NUMBER, 200, 91, 88, 14),
               Item(IDC_AU_SUBMIT, WC_BUTTONA, "提交", 0, 176, 168, 50, 14),
               Item(IDC_AU_CANCEL, WC_BUTTONA, "取消", 0, 238, 168, 50, 14),
               Item(IDC_AU_SEX, "COMBOBOX", "", CBS_DROPDOWN | WS_VSCROLL, 200, 28, 32, 30)};
    return t;
}

DialogTemplate UpdateName() {
    DialogTemplate t = Popup(186, 90, "Lumora 更改地址薄自定义组名", WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
    t.items = {Item(IDOK, WC_BUTTONA, "确定", BS_DEFPUSHBUTTON | WS_TABSTOP, 35, 60, 50, 14),
               Item(IDCANCEL, WC_BUTTONA, "取消", WS_TABSTOP, 101, 60, 50, 14),
               Item(IDC_UN_LABEL, "STATIC", "更改组名", 0, 22, 31, 33, 8),
               Item(IDC_UN_NAME, "EDIT", "", kEdit, 63, 27, 100, 14)};
    return t;
}

// rolodex's builds of 6003-6005: the shown address book and its two skinned dialogs.
DialogTemplate ShownAddrBook() {
    DialogTemplate t = Popup(533, 300, "Lumora 地址簿");
    // `tree` lacks TVS_SHOWSELALWAYS here and only the friend tree adds it, so the group tree
    // hides its selection highlight while it has no focus. In AddrBook both trees have the style.
    const DWORD tree = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SINGLEEXPAND | WS_BORDER;
    t.items = {Hidden(Item(5000, WC_BUTTONA, "", kGroupBox, 17, 20, 115, 260)),
               Item(IDC_AB_LIST, WC_LISTVIEWA, "", LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_VSCROLL, 135, 24, 383, 254),
               Item(kStatic, "STATIC", "Lumora用户", 0, 23, 27, 45, 8),
               Item(kStatic, "STATIC", "自定义群组", 0, 23, 169, 41, 8),
               Item(IDC_AB_FRIEND_TREE, WC_TREEVIEWA, "", tree | TVS_SHOWSELALWAYS, 23, 38, 101, 128),
               Item(IDC_AB_GROUP_TREE, WC_TREEVIEWA, "", tree, 23, 179, 101, 98),
               Item(IDC_AB_ADD_GROUP, "STATIC", "+添加群组", SS_NOTIFY, 83, 169, 38, 8),
               Hidden(Item(IDC_PREV_PAGE, WC_BUTTONA, "上一页", 0, 417, 279, 50, 14)),
               Hidden(Item(IDC_NEXT_PAGE, WC_BUTTONA, "下一页", 0, 468, 279, 50, 14))};
    return t;
}

DialogTemplate ShownAddUser() {
    DialogTemplate t = AddUser();
    // The right column's edits move from 200 to 207 and narrow from 88 to 81, so their right edge
    // stays at 288. This leaves room for the required mark at 199, four units wide, which ends at
    // 203. The left fields narrow by the same 7 units without moving. Heights are not part of the
    // table.
    const struct {
        WORD id;
        short x, y, cx;
    } moved[] = {{IDC_AU_NAME, 68, 28, 81}, {IDC_AU_EMAIL, 68, 49, 81}, {IDC_AU_LMRNUM, 68, 91, 81},
                 {IDC_AU_PHONE, 207, 49, 81}, {IDC_AU_IMNUM, 207, 91, 81}, {IDC_AU_SEX, 207, 28, 32}};
    for (DialogItem& i : t.items)
        for (const auto& m : moved)
            if (i.id == m.id) i.x = m.x, i.y = m.y, i.cx = m.cx;
    const struct {
        const char* text;
        short x, y, cx;
    } labels[] = {{"姓名", 24, 32, 16},  {"邮箱地址", 24, 53, 32}, {"通讯地址", 24, 74, 33}, {"Lumora号码", 24, 95, 41},
                  {"性别", 165, 32, 17}, {"手机号码", 165, 53, 32}, {"QQ号码", 165, 95, 28}};
    // The labels share kStatic, so the text must match as well. 备注说明 is not in the list and stays
    // at (24, 112).
    for (DialogItem& i : t.items)
        for (const auto& l : labels)
            if (i.id == kStatic && i.text == l.text) i.x = l.x, i.y = l.y, i.cx = l.cx;
    // The marks of the required fields: name, e-mail address and phone.
    for (const auto& at : {std::pair<short, short>{59, 32}, {59, 53}, {199, 53}})
        t.items.push_back(Item(kStatic, "STATIC", "*", 0, at.first, at.second, 4, 8));
    return t;
}

DialogTemplate ShownUpdateName() {
    DialogTemplate t = Popup(227, 105, "Lumora 更改地址薄自定义组名");
    t.items = {Item(IDOK, WC_BUTTONA, "确定", BS_DEFPUSHBUTTON | WS_TABSTOP, 56, 71, 50, 14),
               Item(IDCANCEL, WC_BUTTONA, "取消", WS_TABSTOP, 121, 71, 50, 14),
               Item(IDC_UN_LABEL, "STATIC", "更改组名", 0, 16, 44, 33, 8),
               Item(IDC_UN_NAME, "EDIT", "", kEdit, 56, 40, 115, 14)};
    return t;
}

DialogTemplate Progress() {
    DialogTemplate t = Popup(358, 90, "Dialog", WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
    t.items = {Item(IDCANCEL, WC_BUTTONA, "取消", WS_TABSTOP, 285, 62, 50, 14),
               Item(IDC_PG_BAR, PROGRESS_CLASSA, "", WS_BORDER, 22, 30, 313, 14),
               // As wide as the bar: it also tells what became of a mailing that stopped short.
               Item(IDC_PG_TEXT, "STATIC", "正在发送邮件", 0, 23, 16, 313, 8)};
    return t;
}

}  // namespace

namespace detail {
// Defined in window_kit.cpp, where TemplatesModule reads it. It is declared here by hand, so its
// name, namespace and type must follow that definition.
extern HINSTANCE g_templatesModule;
}  // namespace detail

// The templates must be registered before a dialog with one of these ids is created from them.
// Storing the module is also what makes ScopedTemplatesModule switch resources: while it is null,
// that scope does nothing.
void RegisterTemplates(HINSTANCE module) {
    detail::g_templatesModule = module;
    platform::ui::RegisterDialogTemplate(IDD_MAIL, Manager(), module);
    platform::ui::RegisterDialogTemplate(IDD_NEW_MAIL, Composer(), module);
    platform::ui::RegisterDialogTemplate(IDD_MAIL_STATUS, Report(), module);
    platform::ui::RegisterDialogTemplate(IDD_ADDR_BOOK, AddrBook(), module);
    platform::ui::RegisterDialogTemplate(IDD_ADD_USER, AddUser(), module);
    platform::ui::RegisterDialogTemplate(IDD_UPDATE_NAME, UpdateName(), module);
    platform::ui::RegisterDialogTemplate(IDD_PROGRESS, Progress(), module);
}

// Registers other builds under three of the ids that RegisterTemplates uses; manager, composer,
// report and progress are not registered here. Both functions write the one g_templatesModule, so
// the later call decides which module TemplatesModule returns.
void RegisterShownAddrBookTemplates(HINSTANCE module) {
    detail::g_templatesModule = module;
    platform::ui::RegisterDialogTemplate(IDD_ADDR_BOOK, ShownAddrBook(), module);
    platform::ui::RegisterDialogTemplate(IDD_ADD_USER, ShownAddUser(), module);
    platform::ui::RegisterDialogTemplate(IDD_UPDATE_NAME, ShownUpdateName(), module);
}

}  // namespace letterbox
