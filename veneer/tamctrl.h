// A frame-animation control: shows the pictures 0.png, 1.png, ... of one folder one after the
// other as its icon, one frame every 200 ms.
#pragma once

#include "veneer/tctrl.h"

namespace veneer {

class TAmCtrl : public TCtrl, public virtual corekit::TObject {
public:
    TAmCtrl() = default;
    ~TAmCtrl() override;

    // Nothing for a null path or a folder that does not exist. Otherwise keeps the folder (at
    // most 1023 bytes), takes the owner window's DC and, when that is valid, the frame count,
    // and starts the animation at frame 0. Returns 0 in every case.
    int SetFlash(const char* folder, int frameCount);

    // The frame timer steps the animation; every other timer (the release and tips timers)
    // goes to the base, so presses end.
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

    int GetCurFrame() const { return m_nCurFrame; }

protected:
    // One step: shows the current frame, advances, and arms the next step.
    void OnTimerFlash();
    // Shows frame n; a frame file that is missing leaves the previous frame on screen.
    void SetCurFlash(int n);

    int m_nFrameCount = 0;
    HDC m_hOwnerDC = nullptr;   // the owner window's DC, taken by SetFlash
    HWND m_hOwnerDCWnd = nullptr;
    char m_szFolder[1024] = {};
    UINT m_nFlashTimer = 0;
    int m_nCurFrame = 0;
};

}  // namespace veneer
