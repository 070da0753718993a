// The observer base of the suite: asynchronous notifications delivered on the UI thread,
// thread timers, a text property table and one byte buffer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/base/sync.h"
#include "platform/base/wintypes.h"

namespace corekit {

// Frees a heap object handed over in a notification's wParam.
using PayloadRelease = void (*)(WPARAM payload);

class TObject {
public:
    TObject();
    virtual ~TObject();
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    // A notification from an object this one observes; runs on the delivery thread.
    virtual int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender);
    // A tick of a timer this object set; runs on the thread that set it.
    virtual int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2);
    virtual int OnPropertyChange(const char* name, const char* value);
    // Its result is what TSetInt returns.
    virtual int OnPropertyChangeInt(const char* name, int value);

    int Advise(TObject* observer);
    int Unadvise(TObject* observer);
    // Any thread; never waits for a running handler.
    int PostMsg(UINT message, WPARAM wParam, LPARAM lParam);
    // The same with an owned payload in wParam: the observers it reaches free it as before,
    // and `release` frees it when it reaches none (unadvised or deleted before the delivery,
    // a number of 1024 or below, the runtime not running or stopped with it queued).
    int PostMsg(UINT message, WPARAM wParam, LPARAM lParam, PayloadRelease release);

    // A periodic thread timer of the calling thread; 0 when none was made.
    UINT SetTTimer(UINT elapse, UINT_PTR value1, LONG_PTR value2);
    int KillTTimer(UINT timerId);

    int TSet(const char* name, const char* value);
    int TSetInt(const char* name, int value);
    int TGet(const char* name, char* buffer, int size);
    int TGetInt(const char* name, int* value);
    int TSetBuf(const char* data, int length);
    int TGetBuf(char* destination, int capacity);

    HWND TGetSafeHwnd();

private:
    friend class ObserverTable;

    std::set<TObject*> observers_;  // guarded by the observer table lock
    // The property table, made with its first use: most objects never have one, and a long
    // list makes an object for every row.
    struct Properties {
        CCriticalSection lock;
        std::map<std::string, std::string> values;
    };
    Properties& PropertyTable();
    std::once_flag propertiesMade_;
    std::unique_ptr<Properties> properties_;
    std::unique_ptr<char[]> buffer_;
    int bufferLength_ = 0;

    // Bookkeeping that keeps deleted or unadvised objects from being called.
    const uint64_t serial_;
    std::vector<TObject*> observing_;  // senders whose observer set holds this object
};

}  // namespace corekit
