/*
 * Checks the texts of a contact form, copies them into the engine's record and words the answer. A
 * form calls CheckContact first, because FillContact copies whatever it is given.
 */
#include "promodesk/workspace/contact.h"
#include "platform/base/codepage.h"

#include <cstring>

namespace promodesk {
namespace {

bool Empty(const char* s) { return !s || !*s; }

template <size_t N>
void CopyCut(char (&field)[N], const char* text) {
    // Null text leaves an empty field. N - 1 keeps a byte for the terminator, so a 64-byte field
    // takes at most 63.
    size_t end = 0;
    if (text) {
        end = platform::GbkCutLength(text, N - 1);
        std::memcpy(field, text, end);
    }
    field[end] = '\0';
}

}  // namespace

const char* CheckContact(const char* name, const char* tel, const char* qq, const char* content, bool chineseOnly) {
    if (Empty(name)) return "姓名不能为空";
    // For example, "Li" is refused at its first byte, 0x4C.
    if (chineseOnly)
        for (const char* p = name; *p; ++p)
            if (static_cast<unsigned char>(*p) < 0xA0) return "姓名只能输入汉字";
    if (Empty(tel) && Empty(qq)) return "至少留下一种联系方式";
    if (Empty(content)) return "留言内容不能为空";
    return nullptr;
}

void FillContact(tagMKT_CONTACT& record, int srvType, const char* name, const char* tel, const char* qq,
                 const char* content) {
    record.srvtype = srvType;
    CopyCut(record.contacts, name);
    CopyCut(record.tel, tel);
    CopyCut(record.qq, qq);
    CopyCut(record.content, content);
}

const char* ContactResultText(int value) {
    return (value & 0xFFFF) == 1 ? "您的要求已经提交成功，我们会尽快联系您" : "留言失败！";
}

}  // namespace promodesk
