/*
 * Shows a still picture or an animated GIF in a static control. Load cuts GIF data into blocks,
 * decodes each frame on its own and prepares one surface of the picture's size. Draw then paints
 * the still onto that surface or starts a thread that composes the frames there, and it does
 * nothing before a successful Load. After each composed frame the thread posts a message, and the
 * window repaints from the surface under the lock both share. Stop ends the thread; loading,
 * unloading and destroying the window go through it.
 */
#include "accessories/gifctrl/gif_ctrl.h"

#include <cairo.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/afx/window_dcs.h"
#include "platform/base/clock.h"
#include "platform/base/file_io.h"
#include "platform/base/paths.h"
#include "platform/gfx/pictures/argb_pixels.h"
#include "platform/gfx/surface.h"

namespace {

constexpr UINT kMsgFrameReady = WM_USER + 0x3A1;  // the thread composed a frame
// The signature and version take six bytes and the logical screen descriptor seven; a global
// colour table, if present, follows directly.
constexpr size_t kScreenBytes = 13;
// A picture file beyond this is not an emoticon; refused before it is read whole.
constexpr int64_t kMaxFileBytes = int64_t{64} << 20;

// GIF stores words low byte first: 0x2C, 0x01 reads as 300. There is no bounds check, so the
// caller must know that both bytes exist.
uint16_t Word(std::span<const uint8_t> d, size_t at) { return static_cast<uint16_t>(d[at] | (d[at + 1] << 8)); }

// Bit 7 says that a table is present, and the low three bits give its size: 2 << n colours of
// three bytes. Flags 0x80 mean 2 colours or 6 bytes, 0x87 mean 256 colours or 768 bytes.
size_t ColourTableBytes(uint8_t flags) { return (flags & 0x80) ? 3u * (2u << (flags & 7)) : 0; }

// Adds the sub-blocks starting at `pos` up to and including the zero length byte.
bool SkipSubBlocks(std::span<const uint8_t> d, size_t& pos) {
    for (;;) {
        if (pos >= d.size()) return false;
        size_t n = d[pos++];
        if (n == 0) return true;
        // Compared with what is left rather than by adding first; pos is at most the size here, so
        // the subtraction cannot wrap.
        if (n > d.size() - pos) return false;
        pos += n;
    }
}

enum class Block { PlainText, Control, Comment, Application, Image, Trailer, Bad };

// Recognises a block by its first byte and an extension by its label as well. Any other label is
// Bad, which makes WalkGifBlocks reject the whole data.
Block KindAt(std::span<const uint8_t> d, size_t pos) {
    if (pos >= d.size()) return Block::Bad;
    if (d[pos] == 0x2C) return Block::Image;
    if (d[pos] == 0x3B) return Block::Trailer;
    if (d[pos] != 0x21 || pos + 1 >= d.size()) return Block::Bad;
    switch (d[pos + 1]) {
        case 0x01: return Block::PlainText;
        case 0xF9: return Block::Control;
        case 0xFE: return Block::Comment;
        case 0xFF: return Block::Application;
        default: return Block::Bad;
    }
}

// The offset just past the block at `pos`; false when it is unrecognised or runs off the data.
bool BlockEnd(std::span<const uint8_t> d, size_t pos, Block kind, size_t& end) {
    // KindAt has already found a byte at pos, so the subtraction cannot wrap. On success `end` is
    // set, and the sub-block walk goes on from there.
    auto fixed = [&](size_t n) {
        if (n > d.size() - pos) return false;
        end = pos + n;
        return true;
    };
    switch (kind) {
        case Block::Trailer: return fixed(1);
        // Introducer, label, length byte, four data bytes and the terminator. The application and
        // plain text blocks below likewise count their fixed part, 2 + 1 + 11 and 2 + 1 + 12,
        // before the sub-blocks.
        case Block::Control: return fixed(8);
        case Block::Comment: return fixed(2) && SkipSubBlocks(d, end);
        case Block::Application: return fixed(14) && SkipSubBlocks(d, end);
        case Block::PlainText: return fixed(15) && SkipSubBlocks(d, end);
        case Block::Image: {
            if (!fixed(10)) return false;
            // The last of the descriptor's ten bytes holds the flags for a local colour table, in
            // the same layout as the screen's.
            size_t table = ColourTableBytes(d[pos + 9]);
            if (table + 1 > d.size() - end) return false;
            end += table + 1;  // the local colour table and the code size byte
            return SkipSubBlocks(d, end);
        }
        case Block::Bad: break;
    }
    return false;
}

// The SOURCE operator replaces what is there, including its alpha, instead of blending over it.
void FillArea(cairo_surface_t* s, COLORREF colour, int x, int y, int w, int h) {
    if (!s || w <= 0 || h <= 0) return;
    cairo_t* cr = cairo_create(s);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_destroy(cr);
}

// Copies `src` with its origin at (sx, sy) into the rectangle (x, y, w, h) of `dst`.
void CopyArea(cairo_surface_t* dst, cairo_surface_t* src, double sx, double sy, int x, int y, int w, int h,
              cairo_operator_t op) {
    // The position is that of the source's origin, not of the area to read: to copy from (10, 20)
    // of the source to the top left corner, pass -10 and -20.
    if (!dst || !src || w <= 0 || h <= 0) return;
    cairo_t* cr = cairo_create(dst);
    cairo_set_operator(cr, op);
    cairo_set_source_surface(cr, src, sx, sy);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_destroy(cr);
}

// Used when the control is given no decoder, or a null one.
class PlatformDecoder : public TGifDecoder {
public:
    bool Decode(std::span<const uint8_t> data, platform::gfx::Picture& out) override {
        return platform::gfx::DecodePicture(data, out);
    }
};

}  // namespace

// Makes one entry for each image or plain text block and reaches from its control extension, if
// any, to its end. It succeeds only when it meets the trailer; on failure `blocks` may hold the
// entries found so far, so the result must be checked first. Each recognised block is at least one
// byte long, so the loop ends.
bool WalkGifBlocks(std::span<const uint8_t> d, std::vector<tagGIF_BLOCK>& blocks) {
    blocks.clear();
    if (d.size() < kScreenBytes) return false;
    size_t pos = kScreenBytes + ColourTableBytes(d[10]);
    if (pos > d.size()) return false;
    tagGIF_BLOCK open;
    bool inBlock = false;
    for (;;) {
        Block kind = KindAt(d, pos);
        size_t end = 0;
        if (kind == Block::Bad || !BlockEnd(d, pos, kind, end)) return false;
        if (kind == Block::Trailer) return true;  // a control extension left without an image is no frame
        // A further control extension before the image does not start a new entry: the first one
        // stays in force, and the later bytes simply fall inside the range.
        if (kind == Block::Control && !inBlock) {
            open = tagGIF_BLOCK{pos, 0, pos, SIZE_MAX};
            inBlock = true;
        } else if (kind == Block::Image || kind == Block::PlainText) {
            // An image without a control extension starts its own entry; SIZE_MAX in `control`
            // tells LoadGif to keep the default delay and disposal.
            if (!inBlock) open = tagGIF_BLOCK{pos, 0, SIZE_MAX, SIZE_MAX};
            open.image = pos;
            open.plainText = kind == Block::PlainText;
            open.end = end;
            blocks.push_back(open);
            inBlock = false;
        }
        // Comments and application data are passed over here; between a control extension and its
        // image they stay part of the entry's range.
        pos = end;
    }
}

// What the control and its animation thread share. The thread holds its own reference, so a
// thread that outlives Stop's wait never touches a freed control.
struct TGifCtrl::Shared {
    mutable std::mutex lock;  // the composed picture, the frame position and the thread's state
    std::condition_variable wake;
    std::thread thread;
    int clockListener = 0;
    HWND hwnd = nullptr;
    COLORREF background = 0xFFFFFF;
    std::vector<tagGIF_FRAME> frames;  // fixed while the thread runs
    platform::gfx::SurfacePtr surface;
    platform::gfx::SurfacePtr saved;  // what disposal 3 restores
    int savedX = 0, savedY = 0;
    // Kept across Stop, so a later Draw goes on from this frame.
    size_t current = 0;
    uint64_t composed = 0;
    // Zero whenever the thread is not waiting between two frames.
    uint64_t waitDue = 0;
    bool exit = false;
    bool playing = false;
    bool done = false;  // the thread has left Animate

    // Clears away a frame once its time is over: 2 fills its area with the background, 3 puts back
    // what was under it, and other values leave it standing. The saved piece is dropped after use
    // so that it cannot be restored twice. Runs with the lock held.
    void Dispose(const tagGIF_FRAME& f) {
        if (f.disposal == 2) {
            FillArea(surface.get(), background, f.left, f.top, f.width, f.height);
        } else if (f.disposal == 3 && saved) {
            CopyArea(surface.get(), saved.get(), savedX, savedY, savedX, savedY,
                     cairo_image_surface_get_width(saved.get()), cairo_image_surface_get_height(saved.get()),
                     CAIRO_OPERATOR_SOURCE);
            saved.reset();
        }
    }

    // Holds the lock throughout except while waiting on `wake`, which is when painting and the
    // getters get their turn.
    void Animate() {
        std::unique_lock<std::mutex> g(lock);
        playing = true;
        // After a Stop the frame that was showing has not been disposed of yet. That is done
        // first, because the loop composes the same frame again.
        Dispose(frames[current]);
        while (!exit) {
            const tagGIF_FRAME& f = frames[current];
            if (f.picture) {
                if (f.disposal == 3) {
                    // The area must be saved before the frame is drawn, or disposal 3 would
                    // restore the frame itself.
                    saved = platform::gfx::NewImageSurface(f.width, f.height);
                    savedX = f.left;
                    savedY = f.top;
                    CopyArea(saved.get(), surface.get(), -f.left, -f.top, 0, 0, f.width, f.height,
                             CAIRO_OPERATOR_SOURCE);
                }
                // OVER lets earlier frames show through transparent pixels. The source offset is
                // zero because the decoded picture is read at the same coordinates as the surface,
                // so the frame already sits at its place in it.
                CopyArea(surface.get(), f.picture.get(), 0, 0, f.left, f.top, f.width, f.height, CAIRO_OPERATOR_OVER);
                ++composed;
                // Posted, not sent: a sent message would wait for the window's thread, which may
                // itself be waiting for the lock held here.
                if (hwnd) ::PostMessage(hwnd, kMsgFrameReady, 0, 0);
            }
            const uint64_t due = platform::NowMs() + FrameWaitMs(f.delay);
            waitDue = due;
            // A wake-up can also come from a changed clock or for no reason, so the time is tested
            // again each round.
            while (!exit && platform::NowMs() < due) {
                int left = platform::RealTimeoutUntil(due);
                // A negative result sets no real time limit; the thread then sleeps until the
                // clock listener or Stop notifies it.
                if (left < 0) {
                    wake.wait(g);
                } else {
                    wake.wait_for(g, std::chrono::milliseconds(left));
                }
            }
            waitDue = 0;
            if (exit) break;
            Dispose(f);
            // After the last frame the whole surface is filled with the background, so nothing of
            // the old round shows under the first frame.
            if (++current >= frames.size()) {
                current = 0;
                FillArea(surface.get(), background, 0, 0, cairo_image_surface_get_width(surface.get()),
                         cairo_image_surface_get_height(surface.get()));
            }
        }
        playing = false;
        done = true;
        // Stop waits for `done`, which is set under the same lock, so it cannot miss the change.
        wake.notify_all();
    }
};

IMPLEMENT_DYNAMIC(TGifCtrl, CStatic)

BEGIN_MESSAGE_MAP(TGifCtrl, CStatic)
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_MESSAGE(kMsgFrameReady, OnFrameReady)
END_MESSAGE_MAP()

TGifCtrl::TGifCtrl() : TGifCtrl(std::make_shared<PlatformDecoder>()) {}

TGifCtrl::TGifCtrl(std::shared_ptr<TGifDecoder> decoder)
    : m_pDecoder(decoder ? std::move(decoder) : std::make_shared<PlatformDecoder>()),
      m_pShared(std::make_shared<Shared>()) {}

TGifCtrl::~TGifCtrl() { UnLoad(); }

BOOL TGifCtrl::Load(const char* path) {
    // A null path or an unreadable file returns before UnLoad, so the picture loaded earlier
    // stays.
    if (!path) return FALSE;
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(platform::ToNativePath(path), bytes, kMaxFileBytes)) return FALSE;
    return Load(bytes.data(), bytes.size());
}

BOOL TGifCtrl::Load(const void* data, size_t size) {
    // Whatever was loaded is dropped first, even when the new data then turns out to be unusable.
    UnLoad();
    if (!data || size == 0) return FALSE;
    std::span<const uint8_t> d(static_cast<const uint8_t*>(data), size);
    bool ok;
    if (size >= 3 && d[0] == 'G' && d[1] == 'I' && d[2] == 'F') {
        m_bIsGif = true;
        ok = LoadGif(d);
    } else {
        platform::gfx::Picture picture;
        ok = m_pDecoder->Decode(d, picture) && !picture.Empty();
        if (ok) {
            m_nWidth = picture.Width();
            m_nHeight = picture.Height();
            // Takes a reference of its own, because the local picture gives up its one at the end
            // of the block.
            m_pStill.reset(cairo_surface_reference(picture.Surface()));
        }
    }
    if (!ok || !PrepareSurface()) {
        // Returns the control to its empty state, so a size or frames from a half-finished load do
        // not remain.
        UnLoad();
        return FALSE;
    }
    return TRUE;
}

bool TGifCtrl::LoadGif(std::span<const uint8_t> d) {
    std::vector<tagGIF_BLOCK> blocks;
    if (!WalkGifBlocks(d, blocks) || blocks.empty()) return false;
    // The walk has checked that the 13 header bytes exist, so these two reads stay inside the
    // data.
    m_nWidth = Word(d, 6);
    m_nHeight = Word(d, 8);
    // One frame needs no thread: the data is decoded whole and kept as a still.
    if (blocks.size() == 1) {
        platform::gfx::Picture picture;
        if (!m_pDecoder->Decode(d, picture) || picture.Empty()) return false;
        m_pStill.reset(cairo_surface_reference(picture.Surface()));
        return true;
    }
    const size_t head = kScreenBytes + ColourTableBytes(d[10]);
    std::vector<uint8_t> one;
    for (const tagGIF_BLOCK& b : blocks) {
        // Builds a complete GIF for one frame: header and global colour table, the frame's blocks,
        // and a trailer. With 256 global colours the head is 13 + 768 = 781 bytes.
        one.assign(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(head));
        one.insert(one.end(), d.begin() + static_cast<std::ptrdiff_t>(b.begin), d.begin() + static_cast<std::ptrdiff_t>(b.end));
        one.push_back(0x3B);
        platform::gfx::Picture picture;
        if (!m_pDecoder->Decode(one, picture) || picture.Empty()) continue;  // left out of the animation
        tagGIF_FRAME f;
        f.picture.reset(cairo_surface_reference(picture.Surface()));
        if (b.control != SIZE_MAX) {
            f.delay = Word(d, b.control + 4);
            // The disposal sits in bits 2 to 4 of the flags: 0x0D >> 2 is 3, restore what was
            // there.
            f.disposal = (d[b.control + 3] >> 2) & 7;
        }
        // Plain text carries its grid where an image has its descriptor, two bytes further on.
        const size_t at = b.image + (b.plainText ? 2 : 0);
        f.left = Word(d, at + 1);
        f.top = Word(d, at + 3);
        f.width = Word(d, at + 5);
        f.height = Word(d, at + 7);
        m_pShared->frames.push_back(std::move(f));
    }
    return !m_pShared->frames.empty();
}

bool TGifCtrl::PrepareSurface() {
    auto surface = platform::gfx::NewImageSurface(m_nWidth, m_nHeight);
    if (!surface) return false;
    // The window takes the picture's size and keeps its place. Without a window this step is
    // skipped, and the surface is prepared all the same.
    if (GetSafeHwnd()) SetWindowPos(nullptr, 0, 0, m_nWidth, m_nHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_crBackground = GetSysColor(COLOR_BTNFACE);
    FillArea(surface.get(), GetSysColor(COLOR_MENU), 0, 0, m_nWidth, m_nHeight);
    std::lock_guard<std::mutex> g(m_pShared->lock);
    m_pShared->surface = std::move(surface);
    m_pShared->background = m_crBackground;
    m_bSurfaceReady = true;
    return true;
}

void TGifCtrl::Draw() {
    if (!m_bSurfaceReady) return;
    Shared& s = *m_pShared;
    if (m_bIsGif && s.frames.size() > 1) {
        // A thread that is already running makes a second Draw do nothing.
        if (s.thread.joinable()) return;
        s.hwnd = GetSafeHwnd();
        // The listener holds a weak reference, so a registration alone does not keep the frames
        // and surface alive.
        std::weak_ptr<Shared> weak = m_pShared;
        s.clockListener = platform::AddClockListener([weak] {
            if (auto live = weak.lock()) {
                std::lock_guard<std::mutex> g(live->lock);
                live->wake.notify_all();
            }
        });
        // The window handle and the listener are set before this line, so the new thread finds
        // them in place. Its captured reference keeps Shared alive until Animate returns.
        s.thread = std::thread([keep = m_pShared] { keep->Animate(); });
        return;
    }
    {
        std::lock_guard<std::mutex> g(s.lock);
        // Drawn with OVER, so transparent parts of the still show the colour PrepareSurface filled
        // in.
        if (m_pStill) CopyArea(s.surface.get(), m_pStill.get(), 0, 0, 0, 0, m_nWidth, m_nHeight, CAIRO_OPERATOR_OVER);
    }
    if (GetSafeHwnd()) Invalidate(FALSE);
}

void TGifCtrl::Stop() {
    Shared& s = *m_pShared;
    if (!s.thread.joinable()) return;
    bool ended;
    {
        std::unique_lock<std::mutex> g(s.lock);
        s.exit = true;
        s.wake.notify_all();
        // The wait releases the lock, which the thread needs in order to see `exit` and finish.
        ended = s.wake.wait_for(g, std::chrono::milliseconds(kStopWaitMs), [&] { return s.done; });
    }
    // Called after the lock is released, since the listener takes that lock itself.
    platform::RemoveClockListener(s.clockListener);
    s.clockListener = 0;
    if (ended) {
        s.thread.join();
        std::lock_guard<std::mutex> g(s.lock);
        // Both flags are cleared so that Draw can start a new thread; frames, surface and position
        // stay as they are.
        s.exit = false;
        s.done = false;
        return;
    }
    // A thread stuck past the wait keeps the old state to itself; the control starts afresh.
    s.thread.detach();
    m_pShared = std::make_shared<Shared>();
    m_bSurfaceReady = false;
}

void TGifCtrl::UnLoad() {
    // Must come first: the thread has to be joined or detached before this reference to its Shared
    // is replaced.
    Stop();
    m_pShared = std::make_shared<Shared>();
    m_pStill.reset();
    m_nWidth = m_nHeight = 0;
    m_crBackground = 0xFFFFFF;
    m_bIsGif = false;
    m_bSurfaceReady = false;
}

bool TGifCtrl::IsPlaying() const {
    std::lock_guard<std::mutex> g(m_pShared->lock);
    return m_pShared->playing;
}

// Reads without the lock, because the frame list does not change while the thread runs.
size_t TGifCtrl::FrameCount() const { return m_pShared->frames.size(); }

// The pointer is good until the shared state is replaced, as UnLoad and each new Load do. Past the
// last frame the result is null.
const TGifCtrl::tagGIF_FRAME* TGifCtrl::Frame(size_t index) const {
    return index < m_pShared->frames.size() ? &m_pShared->frames[index] : nullptr;
}

size_t TGifCtrl::CurrentFrame() const {
    std::lock_guard<std::mutex> g(m_pShared->lock);
    return m_pShared->current;
}

uint64_t TGifCtrl::FramesComposed() const {
    std::lock_guard<std::mutex> g(m_pShared->lock);
    return m_pShared->composed;
}

uint64_t TGifCtrl::WaitDueMs() const {
    std::lock_guard<std::mutex> g(m_pShared->lock);
    return m_pShared->waitDue;
}

COLORREF TGifCtrl::PixelAt(int x, int y) const {
    std::lock_guard<std::mutex> g(m_pShared->lock);
    cairo_surface_t* s = m_pShared->surface.get();
    if (!s || x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s))
        return CLR_INVALID;
    // Drawing that cairo still holds back must reach the pixels before they are read directly.
    cairo_surface_flush(s);
    uint32_t word = platform::gfx::SurfaceRow(cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s), y)[x];
    // Cairo stores colours multiplied by their alpha, so the pixel is converted back before its
    // channels are taken.
    uint32_t argb = platform::gfx::StraightPixel(word);
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

void TGifCtrl::OnPaint() {
    // Created before the early returns, because it is what marks the window as painted; otherwise
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    cairo_t* cr = platform::gfx::DCContext(dc.GetSafeHdc());
    if (!cr) return;
    std::lock_guard<std::mutex> g(m_pShared->lock);
    if (!m_pShared->surface) return;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, m_pShared->surface.get(), 0, 0);
    cairo_rectangle(cr, 0, 0, m_nWidth, m_nHeight);
    cairo_fill(cr);
    cairo_restore(cr);
}

void TGifCtrl::OnDestroy() {
    // The thread posts to this window's handle, so it is stopped before the window is gone.
    Stop();
    CStatic::OnDestroy();
}

LRESULT TGifCtrl::OnFrameReady(WPARAM, LPARAM) {
    // Runs on the window's thread. FALSE leaves out erasing the background, which would flicker
    // between frames, and several pending messages can end in one repaint.
    Invalidate(FALSE);
    return 0;
}
