#include "corekit/tobject.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "corekit/observer_table.h"
#include "corekit/runtime.h"
#include "platform/ui/message.h"

namespace corekit {
namespace {

std::atomic<uint64_t> g_nextSerial{1};

struct TimerRecord {
    TObject* owner;
    UINT_PTR value1;
    LONG_PTR value2;
    UINT elapse;
};

struct TimerTable {
    std::mutex lock;  // never held while OnTTimer runs
    std::map<UINT, TimerRecord> timers;
};

TimerTable& Timers() {
    static TimerTable* t = new TimerTable;
    return *t;
}

void CALLBACK GlobalTimerCallback(HWND, UINT, UINT_PTR timerId, DWORD) {
    TimerTable& t = Timers();
    std::unique_lock<std::mutex> g(t.lock);
    auto it = t.timers.find(static_cast<UINT>(timerId));
    if (it == t.timers.end()) return;
    const TimerRecord r = it->second;
    // Not under the lock: a tick handler may run a modal loop while other threads set, kill or
    // delete. The owner's deletion waits for this call instead.
    RunningHandlers::Call running(r.owner);
    g.unlock();
    r.owner->OnTTimer(static_cast<UINT>(timerId), r.value1, r.value2);
}

}  // namespace

TObject::TObject() : serial_(g_nextSerial.fetch_add(1)) {}

TObject::~TObject() {
    ObserverTable::Get().Forget(this);
    {
        TimerTable& t = Timers();
        std::lock_guard<std::mutex> g(t.lock);
        for (auto it = t.timers.begin(); it != t.timers.end();) {
            if (it->second.owner == this) {
                KillTimer(nullptr, it->first);
                it = t.timers.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Out of both tables, so no handler call begins now; one another thread began ends first.
    RunningHandlers::Get().WaitForOtherThreads(this);
}

int TObject::OnMessage(UINT, WPARAM, LPARAM, void*) { return 1; }
int TObject::OnTTimer(UINT, UINT_PTR, LONG_PTR) { return 1; }
int TObject::OnPropertyChange(const char*, const char*) { return 1; }
int TObject::OnPropertyChangeInt(const char*, int) { return 1; }

int TObject::Advise(TObject* observer) {
    if (!observer) return 1;
    if (uint64_t ticket = ObserverTable::Get().Advise(this, observer, IsInitialized()))
        PostMessageA(HiddenWindow(), TWM_ADVISE, reinterpret_cast<WPARAM>(this), static_cast<LPARAM>(ticket));
    return 1;
}

int TObject::Unadvise(TObject* observer) {
    if (!observer) return 0;
    return ObserverTable::Get().Unadvise(this, observer) ? 1 : 0;
}

int TObject::PostMsg(UINT message, WPARAM wParam, LPARAM lParam) { return PostMsg(message, wParam, lParam, nullptr); }

int TObject::PostMsg(UINT message, WPARAM wParam, LPARAM lParam, PayloadRelease release) {
    // The record releases a payload it still holds when it goes: here, when nothing is posted.
    auto record = DeliveryRecord::Make(this, message, wParam, lParam, serial_, release);
    if (PostDelivery(record.get())) record.release();  // the delivery frees it
    return 1;
}

UINT TObject::SetTTimer(UINT elapse, UINT_PTR value1, LONG_PTR value2) {
    TimerTable& t = Timers();
    std::lock_guard<std::mutex> g(t.lock);
    UINT id = static_cast<UINT>(SetTimer(nullptr, 0, elapse, GlobalTimerCallback));
    if (id) t.timers[id] = TimerRecord{this, value1, value2, elapse};
    return id;
}

int TObject::KillTTimer(UINT timerId) {
    TimerTable& t = Timers();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.timers.find(timerId);
    if (it != t.timers.end()) {
        KillTimer(nullptr, timerId);
        t.timers.erase(it);
    }
    return 1;
}

TObject::Properties& TObject::PropertyTable() {
    std::call_once(propertiesMade_, [this] { properties_ = std::make_unique<Properties>(); });
    return *properties_;
}

int TObject::TSet(const char* name, const char* value) {
    if (!name) return 1;
    Properties& table = PropertyTable();
    CSingleLock lock(&table.lock, TRUE);
    table.values[name] = value ? value : "";
    OnPropertyChange(name, value ? value : "");
    return 1;
}

int TObject::TSetInt(const char* name, int value) {
    char text[1024];
    std::snprintf(text, sizeof(text), "%d", value);
    TSet(name, text);
    return OnPropertyChangeInt(name, value);
}

int TObject::TGet(const char* name, char* buffer, int size) {
    if (!name || !buffer || size <= 0) return 0;
    // Locked although readers and writers do not overlap in the suite: an unlocked map read
    // racing a write is undefined behaviour, and the lock costs nothing here.
    Properties& table = PropertyTable();
    CSingleLock lock(&table.lock, TRUE);
    auto it = table.values.find(name);
    if (it == table.values.end()) return 0;
    if (it->second.size() >= static_cast<size_t>(size)) return 0;
    std::memcpy(buffer, it->second.c_str(), it->second.size() + 1);
    return 1;
}

int TObject::TGetInt(const char* name, int* value) {
    char text[1024];
    if (!TGet(name, text, sizeof(text))) return 0;
    int number = 0;  // text that does not begin with a number reads as 0
    std::sscanf(text, "%d", &number);
    if (value) *value = number;
    return 1;
}

int TObject::TSetBuf(const char* data, int length) {
    if (!data || length < 0) length = 0;
    buffer_.reset();
    bufferLength_ = 0;
    if (length > 0) {
        buffer_ = std::make_unique<char[]>(static_cast<size_t>(length));
        std::memcpy(buffer_.get(), data, static_cast<size_t>(length));
    }
    bufferLength_ = length;
    return 1;
}

int TObject::TGetBuf(char* destination, int capacity) {
    if (capacity < bufferLength_) return 0;
    if (bufferLength_ > 0) {
        if (!destination) return 0;
        std::memcpy(destination, buffer_.get(), static_cast<size_t>(bufferLength_));
    }
    return 1;
}

HWND TObject::TGetSafeHwnd() { return HiddenWindow(); }

}  // namespace corekit
