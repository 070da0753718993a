// The forms the posting threads ask through the UI thread (captcha picture, question, list),
// and the busy window every service request of the wizard is made through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace poster::forms {

// The captcha prompt: the typed text, or "" when skipped. Bytes that are no BMP, JPEG, GIF or
// PNG picture (by their first two bytes) give "" without a window.
std::string LoadPictureFromStream(HWND owner, const std::string& picture, const std::string& title);
// The question prompt: the answer, or "" when skipped; a blank prompt gives "" without a window.
std::string ShowInput(HWND owner, const std::string& prompt, const std::string& title, const std::string& def);
// The list prompt over "name=value" items (the value is shown): the chosen item's name.
std::string ShowSelect(HWND owner, const std::vector<std::string>& items, const std::string& prompt,
                       const std::string& title);

// Told, on the fetch's thread, the bytes received so far and the size the reply declared (0
// when it declared none).
using TFetchProgress = std::function<void(uint64_t received, uint64_t expected)>;
// What the busy window runs on a thread of its own; `status` gets the HTTP status.
using TFetch = std::function<std::string(const std::string& address, int* status, const TFetchProgress& progress)>;
// THttpGet with the user agent "X" and its read time-out.
TFetch DefaultFetch();
// Shows the busy window over `owner` with `caption` while `fetch` runs; the reply ("" on failure).
// The bar and the percentage follow the fetch's progress when the reply declares its size. The
// window cannot be closed before the fetch ended.
std::string HttpGetWithProgress(HWND owner, const std::string& address, const std::string& caption, int* status,
                                const TFetch& fetch = DefaultFetch());

// The window ids of the prompts' controls, for tests that drive them.
enum TPromptIds {
    kPromptLabel = 101,
    kPromptImage = 102,
    kPromptEdit = 103,
    kPromptList = 104,
    kPromptOk = 1,      // IDOK
    kPromptSkip = 2,    // IDCANCEL
    kBusyLabel = 111,
    kBusyProgress = 112,
    kBusyPercent = 113,
};

}  // namespace poster::forms
