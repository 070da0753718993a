/*
 * Grows a cached memory DC and its bitmap on demand, so repeated paints of the same or a smaller
 * size create no new GDI objects.
 */
#include "veneer/part_picture.h"

namespace veneer {

bool EnsurePartPicture(CDC& dc, CDC& mem, CBitmap& bitmap, HBITMAP& old, int width, int height,
                       int* pictureHeight) {
    BITMAP kept{};
    const bool reuse = mem.m_hDC && old && bitmap.m_hObject && bitmap.GetBitmap(&kept) && kept.bmWidth >= width &&
                       kept.bmHeight >= height;
    if (!reuse) {
        // GDI will not delete a bitmap still selected into a DC, so the earlier one goes back
        // first.
        if (mem.m_hDC && old) ::SelectObject(mem.m_hDC, old);
        old = nullptr;
        bitmap.DeleteObject();
        mem.DeleteDC();
        if (!mem.CreateCompatibleDC(&dc) || !bitmap.CreateCompatibleBitmap(&dc, width, height)) return false;
        old = static_cast<HBITMAP>(::SelectObject(mem.m_hDC, bitmap.m_hObject));
        bitmap.GetBitmap(&kept);
    }
    if (pictureHeight) *pictureHeight = kept.bmHeight;
    return true;
}

}  // namespace veneer
