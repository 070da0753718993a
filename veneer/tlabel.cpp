#include "veneer/tlabel.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/base/thread.h"
#include "platform/ui/message.h"
#include "veneer/tdialog.h"

namespace veneer {
namespace {

constexpr UINT kEmphasisCheckMs = 500;

// One check timer per thread serves every label of that thread: a list of a thousand rows
// with links would otherwise run a thousand timers, each a message to fetch and dispatch.
// Held while the checks run, so a label going on another thread waits for them to end.
struct EmphasisChecks {
    std::recursive_mutex lock;
    // By the thread that created them; a set, as a list of a thousand rows' links is checked
    // and torn down label by label.
    std::map<DWORD, std::unordered_set<TLabel*>> labels;
    std::map<DWORD, UINT> timers;                 // the thread's check timer
    // The checked labels that are italic: the only ones a check can change. A list's labels
    // are thousands; walking them all every half second cost a long list's scroll its smoothness.
    std::map<DWORD, std::unordered_set<TLabel*>> italic;
};

EmphasisChecks& Checks() {
    static EmphasisChecks checks;
    return checks;
}

}  // namespace

struct TLabel::CheckTimer {
    static void CALLBACK Fired(HWND, UINT, UINT_PTR, DWORD) {
        EmphasisChecks& c = Checks();
        std::lock_guard<std::recursive_mutex> g(c.lock);
        const DWORD thread = GetCurrentThreadId();
        // A copy: a check may stop its label's checking, or a label may come or go meanwhile.
        // A label that is not italic has nothing to undo; it leaves the check when it goes.
        const auto& mine = c.italic[thread];
        const std::vector<TLabel*> due(mine.begin(), mine.end());
        for (TLabel* label : due)
            if (c.labels[thread].count(label)) label->CheckEmphasis();
        if (c.labels[thread].empty()) {
            c.labels.erase(thread);
            c.italic.erase(thread);
            auto t = c.timers.find(thread);
            if (t != c.timers.end()) {
                KillTimer(nullptr, t->second);
                c.timers.erase(t);
            }
        }
    }
};

UINT TLabel::JoinChecks() {
    EmphasisChecks& c = Checks();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    const DWORD thread = GetCurrentThreadId();
    c.labels[thread].insert(this);
    m_nCheckThread = thread;
    UINT& timer = c.timers[thread];
    if (!timer) timer = static_cast<UINT>(SetTimer(nullptr, 0, kEmphasisCheckMs, &CheckTimer::Fired));
    return timer;
}

void TLabel::LeaveChecks() {
    if (!m_nEmphasisTimer) return;
    m_nEmphasisTimer = 0;
    EmphasisChecks& c = Checks();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    if (auto i = c.italic.find(m_nCheckThread); i != c.italic.end()) i->second.erase(this);
    auto it = c.labels.find(m_nCheckThread);
    if (it == c.labels.end()) return;
    it->second.erase(this);
    if (!it->second.empty()) return;
    c.labels.erase(it);
    // The timer is the thread's: killed from that thread only, or it is stopped at its next
    // tick by a check that finds no label left.
    auto t = c.timers.find(m_nCheckThread);
    if (t != c.timers.end() && m_nCheckThread == GetCurrentThreadId()) {
        KillTimer(nullptr, t->second);
        c.timers.erase(t);
    }
}

TLabel::TLabel(int type) : m_nLabelType(type) {}

TLabel::~TLabel() { LeaveChecks(); }

template <typename Change>
void TLabel::Emphasize(Change&& change) {
    TFont font = m_font;
    change(font);
    SetText(m_strText, &font, nullptr);
}

int TLabel::SetType(int type) {
    m_nLabelType = type;
    if (type == 1) {
        Emphasize([](TFont& f) { f.underline = 1; });
        InvalidateOwner();
    }
    return type;
}

int TLabel::OnSetText() {
    NoteItalic();
    return TCtrl::OnSetText();
}

void TLabel::NoteItalic() {
    if (m_nEmphasisTimer) {
        EmphasisChecks& c = Checks();
        std::lock_guard<std::recursive_mutex> g(c.lock);
        if (m_font.italic)
            c.italic[m_nCheckThread].insert(this);
        else if (auto i = c.italic.find(m_nCheckThread); i != c.italic.end())
            i->second.erase(this);
    }
}

int TLabel::OnCreate(UINT_PTR, LONG_PTR) {
    m_nEmphasisTimer = JoinChecks();
    NoteItalic();
    return static_cast<int>(m_nEmphasisTimer);
}

int TLabel::OnMouseHover(UINT_PTR wParam, LONG_PTR lParam) {
    if (m_nLabelType == 1 && !m_font.italic) Emphasize([](TFont& f) { f.italic = 1; });
    return TCtrl::OnMouseHover(wParam, lParam);
}

int TLabel::OnMouseLeave(UINT_PTR wParam, LONG_PTR lParam) {
    if (m_nLabelType == 1 && m_font.italic) Emphasize([](TFont& f) { f.italic = 0; });
    return TCtrl::OnMouseLeave(wParam, lParam);
}

int TLabel::OnLButtonDown(UINT flags, CPoint point) {
    if (m_nLabelType == 1 && !m_font.bold) Emphasize([](TFont& f) { f.bold = 1; });
    return TCtrl::OnLButtonDown(flags, point);
}

int TLabel::OnLButtonUp(UINT flags, CPoint point) {
    if (m_nLabelType == 1 && m_font.bold) Emphasize([](TFont& f) { f.bold = 0; });
    TCtrl::OnLButtonUp(flags, point);
    return 0;
}

void TLabel::CheckEmphasis() {
    // Nothing to undo once the owner's window is gone, so the check stops with it.
    if (!OwnerHasWindow()) {
        LeaveChecks();
        return;
    }
    if (m_nLabelType != 1 || !m_font.italic) return;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    m_pOwner->ScreenToClient(&cursor);
    if (!m_rcCtrl.PtInRect(cursor)) {
        Emphasize([](TFont& f) {
            f.italic = 0;
            f.bold = 0;
        });
    }
}

}  // namespace veneer
