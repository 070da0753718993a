// The compose page's rules that need no window: the validation of the typed fields (first
// failure wins), the record's texts as the service receives them, and the meaning of the
// engine's rights and save answers. Texts are code page 936.
#pragma once

#include <functional>
#include <string>

#include "promodesk/engine/mkt_interface.h"

namespace promodesk {

constexpr const char* kTitleHint =
    "可包含您的细分产品名称，地区，公司名，文章的主要主题等。请勿输入重复标题，重复信息将不能通过审核且不会被搜索引擎收录。";
constexpr const char* kDescriptionHint = "用一段简短的话概括全文的中心意思，可自然的包含您要推广的主要关键词。";
constexpr const char* kContentHint = "请勿输入重复内容，重复信息将不能通过审核且不会被搜索引擎收录";
constexpr const char* kBusyText = "网络繁忙，请稍后再试";
constexpr size_t kMaxBodyHtml = 20000;
constexpr size_t kMaxBodyText = 21845;

struct ProductFields {
    std::string title;
    std::string description;
    std::string keywords[3];
    std::string bodyHtml;
    std::string bodyText;
    // The editor still shows its empty page's hint (TDlgHtmlEdit::ShowsHint): no content.
    bool bodyIsHint = false;
};

// Finds a sensitive word in a text: true with the word. The page passes the engine's.
using SensitiveFinder = std::function<bool(const std::string& text, std::string* word)>;
SensitiveFinder EngineSensitiveFinder();

// The message of the first failed rule, "" when every rule passes. The description and all
// three keywords are checked for sensitive words too, and a title of blanks counts as empty.
// A content that is the editor's hint, still showing, counts as empty; a text of the user's that
// quotes the hint is content like any other.
std::string ValidateProduct(const ProductFields& fields, const SensitiveFinder& find);

// Blanks (space, tab, line ends and the full-width space) off both ends.
std::string TrimBlanks(const std::string& text);
// Every "—" replaced by "-", matched only where its two bytes are one character.
std::string ReplaceDash(const std::string& text);
// At most `bytes` bytes, never splitting a double-byte character.
std::string CutAtCharBoundary(const std::string& text, size_t bytes);
// A site's address as a platform is known by: an optional "http://" or "https://", a host name
// of at least two dot-separated labels ending in letters (or a dotted IPv4 address), an
// optional port, then a path without blanks or control characters.
bool IsPlatformAddress(const std::string& text);

// The record's texts as the service receives them.
std::string RecordTitle(const std::string& typed);        // trimmed, dash replaced, 255 bytes
std::string RecordDescription(const std::string& typed);  // dash replaced, 1023 bytes
std::string RecordKeywords(const std::string typed[3]);   // "%s,%s,%s", dashes replaced, 1023 bytes

// The engine's save answer: the variants report 1 or the saved item's id, so every positive
// answer but the two refusals means saved.
enum class SaveAnswer { Saved, ContentRepeated, ContentNotOriginal, Failed };
SaveAnswer ReadSaveAnswer(MKT_EVENT_VALUE value);
// The message of a save answer other than saved.
const char* SaveAnswerText(SaveAnswer answer);

// The posting-rights answer: "" when posts are left (then `left` is what remains after this
// one), else the message that ends the attempt. A refusal (-3) or failure is the busy text, never
// the daily-limit text.
std::string RightsMessage(MKT_EVENT_VALUE value, int maxPerDay, int* left);

// The title check's answer: "" when the title may be used, else its message.
std::string TitleCheckMessage(MKT_EVENT_VALUE value);

// Pictures still waiting or uploading when the user publishes: the question (OK and Cancel) is
// asked through `ask`, which answers VNR_MSGBOX_OK, _CANCEL or _CLOSE; only Cancel stops.
constexpr const char* kPendingUploadQuestion =
    "还有图片未上传完成！未上传完成的图片将无法发布！\n\r是否确定现在就发布？";
bool GoOnWithPendingUploads(int pending, const std::function<int(const char* question)>& ask);

}  // namespace promodesk
