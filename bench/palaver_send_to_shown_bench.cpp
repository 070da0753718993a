// palaver_send_to_shown_bench: 100 texts between two signed-in clients on loopback, each timed
// from the send to the moment the receiver's message view holds it. Goal: median under 5 ms.
//
// One process holds one chat service, so the road is taken in its two halves on one clock:
//   out:  the chat window's send call (checks, body, compression, own view, history, direct
//         delivery) until the friend's client holds the buffer;
//   back: the friend's client hands a body to direct delivery until the chat service has
//         received, recorded and shown it in the open chat window's message view.
// Their sum is the send-to-shown figure; it crosses the loopback twice, so it overstates the
// single road by one crossing.
// Run by hand on an optimised build: bench/palaver_send_to_shown_bench
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "palaver/testing/chat_window_bed.h"
#include "palaver/wire_formats.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;
constexpr int kTexts = 100;
constexpr double kGoalMs = 5.0;

// When the friend's client held each buffer, by message id.
struct Arrivals {
    std::mutex lock;
    std::map<std::string, Clock::time_point> at;
    static void __stdcall On(int code, const char* id, int, int, void* user) {
        if (code != TDLV_EVT_BUFFER_RECEIVED || !id) return;
        auto* self = static_cast<Arrivals*>(user);
        const auto now = Clock::now();
        std::lock_guard<std::mutex> g(self->lock);
        self->at.emplace(id, now);
    }
    bool Find(const std::string& id, Clock::time_point* when) {
        std::lock_guard<std::mutex> g(lock);
        auto it = at.find(id);
        if (it == at.end()) return false;
        *when = it->second;
        return true;
    }
};

class SendToShown : public palaver::testing::ChatWindowBed {};

TEST_F(SendToShown, HundredTexts) {
    service_->TSet("theme", "blue");
    service_->TSet("lang", "chs");
    service_->ShowChatWindow(friend_, 1, false);
    palaver::TDlgMbChat* window = service_->ChatWindowOf(friend_);
    ASSERT_NE(window, nullptr);
    COleRichEditCtrl* input = window->InputEdit();
    COleRichEditCtrl* view = window->ViewEdit();
    ASSERT_TRUE(input && view);
    Arrivals arrivals;
    bobEngine_->SetCallback(&Arrivals::On, &arrivals);
    // The bed's recorder hears the friend's engine again however the run ends.
    struct Restore {
        wirelink::detail::DirectEngine& engine;
        palaver::testing::DeliveryEvents& events;
        ~Restore() { engine.SetCallback(&palaver::testing::DeliveryEvents::On, &events); }
    } restore{*bobEngine_, bobEvents_};
    palaver::TChatSession* session = service_->GetSession(friend_);

    // The friend's replies, built before the clock runs as its chat service builds them: the
    // rich text of an input box, in a body document, compressed.
    struct Reply {
        std::string marker;
        std::vector<unsigned char> data;
        int length;
    };
    std::vector<Reply> replies;
    for (int i = 0; i < kTexts; ++i) {
        Reply r;
        r.marker = "reply " + std::to_string(1000 + i) + " received";
        input->SetSel(0, -1);
        input->ReplaceSel((r.marker + " 报价单已收到，谢谢").c_str());
        CString rtf;
        input->StreamOutToStringA(rtf);
        const std::string doc = palaver::BuildBodyDocument("", "", rtf.GetString());
        ASSERT_TRUE(palaver::CompressText(doc, &r.data));
        r.length = static_cast<int>(doc.size());
        replies.push_back(std::move(r));
    }
    input->SetSel(0, -1);
    input->Clear();

    auto holds = [&](const std::string& text) {
        CString shown;
        view->GetWindowText(shown);
        return std::string(shown.GetString()).find(text) != std::string::npos;
    };
    std::vector<double> out, back, total;
    for (int i = 0; i < kTexts; ++i) {
        input->SetSel(0, -1);
        input->ReplaceSel(("text " + std::to_string(1000 + i) + " 请确认报价").c_str());
        std::string id;
        const auto sent = Clock::now();
        service_->SendChatMessage(friend_);
        {
            std::lock_guard<std::recursive_mutex> g(session->lock);
            ASSERT_FALSE(session->sentBodies.empty()) << "text " << i << " was not sent";
            id = session->sentBodies.back()->msgGuid;
        }
        Clock::time_point held;
        ASSERT_TRUE(PumpUntil([&] { return arrivals.Find(id, &held); })) << "text " << i << " did not arrive";

        const Reply& r = replies[static_cast<size_t>(i)];
        const auto handed = Clock::now();
        ASSERT_EQ(bobEngine_->SendBuffer(self_, reinterpret_cast<const char*>(r.data.data()),
                                         static_cast<int>(r.data.size()), r.length, palaver::NewId(),
                                         "2013-5-7 9:3:2", -1, -1, TDLV_KIND_BODY),
                  1);
        ASSERT_TRUE(PumpUntil([&] { return holds(r.marker); })) << "reply " << i << " was not shown";
        const auto shown = Clock::now();
        out.push_back(Ms(held - sent));
        back.push_back(Ms(shown - handed));
        total.push_back(out.back() + back.back());
    }
    std::printf("%d texts between two signed-in clients on loopback, the chat window open\n", kTexts);
    std::printf("out  (send call -> friend's client holds it):  median %.3f ms\n", Median(out));
    std::printf("back (friend hands it -> shown in the view):   median %.3f ms\n", Median(back));
    std::printf("send to shown: median %.3f ms, slowest %.3f ms (goal < %.0f ms)\n", Median(total),
                *std::max_element(total.begin(), total.end()), kGoalMs);
    service_->CloseChatWindow(friend_, nullptr);
}

}  // namespace
