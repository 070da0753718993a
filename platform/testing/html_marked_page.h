// Pages for editing tests written with their selection inline: "[" and "]" mark the ends of a
// selection and "|" a caret, inside text.
#pragma once

#include <memory>
#include <string>

#include "platform/html/document/dom.h"
#include "platform/html/document/page.h"

namespace platform::html::testing {

inline std::shared_ptr<Page> MarkedPage(const std::string& bodyHtml, bool designMode = true) {
    auto page = Page::Create(Document::Parse(bodyHtml));
    Position start, end;
    ForEachElement(*page->Doc().Root(), [&](Node& element) {
        for (const auto& child : element.Children()) {
            if (!child->IsText()) continue;
            std::string data = child->Data();
            for (size_t i = 0; i < data.size();) {
                char c = data[i];
                if (c == '[' || c == '|') start = {child.get(), i};
                if (c == ']' || c == '|') end = {child.get(), i};
                if (c == '[' || c == ']' || c == '|') {
                    data.erase(i, 1);
                    // A later marker in the same text moves left with it.
                    continue;
                }
                ++i;
            }
            if (data != child->Data()) child->SetData(data);
        }
    });
    if (start.node && end.node) page->SetSelection({start, end});
    page->SetDesignMode(designMode);
    return page;
}

inline std::string BodyHtml(Page& page) { return SerializeInner(*page.Doc().Body()); }

}  // namespace platform::html::testing
