#include "corekit/observer_table.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "corekit/observer_query.h"
#include "corekit/runtime.h"
#include "platform/base/msgqueue.h"
#include "platform/base/report.h"

namespace corekit {

RunningHandlers& RunningHandlers::Get() {
    static RunningHandlers* calls = new RunningHandlers;  // objects may outlive static destruction
    return *calls;
}

RunningHandlers::Call::Call(TObject* object) : object_(object) {
    RunningHandlers& r = Get();
    std::lock_guard<std::mutex> g(r.lock_);
    r.BeginLocked(object);
}

RunningHandlers::Call::~Call() {
    RunningHandlers& r = Get();
    std::lock_guard<std::mutex> g(r.lock_);
    r.EndLocked(object_);
}

void RunningHandlers::BeginLocked(TObject* object) { calls_.push_back(Entry{object, std::this_thread::get_id()}); }

void RunningHandlers::EndLocked(TObject* object) {
    // The latest matching entry: nested calls of one object end innermost first.
    const auto self = std::this_thread::get_id();
    auto it = std::find_if(calls_.rbegin(), calls_.rend(),
                           [&](const Entry& e) { return e.object == object && e.thread == self; });
    if (it != calls_.rend()) calls_.erase(std::next(it).base());
    if (waiters_) ended_.notify_all();
}

void RunningHandlers::WaitForOtherThreads(TObject* object) {
    std::unique_lock<std::mutex> g(lock_);
    const auto self = std::this_thread::get_id();
    ++waiters_;
    ended_.wait(g, [&] {
        return std::none_of(calls_.begin(), calls_.end(),
                            [&](const Entry& e) { return e.object == object && e.thread != self; });
    });
    --waiters_;
}

namespace {

// Records in reuse. Each thread keeps a few in hand: a posting thread takes from its own, a
// delivering thread returns to its own, and full hands move to the shared stock in batches,
// so the threads meet on a lock once per batch rather than on the allocator for every record.
constexpr size_t kBatch = 64;
constexpr size_t kStockedBatches = 16;  // records kept for reuse beyond the threads' own hands

struct RecordStock {
    std::mutex lock;
    std::vector<std::vector<DeliveryRecord*>> batches;  // full hands, each of kBatch
};

RecordStock& Stock() {
    static RecordStock* stock = new RecordStock;  // records may go after static destruction
    return *stock;
}

thread_local bool t_handGone = false;  // trivially destructible: readable as the thread ends

struct Hand {
    std::vector<DeliveryRecord*> records;
    ~Hand() {
        t_handGone = true;
        for (DeliveryRecord* r : records) delete r;
    }
};
thread_local Hand t_hand;

}  // namespace

DeliveryRecord::Ptr DeliveryRecord::Make(TObject* sender, UINT message, WPARAM wParam, LPARAM lParam,
                                         uint64_t senderSerial, PayloadRelease release) {
    DeliveryRecord* r = nullptr;
    if (!t_handGone) {
        std::vector<DeliveryRecord*>& hand = t_hand.records;
        if (hand.empty()) {
            RecordStock& stock = Stock();
            std::lock_guard<std::mutex> g(stock.lock);
            if (!stock.batches.empty()) {
                hand.swap(stock.batches.back());
                stock.batches.pop_back();
            }
        }
        if (!hand.empty()) {
            r = hand.back();
            hand.pop_back();
        }
    }
    if (!r) r = new DeliveryRecord;
    r->sender = sender;
    r->next = nullptr;
    r->message = message;
    r->wParam = wParam;
    r->lParam = lParam;
    r->senderSerial = senderSerial;
    r->release = release;
    r->received = false;
    return Ptr(r);
}

void DeliveryRecord::Recycle::operator()(DeliveryRecord* record) const {
    record->ReleaseUnreceived();
    if (t_handGone) {
        delete record;
        return;
    }
    std::vector<DeliveryRecord*>& hand = t_hand.records;
    if (hand.capacity() < kBatch) hand.reserve(kBatch);
    hand.push_back(record);
    if (hand.size() < 2 * kBatch) return;
    // Keeps one batch for this thread's own posts; the other goes to the stock.
    std::vector<DeliveryRecord*> batch(hand.end() - kBatch, hand.end());
    hand.resize(kBatch);
    {
        RecordStock& stock = Stock();
        std::lock_guard<std::mutex> g(stock.lock);
        if (stock.batches.size() < kStockedBatches) {
            stock.batches.push_back(std::move(batch));
            return;
        }
    }
    // A burst (a page adding thousands of rows posts a request for each) would otherwise keep
    // every record it needed for as long as the process runs.
    for (DeliveryRecord* r : batch) delete r;
}

ObserverTable& ObserverTable::Get() {
    static ObserverTable* table = new ObserverTable;  // objects may outlive static destruction
    return *table;
}

uint64_t ObserverTable::Advise(TObject* sender, TObject* observer, bool post) {
    std::lock_guard<std::mutex> g(lock_);
    if (!sender->observers_.insert(observer).second) return 0;
    observer->observing_.push_back(sender);
    if (!post) return 0;
    auto& entry = table_[sender];
    if (entry.pairs.empty()) entry.serial = sender->serial_;
    // The sets and the table change together, so the observer has no pair here yet.
    entry.pairs.push_back(Pair{observer, ++lastTicket_, false});
    return lastTicket_;
}

void ObserverTable::DropPair(TObject* sender, TObject* observer) {
    auto it = table_.find(sender);
    if (it == table_.end()) return;
    auto& pairs = it->second.pairs;
    auto p = std::find_if(pairs.begin(), pairs.end(), [&](const Pair& x) { return x.observer == observer; });
    if (p == pairs.end()) return;
    pairs.erase(p);
    if (pairs.empty()) table_.erase(it);
    ++generation_;
}

namespace {

// An object observes each sender once. Senders are mostly let go last first (a container tearing
// down its thousands of children): looked for from the back, each is found at once instead of
// after a walk of all the others.
void DropObserving(std::vector<TObject*>& observing, TObject* sender) {
    const auto it = std::find(observing.rbegin(), observing.rend(), sender);
    if (it != observing.rend()) observing.erase(std::next(it).base());
}

}  // namespace

bool ObserverTable::Unadvise(TObject* sender, TObject* observer) {
    std::lock_guard<std::mutex> g(lock_);
    if (!sender->observers_.erase(observer)) return false;
    DropObserving(observer->observing_, sender);
    DropPair(sender, observer);
    return true;
}

void ObserverTable::Forget(TObject* object) {
    std::lock_guard<std::mutex> g(lock_);
    for (TObject* observer : object->observers_) DropObserving(observer->observing_, object);
    object->observers_.clear();
    if (table_.erase(object)) ++generation_;
    for (TObject* sender : object->observing_) {
        sender->observers_.erase(object);
        DropPair(sender, object);
    }
    object->observing_.clear();
}

bool ObserverTable::HasObservers(TObject* sender) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = table_.find(sender);
    return it != table_.end() && it->second.serial == sender->serial_ && !it->second.pairs.empty();
}

bool HasObservers(TObject* sender) { return sender && IsInitialized() && ObserverTable::Get().HasObservers(sender); }

void ObserverTable::Clear() {
    std::lock_guard<std::mutex> g(lock_);
    table_.clear();
    ++generation_;
}

LRESULT ObserverTable::OnAdvise(TObject* sender, uint64_t ticket) {
    std::lock_guard<std::mutex> g(lock_);
    try {
        // The pair this request was made for; gone when unadvised since, and then a later
        // advise's pair waits for its own request.
        auto it = table_.find(sender);
        if (it == table_.end()) return 0;
        for (auto& p : it->second.pairs) {
            if (p.ticket != ticket) continue;
            if (p.active) return 0;
            p.active = true;
            return 1;
        }
        return 0;
    } catch (...) {
        platform::Report(platform::ReportLevel::Error, "TProcAdvise exception : %u", GetLastError());
        return 0;
    }
}

LRESULT ObserverTable::OnUnadvise(TObject* sender, TObject* observer) {
    std::lock_guard<std::mutex> g(lock_);
    try {
        uint64_t before = generation_;
        DropPair(sender, observer);
        return generation_ != before ? 1 : 0;
    } catch (...) {
        platform::Report(platform::ReportLevel::Error, "TProcUnadvise exception : %u", GetLastError());
        return 0;
    }
}

bool ObserverTable::StillActive(TObject* sender, uint64_t serial, const Pair& target) {
    auto it = table_.find(sender);
    if (it == table_.end() || it->second.serial != serial) return false;
    for (auto& p : it->second.pairs)
        if (p.observer == target.observer) return p.active && p.ticket == target.ticket;
    return false;
}

void ObserverTable::OnPostMsgs(HWND hwnd, DeliveryRecord* head, DeliveryRecord* tail) {
    auto queue = platform::CurrentThreadQueue(false);
    std::unique_lock<std::mutex> g(lock_);
    while (head) {
        DeliveryRecord* record = std::exchange(head, head->next);
        record->next = nullptr;
        // The rest waits at the front of the queue while this one is delivered, so that a
        // handler running a message loop gets it there, before anything posted after it.
        const bool waiting = head && queue &&
                             queue->Hold(MSG{hwnd, TWM_POSTMSG, reinterpret_cast<WPARAM>(tail),
                                             reinterpret_cast<LPARAM>(head), GetMessageTime(), {0, 0}});
        Deliver(DeliveryRecord::Ptr(record), g);
        if (waiting) {
            MSG rest;
            if (!queue->TakeHeld(&rest)) return;  // delivered by such a loop
            head = reinterpret_cast<DeliveryRecord*>(rest.lParam);
            tail = reinterpret_cast<DeliveryRecord*>(rest.wParam);
        }
    }
}

void ObserverTable::Deliver(DeliveryRecord::Ptr owned, std::unique_lock<std::mutex>& g) {
    DeliveryRecord* record = owned.get();
    TObject* const sender = record->sender;
    // The call running now, ended under the lock the next pair is checked under; also when a
    // handler throws.
    struct Running {
        std::unique_lock<std::mutex>& g;
        TObject* object = nullptr;
        void End() {
            if (!object) return;
            if (!g.owns_lock()) g.lock();
            RunningHandlers::Get().EndLocked(object);
            object = nullptr;
        }
        ~Running() { End(); }
    } running{g};
    try {
        if (static_cast<int32_t>(record->message - 1024u) > 0) {
            // The observers are called without the lock, so that a handler that takes its time
            // (a modal dialog) holds up no other thread's advise, unadvise or delete; a handler
            // may also advise, unadvise or delete objects itself. So walk a copy and re-check a
            // pair before its call once the table has lost any.
            Pair inlineCopy[16];
            std::vector<Pair> heapCopy;
            Pair* targets = inlineCopy;
            size_t count = 0;
            auto it = table_.find(sender);
            // A sender that went (or a new object at its address) gets nothing of the old one's.
            if (it != table_.end() && it->second.serial == record->senderSerial) {
                const auto& pairs = it->second.pairs;
                if (pairs.size() > std::size(inlineCopy)) {
                    heapCopy.resize(pairs.size());
                    targets = heapCopy.data();
                }
                for (const auto& p : pairs)
                    if (p.active) targets[count++] = p;
            }
            const uint64_t generation = generation_;
            for (size_t i = 0; i < count; ++i) {
                running.End();
                if (generation_ != generation && !StillActive(sender, record->senderSerial, targets[i])) continue;
                RunningHandlers::Get().BeginLocked(targets[i].observer);  // its deletion now waits for this call
                running.object = targets[i].observer;
                g.unlock();
                record->received = true;
                targets[i].observer->OnMessage(record->message, record->wParam, record->lParam, sender);
            }
            running.End();
        }
    } catch (...) {
        running.End();
        g.unlock();
        platform::Report(platform::ReportLevel::Error, "TProcPostMsg exception : %u", GetLastError());
    }
    if (!g.owns_lock()) g.lock();
    if (record->release && !record->received) {
        // A payload nobody received is released without the lock.
        g.unlock();
        owned.reset();
        g.lock();
    }
}

}  // namespace corekit
