#include "promodesk/engine/result_store.h"

#include <cstring>
#include <string_view>

#include "promodesk/engine/mkt_interface.h"

namespace promodesk {

namespace {

template <size_t N>
size_t Length(const char (&field)[N]) {
    return strnlen(field, N);
}

}  // namespace

ResultStore::Entry::Entry(const tagMKT_RESULTURL& r, uint32_t seq)
    : resid_(r.resid), siteid_(r.siteid), infoid_(r.infoid), seq_(seq) {
    const char* fields[5] = {r.sitename, r.url, r.static_, r.icon, r.error};
    const size_t lengths[5] = {Length(r.sitename), Length(r.url), Length(r.static_), Length(r.icon), Length(r.error)};
    size_t total = 0;
    for (int i = 0; i < 5; ++i) {
        static_assert(sizeof(r.url) <= UINT16_MAX, "a field's length fits its counter");
        lengths_[i] = static_cast<uint16_t>(lengths[i]);
        total += lengths[i];
    }
    texts_.reserve(total);
    for (int i = 0; i < 5; ++i) texts_.append(fields[i], lengths[i]);
}

void ResultStore::Entry::Fill(int mid, tagMKT_RESULTURL& out) const {
    std::memset(&out, 0, sizeof(out));
    out.resid = resid_;
    out.mid = mid;
    out.siteid = siteid_;
    out.infoid = infoid_;
    char* fields[5] = {out.sitename, out.url, out.static_, out.icon, out.error};
    const char* text = texts_.data();
    for (int i = 0; i < 5; ++i) {
        std::memcpy(fields[i], text, lengths_[i]);
        text += lengths_[i];
    }
}

bool ResultStore::Entry::Unknown() const {
    if (infoid_ != 0) return false;
    const size_t error = static_cast<size_t>(lengths_[0]) + lengths_[1] + lengths_[2] + lengths_[3];
    return std::string_view(texts_).substr(error, lengths_[4]) == MKT_RESULT_UNKNOWN;
}

ResultStore::Iter ResultStore::FirstOfSite(Product& product, int siteid) {
    auto [first, last] = product.bySite.equal_range(siteid);
    if (first == last) return product.order.end();
    Iter earliest = first->second;
    for (auto it = std::next(first); it != last; ++it)
        if (it->second->seq_ < earliest->seq_) earliest = it->second;
    return earliest;
}

int ResultStore::Store(const tagMKT_RESULTURL& result) {
    Product& product = products_[result.mid];
    const Iter held = FirstOfSite(product, result.siteid);
    if (held != product.order.end()) Erase(product, held);
    Add(result);
    return static_cast<int>(product.order.size());
}

void ResultStore::Add(const tagMKT_RESULTURL& result) {
    Product& product = products_[result.mid];
    product.order.emplace_back(result, product.nextSeq++);
    product.bySite.emplace(result.siteid, std::prev(product.order.end()));
    if (result.infoid > 0) ++product.good;
    ++size_;
}

void ResultStore::Erase(Product& product, Iter it) {
    auto [first, last] = product.bySite.equal_range(it->Siteid());
    for (auto index = first; index != last; ++index) {
        if (index->second != it) continue;
        product.bySite.erase(index);
        break;
    }
    if (it->Infoid() > 0) --product.good;
    product.order.erase(it);
    --size_;
}

bool ResultStore::Find(int mid, int siteid, tagMKT_RESULTURL& out) const {
    auto found = products_.find(mid);
    if (found == products_.end()) return false;
    const Iter held = FirstOfSite(const_cast<Product&>(found->second), siteid);
    if (held == found->second.order.end()) return false;
    held->Fill(mid, out);
    return true;
}

int ResultStore::Count(int mid) const {
    auto found = products_.find(mid);
    return found == products_.end() ? 0 : static_cast<int>(found->second.order.size());
}

int ResultStore::Successes(int mid) const {
    auto found = products_.find(mid);
    return found == products_.end() ? 0 : found->second.good;
}

}  // namespace promodesk
