/*
 * These tests drive the clipboard and the global memory calls behind it, first inside one process
 * and then between programs. Text goes in as global memory blocks between an open and a close, and
 * is read back from the handles the clipboard returns. A bridge links the process to an outside
 * clipboard: a fake one records what is published and offers canned text, and two real X11 bridges
 * act as separate programs. The installed bridge is state of the whole process, so the tests that
 * install one take it out again.
 */
#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "framework_test_support.h"
#include "platform/base/codepage.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/gfx/surface.h"
#include "platform/testing/dib.h"
#include "platform/ui/clipboard.h"

namespace {

using fwtest::FrameworkTest;

// The block is one byte longer than the string so that the terminating NUL travels with it. It is
// unlocked before it is returned, and once SetClipboardData accepts it the clipboard owns it, so
// callers here never free it.
HGLOBAL Text(const std::string& s) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, s.size() + 1);
    std::memcpy(GlobalLock(mem), s.c_str(), s.size() + 1);
    GlobalUnlock(mem);
    return mem;
}

// A handle that can't be locked reads as an empty string. The search for the NUL stops at the
// block's size, so a block without a terminator is not overrun. The handle stays with its owner.
std::string Read(HANDLE mem) {
    auto* p = static_cast<const char*>(GlobalLock(mem));
    std::string s = p ? std::string(p, strnlen(p, GlobalSize(mem))) : std::string();
    GlobalUnlock(mem);
    return s;
}

TEST_F(FrameworkTest, ClipboardCarriesTextAndHtmlFormat) {
    UINT html = RegisterClipboardFormatA("HTML Format");
    // Registered formats have numbers from 0xC000 up, apart from the predefined ones such as
    // CF_TEXT.
    EXPECT_GE(html, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatA("HTML Format"), html);
    EXPECT_EQ(RegisterClipboardFormatA("html format"), html) << "names ignore letter case";
    EXPECT_NE(RegisterClipboardFormatA("Rich Text Format"), html);

    // The clipboard treats a registered format as plain bytes, so the header need not hold real
    // offsets; the test only wants the same bytes back.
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
    // Asking whether a format exists works while the clipboard is closed; fetching its data does
    // not.
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr) << "not open";

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(Read(GetClipboardData(html)), fragment);
    EXPECT_EQ(Read(GetClipboardData(CF_TEXT)), "粗体");
    HANDLE wide = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(wide))), u"粗体");
    // The wide text belongs to the clipboard, so it is unlocked but not freed, and it must not be
    // used after the EmptyClipboard that follows.
    GlobalUnlock(wide);
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    CloseClipboard();
}

TEST_F(FrameworkTest, ClipboardOpensForOneThreadAtATime) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    BOOL other = TRUE;
    // The variable starts as TRUE so that a refusal shows as a change. Joining at once means the
    // other thread has finished writing before the value is read.
    std::thread([&] { other = OpenClipboard(nullptr); }).join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(CloseClipboard());
    std::thread([&] {
        other = OpenClipboard(nullptr);
        // The thread that opened the clipboard must also close it, so this happens inside the
        // lambda.
        CloseClipboard();
    }).join();
    EXPECT_TRUE(other);
    EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr) << "not open";
}

// Stands in for the world outside the process: one member collects what is sent out, the other
// holds what can be fetched.
class FakeBridge : public platform::ui::ClipboardBridge {
public:
    // A publication without text is stored as an empty string, so the length of the list still
    // counts each publication.
    void Publish(const platform::ui::SharedClipboard& content) override { published.push_back(content.text.value_or("")); }
    // An empty outside string means that nothing is offered, and the caller's list is then left
    // untouched.
    bool OutsideForms(std::vector<platform::ui::SharedForm>* forms) override {
        if (outside.empty()) return false;
        *forms = {platform::ui::SharedForm::kText};
        return true;
    }
    bool OutsideData(platform::ui::SharedForm form, std::string* bytes) override {
        if (outside.empty() || form != platform::ui::SharedForm::kText) return false;
        *bytes = outside;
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
    // Emptying the clipboard and setting the text within one open and close lead to a single
    // publication, not two.
    ASSERT_EQ(bridge->published.size(), 1u);
    EXPECT_EQ(bridge->published[0], platform::Cp936ToUtf8("复制"));

    ASSERT_TRUE(OpenClipboard(nullptr));
    CloseClipboard();
    EXPECT_EQ(bridge->published.size(), 1u) << "nothing changed, nothing published";

    // The outside text is UTF-8, while CF_TEXT is expected in code page 936. This process then
    // empties its own clipboard, so the text found afterwards can't be the one it copied earlier.
    bridge->outside = platform::Cp936ToUtf8("外部文本");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT)) << "another program's text can be pasted";
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(Read(GetClipboardData(CF_TEXT)), "外部文本");
    CloseClipboard();
    // Later tests in this process would otherwise still reach this bridge.
    platform::ui::SetClipboardBridge(nullptr);
}

// Two connections to the same X display play two programs. CTest runs these cases on their own
// under the virtual X server (X11_TESTS in platform/afx/CMakeLists.txt), where a skip fails.
class X11ClipboardBridgeTest : public ::testing::Test {
protected:
    // Both bridges are needed, since one has to read what the other offers; if either can't be
    // made, the test is skipped.
    void SetUp() override {
        copier_ = platform::ui::MakeX11ClipboardBridge();
        reader_ = platform::ui::MakeX11ClipboardBridge();
        if (!copier_ || !reader_) GTEST_SKIP() << "no X display";
    }
    // Runs even when an assertion ends a test early, so an installed bridge doesn't outlive its
    // test.
    void TearDown() override { platform::ui::SetClipboardBridge(nullptr); }

    // A PNG of `width` x `height` opaque pixels: one colour, or noise (which does not compress)
    // after a first pixel of that colour.
    static std::string Png(int width, int height, uint32_t argb, bool noisy = false) {
        platform::gfx::SurfacePtr surface = platform::gfx::NewImageSurface(width, height);
        unsigned char* data = cairo_image_surface_get_data(surface.get());
        // A row may take more bytes than its pixels need, so rows are found by stride and not by
        // width.
        const int stride = cairo_image_surface_get_stride(surface.get());
        uint32_t seed = 12345;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The fixed starting seed gives the same noise in each run.
                seed = seed * 1103515245u + 12345u;
                // Shifting right by 8 leaves 24 bits, so the alpha byte stays FF: a seed of
                // 0x12345678 gives 0xFF123456. The pixel at (0, 0) keeps the given colour, which
                // is the one Look reports.
                reinterpret_cast<uint32_t*>(data + y * stride)[x] = noisy && (x || y) ? 0xFF000000u | (seed >> 8) : argb;
            }
        // Cairo must be told that the pixels were written behind its back before the surface is
        // used again.
        cairo_surface_mark_dirty(surface.get());
        std::vector<uint8_t> png;
        EXPECT_TRUE(platform::gfx::EncodePicture(surface.get(), platform::gfx::PictureFormat::Png, 0, png));
        return std::string(png.begin(), png.end());
    }
    // Size and top-left pixel of a picture's bytes.
    static std::tuple<int, int, uint32_t> Look(const std::string& bytes) {
        platform::gfx::Picture picture;
        // Bytes that don't decode give zeros, which match no expected size, so the comparison in
        // the test fails instead of crashing.
        if (!platform::gfx::DecodePicture(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), picture))
            return {0, 0, 0};
        cairo_surface_flush(picture.Surface());
        return {picture.Width(), picture.Height(),
                *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(picture.Surface()))};
    }
    static std::tuple<int, int, uint32_t> Look(HBITMAP bitmap) {
        cairo_surface_t* surface = platform::gfx::BitmapSurface(bitmap);
        if (!surface) return {0, 0, 0};
        // Pending drawing has to reach the pixel memory before it is read directly.
        cairo_surface_flush(surface);
        return {cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
                *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface))};
    }

    std::shared_ptr<platform::ui::ClipboardBridge> copier_, reader_;
};

TEST_F(X11ClipboardBridgeTest, TextHtmlAndPictureCopiedByOneProgramAreReadByAnother) {
    using platform::ui::SharedForm;
    std::vector<SharedForm> forms;
    std::string read;
    copier_->Publish({platform::Cp936ToUtf8("复制的中文 text"), std::nullopt, {}});
    ASSERT_TRUE(reader_->OutsideForms(&forms));
    // The absent HTML and the empty picture are not offered as forms.
    EXPECT_EQ(forms, std::vector<SharedForm>{SharedForm::kText});
    ASSERT_TRUE(reader_->OutsideData(SharedForm::kText, &read));
    EXPECT_EQ(read, platform::Cp936ToUtf8("复制的中文 text"));
    EXPECT_FALSE(reader_->OutsideData(SharedForm::kPng, &read)) << "not offered";
    EXPECT_FALSE(copier_->OutsideForms(&forms)) << "its own selection is not outside";

    // A picture far beyond what one request of the core protocol carries.
    const std::string png = Png(500, 400, 0xFF2080C0, true);
    // 200,000 pixels with three noisy bytes each come to about 600,000 bytes, above the 524,288
    // demanded here. A plain colour would compress far below that, and the large transfer would go
    // untested.
    ASSERT_GT(png.size(), 512u * 1024);
    const std::string html = "<meta charset=\"utf-8\"><b>" + platform::Cp936ToUtf8("粗体") + "</b>";
    copier_->Publish({"alt", html, std::vector<uint8_t>(png.begin(), png.end())});
    ASSERT_TRUE(reader_->OutsideForms(&forms));
    EXPECT_EQ(forms, (std::vector<SharedForm>{SharedForm::kText, SharedForm::kHtml, SharedForm::kPng}));
    ASSERT_TRUE(reader_->OutsideData(SharedForm::kPng, &read));
    // Compared as a boolean so that a failure doesn't print both pictures.
    EXPECT_TRUE(read == png);
    EXPECT_EQ(Look(read), std::make_tuple(500, 400, 0xFF2080C0u));
    ASSERT_TRUE(reader_->OutsideData(SharedForm::kHtml, &read));
    EXPECT_EQ(read, html);
    ASSERT_TRUE(reader_->OutsideData(SharedForm::kText, &read));
    EXPECT_EQ(read, "alt");
}

// The clipboard of this process against another program: a picture copied here (as the
// screenshot tool copies one) is read there as PNG, and a picture and HTML copied there are
// pasted here as CF_BITMAP, CF_DIB and "HTML Format".
TEST_F(X11ClipboardBridgeTest, PicturesAndHtmlCrossBetweenThisProcessAndAnother) {
    platform::testing::HeadlessDisplay display;
    // From here copier_ speaks for this process, while reader_ remains the other program.
    platform::ui::SetClipboardBridge(copier_);
    const UINT html = platform::ui::HtmlClipboardFormat();

    ASSERT_TRUE(platform::testing::CopySolidPicture(9, 4, 0xFFC03010u));
    std::vector<platform::ui::SharedForm> forms;
    std::string read;
    ASSERT_TRUE(reader_->OutsideForms(&forms));
    EXPECT_EQ(forms, std::vector<platform::ui::SharedForm>{platform::ui::SharedForm::kPng});
    ASSERT_TRUE(reader_->OutsideData(platform::ui::SharedForm::kPng, &read));
    EXPECT_EQ(Look(read), std::make_tuple(9, 4, 0xFFC03010u));

    const std::string png = Png(6, 3, 0xFF0000FF);
    // The other program now takes over the selection, so the formats asked for below come from it
    // and not from the picture copied above.
    reader_->Publish({"pic", "<img src=\"a.png\">", std::vector<uint8_t>(png.begin(), png.end())});
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_TRUE(IsClipboardFormatAvailable(html));
    EXPECT_FALSE(IsClipboardFormatAvailable(RegisterClipboardFormatA("Rich Text Format"))) << "what this process held is gone";
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(Look(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP))), std::make_tuple(6, 3, 0xFF0000FFu));
    HANDLE dib = GetClipboardData(CF_DIB);
    ASSERT_NE(dib, nullptr);
    // CF_DIB memory begins with the header. A positive height of 3 means that the rows run from
    // bottom to top.
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biWidth, 6);
    EXPECT_EQ(header->biHeight, 3);
    GlobalUnlock(dib);
    std::string fragment;
    // "HTML Format" wraps the markup in a header, so the fragment must be extracted before it
    // equals what was published.
    EXPECT_TRUE(platform::ui::ExtractHtmlClipboardFragment(platform::ui::ReadClipboardText(html), fragment));
    EXPECT_EQ(fragment, "<img src=\"a.png\">");
    EXPECT_EQ(platform::ui::ReadClipboardText(CF_TEXT), "pic");
    CloseClipboard();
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
    // FALSE is success here: the single lock is released and the count reaches zero.
    EXPECT_FALSE(GlobalUnlock(mem));
    // The handle survives the resize, but the block may move, so the address in p must not be used
    // any more.
    EXPECT_EQ(GlobalReAlloc(mem, 64, GMEM_MOVEABLE), mem);
    EXPECT_EQ(GlobalSize(mem), 64u);
    // GlobalFree answers null on success and hands the handle back on failure.
    EXPECT_EQ(GlobalFree(mem), nullptr);
    EXPECT_EQ(GlobalFree(mem), mem) << "a freed handle is refused";
    EXPECT_EQ(GlobalLock(mem), nullptr);
    EXPECT_EQ(GlobalSize(mem), 0u);
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 4);
    // For fixed memory the handle is itself the address.
    EXPECT_EQ(GlobalLock(fixed), static_cast<void*>(fixed));
    GlobalFree(fixed);
}

}  // namespace
