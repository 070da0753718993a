// One copy of a text that many holders keep alike, such as the picture paths of a long list's
// rows and buttons: each holder keeps a 16-byte handle instead of a copy of its own, and the
// text goes when its last holder lets it go.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN
namespace platform {

class SharedText {
public:
    SharedText() = default;
    SharedText(const char* text) : SharedText(std::string_view(text ? text : "")) {}  // NOLINT: a text's stand-in
    explicit SharedText(std::string_view text);

    const std::string& str() const;
    const char* GetString() const { return str().c_str(); }
    explicit operator const char*() const { return GetString(); }
    bool IsEmpty() const { return !text_; }
    void Empty() { text_.reset(); }
    bool operator==(std::string_view other) const { return str() == other; }

private:
    std::shared_ptr<const std::string> text_;  // null for an empty text
};

}  // namespace platform
PLATFORM_PUBLIC_END
