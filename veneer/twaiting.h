// A waiting animation: a square picture area stepping through twelve frames, with a caption
// beside it followed by one to three dots that grow with the frames. The frames of one folder are
// decoded once per process and shared by every waiting control that shows them.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "veneer/tctrl.h"

namespace veneer {

// One shared frame set.
struct tag_TWDC {
    static constexpr int kFrames = 12;
    int ref = 0;
    CDC dc[kFrames];
    CSize size[kFrames];
    ~tag_TWDC();
};

class TWaiting : public virtual TCtrl, public virtual corekit::TObject {
public:
    static constexpr int kFrames = tag_TWDC::kFrames;

    TWaiting();
    ~TWaiting() override;

    // count must be 12. Takes a reference on the shared frame set of the folder, loading
    // "<folder>/0.png" .. "11.png" when it is not cached; a set held before is given back.
    // 1, or 0 (nothing changes) for another count or a missing frame file.
    int SetAnm(const char* folder, int count);
    // The caption before the dots, shown from the next frame on. Returns 1.
    int SetAnmText(const char* text);
    // Places the parts again: the square at the left, the caption 128 pixels wide beside it.
    int RePos();
    // speed 1..100 (anything else is 15): a frame every speed x 10 ms from frame 0. Shows and
    // enables both parts. Returns 1.
    int Start(int speed);
    // Stops and hides both parts. Returns 1.
    int Stop();

    int OnCreate(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

    const TCtrl& AnmPart() const { return m_anm; }
    const TCtrl& TextPart() const { return m_text; }
    int GetCurFrame() const { return m_nCurFrame; }
    int GetSpeed() const { return m_nSpeed; }
    // How many controls hold the set of a folder (0 when it is not cached).
    static int SharedRefs(const char* folder);

protected:
    // Gives back one reference on the set of `folder`; the last one frees it. Returns 1.
    int ErasTWDC(const char* folder);
    // The set of `folder` with one more reference, loaded when absent; null when a frame is
    // missing. Frame paths of a fresh load are stored in m_strFrames.
    tag_TWDC* AcquireTWDC(const std::string& folder);

    TCtrl m_anm;
    TCtrl m_text;
    CString m_strFrames[kFrames];
    CString m_strAnmPath;
    CString m_strAnmText;
    int m_nSpeed = 50;
    UINT m_nFrameTimer = 0;
    int m_nCurFrame = 0;
    int m_nDots = 0;

    // Shared frame sets by folder; UI thread only, like every control. Made when the library
    // loads and never torn down: a set still held at exit belongs to a control that outlives the
    // library's other statics.
    static std::map<std::string, std::unique_ptr<tag_TWDC>>& m_mapPathRef;
};

}  // namespace veneer
