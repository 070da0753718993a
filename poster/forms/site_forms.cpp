#include "poster/forms/site_forms.h"

#include <ctime>
#include <vector>

#include "platform/afx/msgbox.h"
#include "platform/controls/edit.h"
#include "platform/controls/listview.h"
#include "platform/controls/tabctrl.h"
#include "poster/forms/form.h"
#include "poster/forms/list_rows.h"
#include "poster/poster_xml.h"

namespace poster::forms {
namespace {

std::string Now(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64] = {};
    std::strftime(text, sizeof(text), format, &local);
    return text;
}

HWND MakeList(TForm& form, int id, DWORD style, int x, int y, int w, int h, int columnWidth) {
    HWND list = form.Add(WC_LISTVIEWA, "",
                         WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER |
                             LVS_SHOWSELALWAYS | style,
                         x, y, w, h, id);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    AddColumn(list, columnWidth);
    return list;
}

// The site settings: the form's state until "确定" applies it to the store.
class TFormSiteConfig : public TForm {
public:
    TFormSiteConfig(HWND owner, const TSiteInfo& info, TPosterAccounts& accounts, const std::string& site)
        : TForm(owner, "站点设置...", 416, 433, TBorder::Dialog, TPosition::OwnerCenter),
          accounts_(accounts),
          site_(site) {
        // Tab "常规".
        Add("STATIC", info.name, WS_VISIBLE | SS_LEFT, 64, 48, 320, 18, kCfgName);
        SetLabelStyle(kCfgName, RGB(0, 0, 0), true);
        Add("STATIC", info.home, WS_VISIBLE | SS_LEFT | SS_NOTIFY, 64, 70, 320, 18, kCfgHome);
        SetLink(kCfgHome, RGB(0, 0, 255), RGB(0, 0, 255));
        const char* captions[] = {"作者：", "时间：", "版本：", "版权："};
        const std::string values[] = {info.author, info.date, info.version, info.copyright};
        for (int i = 0; i < 4; ++i) {
            Add("STATIC", captions[i], WS_VISIBLE | SS_LEFT, 32, 120 + i * 28, 56, 18, 340 + i);
            Add("STATIC", values[i], WS_VISIBLE | SS_LEFT, 90, 120 + i * 28, 290, 18, kCfgAuthor + i);
        }
        // Tab "帐号": the group box first, above what it holds, as a template makes it.
        Add(WC_BUTTONA, "管理", BS_GROUPBOX, 20, 40, 376, 330, kCfgGroup);
        Add(WC_BUTTONA, "智能操作（推荐）", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 36, 62, 300, 20, kCfgSmart);
        Add(WC_BUTTONA, "每次新注册", BS_AUTORADIOBUTTON, 36, 86, 300, 20, kCfgNew);
        Add(WC_BUTTONA, "使用指定的帐号", BS_AUTORADIOBUTTON, 36, 110, 300, 20, kCfgStored);
        HWND list = MakeList(*this, kCfgAccounts, 0, 36, 140, 264, 216, 240);
        ShowWindow(list, SW_HIDE);
        Add(WC_BUTTONA, "添加", WS_TABSTOP | WS_GROUP, 310, 140, 72, 25, kCfgAdd);
        Add(WC_BUTTONA, "删除", WS_TABSTOP, 310, 172, 72, 25, kCfgDelete);

        Add(WC_BUTTONA, "确定", WS_VISIBLE | WS_TABSTOP | WS_GROUP, 246, 400, 75, 25, kFormOk);
        Add(WC_BUTTONA, "取消", WS_VISIBLE | WS_TABSTOP, 329, 400, 75, 25, kFormCancel);
        SetDefaultButton(kFormOk);
        SetCancelButton(kFormCancel);
        // Made last, so it lies under the pages' controls and paints before them.
        HWND tabs = Add(WC_TABCONTROLA, "", WS_VISIBLE | WS_TABSTOP, 8, 8, 400, 380, kCfgTabs);
        for (const char* caption : {"常规", "帐号"}) {
            TCITEMA tab{};
            tab.mask = TCIF_TEXT;
            tab.pszText = const_cast<char*>(caption);
            SendMessageA(tabs, TCM_INSERTITEMA, SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), reinterpret_cast<LPARAM>(&tab));
        }

        // What lies on the tab pages takes the pages' colour.
        for (int id = kCfgName; id <= kCfgStored; ++id) SetLabelBackground(id, RGB(255, 255, 255));
        for (int id = 340; id < 344; ++id) SetLabelBackground(id, RGB(255, 255, 255));
        SetLabelStyle(kCfgName, RGB(0, 0, 0), true);

        const int mode = accounts_.RegType(site_);
        CheckRadioButton(Handle(), kCfgSmart, kCfgStored, mode == 1 ? kCfgNew : mode == 2 ? kCfgStored : kCfgSmart);
        for (const TPosterAccount& a : accounts_.Users(site_))
            if (!a.userName.empty()) AddRow(list, a.userName, 0);
        ModeChanged();

        OnClick = [this](int id) { Clicked(id); };
        OnNotify = [this](int id, NMHDR* header) -> LRESULT {
            if (id == kCfgTabs && header->code == TCN_SELCHANGE) ShowTab(static_cast<int>(SendMessageA(Item(kCfgTabs), TCM_GETCURSEL, 0, 0)));
            return 0;
        };
        ShowTab(0);
    }

    bool Run() {
        ShowModal();
        return ok_;
    }

private:
    void ShowTab(int tab) {
        for (int id = kCfgName; id <= kCfgCopyright; ++id) Show(id, tab == 0);
        for (int id = 340; id < 344; ++id) Show(id, tab == 0);
        for (int id = kCfgGroup; id <= kCfgDelete; ++id) Show(id, tab == 1);
    }
    int Mode() const {
        if (IsDlgButtonChecked(Handle(), kCfgNew)) return 1;
        if (IsDlgButtonChecked(Handle(), kCfgStored)) return 2;
        return 0;
    }
    void ModeChanged() {
        const bool stored = Mode() == 2;
        for (int id : {kCfgAccounts, kCfgAdd, kCfgDelete}) Enable(id, stored);
    }
    void Clicked(int id) {
        HWND list = Item(kCfgAccounts);
        switch (id) {
            case kCfgSmart:
            case kCfgNew:
            case kCfgStored: ModeChanged(); break;
            case kCfgAdd: {
                std::string user, password;
                if (!ShowAddAccount(Handle(), &user, &password)) break;
                added_.push_back({user, password});
                AddRow(list, user, 1);
                break;
            }
            case kCfgDelete:
                // From the last selected row up, so the row numbers still to come stay valid.
                for (int row = RowCount(list) - 1; row >= 0; --row) {
                    if (!(SendMessageA(list, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED)) continue;
                    const std::string user = CellText(list, row, 0);
                    if (RowData(list, row) == 1) DropAdded(list, row);
                    else deleted_.push_back(user);
                    SendMessageA(list, LVM_DELETEITEM, row, 0);
                }
                break;
            case kCfgHome: OpenWebAddress(Handle(), Text(kCfgHome)); break;
            case kFormOk:
                ok_ = true;
                Close(IDOK);
                break;
            case kFormCancel: Close(IDCANCEL); break;
            default: break;
        }
    }
    // The added account shown at `row`: the n-th added row is the n-th added account.
    void DropAdded(HWND list, int row) {
        size_t n = 0;
        for (int r = 0; r < row; ++r) n += RowData(list, r) == 1;
        if (n < added_.size()) added_.erase(added_.begin() + static_cast<std::ptrdiff_t>(n));
    }

public:
    // What "确定" keeps.
    void Apply() {
        for (const std::string& user : deleted_) accounts_.Remove(site_, user);
        for (const auto& [user, password] : added_) accounts_.AddByHand(site_, user, password);
        accounts_.SetRegType(site_, Mode());
    }

private:
    TPosterAccounts& accounts_;
    std::string site_;
    std::vector<std::pair<std::string, std::string>> added_;
    std::vector<std::string> deleted_;
    bool ok_ = false;
};

}  // namespace

TSiteInfo SiteInfoOf(pugi::xml_node root, const std::string& name) {
    auto value = [&root](const char* attr, const std::string& fallback) {
        const std::string v = Attr(root, attr);
        return v.empty() ? fallback : v;
    };
    TSiteInfo info;
    info.name = name;
    info.home = value("home", kMakerHome);
    info.author = value("author", kMakerName);
    info.date = value("date", Now("%Y-%m-%d %H:%M:%S"));
    info.version = value("version", "1.0.0.0");
    info.copyright = value("copyright", "All rights resaved (C) " + Now("%Y"));
    return info;
}

void ShowSitePack(HWND owner, const TSitePack& pack, const std::function<void(const TSiteEntry&)>& configure) {
    TForm form(owner, "站点包详情...", 362, 381, TBorder::Dialog, TPosition::OwnerCenter);
    form.Add("STATIC", pack.name, WS_VISIBLE | SS_LEFT, 56, 16, 290, 18, kPackName);
    form.SetLabelStyle(kPackName, RGB(0, 0, 0), true);
    form.Add("STATIC", "(包含 " + std::to_string(pack.sites.size()) + " 个站点)", WS_VISIBLE | SS_LEFT, 56, 38, 290,
             18, kPackCount);
    HWND list = MakeList(form, kPackList, LVS_SINGLESEL, 16, 64, 330, 268, 240);
    // Sites without an id cannot be fetched or set up; they count, but are not listed.
    std::vector<const TSiteEntry*> rows;
    for (const TSiteEntry& site : pack.sites) {
        if (site.id.empty()) continue;
        AddRow(list, site.name, static_cast<LPARAM>(rows.size()));
        rows.push_back(&site);
    }
    form.Add(WC_BUTTONA, "站点设置(&S)", WS_VISIBLE | WS_TABSTOP, 16, 344, 100, 25, kPackSettings);
    form.Add(WC_BUTTONA, "关闭", WS_VISIBLE | WS_TABSTOP, 266, 344, 80, 25, kFormCancel);
    form.SetDefaultButton(kFormCancel);
    form.SetCancelButton(kFormCancel);
    form.SetFirstFocus(kPackList);
    form.OnClick = [&](int id) {
        if (id == kFormCancel) form.Close(IDCANCEL);
        if (id != kPackSettings || !configure) return;
        const int row = SelectedRow(list);
        if (row >= 0 && row < static_cast<int>(rows.size())) configure(*rows[static_cast<size_t>(row)]);
    };
    form.ShowModal();
}

bool ShowSiteConfig(HWND owner, const TSiteInfo& info, TPosterAccounts& accounts, const std::string& site) {
    TFormSiteConfig form(owner, info, accounts, site);
    if (!form.Run()) return false;
    form.Apply();
    return true;
}

bool ShowAddAccount(HWND owner, std::string* userName, std::string* password) {
    TForm form(owner, "添加新帐号...", 316, 117, TBorder::DialogNoSysMenu, TPosition::OwnerCenter);
    form.Add("STATIC", "帐号(&A):", WS_VISIBLE | SS_LEFT, 12, 16, 64, 18, 352);
    form.Add("EDIT", "", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 80, 12, 140, 22, kAddUser);
    form.Add("STATIC", "密码(&P):", WS_VISIBLE | SS_LEFT, 12, 52, 64, 18, 353);
    // The password is typed hidden: someone looking at the screen should not read it.
    form.Add("EDIT", "", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, 80, 48, 140, 22,
             kAddPassword);
    form.Add(WC_BUTTONA, "确定", WS_VISIBLE | WS_TABSTOP, 232, 12, 72, 25, kFormOk);
    form.Add(WC_BUTTONA, "取消", WS_VISIBLE | WS_TABSTOP, 232, 46, 72, 25, kFormCancel);
    form.SetDefaultButton(kFormOk);
    form.SetCancelButton(kFormCancel);
    form.SetFirstFocus(kAddUser);
    bool ok = false;
    form.OnClick = [&](int id) {
        if (id == kFormCancel) form.Close(IDCANCEL);
        if (id != kFormOk) return;
        if (form.Text(kAddUser).empty()) {
            MessageBoxA(form.Handle(), "必须输入用户名！", "Lumora", MB_OK | MB_ICONERROR);
            SetFocus(form.Item(kAddUser));
            return;
        }
        ok = true;
        form.Close(IDOK);
    };
    form.ShowModal();
    if (!ok) return false;
    *userName = form.Text(kAddUser);
    *password = form.Text(kAddPassword);
    return true;
}

void ShowLog(HWND owner, const std::string& text) {
    TForm form(owner, "日志...", 696, 480, TBorder::Sizeable, TPosition::OwnerCenter);
    HWND memo = form.Add("EDIT", text, WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0,
                         696, 480, kLogMemo);
    form.SetCancelButton(kFormCancel);
    form.SetFirstFocus(kLogMemo);
    form.OnResize = [&form, memo] {
        RECT client{};
        GetClientRect(form.Handle(), &client);
        MoveWindow(memo, 0, 0, client.right, client.bottom, TRUE);
    };
    form.ShowModal();
}

}  // namespace poster::forms
