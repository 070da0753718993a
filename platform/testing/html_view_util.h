// Shared bits of the view tests: UTF-8 literals, looking up laid-out boxes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/html/document/dom.h"
#include "platform/html/layout/layout.h"

namespace view_test {

// Sources are compiled to GBK; the tree holds UTF-8.
inline std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

inline std::unique_ptr<platform::html::Document> Html(const std::string& utf8) {
    return platform::html::Document::Parse(utf8);
}

// The fragments laid out for a node (its text, or the element itself).
inline std::vector<const platform::html::Fragment*> FragmentsOf(const platform::html::LayoutTree& t,
                                                                const platform::html::Node* node) {
    std::vector<const platform::html::Fragment*> out;
    for (const auto& f : t.fragments)
        if (f.node == node) out.push_back(&f);
    return out;
}

inline const platform::html::BlockBox* BlockOf(const platform::html::LayoutTree& t, const platform::html::Node* node) {
    int i = t.BlockOf(node);
    return i < 0 ? nullptr : &t.blocks[static_cast<size_t>(i)];
}

inline platform::html::Node* First(platform::html::Document& doc, const char* tag, size_t index = 0) {
    auto all = platform::html::ElementsByTag(*doc.Root(), tag);
    return index < all.size() ? all[index] : nullptr;
}

inline platform::html::Node* TextIn(platform::html::Node* el) {
    if (!el) return nullptr;
    for (const auto& c : el->Children())
        if (c->IsText()) return c.get();
    return nullptr;
}

}  // namespace view_test
