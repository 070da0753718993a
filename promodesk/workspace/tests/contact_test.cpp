/*
 * Checks the contact rules as plain functions, without opening a window. CheckContact returns the
 * message of the first failed rule, or null when the form may be sent. The other tests cover the
 * cutting of long texts for the record, which events count as an answer, and the text shown for a
 * result.
 */
#include "promodesk/workspace/contact.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace promodesk {
namespace {

TEST(ContactRulesTest, ValidationOrderForBothForms) {
    struct Case {
        const char *name, *tel, *qq, *content;
        const char* popup;  // expected message of the pop-up form (nullptr: sent)
        const char* side;   // of the side page
    };
    // The last argument of CheckContact turns on the rule for Chinese names, so "Tom" passes the
    // pop-up form but is refused by the side page.
    const Case cases[] = {
        {"", "1", "", "hi", "姓名不能为空", "姓名不能为空"},
        {"Tom", "1", "", "hi", nullptr, "姓名只能输入汉字"},
        {"张三a", "1", "", "hi", nullptr, "姓名只能输入汉字"},
        {"张三", "", "", "hi", "至少留下一种联系方式", "至少留下一种联系方式"},
        {"张三", "", "12345", "hi", nullptr, nullptr},
        {"张三", "010-1", "", "hi", nullptr, nullptr},
        {"张三", "010-1", "", "", "留言内容不能为空", "留言内容不能为空"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.tel + "/" + c.qq);
        const char* popup = CheckContact(c.name, c.tel, c.qq, c.content, false);
        const char* side = CheckContact(c.name, c.tel, c.qq, c.content, true);
        EXPECT_STREQ(popup ? popup : "", c.popup ? c.popup : "");
        EXPECT_STREQ(side ? side : "", c.side ? c.side : "");
    }
}

TEST(ContactRulesTest, LongTextsAreCutAtACharacterBoundary) {
    auto record = std::make_unique<tagMKT_CONTACT>();
    std::string name;
    for (int i = 0; i < 40; ++i) name += "张";   // 80 bytes
    const std::string tel(30, '1');
    std::string qq = "1";  // the cut falls inside the 12th character
    for (int i = 0; i < 20; ++i) qq += "李";
    FillContact(*record, 5, name.c_str(), tel.c_str(), qq.c_str(), "text");
    EXPECT_EQ(record->srvtype, 5);
    // Each character takes two bytes, so 31 of them fill 62; a 32nd would end at byte 64.
    EXPECT_EQ(std::string(record->contacts), name.substr(0, 62));
    EXPECT_EQ(std::string(record->tel), tel.substr(0, 23));
    // One digit and eleven two-byte characters make exactly 23 bytes, so nothing more is dropped
    // here.
    EXPECT_EQ(std::string(record->qq), qq.substr(0, 23));
    EXPECT_STREQ(record->content, "text");
}

TEST(ContactRulesTest, EventsAndAnswers) {
    // The result is 327681, with 5 in the high word and 1 in the low word; it must be accepted
    // although it is not plain 1.
    EXPECT_TRUE(IsContactEventFor(3, 3, (5 << 16) | 1));
    EXPECT_FALSE(IsContactEventFor(3, 2, 1));
    EXPECT_FALSE(IsContactEventFor(3, 3, -1));
    EXPECT_STREQ(ContactResultText((5 << 16) | 1), "您的要求已经提交成功，我们会尽快联系您");
    EXPECT_STREQ(ContactResultText(0), "留言失败！");
}

}  // namespace
}  // namespace promodesk
