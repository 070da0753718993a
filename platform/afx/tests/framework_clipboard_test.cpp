#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework_test_support.h"

namespace {

using fwtest::FrameworkTest;

HGLOBAL Text(const std::string& s) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, s.size() + 1);
    std::memcpy(GlobalLock(mem), s.c_str(), s.size() + 1);
    GlobalUnlock(mem);
    return mem;
}

std::string Read(HANDLE mem) {
    auto* p = static_cast<const char*>(GlobalLock(mem));
    std::string s = p ? std::string(p, strnlen(p, GlobalSize(mem))) : std::string();
    GlobalUnlock(mem);
    return s;
}

TEST_F(FrameworkTest, ClipboardCarriesTextAndHtmlFormat) {
    UINT html = RegisterClipboardFormatA("HTML Format");
    EXPECT_GE(html, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatA("HTML Format"), html);
    EXPECT_EQ(RegisterClipboardFormatA("html format"), html) << "names ignore letter case";
    EXPECT_NE(RegisterClipboardFormatA("Rich Text Format"), html);

    std::string fragment = "Version:0.9\r\nStartHTML:0\r\n<b>粗体</b>";
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_NE(SetClipboardData(html, Text(fragment)), nullptr);
    EXPECT_NE(SetClipboardData(CF_TEXT, Text("粗体")), nullptr);
    ASSERT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(html));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT)) << "made from CF_TEXT on request";
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr) << "not open";

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(Read(GetClipboardData(html)), fragment);
    EXPECT_EQ(Read(GetClipboardData(CF_TEXT)), "粗体");
    HANDLE wide = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(wide))), u"粗体");
    GlobalUnlock(wide);
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    CloseClipboard();
}

TEST_F(FrameworkTest, ClipboardOpensForOneThreadAtATime) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    BOOL other = TRUE;
    std::thread([&] { other = OpenClipboard(nullptr); }).join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(CloseClipboard());
    std::thread([&] {
        other = OpenClipboard(nullptr);
        CloseClipboard();
    }).join();
    EXPECT_TRUE(other);
    EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr) << "not open";
}

class FakeBridge : public platform::ui::ClipboardBridge {
public:
    void Publish(const std::string& utf8) override { published.push_back(utf8); }
    bool OutsideText(std::string* utf8) override {
        if (outside.empty()) return false;
        *utf8 = outside;
        return true;
    }
    std::vector<std::string> published;
    std::string outside;
};

TEST_F(FrameworkTest, ClipboardBridgeCarriesTextBothWays) {
    auto bridge = std::make_shared<FakeBridge>();
    platform::ui::SetClipboardBridge(bridge);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, Text("复制"));
    CloseClipboard();
    ASSERT_EQ(bridge->published.size(), 1u);
    EXPECT_EQ(bridge->published[0], platform::Cp936ToUtf8("复制"));

    ASSERT_TRUE(OpenClipboard(nullptr));
    CloseClipboard();
    EXPECT_EQ(bridge->published.size(), 1u) << "nothing changed, nothing published";

    bridge->outside = platform::Cp936ToUtf8("外部文本");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT)) << "another program's text can be pasted";
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(Read(GetClipboardData(CF_TEXT)), "外部文本");
    CloseClipboard();
    platform::ui::SetClipboardBridge(nullptr);
}

// Two connections to the same X display play two programs. CTest runs this case on its own
// under the virtual X server (X11_TESTS in platform/afx/CMakeLists.txt), where a skip fails.
TEST(X11ClipboardBridgeTest, TextCopiedByOneProgramIsReadByAnother) {
    auto copier = platform::ui::MakeX11ClipboardBridge();
    auto reader = platform::ui::MakeX11ClipboardBridge();
    if (!copier || !reader) GTEST_SKIP() << "no X display";
    std::string text = platform::Cp936ToUtf8("复制的中文 text");
    copier->Publish(text);
    std::string read;
    ASSERT_TRUE(reader->OutsideText(&read));
    EXPECT_EQ(read, text);
    EXPECT_FALSE(copier->OutsideText(&read)) << "its own selection is not outside text";
}

TEST_F(FrameworkTest, GlobalMemoryHandlesAreChecked) {
    HGLOBAL mem = GlobalAlloc(GHND, 16);
    ASSERT_NE(mem, nullptr);
    auto* p = static_cast<unsigned char*>(GlobalLock(mem));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(static_cast<void*>(p), mem) << "a moveable handle is not the address";
    EXPECT_EQ(p[15], 0) << "GMEM_ZEROINIT";
    EXPECT_EQ(GlobalSize(mem), 16u);
    EXPECT_EQ(GlobalHandle(p), mem);
    EXPECT_FALSE(GlobalUnlock(mem));
    EXPECT_EQ(GlobalReAlloc(mem, 64, GMEM_MOVEABLE), mem);
    EXPECT_EQ(GlobalSize(mem), 64u);
    EXPECT_EQ(GlobalFree(mem), nullptr);
    EXPECT_EQ(GlobalFree(mem), mem) << "a freed handle is refused";
    EXPECT_EQ(GlobalLock(mem), nullptr);
    EXPECT_EQ(GlobalSize(mem), 0u);
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 4);
    EXPECT_EQ(GlobalLock(fixed), static_cast<void*>(fixed));
    GlobalFree(fixed);
}

}  // namespace
