/*
 * Works on strings as bytes: replacing, trimming, changing case, parsing numbers, splitting lists
 * and encoding for addresses. The functions share no state and return new strings. ParseIntOr and
 * ParseBool rest on ParseInt, and Trim and SplitDelimited share one test for spaces and control
 * characters. Where a second byte could look like an ASCII character, the code steps by whole
 * double-byte characters.
 */
#include "poster/poster_text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/base/codepage.h"

namespace poster {

namespace {

char LowerByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// NUL is not included: Trim keeps it and SplitDelimited ends at it. Bytes from 0x80 up fail the
// test whether char is signed or not.
bool IsSpaceOrControl(char c) { return c >= 1 && c <= ' '; }

}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` would be found at every position without moving on, and the loop would not
    // end.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    for (;;) {
        const size_t hit = text.find(from, at);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(at, hit - at));
        out.append(to);
        // Continues behind the match, so a replacement may contain `from`, as when "^" becomes
        // "$^".
        at = hit + from.size();
    }
    out.append(text.substr(at));
    return out;
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty() || text.size() < from.size()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    // The text between matches is copied in one piece: a template expansion runs a dozen of these
    // over texts of up to megabytes, and a copy per character was most of its time.
    size_t kept = 0, i = 0;
    const char first = LowerByte(from[0]);
    while (i < text.size()) {
        bool match = LowerByte(text[i]) == first && i + from.size() <= text.size();
        for (size_t k = 1; match && k < from.size(); ++k) match = LowerByte(text[i + k]) == LowerByte(from[k]);
        if (match) {
            out.append(text.substr(kept, i - kept));
            out.append(to);
            i += from.size();
            kept = i;
            continue;
        }
        // The second byte of a double-byte character can have the value of an ASCII letter, so the
        // step covers the whole character.
        i += platform::GbkCharLength(text, i);
    }
    out.append(text.substr(kept));
    return out;
}

std::string Trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && IsSpaceOrControl(text[b])) ++b;
    while (e > b && IsSpaceOrControl(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool ParseInt(std::string_view text, int* value) {
    std::string s(text);
    // The longest 32-bit value, "-2147483648", has 11 characters; longer runs of leading zeros are
    // refused as well.
    if (s.empty() || s.size() > 12) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    // The end test refuses "12a" and an embedded NUL, and the range test is needed where long has
    // 64 bits.
    if (errno != 0 || end != s.c_str() + s.size() || v < INT_MIN || v > INT_MAX) return false;
    // strtol skips leading white space, which would let " 5" through. `value` is written only on
    // success.
    if (s[0] == ' ' || s[0] == '\t' || s[0] == '\n' || s[0] == '\r') return false;
    *value = static_cast<int>(v);
    return true;
}

int ParseIntOr(std::string_view text, int fallback) {
    int v = 0;
    return ParseInt(text, &v) ? v : fallback;
}

bool ParseBool(std::string_view text, bool fallback) {
    std::string lower;
    for (char c : text) lower += LowerByte(c);
    if (lower == "true") return true;
    if (lower == "false") return false;
    int v = 0;
    if (ParseInt(text, &v)) return v != 0;
    return fallback;
}

// With ',' the text `a,"b ""c""" d,` gives four items: a, then b "c", then d, and an empty one for
// the comma at the end.
std::vector<std::string> SplitDelimited(std::string_view text, char delimiter) {
    std::vector<std::string> items;
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    size_t p = 0;
    const size_t n = text.size();
    auto skipControls = [&] {
        while (p < n && IsSpaceOrControl(text[p])) ++p;
    };
    skipControls();
    while (p < n) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            // Without a closing quote the item runs to the end of the text.
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                const size_t width = platform::GbkCharLength(text.substr(0, n), p);
                item.append(text.substr(p, width));
                p += width;
            }
        } else {
            const size_t start = p;
            while (p < n && !IsSpaceOrControl(text[p]) && text[p] != delimiter) ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        skipControls();
        if (p < n && text[p] == delimiter) {
            // Tested before spaces are skipped: "a," gives two items, but "a, " only one.
            if (p + 1 == n) items.emplace_back();
            do {
                ++p;
            } while (p < n && IsSpaceOrControl(text[p]));
        }
    }
    return items;
}

std::string PercentEncode(std::string_view value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    // Unsigned, because a negative char would index outside kHex. A double-byte character becomes
    // two escapes, and a space becomes %20.
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string RemoveFirstLineBreak(std::string_view text) {
    const size_t at = text.find_first_of("\r\n");
    std::string out(text);
    // "a\r\nb" becomes "a\nb": one character goes, not the pair.
    if (at != std::string_view::npos) out.erase(at, 1);
    return out;
}

}  // namespace poster
