// The marketing windows (the main window with each of its pages, the windows those pages open,
// the panel the host docks and its review-notice popup) opened on the skin tree the product
// ships, as the plug-in opens them, find every picture they ask for.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/dialog_template_ids.h"
#include "platform/ui/pump.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/plugin/panel.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"
#include "promodesk/plugin/testing/window_fixture.h"
#include "promodesk/pages/bsm_pnl.h"
#include "promodesk/pages/check_summary.h"
#include "promodesk/pages/platform_dialogs.h"
#include "promodesk/pages/platform_mgr.h"
#include "promodesk/pages/product_pnl.h"
#include "promodesk/pages/web_check.h"
#include "promodesk/workspace/app_list.h"
#include "promodesk/workspace/html_edit.h"
#include "promodesk/workspace/insert_image.h"
#include "promodesk/workspace/online_service.h"
#include "veneer/msgbox.h"
#include "veneer/skin_misses.h"
#include "veneer/testing/press.h"
#include "veneer/testing/product_skins.h"
#include "veneer/testing/test_pictures.h"

namespace promodesk {
namespace {

// The marketing windows' template ids, the plug-in's and those its pages and shared parts
// register under the program's handle.
constexpr UINT kFirstTemplate = 4000;
constexpr UINT kLastTemplate = 4099;

// Ends the next modal dialog of type `Dialog` once it has painted, from inside its own loop: a
// message hook of the thread finds it as the loop takes its messages.
template <class Dialog>
class EndNextModal {
public:
    // Notes the dialog's template in `ended`.
    explicit EndNextModal(std::set<UINT>& ended) : ended_(ended) {
        Current() = this;
        hook_ = ::SetWindowsHookExA(WH_GETMESSAGE, &Hook, nullptr, GetCurrentThreadId());
    }
    ~EndNextModal() {
        if (hook_) ::UnhookWindowsHookEx(hook_);
        Current() = nullptr;
    }
    EndNextModal(const EndNextModal&) = delete;
    EndNextModal& operator=(const EndNextModal&) = delete;
    bool Ended() const { return done_; }

private:
    static EndNextModal*& Current() {
        static EndNextModal* current = nullptr;
        return current;
    }
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        auto* msg = reinterpret_cast<MSG*>(lParam);
        EndNextModal* self = Current();
        if (self && !self->done_ && code >= 0 && msg && msg->hwnd)
            if (auto* dialog = dynamic_cast<Dialog*>(CWnd::FromHandlePermanent(msg->hwnd));
                dialog && dialog->IsWindowVisible()) {
                self->done_ = true;
                self->ended_.insert(dialog->m_nIDTemplate);
                dialog->UpdateWindow();
                dialog->EndDialog(IDCANCEL);
            }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    std::set<UINT>& ended_;
    HHOOK hook_ = nullptr;
    bool done_ = false;
};

// The templates of the dialogs open on this thread, top-level and child, shown or hidden.
BOOL CALLBACK NoteDialogTemplate(HWND hwnd, LPARAM param) {
    if (auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hwnd)))
        reinterpret_cast<std::set<UINT>*>(param)->insert(dialog->m_nIDTemplate);
    return TRUE;
}
std::set<UINT> OpenDialogTemplates() {
    std::set<UINT> ids;
    ::EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND top, LPARAM param) -> BOOL {
            NoteDialogTemplate(top, param);
            ::EnumChildWindows(top, &NoteDialogTemplate, param);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ids));
    return ids;
}

// The top-level window of this thread that is a `Window`, if one is open.
template <class Window>
Window* OpenWindowOf() {
    struct Found {
        Window* window = nullptr;
    } found;
    ::EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* f = reinterpret_cast<Found*>(param);
            f->window = dynamic_cast<Window*>(CWnd::FromHandlePermanent(hwnd));
            return f->window ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.window;
}

bool Shown(CWnd* window) { return window && window->m_hWnd && window->IsWindowVisible(); }

class MarketingPicturesTest : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(veneer::testing::LinkProductSkins(program.Path())) << "no product skin tree beside libveneer";
        // A box a page shows is answered at once.
        veneer::testing::ScriptVnrMessageBox([](const veneer::testing::MsgBoxRequest&) { return VNR_MSGBOX_OK; });
        veneer::ClearMissedSkinPictures();
    }
    void TearDown() override {
        veneer::testing::ScriptVnrMessageBox(nullptr);
        panel.reset();
        main.reset();
        veneer::ClearMissedSkinPictures();
        WindowFixture::TearDown();
    }

    veneer::testing::ScopedGdiplus gdiplus_;
    testing::ScopedFakeAppMgr apps{{testing::App(1, "搜索营销", 1, 1, APP_TYPE_PAGE, 1, "0"),
                                    testing::App(2, "网站诊断", 1, 2, APP_TYPE_PAGE, 1, "6")}};
    std::unique_ptr<TDlgMarketing> main;
    std::unique_ptr<TDlgMarketingPnl> panel;
};

// The plug-in's own templates come from the registry, under a handle of the test's own: one it
// registers later without a way to open it here fails by its id.
TEST_F(MarketingPicturesTest, EveryRegisteredMarketingTemplateOpensWithAllItsPictures) {
    static const char moduleTag = 0;
    const HINSTANCE module = reinterpret_cast<HINSTANCE>(const_cast<char*>(&moduleTag));
    RegisterTemplates(module);
    const std::vector<UINT> ids = platform::ui::RegisteredDialogTemplateIds(module);
    UnregisterTemplates(module);
    ASSERT_FALSE(ids.empty());

    std::string faults;
    std::set<UINT> opened;
    std::set<UINT> modal;  // the templates of the modal dialogs that ran and ended
    // A template counts as opened once a window made from it is open as its step ends (the main
    // window's own id is the one it is made under, not a template it is made from).
    auto read = [&](const std::string& what, const std::vector<UINT>& templates) {
        PumpFor(300);
        for (const std::string& name : veneer::MissedSkinPictures()) faults += "\n  " + what + " asked for skins/" + name;
        veneer::ClearMissedSkinPictures();
        const std::set<UINT> open = OpenDialogTemplates();
        for (UINT id : templates) {
            if (open.count(id) || modal.count(id) || id == IDD_MARKETING_CLASS)
                opened.insert(id);
            else
                faults += "\n  " + what + ": no window made from template " + std::to_string(id);
        }
    };

    // The main window with its application bars.
    main = std::make_unique<TDlgMarketing>();
    if (!main->CreateMain()) faults += "\n  the marketing window did not open";
    main->ShowWindow(SW_SHOW);
    read("the marketing window", {IDD_MARKETING, IDD_MARKETING_CLASS});
    // Each page as its icon or call opens it.
    // Each page as its icon or call opens it, with the parts it makes at once: the service pane
    // of the micro-blog and news pages, the application list of the applications page, the
    // summary and data columns of the index check page.
    const std::pair<int, std::vector<UINT>> pages[] = {
        {0, {IDD_PAGE_SEARCH}},
        {1, {IDD_PAGE_TRADE}},
        {2, {IDD_MARKETING_PNL, IDD_ONLINE_SERVICE}},
        {3, {IDD_MARKETING_PNL, IDD_ONLINE_SERVICE}},
        {4, {IDD_USUAL_ABOUT, IDD_PLUGIN_MGR, IDD_APP_FRESH, IDD_APP_LIST_PNL, IDD_APP_LIST}},
        {5, {IDD_PAGE_CHECK, IDD_CHECK_SUMMARY, IDD_CHECK_DATA}},
        {6, {IDD_PAGE_WEBDIAG}}};
    for (const auto& [code, templates] : pages) {
        if (main->m_hWnd) main->ShowPage(code);
        veneer::TDialog* page = main->m_hWnd ? main->PageWnd(code) : nullptr;
        if (!page || !page->m_hWnd) faults += "\n  page " + std::to_string(code) + " did not open";
        read("page " + std::to_string(code), templates);
    }

    // The panel the host docks, and a review notice it pops up.
    panel = std::make_unique<TDlgMarketingPnl>();
    host->SetWindowPos(nullptr, 0, 0, 720, 420, SWP_NOZORDER | SWP_NOACTIVATE);
    if (panel->CreatePanel(host.get())) {
        panel->ShowWindow(SW_SHOW);
        panel->OnPosition(0, 0);
        panel->OnSize(700, 400);
        read("the marketing panel", {IDD_MARKETING_PNL});
        panel->ShowMsgPopup(11, "您的产品信息已通过审核");
        if (panel->Popups().empty()) faults += "\n  the review notice did not show";
        read("the review notice", {IDD_MKT_MSG});
    } else {
        faults += "\n  the marketing panel did not open";
    }

    // What the pages open: each window by the press that opens it, or, where only its owner's
    // code opens it (on an engine's answer the test has no engine for), by that owner's call.
    auto open = [&](const std::string& what, const std::vector<UINT>& templates, const std::function<bool()>& opener) {
        if (!main->m_hWnd || !opener()) faults += "\n  " + what + " did not open";
        read(what, templates);
    };
    auto press = [](veneer::TCtrl& button) { return veneer::testing::Press(button); };
    if (main->m_hWnd) {
        // The search page: its compose window with the editor, the editor's picture dialog, the results.
        main->ShowPage(0);
        T1_sem_DlgStartup& search = main->SearchPage();
        open("the search compose window", {IDD_PRD_PRODUCT, IDD_HTML_EDIT},
             [&] { return press(search.PublishButton()) && Shown(&search.Compose()) && search.Compose().Editor().m_hWnd; });
        open("the insert-picture dialog", {IDD_INSERT_IMAGE}, [&] {
            if (!search.Compose().Editor().m_hWnd) return false;
            EndNextModal<TDlgIsertImage> end(modal);
            return press(search.Compose().Editor().ToolButton(TDlgHtmlEdit::kPicture)) && end.Ended();
        });
        if (search.Compose().m_hWnd) search.Compose().ShowWindow(SW_HIDE);
        open("the search results", {IDD_PRD_RESULT, IDD_LIST_VIEWPORT},
             [&] { return press(search.ResultsButton()) && Shown(&search.Results()); });
        if (search.Results().m_hWnd) search.Results().ShowWindow(SW_HIDE);

        // The trade page: compose, results, and the platform manager with its dialogs.
        main->ShowPage(1);
        T2_bsm_DlgStartup& trade = main->TradePage();
        open("the trade compose window", {IDD_BSM_REL}, [&] { return press(trade.ComposeButton()) && Shown(&trade.Compose()); });
        if (trade.Compose().m_hWnd) trade.Compose().ShowWindow(SW_HIDE);
        open("the trade results", {IDD_BSM_RESULT}, [&] { return press(trade.ResultsButton()) && Shown(&trade.Results()); });
        if (trade.Results().m_hWnd) trade.Results().ShowWindow(SW_HIDE);
        T2_Mgr_Child* manager = nullptr;
        open("the platform manager", {IDD_T2_MGR_CHILD, IDD_T2_BSM_SYNC}, [&] {
            if (!press(trade.PlatformButton())) return false;
            manager = OpenWindowOf<T2_Mgr_Child>();
            return Shown(manager) && Shown(manager->Manager());
        });
        // The tree's menu opens the add dialog on a class the engine lists.
        open("the add-platform dialog", {IDD_T2_MGR_ADD}, [&] {
            if (!manager || !manager->Manager()) return false;
            manager->Manager()->OpenAddDialog(0);
            return Shown(manager->Manager()->AddDialog());
        });
        if (manager && manager->Manager() && manager->Manager()->AddDialog()) manager->Manager()->AddDialog()->DestroyWindow();
        // The account dialog runs modally on a platform row's edit, made as the manager makes it.
        open("the platform account dialog", {IDD_PLATFORM_ACCOUNT}, [&] {
            EndNextModal<TDlgPlaformAccount> end(modal);
            TDlgPlaformAccount dialog(nullptr);
            tagTDLG_TYPE type{};
            type.move = 1;
            type.frame = 1;
            dialog.SetType(&type);
            dialog.SetSizeBand(2, 2, 2, 2);
            dialog.account = "trader";
            dialog.platformName = "商贸平台";
            dialog.pid = 1;
            dialog.DoModal();
            return end.Ended();
        });
        if (manager) manager->ShowWindow(SW_HIDE);

        // The micro-blog page's compose page with its contact pane and contact popup, after the
        // engine granted the release.
        main->ShowPage(2);
        TDlgMbPnl& mb = main->MbPanel();
        open("the micro-blog compose page", {IDD_MB_COMPOSE, IDD_CONTACT},
             [&] { return mb.ShowComposePage() && Shown(&mb.ComposePage()) && Shown(&mb.ContactPane()); });
        open("the contact popup", {IDD_POP_CONTACT}, [&] {
            mb.ComposePage().ContactPopup().ShowPopup(&mb.ComposePage(), 4, 2, "社交营销 微博发布 联系我们");
            return Shown(&mb.ComposePage().ContactPopup());
        });
        // The news page's release window, after the engine granted the release.
        main->ShowPage(3);
        TDlgBrandPnl& brand = main->BrandPanel();
        open("the news release window", {IDD_NEWS_RELEASE}, [&] { return brand.ShowReleaseWindow() && Shown(&brand.ReleaseWindow()); });
        if (brand.ReleaseWindow().m_hWnd) brand.ReleaseWindow().ShowWindow(SW_HIDE);

        // The index check page's check run.
        main->ShowPage(5);
        TFive_Check_DlgPnl& check = main->CheckPage();
        open("the index check run", {IDD_CHECK_RESULT},
             [&] { return press(check.Summary().CheckButton()) && Shown(check.ResultPage()); });

        // The website diagnosis of the user's own home page, and its SEO request form.
        main->ShowPage(6);
        TFive_Check_DlgWebStart& web = main->WebStartPage();
        open("the website diagnosis", {IDD_WEB_CHECK}, [&] {
            web.OpenDiagnosis("http://www.example.com");
            return Shown(web.CheckPage());
        });
        open("the SEO request form", {IDD_SEO_GUIDE}, [&] {
            return web.CheckPage() && press(web.CheckPage()->SeoServiceButton()) && Shown(&web.CheckPage()->SeoForm());
        });

        // The older search panel's status strip, as a publication's progress shows it; no window
        // of the product makes the older panels now (their templates still ship).
        open("the older search panel's status", {IDD_PRD_STATUS}, [&] {
            TDlgProductPnl& older = main->ProductPanel();
            tagTDLG_TYPE child{};
            child.child = 1;
            older.SetType(&child);
            if (!older.Create(IDD_USUAL_ABOUT, main.get())) return false;
            older.SendMessage(WM_PNL_PROGRESS, 40, 0);
            return older.Status().m_hWnd != nullptr;
        });
        open("the older trade panel's form", {IDD_BSM_POST}, [&] {
            TDlgBsmPost& post = main->TradePanel().Post();
            return post.Create(IDD_BSM_POST, main.get()) && post.m_hWnd;
        });
    }

    // Every template of the marketing windows, shared ones included, registered by now.
    std::vector<UINT> all = ids;
    for (UINT id : platform::ui::RegisteredDialogTemplateIds(nullptr))
        if (id >= kFirstTemplate && id <= kLastTemplate) all.push_back(id);
    for (UINT id : std::set<UINT>(all.begin(), all.end()))
        if (!opened.count(id)) faults += "\n  template " + std::to_string(id) + ": registered, but this test cannot open it";
    EXPECT_TRUE(faults.empty()) << "the marketing windows and the pictures the skin lacks:" << faults;
}

}  // namespace
}  // namespace promodesk
