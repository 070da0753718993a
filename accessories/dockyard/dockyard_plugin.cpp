/*
 * Turns the host's named commands into work on three panels and a set of child plug-ins. The host
 * sets the bar rectangles as properties, then sends a Create command, which places a bar's panel,
 * and an Init command, which reads the bar's XML list into m_rows and gives the panel one item per
 * row. A click returns through OnMessage, where the sender tells the bar; a tab click shows, hides
 * or creates the children that m_children keeps by row id. The view's position lives in the
 * properties view_left and view_top: settabpos writes them, onsize and CreateChild read them.
 */
#include "accessories/dockyard/dockyard_plugin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "corekit/markup.h"
#include "corekit/text_helpers.h"
#include "corekit/xml_helpers.h"
#include "interfaces/keelson/plugin_exports.h"
#include "platform/afx/shell_open.h"
#include "platform/base/paths.h"
#include "platform/ui/shellapi.h"
#include "veneer/plugin_app.h"
#include "veneer/tdialog.h"

TPlgApp theApp;

KEELSON_PLUGIN_EXPORTS(TDockyardPlugin)

namespace {

// Also the size of the character arrays in tagBAR_ROW. Copy writes up to this many bytes without
// knowing its target, so a smaller array must not be handed to it.
constexpr int kText = 1024;
// The badge's picture is 20 pixels; its caption keeps 4 pixels clear on each side, so a
// smaller badge cut a two-digit count.
constexpr int kBadgeSide = 20;
constexpr int kQuickSpace = 10;  // between the quick-start items
// How far the badge rises above the quick-start bar: the host leaves 6 pixels between the bar
// and the views above it, which would cut a badge raised further.
constexpr int kBadgeRise = 6;
// Both arrays are indexed by Bar, so their order must stay that of kTab, kTool, kQuick. A bar's
// name serves as folder and as file name, as in plugin/tabbar/tabbar.xml.
const char* const kBarNames[3] = {"tabbar", "toolbar", "quickstartupbar"};
const char* const kRectPrefix[3] = {"tabbar_rect_", "toolbar_rect_", "quickstartup_rect_"};

void Copy(char* out, const std::string& text) { std::snprintf(out, kText, "%s", text.c_str()); }

// One field of the current row: empty when the row does not have it, never another field's.
std::string Field(corekit::CMarkup& doc, const char* name) {
    char buffer[kText] = {};
    if (!MkGet(&doc, name, buffer, sizeof(buffer))) return {};
    return buffer;
}

// The fallback serves a field that is missing or empty. Text without a leading number goes through
// atoi and gives 0, so a plgcls of "x" becomes 0, not -1.
int IntField(corekit::CMarkup& doc, const char* name, int fallback) {
    std::string text = Field(doc, name);
    if (text.empty()) return fallback;
    return std::atoi(text.c_str());
}

void TwoNumbers(const char* text, int& a, int& b) {
    a = b = 0;
    if (text) std::sscanf(text, "%d;%d", &a, &b);
}

}  // namespace

TDockyardPlugin::TDockyardPlugin(_HPLUGIN* h, const char* name, CWnd* parent)
    : TPlugin(h, name, parent), m_pParent(dynamic_cast<veneer::TDialog*>(parent)) {
    char folder[kText] = {};
    GetCurModulePath(folder, sizeof(folder));
    m_strProgram = folder;
    // Must come before MakeFolders, which writes below this folder: AccessFile lifts a read-only
    // flag and returns the earlier attributes for the destructor to put back.
    m_nProgramAttributes = AccessFile(m_strProgram.c_str());
    MakeFolders();
}

TDockyardPlugin::~TDockyardPlugin() {
    for (auto& [id, child] : m_children) {
        // Relay is taken off before the child is released, so that nothing the child sends while
        // it closes reaches this half-destroyed object.
        FrmUnadviseCallback(child, &TDockyardPlugin::Relay);
        FrmReleasePlugin(child);
    }
    m_children.clear();
    m_tabPanel.Unadvise(this);
    Unadvise(&m_tabPanel);
    m_toolPanel.Unadvise(this);
    m_quickPanel.Unadvise(this);
    m_tabPanel.Clear();
    m_toolPanel.Clear();
    m_quickPanel.Clear();
    if (m_nProgramAttributes != -1) ReleaseFile(m_strProgram.c_str(), m_nProgramAttributes);
}

void TDockyardPlugin::MakeFolders() {
    const std::string root = m_strProgram + "/plugin";
    CreateDirectoryA(root.c_str(), nullptr);
    for (int bar = 0; bar < 3; ++bar) {
        m_strFolders[bar] = root + "/" + kBarNames[bar];
        m_strLists[bar] = m_strFolders[bar] + "/" + kBarNames[bar] + ".xml";
        CreateDirectoryA(m_strFolders[bar].c_str(), nullptr);
        // An existing list is left as it is, so rows written before this start survive. For a new
        // one InitMk supplies the root element, without which LoadRows would refuse the file.
        if (!PathFileExistsA(m_strLists[bar].c_str())) {
            corekit::CMarkup empty;
            InitMk(&empty);
            empty.Save(m_strLists[bar].c_str());
        }
    }
}

std::string TDockyardPlugin::Image(const char* file) const {
    return m_strProgram + "/skins/" + m_strTheme + "/" + file;
}

int TDockyardPlugin::PluginOnMessage(UINT, WPARAM, LPARAM, _HPLUGIN*) { return 1; }

// The host must have set the bar's four rectangle properties by now, because they are read here
// and not again. Without a veneer parent nothing is created, yet the command returns 1.
int TDockyardPlugin::CreateBar(Bar bar) {
    if (!m_pParent) return 1;
    const std::string prefix = kRectPrefix[bar];
    int left = 0, top = 0, right = 0, bottom = 0;
    TGetInt((prefix + "left").c_str(), &left);
    TGetInt((prefix + "top").c_str(), &top);
    TGetInt((prefix + "right").c_str(), &right);
    TGetInt((prefix + "bottom").c_str(), &bottom);
    const int height = bottom - top;
    veneer::tagTCtrl_Attr attr;
    veneer::TPanel* panel = bar == kTab ? &m_tabPanel : bar == kTool ? &m_toolPanel : &m_quickPanel;
    if (bar == kTab) {
        attr.cx = 60;
        attr.cy = 45;
        attr.type = 2;
        Copy(attr.hover, Image("tab_current_hover.png"));
        Copy(attr.pressed, Image("tab_current_clicked.png"));
        panel->Advise(this);
        Advise(panel);
    } else {
        int iconWidth = 0;
        TGetInt("quickstartup_icon_wid", &iconWidth);
        attr.cx = bar == kTool ? height : iconWidth;
        attr.cy = height;
        attr.type = 3;
        Copy(attr.hover, Image("main_icon_hover_bg.png"));
        Copy(attr.pressed, Image("main_icon_hover_bg.png"));
        if (bar == kQuick) panel->SetSpace(kQuickSpace, 0);
        panel->Advise(this);
    }
    panel->SetTCtrlAttr(&attr);
    panel->Create(CRect(left, top, right, bottom), m_pParent, 1);
    return 1;
}

// Fails, leaving rows as they were, when the file cannot be loaded or has no root element. Rows
// are keyed by id, so the map runs in id order, not list order, and the priority is passed on as
// order for the panel. Rows without an id share the key 0 and the last one remains.
bool TDockyardPlugin::LoadRows(const std::string& list, RowMap& rows) {
    std::lock_guard<std::mutex> g(m_lock);
    corekit::CMarkup doc;
    if (!doc.Load(list.c_str())) return false;
    doc.ResetPos();
    if (!doc.FindElem()) return false;
    while (doc.FindChildElem("row")) {
        auto row = std::make_unique<tagBAR_ROW>();
        row->id = IntField(doc, "id", 0);
        Copy(row->text, Field(doc, "title"));
        Copy(row->tips, Field(doc, "describe"));
        row->order = IntField(doc, "priority", 0);
        row->plgcls = IntField(doc, "plgcls", -1);
        Copy(row->name, Field(doc, "name"));
        row->grade = IntField(doc, "grade", 0);
        row->authority = IntField(doc, "authority", 0);
        row->type = IntField(doc, "type", 0);
        Copy(row->parameter, Field(doc, "parameter"));
        Copy(row->logo_url, Field(doc, "logo_url"));
        Copy(row->logo_md5, Field(doc, "logo_md5"));
        Copy(row->module_name, Field(doc, "module_name"));
        Copy(row->module_wrap_url, Field(doc, "module_wrap_url"));
        Copy(row->module_wrap_md5, Field(doc, "module_wrap_md5"));
        Copy(row->version, Field(doc, "version"));
        Copy(row->last_modify_time, Field(doc, "last_modify_time"));
        row->data = row->type;
        rows[row->id] = std::move(row);  // a later row with the same id wins
    }
    return true;
}

int TDockyardPlugin::InitBar(Bar bar) {
    veneer::TPanel* panel = bar == kTab ? &m_tabPanel : bar == kTool ? &m_toolPanel : &m_quickPanel;
    RowMap& rows = m_rows[bar];
    // A second load replaces the bar's items; the panel keeps copies, never the records.
    panel->Clear();
    rows.clear();
    if (LoadRows(m_strLists[bar], rows)) {
        for (auto& [id, row] : rows) {
            char logo[kText] = {};
            GetNameFromUrl(row->logo_url, logo, sizeof(logo));
            // Each version of a logo has its own folder: id 11, version 1 and time 2 with a logo
            // URL ending in logo.png give 11_1_2/logo.png below the bar's folder.
            Copy(row->icon, m_strFolders[bar] + "/" + std::to_string(row->id) + "_" + row->version + "_" +
                                row->last_modify_time + "/" + logo);
            row->ctrl = nullptr;
            panel->AddTCtrl(row.get());
        }
    }
    if (bar == kQuick && m_pParent && !m_bBadgeMade) {
        m_badge.Create(CRect(0, 0, kBadgeSide, kBadgeSide), m_pParent, 0);
        m_badge.SetImage(Image("market/icon_msg.png").c_str(), veneer::TIMG_ICON, 0);
        veneer::TFont font = veneer::SongFont(9, 0xFFFFFF);
        veneer::TStrFormat format{4100, 1, 0};
        m_badge.SetText("0", &font, &format);
        m_badge.Visible(0);
        m_bBadgeMade = true;
    }
    return 1;
}

// A null or non-numeric value counts as 0 and hides the badge. A count for a list without item
// kBadgeItemId changes nothing, so an earlier badge stays.
void TDockyardPlugin::UpdateBadge(const char* value) {
    if (!m_bBadgeMade || !m_pParent) return;
    const int count = value ? std::atoi(value) : 0;
    if (count == 0) {
        m_badge.Visible(0);
        m_pParent->InvalidateRect(m_badge.GetRect(), FALSE);
        return;
    }
    auto row = m_rows[kQuick].find(kBadgeItemId);
    if (row == m_rows[kQuick].end()) return;
    // On the item's top-right corner, up to the next item's place: a round badge there covers
    // only the corner of the icon's glyph. At the item's top-left it hid the icon it counts for,
    // level with the icon's middle it covered half the glyph, and raised further above the bar
    // the views above cut it.
    CRect at(0, 0, 0, 0);
    if (veneer::TCtrl* item = m_quickPanel.GetTCtrl(kBadgeItemId)) at = item->GetRect();
    // An item from 104 to 128 with its top at 160 gives left 128 + 10 - 20 = 118 and top 154, so
    // the badge covers 118 to 138 across and 154 to 174 down.
    const int left = at.right + kQuickSpace - kBadgeSide, top = at.top - kBadgeRise;
    m_badge.Place(CRect(left, top, left + kBadgeSide, top + kBadgeSide));
    char text[32];
    std::snprintf(text, sizeof(text), "%d", count);
    m_badge.SetText(text);
    m_badge.Visible(1);
    m_badge.Enable(1);
    m_pParent->InvalidateRect(m_badge.GetRect(), FALSE);
}

void TDockyardPlugin::OpenInBrowser(const std::string& address) {
    if (!DockyardWebAddress(address.c_str())) return;
    platform::afx::ShellOpenForUser(m_pParent ? m_pParent->GetSafeHwnd() : nullptr, address.c_str());
}

// Walks the rows in id order and in the same pass opens the clicked one and leaves the others. A
// host tab left gets request 2; a child left is hidden but kept. With host rows 5 and 7, a click
// on 7 sends 2 for 5, then 0 for 7, while a click on 5 sends its 0 first. An id not in the list
// leaves every row and opens none.
void TDockyardPlugin::ClickTab(int id) {
    for (auto& [rowId, row] : m_rows[kTab]) {
        if (rowId == id) {
            OpenTab(*row);
            continue;
        }
        if (row->type == BAR_TAB_HOST) {
            TPostMessage(TMSG_HOST_REQUEST, 2, rowId);
        } else if (row->type == BAR_TAB_PLUGIN) {
            auto child = m_children.find(rowId);
            if (child != m_children.end() && child->second->hWnd) ::ShowWindow(child->second->hWnd, SW_HIDE);
        }
        PostMsg(TMSG_PANEL_ITEM_NORMAL, static_cast<WPARAM>(rowId), reinterpret_cast<LPARAM>(this));
    }
}

void TDockyardPlugin::OpenTab(tagBAR_ROW& row) {
    // Recorded before anything is opened, also for web tabs, because onpretranslatemessage goes by
    // them: a type other than BAR_TAB_PLUGIN stops the forwarding.
    m_nCurId = row.id;
    m_nCurType = row.type;
    if (row.type == BAR_TAB_HOST) {
        TPostMessage(TMSG_HOST_REQUEST, 0, row.id);
    } else if (row.type == BAR_TAB_BROWSER) {
        OpenInBrowser(row.parameter);
    } else if (row.type == BAR_TAB_PLUGIN) {
        auto child = m_children.find(row.id);
        if (child != m_children.end()) {
            if (child->second->hWnd) ::ShowWindow(child->second->hWnd, SW_SHOW);
            return;
        }
        CreateChild(row);
    }
}

void TDockyardPlugin::CreateChild(tagBAR_ROW& row) {
    // A list names only plug-ins of the program folder, never a path.
    if (!DockyardPlainModuleName(row.module_name)) return;
    _HPLUGIN* child = FrmCreatePlugin(row.module_name, row.name, row.parameter, m_pParent ? m_pParent->GetSafeHwnd() : nullptr);
    if (!child) return;
    // A plug-in without a window has nothing to show in the view, so it is given back and the next
    // click tries again.
    if (!child->hWnd) {
        FrmReleasePlugin(child);
        return;
    }
    // Comes before the commands below, so that what the child sends during its setup already
    // reaches the host.
    FrmAdviseCallback(child, &TDockyardPlugin::Relay, this);
    FrmSetInt(child, "plgcls", row.plgcls);
    FrmSetInt(child, "plgid", row.id);
    int left = 0, top = 0;
    TGetInt("view_left", &left);
    TGetInt("view_top", &top);
    char value[kText];
    std::snprintf(value, sizeof(value), "%d;%d", left, top);
    FrmCallPlugin(child, "onposition", value);
    int width = 0, height = 0;
    // The host writes through the LPARAM pointer into these locals, so its callback has to answer
    // before TPostMessage returns; unanswered, the size stays 0 by 0.
    TPostMessage(TMSG_HOST_QUERY, reinterpret_cast<WPARAM>("get_plg_wid"), reinterpret_cast<LPARAM>(&width));
    TPostMessage(TMSG_HOST_QUERY, reinterpret_cast<WPARAM>("get_plg_hei"), reinterpret_cast<LPARAM>(&height));
    if (child->hWnd) ::SetWindowPos(child->hWnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    std::snprintf(value, sizeof(value), "%d;%d", width, height);
    FrmCallPlugin(child, "onsize", value);
    char session[kText] = {};
    TGet("sessionid", session, sizeof(session));
    int userId = 0;
    TGetInt("userid", &userId);
    // Session and user go in before navigate, and the background before transparent, so that the
    // child has them when the command comes.
    FrmSet(child, "sessionid", session);
    FrmSetInt(child, "userid", userId);
    FrmCallPlugin(child, "navigate", DockyardNavigateAddress(row.parameter, userId, session).c_str());
    char background[260] = {};
    TGet("parentbg", background, sizeof(background));
    FrmSet(child, "parentbg", background);
    FrmCallPlugin(child, "transparent", "");
    FrmCallPlugin(child, "beginproc", "");
    // Entered last, so EachChild passes this child by until its setup is finished.
    m_children[row.id] = child;
}

// user is the this pointer given to FrmAdviseCallback, valid until the destructor takes the
// callback off. The child's message goes on to the host unchanged.
int __stdcall TDockyardPlugin::Relay(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN*, void* user) {
    static_cast<TDockyardPlugin*>(user)->TPostMessage(msg, wParam, lParam);
    return 0;
}

void TDockyardPlugin::EachChild(const char* cmd, const char* arg) {
    // A child may be released by what it is told; walk a copy.
    std::vector<_HPLUGIN*> children;
    for (auto& [id, child] : m_children) children.push_back(child);
    for (_HPLUGIN* child : children) FrmCallPlugin(child, cmd, arg);
}

int TDockyardPlugin::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    if (message != TMSG_CTRL_CLICK) return corekit::TObject::OnMessage(message, wParam, lParam, sender);
    const int id = static_cast<int>(wParam);
    // sender holds the address of the panel's TObject part, which need not be that of the panel
    // itself; hence the casts before comparing.
    if (sender == static_cast<corekit::TObject*>(&m_tabPanel)) {
        ClickTab(id);
    } else if (sender == static_cast<corekit::TObject*>(&m_toolPanel)) {
        auto row = m_rows[kTool].find(id);
        if (row != m_rows[kTool].end()) {
            char session[kText] = {};
            TGet("sessionid", session, sizeof(session));
            OpenInBrowser(std::string(row->second->parameter) + "?sign=" + session);
        }
    } else if (sender == static_cast<corekit::TObject*>(&m_quickPanel)) {
        if (m_rows[kQuick].count(id)) TPostMessage(TMSG_HOST_QUICKSTART, 3, id);
    }
    return 1;
}

// The pending count, the size, the position and the background are used here and then also told to
// the children; a name that matches nothing goes to them as it is. arg may be null for the number
// commands, since UpdateBadge and TwoNumbers accept that.
int TDockyardPlugin::PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN*) {
    if (!cmd) return 1;
    const auto is = [cmd](const char* name) { return std::strcmp(cmd, name) == 0; };
    if (is("CreateTabBar")) return CreateBar(kTab);
    if (is("InitTabBar")) return InitBar(kTab);
    if (is("CreateToolBar")) return CreateBar(kTool);
    if (is("InitToolBar")) return InitBar(kTool);
    if (is("CreateQuickStartupBar")) return CreateBar(kQuick);
    if (is("InitQuickStartupBar")) return InitBar(kQuick);
    if (is("mktprdpendcountchange")) {
        UpdateBadge(arg);
        EachChild(cmd, arg);
        return 1;
    }
    if (is("onsize")) {
        int width = 0, height = 0, left = 0, top = 0;
        TwoNumbers(arg, width, height);
        TGetInt("view_left", &left);
        TGetInt("view_top", &top);
        for (auto& [id, child] : m_children)
            if (child->hWnd) ::SetWindowPos(child->hWnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        EachChild("onsize", arg);
        return 1;
    }
    if (is("settabpos")) {
        int x = 0, y = 0;
        TwoNumbers(arg, x, y);
        // Stored even when there is no child yet, so that one created later starts at this place.
        // Children get the same text under the name onposition.
        TSetInt("view_left", x);
        TSetInt("view_top", y);
        for (auto& [id, child] : m_children)
            if (child->hWnd) ::SetWindowPos(child->hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        EachChild("onposition", arg);
        return 1;
    }
    if (is("OnThemeChange")) {
        if (arg) m_strTheme = arg;
        return 1;
    }
    if (is("Scroll")) {
        int cx = 0, cy = 0;
        // cx has to be present for cy to be read, but it is not used: the tab bar scrolls up and
        // down. "cx=99;cy=-35" scrolls by -35.
        if (arg) std::sscanf(arg, "cx=%d;cy=%d", &cx, &cy);
        UINT timer = 0;
        m_tabPanel.Scroll(0, cy, timer);
        return 1;
    }
    if (is("run_tab_first")) return m_tabPanel.RunFirst();
    if (is("transparent")) {
        char background[260] = {};
        TGet("parentbg", background, sizeof(background));
        for (auto& [id, child] : m_children) FrmSet(child, "parentbg", background);
        EachChild("transparent", arg);
        return 1;
    }
    if (is("disable_tab")) return m_tabPanel.DisableTCtrl(arg);
    if (is("enable_tab")) return m_tabPanel.EnableTCtrl(arg);
    if (is("set_tab_icon")) return m_tabPanel.SetStatusIcon(arg);
    if (is("renavigate")) {
        // "0;3;text" reaches the child of tab 3. Exactly three parts are asked for, so a text
        // holding a semicolon is not passed on.
        const std::vector<std::string> parts = SplitAt(arg, ';');
        if (parts.size() == 3 && std::atoi(parts[0].c_str()) == 0) {
            auto child = m_children.find(std::atoi(parts[1].c_str()));
            if (child != m_children.end()) FrmCallPlugin(child->second, "renavigate", parts[2].c_str());
        }
        return 1;
    }
    if (is("move_quickstartup_bar")) {
        int x = 0, y = 0;
        TwoNumbers(arg, x, y);
        m_quickPanel.SetPnlPos(x, y, 300, 24);
        return 1;
    }
    if (is("onpretranslatemessage")) {
        // arg is here a pointer to a MSG passed as text, so it must be handed on untouched and not
        // read as a string.
        if (m_nCurType == BAR_TAB_PLUGIN) {
            auto child = m_children.find(m_nCurId);
            if (child != m_children.end() && child->second->hWnd && ::IsWindowVisible(child->second->hWnd))
                FrmCallPlugin(child->second, "pretranslatemessage", arg);
        }
        return 1;
    }
    EachChild(cmd, arg);
    return 1;
}
