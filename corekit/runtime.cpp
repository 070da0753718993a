#include "corekit/runtime.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "corekit/observer_table.h"
#include "platform/base/clock.h"
#include "platform/base/mmtimer.h"
#include "platform/base/modules.h"
#include "platform/base/msgqueue.h"
#include "platform/base/thread.h"
#include "platform/net/winsock.h"
#include "platform/ui/message.h"

namespace corekit {
namespace {

constexpr char kWindowClass[] = "corekit_window_class";

struct Runtime {
    std::mutex lock;  // start-up and shut-down only
    std::atomic<int> count{0};
    std::atomic<HWND> window{nullptr};
    std::atomic<DWORD> thread{0};  // the hidden window's
    std::atomic<SocketEventHandler> socketHandler{nullptr};
    UINT period = 0;
    // Posts share it; taking the window away takes it whole, so that no post lands in the queue
    // after the shut-down drained it (its records, payloads included, would never be freed).
    std::shared_mutex posting;
};

Runtime& R() {
    static Runtime* r = new Runtime;
    return *r;
}

void DropQueuedDeliveries(HWND hwnd);

// The hidden window destroyed by someone else while corekit still counts starts (a sweep of every
// window of the thread): posts stop at once instead of going to a window that is gone, and the
// next Initialize makes a new one.
void ForgetDestroyedWindow(HWND hwnd) {
    Runtime& r = R();
    {
        std::unique_lock<std::shared_mutex> p(r.posting);
        HWND expected = hwnd;
        if (!r.window.compare_exchange_strong(expected, nullptr)) return;  // Uninitialize's own
    }
    DropQueuedDeliveries(hwnd);
}

LRESULT CALLBACK HiddenWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* table = &ObserverTable::Get();
    switch (msg) {
        case TWM_POSTMSG:
            table->OnPostMsgs(hwnd, reinterpret_cast<DeliveryRecord*>(lParam), reinterpret_cast<DeliveryRecord*>(wParam));
            return 1;
        case TWM_ADVISE:
            return table->OnAdvise(reinterpret_cast<TObject*>(wParam), static_cast<uint64_t>(lParam));
        case TWM_UNADVISE:
            return table->OnUnadvise(reinterpret_cast<TObject*>(wParam), reinterpret_cast<TObject*>(lParam));
        case TWM_SOCKET:
            if (auto handler = R().socketHandler.load()) handler(wParam, lParam);
            return 1;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE || wParam == VK_RETURN) return 0;
            break;
        case WM_DESTROY:
            ForgetDestroyedWindow(hwnd);
            break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND CreateHiddenWindow() {
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = HiddenWindowProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    wc.hInstance = GetModuleHandleA(nullptr);  // the executable's, not the library's
    wc.lpszClassName = kWindowClass;
    // The class stays registered when the window went without Uninitialize.
    WNDCLASSA kept{};
    if (!RegisterClassA(&wc) && !GetClassInfoA(wc.hInstance, kWindowClass, &kept)) return nullptr;
    HWND hwnd = CreateWindowExA(0, kWindowClass, "", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, wc.hInstance, nullptr);
    if (!hwnd) {
        UnregisterClassA(kWindowClass, wc.hInstance);
        return nullptr;
    }
    ShowWindow(hwnd, SW_HIDE);
    UpdateWindow(hwnd);
    return hwnd;
}

// Deliveries still queued own their records (and payloads nobody will receive now); free them
// rather than leak them.
void DropQueuedDeliveries(HWND hwnd) {
    MSG m;
    while (PeekMessageA(&m, hwnd, TWM_POSTMSG, TWM_POSTMSG, PM_REMOVE)) {
        for (auto* r = reinterpret_cast<DeliveryRecord*>(m.lParam); r;) {
            DeliveryRecord::Ptr record(std::exchange(r, r->next));
            record->next = nullptr;
        }
    }
}

void DestroyHiddenWindow(HWND hwnd) {
    DropQueuedDeliveries(hwnd);
    DestroyWindow(hwnd);
    UnregisterClassA(kWindowClass, nullptr);
}

// The notification the newest waiting message carries last takes `next` after it: while the
// delivery thread has not caught up, a burst of notifications is one message of the queue.
bool JoinDelivery(MSG& newest, const MSG& next) {
    if (newest.message != TWM_POSTMSG || newest.hwnd != next.hwnd) return false;
    reinterpret_cast<DeliveryRecord*>(newest.wParam)->next = reinterpret_cast<DeliveryRecord*>(next.lParam);
    newest.wParam = static_cast<WPARAM>(next.lParam);
    return true;
}

}  // namespace

bool PostDelivery(DeliveryRecord* record) {
    Runtime& r = R();
    std::shared_lock<std::shared_mutex> g(r.posting);
    HWND hwnd = r.window.load(std::memory_order_acquire);
    if (!hwnd || r.count.load(std::memory_order_acquire) <= 0) return false;
    auto queue = platform::ThreadQueueOf(r.thread.load(std::memory_order_acquire));
    // wParam is the last notification of the message, lParam the first.
    const auto first = reinterpret_cast<LPARAM>(record);
    return queue && queue->Post(MSG{hwnd, TWM_POSTMSG, static_cast<WPARAM>(first), first, GetTickCount(), {0, 0}},
                                JoinDelivery);
}

void SetSocketEventHandler(SocketEventHandler handler) { R().socketHandler.store(handler); }

bool IsInitialized() { return R().count.load(std::memory_order_acquire) > 0 && R().window.load() != nullptr; }

HWND HiddenWindow() { return R().window.load(); }

}  // namespace corekit

int WINAPI Initialize(int timerOnly) {
    auto& r = corekit::R();
    std::lock_guard<std::mutex> g(r.lock);
    TIMECAPS caps{};
    if (timeGetDevCaps(&caps, sizeof(caps)) == TIMERR_NOERROR) {
        r.period = std::min(caps.wPeriodMin, caps.wPeriodMax);
        timeBeginPeriod(r.period);
    }
    if (timerOnly) return 0;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
    if (!r.window.load()) {
        r.thread.store(GetCurrentThreadId());
        r.window.store(corekit::CreateHiddenWindow());
    }
    return r.count.fetch_add(1) + 1;
}

int WINAPI Uninitialize() {
    auto& r = corekit::R();
    std::lock_guard<std::mutex> g(r.lock);
    if (r.period) timeEndPeriod(r.period);
    int left = r.count.load();
    if (left > 0) r.count.store(--left);
    if (left == 0) {
        HWND hwnd = nullptr;
        {
            std::unique_lock<std::shared_mutex> p(r.posting);
            hwnd = r.window.exchange(nullptr);
        }
        corekit::ObserverTable::Get().Clear();
        if (hwnd) corekit::DestroyHiddenWindow(hwnd);
    }
    WSACleanup();
    return left;
}
