// The compose page's window-free rules: validation, record texts, rights, title and save answers.
#include <gtest/gtest.h>

#include "promodesk/pages/product_rules.h"

namespace promodesk {
namespace {

// Finds the word "禁词" wherever it stands.
bool FindWord(const std::string& text, std::string* word) {
    // A miss returns before the write, so the caller's word stays as it was. On a hit only the
    // banned word is handed back, not the text around it, and the expected messages quote just
    // that.
    if (text.find("禁词") == std::string::npos) return false;
    *word = "禁词";
    return true;
}

// Baseline that passes every check: title and body are filled, sizes are small and no field holds
// the banned word. A row's message therefore comes from what that row changed.
ProductFields Good() {
    ProductFields f;
    f.title = "新品上市";
    f.description = "描述";
    f.keywords[0] = "一";
    f.keywords[1] = "二";
    f.keywords[2] = "三";
    f.bodyHtml = "<p>正文</p>";
    f.bodyText = "正文";
    return f;
}

// Rows with two faults pin the order of checks: an empty title is reported before empty content,
// and an oversized body before the banned word in it. Both size limits are inclusive, so 20000
// bytes of HTML pass and 20001 fail. A title equal to its hint counts as empty by its text alone,
// while the body's hint counts as empty only with bodyIsHint set, so a user may type those same
// words.
TEST(ProductRulesTest, ValidationFirstFailureWins) {
    const std::string word = "含有敏感词语\"禁词\" \r\n请修改后再发布";
    const struct {
        const char* name;
        std::function<void(ProductFields&)> change;
        std::string message;
    } cases[] = {
        {"good", [](ProductFields&) {}, ""},
        {"empty title", [](ProductFields& f) { f.title.clear(); }, "主题不能为空"},
        {"title hint", [](ProductFields& f) { f.title = kTitleHint; }, "主题不能为空"},
        {"blank title", [](ProductFields& f) { f.title = " \t\xA1\xA1 "; }, "主题不能为空"},
        {"title before content", [](ProductFields& f) { f.title.clear(), f.bodyText.clear(); }, "主题不能为空"},
        {"empty text", [](ProductFields& f) { f.bodyText = "  "; }, "内容不能为空"},
        {"the hint still showing", [](ProductFields& f) { f.bodyText = kContentHint, f.bodyIsHint = true; }, "内容不能为空"},
        {"the hint's words typed", [](ProductFields& f) { f.bodyText = std::string("  ") + kContentHint; }, ""},
        {"html 20000", [](ProductFields& f) { f.bodyHtml.assign(20000, 'a'); }, ""},
        {"html 20001", [](ProductFields& f) { f.bodyHtml.assign(20001, 'a'); }, "您输入的日志正文长度超出20000字节"},
        {"text 21845", [](ProductFields& f) { f.bodyText.assign(21845, 'a'); }, ""},
        {"text 21846", [](ProductFields& f) { f.bodyText.assign(21846, 'a'); }, "发布内容过多，请精简后再发"},
        {"word in title", [](ProductFields& f) { f.title = "禁词标题"; }, "主题" + word},
        {"word in keyword one", [](ProductFields& f) { f.keywords[0] = "禁词"; }, "关键字" + word},
        {"word in keyword three", [](ProductFields& f) { f.keywords[2] = "禁词"; }, "关键字" + word},
        {"word in description", [](ProductFields& f) { f.description = "有禁词"; }, "描述" + word},
        {"word in content", [](ProductFields& f) { f.bodyText = "正文禁词"; }, "内容" + word},
        {"size before word", [](ProductFields& f) { f.bodyText = "禁词" + std::string(21846, 'a'); },
         "发布内容过多，请精简后再发"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row keeps one row's change from leaking into the next.
        ProductFields f = Good();
        c.change(f);
        EXPECT_EQ(ValidateProduct(f, FindWord), c.message) << c.name;
    }
}

// The byte counts here hold only if the literals are compiled to a two-byte encoding such as GBK.
TEST(ProductRulesTest, RecordTextsCutAtCharactersAndReplaceOnlyWholeDashes) {
    // "啊" is B0 A1; followed by "\xAA..." the byte pair A1 AA spans two characters.
    const std::string straddle = "\xB0\xA1\xAA\x41";
    // The pairs are B0 A1 and AA 41, so a plain byte search would wrongly match A1 AA at offset 1
    // and damage both characters.
    EXPECT_EQ(ReplaceDash(straddle), straddle);
    EXPECT_EQ(ReplaceDash("a—b——"), "a-b--");
    const std::string keys[3] = {"甲—", "", "丙"};
    // An empty keyword keeps its place between the commas, so the third stays third.
    EXPECT_EQ(RecordKeywords(keys), "甲-,,丙");

    std::string longTitle = "a";
    for (int i = 0; i < 150; ++i) longTitle += "汉";
    // The outer spaces must go before the cut, or they would use up bytes of the title's limit.
    const std::string title = RecordTitle("  " + longTitle + "  ");
    EXPECT_EQ(title.size(), 255u) << "1 + 127 characters, the 128th would split";
    EXPECT_EQ(title, longTitle.substr(0, 255));
    EXPECT_EQ(RecordTitle("  标题—一  "), "标题-一");
    // Three bytes would take half of the second character, so the cut falls back to two.
    EXPECT_EQ(CutAtCharBoundary("汉字", 3), "汉");
    EXPECT_EQ(RecordDescription(std::string(2000, 'd')).size(), 1023u);
}

TEST(ProductRulesTest, AnswersOfRightsTitleAndSave) {
    // No row expects -1, so the first row passes only if RightsMessage writes through the pointer.
    int left = -1;
    const struct {
        MKT_EVENT_VALUE value;
        std::string message;
        int left;
    } rights[] = {{5, "", 4},
                  {1, "", 0},
                  {0, "抱歉，你今天已发布了20条信息\r\n请您明天（00:00之后）再发布", 0},
                  {-2, kBusyText, 0},
                  {-3, kBusyText, 0}};
    // The count left already allows for the post about to be made: 5 gives 4, and 1 still permits
    // posting but gives 0. Negative values report busy and give 0, not a negative count.
    for (const auto& r : rights) {
        EXPECT_EQ(RightsMessage(r.value, 20, &left), r.message) << r.value;
        EXPECT_EQ(left, r.left) << r.value;
    }

    const struct {
        MKT_EVENT_VALUE value;
        std::string message;
    } titles[] = {{1, ""},
                  {801, "对不起，您输入的标题重复\r\n请修改为原创不重复的标题"},
                  {802, "对不起，您输入的标题不是原创的标题\r\n请您修改为原创的标题"},
                  {0, "网络故障，请稍后再试"}};
    for (const auto& t : titles) EXPECT_EQ(TitleCheckMessage(t.value), t.message) << t.value;

    const struct {
        MKT_EVENT_VALUE value;
        SaveAnswer answer;
    } saves[] = {{1, SaveAnswer::Saved},   {70123, SaveAnswer::Saved},          {901, SaveAnswer::ContentRepeated},
                 {902, SaveAnswer::ContentNotOriginal}, {-2, SaveAnswer::Failed}, {0, SaveAnswer::Failed}};
    // 70123 counts as saved just like 1, so 901 and 902 must be told apart from other positive
    // answers.
    for (const auto& s : saves) EXPECT_EQ(ReadSaveAnswer(s.value), s.answer) << s.value;
    EXPECT_STREQ(SaveAnswerText(SaveAnswer::Failed), kBusyText);
}

}  // namespace
}  // namespace promodesk
