#include "promodesk/pages/product_rules.h"

#include <cstdio>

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
    auto blankAt = [&](size_t at, bool fromEnd) -> size_t {
        static const std::string wide = "\xA1\xA1";  // the full-width space
        if (!fromEnd) {
            if (text.compare(at, 2, wide) == 0) return 2;
        } else if (at >= 2 && text.compare(at - 2, 2, wide) == 0) {
            // only a whole character: the byte before must not make it a trail byte
            size_t i = 0;
            while (i < at - 2) i += CharWidth(text, i);
            if (i == at - 2) return 2;
        }
        const char c = fromEnd ? text[at - 1] : text[at];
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

std::string RecordTitle(const std::string& typed) { return CutAtCharBoundary(ReplaceDash(TrimBlanks(typed)), 255); }

std::string RecordDescription(const std::string& typed) { return CutAtCharBoundary(ReplaceDash(typed), 1023); }

std::string RecordKeywords(const std::string typed[3]) {
    return CutAtCharBoundary(ReplaceDash(typed[0]) + "," + ReplaceDash(typed[1]) + "," + ReplaceDash(typed[2]), 1023);
}

std::string ValidateProduct(const ProductFields& f, const SensitiveFinder& find, const char* contentHint) {
    const std::string title = TrimBlanks(f.title);
    if (title.empty() || f.title == kTitleHint) return "主题不能为空";
    const std::string text = TrimBlanks(f.bodyText);
    if (text.empty() || (contentHint && text.find(contentHint) != std::string::npos)) return "内容不能为空";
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

std::string TitleCheckMessage(MKT_EVENT_VALUE value) {
    if (value == 1) return "";
    if (value == 801) return "对不起，您输入的标题重复\r\n请修改为原创不重复的标题";
    if (value == 802) return "对不起，您输入的标题不是原创的标题\r\n请您修改为原创的标题";
    return "网络故障，请稍后再试";
}

bool GoOnWithPendingUploads(int pending, const std::function<int(const char* question)>& ask) {
    if (pending <= 0 || !ask) return true;
    return ask(kPendingUploadQuestion) != 1;  // VNR_MSGBOX_CANCEL
}

}  // namespace promodesk
