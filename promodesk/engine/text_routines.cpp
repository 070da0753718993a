/*
 * Replaces, cuts and builds the short texts that the engine keeps in records or sends out. A
 * replacement in a record runs field by field: the field is copied to a string, changed there in
 * one pass, and written back through CopyField, which does the cutting. Nothing is kept between
 * calls; the one shared item is a constant table of HTTP status texts.
 */
#include "promodesk/engine/text_routines.h"

#include <cctype>
#include <cstring>
#include <utility>

#include "corekit/markup.h"
#include "platform/base/codepage.h"

namespace promodesk {

namespace {

struct StatusText {
    int code;
    const char* text;
};

constexpr StatusText kStatusTexts[] = {
    {100, "继续"},         {101, "切换协议"},       {200, "成功"},           {201, "已创建"},
    {202, "已接受"},       {203, "非授权信息"},     {204, "无内容"},         {205, "重置内容"},
    {206, "部分内容"},     {300, "多种选择"},       {301, "永久移动"},       {302, "临时移动"},
    {303, "查看其他位置"}, {304, "未修改"},         {305, "使用代理"},       {307, "临时重定向"},
    {400, "错误请求"},     {401, "身份验证错误"},   {403, "禁止访问"},       {404, "未找到"},
    {405, "方法禁用"},     {406, "不接受"},         {407, "需要代理授权"},   {408, "请求超时"},
    {409, "冲突"},         {410, "已删除"},         {411, "需要有效长度"},   {412, "未满足前提条件"},
    {413, "请求实体过大"}, {414, "请求URL过长"},    {415, "不支持的媒体类型"}, {416, "请求范围不符合要求"},
    {417, "未满足期望值"}, {500, "服务器内部错误"}, {501, "尚未实施"},       {502, "错误网关"},
    {503, "服务不可用"},   {504, "网关超时"},       {505, "HTTP版本不受支持"},
};
// Must be changed together with the table. The lookup goes from the top and takes the first match,
// so order is free but a second entry for a code would never be reached.
static_assert(std::size(kStatusTexts) == 39);

void ReplaceAll(std::string& text, const char* oldText, const char* newText) {
    // An empty search text would match at each position without moving on, and the loop below
    // would not end.
    if (!oldText || !*oldText) return;
    // A null new text deletes the matches.
    const std::string from(oldText), to(newText ? newText : "");
    std::string out;
    size_t pos = 0;
    // The search resumes after the match in the source, and the result grows in a separate string,
    // so "aaa" with "a" to "aa" gives six letters and stops.
    for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size())
        out.append(text, pos, hit - pos).append(to);
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

template <size_t N>
void ReplaceInField(char (&field)[N], const char* oldText, const char* newText) {
    // Without a match the field is not written at all. The field must already be NUL-terminated.
    if (!oldText || !*oldText || !std::strstr(field, oldText)) return;
    std::string text(field);
    ReplaceAll(text, oldText, newText);
    CopyField(field, text);
}

}  // namespace

std::string ReplaceText(const std::string& source, const char* oldText, const char* newText, int strip) {
    std::string text = source;
    // In code page 936 the second byte of a character starts at 0x40, above both brackets, so this
    // cannot tear a character apart. Brackets in the new text survive, as they come in later.
    if (strip) std::erase_if(text, [](char c) { return c == '<' || c == '>'; });
    ReplaceAll(text, oldText, newText);
    return text;
}

int ErrorCodeText(std::string& out, int code) {
    // Cleared first, so an unknown code leaves no earlier text behind.
    out.clear();
    for (const auto& entry : kStatusTexts) {
        if (entry.code != code) continue;
        out = std::to_string(code) + "(" + entry.text + ")";
        return code;
    }
    return -1;
}

void ReplaceInProductText(tagPRD_INFO& info, const char* oldText, const char* newText) {
    ReplaceInField(info.title, oldText, newText);
    ReplaceInField(info.keywords, oldText, newText);
    ReplaceInField(info.content, oldText, newText);
    ReplaceInField(info.remarks, oldText, newText);
}

void ReplaceInWeiboText(tagMB_INFO& info, const char* oldText, const char* newText) {
    ReplaceInField(info.content, oldText, newText);
    ReplaceInField(info.remarks, oldText, newText);
}

void ReplaceInNewsText(tagBRD_INFO& info, const char* oldText, const char* newText) {
    ReplaceInField(info.title, oldText, newText);
    ReplaceInField(info.abstract, oldText, newText);
    ReplaceInField(info.keywords, oldText, newText);
    ReplaceInField(info.content, oldText, newText);
    ReplaceInField(info.remarks, oldText, newText);
}

int FormatPostUrl(std::string& out, const tagMKT_SITEINFO& site, const char* sessionId) {
    // Any stype other than 1 gets the post.ashx form. A null session id leaves "sid=" with no
    // value.
    out = std::string(site.siteurl) + (site.stype == 1 ? "/admin.php" : "/post.ashx") + "?code=cactart&sid=" +
          (sessionId ? sessionId : "");
    return static_cast<int>(out.size());
}

std::string StripIndexPage(const std::string& url) {
    std::string out = url;
    // The cast matters for bytes from 0x80 up, since tolower is undefined for negative values.
    // Lowering first also lets "INDEX.html" match below.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t index = out.find("/index.");
    if (index != std::string::npos && index > 6) out.resize(index);
    while (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

void CopyField(char* field, size_t width, const char* text) {
    if (!field || width == 0) return;
    const char* source = text ? text : "";
    size_t length = std::strlen(source);
    // A text as long as the field is cut too, as the NUL needs a byte. With width 6, "ab网络" has 6
    // bytes and a limit of 5, which falls inside the second character, so 4 bytes are kept.
    if (length >= width) {
        // The cut falls between two characters.
        length = platform::GbkCutLength(std::string_view(source, length), width - 1);
    }
    // The text must not overlap the field. Bytes after the NUL keep their old content.
    std::memcpy(field, source, length);
    field[length] = '\0';
}

std::string XmlEscape(const std::string& text) {
    // The result is copied into the string before the temporary from EscapeText is destroyed.
    return std::string(static_cast<const char*>(corekit::CMarkup::EscapeText(text.c_str(), true)));
}

}  // namespace promodesk
