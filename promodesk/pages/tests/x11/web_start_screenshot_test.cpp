// On a real X server: the website diagnosis start page with a stored diagnosis and the profile's
// home page, and the SEO service request form, from the real engine against the local services
// in the product's generated skin. Both are saved as test artefacts (artifacts/web_start.png and
// artifacts/seo_guide.png in the build tree) and checked for their main colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "interfaces/wirelink/im.h"
#include "outside/services/product_service.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_colours.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/seo_guide.h"
#include "promodesk/pages/testing/skin_tree.h"
#include "promodesk/pages/web_start.h"
#include "veneer/draw.h"
#include "veneer/skin.h"

// Xlib last: its macros (Status, None, Bool) clash with the drawing headers.
#include "platform/ui/tests_x11/bare_server.h"

#ifndef SUITE_ARTIFACTS_DIR
#error "the screenshot test needs SUITE_ARTIFACTS_DIR"
#endif

namespace promodesk {
namespace {

// The generated skin's colours (tools/skingen).
constexpr uint32_t kPage = 0xFFF4F8FD;         // gb_sub.png
constexpr uint32_t kStartButton = 0xFF3FA34D;  // immediately_check_normal.png
constexpr uint32_t kFormBody = 0xFFF7FAFE;     // bg_seo_srv.png
constexpr uint32_t kFormTitle = 0xFF2D7BD6;    // its title band
constexpr uint32_t kCancel = 0xFF5B7FA8;       // btn_second_cancel_normal.png

using platform::ui::testing::Near;
using platform::ui::testing::ScreenShows;
using platform::ui::testing::Settle;

constexpr UINT kHostTemplate = 30974;

// Hands the capture back through shot and returns only whether the file was written. Each call
// replaces the previous capture, so one variable can serve both screens in turn.
bool Save(const char* name, platform::ui::testing::ScreenShot& shot) {
    shot = platform::ui::testing::CaptureScreenArtefact(std::string(SUITE_ARTIFACTS_DIR) + "/" + name);
    return shot.saved;
}

// Prepares an account with a stored diagnosis, checks the start page's pixels, then opens the form
// as a window of its own and checks that in a second capture.
TEST(WebStartX11, StartPageAndSeoForm) {
    if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;

    testing::PageScreenBed bed;
    ASSERT_TRUE(bed.SkinsDrawn());
    testing::EngineEnvironment& env = bed.env;
    improto::UserRecord profile;
    profile.name = "王经理";
    profile.telephone = "0571-88001234";
    profile.homepage = "http://www.owner-shop.com";
    // The account must exist before the login below, which uses the same name and password.
    env.Server().Im().AddAccount("owner", "owner-pass", profile);
    ASSERT_EQ(TNW_Login("127.0.0.1", env.Server().ImPort(), "owner", "owner-pass"), TNW_LOGIN_OK);
    // A failed ASSERT returns from the test at once, so the logout sits in a destructor. Declared
    // before the engine, it runs after the engine has been destroyed.
    struct SignOut {
        ~SignOut() { TNW_Logout(); }
    } signOut;
    testing::SignedInEngine engine(env, 3);
    const int user = env.Server().Im().UserOfSession(engine.Session());
    // The diagnosis is stored for the user behind the engine's own session, dated 3600 seconds,
    // one hour, before now. The wait below ends when the page's index text reads "3".
    services::SetCheckResult(env.Server(), user, 2, 3, static_cast<int>(std::time(nullptr)) - 3600);

    {
        testing::ScreenHost host(kHostTemplate, 920, 500);
        ASSERT_TRUE(host.Created());
        TFive_Check_DlgWebStart page;
        // The braces zero every other field, so child is the only one set. The type is given to
        // the page before Create makes its window.
        tagTDLG_TYPE child{};
        child.child = 1;
        page.SetType(&child);
        ASSERT_TRUE(page.Create(IDD_WEB_START, &host));
        page.MoveWindow(0, 0, TFive_Check_DlgWebStart::kWidth, TFive_Check_DlgWebStart::kHeight, TRUE);
        page.ShowWindow(SW_SHOW);
        page.RequestCheckResult();
        // The index text is polled while messages are pumped, so the request's result can reach
        // the page before anything is drawn for the capture.
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return page.LastIndexText() == "3"; }, 20000));
        Settle();
        page.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

        // The point is taken by value, so the caller's copy keeps its client coordinates. The
        // window is a parameter because the page and the form each have their own origin.
        const auto onScreen = [](CWnd& wnd, CPoint p) {
            wnd.ClientToScreen(&p);
            return p;
        };
        // Ten pixels in from the corner, the sample lies on the button's face and not on its edge.
        const CPoint button = onScreen(page, page.StartButton().GetRect().TopLeft() + CPoint(10, 10));
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenShows(button, kStartButton); }))
            << "the start page never reached the screen";
        platform::ui::testing::ScreenShot shot;
        ASSERT_TRUE(Save("web_start.png", shot));
        // It holds shot by reference, so after the second Save the same lambda reads the form's
        // capture. The page's checks must therefore come before that call.
        auto at = [&](CPoint p) { return shot.At(p); };
        EXPECT_PRED2(Near, at(onScreen(page, CPoint(20, 400))), kPage);
        // The sample lies 78 pixels across and 62 - 18 = 44 down from the picture's corner, where
        // the ring has the same colour as the start button.
        EXPECT_PRED2(Near, at(onScreen(page, page.Picture().GetRect().TopLeft() + CPoint(78, 62 - 18))), kStartButton)
            << "the picture's magnifier ring";

        TDlgSeoGuide form;
        tagTDLG_TYPE popup{};
        popup.round = 1;
        popup.move = 1;
        popup.frame = 1;
        form.SetType(&popup);
        ASSERT_TRUE(form.Create(IDD_SEO_GUIDE, CWnd::GetDesktopWindow()));
        // FALSE leaves out the repaint here; the form is redrawn in full once its text is set.
        form.MoveWindow(300, 40, TDlgSeoGuide::kWidth, TDlgSeoGuide::kHeight, FALSE);
        form.ShowWindow(SW_SHOW);
        form.ContentEdit().SetWindowText("首页和栏目页的关键词优化");
        Settle();
        form.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const CPoint cancel = onScreen(form, form.CancelButton().GetRect().TopLeft() + CPoint(4, 10));
        // The capture waits for this colour, since the form may reach the screen some time after
        // it is redrawn.
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenShows(cancel, kCancel); }))
            << "the form never reached the screen";
        ASSERT_TRUE(Save("seo_guide.png", shot));
        EXPECT_PRED2(Near, at(onScreen(form, CPoint(200, 90))), kFormBody);
        EXPECT_PRED2(Near, at(onScreen(form, CPoint(250, 16))), kFormTitle);
        // The child page goes before the host that is its parent, and the template is unregistered
        // only after the block has ended and both objects are gone.
        form.DestroyWindow();
        page.DestroyWindow();
        host.DestroyWindow();
        Settle();
    }
    platform::ui::UnregisterDialogTemplate(kHostTemplate);
}

}  // namespace
}  // namespace promodesk
