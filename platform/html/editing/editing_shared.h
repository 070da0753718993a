// What the document objects share with the editing model: tag kinds, copying a range, inline
// style texts and colours.
#pragma once

#include <memory>
#include <string>

#include "platform/base/export.h"
#include "platform/html/editing/editing.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::html::editing {

// Elements the caret passes as one character: img, br, hr.
bool IsAtomicTag(const std::string& tag);

// Clones the content of a range with the inline elements around it (the HTML a copy takes).
std::unique_ptr<Node> CloneContents(const Range& range, bool* wrapperIsContent);

// One style property of an inline style text ("color: red; font-size: 12px").
std::string StyleProperty(const std::string& style, const std::string& name);
std::string SetStyleProperty(const std::string& style, const std::string& name, const std::string& value);

// Colours: "#rrggbb", "rgb(r,g,b)", "r.g.b" or a name to 0x00RRGGBB; -1 when not a colour.
long ParseColor(const std::string& text);
std::string ColorText(long rgb);  // "#rrggbb"

}  // namespace platform::html::editing

PLATFORM_PUBLIC_END
