// The process-wide sender-to-observer table behind TObject's notifications (internal).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "corekit/tobject.h"

namespace corekit {

// What PostMsg queues for the hidden window. A payload (wParam with a release function) is
// freed with the record unless an observer was called with it: then the receiver owns it.
// Records are kept for reuse (DeliveryRecord::Ptr), so a notification allocates nothing once
// the posting and the delivering threads have some in hand.
struct DeliveryRecord {
    struct Recycle {
        void operator()(DeliveryRecord* record) const;
    };
    using Ptr = std::unique_ptr<DeliveryRecord, Recycle>;
    static Ptr Make(TObject* sender, UINT message, WPARAM wParam, LPARAM lParam, uint64_t senderSerial,
                    PayloadRelease release);

    DeliveryRecord() = default;
    ~DeliveryRecord() { ReleaseUnreceived(); }
    DeliveryRecord(const DeliveryRecord&) = delete;
    DeliveryRecord& operator=(const DeliveryRecord&) = delete;

    TObject* sender = nullptr;
    DeliveryRecord* next = nullptr;  // the notification queued after this one in the same message
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    uint64_t senderSerial = 0;
    PayloadRelease release = nullptr;
    bool received = false;

private:
    void ReleaseUnreceived() {
        if (release && !received) release(wParam);
        release = nullptr;
    }
};

// The OnMessage and OnTTimer calls running now, so that an object going on one thread is not
// freed under a handler another thread runs on it. Tables hold no lock while a handler runs.
class RunningHandlers {
public:
    static RunningHandlers& Get();

    // Guards the calls. The observer table shares it, so that a delivery finds its pair and
    // registers the call under one lock, and ends one call and begins the next under another.
    std::mutex& Lock() { return lock_; }

    // One handler call: begin it while the lock of the table the object was found in is still
    // held, so that an object taken out of that table and then waited for is never called.
    class Call {
    public:
        explicit Call(TObject* object);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        TObject* object_;
    };
    // The same with Lock() held by the caller.
    void BeginLocked(TObject* object);
    void EndLocked(TObject* object);

    // Returns once no other thread runs a handler of `object`. The caller's own thread is not
    // waited for: a handler may delete its own object or one whose handler it runs inside.
    void WaitForOtherThreads(TObject* object);

private:
    struct Entry {
        TObject* object;
        std::thread::id thread;
    };
    std::mutex lock_;
    std::condition_variable ended_;
    int waiters_ = 0;  // ended_ is signalled only when someone waits
    std::vector<Entry> calls_;
};

// Queues a notification for the hidden window (runtime.cpp); false when it was not queued, and
// the record stays the caller's.
bool PostDelivery(DeliveryRecord* record);

class ObserverTable {
public:
    static ObserverTable& Get();

    // The observer joins `sender`'s set; when `post`, a pending pair is added to the table.
    // Returns the pair's ticket, which the advise request posted to the hidden window carries
    // (it activates that pair and no other); 0 when already set or nothing is to be posted.
    uint64_t Advise(TObject* sender, TObject* observer, bool post);
    // Leaves the set and the table at once, so nothing queued reaches the observer later.
    bool Unadvise(TObject* sender, TObject* observer);
    // An object is going: drops it as a sender and as an observer.
    void Forget(TObject* object);
    // Whether a notification `sender` posts now reaches anyone: a pair that is active, or
    // pending with its activation queued before the notification.
    bool HasObservers(TObject* sender);

    // Hidden-window handlers, on the delivery thread.
    LRESULT OnAdvise(TObject* sender, uint64_t ticket);
    LRESULT OnUnadvise(TObject* sender, TObject* observer);
    // A TWM_POSTMSG to `hwnd`: the notifications from `head` to `tail` (linked by `next`).
    void OnPostMsgs(HWND hwnd, DeliveryRecord* head, DeliveryRecord* tail);

    // Library shut-down: every pair goes (objects keep their observer sets).
    void Clear();

private:
    struct Pair {
        TObject* observer;
        uint64_t ticket;  // one per Advise: a request never switches on a later pair
        bool active;
    };
    struct SenderEntry {
        uint64_t serial;
        std::vector<Pair> pairs;
    };

    bool StillActive(TObject* sender, uint64_t serial, const Pair& target);
    // One notification to its sender's observers; `g` holds lock_ on entry and on return.
    void Deliver(DeliveryRecord::Ptr record, std::unique_lock<std::mutex>& g);
    void DropPair(TObject* sender, TObject* observer);

    // Never held while user code runs (handlers, payload release functions). The running
    // handlers' lock.
    std::mutex& lock_ = RunningHandlers::Get().Lock();
    std::unordered_map<TObject*, SenderEntry> table_;
    uint64_t generation_ = 0;  // moves whenever a pair goes
    uint64_t lastTicket_ = 0;
};

}  // namespace corekit
