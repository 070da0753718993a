// Pictures and HTML on the clipboard: CF_BITMAP and CF_DIB made from each other, and what the
// display's bridge carries to and from other programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <span>
#include <tuple>

#include "platform/base/codepage.h"
#include "platform/gfx/gdi.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/gfx/surface.h"
#include "platform/testing/dib.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/clipboard.h"

namespace {

using platform::ui::SharedClipboard;
using platform::ui::SharedForm;

// Plays the display's side of the clipboard. What the process publishes is kept in order, and what
// another program would offer is set by the test through `outside`, `offered` and `data`. Offering
// a form and having its bytes are separate, so a test can offer one that then cannot be read.
class RecordingBridge : public platform::ui::ClipboardBridge {
public:
    void Publish(const SharedClipboard& content) override { published.push_back(content); }
    bool OutsideForms(std::vector<SharedForm>* forms) override {
        // Without an outside owner the caller's list is left untouched.
        if (!outside) return false;
        *forms = offered;
        return true;
    }
    bool OutsideData(SharedForm form, std::string* bytes) override {
        // Counted before the lookup, so a read that fails counts too.
        ++reads;
        auto it = data.find(form);
        if (it == data.end()) return false;
        *bytes = it->second;
        return true;
    }
    std::vector<SharedClipboard> published;
    bool outside = false;  // another program owns the display's clipboard
    std::vector<SharedForm> offered;
    std::map<SharedForm, std::string> data;
    int reads = 0;
};

// A bitmap of one colour. Rows of 32-bit pixels need no padding, so width * height values fill it
// in one run; if no pixels were handed out, nothing is filled.
HBITMAP Picture(int width, int height, uint32_t argb) {
    uint32_t* bits = nullptr;
    HBITMAP bitmap = platform::testing::NewDib32(nullptr, width, height, &bits);
    if (bits) std::fill(bits, bits + width * height, argb);
    return bitmap;
}

// Size and top-left pixel.
std::tuple<int, int, uint32_t> Look(cairo_surface_t* surface) {
    // All zeros stand for "no picture" in these helpers, so a failed step shows up as a mismatch
    // in the comparison instead of a crash.
    if (!surface) return {0, 0, 0};
    // Cairo may still hold drawing back; the flush is needed before the pixel memory is read
    // directly. The first four bytes are read as one 32-bit pixel, alpha in the top byte.
    cairo_surface_flush(surface);
    return {cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
            *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface))};
}
std::tuple<int, int, uint32_t> Look(HANDLE bitmap) {
    return Look(platform::gfx::BitmapSurface(static_cast<HBITMAP>(bitmap)));
}
// Decodes the bytes and looks at the result while the local picture is still alive.
std::tuple<int, int, uint32_t> LookPng(const std::vector<uint8_t>& bytes) {
    platform::gfx::Picture picture;
    if (!platform::gfx::DecodePicture(bytes, picture)) return {0, 0, 0};
    return Look(picture.Surface());
}
// Reads width, height and bit count under the lock. The height keeps its sign: positive means the
// rows are stored bottom-up.
std::tuple<int, int, int> DibHeader(HANDLE dib) {
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    if (!header) return {0, 0, 0};
    std::tuple<int, int, int> seen{header->biWidth, header->biHeight, header->biBitCount};
    GlobalUnlock(dib);
    return seen;
}

// The bridge is shared, so the test reads and changes the same object the clipboard talks to. It
// is set in SetUp, after the display member has been built.
class ClipboardPictureTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ui::SetClipboardBridge(bridge_); }
    platform::testing::HeadlessDisplay display_;
    std::shared_ptr<RecordingBridge> bridge_ = std::make_shared<RecordingBridge>();
    const UINT html_ = platform::ui::HtmlClipboardFormat();
};

TEST_F(ClipboardPictureTest, APictureTextAndHtmlCopiedTogetherArePublishedTogether) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    ASSERT_TRUE(SetClipboardData(CF_BITMAP, Picture(7, 5, 0xFFC03010)));
    ASSERT_TRUE(platform::ui::PutClipboardText(CF_TEXT, "图"));
    ASSERT_TRUE(platform::ui::PutClipboardText(html_, platform::ui::BuildHtmlClipboardText("<b>x</b>")));
    CloseClipboard();
    // Three formats were put, yet there is one entry: publishing happens when the clipboard is
    // closed, not at each put.
    ASSERT_EQ(bridge_->published.size(), 1u);
    const SharedClipboard& all = bridge_->published[0];
    EXPECT_EQ(LookPng(all.png), std::make_tuple(7, 5, 0xFFC03010u));
    // Put in code page 936, the text is published as UTF-8.
    EXPECT_EQ(all.text, platform::Cp936ToUtf8("图"));
    ASSERT_TRUE(all.html);
    EXPECT_NE(all.html->find("<b>x</b>"), std::string::npos);
    EXPECT_EQ(all.html->find("StartFragment"), std::string::npos) << "HTML, not the clipboard's header";

    // Opening and closing without a change publishes nothing again.
    ASSERT_TRUE(OpenClipboard(nullptr));
    CloseClipboard();
    EXPECT_EQ(bridge_->published.size(), 1u);

    // A picture given as CF_DIB alone goes out as PNG too.
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE dib = GetClipboardData(CF_DIB);
    ASSERT_NE(dib, nullptr);
    // The handle still belongs to the clipboard, and EmptyClipboard frees it. The bytes are copied
    // first, and the copy is what gets handed back.
    HGLOBAL copy = platform::GlobalAllocBytes(GlobalLock(dib), GlobalSize(dib));
    GlobalUnlock(dib);
    EmptyClipboard();
    ASSERT_TRUE(SetClipboardData(CF_DIB, copy));
    CloseClipboard();
    ASSERT_EQ(bridge_->published.size(), 2u);
    EXPECT_EQ(LookPng(bridge_->published[1].png), std::make_tuple(7, 5, 0xFFC03010u));
    // Emptying dropped the text of the first round, so the second entry carries the picture
    // without it.
    EXPECT_FALSE(bridge_->published[1].text);
}

TEST_F(ClipboardPictureTest, CfBitmapAndCfDibAreMadeFromEachOther) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    ASSERT_TRUE(SetClipboardData(CF_BITMAP, Picture(7, 5, 0xFF102030)));
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));

    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE dib = GetClipboardData(CF_DIB);
    // No CF_DIB was put here: this one is made from the bitmap. With every pixel's alpha at 0xFF
    // it needs no alpha channel, hence 24 bits.
    EXPECT_EQ(DibHeader(dib), std::make_tuple(7, 5, 24)) << "bottom-up rows, opaque pixels";
    HGLOBAL copy = platform::GlobalAllocBytes(GlobalLock(dib), GlobalSize(dib));
    GlobalUnlock(dib);
    EmptyClipboard();
    ASSERT_TRUE(SetClipboardData(CF_DIB, copy));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    // Back from 24 bits, which hold no alpha, the pixel is opaque again: 0xFF102030.
    EXPECT_EQ(Look(GetClipboardData(CF_BITMAP)), std::make_tuple(7, 5, 0xFF102030u));
    // A new picture replaces the bitmap made from the old one.
    ASSERT_TRUE(SetClipboardData(CF_BITMAP, Picture(2, 3, 0xFFFFFFFF)));
    // The 7 by 5 CF_DIB was put explicitly, so the new 2 by 3 bitmap does not cause it to be made
    // afresh.
    EXPECT_EQ(DibHeader(GetClipboardData(CF_DIB)), std::make_tuple(7, 5, 24)) << "CF_DIB was put, not made";
    CloseClipboard();
}

TEST_F(ClipboardPictureTest, AnotherProgramsPictureHtmlAndTextAreReadWhenFirstAskedFor) {
    platform::gfx::SurfacePtr blue = platform::gfx::NewImageSurface(6, 3);
    cairo_t* cr = cairo_create(blue.get());
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::vector<uint8_t> png;
    ASSERT_TRUE(platform::gfx::EncodePicture(blue.get(), platform::gfx::PictureFormat::Png, 0, png));

    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // A format of the process's own, put first so that the test can see it disappear once another
    // program owns the clipboard.
    ASSERT_TRUE(platform::ui::PutClipboardText(RegisterClipboardFormatA("Rich Text Format"), "{\\rtf1 mine}"));
    CloseClipboard();

    // From here on the bridge reports another owner; the clipboard is not told and has to find out
    // by asking.
    bridge_->outside = true;
    bridge_->offered = {SharedForm::kText, SharedForm::kHtml, SharedForm::kPng};
    bridge_->data[SharedForm::kPng] = std::string(png.begin(), png.end());
    bridge_->data[SharedForm::kText] = platform::Cp936ToUtf8("外部");
    // Some programs give their HTML as UTF-16.
    const std::u16string wide = u"\xFEFF<i>斜体</i>";
    // Two bytes for each UTF-16 unit, starting with the byte order mark U+FEFF, which tells this
    // apart from UTF-8.
    bridge_->data[SharedForm::kHtml] = std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);

    // Three offered forms answer for five formats: the PNG for CF_BITMAP and CF_DIB, the text for
    // CF_TEXT and CF_UNICODETEXT, the HTML for its own.
    for (UINT format : {UINT(CF_BITMAP), UINT(CF_DIB), html_, UINT(CF_TEXT), UINT(CF_UNICODETEXT)})
        EXPECT_TRUE(IsClipboardFormatAvailable(format)) << format;
    EXPECT_FALSE(IsClipboardFormatAvailable(RegisterClipboardFormatA("Rich Text Format"))) << "replaced by theirs";
    EXPECT_EQ(bridge_->reads, 0) << "asking what is there reads nothing";

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(bridge_->reads, 0);
    EXPECT_EQ(Look(GetClipboardData(CF_BITMAP)), std::make_tuple(6, 3, 0xFF0000FFu));
    // Made from the PNG already read for CF_BITMAP, so the count of reads stays at 1.
    EXPECT_EQ(DibHeader(GetClipboardData(CF_DIB)), std::make_tuple(6, 3, 24));
    EXPECT_EQ(bridge_->reads, 1) << "the picture was read once";
    std::string fragment;
    // The UTF-16 bytes arrive as a regular HTML clipboard text, from which the fragment comes out
    // as UTF-8 without the byte order mark.
    EXPECT_TRUE(platform::ui::ExtractHtmlClipboardFragment(platform::ui::ReadClipboardText(html_), fragment));
    EXPECT_EQ(fragment, platform::Cp936ToUtf8("<i>斜体</i>"));
    HANDLE text16 = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(text16, nullptr);
    EXPECT_EQ(platform::GlobalReadText16(text16), u"外部");
    CloseClipboard();

    // A form the program offers but then does not give is not there.
    bridge_->data.erase(SharedForm::kPng);
    // Opening again matters: the picture read during the previous opening must not answer now.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
    // `offered` still lists the PNG, but the failed read takes away both formats that depend on
    // it.
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    CloseClipboard();
}

}  // namespace
