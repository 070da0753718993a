#include "corekit/observer_table.h"

#include <algorithm>

#include "corekit/observer_query.h"
#include "corekit/runtime.h"
#include "platform/base/report.h"

namespace corekit {

ObserverTable& ObserverTable::Get() {
    static ObserverTable* table = new ObserverTable;  // objects may outlive static destruction
    return *table;
}

bool ObserverTable::Advise(TObject* sender, TObject* observer, bool post) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!sender->observers_.insert(observer).second) return false;
    observer->observing_.push_back(sender);
    if (post) {
        auto& entry = table_[sender];
        if (entry.pairs.empty()) entry.serial = sender->serial_;
        auto it = std::find_if(entry.pairs.begin(), entry.pairs.end(), [&](const Pair& p) { return p.observer == observer; });
        if (it == entry.pairs.end()) entry.pairs.push_back(Pair{observer, false});
    }
    return true;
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

bool ObserverTable::Unadvise(TObject* sender, TObject* observer) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!sender->observers_.erase(observer)) return false;
    std::erase(observer->observing_, sender);
    DropPair(sender, observer);
    return true;
}

void ObserverTable::Forget(TObject* object) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    for (TObject* observer : object->observers_) std::erase(observer->observing_, object);
    object->observers_.clear();
    if (table_.erase(object)) ++generation_;
    for (TObject* sender : object->observing_) {
        sender->observers_.erase(object);
        DropPair(sender, object);
    }
    object->observing_.clear();
}

bool ObserverTable::HasObservers(TObject* sender) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto it = table_.find(sender);
    return it != table_.end() && it->second.serial == sender->serial_ && !it->second.pairs.empty();
}

bool HasObservers(TObject* sender) { return sender && IsInitialized() && ObserverTable::Get().HasObservers(sender); }

void ObserverTable::Clear() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    table_.clear();
    ++generation_;
}

LRESULT ObserverTable::OnAdvise(TObject* sender, TObject* observer) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    try {
        auto it = table_.find(sender);
        if (it == table_.end()) return 0;
        for (auto& p : it->second.pairs) {
            if (p.observer != observer) continue;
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
    std::lock_guard<std::recursive_mutex> g(lock_);
    try {
        uint64_t before = generation_;
        DropPair(sender, observer);
        return generation_ != before ? 1 : 0;
    } catch (...) {
        platform::Report(platform::ReportLevel::Error, "TProcUnadvise exception : %u", GetLastError());
        return 0;
    }
}

bool ObserverTable::StillActive(TObject* sender, uint64_t serial, TObject* observer) {
    auto it = table_.find(sender);
    if (it == table_.end() || it->second.serial != serial) return false;
    for (auto& p : it->second.pairs)
        if (p.observer == observer) return p.active;
    return false;
}

LRESULT ObserverTable::OnPostMsg(TObject* sender, DeliveryRecord* record) {
    std::unique_ptr<DeliveryRecord> owned(record);
    std::lock_guard<std::recursive_mutex> g(lock_);
    try {
        if (static_cast<int32_t>(record->message - 1024u) <= 0) return 1;
        auto it = table_.find(sender);
        // A sender that went (or a new object at its address) gets nothing of the old one's.
        if (it == table_.end() || it->second.serial != record->senderSerial) return 1;

        // A handler may advise, unadvise or delete objects (even in a nested message loop), so
        // walk a copy and re-check each pair once the table has lost any.
        TObject* inlineCopy[16];
        std::vector<TObject*> heapCopy;
        TObject** targets = inlineCopy;
        size_t count = 0;
        const auto& pairs = it->second.pairs;
        if (pairs.size() > std::size(inlineCopy)) {
            heapCopy.reserve(pairs.size());
            targets = nullptr;
        }
        for (const auto& p : pairs) {
            if (!p.active) continue;
            if (targets)
                targets[count++] = p.observer;
            else
                heapCopy.push_back(p.observer);
        }
        if (!targets) {
            targets = heapCopy.data();
            count = heapCopy.size();
        }
        const uint64_t generation = generation_;
        for (size_t i = 0; i < count; ++i) {
            if (generation_ != generation && !StillActive(sender, record->senderSerial, targets[i])) continue;
            targets[i]->OnMessage(record->message, record->wParam, record->lParam, sender);
        }
    } catch (...) {
        platform::Report(platform::ReportLevel::Error, "TProcPostMsg exception : %u", GetLastError());
    }
    return 1;
}

}  // namespace corekit
