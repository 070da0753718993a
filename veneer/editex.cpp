/*
 * Makes its font at creation and watches clicks and keys. Each one restarts a single settle timer,
 * and the tick that ends the wait posts the text message to observers.
 */
#include "veneer/editex.h"

#include <atomic>

namespace {

constexpr UINT kSettleMs = 500;

// One count for every edit of the process: the very first settle waits one tick more.
std::atomic<int> g_settleTicks{0};

}  // namespace

IMPLEMENT_DYNAMIC(CEditEx, CEdit)

BEGIN_MESSAGE_MAP(CEditEx, CEdit)
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
    ON_WM_CHAR()
END_MESSAGE_MAP()

CEditEx::CEditEx() = default;

CEditEx::~CEditEx() {
    if (m_nSettleTimer) KillTTimer(m_nSettleTimer);
    m_nSettleTimer = 0;
}

void CEditEx::SetFontRecord(const veneer::TFont& font) { m_pFontRecord = std::make_unique<veneer::TFont>(font); }

int CEditEx::OnCreate(LPCREATESTRUCTA cs) {
    if (CEdit::OnCreate(cs) == -1) return -1;
    int height = 14;
    int weight = FW_NORMAL;
    const char* face = "宋体";
    if (m_pFontRecord) {
        // The fraction is dropped: size 12 gives 16.8 and so a height of 16.
        height = static_cast<int>(m_pFontRecord->size * 1.4);
        weight = m_pFontRecord->bold ? FW_BOLD : FW_NORMAL;
        face = m_pFontRecord->face;
    }
    m_font.DeleteObject();
    if (m_font.CreateFont(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, face))
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), TRUE);
    return 0;
}

void CEditEx::RestartSettleTimer() {
    // Stopping the running timer makes the 500 ms count from the latest key or click.
    if (m_nSettleTimer) KillTTimer(m_nSettleTimer);
    m_nSettleTimer = SetTTimer(kSettleMs, 0, 0);
}

void CEditEx::OnLButtonDown(UINT flags, CPoint point) {
    SetFocus();
    // A click into an empty edit starts no wait; a key does so whatever the text.
    if (GetWindowTextLength() > 0) RestartSettleTimer();
    CEdit::OnLButtonDown(flags, point);
}

void CEditEx::OnChar(UINT ch, UINT repeat, UINT flags) {
    SetFocus();
    RestartSettleTimer();
    CEdit::OnChar(ch, repeat, flags);
}

int CEditEx::OnTTimer(UINT timerId, UINT_PTR, LONG_PTR) {
    // A tick of a timer that has since been replaced or stopped is ignored.
    if (timerId == 0 || timerId != m_nSettleTimer) return 1;
    // While the count is 0 the timer keeps running, so the first report comes after about 1000 ms.
    if (g_settleTicks.load() > 0) {
        KillTTimer(m_nSettleTimer);
        m_nSettleTimer = 0;
        PostMsg(TMSG_CMDEDIT_TEXT, 0, reinterpret_cast<LPARAM>(this));
    }
    g_settleTicks.store(1);
    return 1;
}
