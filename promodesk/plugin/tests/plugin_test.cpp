// The marketing plug-in object as the host drives it: loaded through keelson, against the local
// services and the real engine.
#include <cstdint>
#include <fstream>
#include <sstream>

#include "platform/base/msgqueue.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/pump.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/plugin/plugin.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"
#include "promodesk/plugin/testing/host_fixture.h"

namespace promodesk {
namespace {

using services::ScriptedReply;
using testing::PluginEnvironment;
using testing::PluginHost;
using testing::RecordingPanel;

// dynamic_cast gives null for a null pointer, so both helpers answer false when there is no
// engine. The tests therefore wait for Engine() before they ask which variant it is.
bool IsLocalVariant(TMarketMgr* engine) { return dynamic_cast<TMarketMgrLocal*>(engine) != nullptr; }
bool IsPayloadVariant(TMarketMgr* engine) { return dynamic_cast<TMarketMgrPayload*>(engine) != nullptr; }

class PromodeskHostTest : public PluginHost {};

// Of the replies here only a srctype of 3 leads to the local engine. Another number, a missing or
// empty element and text that is no XML all end in the payload engine, so an unreadable reply
// still yields an engine. Each row loads and releases its own plug-in.
TEST_F(PromodeskHostTest, ThePermissionReplyMakesTheEngineVariantItsSrctypeNames) {
    struct Case {
        const char* reply;  // null: the service's own answer for the account (srctype 3)
        bool local;
    };
    const Case cases[] = {
        {nullptr, true},
        {"<lmr><srctype>3</srctype></lmr>", true},
        {"<lmr><srctype>2</srctype></lmr>", false},
        {"<lmr><other>3</other></lmr>", false},
        {"<lmr><srctype/></lmr>", false},
        {"not xml at all", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply ? c.reply : "(service)");
        // A reply scripted for the row before must not answer this one.
        Env().Controls().ClearAll();
        if (c.reply) Env().Controls().Script(Path("url_request_marketing_perms"), ScriptedReply::Of(200, c.reply));
        ASSERT_NE(Load(), nullptr);
        EXPECT_EQ(h->hWnd, nullptr) << "no parent, no panel";
        // Load returns before the permission reply is handled, so the engine has to be waited for.
        ASSERT_TRUE(Until([] { return Engine() != nullptr; }));
        EXPECT_EQ(IsLocalVariant(Engine()), c.local);
        EXPECT_EQ(IsPayloadVariant(Engine()), !c.local);
        EXPECT_EQ(Env().Controls().Hits(Path("maket_sensitive")), 0) << "the word list waits for a panel";
        Release();
        EXPECT_EQ(Engine(), nullptr) << "the plug-in's teardown releases its engine";
    }
}

// Follows properties set through the host's calls, before and after the engine exists. The return
// values differ by property: "userid" gives 0 and "plgcls" gives -1, yet both values are stored,
// so -1 here does not mean that the value was lost.
TEST_F(PromodeskHostTest, PropertiesReachTheEngineOnlyWhereTheyBelongToIt) {
    ASSERT_NE(Load(), nullptr);
    // Before the reply the session id is only stored: the engine takes wirelink's itself.
    EXPECT_EQ(FrmSet(h, "sessionid", "early-sid"), 1);
    ASSERT_TRUE(Until([] { return Engine() != nullptr; }));
    // The engine must hold the id that SS_GetSessionId reports, not the "early-sid" set above.
    char sid[256] = {};
    SS_GetSessionId(sid, sizeof(sid));
    EXPECT_EQ(Engine()->SessionId(), sid);

    EXPECT_EQ(FrmSetInt(h, "userid", 7), 0);
    int value = 0;
    // TGetInt returns 1 when the engine knows the name; the 0 expected for "plgcls" below shows
    // that the number never reached it.
    EXPECT_EQ(Engine()->TGetInt("userid", &value), 1);
    EXPECT_EQ(value, 7);

    EXPECT_EQ(FrmSetInt(h, "plgcls", 12), -1);
    EXPECT_EQ(FrmGetInt(h, "plgcls", &value), 1);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(Engine()->TGetInt("plgcls", &value), 0) << "stored on the plug-in only";

    // With the engine in place the same call that was only stored before now also changes the
    // engine's session.
    EXPECT_EQ(FrmSet(h, "sessionid", "later-sid"), 1);
    EXPECT_EQ(Engine()->SessionId(), "later-sid");

    // "onsessionid" moves the engine's session, not the plug-in's own property.
    EXPECT_EQ(FrmCallPlugin(h, "onsessionid", "by-command"), 1);
    EXPECT_EQ(Engine()->SessionId(), "by-command");
    char own[64] = {};
    EXPECT_EQ(FrmGet(h, "sessionid", own, sizeof(own)), 1);
    EXPECT_STREQ(own, "later-sid");
}

// Each command returns 1, the unknown ones included, so a caller cannot tell from the result
// whether anything was done. Only the stored plgcls and plgid show an effect here.
TEST_F(PromodeskHostTest, CommandsWithoutAPanelAreAcceptedAndStoreOnlyTheirNumbers) {
    ASSERT_NE(Load(), nullptr);
    MSG msg{};
    msg.message = WM_KEYDOWN;
    // The meaning of arg depends on the command: mostly text, but the audit commands carry a
    // number in the pointer itself and "pretranslatemessage" the address of a MSG. Reading 4711 as
    // a string would access an invalid address.
    const struct {
        const char* cmd;
        const char* arg;
    } commands[] = {
        {"onsize", "800;600"},         {"onposition", "10;20"},
        {"onsetplgcls", "5"},          {"onsetplgid", "9"},
        {"transparent", nullptr},      {"onsessionid", "sid-x"},
        {"biultincall_startup", "30000"}, {"updategroup", ""},
        {"auditpass", reinterpret_cast<const char*>(static_cast<intptr_t>(4711))},
        {"auditreject", reinterpret_cast<const char*>(static_cast<intptr_t>(4712))},
        {"beginproc", nullptr},        {"showmarket", nullptr},
        {"pretranslatemessage", reinterpret_cast<const char*>(&msg)},
        {"apmcallapp", "3"},           {"Onsetplgid", "77"},
        {"no-such-command", "1"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.cmd);
        EXPECT_EQ(FrmCallPlugin(h, c.cmd, c.arg), 1);
    }
    int value = 0;
    EXPECT_EQ(FrmGetInt(h, "plgcls", &value), 1);
    EXPECT_EQ(value, 5);
    // "Onsetplgid" with 77 runs after "onsetplgid" with 9, so a comparison that ignored case would
    // leave 77 here.
    EXPECT_EQ(FrmGetInt(h, "plgid", &value), 1);
    EXPECT_EQ(value, 9) << "a capitalised command is unknown";
    EXPECT_EQ(h->hWnd, nullptr);
    EXPECT_TRUE(notes.empty());
}

TEST_F(PromodeskHostTest, NoticesOfTheObservedObjectsGoUpToTheHostUnchanged) {
    ASSERT_NE(Load(), nullptr);
    const UINT passed[] = {TMSG_HOST_REQUEST, TMSG_MKT_UNREAD, TMSG_MKT_RELOGIN, TMSG_PENDING_ADDED,
                           TMSG_PENDING_CLEARED, TMSG_CHAT_MSGARRIVED, TMSG_CHAT_SHOWN};
    for (UINT msg : passed) Notify(msg, 3, 4);
    // The size is asserted first because the loop indexes passed with the positions of notes. The
    // order must match too, not just the set of messages.
    ASSERT_EQ(notes.size(), std::size(passed));
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].msg, passed[i]);
        EXPECT_EQ(notes[i].wParam, 3u);
        EXPECT_EQ(notes[i].lParam, 4);
    }
}

// Once the retries are used up the plug-in has no engine and waits for a session id. Either way of
// handing one over, as property or as command, must start the permission request again.
TEST_F(PromodeskHostTest, AFailedPermissionRequestIsAskedAgainWithTheNextSessionId) {
    for (const char* how : {"sessionid", "onsessionid"}) {
        SCOPED_TRACE(how);
        Env().Controls().ClearAll();
        Env().Controls().Script(Path("url_request_marketing_perms"), ScriptedReply::Of(500, "down"));
        ASSERT_NE(Load(), nullptr);
        // The first attempt and its five retries, every one refused.
        ASSERT_TRUE(Until([&] { return Env().Controls().Hits(Path("url_request_marketing_perms")) >= 6; }));
        EXPECT_EQ(Engine(), nullptr);
        // Without an engine the MKT_ functions have nothing to work on, and this one reports that
        // with -1.
        EXPECT_EQ(MKT_SetEventCallback(nullptr, 0), -1);
        // With the scripted 500 gone the service answers for itself with srctype 3, which is why
        // the local variant is expected below.
        Env().Controls().ClearAll();
        // Handed over until the failure has come in and the request is made again.
        char sid[256] = {};
        SS_GetSessionId(sid, sizeof(sid));
        // The sixth hit is counted when the request arrives, which can be before the plug-in has
        // seen the refusal. A single id handed over in that gap could go by without a new request,
        // so it is repeated.
        ASSERT_TRUE(Until([&] {
            // how is a plain pointer; without the std::string, == would compare addresses instead
            // of text.
            if (std::string(how) == "sessionid")
                FrmSet(h, "sessionid", sid);
            else
                FrmCallPlugin(h, "onsessionid", sid);
            return Engine() != nullptr;
        }));
        EXPECT_TRUE(IsLocalVariant(Engine()));
        Release();
    }
}

// Builds the plug-in directly, without the host's loading, so that a recording panel can be put in
// and each command checked against the exact call it causes.
TEST_F(PluginEnvironment, TheCommandsReachTheirPanelCallsWhileThePanelHasAWindow) {
    // Declared before the plug-in, so it is destroyed after it: the panel owned by the plug-in
    // writes into this list.
    std::vector<std::string> calls;
    _HPLUGIN handle;
    TPromodeskPlugin plugin(&handle, nullptr, nullptr);
    plugin.SetPanel(std::make_unique<RecordingPanel>(calls));
    // "transparent" takes its picture from this property; its own argument is ignored, as the
    // table's row for it shows.
    plugin.TSet("parentbg", "skins/blue/bg.png");
    MSG msg{};
    msg.message = WM_CHAR;
    // Some calls are derived from the command: "beginproc" becomes built-in call 30011, and the
    // two audit commands share one call whose second number is 1 for pass and 0 for reject.
    // PreTranslate records the message number, 258 for WM_CHAR.
    const struct {
        const char* cmd;
        const char* arg;
        const char* call;  // what the panel heard; "" for nothing
    } cases[] = {
        {"onsize", "800;600", "OnSize 800,600"},
        {"onposition", "10;20", "OnPosition 10,20"},
        {"transparent", "ignored", "ApplyBackground skins/blue/bg.png"},
        {"biultincall_startup", "30010", "OnBuiltinCall 30010"},
        {"updategroup", nullptr, "UpdateGroup"},
        {"auditpass", reinterpret_cast<const char*>(static_cast<intptr_t>(4711)), "OnAuditNotice 4711,1"},
        {"auditreject", reinterpret_cast<const char*>(static_cast<intptr_t>(4)), "OnAuditNotice 4,0"},
        {"beginproc", nullptr, "OnBuiltinCall 30011"},
        {"showmarket", nullptr, "ShowMainWindow"},
        {"pretranslatemessage", reinterpret_cast<const char*>(&msg), "PreTranslate 258"},
        {"onsetplgcls", "3", ""},
        {"Showmarket", nullptr, ""},
        {"apmcallapp", "1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        calls.clear();
        EXPECT_EQ(plugin.PluginOnCallPlugin(c.cmd, c.arg, &handle), 1);
        if (*c.call) {
            // Exactly one call is asserted before calls[0] is read; a command that reached the
            // panel twice would fail here as well.
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], c.call);
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
    // A panel without a window hears none of them.
    plugin.SetPanel(std::make_unique<RecordingPanel>(calls, false));
    calls.clear();
    for (const auto& c : cases) plugin.PluginOnCallPlugin(c.cmd, c.arg, &handle);
    EXPECT_TRUE(calls.empty());
    // "apmcallapp" needs no panel: it reaches the application manager when there is one.
    {
        testing::ScopedFakeAppMgr apps;
        APM_Create();
        EXPECT_EQ(plugin.PluginOnCallPlugin("apmcallapp", "open=3", &handle), 1);
        EXPECT_EQ(*apps.calls, (std::vector<std::string>{"CallApps open=3"}));
    }
    // The engine made after the reply is registered with a panel that has a window.
    plugin.SetPanel(std::make_unique<RecordingPanel>(calls));
    // The panel is set before this wait so that it is there when the engine arrives. calls was
    // still empty, so the registration must be its only entry.
    ASSERT_TRUE(Until([] { return Engine() != nullptr; }));
    EXPECT_EQ(calls, std::vector<std::string>{"RegisterEngine"});
}

// "pretranslatemessage" returns 1 whether or not the key was taken, so the host learns the outcome
// from the MSG itself. A taken key comes back as WM_NULL with both parameters zero, and any other
// key comes back untouched.
TEST_F(PluginEnvironment, AKeyTheMainWindowTookIsEmptiedSoThatTheHostDoesNotHandleItAgain) {
    std::vector<std::string> calls;
    _HPLUGIN handle;
    TPromodeskPlugin plugin(&handle, nullptr, nullptr);
    auto panel = std::make_unique<RecordingPanel>(calls);
    // Made-up handle values; the test only needs the two to differ.
    const HWND mainWindowEdit = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5100));
    const HWND elsewhere = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5200));
    // Set before the move below, after which this pointer is null.
    panel->takes = mainWindowEdit;
    plugin.SetPanel(std::move(panel));

    // The plug-in writes into this MSG although it is passed as const char*, so the object itself
    // must not be const.
    MSG taken{mainWindowEdit, WM_CHAR, 'a', 0x1e0001, 7, {}};
    EXPECT_EQ(plugin.PluginOnCallPlugin("pretranslatemessage", reinterpret_cast<const char*>(&taken), &handle), 1);
    EXPECT_EQ(taken.message, static_cast<UINT>(WM_NULL));
    EXPECT_EQ(taken.wParam, 0u);
    EXPECT_EQ(taken.lParam, 0);

    MSG left{elsewhere, WM_KEYDOWN, 'B', 0x300001, 8, {}};
    EXPECT_EQ(plugin.PluginOnCallPlugin("pretranslatemessage", reinterpret_cast<const char*>(&left), &handle), 1);
    EXPECT_EQ(left.message, static_cast<UINT>(WM_KEYDOWN)) << "a key nobody took stays the host's to handle";
    EXPECT_EQ(left.wParam, static_cast<WPARAM>('B'));
    EXPECT_EQ(left.lParam, 0x300001);
    // Both keys were offered to the panel, 258 being WM_CHAR and 256 WM_KEYDOWN; the difference
    // lies only in what it took.
    EXPECT_EQ(calls, (std::vector<std::string>{"PreTranslate 258", "PreTranslate 256"}));
}

TEST_F(PluginEnvironment, TheDownloadedWordListReplacesTheOldOneAndTheEngineFindsItsWords) {
    // The program folder and the old list must exist before the plug-in, because the engine reads
    // the file soon after it is made. The inner block closes the stream, so the text is on disk by
    // then.
    platform::testing::ScopedProgramFolder program;
    {
        std::ofstream old(program.Path() + "/sensitive.txt", std::ios::binary);
        old << "oldword\r\n";
    }
    _HPLUGIN handle;
    TPromodeskPlugin plugin(&handle, nullptr, nullptr);
    ASSERT_TRUE(Until([] { return Engine() != nullptr; }));
    char word[256] = {};
    // The engine reads its list on its worker once it is made.
    ASSERT_TRUE(Until([&] { return MKT_FindSensitiveWord("an oldword here", word, sizeof(word)) == 1; }));
    // Opened in binary so that the \r\n line ends are compared as they were written.
    auto read = [&] {
        std::ifstream in(program.Path() + "/sensitive.txt", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };

    Env().Controls().Script(Path("maket_sensitive"), ScriptedReply::Of(500, "down"));
    plugin.DownloadSensitive();
    ASSERT_TRUE(Until([&] { return plugin.SensitiveFailed(); }));
    EXPECT_EQ(read(), "oldword\r\n") << "a failed download leaves the old list";
    EXPECT_EQ(MKT_FindSensitiveWord("an oldword here", word, sizeof(word)), 1);

    // The failing reply is removed first, so that the second download meets only the new list.
    Env().Controls().Clear(Path("maket_sensitive"));
    Env().Controls().Script(Path("maket_sensitive"), ScriptedReply::Of(200, "freshword\r\nsecond\r\n"));
    plugin.DownloadSensitive();
    ASSERT_TRUE(Until([&] { return !plugin.SensitivePending(); }));
    EXPECT_EQ(read(), "freshword\r\nsecond\r\n");
    // No wait here, unlike the first load: once the download is no longer pending, the engine must
    // already search the new list.
    EXPECT_EQ(MKT_FindSensitiveWord("a freshword here", word, sizeof(word)), 1);
    EXPECT_STREQ(word, "freshword");
    EXPECT_EQ(MKT_FindSensitiveWord("an oldword here", word, sizeof(word)), 0);
    EXPECT_FALSE(std::ifstream(program.Path() + "/upgrade/sensitive.txt").good()) << "the download copy is removed";
}

}  // namespace
}  // namespace promodesk
