/*
 * Steps a picture and a dotted caption from a timer that a tick kills and sets again. SetAnm takes
 * a counted reference on a frame set in a process-wide map; the tick finds that set by folder path
 * and lends one of its DCs to the picture part. Since the part holds only a pointer, it must be
 * detached before the last reference goes. Start loads nothing: a tick that finds no set ends the
 * animation until the next Start.
 */
#include "veneer/twaiting.h"

#include "platform/base/paths.h"
#include "veneer/reference_dc.h"
#include "veneer/tdialog.h"

namespace veneer {
namespace {

constexpr int kDefaultSpeed = 15;
constexpr int kDotKinds = 3;
constexpr int kTextWidth = 128;

}  // namespace

std::map<std::string, std::unique_ptr<tag_TWDC>>& TWaiting::m_mapPathRef =
    *new std::map<std::string, std::unique_ptr<tag_TWDC>>;

// Runs when ErasTWDC drops the map entry, so no part may still show one of these DCs by then.
tag_TWDC::~tag_TWDC() {
    for (CDC& frame : dc) DeleteSafeDC(&frame);
}

TWaiting::TWaiting() = default;

TWaiting::~TWaiting() {
    if (m_nFrameTimer) KillTTimer(m_nFrameTimer);
    m_nFrameTimer = 0;
    m_anm.Visible(0);
    m_text.Visible(0);
    // The part only borrows the frame; it must not point into a freed set.
    m_anm.SetImage(static_cast<CDC*>(nullptr), CSize(0, 0), TIMG_ICON);
    ErasTWDC(m_strAnmPath);
}

int TWaiting::SharedRefs(const char* folder) {
    if (!folder) return 0;
    // A lookup with find, since operator[] would add an empty entry for an unknown folder.
    auto it = m_mapPathRef.find(folder);
    return it == m_mapPathRef.end() ? 0 : it->second->ref;
}

tag_TWDC* TWaiting::AcquireTWDC(const std::string& folder) {
    auto it = m_mapPathRef.find(folder);
    if (it != m_mapPathRef.end()) {
        ++it->second->ref;
        return it->second.get();
    }
    CString files[kFrames];
    for (int n = 0; n < kFrames; ++n) {
        files[n].Format("%s/%d.png", folder.c_str(), n);
        // All twelve files are checked before any is decoded, so a missing one leaves the map and
        // m_strFrames as they were.
        if (!PathFileExists(files[n])) return nullptr;
    }
    ReferenceDC ref;
    if (!ref.get()) return nullptr;
    auto set = std::make_unique<tag_TWDC>();
    for (int n = 0; n < kFrames; ++n) {
        int size[2] = {0, 0};
        MkMemDCFromFile(files[n], ref.get(), &set->dc[n], size);
        set->size[n] = CSize(size[0], size[1]);
        m_strFrames[n] = files[n];
    }
    set->ref = 1;
    return m_mapPathRef.emplace(folder, std::move(set)).first->second.get();
}

int TWaiting::ErasTWDC(const char* folder) {
    if (!folder || !*folder) return 1;
    auto it = m_mapPathRef.find(folder);
    if (it == m_mapPathRef.end()) return 1;
    // With two holders the count goes 2 to 1 and the set stays; the next call reaches 0 and
    // erasing the entry frees the frames.
    if (--it->second->ref <= 0) m_mapPathRef.erase(it);
    return 1;
}

int TWaiting::SetAnm(const char* folder, int count) {
    if (count != kFrames || !folder || !*folder) return 0;
    // The new reference is taken before the old one is given back. A failure therefore leaves the
    // current set in place, and naming the same folder again moves the count 1, 2, 1 instead of
    // through 0, which would free frames the part still shows.
    if (!AcquireTWDC(folder)) return 0;
    const CString previous = m_strAnmPath;
    m_strAnmPath = folder;
    if (!previous.IsEmpty()) {
        // The set held before is given back rather than kept for the rest of the process.
        if (previous != m_strAnmPath) m_anm.SetImage(static_cast<CDC*>(nullptr), CSize(0, 0), TIMG_ICON);
        ErasTWDC(previous);
    }
    return 1;
}

int TWaiting::SetAnmText(const char* text) {
    m_strAnmText = text ? text : "";
    return 1;
}

int TWaiting::OnCreate(UINT_PTR, LONG_PTR) {
    const int h = m_rcCtrl.Height();
    // The picture is a square as high as the control, so a control 20 wide and 32 high is widened
    // to 32.
    if (m_rcCtrl.Width() < h) m_rcCtrl.right = m_rcCtrl.left + h;
    const CRect rc = m_rcCtrl;
    m_anm.Create(CRect(rc.left, rc.top, rc.left + h, rc.bottom), m_pOwner, TCTRL_PASSIVE);
    m_text.Create(CRect(rc.left + h + 1, rc.top + 6, rc.right, rc.bottom - 6), m_pOwner, TCTRL_PASSIVE);
    return 1;
}

int TWaiting::RePos() {
    const CRect rc = m_rcCtrl;
    const int h = rc.Height();
    m_anm.Clip(CRect(rc.left, rc.top, rc.left + h, rc.bottom));
    m_text.Clip(CRect(rc.left + h + 1, rc.top + 6, rc.left + h + kTextWidth, rc.bottom - 6));
    return 1;
}

int TWaiting::Start(int speed) {
    // Start(0) falls back to 15, which makes a tick every 150 ms. The first picture is set by the
    // first tick, not here.
    if (speed < 1 || speed > 100) speed = kDefaultSpeed;
    m_nSpeed = speed;
    m_nCurFrame = 0;
    m_nDots = 0;
    if (m_nFrameTimer) KillTTimer(m_nFrameTimer);
    m_nFrameTimer = 0;
    for (TCtrl* part : {&m_anm, &m_text}) {
        part->Visible(1);
        part->Enable(1);
    }
    m_nFrameTimer = SetTTimer(static_cast<UINT>(m_nSpeed * 10), 0, 0);
    return 1;
}

int TWaiting::Stop() {
    if (m_nFrameTimer) KillTTimer(m_nFrameTimer);
    m_nFrameTimer = 0;
    m_anm.Visible(0);
    m_text.Visible(0);
    m_nCurFrame = 0;
    m_nDots = 0;
    // Hidden parts must also leave the screen, the caption wherever it reaches.
    if (OwnerHasWindow()) {
        CRect area = m_rcCtrl | m_anm.DrawnArea() | m_text.DrawnArea();
        m_pOwner->InvalidateRect(&area, TRUE);
    }
    return 1;
}

int TWaiting::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    // m_nFrameTimer is 0 while stopped, so an id of 0 must not count as a match.
    if (timerId != 0 && timerId == m_nFrameTimer) {
        KillTTimer(m_nFrameTimer);
        m_nFrameTimer = 0;
        auto it = m_mapPathRef.find(static_cast<const char*>(m_strAnmPath));
        if (it == m_mapPathRef.end()) return 0;
        tag_TWDC& set = *it->second;
        m_anm.SetImage(&set.dc[m_nCurFrame], set.size[m_nCurFrame], TIMG_ICON);
        if (!m_strAnmText.IsEmpty()) {
            CString caption = m_strAnmText;
            // m_nDots runs 0, 1, 2 and the loop includes its end, giving one, two, three dots and
            // then one again.
            for (int i = 0; i <= m_nDots; ++i) caption += ".";
            TFont font = m_font;
            TStrFormat format = m_sf;
            m_text.SetText(caption, &font, &format);
        }
        m_nCurFrame = (m_nCurFrame + 1) % kFrames;
        m_nDots = (m_nDots + 1) % kDotKinds;
        if (OwnerHasWindow()) {
            // The caption may reach past the control (RePos gives it 128 pixels and four rows).
            CRect area = m_rcCtrl | m_anm.DrawnArea() | m_text.DrawnArea();
            m_pOwner->InvalidateRect(&area, TRUE);
        }
        // Set again only after the frame is done, with the speed held now; the new id replaces the
        // one killed above.
        m_nFrameTimer = SetTTimer(static_cast<UINT>(m_nSpeed * 10), 0, 0);
        return 1;
    }
    return TCtrl::OnTTimer(timerId, value1, value2);
}

}  // namespace veneer
