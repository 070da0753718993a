// The animated picture control: a static child window that shows one picture file and plays it
// when it is an animated GIF. The GIF is split into stand-alone one-frame GIFs here; each is
// decoded by the picture decoder and composed on a thread of the control's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/afx/cedit.h"
#include "platform/gfx/pictures/picture.h"

// Turns picture bytes into pixels; tests put a recording one in place of platform/gfx's.
class TGifDecoder {
public:
    virtual ~TGifDecoder() = default;
    virtual bool Decode(std::span<const uint8_t> data, platform::gfx::Picture& out) = 0;
};

// One graphic block of a GIF as the walk finds it: byte range [begin, end) from its control
// extension (or image) through its image data.
struct tagGIF_BLOCK {
    size_t begin = 0;
    size_t end = 0;
    size_t control = SIZE_MAX;  // offset of the graphic control extension, or none
    size_t image = SIZE_MAX;    // offset of the image descriptor or plain-text extension
    bool plainText = false;
};

// Walks the blocks after the logical screen. False when a block is unrecognised, claims bytes
// past the data, or the data ends before the trailer: the walk never reads past `data`.
bool WalkGifBlocks(std::span<const uint8_t> data, std::vector<tagGIF_BLOCK>& blocks);

class TGifCtrl : public CStatic {
    DECLARE_DYNAMIC(TGifCtrl)
public:
    // A frame without a graphic control extension carries this delay; it shows for 100 ms.
    static constexpr uint32_t kNoDelay = 0xFFFFFFFFu;
    static constexpr DWORD kStopWaitMs = 5000;

    struct tagGIF_FRAME {
        platform::gfx::SurfacePtr picture;  // logical-screen sized, the frame at its offset
        int width = 0, height = 0, left = 0, top = 0;
        uint32_t delay = kNoDelay;  // hundredths of a second
        int disposal = 0;
    };

    TGifCtrl();
    explicit TGifCtrl(std::shared_ptr<TGifDecoder> decoder);
    ~TGifCtrl() override;

    BOOL Load(const char* path);
    BOOL Load(const void* data, size_t size);
    void Draw();
    void Stop();
    void UnLoad();

    // How long a frame with this delay shows, in milliseconds.
    static DWORD FrameWaitMs(uint32_t delay) { return delay >= 5 && delay != kNoDelay ? delay * 10 : 100; }

    // What the control holds and shows, for its owner and tests.
    int PictureWidth() const { return m_nWidth; }
    int PictureHeight() const { return m_nHeight; }
    bool IsGif() const { return m_bIsGif; }
    bool IsPlaying() const;
    size_t FrameCount() const;
    const tagGIF_FRAME* Frame(size_t index) const;
    size_t CurrentFrame() const;
    COLORREF BackgroundColor() const { return m_crBackground; }
    // The composed picture's pixel at (x, y); CLR_INVALID outside it or before a load.
    COLORREF PixelAt(int x, int y) const;
    // Frames composed since Draw, and the clock time the thread's current wait ends (0 when it
    // is not waiting): what a test waits for before it moves a virtual clock.
    uint64_t FramesComposed() const;
    uint64_t WaitDueMs() const;

protected:
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnFrameReady(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    struct Shared;
    bool LoadGif(std::span<const uint8_t> data);
    bool PrepareSurface();

    std::shared_ptr<TGifDecoder> m_pDecoder;
    std::shared_ptr<Shared> m_pShared;  // what the animation thread uses; it keeps its own reference
    int m_nWidth = 0;
    int m_nHeight = 0;
    COLORREF m_crBackground = 0xFFFFFF;
    bool m_bIsGif = false;
    bool m_bSurfaceReady = false;
    platform::gfx::SurfacePtr m_pStill;
    int m_nClockListener = 0;
};
