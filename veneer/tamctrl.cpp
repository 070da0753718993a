#include "veneer/tamctrl.h"

#include <cstdio>

#include "platform/base/paths.h"
#include "platform/ui/paint.h"
#include "veneer/fixed_text.h"
#include "veneer/tdialog.h"

namespace veneer {
namespace {

constexpr UINT kFrameMs = 200;

}  // namespace

TAmCtrl::~TAmCtrl() {
    if (m_nFlashTimer) KillTTimer(m_nFlashTimer);
    m_nFlashTimer = 0;
    // Window DCs are not reclaimed with their window here, so it goes back even when the owner's
    // window is already gone.
    if (m_hOwnerDC) ::ReleaseDC(m_hOwnerDCWnd, m_hOwnerDC);
    m_hOwnerDC = nullptr;
}

int TAmCtrl::SetFlash(const char* folder, int frameCount) {
    if (!folder || !PathFileExists(folder)) return 0;
    CopyFixedText(m_szFolder, folder);
    // A second call replaces the DC instead of leaking the first.
    if (m_hOwnerDC) ::ReleaseDC(m_hOwnerDCWnd, m_hOwnerDC);
    m_hOwnerDC = nullptr;
    m_hOwnerDCWnd = OwnerHasWindow() ? m_pOwner->GetSafeHwnd() : nullptr;
    if (m_hOwnerDCWnd) m_hOwnerDC = ::GetDC(m_hOwnerDCWnd);
    if (!m_hOwnerDC) return 0;
    m_nFrameCount = frameCount;
    // Nothing else would ever show the first frame.
    m_nCurFrame = 0;
    if (m_nFrameCount > 0) OnTimerFlash();
    return 0;
}

void TAmCtrl::OnTimerFlash() {
    if (m_nFlashTimer) KillTTimer(m_nFlashTimer);
    m_nFlashTimer = 0;
    SetCurFlash(m_nCurFrame);
    ++m_nCurFrame;
    if (m_nCurFrame >= m_nFrameCount) m_nCurFrame = 0;
    m_nFlashTimer = SetTTimer(kFrameMs, 0, 0);
}

void TAmCtrl::SetCurFlash(int n) {
    if (!m_hOwnerDC) return;
    char file[1100];
    std::snprintf(file, sizeof(file), "%s/%d.png", m_szFolder, n);
    if (!PathFileExists(file)) return;
    SetImage(file, TIMG_ICON, 0);
    if (OwnerHasWindow()) m_pOwner->InvalidateRect(nullptr, TRUE);
}

int TAmCtrl::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (timerId != 0 && timerId == m_nFlashTimer) {
        OnTimerFlash();
        return 0;
    }
    return TCtrl::OnTTimer(timerId, value1, value2);
}

}  // namespace veneer
