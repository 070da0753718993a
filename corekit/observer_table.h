// The process-wide sender-to-observer table behind TObject's notifications (internal).
#pragma once

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "corekit/tobject.h"

namespace corekit {

// What PostMsg queues for the hidden window.
struct DeliveryRecord {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    uint64_t senderSerial;
};

class ObserverTable {
public:
    static ObserverTable& Get();

    // The observer joins `sender`'s set; when `post`, a pending pair is added to the table and
    // becomes active when the hidden window reaches the advise request. False when already set.
    bool Advise(TObject* sender, TObject* observer, bool post);
    // Leaves the set and the table at once, so nothing queued reaches the observer later.
    bool Unadvise(TObject* sender, TObject* observer);
    // An object is going: drops it as a sender and as an observer.
    void Forget(TObject* object);
    // Whether a notification `sender` posts now reaches anyone: a pair that is active, or
    // pending with its activation queued before the notification.
    bool HasObservers(TObject* sender);

    // Hidden-window handlers, on the delivery thread.
    LRESULT OnAdvise(TObject* sender, TObject* observer);
    LRESULT OnUnadvise(TObject* sender, TObject* observer);
    LRESULT OnPostMsg(TObject* sender, DeliveryRecord* record);

    // Library shut-down: every pair goes (objects keep their observer sets).
    void Clear();

private:
    struct Pair {
        TObject* observer;
        bool active;
    };
    struct SenderEntry {
        uint64_t serial;
        std::vector<Pair> pairs;
    };

    bool StillActive(TObject* sender, uint64_t serial, TObject* observer);
    void DropPair(TObject* sender, TObject* observer);

    std::recursive_mutex lock_;
    std::unordered_map<TObject*, SenderEntry> table_;
    uint64_t generation_ = 0;  // moves whenever a pair goes
};

}  // namespace corekit
