// The engine's cache of published results, by product. A user's mkt.db grows by a result per
// site and publication, and all of them are loaded at sign-in: each is kept by the size of its
// texts (an address or two, an error), not as the 1,296-byte record the interfaces hand out,
// which is filled when a result is asked for. A product's results keep their order (loaded, then
// as answered), know their count and successes, and find a site's result without a walk, so
// storing an answer costs the same whatever the product already holds.
#pragma once

#include <cstdint>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>

#include "promodesk/engine/mkt_records.h"

namespace promodesk {

class ResultStore {
public:
    // One stored result.
    class Entry {
    public:
        Entry(const tagMKT_RESULTURL& result, uint32_t seq);
        int Siteid() const { return siteid_; }
        int Infoid() const { return infoid_; }
        // A post sent and never answered (MKT_ResultUnknown): the site may hold it.
        bool Unknown() const;
        // The record as it was stored: each field its text and zeros after it.
        void Fill(int mid, tagMKT_RESULTURL& out) const;
        tagMKT_RESULTURL Record(int mid) const {
            tagMKT_RESULTURL out;
            Fill(mid, out);
            return out;
        }

    private:
        friend class ResultStore;
        int32_t resid_, siteid_, infoid_;
        uint32_t seq_;  // the product's order: a site held twice gives its earlier entry
        // sitename, url, static_, icon, error one after another; a field filled to its last
        // byte has no NUL, so each keeps its length.
        uint16_t lengths_[5];
        std::string texts_;
    };

    // Replaces the product's (first) result of the site, or adds it at the end; the product's
    // number of results.
    int Store(const tagMKT_RESULTURL& result);
    // Adds at the end, whatever the product holds for the site already.
    void Add(const tagMKT_RESULTURL& result);
    // The product's result of the site (the first one), filled into `out`.
    bool Find(int mid, int siteid, tagMKT_RESULTURL& out) const;
    // Removes the product's results for which `drop` (const Entry&) is true.
    template <typename Pred>
    void EraseIf(int mid, Pred drop);
    // Calls `each` (const Entry&) for the product's results in order while it answers true.
    template <typename Fn>
    void ForEach(int mid, Fn each) const;
    int Count(int mid) const;
    // Results with an info id above 0.
    int Successes(int mid) const;
    size_t Size() const { return size_; }
    void Clear() {
        products_.clear();
        size_ = 0;
    }

private:
    struct Product {
        std::list<Entry> order;
        std::unordered_multimap<int, std::list<Entry>::iterator> bySite;
        int good = 0;
        uint32_t nextSeq = 0;
    };
    using Iter = std::list<Entry>::iterator;
    static Iter FirstOfSite(Product& product, int siteid);
    void Erase(Product& product, Iter it);

    std::unordered_map<int, Product> products_;
    size_t size_ = 0;
};

template <typename Pred>
void ResultStore::EraseIf(int mid, Pred drop) {
    auto found = products_.find(mid);
    if (found == products_.end()) return;
    Product& product = found->second;
    for (auto it = product.order.begin(); it != product.order.end();) {
        auto next = std::next(it);
        if (drop(static_cast<const Entry&>(*it))) Erase(product, it);
        it = next;
    }
    if (product.order.empty()) products_.erase(found);
}

template <typename Fn>
void ResultStore::ForEach(int mid, Fn each) const {
    auto found = products_.find(mid);
    if (found == products_.end()) return;
    for (const Entry& entry : found->second.order)
        if (!each(entry)) return;
}

}  // namespace promodesk
