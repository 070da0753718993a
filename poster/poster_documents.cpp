#include "poster/poster_documents.h"

namespace poster {

int TPosterDocuments::Add(int id, const std::string& title, const std::string& body) {
    TPosterDocument d;
    d.id = id;
    d.title = title;
    d.body = body;
    items_.push_back(std::move(d));
    return Count() - 1;
}

void TPosterDocuments::AddDocument(const TPosterDocument& document) { items_.push_back(document); }

const TPosterDocument* TPosterDocuments::Items(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return &items_[static_cast<size_t>(index)];
}

}  // namespace poster
