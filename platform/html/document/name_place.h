// A place for a tag name in a small table, made of its length and a few of its letters: tag
// names are short and a page repeats a few of them, so a table probed from here answers with a
// comparison or two where a hash map hashed every name in full.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform::html {

inline size_t NamePlace(std::string_view name, size_t places) {
    if (name.empty()) return 0;
    const auto at = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(name[i])); };
    return (name.size() * 61 + at(0) * 7 + at(name.size() > 1 ? 1 : 0) * 13 + at(name.size() - 1) * 3) % places;
}

}  // namespace platform::html
