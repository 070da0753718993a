// A picture copied to the clipboard reaches the display's bridge as PNG, in place of a text.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/gdi.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/clipboard.h"
#include "platform/testing/dib.h"

namespace {

class RecordingBridge : public platform::ui::ClipboardBridge {
public:
    void Publish(const std::string& utf8) override { texts.push_back(utf8); }
    void PublishPicture(const std::vector<uint8_t>& png) override { pictures.push_back(png); }
    bool OutsideText(std::string*) override { return false; }
    std::vector<std::string> texts;
    std::vector<std::vector<uint8_t>> pictures;
};

HBITMAP Picture(int width, int height) { return platform::testing::NewDib32(nullptr, width, height); }

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

TEST(ClipboardPictureTest, ACopiedBitmapIsPublishedAsPngAndATextCopiedLaterReplacesIt) {
    platform::testing::HeadlessDisplay display;
    auto bridge = std::make_shared<RecordingBridge>();
    platform::ui::SetClipboardBridge(bridge);

    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    ASSERT_TRUE(SetClipboardData(CF_BITMAP, Picture(7, 5)));
    CloseClipboard();
    ASSERT_EQ(bridge->pictures.size(), 1u);
    EXPECT_TRUE(bridge->texts.empty());
    const std::vector<uint8_t>& png = bridge->pictures[0];
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(std::memcmp(png.data() + 12, "IHDR", 4), 0);
    EXPECT_EQ(Be32(png, 16), 7u);
    EXPECT_EQ(Be32(png, 20), 5u);

    // Opening and closing without a change publishes nothing again.
    ASSERT_TRUE(OpenClipboard(nullptr));
    CloseClipboard();
    EXPECT_EQ(bridge->pictures.size(), 1u);

    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    ASSERT_TRUE(platform::ui::PutClipboardText(CF_TEXT, "abc"));
    CloseClipboard();
    EXPECT_EQ(bridge->pictures.size(), 1u);
    EXPECT_EQ(bridge->texts, std::vector<std::string>{"abc"});
}

}  // namespace
