/*
 * Keeps lists of equally sized bitmaps, copied out of wider strips and drawn by index. A handle is
 * a plain pointer to the list, so creation enters it in a shared, mutex-guarded set, destruction
 * takes it out, and the other calls look it up there before following it. Both ways of adding
 * pictures run through one routine that cuts the strip; the mask colour stored with each picture
 * later decides how it is drawn.
 */
#include "platform/controls/imagelist.h"

#include <memory>
#include <mutex>
#include <set>
#include <vector>

struct _IMAGELIST {
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
    struct Image {
        HBITMAP bitmap;
        COLORREF maskColor;
    };
    std::vector<Image> images;
    // The list owns its bitmaps, so deleting the list frees the GDI copies too.
    ~_IMAGELIST() {
        for (const Image& i : images) DeleteObject(i.bitmap);
    }
};

namespace {

// Lists alive, so that a stale or foreign handle is refused instead of followed.
std::mutex& LiveMutex() {
    static std::mutex m;
    return m;
}
std::set<HIMAGELIST>& Live() {
    static std::set<HIMAGELIST> live;
    return live;
}
bool IsLive(HIMAGELIST list) {
    std::lock_guard<std::mutex> lock(LiveMutex());
    return list && Live().count(list) != 0;
}

// Cuts the strip from left to right into pieces cx wide and returns the index of the first one
// added. A strip 50 pixels wide with cx 16 gives three images, at x 0, 16 and 32; the last 2
// pixels are ignored.
int AddImages(HIMAGELIST list, HBITMAP image, COLORREF maskColor) {
    if (!IsLive(list) || !image) return -1;
    BITMAP info{};
    if (!GetObjectA(image, sizeof(info), &info) || info.bmWidth < list->cx || info.bmHeight <= 0) return -1;
    HDC src = CreateCompatibleDC(nullptr);
    HDC dst = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSrc = SelectObject(src, image);
    const int first = static_cast<int>(list->images.size());
    for (int x = 0; x + list->cx <= info.bmWidth; x += list->cx) {
        // Made compatible with src while the strip is selected there, so the copy takes the
        // strip's colour format; a fresh memory DC would give a monochrome bitmap.
        HBITMAP copy = CreateCompatibleBitmap(src, list->cx, list->cy);
        if (!copy) break;
        HGDIOBJ oldDst = SelectObject(dst, copy);
        BitBlt(dst, 0, 0, list->cx, list->cy, src, x, 0, SRCCOPY);
        SelectObject(dst, oldDst);
        list->images.push_back({copy, maskColor});
    }
    SelectObject(src, oldSrc);
    DeleteDC(src);
    DeleteDC(dst);
    // If not even one copy could be made the list has not grown, and the answer is -1.
    return static_cast<int>(list->images.size()) > first ? first : -1;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int /*grow*/) {
    if (cx <= 0 || cy <= 0) return nullptr;
    auto list = std::make_unique<_IMAGELIST>();
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    list->images.reserve(initial > 0 ? static_cast<size_t>(initial) : 0);
    std::lock_guard<std::mutex> lock(LiveMutex());
    return *Live().insert(list.release()).first;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    {
        std::lock_guard<std::mutex> lock(LiveMutex());
        // Erasing the handle first means a second destroy of the same handle finds nothing and
        // returns FALSE instead of deleting twice.
        if (!list || !Live().erase(list)) return FALSE;
    }
    std::unique_ptr<_IMAGELIST> owned(list);
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP /*mask*/) { return AddImages(list, image, CLR_NONE); }

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColor) {
    return AddImages(list, image, maskColor);
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
    if (!IsLive(list)) return FALSE;
    if (index == -1) {
        for (const auto& i : list->images) DeleteObject(i.bitmap);
        list->images.clear();
        return TRUE;
    }
    if (index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
    // Later images move down by one, so indexes above the removed one change.
    DeleteObject(list->images[index].bitmap);
    list->images.erase(list->images.begin() + index);
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) { return IsLive(list) ? static_cast<int>(list->images.size()) : 0; }

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    if (!IsLive(list) || !cx || !cy) return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT /*style*/) {
    if (!IsLive(list) || index < 0 || index >= static_cast<int>(list->images.size()) || !dc) return FALSE;
    const auto& image = list->images[index];
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, image.bitmap);
    BOOL ok;
    // CLR_NONE marks a picture added without a mask colour, which is copied whole.
    if (image.maskColor != CLR_NONE)
        ok = TransparentBlt(dc, x, y, list->cx, list->cy, src, 0, 0, list->cx, list->cy, image.maskColor);
    else
        ok = BitBlt(dc, x, y, list->cx, list->cy, src, 0, 0, SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
    return ok;
}
