// Update regions, WM_PAINT, window DCs and presenting top-level windows' pixels.
#include "platform/ui/paint.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/clock.h"
#include "platform/base/geometry.h"
#include "platform/base/thread.h"
#include "platform/base/trace.h"
#include "platform/gfx/surface.h"
#include "platform/ui/backend.h"
#include "platform/ui/caret.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/input_internal.h"
#include "platform/ui/message.h"
#include "platform/ui/paint_internal.h"
#include "platform/ui/window_table_internal.h"
#include "platform/ui/winpos.h"

using namespace platform::ui::detail;

namespace {

// A clip that lets nothing through (an empty list would mean the whole surface).
const std::vector<RECT> kNothing{RECT{-100000, -100000, -99999, -99999}};

// A window with nothing to draw on gets kNothing, since passing on the empty list would open the
// whole surface to it.
std::vector<RECT> ClipRects(const Region& r) { return r.Empty() ? kNothing : r.Rects(); }

using DcInfo = UiState::Paint::DcInfo;

// Messages handled on this thread, counted by NoteDispatch. PresentIdle compares the two counters,
// so it looks through the open DCs only when something ran since its last look.
thread_local uint64_t t_dispatched = 0;
thread_local uint64_t t_dispatchedAtIdle = 0;

// A window may be invalidated from a thread other than its own; waking the owner's queue makes it
// look for the new WM_PAINT.
void WakeOwner(const Window& w) {
    if (auto q = platform::ThreadQueueOf(w.threadId)) q->Wake();
}

// `areaInTop` is in the top-level window's coordinates and is cut to the size in use, not to the
// image, which may be larger. Before EnsurePixels has made pixels there is nothing to mark.
void MarkDirty(HWND top, const Region& areaInTop) {
    auto t = Find(top);
    if (!t || !t->pixels) return;
    Region r = areaInTop;
    r.Intersect(RECT{0, 0, t->pixels->width, t->pixels->height});
    t->pixels->dirty.Add(r);
}

// A Layered::kUpdate window gets no WM_PAINT even if it has an update area.
bool NeedsPaint(const Window& w) {
    return !w.update.Empty() && w.layered != Layered::kUpdate && Shown(w);
}

// Where a window comes in the order windows are painted: top-level windows in z-order, then
// parents before children, lower siblings before higher ones. Compared as sequences, a parent
// (a prefix) comes before its children. `places` keeps each parent's children's places across
// calls, for a parent of a thousand children.
using SiblingPlaces = std::unordered_map<HWND, std::unordered_map<HWND, size_t>>;
// The key is gathered from the window up to its root and then reversed. For children {a, b, c},
// front first, the places are 3, 2, 1, so c paints before a. With the root at z-order index 2, the
// key of a is {2, 3}.
std::vector<size_t> PaintOrder(HWND hwnd, SiblingPlaces* places = nullptr) {
    std::vector<size_t> key;
    HWND at = hwnd;
    for (auto w = Find(at); w && w->parent; at = w->parent, w = Find(at)) {
        auto p = Find(w->parent);
        if (!p) break;
        if (places) {
            auto& place = (*places)[w->parent];
            // An empty map means this parent has not been indexed yet. The values must equal those
            // of the search below, so that keys made either way compare alike.
            if (place.empty())
                for (size_t i = 0; i < p->children.size(); ++i) place[p->children[i]] = p->children.size() - i;
            key.push_back(place[at]);
        } else {
            const auto it = std::find(p->children.begin(), p->children.end(), at);
            key.push_back(static_cast<size_t>(p->children.end() - it));
        }
    }
    const auto& z = WindowTable().zorder;
    // A root that is not in the z-order gets the list's size as its place and so sorts after all
    // that are.
    key.push_back(static_cast<size_t>(std::find(z.begin(), z.end(), at) - z.begin()));
    std::reverse(key.begin(), key.end());
    return key;
}

// Takes out of the pending set what no longer needs a look: windows gone or without an update
// area, and hidden ones (back through NoteVisible when shown: a list's hidden rows would cost
// every fetch). True for a window that stays.
bool KeepPending(std::unordered_set<HWND>::iterator& it, std::shared_ptr<Window>* window) {
    // The iterator moves on only when the entry is erased. After true the caller must advance it
    // itself. The caller must also hold the table lock.
    auto w = Find(*it);
    if (!w || w->update.Empty() || !(w->style & WS_VISIBLE)) {
        it = PaintState().pending.erase(it);
        return false;
    }
    *window = std::move(w);
    return true;
}

// The first window in paint order that needs painting, of the top-level windows of `threadId`
// (any thread: 0), within `filter` and under `top` when given; with `any`, whichever is met
// first. Shown() of a window implies its parents are shown, so a pending window alone tells
// whether it is due.
HWND FindPaint(DWORD threadId, HWND filter, HWND top, bool any = false) {
    // Call with the table lock held. The scan also trims the pending set through KeepPending, so
    // even a mere query can shrink it.
    auto& pending = PaintState().pending;
    HWND found = nullptr;
    std::vector<size_t> foundKey;
    for (auto it = pending.begin(); it != pending.end();) {
        std::shared_ptr<Window> w;
        if (!KeepPending(it, &w)) continue;
        // Advanced here, before the checks, so that each `continue` below goes on to the next
        // entry.
        const HWND h = *it++;
        if (!NeedsPaint(*w)) continue;
        const HWND owner = TopLevelOf(h);
        if (top && owner != top) continue;
        if (threadId) {
            auto t = Find(owner);
            if (!t || t->threadId != threadId) continue;
        }
        // Only windows under a top-level window on screen paint (not the desktop's).
        const auto& z = WindowTable().zorder;
        if (std::find(z.begin(), z.end(), owner) == z.end()) continue;
        if (filter && h != filter && !IsDescendant(h, filter)) continue;
        // A caller that only asks whether something is due needs no order, so no key is built.
        if (any) return h;
        if (!found) {
            found = h;
            continue;
        }
        // Keys cost a walk up the tree, so none is built until a second candidate turns up. A key
        // always holds at least the root's place, so an empty one means not built yet.
        if (foundKey.empty()) foundKey = PaintOrder(found);
        std::vector<size_t> key = PaintOrder(h);
        if (key < foundKey) {
            found = h;
            foundKey = std::move(key);
        }
    }
    return found;
}

// The windows of `root`'s tree (itself included) that need painting, but for `skip`, in paint
// order.
std::vector<HWND> DuePaints(HWND root, const std::unordered_set<HWND>& skip) {
    // Builds each key once and sorts, where repeated FindPaint calls would scan the set again for
    // each window. The caller holds the table lock.
    auto& pending = PaintState().pending;
    std::vector<std::pair<std::vector<size_t>, HWND>> due;
    SiblingPlaces places;
    for (auto it = pending.begin(); it != pending.end();) {
        std::shared_ptr<Window> w;
        if (!KeepPending(it, &w)) continue;
        const HWND h = *it++;
        if (skip.count(h) || !NeedsPaint(*w) || (h != root && !IsDescendant(h, root))) continue;
        due.emplace_back(PaintOrder(h, &places), h);
    }
    std::sort(due.begin(), due.end());
    std::vector<HWND> order;
    for (auto& [key, h] : due) order.push_back(h);
    return order;
}

// Looks at windows of any thread. Presenting is held back while this is true, so a half-painted
// tree does not reach the screen. Needs the table lock.
bool TreeNeedsPaint(HWND top) { return FindPaint(0, nullptr, top, true) != nullptr; }

// The set may name windows that no longer need painting, since KeepPending sorts them out. A
// window with an update area that is missing here would not be found, so code that adds to
// `update` must call this too.
void NotePending(HWND hwnd) { PaintState().pending.insert(hwnd); }

// A null `area` validates everything. The erase request outlives a partial validation and goes
// once no update area is left. The pending entry stays until the next scan drops it.
void Validate(Window& w, const Region* area) {
    if (area) {
        w.update.Subtract(*area);
    } else {
        w.update.Clear();
    }
    if (w.update.Empty()) w.erase = false;
}

// Runs when Fetch finds no paint due for the thread. What to show is chosen under the lock, and
// the backend is called after it is released.
void PresentIdle(DWORD threadId) {
    std::vector<HWND> tops;
    bool overlay = false;
    cairo_surface_t* overlayImage = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        // Drawing through DCs kept open shows once the messages that drew have been handled.
        if (t_dispatched != t_dispatchedAtIdle) {
            t_dispatchedAtIdle = t_dispatched;
            for (auto& [dc, info] : PaintState().dcs) {
                if (info.threadId != threadId) continue;
                // Kept open but not drawn through: nothing new to show.
                const uint64_t uses = platform::gfx::DCUseCount(dc);
                // `uses` holds the count at the last look, so a DC that nobody drew through since
                // then does not cause another present.
                if (uses == info.uses) continue;
                info.uses = uses;
                // `top` is null for DCs from BeginPaint, whose area was marked when they were
                // made, and for DCs whose window is gone.
                if (info.top) MarkDirty(info.top, info.area);
                // A DC without a window is a screen DC, which draws on the overlay image.
                if (!info.hwnd) PaintState().overlay.dirty = true;
            }
        }
        for (HWND h : WindowTable().zorder) {
            auto w = Find(h);
            // A window whose tree still has paint due is passed over; its dirty area stays for a
            // later pass.
            if (w && w->threadId == threadId && w->pixels && !w->pixels->dirty.Empty() && !TreeNeedsPaint(h))
                tops.push_back(h);
        }
        if (PaintState().overlay.dirty && PaintState().overlay.image) {
            PaintState().overlay.dirty = false;
            overlay = true;
            // Our own reference keeps the image alive after the lock is released, as GetDCEx may
            // replace it when the screen size changes.
            overlayImage = cairo_surface_reference(PaintState().overlay.image);
        }
    }
    // The list may be out of date by now; PresentNow looks each window up and checks it again.
    for (HWND h : tops) PresentNow(h);
    if (overlay) {
        RECT all{0, 0, cairo_image_surface_get_width(overlayImage), cairo_image_surface_get_height(overlayImage)};
        platform::ui::CurrentBackend().PresentDesktopOverlay(overlayImage, all);
        cairo_surface_destroy(overlayImage);
    }
}

class PaintSource : public platform::MessageSource {
public:
    bool Fetch(platform::ThreadQueue& queue, MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, bool) override {
        // A range of 0 to 0 means no filter. When WM_PAINT lies outside the range, nothing is
        // presented either.
        if ((minMsg || maxMsg) && (WM_PAINT < minMsg || WM_PAINT > maxMsg)) return false;
        HWND found = nullptr;
        {
            std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
            found = FindPaint(queue.ThreadId(), filter, nullptr);
        }
        // No paint is due for this thread and filter, so this is the moment to show what has been
        // drawn.
        if (!found) {
            PresentIdle(queue.ThreadId());
            return false;
        }
        *msg = MSG{found, WM_PAINT, 0, 0, GetTickCount(), LastMessagePoint()};
        // The update area is left as it is, so the same WM_PAINT comes back on each fetch until
        // BeginPaint, a validation or AfterPaintMessage clears it.
        return true;
    }
};

struct SourceInstaller {
    SourceInstaller() {
        // Static, because its address is handed over and must stay valid after this constructor
        // returns.
        static PaintSource source;
        platform::AddMessageSource(&source);
    }
} g_installer;

// The view of a top-level window's pixels handed to a backend: its size, sharing the image.
cairo_surface_t* View(const std::shared_ptr<Pixels>& px) {
    // Cairo must finish its pending drawing before the pixel memory is used directly. The view
    // copies nothing: it has the window's size but keeps the stride of the larger image.
    cairo_surface_flush(px->image);
    cairo_surface_t* view = cairo_image_surface_create_for_data(
        cairo_image_surface_get_data(px->image), CAIRO_FORMAT_ARGB32, std::max(1, px->width),
        std::max(1, px->height), cairo_image_surface_get_stride(px->image));
    static cairo_user_data_key_t key;
    // The view holds a reference to the image whose memory it uses, and drops it when the view is
    // destroyed. EnsurePixels may therefore replace the window's pixels while a backend still
    // reads the old ones.
    cairo_surface_set_user_data(view, &key, cairo_surface_reference(px->image),
                                [](void* p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); });
    return view;
}

// A copy where the colour key is transparent (LWA_COLORKEY).
cairo_surface_t* KeyedCopy(cairo_surface_t* view, COLORREF key) {
    int w = cairo_image_surface_get_width(view), h = cairo_image_surface_get_height(view);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // A COLORREF keeps red in the low byte, while the pixels keep blue there, so the channels are
    // reordered: RGB(255, 0, 128) is 0x008000FF as a COLORREF and 0xFFFF0080 here.
    const uint32_t match = 0xFF000000u | (GetRValue(key) << 16) | (GetGValue(key) << 8) | GetBValue(key);
    for (int y = 0; y < h; ++y) {
        auto* src = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(view) +
                                                      y * cairo_image_surface_get_stride(view));
        auto* dst = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(out) + y * cairo_image_surface_get_stride(out));
        // Alpha is ignored in the comparison. A match becomes fully transparent and the rest fully
        // opaque, so the result is valid premultiplied ARGB.
        for (int x = 0; x < w; ++x) dst[x] = (src[x] | 0xFF000000u) == match ? 0 : (src[x] | 0xFF000000u);
    }
    cairo_surface_mark_dirty(out);
    return out;
}

}  // namespace

namespace platform::ui::detail {

void NoteDispatch() { ++t_dispatched; }

// KeepPending drops hidden windows from the pending set but leaves their update area. Without this
// call a window shown again would keep that area and get no WM_PAINT for it.
void NoteVisible(const Window& w) {
    if (!w.update.Empty()) NotePending(w.hwnd);
}

// The image is at least as large as the screen and is not shrunk, so most resizing only changes
// width and height. On a 1920x1080 screen an 800x600 window gets a 1920x1080 image with 800x600 in
// use.
void EnsurePixels(Window& top) {
    const int w = std::max(1, Width(top.rect)), h = std::max(1, Height(top.rect));
    auto& px = top.pixels;
    if (px && cairo_image_surface_get_width(px->image) >= w && cairo_image_surface_get_height(px->image) >= h) {
        if (px->width != w || px->height != h) {
            // Pixels that come into the window again start clear.
            if (w > px->width || h > px->height) {
                cairo_t* cr = cairo_create(px->image);
                cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
                // The image may still hold old pixels beyond the size in use. Growing from 800x600
                // to 1000x700 clears a strip 200 wide at x = 800 and one 100 high at y = 600; a
                // side that did not grow gives an empty strip.
                cairo_rectangle(cr, px->width, 0, w - px->width > 0 ? w - px->width : 0, h);
                cairo_rectangle(cr, 0, px->height, w, h - px->height > 0 ? h - px->height : 0);
                cairo_fill(cr);
                cairo_destroy(cr);
            }
            px->width = w;
            px->height = h;
            px->dirty.Add(RECT{0, 0, w, h});
        }
        return;
    }
    SIZE screen = platform::ui::CurrentBackend().ScreenSize();
    // A new Pixels object is made and the old one is not altered, because PresentNow and the
    // captures may hold it outside the lock.
    auto next = std::make_shared<Pixels>();
    next->image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max<int>(w, screen.cx), std::max<int>(h, screen.cy));
    next->width = w;
    next->height = h;
    if (px) {
        cairo_t* cr = cairo_create(next->image);
        cairo_set_source_surface(cr, px->image, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        // Only the part common to both sizes is copied. The rest stays transparent, as cairo
        // creates image surfaces cleared.
        cairo_rectangle(cr, 0, 0, std::min(w, px->width), std::min(h, px->height));
        cairo_fill(cr);
        cairo_destroy(cr);
    }
    next->dirty.Add(RECT{0, 0, w, h});
    px = next;
}

// `client` is in the window's own coordinates, and null means all of it. The function calls itself
// for children with the lock held, which works because the mutex is recursive.
void InvalidateTree(HWND hwnd, const Region* client, bool erase, bool allChildren) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto w = Find(hwnd);
    if (!w || w->layered == Layered::kUpdate) return;
    RECT rc{0, 0, Width(w->rect), Height(w->rect)};
    Region area = client ? *client : Region(rc);
    area.Intersect(rc);
    // Children that the area does not touch end here, which also stops the descent into their
    // subtrees.
    if (area.Empty()) return;
    w->update.Add(area);
    NotePending(hwnd);
    // An erase request adds up: a later invalidation without erase does not cancel it.
    w->erase = w->erase || erase;
    WakeOwner(*w);
    if (!allChildren && (w->style & WS_CLIPCHILDREN)) return;
    // A parent that does not clip its children paints over them: they paint again after it.
    for (HWND c : w->children) {
        auto cw = Find(c);
        if (!cw || !(cw->style & WS_VISIBLE)) continue;
        Region sub = area;
        // From the parent's coordinates to the child's. For a child at (10, 20), the area
        // (0,0)-(50,50) becomes (-10,-20)-(40,30), and the call below cuts it to (0,0)-(40,30).
        sub.Offset(-cw->rect.left, -cw->rect.top);
        InvalidateTree(c, &sub, erase, allChildren);
    }
}

void InvalidateAreaInParent(const Window& child, const RECT& rectInParent) {
    Region r(rectInParent);
    // Asks for erasing and for all children, so whatever lies in that part of the parent is
    // painted again, even if the parent clips its children.
    InvalidateTree(child.parent, &r, true, true);
}

// Copies what the backend needs under the lock, then presents without it, so a slow backend does
// not hold up other users of the table.
void PresentNow(HWND top) {
    std::shared_ptr<Pixels> px;
    RECT dirty;
    std::vector<RECT> shape;
    BYTE alpha = 255;
    bool perPixel = false;
    bool keyed = false;
    COLORREF key = 0;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        auto w = Find(top);
        // Children have no pixels of their own to present; they are drawn into those of their
        // top-level window.
        if (!w || w->parent || !w->pixels || w->pixels->dirty.Empty()) return;
        // A layered window shows only once its attributes or pixels are given.
        if ((w->exStyle & WS_EX_LAYERED) && w->layered == Layered::kNone) return;
        if (!Shown(*w)) return;  // showing again repaints everything
        px = w->pixels;
        dirty = px->dirty.Bounds();
        // Cleared in the same locked step that reads it, so an area marked during the present
        // below counts for the next one. The early returns above leave it in place.
        px->dirty.Clear();
        // An empty list means no shape at all, so a window whose shape is empty passes kNothing to
        // stay invisible.
        if (w->hasShape) shape = w->shape.empty() ? kNothing : w->shape;
        if (w->layered == Layered::kUpdate) {
            alpha = w->alpha;
            // ULW_OPAQUE overrides ULW_ALPHA, and the colour key counts only when per-pixel alpha
            // is not in use.
            perPixel = (w->layeredFlags & ULW_ALPHA) && !(w->layeredFlags & ULW_OPAQUE);
            keyed = !perPixel && (w->layeredFlags & ULW_COLORKEY);
        } else if (w->layered == Layered::kAttributes) {
            alpha = (w->layeredFlags & LWA_ALPHA) ? w->alpha : 255;
            keyed = (w->layeredFlags & LWA_COLORKEY) != 0;
        }
        key = w->colorKey;
    }
    cairo_surface_t* view = View(px);
    if (keyed) {
        cairo_surface_t* copy = KeyedCopy(view, key);
        cairo_surface_destroy(view);
        view = copy;
        // The key now lives in the copy's alpha channel, so the backend has to honour it.
        perPixel = true;
    }
    PLATFORM_TRACE(paint, "Present hwnd=%p dirty=(%d,%d)-(%d,%d) alpha=%u%s", static_cast<void*>(top), dirty.left,
                   dirty.top, dirty.right, dirty.bottom, alpha, perPixel ? " per-pixel" : "");
    platform::ui::CurrentBackend().Present(top, view, dirty, shape, alpha, perPixel);
    cairo_surface_destroy(view);
}

// When paint is still due the pixels are about to change; AfterPaintMessage or PresentIdle shows
// them once that is done.
void PresentUnlessPaintDue(HWND top) {
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        if (TreeNeedsPaint(top)) return;
    }
    PresentNow(top);
}

}  // namespace platform::ui::detail

namespace {

// DCs kept open on a window that is gone draw on nothing that is presented.
void ForgetDCs(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    for (auto& [dc, info] : PaintState().dcs) {
        // The entry stays, only its target is cleared, so ReleaseDC still finds the DC and deletes
        // it.
        if (info.hwnd == hwnd || info.top == hwnd) info.top = nullptr;
    }
}

const OnWindowEvent g_forgetDCs{WindowEvent::kDestroyed, ForgetDCs};
// A top-level window's style may have changed its layered state: what it shows goes again.
const OnWindowEvent g_restyled{WindowEvent::kStyleChanged, PresentNow};

}  // namespace

namespace platform::ui::detail {

void PaintWindowNow(HWND hwnd) {
    bool need;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        auto w = Find(hwnd);
        // Only the check is made under the lock. The window procedure then runs without it and may
        // take its time or wait for other threads.
        need = w && NeedsPaint(*w);
    }
    if (!need) return;
    SendMessageA(hwnd, WM_PAINT, 0, 0);
    AfterPaintMessage(hwnd);
}

// A procedure that handles WM_PAINT without BeginPaint would get it for ever; what it left
// is validated instead.
void AfterPaintMessage(HWND hwnd) {
    HWND top;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        auto w = Find(hwnd);
        if (!w) return;
        Validate(*w, nullptr);
        top = TopLevelOf(hwnd);
        // With three windows of a tree due, the first two calls return here and the third
        // presents, so the tree reaches the screen in one piece.
        if (TreeNeedsPaint(top)) return;
    }
    PresentNow(top);
}

}  // namespace platform::ui::detail

// Turns the update area into the DC's clip and validates the window at once. What the window
// invalidates from here on starts a new update area.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
    if (!paint) return nullptr;
    *paint = PAINTSTRUCT{};
    HDC dc;
    bool erase;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        auto w = Find(hwnd);
        if (!w || hwnd == DesktopHandle()) return nullptr;
        HWND top = TopLevelOf(hwnd);
        auto t = Find(top);
        EnsurePixels(*t);
        Region clip = w->update;
        clip.Intersect(VisibleRegion(*w, (w->style & WS_CLIPCHILDREN) != 0));
        // Read before Validate, which resets the flag together with the update area.
        erase = w->erase;
        Validate(*w, nullptr);
        POINT o = OriginInTop(*w);
        dc = platform::gfx::CreateSurfaceDC(t->pixels->image, o, ClipRects(clip));
        if (!dc) return nullptr;
        Region inTop = clip;
        // The clip is in the window's coordinates, while dirty areas are kept in those of the
        // top-level window.
        inTop.Offset(o.x, o.y);
        MarkDirty(top, inTop);
        paint->rcPaint = clip.Bounds();
        PaintState().dcs[dc] = DcInfo{hwnd, nullptr, Region(), w->threadId};  // presented with the round
    }
    paint->hdc = dc;
    paint->fErase = FALSE;
    const RECT& r = paint->rcPaint;
    PLATFORM_TRACE(paint, "BeginPaint hwnd=%p rcPaint=(%d,%d)-(%d,%d)%s", static_cast<void*>(hwnd), r.left, r.top, r.right,
                   r.bottom, erase ? " erase" : "");
    // Sent after the lock is released, because it runs the window's own code. A nonzero answer
    // means the background is done; otherwise fErase tells the caller to erase it.
    if (erase) paint->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (!paint || !paint->hdc) return FALSE;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        // The entry goes before the DC does, so PresentIdle cannot ask a deleted DC for its use
        // count. Presenting is left to AfterPaintMessage or the next idle pass.
        PaintState().dcs.erase(paint->hdc);
    }
    DeleteDC(paint->hdc);
    return TRUE;
}

namespace {

BOOL InvalidateAll(bool erase) {
    std::vector<HWND> tops;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        // A copy, as the z-order may change once the lock is released.
        tops = WindowTable().zorder;
    }
    for (HWND h : tops) InvalidateTree(h, nullptr, erase, true);
    return TRUE;
}

// A region wins over a rectangle, and with neither the whole client area is meant. The result is
// not cut to the window here; InvalidateTree does that.
Region RegionOf(HWND hwnd, const RECT* rect, HRGN region) {
    if (region) return Region(platform::gfx::RegionRects(region));
    if (rect) return Region(*rect);
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return Region(rc);
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    // Without a window, or for the desktop, every top-level window is invalidated whole and `rect`
    // is not used.
    if (!hwnd || hwnd == DesktopHandle()) return InvalidateAll(erase);
    if (!IsWindow(hwnd)) return FALSE;
    Region r = RegionOf(hwnd, rect, nullptr);
    InvalidateTree(hwnd, &r, erase != FALSE, false);
    return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
    if (!region) return InvalidateRect(hwnd, nullptr, erase);
    if (!IsWindow(hwnd)) return FALSE;
    Region r = RegionOf(hwnd, nullptr, region);
    InvalidateTree(hwnd, &r, erase != FALSE, false);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    // Validating affects this window alone; its children keep their update areas.
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto w = Find(hwnd);
    if (!w) return FALSE;
    if (rect) {
        Region r(*rect);
        Validate(*w, &r);
    } else {
        Validate(*w, nullptr);
    }
    return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN region) {
    if (!region) return ValidateRect(hwnd, nullptr);
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto w = Find(hwnd);
    if (!w) return FALSE;
    Region r(platform::gfx::RegionRects(region));
    Validate(*w, &r);
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto w = Find(hwnd);
    if (!w) return FALSE;
    // The bounding box of the update area, which can cover more than the area itself. `rect` is
    // filled even when nothing is due, with zeros.
    RECT b = w->update.Empty() ? RECT{0, 0, 0, 0} : w->update.Bounds();
    if (rect) *rect = b;
    return w->update.Empty() ? FALSE : TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL) {
    std::vector<RECT> rects;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        auto w = Find(hwnd);
        if (!w || !region) return ERROR;
        // The rectangles are copied so that the region calls below run without the lock.
        rects = w->update.Rects();
    }
    HRGN copy = platform::gfx::CreateRegionFromRects(rects);
    int kind = CombineRgn(region, copy, nullptr, RGN_COPY);
    DeleteObject(copy);
    return kind;
}

namespace {

// Moves the pixels of `area` (top-level window coordinates) by (dx, dy) within the image. The
// rectangles of one region may each be another's source, so a region of several is read whole
// before any of it is written.
void MovePixels(cairo_surface_t* image, const Region& area, int dx, int dy) {
    // `area` is the destination; each pixel comes from (x - dx, y - dy), and the caller makes sure
    // that this lies inside the image. Cairo is flushed before the direct access and told of the
    // change after it.
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    if (!data) return;
    const std::vector<RECT> rects = area.Rects();
    auto rowOf = [&](int x, int y) { return data + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * 4; };
    if (rects.size() == 1) {
        const RECT& r = rects[0];
        const size_t bytes = static_cast<size_t>(r.right - r.left) * 4;
        // Rows in the order that never reads a row already written.
        for (int i = 0; i < r.bottom - r.top; ++i) {
            // Moving rows 10 to 19 down by 5 starts with row 19, read from 14. Starting at the top
            // would overwrite row 10 before row 15 reads it.
            const int y = dy > 0 ? r.bottom - 1 - i : r.top + i;
            // With dy = 0, source and destination share a row and may overlap, which memmove
            // allows and memcpy does not.
            std::memmove(rowOf(r.left, y), rowOf(r.left - dx, y - dy), bytes);
        }
    } else {
        std::vector<std::vector<unsigned char>> saved;
        for (const RECT& r : rects) {
            const size_t bytes = static_cast<size_t>(r.right - r.left) * 4;
            std::vector<unsigned char> buf(bytes * static_cast<size_t>(r.bottom - r.top));
            for (int y = r.top; y < r.bottom; ++y)
                std::memcpy(buf.data() + bytes * static_cast<size_t>(y - r.top), rowOf(r.left - dx, y - dy), bytes);
            saved.push_back(std::move(buf));
        }
        for (size_t k = 0; k < rects.size(); ++k) {
            const RECT& r = rects[k];
            const size_t bytes = static_cast<size_t>(r.right - r.left) * 4;
            for (int y = r.top; y < r.bottom; ++y)
                std::memcpy(rowOf(r.left, y), saved[k].data() + bytes * static_cast<size_t>(y - r.top), bytes);
        }
    }
    cairo_surface_mark_dirty(image);
}

}  // namespace

// Moves the pixels that can be moved and reports the rest as exposed. Scrolling a 100 high client
// area up by 20 moves rows 20 to 99 to 0 to 79 and exposes 80 to 99.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect,
                   UINT flags) {
    if (flags & SW_SCROLLCHILDREN) PLATFORM_UNSUPPORTED_ONCE("ScrollWindowEx: SW_SCROLLCHILDREN, children stay");
    Region exposed;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        auto w = Find(hwnd);
        if (!w) return ERROR;
        RECT client{0, 0, 0, 0};
        GetClientRect(hwnd, &client);
        Region from(client);
        if (scroll) from.Intersect(*scroll);
        Region to(client);
        if (clip) to.Intersect(*clip);
        Region area = from;  // what the scroll concerns: moved into, or left uncovered
        area.Intersect(to);
        // Only pixels the window shows on its own are its own to move: where another window
        // covers the source or the destination, the destination is painted again instead.
        Region moved;
        auto top = Find(TopLevelOf(hwnd));
        if ((dx || dy) && top && top->pixels && top->pixels->image && w->layered != Layered::kUpdate &&
            top->layered != Layered::kUpdate && Shown(*w)) {
            const Region visible = VisibleRegion(*w, true);
            moved = from;
            // The source must be visible before the shift and the destination after it, hence the
            // two cuts with `visible`.
            moved.Intersect(visible);
            moved.Offset(dx, dy);
            moved.Intersect(to);
            moved.Intersect(visible);
            const POINT o = OriginInTop(*w);
            Region inTop = moved;
            inTop.Offset(o.x, o.y);
            inTop.Intersect(RECT{0, 0, top->pixels->width, top->pixels->height});
            // Taken back from the clipped version, so a part outside the pixels counts as not
            // moved and ends up in `exposed`.
            moved = inTop;
            moved.Offset(-o.x, -o.y);
            if (!inTop.Empty()) {
                MovePixels(top->pixels->image, inTop, dx, dy);
                MarkDirty(top->hwnd, inTop);
            }
        } else if (!dx && !dy) {
            // Without an offset everything is already in place, so only update areas could matter
            // and nothing is exposed. In the remaining case, with no pixels to move, `moved` stays
            // empty and the whole area is exposed.
            moved = area;
        }
        exposed = area;
        exposed.Subtract(moved);
        // What was due to be painted moves with the pixels it stands for.
        if (!w->update.Empty() && (dx || dy)) {
            // With dy = -20, an area due at rows 40 to 49 is now also due at 20 to 29, where its
            // stale pixels went. The old update area stays as it was.
            Region due = w->update;
            due.Intersect(from);
            due.Offset(dx, dy);
            due.Intersect(to);
            exposed.Add(due);
        }
    }
    // The caret's pixels moved with the rest; where they went and where it is are drawn again.
    RECT caret{};
    if (platform::ui::CaretRectOf(hwnd, &caret)) {
        RECT movedCaret = caret;
        OffsetRect(&movedCaret, dx, dy);
        Region c(caret);
        c.Add(movedCaret);
        RECT client{0, 0, 0, 0};
        GetClientRect(hwnd, &client);
        c.Intersect(client);
        // Added to the update area only; the caret is not part of the exposed region that the
        // caller gets.
        if (flags & SW_INVALIDATE) InvalidateTree(hwnd, &c, false, false);
    }
    if ((flags & SW_INVALIDATE) && !exposed.Empty()) InvalidateTree(hwnd, &exposed, (flags & SW_ERASE) != 0, false);
    if (updateRect) *updateRect = exposed.Empty() ? RECT{0, 0, 0, 0} : exposed.Bounds();
    const std::vector<RECT> rects = exposed.Empty() ? std::vector<RECT>{} : exposed.Rects();
    if (update) {
        HRGN copy = platform::gfx::CreateRegionFromRects(rects);
        CombineRgn(update, copy, nullptr, RGN_COPY);
        DeleteObject(copy);
    }
    // The kind follows from the number of rectangles: none, one or several.
    return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, SW_INVALIDATE | SW_ERASE) != ERROR;
}

namespace {

// Paints what is due in the tree, parents first, each window once: what a paint makes due
// elsewhere in the tree is painted in a further round.
void PaintTreeNow(HWND hwnd) {
    // A window is entered before it paints, so two windows that keep invalidating each other
    // cannot hold this loop. What is due again stays pending for the message loop.
    std::unordered_set<HWND> painted;
    for (;;) {
        std::vector<HWND> due;
        {
            std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
            // Only the search holds the lock. A paint may hide or destroy a window later in the
            // list, and PaintWindowNow checks for that.
            due = DuePaints(hwnd, painted);
        }
        if (due.empty()) return;
        for (HWND h : due) {
            painted.insert(h);
            PaintWindowNow(h);
        }
    }
}

}  // namespace

// The flags act in a fixed order: invalidate, validate, then paint, so one call can invalidate an
// area and have it painted before it returns.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
    if (!hwnd || hwnd == DesktopHandle()) {
        if (flags & RDW_INVALIDATE) InvalidateAll(flags & RDW_ERASE);
        return TRUE;
    }
    if (!IsWindow(hwnd)) return FALSE;
    Region r = RegionOf(hwnd, rect, region);
    if (flags & RDW_INVALIDATE) {
        // Adds to this window alone, without the descent that InvalidateTree makes into children
        // when the parent does not clip them.
        if (flags & RDW_NOCHILDREN) {
            std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
            auto w = Find(hwnd);
            RECT rc{0, 0, Width(w->rect), Height(w->rect)};
            r.Intersect(rc);
            if (w->layered != Layered::kUpdate && !r.Empty()) {
                w->update.Add(r);
                NotePending(hwnd);
                w->erase = w->erase || (flags & RDW_ERASE);
                WakeOwner(*w);
            }
        } else {
            InvalidateTree(hwnd, &r, (flags & RDW_ERASE) != 0, (flags & RDW_ALLCHILDREN) != 0);
        }
    }
    if (flags & RDW_VALIDATE) {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        if (auto w = Find(hwnd)) Validate(*w, &r);
    }
    // Both flags send a full WM_PAINT to whatever is due.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        if (flags & RDW_NOCHILDREN)
            PaintWindowNow(hwnd);
        else
            PaintTreeNow(hwnd);
    }
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    // Paints this window but not its children, unlike RedrawWindow with RDW_UPDATENOW.
    PaintWindowNow(hwnd);
    return TRUE;
}

// Makes a new DC on each call and records it in `dcs`; ReleaseDC must take it back, as that
// removes the entry and deletes the DC.
HDC GetDCEx(HWND hwnd, HRGN clipRegion, DWORD flags) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    if (!hwnd || hwnd == DesktopHandle()) {
        auto& s = PaintState().overlay;
        SIZE size = platform::ui::CurrentBackend().ScreenSize();
        // The overlay image is made on first use and again when the screen size changes, and then
        // what was drawn on it is lost.
        if (!s.image || cairo_image_surface_get_width(s.image) != size.cx ||
            cairo_image_surface_get_height(s.image) != size.cy) {
            if (s.image) cairo_surface_destroy(s.image);
            s.image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max<int>(1, size.cx), std::max<int>(1, size.cy));
        }
        // Here the empty clip list is meant: it gives the whole surface.
        HDC dc = platform::gfx::CreateSurfaceDC(s.image, POINT{0, 0}, {});
        if (dc) {
            PaintState().dcs[dc] =
                DcInfo{nullptr, nullptr, Region(), GetCurrentThreadId(), platform::gfx::DCUseCount(dc)};
        }
        return dc;
    }
    auto w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND top = TopLevelOf(hwnd);
    auto t = Find(top);
    EnsurePixels(*t);
    bool clipChildren = (flags & DCX_CLIPCHILDREN) || (w->style & WS_CLIPCHILDREN);
    Region clip = VisibleRegion(*w, clipChildren);
    // `clipRegion` counts only with one of these two flags; if both are set, intersecting wins.
    if (clipRegion && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
        Region extra(platform::gfx::RegionRects(clipRegion));
        if (flags & DCX_INTERSECTRGN)
            clip.Intersect(extra);
        else
            clip.Subtract(extra);
    }
    POINT o = OriginInTop(*w);
    HDC dc = platform::gfx::CreateSurfaceDC(t->pixels->image, o, ClipRects(clip));
    if (!dc) return nullptr;
    Region inTop = clip;
    inTop.Offset(o.x, o.y);
    MarkDirty(top, inTop);
    // The area and the use count are kept so that PresentIdle and ReleaseDC can mark the area
    // again after later drawing.
    PaintState().dcs[dc] = DcInfo{hwnd, top, inTop, w->threadId, platform::gfx::DCUseCount(dc)};
    return dc;
}

HDC GetDC(HWND hwnd) { return GetDCEx(hwnd, nullptr, DCX_CACHE); }
HDC GetWindowDC(HWND hwnd) { return GetDCEx(hwnd, nullptr, DCX_WINDOW | DCX_CACHE); }

int ReleaseDC(HWND, HDC dc) {
    bool screen = false;
    cairo_surface_t* overlay = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        auto it = PaintState().dcs.find(dc);
        // A DC that is not on record, for example one already released, is not deleted and gives
        // 0.
        if (it == PaintState().dcs.end()) return 0;
        // Getting the DC marked its area; drawn through since the last look, it goes out again.
        // A DC only got and given back (a window's DC asked for its format) shows nothing new.
        if (it->second.top && platform::gfx::DCUseCount(dc) != it->second.uses) MarkDirty(it->second.top, it->second.area);
        if (!it->second.hwnd && PaintState().overlay.image) {
            screen = true;
            // Drawing on the screen is shown at once. The reference keeps the image valid while
            // the backend reads it without the lock.
            overlay = cairo_surface_reference(PaintState().overlay.image);
        }
        PaintState().dcs.erase(it);
    }
    DeleteDC(dc);
    if (screen) {
        cairo_surface_flush(overlay);
        RECT all{0, 0, cairo_image_surface_get_width(overlay), cairo_image_surface_get_height(overlay)};
        platform::ui::CurrentBackend().PresentDesktopOverlay(overlay, all);
        cairo_surface_destroy(overlay);
    }
    return 1;
}

HWND WindowFromDC(HDC dc) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto it = PaintState().dcs.find(dc);
    if (it == PaintState().dcs.end()) return nullptr;
    // A recorded DC without a window is a screen DC, so it answers with the desktop.
    return it->second.hwnd ? it->second.hwnd : DesktopHandle();
}

namespace platform::ui {

bool CaptureWindow(HWND topLevel, std::vector<uint32_t>& argb, SIZE* size) {
    // Both results are reset first, so a failed capture leaves no old pixels or size behind.
    argb.clear();
    if (size) *size = SIZE{0, 0};
    std::shared_ptr<Pixels> px;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        auto w = Find(topLevel);
        if (!w || w->parent || !w->pixels || w->pixels->width <= 0 || w->pixels->height <= 0) return false;
        // The shared pointer keeps these pixels alive after the lock is released, even if a resize
        // gives the window new ones.
        px = w->pixels;
    }
    cairo_surface_flush(px->image);
    const unsigned char* data = cairo_image_surface_get_data(px->image);
    const int stride = cairo_image_surface_get_stride(px->image);
    argb.reserve(static_cast<size_t>(px->width) * static_cast<size_t>(px->height));
    for (int y = 0; y < px->height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        // Alpha is forced to opaque, so the capture shows the colours without any transparency.
        for (int x = 0; x < px->width; ++x) argb.push_back(row[x] | 0xFF000000u);
    }
    if (size) *size = SIZE{px->width, px->height};
    return true;
}

// Starts from the captured screen and blends each shown top-level window over it, from the bottom
// up. `argb` holds the rows of `rect` one after another.
bool CaptureComposedScreen(const RECT& rect, std::vector<uint32_t>& argb) {
    if (!CaptureScreen(rect, argb)) return false;
    // A display that blends shows the composition already; composing again would blend twice.
    if (CurrentBackend().CapturesBlendedAlpha()) return true;
    struct Layer {
        RECT rect;
        std::shared_ptr<Pixels> px;
        bool hasShape;
        std::vector<RECT> shape;
        BYTE alpha;
        bool perPixel;
    };
    std::vector<Layer> layers;  // bottom to top
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        // The z-order starts with the topmost window, so it is walked backwards to let higher
        // windows cover lower ones.
        for (auto it = WindowTable().zorder.rbegin(); it != WindowTable().zorder.rend(); ++it) {
            auto w = Find(*it);
            if (!w || w->parent || !w->pixels || !Shown(*w)) continue;
            if ((w->exStyle & WS_EX_LAYERED) && w->layered == Layered::kNone) continue;  // not shown yet
            Layer layer{w->rect, w->pixels, w->hasShape, w->shape, 255, false};
            // As presenting reads them (PresentNow); a colour key shows the window whole.
            if (w->layered == Layered::kUpdate) {
                layer.alpha = w->alpha;
                layer.perPixel = (w->layeredFlags & ULW_ALPHA) && !(w->layeredFlags & ULW_OPAQUE);
            } else if (w->layered == Layered::kAttributes && (w->layeredFlags & LWA_ALPHA)) {
                layer.alpha = w->alpha;
            }
            layers.push_back(std::move(layer));
        }
    }
    const int width = rect.right - rect.left;
    for (const Layer& layer : layers) {
        RECT area{};
        if (!IntersectRect(&area, &layer.rect, &rect)) continue;
        cairo_surface_flush(layer.px->image);
        const unsigned char* data = cairo_image_surface_get_data(layer.px->image);
        const int stride = cairo_image_surface_get_stride(layer.px->image);
        for (int y = area.top; y < area.bottom; ++y) {
            const POINT row{0, y - layer.rect.top};
            // The window's rectangle can be larger than its pixels, which follow a new size only
            // at the next EnsurePixels.
            if (row.y >= layer.px->height) break;
            const auto* pixels = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(row.y) * stride);
            for (int x = area.left; x < area.right; ++x) {
                const POINT in{x - layer.rect.left, row.y};
                if (in.x >= layer.px->width) break;
                // Shape rectangles are in window coordinates, as `in` is: screen x = 130 in a
                // window at left = 100 is column 30.
                if (layer.hasShape && std::none_of(layer.shape.begin(), layer.shape.end(),
                                                   [&](const RECT& r) { return PtInRect(&r, in) != FALSE; }))
                    continue;
                uint32_t& out = argb[static_cast<size_t>(y - rect.top) * width + (x - rect.left)];
                // Without per-pixel alpha the stored alpha is ignored and only the window's own
                // alpha counts.
                out = Over(out, layer.perPixel ? pixels[in.x] : pixels[in.x] | 0xFF000000u, layer.alpha) | 0xFF000000u;
            }
        }
    }
    return true;
}

}  // namespace platform::ui
