// The clipboard's "HTML Format": a UTF-8 HTML document with a header of byte offsets that say
// where the document and the copied fragment lie in it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/clipboard.h"

namespace platform::ui {

UINT HtmlClipboardFormat() {
    static const UINT format = RegisterClipboardFormatA("HTML Format");
    return format;
}

std::string BuildHtmlClipboardText(const std::string& utf8Fragment) {
    std::string text =
        "Version:0.9\r\nStartHTML:00000000\r\nEndHTML:00000000\r\nStartFragment:00000000\r\nEndFragment:00000000\r\n"
        "<html><body>\r\n<!--StartFragment -->\r\n";
    text += utf8Fragment;
    text += "\r\n<!--EndFragment-->\r\n</body>\r\n</html>";
    auto put = [&](const char* field, size_t value) {
        size_t at = text.find(field);
        char digits[16];
        std::snprintf(digits, sizeof(digits), "%08zu", value);
        text.replace(at + std::char_traits<char>::length(field), 8, digits);
    };
    const size_t startHtml = text.find("<html>");
    const size_t startFragment = text.find("<!--StartFragment");
    const size_t endFragment = text.rfind("<!--EndFragment");
    put("StartHTML:", startHtml);
    put("EndHTML:", text.size());
    put("StartFragment:", startFragment);
    put("EndFragment:", endFragment);
    return text;
}

namespace {
long HeaderNumber(const std::string& text, const char* field) {
    size_t at = text.find(field);
    if (at == std::string::npos) return -1;
    return std::strtol(text.c_str() + at + std::char_traits<char>::length(field), nullptr, 10);
}
}  // namespace

bool ExtractHtmlClipboardFragment(const std::string& text, std::string& fragment) {
    if (text.compare(0, 8, "Version:") != 0) return false;
    long start = HeaderNumber(text, "StartFragment:");
    long end = HeaderNumber(text, "EndFragment:");
    if (start >= 0 && end >= start && static_cast<size_t>(end) <= text.size()) {
        fragment = text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        // The offsets may point at the comments themselves: cut them off.
        if (fragment.compare(0, 4, "<!--") == 0) {
            size_t close = fragment.find("-->");
            if (close != std::string::npos) fragment.erase(0, close + 3);
        }
        // The line breaks the format puts around the fragment are not part of it.
        if (fragment.compare(0, 2, "\r\n") == 0) fragment.erase(0, 2);
        if (fragment.size() >= 2 && fragment.compare(fragment.size() - 2, 2, "\r\n") == 0) fragment.resize(fragment.size() - 2);
        return true;
    }
    size_t begin = text.find("<!--StartFragment");
    size_t finish = text.find("<!--EndFragment");
    if (begin != std::string::npos && finish != std::string::npos && finish > begin) {
        // An unclosed start comment (outside text) must not make the cut run past the end one.
        size_t close = text.find("-->", begin);
        if (close != std::string::npos && close + 3 <= finish) {
            fragment = text.substr(close + 3, finish - close - 3);
            return true;
        }
    }
    long html = HeaderNumber(text, "StartHTML:");
    if (html >= 0 && static_cast<size_t>(html) < text.size()) {
        fragment = text.substr(static_cast<size_t>(html));
        return true;
    }
    return false;
}

}  // namespace platform::ui
