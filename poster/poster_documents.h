// The documents a site run posts.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace poster {

struct TPosterDocument {
    int id = 0;
    std::string title;
    std::string body;  // HTML
    std::string url;   // where it is already published on the user's pages; the wizard's only
};

class TPosterDocuments {
public:
    int Add(int id, const std::string& title, const std::string& body);
    void AddDocument(const TPosterDocument& document);
    int Count() const { return static_cast<int>(items_.size()); }
    // None outside 0 .. Count() - 1.
    const TPosterDocument* Items(int index) const;

private:
    std::vector<TPosterDocument> items_;
};

}  // namespace poster
