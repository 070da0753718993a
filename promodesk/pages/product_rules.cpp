/*
 * Checks and rewrites the texts typed for a post and turns the engine's numeric answers into
 * messages for the user. Nothing is stored between calls. Texts are handled as GBK bytes, so the
 * code that looks for a two-byte character makes sure it starts on a character boundary.
 * ValidateProduct judges the fields as typed, while the Record functions build the strings to
 * send, applying their length limit last. In the functions that return a message, an empty string
 * means there is nothing to report.
 */
#include "promodesk/pages/product_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/codepage.h"
#include "promodesk/engine/mkt_flat.h"

namespace promodesk {
namespace {

// The width of the character at `at` (platform::GbkCharLength).
size_t CharWidth(const std::string& text, size_t at) { return platform::GbkCharLength(text, at); }

std::string WordMessage(const char* what, const std::string& word) {
    return std::string(what) + "含有敏感词语\"" + word + "\" \r\n请修改后再发布";
}

}  // namespace

// Only a positive engine answer counts as a hit; otherwise *word is left as it was. The zeroed
// buffer keeps the result a terminated string.
SensitiveFinder EngineSensitiveFinder() {
    return [](const std::string& text, std::string* word) {
        char found[256] = {};
        if (MKT_FindSensitiveWord(text.c_str(), found, sizeof(found)) <= 0) return false;
        if (word) *word = found;
        return true;
    };
}

std::string TrimBlanks(const std::string& text) {
    size_t begin = 0, end = text.size();
    // Returns the width in bytes of the blank at that place, 2, 1 or 0, and the loops below strip
    // that many. Going forward, `begin` is always on a character boundary, so a plain comparison
    // is enough.
    auto blankAt = [&](size_t at, bool fromEnd) -> size_t {
        static const std::string wide = "\xA1\xA1";  // the full-width space
        if (!fromEnd) {
            if (text.compare(at, 2, wide) == 0) return 2;
        } else if (at >= 2 && text.compare(at - 2, 2, wide) == 0) {
            // only a whole character: the byte before must not make it a trail byte
            size_t i = 0;
            while (i < at - 2) i += CharWidth(text, i);
            // Example: in the bytes B0 A1 A1 the last two look like the wide space, but the walk
            // goes from 0 to 2 and misses position 1, so they are kept.
            if (i == at - 2) return 2;
        }
        const char c = fromEnd ? text[at - 1] : text[at];
        // The one-byte test also works from the end, because GBK trail bytes start at 0x40 and
        // none of these four can be one.
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' ? 1 : 0;
    };
    while (begin < end) {
        const size_t n = blankAt(begin, false);
        if (!n) break;
        begin += n;
    }
    while (end > begin) {
        const size_t n = blankAt(end, true);
        if (!n || end - n < begin) break;
        end -= n;
    }
    return text.substr(begin, end - begin);
}

// Steps by whole characters, so A1 AA inside B0 A1 AA A1 is left alone: the characters there are
// B0 A1 and AA A1. The output is never longer than the input, so the reserved size is enough.
std::string ReplaceDash(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t width = CharWidth(text, at);
        if (width == 2 && text.compare(at, 2, "\xA1\xAA") == 0)
            out += '-';
        else
            out.append(text, at, width);
        at += width;
    }
    return out;
}

std::string CutAtCharBoundary(const std::string& text, size_t bytes) {
    return text.substr(0, platform::GbkCutLength(text, bytes));
}

// Reads from left to right: scheme, host, port, rest. With no scheme, a host of 5 bytes and then
// ":80/x", hostEnd is 5, the port is "80" and the final scan starts at 8.
bool IsPlatformAddress(const std::string& text) {
    auto lower = [](std::string s) {
        for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    size_t at = 0;
    for (const char* scheme : {"http://", "https://"})
        if (lower(text.substr(0, std::strlen(scheme))) == scheme) at = std::strlen(scheme);
    const size_t hostEnd = std::min(text.find_first_of(":/?#", at), text.size());
    const std::string host = text.substr(at, hostEnd - at);
    std::vector<std::string> labels;
    // Empty labels are kept on purpose, so two dots in a row or a dot at the end produce an empty
    // label that the check below rejects.
    for (size_t from = 0;;) {
        const size_t dot = host.find('.', from);
        labels.push_back(host.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    if (labels.size() < 2) return false;
    bool allDigits = true;
    for (const std::string& label : labels) {
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char ch : label)
            if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-') return false;
        allDigits = allDigits && label.find_first_not_of("0123456789") == std::string::npos;
    }
    // A host of digits only must be four numbers up to 255. The length check comes first, so atoi
    // never sees more than three digits.
    if (allDigits) {
        if (labels.size() != 4) return false;
        for (const std::string& label : labels)
            if (label.size() > 3 || std::atoi(label.c_str()) > 255) return false;
    } else {
        const std::string& top = labels.back();
        if (top.size() < 2) return false;
        for (char ch : top)
            if (!std::isalpha(static_cast<unsigned char>(ch))) return false;
    }
    size_t rest = hostEnd;
    if (rest < text.size() && text[rest] == ':') {
        const size_t portEnd = std::min(text.find_first_of("/?#", rest), text.size());
        const std::string port = text.substr(rest + 1, portEnd - rest - 1);
        // At most five digits reach atoi, so the number cannot overflow; 65535 passes and 65536
        // fails.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::atoi(port.c_str()) > 65535)
            return false;
        rest = portEnd;
    }
    for (size_t i = rest; i < text.size(); ++i) {
        // Without the unsigned cast, bytes above 0x7F could be negative and would be refused as
        // control characters.
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch <= ' ' || ch == 0x7F) return false;
    }
    return true;
}

// The cut comes last because each replaced dash saves a byte, so the 255 bytes are counted on the
// final text.
std::string RecordTitle(const std::string& typed) { return CutAtCharBoundary(ReplaceDash(TrimBlanks(typed)), 255); }

std::string RecordDescription(const std::string& typed) { return CutAtCharBoundary(ReplaceDash(typed), 1023); }

// Empty keywords keep their place: three empty ones give ",,".
std::string RecordKeywords(const std::string typed[3]) {
    return CutAtCharBoundary(ReplaceDash(typed[0]) + "," + ReplaceDash(typed[1]) + "," + ReplaceDash(typed[2]), 1023);
}

// Order decides which message the user sees. Without a finder the sensitive-word rules are
// skipped. Limits are inclusive, so 20000 bytes of HTML still pass, and an overlong body is
// refused before it is searched.
std::string ValidateProduct(const ProductFields& f, const SensitiveFinder& find) {
    const std::string title = TrimBlanks(f.title);
    if (title.empty() || f.title == kTitleHint) return "主题不能为空";
    const std::string text = TrimBlanks(f.bodyText);
    if (text.empty() || f.bodyIsHint) return "内容不能为空";
    if (f.bodyHtml.size() > kMaxBodyHtml) return "您输入的日志正文长度超出20000字节";
    std::string word;
    if (find && find(f.title, &word)) return WordMessage("主题", word);
    for (const std::string& keyword : f.keywords)
        if (find && find(keyword, &word)) return WordMessage("关键字", word);
    if (f.description != kDescriptionHint && find && find(f.description, &word)) return WordMessage("描述", word);
    if (text.size() > kMaxBodyText) return "发布内容过多，请精简后再发";
    if (find && find(text, &word)) return WordMessage("内容", word);
    return "";
}

// Both refusal codes are positive, so they must be tested before the general test for saved. Zero
// and negative values mean failure.
SaveAnswer ReadSaveAnswer(MKT_EVENT_VALUE value) {
    if (value == 901) return SaveAnswer::ContentRepeated;
    if (value == 902) return SaveAnswer::ContentNotOriginal;
    return value > 0 ? SaveAnswer::Saved : SaveAnswer::Failed;
}

const char* SaveAnswerText(SaveAnswer answer) {
    switch (answer) {
        case SaveAnswer::ContentRepeated: return "对不起，您输入的内容重复\r\n请修改为原创不重复的内容";
        case SaveAnswer::ContentNotOriginal: return "对不起，您输入的内容不是原创的内容\r\n请您修改为原创的内容";
        case SaveAnswer::Failed: return kBusyText;
        case SaveAnswer::Saved: break;
    }
    return "";
}

// A positive value still counts the post about to be made: 5 gives 4 left, 1 gives 0 left. `left`
// may be null, and it is 0 whenever a message is returned.
std::string RightsMessage(MKT_EVENT_VALUE value, int maxPerDay, int* left) {
    if (left) *left = 0;
    if (value > 0) {
        if (left) *left = static_cast<int>(value - 1);
        return "";
    }
    if (value == 0) {
        char text[256];
        std::snprintf(text, sizeof(text), "抱歉，你今天已发布了%d条信息\r\n请您明天（00:00之后）再发布", maxPerDay);
        return text;
    }
    return kBusyText;
}

// Stricter than the save answer: only exactly 1 passes, and any other unlisted value, even a
// positive one, gives the network message.
std::string TitleCheckMessage(MKT_EVENT_VALUE value) {
    if (value == 1) return "";
    if (value == 801) return "对不起，您输入的标题重复\r\n请修改为原创不重复的标题";
    if (value == 802) return "对不起，您输入的标题不是原创的标题\r\n请您修改为原创的标题";
    return "网络故障，请稍后再试";
}

bool GoOnWithPendingUploads(int pending, const std::function<int(const char* question)>& ask) {
    // An empty `ask` is treated as consent, since calling an empty std::function would throw.
    if (pending <= 0 || !ask) return true;
    return ask(kPendingUploadQuestion) != 1;  // VNR_MSGBOX_CANCEL
}

}  // namespace promodesk
