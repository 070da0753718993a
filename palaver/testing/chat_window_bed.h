// A chat window on the product's skin and modules, opened and closed as the chat service does:
// the properties, the skin, template 7000, attached to the friend's session, destroyed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "palaver/chat_window.h"
#include "palaver/testing/chat_bed.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"
#include "veneer/skin.h"
#include "veneer/testing/test_pictures.h"

namespace palaver::testing {

// The window with its message boxes taken by the test.
class TestChatWnd : public TDlgMbChat {
public:
    std::vector<std::string> boxes;
    bool showBoxes = false;  // the real skinned box as well, for a test that presses it
    // The veneer hooks, for the tests to drive as veneer does.
    using TDlgMbChat::OnTDlgLButtonDown;
    using TDlgMbChat::OnTLButtonDown;
    using TDlgMbChat::OnTTips;

protected:
    void ShowMessageBox(const char* text) override {
        boxes.push_back(text ? text : "");
        if (showBoxes) TDlgMbChat::ShowMessageBox(text);
    }
};

// Records what a window asks of its observer.
class RequestRecorder : public virtual corekit::TObject {
public:
    struct Request {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Request> heard;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void*) override {
        heard.push_back({message, wParam, lParam});
        return 0;
    }
    int Count(UINT message) const {
        int n = 0;
        for (const Request& r : heard) n += r.message == message;
        return n;
    }
};

class ChatWindowBed : public ChatBed {
protected:
    void SetUp() override {
        ChatBed::SetUp();
        if (HasFatalFailure()) return;
        // The product's skin tree and the accessory modules, beside the test's own user files.
        const std::filesystem::path product = PALAVER_TEST_PROGRAM_DIR;
        const std::filesystem::path here = config_.File("");
        std::error_code ec;
        std::filesystem::create_directories(here / "skins", ec);
        for (const char* item : {"blue", "expression", "lang.xml", "skins.xml", "syswp.xml", "wallpaper"})
            std::filesystem::create_symlink(product / "skins" / item, here / "skins" / item, ec);
        for (const char* module : {"ferryboard.so", "smileys.so"})
            std::filesystem::create_symlink(product / module, here / module, ec);
        veneer::ClearSkinCache();
        improto::UserRecord bob = Profile("鲍勃");
        bob.id = friend_;
        bob.company = "蓝海贸易";
        bob.address = "上海市浦东新区";
        bob.email = "bob@example.test";
        bob.telephone = "021-5555";
        bob.homepage = "http://example.test/bob";
        SetFriendProfile(bob);
    }
    void TearDown() override {
        windows_.clear();
        // Modules left loaded keep the next test's configuration refresh from settling.
        FrmUnloadModules();
        ChatBed::TearDown();
    }

    // Replaces the friend's profile and waits until this client holds it.
    void SetFriendProfile(const improto::UserRecord& record) {
        ASSERT_TRUE(im().UpdateProfile(record));
        DM_GetUserID(friend_);
        ASSERT_TRUE(PumpUntil([&] {
            wirelink::userinfo info{};
            DM_GetFriendInfo(&info, sizeof info, friend_);
            return record.homepage == info.homepage && record.company == info.companyName;
        }));
    }

    struct Closer {
        ChatWindowBed* bed;
        void operator()(TestChatWnd* w) const { bed->Close(w); }
    };
    using Window = std::unique_ptr<TestChatWnd, Closer>;

    // Opens the friend's chat window as the service does.
    TestChatWnd* Open(int status) {
        auto* w = new TestChatWnd;
        w->Advise(&recorder_);
        w->TSetInt("frdstatus", status);
        w->TSetInt("independence", 1);
        w->TSetInt("friendid", friend_);
        w->TSet("theme", "blue");
        w->TSet("lang", "chs");
        w->SetSizeBand(18, 18, 18, 18);
        tagTDLG_TYPE type;
        if (GetDlgType("mbchat", &type, "blue")) w->SetType(&type);
        w->SetShadowBg("bg_shadow_frame.png");
        if (!w->Create(TDlgMbChat::kTemplateId, nullptr)) {
            delete w;
            return nullptr;
        }
        w->SetService(service_.get());
        {
            TChatSession* s = service_->GetSession(friend_);
            std::lock_guard<std::recursive_mutex> g(s->lock);
            s->window = w;
        }
        w->ShowWindow(SW_SHOWNORMAL);
        windows_.push_back(Window(w, Closer{this}));
        return w;
    }
    void Close(TestChatWnd* w) {
        {
            TChatSession* s = service_->GetSession(friend_);
            std::lock_guard<std::recursive_mutex> g(s->lock);
            if (s->window == w) s->window = nullptr;
        }
        w->Unadvise(&recorder_);
        if (w->GetSafeHwnd()) w->DestroyWindow();
        delete w;
        platform::ui::PumpPending();
    }

    // The message view's text.
    static std::string ViewText(TDlgMbChat* w) {
        CString text;
        w->ViewEdit()->GetWindowText(text);
        return text.GetString();
    }
    // The input box's text.
    static std::string InputText(TDlgMbChat* w) {
        CString text;
        w->InputEdit()->GetWindowText(text);
        return text.GetString();
    }

    // What the display shows of `rect` (client coordinates of the top-level `w`), row by row.
    static std::vector<uint32_t> ShownPixels(CWnd* w, const CRect& rect) {
        SIZE size{};
        const std::vector<uint32_t> all = platform::ui::headless::WindowPixels(w->m_hWnd, &size);
        POINT origin{0, 0};
        w->ClientToScreen(&origin);
        const RECT window = platform::ui::headless::ScreenRect(w->m_hWnd);
        std::vector<uint32_t> out;
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x) {
                const int wx = x + origin.x - window.left, wy = y + origin.y - window.top;
                const bool in = wx >= 0 && wy >= 0 && wx < size.cx && wy < size.cy;
                out.push_back(in ? all[static_cast<size_t>(wy) * size.cx + wx] : 0);
            }
        return out;
    }

    veneer::testing::ScopedGdiplus pictures_;  // the skin pictures decode through GDI+
    RequestRecorder recorder_;
    std::vector<Window> windows_;
};

}  // namespace palaver::testing
