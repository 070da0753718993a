// The framework's drawing classes: ownership, selection through temporary wrappers.
#include <gtest/gtest.h>

#include "platform/afx/afxgdi.h"
#include "platform/testing/memory_canvas.h"

using platform::testing::MemoryCanvas;

namespace {

TEST(AfxGdi, SelectObjectReturnsThePreviousObject) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 8, 8));
    // A new memory DC already has a bitmap selected, so even the first selection has a previous
    // object to return.
    CBitmap* old = dc.SelectObject(&bitmap);
    ASSERT_NE(old, nullptr);
    EXPECT_NE(old->m_hObject, bitmap.m_hObject);
    EXPECT_EQ(dc.GetCurrentBitmap()->m_hObject, bitmap.m_hObject);
    EXPECT_EQ(CBitmap::FromHandle(bitmap), CBitmap::FromHandle(bitmap)) << "one wrapper per handle";

    CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
    CBrush brush(RGB(0, 0, 255));
    CPen* oldPen = dc.SelectObject(&pen);
    CBrush* oldBrush = dc.SelectObject(&brush);
    EXPECT_TRUE(dc.Rectangle(0, 0, 8, 8));
    // (0, 0) lies on the pen's one-pixel outline, (4, 4) in the inside the brush fills.
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(4, 4), RGB(0, 0, 255));
    // The pen, brush and bitmap are declared after dc and so destroyed before it; they are taken
    // out first because GDI does not delete an object that is still selected.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
    dc.SelectObject(old);

    BITMAP bm{};
    ASSERT_TRUE(bitmap.GetBitmap(&bm));
    EXPECT_EQ(bm.bmWidth, 8);
    // The depth is 32 bits although dc held only its initial bitmap when this one was created.
    EXPECT_EQ(bm.bmBitsPixel, 32);
}

TEST(AfxGdi, TemporaryWrappersNeverDeleteTheirHandles) {
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HDC raw = CreateCompatibleDC(nullptr);
    CBrush* temp = CBrush::FromHandle(brush);
    CDC* tempDc = CDC::FromHandle(raw);
    EXPECT_EQ(temp->m_hObject, brush);
    EXPECT_EQ(tempDc->GetSafeHdc(), raw);
    // Drops the temporary wrappers, so temp and tempDc are not used after this line; the handles
    // under them must live on.
    platform::gfx::DeleteTempGdiMaps();
    EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_EQ(GetObjectType(raw), static_cast<DWORD>(OBJ_MEMDC));
    // The raw handles still belong to the test, which deletes them itself; success also shows they
    // had not been deleted before.
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteDC(raw));
}

TEST(AfxGdi, OwnersDeleteWhatTheyHoldAndDetachHandsItOver) {
    HGDIOBJ kept;
    HDC keptDc;
    {
        CPen pen(PS_SOLID, 2, 0);
        CPen other(PS_SOLID, 1, 0);
        // After Detach the destructor of other has nothing to delete, so the pen outlives the
        // block and the test must delete it.
        kept = other.Detach();
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        // Keeps the raw value to ask about once dc is gone.
        keptDc = dc.m_hDC;
        EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));
    }
    EXPECT_EQ(GetObjectType(kept), static_cast<DWORD>(OBJ_PEN));
    // GetObjectType gives 0 for a handle that no longer names an object.
    EXPECT_EQ(GetObjectType(keptDc), 0u) << "the CDC deleted its DC";
    EXPECT_TRUE(DeleteObject(kept));
}

TEST(AfxGdi, FontsAndText) {
    CFont font;
    // 12 * 1.4 is 16.8, which the cast cuts to the 16 checked below. The two ones after the weight
    // are italic and underline.
    ASSERT_TRUE(font.CreateFont(static_cast<int>(12 * 1.4), 0, 0, 0, FW_BOLD, 1, 1, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS,
                                "宋体"));
    LOGFONTA lf{};
    ASSERT_TRUE(font.GetLogFont(&lf));
    EXPECT_EQ(lf.lfHeight, 16);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_STREQ(lf.lfFaceName, "宋体");

    CFont point;
    ASSERT_TRUE(point.CreatePointFont(90, "Tahoma"));
    ASSERT_TRUE(point.GetLogFont(&lf));
    // The size is in tenths of a point: 90 is 9 points, and at 96 dots per inch 9 * 96 / 72 = 12
    // pixels. The minus sign marks a character height rather than a cell height.
    EXPECT_EQ(lf.lfHeight, -12);

    MemoryCanvas canvas(100, 40, RGB(255, 255, 255));
    CDC* dc = CDC::FromHandle(canvas.dc());
    CFont* old = dc->SelectObject(&font);
    CSize small = dc->GetTextExtent(CString("中文"));
    EXPECT_GT(small.cx, 0);
    // The length counts bytes, not characters: four characters of two bytes each in code page 936.
    EXPECT_GT(dc->GetTextExtent("中文中文", 8).cx, small.cx);
    CRect rect(0, 0, 100, 40);
    dc->SetBkMode(TRANSPARENT);
    EXPECT_GT(dc->DrawText(CString("文字"), &rect, DT_WORDBREAK | DT_EDITCONTROL), 0);
    dc->SelectObject(old);
}

TEST(AfxGdi, FillSolidRectKeepsTheBackgroundColourItSet) {
    MemoryCanvas canvas(10, 10, RGB(0, 0, 0));
    CDC* dc = CDC::FromHandle(canvas.dc());
    // The arguments are x, y, width and height, so the fill covers 1 to 3 both ways; (2, 2) is
    // inside and (4, 4) just outside.
    dc->FillSolidRect(1, 1, 3, 3, RGB(0xF9, 0xF9, 0xF9));
    EXPECT_EQ(dc->GetPixel(2, 2), RGB(0xF9, 0xF9, 0xF9));
    EXPECT_EQ(dc->GetPixel(4, 4), RGB(0, 0, 0));
    EXPECT_EQ(dc->GetBkColor(), RGB(0xF9, 0xF9, 0xF9));
}

TEST(AfxGdi, RegionsAndClipping) {
    CRgn round;
    ASSERT_TRUE(round.CreateRoundRectRgn(0, 0, 20, 20, 16, 16));
    // Corner ellipses 16 wide and high round each corner with a radius of 8, which leaves (0, 0)
    // out.
    EXPECT_FALSE(round.PtInRegion(0, 0));
    EXPECT_TRUE(round.PtInRegion(10, 10));
    CRgn rect;
    rect.CreateRectRgn(0, 0, 20, 20);
    CRgn diff;
    // CombineRgn needs a destination region that already exists; this empty one is there to be
    // overwritten.
    diff.CreateRectRgn(0, 0, 0, 0);
    // The square less the rounded shape leaves four separate corner pieces, hence a complex
    // region.
    EXPECT_EQ(diff.CombineRgn(&rect, &round, RGN_DIFF), COMPLEXREGION);
    EXPECT_TRUE(diff.PtInRegion(0, 0));

    MemoryCanvas canvas(20, 20, RGB(0, 0, 0));
    CDC* dc = CDC::FromHandle(canvas.dc());
    EXPECT_EQ(dc->SelectClipRgn(&round), COMPLEXREGION);
    // The fill asks for the whole canvas, so only the clip can keep the corner black.
    dc->FillSolidRect(0, 0, 20, 20, RGB(255, 255, 255));
    EXPECT_EQ(dc->GetPixel(10, 10), RGB(255, 255, 255));
    // The clip comes off before the corner is read, because GDI's GetPixel fails for a point
    // outside the clipping region.
    dc->SelectClipRgn(nullptr);
    EXPECT_EQ(dc->GetPixel(0, 0), RGB(0, 0, 0));
}

}  // namespace
