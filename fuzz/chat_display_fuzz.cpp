// The chat window's display of a received message: a body document from a peer shown by the
// chat service in a friend's window (a stand-in window with the product's message view and
// picture service on the headless display), with its header, rich text and a placeholder at
// the position of each picture and object. The first byte picks the click mode. Each input
// gets its own service and window; the view holds no more placeholders than the body named,
// and the heap and time stay bounded by the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "corekit/runtime.h"
#include "fuzz/input_bounds.h"
#include "palaver/palaver_service.h"
#include "palaver/testing/test_chat_window.h"
#include "palaver/wire_formats.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::ui::UseHeadlessDisplay();
    Initialize(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    palaver::BodyDoc named;
    const bool parsed = palaver::ParseBodyDocument(body, &named);
    {
        fuzzing::InputBounds bounds(64u * 1024 * 1024 + 1024 * size, 20.0);
        palaver::PalaverService service;
        palaver::testing::TestChatWindow window;
        palaver::TChatSession* session = service.GetSession(7);
        session->window = &window;
        service.ShowReceivedMessage(7, session, body.c_str(), "2013-5-7 9:3:2", data[0] & 1, false);
        const size_t placeholders = session->shownObjs.size() + session->shownImgs.size();
        if (placeholders > (parsed ? named.objs.size() + named.imgs.size() : 0)) __builtin_trap();
        session->window = nullptr;
        platform::ui::PumpPending();
    }
    return 0;
}
