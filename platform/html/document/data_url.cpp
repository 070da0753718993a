/*
 * Turns PNG bytes into a base64 data address and decodes such image addresses back into bytes.
 * Both directions work through bits in groups of six: the encoder packs three bytes into four
 * digits, the decoder collects digits until a whole byte is ready. Bytes are appended as they are
 * decoded, so a bad digit can leave earlier ones in the output.
 */
#include "platform/html/document/data_url.h"

namespace platform::html {

namespace {

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

}  // namespace

std::string PngDataUrl(const std::vector<uint8_t>& png) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out = "data:image/png;base64,";
    out.reserve(out.size() + (png.size() + 2) / 3 * 4);
    for (size_t i = 0; i < png.size(); i += 3) {
        const uint32_t n = static_cast<uint32_t>(png[i]) << 16 |
                           (i + 1 < png.size() ? static_cast<uint32_t>(png[i + 1]) << 8 : 0) |
                           (i + 2 < png.size() ? png[i + 2] : 0);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < png.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < png.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

bool DecodeDataImage(const std::string& url, std::vector<uint8_t>* out, size_t maxBytes) {
    if (url.size() < 11 || url.compare(0, 11, "data:image/") != 0) return false;
    size_t comma = url.find(',');
    // Searched backwards from the comma, so the marker counts only in the header and not in the
    // data.
    if (comma == std::string::npos || url.rfind(";base64", comma) == std::string::npos) return false;
    if (url.size() - comma > maxBytes / 3 * 4) return false;
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = comma + 1; i < url.size(); ++i) {
        char c = url[i];
        if (c == '=') break;
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
        int v = Base64Value(c);
        if (v < 0) return false;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            // Two digits give 12 bits: one byte goes out and 4 bits wait for the next digit. Older
            // bits shift out of acc harmlessly.
            bits -= 8;
            out->push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return true;
}

}  // namespace platform::html
