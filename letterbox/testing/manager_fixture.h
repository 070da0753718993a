// letterbox's plug-in object and mail manager against the in-process services host: the
// object made as the host makes it (a parent window, the session set as a property), with the
// fixture's client, on the headless display; helpers to script task and mail pages.
#pragma once

#include <memory>
#include <string>

#include "letterbox/mail_flat.h"
#include "letterbox/testing/mail_fixture.h"
#include "letterbox/testing/ui_fixture.h"
#include "letterbox/ui/plugin.h"

namespace letterbox::testing {

class ManagerFixture : public MailFixture {
protected:
    void SetUp() override {
        MailFixture::SetUp();
        ui = std::make_unique<UiRuntime>();
        ASSERT_TRUE(host.Create(kHostTemplate, nullptr));
    }
    void TearDown() override {
        plugin.reset();
        host.DestroyWindow();
        ui.reset();
        MailFixture::TearDown();
    }

    static std::string Path(const char* key) { return "/" + std::string(key).substr(4) + ".php"; }

    // The plug-in object with its account asked, then the host's first showplugin.
    TDlgMail& Open() {
        plugin = std::make_unique<TLetterboxPlugin>(&handle, "TLetterboxPlugin", &host,
                                                    std::make_unique<TEmailService>(MailRevision::Letterbox(), Hooks()));
        plugin->TSet("sessionid", Sid().c_str());
        Until([&] { return HasAccount(); });
        plugin->PluginOnCallPlugin("showplugin", "", &handle);
        return plugin->MainWindow();
    }
    bool HasAccount() {
        MAIL_ACCOUNT a{};
        MailSvcGetAccount(&a);
        return a.userName[0] != '\0';
    }
    bool Until(const std::function<bool()>& done, DWORD ms = 20000) {
        return corekit::testing::ScopedRuntime::PumpUntil(done, ms);
    }
    // Pumps until the client has no request in flight and nothing is queued.
    void Quiet() {
        Until([&] { return plugin->Client()->PendingRequests() == 0; });
        platform::ui::PumpPending();
    }

    // A task page of `n` tasks from id `first` (task i has eid 1000 + i), scripted once.
    void ScriptTaskPage(int first, int n, int times = 1) {
        std::string body = "<lmr><tasklist>";
        for (int i = first; i < first + n; ++i)
            body += "<taskinfo taskid=\"" + std::to_string(i) + "\" eid=\"" + std::to_string(1000 + i) +
                    "\" tpl_name=\"邮件" + std::to_string(i) + "\" cid=\"700001\" cname=\"客户\" send_time=\"100\" "
                    "time_end=\"200\" send_status=\"2\"/>";
        body += "</tasklist></lmr>";
        controls().Script(Path("url_request_email_tasklist"), services::ScriptedReply::Of(200, body), times);
    }

    platform::testing::HeadlessDisplay display;
    std::unique_ptr<UiRuntime> ui;
    HostDialog host;
    _HPLUGIN handle;
    std::unique_ptr<TLetterboxPlugin> plugin;
};

}  // namespace letterbox::testing
