// The prompt and busy forms on the headless display, driven through the form-shown hook, and
// the hand-over of worker calls to the UI thread.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "outside/services/test_controls.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/controls/listbox.h"
#include "platform/controls/progress.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/picture_files.h"
#include "poster/forms/form.h"
#include "poster/forms/picture_box.h"
#include "poster/forms/prompt_forms.h"
#include "poster/forms/ui_thread.h"

namespace {

namespace hl = platform::ui::headless;
using namespace poster::forms;
namespace forms_testing = poster::forms::testing;

// Plays the user against modal forms on a headless display. A prompt call does not return while
// its form is up, so a test first installs a hook through Drive; the hook runs while the form is
// shown, checks its controls and ends it by a key or click, and the test then compares the
// returned answer. Busy forms need no such click, as they close when their fetch ends. The count
// and the last caption stay in the fixture between calls. The last two tests cover the hand-over
// to the UI thread and errors thrown in form events.
std::string Caption(HWND hwnd) {
    char text[128] = {};
    GetWindowTextA(hwnd, text, sizeof(text));
    return text;
}

// Clicks the middle of the control in its own client coordinates, where left and top are 0, so
// half of right and bottom is the centre.
void ClickItem(TForm& form, int id) {
    RECT r{};
    GetClientRect(form.Item(id), &r);
    hl::Click(form.Item(id), r.right / 2, r.bottom / 2);
}

// Encodes a real 60 by 20 picture, because the captcha prompt opens a window only for bytes that
// start like a picture.
std::string Png() {
    platform::gfx::SurfacePtr surface = platform::testing::SolidSurface(60, 20, RGB(200, 0, 0));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::gfx::EncodePicture(surface.get(), platform::gfx::PictureFormat::Png, 0, bytes));
    return std::string(bytes.begin(), bytes.end());
}

class PromptForms : public ::testing::Test {
protected:
    // Runs `drive` on each form the code under test shows; counts the forms.
    void Drive(std::function<void(TForm&)> drive) {
        // `drive` is captured by value: the parameter is gone by the time a form appears.
        forms_testing::SetFormShownHook([this, drive](TForm& form) {
            ++shown;
            // Taken while the window exists, so a test can compare it after the prompt has
            // returned.
            caption = Caption(form.Handle());
            drive(form);
        });
    }
    // The hook points into this fixture, so it must not outlive the test.
    void TearDown() override { forms_testing::SetFormShownHook(nullptr); }

    platform::testing::HeadlessDisplay display;
    int shown = 0;
    std::string caption;
};

TEST_F(PromptForms, QuestionAnsweredByEnterOrSkippedByEsc) {
    Drive([](TForm& form) {
        EXPECT_EQ(form.Text(kPromptLabel), "您的生日？");
        EXPECT_EQ(form.Text(kPromptEdit), "1980");
        SetWindowTextA(form.Item(kPromptEdit), "1990-01-01");
        hl::KeyPress(VK_RETURN);
    });
    EXPECT_EQ(ShowInput(nullptr, "您的生日？", "站点甲", "1980"), "1990-01-01");
    EXPECT_EQ(caption, "[站点甲]请输入...");
    // Esc answers with an empty text, not with the default "1980". The empty title of this call
    // also drops the bracketed part of the caption.
    Drive([](TForm&) { hl::KeyPress(VK_ESCAPE); });
    EXPECT_EQ(ShowInput(nullptr, "您的生日？", "", "1980"), "");
    EXPECT_EQ(caption, "请输入...");
    EXPECT_EQ(ShowInput(nullptr, "  \t ", "站点甲", "x"), "");
    EXPECT_EQ(shown, 2) << "a blank question shows no window";
}

TEST_F(PromptForms, CaptchaShowsPicturesOnlyAndTakesTheTypedText) {
    Drive([](TForm& form) {
        EXPECT_TRUE(IsWindowVisible(form.Item(kPromptImage)));
        EXPECT_FALSE(IsWindowVisible(form.Item(kPromptLabel)));
        EXPECT_EQ(PictureFrame(form.Item(kPromptImage)), 0);
        SetWindowTextA(form.Item(kPromptEdit), "k7q2");
        ClickItem(form, kPromptOk);
    });
    EXPECT_EQ(LoadPictureFromStream(nullptr, Png(), "站点乙"), "k7q2");
    EXPECT_EQ(caption, "[站点乙]请输入图片中的文字...");
    // Not pictures by their first bytes, or nothing: no window at all.
    for (const std::string& bytes : {std::string("<html>busy</html>"), std::string("B"), std::string()})
        EXPECT_EQ(LoadPictureFromStream(nullptr, bytes, "站点乙"), "") << bytes;
    EXPECT_EQ(shown, 1);
}

TEST_F(PromptForms, ListAnswersTheNameOfTheChosenItem) {
    // Items read "name=value": the list shows the part after "=", the answer is the part before
    // it. "sh=上海" shows 上海 and answers "sh"; an item without "=" serves as both.
    const std::vector<std::string> items = {"bj=北京", "sh=上海", "其他"};
    struct Case {
        int row;
        const char* answer;
    } cases[] = {{-1, "bj"}, {1, "sh"}, {2, "其他"}};
    // Row -1 presses OK without choosing, and the answer "bj" shows that the first item is
    // selected from the start.
    for (const Case& c : cases) {
        Drive([&](TForm& form) {
            HWND list = form.Item(kPromptList);
            char text[32] = {};
            SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
            EXPECT_STREQ(text, "北京") << "the value is shown";
            SendMessageA(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text));
            EXPECT_STREQ(text, "其他") << "an item without '=' is shown whole";
            if (c.row >= 0) SendMessageA(list, LB_SETCURSEL, c.row, 0);
            ClickItem(form, kPromptOk);
        });
        EXPECT_EQ(ShowSelect(nullptr, items, "", "站点丙"), c.answer) << c.row;
        EXPECT_EQ(caption, "[站点丙]请选择...");
    }
}

TEST_F(PromptForms, BusyWindowStaysUntilTheFetchEnded) {
    // The fetch waits on this promise, so the test decides when the download ends. The future is
    // shared because a std::function needs a copyable lambda.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    TFetch fetch = [released](const std::string& address, int* status, const TFetchProgress&) {
        released.wait();
        *status = 200;
        return "reply of " + address;
    };
    bool stayed = false;
    Drive([&](TForm& form) {
        EXPECT_EQ(form.Text(kBusyLabel), "正在获取用户信息……");
        // SendMessage returns only after the close request was handled, so `stayed` sees its
        // effect. The release has to come after that reading, or the form could be closing because
        // the fetch had ended.
        SendMessageA(form.Handle(), WM_CLOSE, 0, 0);
        stayed = IsWindowVisible(form.Handle()) && form.Modal();
        release.set_value();
    });
    int status = 0;
    EXPECT_EQ(HttpGetWithProgress(nullptr, "http://h/UserInfo", "正在获取用户信息……", &status, fetch),
              "reply of http://h/UserInfo");
    EXPECT_TRUE(stayed) << "the close box does nothing while the fetch runs";
    EXPECT_EQ(status, 200);
    // A failing fetch is an empty reply.
    Drive([](TForm&) {});
    TFetch failing = [](const std::string&, int*, const TFetchProgress&) -> std::string {
        throw std::runtime_error("down");
    };
    // The exception stays inside the call; the caller sees only the empty text.
    EXPECT_EQ(HttpGetWithProgress(nullptr, "http://h/x", "…", &status, failing), "");
}

TEST_F(PromptForms, BusyWindowShowsTheDownloadsProgressWhenTheReplyDeclaresItsSize) {
    services::testing::ScopedServices services;
    ASSERT_TRUE(services.Started());
    // Sent in 4 pieces with 150 ms between them, the body takes about 450 ms, long enough for a
    // percentage below 100 to be seen. Length framing announces the size beforehand, chunked
    // framing does not.
    const std::string body(40000, 'd');
    struct Case {
        services::ScriptedReply::Framing framing;
        bool percentShown;
    } cases[] = {{services::ScriptedReply::Framing::Length, true}, {services::ScriptedReply::Framing::Chunked, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percentShown ? "length" : "chunked");
        services::ScriptedReply reply = services::ScriptedReply::Of(200, body);
        reply.framing = c.framing;
        reply.pieces = 4;
        reply.delayBetweenPiecesMs = 150;
        services.server().Controls().Script("/big", reply, 1);
        std::set<std::string> shownPercents;
        int barPos = -1, barMax = -1;
        Drive([&](TForm& form) {
            // Everything the percentage showed while the download ran, up to the end's "完成".
            ASSERT_TRUE(platform::ui::PumpUntil(
                [&] {
                    // Polled again and again while messages are pumped; the set keeps each
                    // different text once.
                    shownPercents.insert(form.Text(kBusyPercent));
                    return form.Text(kBusyLabel) == "完成";
                },
                30000));
            barPos = static_cast<int>(SendMessageA(form.Item(kBusyProgress), PBM_GETPOS, 0, 0));
            // With FALSE, PBM_GETRANGE returns the upper limit of the range. Both values are read
            // inside the hook, while the control still exists.
            barMax = static_cast<int>(SendMessageA(form.Item(kBusyProgress), PBM_GETRANGE, FALSE, 0));
            EXPECT_EQ(form.LabelColor(kBusyPercent), RGB(128, 128, 128));
        });
        int status = 0;
        // No fetch is passed here, so the default one downloads from the local server.
        EXPECT_EQ(HttpGetWithProgress(nullptr, services.BaseUrl() + "/big", "正在获取已经发布的文档……", &status),
                  body);
        EXPECT_EQ(barPos, barMax) << "the bar ends full";
        // The label is empty until the first percentage, and that must not count as one.
        shownPercents.erase("");
        if (c.percentShown) {
            // The range is the size in bytes, so a full bar stands at 40000.
            EXPECT_EQ(barMax, 40000);
            ASSERT_TRUE(shownPercents.count("100.0%")) << "the last percentage stays";
            EXPECT_GE(shownPercents.size(), 2u) << "a part of the way showed before the end";
        } else {
            EXPECT_TRUE(shownPercents.empty()) << "no size, no percentage: only the end's 完成";
        }
    }
}

TEST(UiThread, WorkerCallsRunOnTheUiThread) {
    platform::testing::HeadlessDisplay display;
    // Built on the test's own thread, which thereby becomes the one that runs the handed calls.
    auto ui = std::make_unique<TUiThread>();
    const DWORD uiThread = GetCurrentThreadId();
    DWORD ranOn = 0;
    bool nestedRan = false;
    std::thread worker([&] {
        EXPECT_TRUE(ui->Invoke([&] {
            ranOn = GetCurrentThreadId();
            ui->Invoke([&] { nestedRan = true; });  // re-entrant on the UI thread
        }));
    });
    // Pumping has to come before the join: the call runs only while this thread handles messages,
    // so joining first would leave nobody to run it. A thread id is never 0, so a non-zero `ranOn`
    // means the call has run.
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return ranOn != 0; }));
    worker.join();
    EXPECT_EQ(ranOn, uiThread);
    EXPECT_TRUE(nestedRan);
}

TEST_F(PromptForms, AnErrorInAnEventGoesToTheSinkAndTheFormGoesOn) {
    std::vector<std::string> errors;
    // The sink refers to the local `errors` and TearDown clears only the form hook, so the end of
    // the test has to reset it.
    SetFormExceptionSink([&](const std::string& what) { errors.push_back(what); });
    TForm form(nullptr, "form", 200, 100, TBorder::Dialog, TPosition::ScreenCenter);
    form.Add(WC_BUTTONA, "确定", WS_VISIBLE, 10, 10, 80, 25, IDOK);
    int clicks = 0;
    form.OnClick = [&](int) {
        // The first click throws and the second closes the form. Reaching IDOK with exactly one
        // recorded error shows that the exception neither ended the modal loop nor was lost.
        if (++clicks == 1) throw std::runtime_error("站点脚本错误");
        form.Close(IDOK);
    };
    Drive([&](TForm& f) {
        ClickItem(f, IDOK);
        ClickItem(f, IDOK);
    });
    EXPECT_EQ(form.ShowModal(), IDOK);
    EXPECT_EQ(errors, std::vector<std::string>{"站点脚本错误"});
    SetFormExceptionSink(nullptr);
}

}  // namespace
