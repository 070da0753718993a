#include "poster/forms/prompt_forms.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <utility>

#include "platform/controls/edit.h"
#include "platform/controls/listbox.h"
#include "platform/controls/progress.h"
#include "poster/forms/form.h"
#include "poster/forms/picture_box.h"
#include "poster/http_get.h"

namespace poster::forms {
namespace {

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool IsPicture(const std::string& bytes) {
    if (bytes.size() < 2) return false;
    const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
    return (b0 == 'B' && b1 == 'M') || (b0 == 0xFF && b1 == 0xD8) || (b0 == 'G' && b1 == 'I') ||
           (b0 == 0x89 && b1 == 0x50);
}

// The input form: a label or a picture above the edit box, "确定" and "跳过" beside them.
class TFormInput : public TForm {
public:
    TFormInput(HWND owner) : TForm(owner, "请输入...", 349, 114, TBorder::DialogNoSysMenu, TPosition::ScreenCenter) {
        RegisterPictureBox();
        Add("STATIC", "", SS_LEFT, 8, 8, 249, 57, kPromptLabel);
        Add(kPictureBoxClass, "", 0, 8, 8, 249, 57, kPromptImage);
        Add("EDIT", "", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 8, 76, 249, 22, kPromptEdit);
        Add(WC_BUTTONA, "确定", WS_VISIBLE | WS_TABSTOP, 266, 8, 75, 25, kPromptOk);
        Add(WC_BUTTONA, "跳过", WS_VISIBLE | WS_TABSTOP, 266, 40, 75, 25, kPromptSkip);
        SetDefaultButton(kPromptOk);
        SetCancelButton(kPromptSkip);
        SetFirstFocus(kPromptEdit);
        OnClick = [this](int id) {
            if (id == kPromptOk) {
                ok_ = true;
                Close(IDOK);
            } else if (id == kPromptSkip) {
                Close(IDCANCEL);
            }
        };
    }
    // The typed text when confirmed, else "".
    std::string Run() {
        ShowModal();
        return ok_ ? Text(kPromptEdit) : std::string();
    }

private:
    bool ok_ = false;
};

}  // namespace

std::string LoadPictureFromStream(HWND owner, const std::string& picture, const std::string& title) {
    if (!IsPicture(picture)) return {};
    TFormInput form(owner);
    if (!SetPictureBytes(form.Item(kPromptImage), picture)) return {};
    form.Show(kPromptImage, true);
    if (!title.empty()) form.SetCaption("[" + title + "]请输入图片中的文字...");
    return form.Run();
}

std::string ShowInput(HWND owner, const std::string& prompt, const std::string& title, const std::string& def) {
    if (Trimmed(prompt).empty()) return {};
    TFormInput form(owner);
    form.SetText(kPromptLabel, prompt);
    form.Show(kPromptLabel, true);
    form.SetText(kPromptEdit, def);
    if (!title.empty()) form.SetCaption("[" + title + "]请输入...");
    return form.Run();
}

std::string ShowSelect(HWND owner, const std::vector<std::string>& items, const std::string& prompt,
                       const std::string& title) {
    TForm form(owner, title.empty() ? "请选择..." : "[" + title + "]请选择...", 309, 303,
               TBorder::DialogNoSysMenu, TPosition::ScreenCenter);
    form.Add("STATIC", prompt.empty() ? "请选择项目：" : prompt, WS_VISIBLE | SS_LEFT, 8, 8, 293, 32, kPromptLabel);
    HWND list = form.Add("LISTBOX", "", WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 8, 44, 293,
                         216, kPromptList);
    form.Add(WC_BUTTONA, "确定", WS_VISIBLE | WS_TABSTOP, 117, 270, 75, 25, kPromptOk);
    form.SetDefaultButton(kPromptOk);
    form.SetFirstFocus(kPromptList);
    // An item without "=" is shown and answered whole: cutting it at a missing "=" showed it
    // without its first character and answered "".
    std::vector<std::string> names;
    for (const std::string& item : items) {
        const size_t eq = item.find('=');
        const std::string shown = eq == std::string::npos ? item : item.substr(eq + 1);
        names.push_back(eq == std::string::npos ? item : item.substr(0, eq));
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    }
    if (!items.empty()) SendMessageA(list, LB_SETCURSEL, 0, 0);
    form.OnClick = [&form](int id) {
        if (id == kPromptOk) form.Close(IDOK);
    };
    form.ShowModal();
    const auto row = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
    return row >= 0 && row < static_cast<int>(names.size()) ? names[static_cast<size_t>(row)] : std::string();
}

TFetch DefaultFetch() {
    return [](const std::string& address, int* status, const TFetchProgress& progress) {
        THttpGet http;
        http.SetUserAgent("X");
        http.SetProgress(progress);
        std::string reply = http.Get(address);
        if (status) *status = http.LastStatus();
        return reply;
    };
}

std::string HttpGetWithProgress(HWND owner, const std::string& address, const std::string& caption, int* status,
                                const TFetch& fetch) {
    TForm form(owner, "正在获取数据...", 283, 84, TBorder::None, TPosition::OwnerCenter);
    form.Add("STATIC", caption, WS_VISIBLE | SS_CENTER, 8, 12, 267, 16, kBusyLabel);
    HWND bar = form.Add(PROGRESS_CLASSA, "", WS_VISIBLE, 8, 34, 267, 16, kBusyProgress);
    form.Add("STATIC", "", WS_VISIBLE | SS_RIGHT, 8, 58, 267, 16, kBusyPercent);
    form.SetLabelStyle(kBusyPercent, RGB(128, 128, 128), false);

    // The fetch runs on a thread of its own, so the window paints and the workers' hand-overs
    // go on meanwhile; its progress and its end are posted to the window, which then closes.
    constexpr UINT kFetched = WM_APP + 1;
    constexpr UINT kReceived = WM_APP + 2;  // wParam bytes received, lParam bytes declared
    std::string reply;
    int got = 0;
    bool mayClose = false;
    std::thread worker;
    const HWND window = form.Handle();
    // The bar's range is an int: a larger size is shown in units that fit.
    uint64_t scale = 1;
    auto onProgress = [window, last = std::pair<uint64_t, uint64_t>{}](uint64_t received, uint64_t expected) mutable {
        // Only a change the window can show is posted: a tenth of a percent, or the first size.
        const uint64_t tenths = expected > 0 ? std::min<uint64_t>(received, expected) * 1000 / expected : 0;
        if (expected == 0 || (tenths == last.first && expected == last.second)) return;
        last = {tenths, expected};
        PostMessageA(window, kReceived, static_cast<WPARAM>(std::min(received, expected)), static_cast<LPARAM>(expected));
    };
    form.OnCloseQuery = [&mayClose] { return mayClose; };
    form.OnShow = [&] {
        worker = std::thread([&, window] {
            try {
                reply = fetch(address, &got, onProgress);
            } catch (...) {
                reply.clear();  // a failed fetch is an empty reply, as the wizard expects
            }
            PostMessageA(window, kFetched, 0, 0);
        });
    };
    form.OnMessage = [&](UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == kReceived && !mayClose) {
            const auto received = static_cast<uint64_t>(wParam), expected = static_cast<uint64_t>(lParam);
            scale = 1;
            while (expected / scale > static_cast<uint64_t>(INT32_MAX)) scale *= 1024;
            SendMessageA(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(expected / scale));
            SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(received / scale), 0);
            char percent[32];
            std::snprintf(percent, sizeof(percent), "%.1f%%", 100.0 * static_cast<double>(received) / static_cast<double>(expected));
            form.SetText(kBusyPercent, percent);
            return true;
        }
        if (msg != kFetched) return false;
        worker.join();
        const auto maximum = SendMessageA(bar, PBM_GETRANGE, FALSE, 0);
        SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(maximum), 0);
        form.SetText(kBusyLabel, "完成");
        mayClose = true;
        form.Close(IDOK);
        return true;
    };
    form.ShowModal();
    // The window went away under the fetch (its owner was destroyed): the fetch still ends
    // before its results go out of scope.
    if (worker.joinable()) worker.join();
    if (status) *status = got;
    return reply;
}

}  // namespace poster::forms
