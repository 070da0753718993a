// The look of a windowless control: its five pictures (shared through one image cache keyed by
// path), its caption rendered into a picture of its own, icon and caption placement, and the
// drawing into the owner's memory picture.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "platform/base/paths.h"
#include "platform/ui/linux_extensions.h"
#include "veneer/reference_dc.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace veneer {
namespace {

constexpr int kPictureSlots = 5;
constexpr int kDisabledAlpha = 120;
// Follow-up caption updates applied after the running one, so that a control whose OnSetText
// sets its text again cannot loop for ever.
constexpr int kMaxTextFollowUps = 4;

struct ImageEntry {
    std::unique_ptr<CDC> dc;
    CSize size;
    int refs = 0;
    // Not decoded yet (an empty DC of the header's size): a hover or pressed picture is decoded
    // when it is first shown, as most buttons of a window are never hovered or pressed.
    bool deferred = false;
};

// One per process, used on the UI thread only. Never destroyed: entries still referenced at
// exit belong to controls that outlive the library's statics.
std::map<std::string, ImageEntry>& ImageCache() {
    static auto* cache = new std::map<std::string, ImageEntry>;
    return *cache;
}

CDC* DecodeInto(CDC* dc, const char* path, CDC* ref, CSize& size) {
    int wh[2] = {0, 0};
    MkMemDCFromFile(path, ref, dc, wh);
    size = CSize(wh[0], wh[1]);
    return dc;
}

// The size a PNG file's header gives, without decoding the file; false for anything else (or a
// size no picture may have), which is decoded at once as before.
bool PngHeaderSize(const char* path, CSize& size) {
    const std::string native = platform::ToNativePath(path);
    if (native.empty()) return false;
    unsigned char head[24];
    const platform::UniqueFd file = platform::OpenRegularFile(native, O_RDONLY);
    if (!file.Valid() || ::read(file.Get(), head, sizeof head) != static_cast<ssize_t>(sizeof head)) return false;
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::memcmp(head, kSignature, sizeof kSignature) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    auto big = [](const unsigned char* p) {
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    };
    const uint32_t width = big(head + 16), height = big(head + 20);
    if (width == 0 || height == 0 || width > 32767 || height > 32767) return false;
    size = CSize(static_cast<int>(width), static_cast<int>(height));
    return true;
}

// Whether a caption's picture painted `painted` pixels wide shows over its first `width`
// columns what one painted `width` wide would (and nothing past its own width): a caption set
// from the left edge on one line, left to right, that fits both with room to spare puts its
// text at the same place in either, and leaves the rest of the picture clear. A window resized
// step by step then keeps its captions' pictures instead of drawing them anew at every width.
bool CaptionFitsBoth(const CString& text, const TStrFormat& format, int textWidth, int painted, int width) {
    constexpr int kNoWrap = 0x1000, kRightToLeft = 0x1, kVertical = 0x2;
    // Past the measured width: the halo's offsets and ink overhanging the text's advance.
    constexpr int kRoom = 16;
    if (format.nAlign != 0 || !(format.nFlags & kNoWrap) || (format.nFlags & (kRightToLeft | kVertical))) return false;
    if (textWidth + kRoom > std::min(painted, width)) return false;
    // Text of a right-to-left script is set from the right edge whatever the alignment says.
    for (const char16_t c : platform::Cp936ToUtf16(text.GetString()))
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
            (c >= 0x2066 && c <= 0x2069) || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFB1D && c <= 0xFDFF) ||
            (c >= 0xFE70 && c <= 0xFEFF))
            return false;
    return true;
}

bool HasPicture(const CDC* src, const CRect& from) { return src && src->m_hDC && !from.IsRectEmpty(); }

void DrawPicture(CDC* dst, CDC* src, const CRect& to, const CRect& from, int alpha) {
    if (!dst || !HasPicture(src, from) || to.IsRectEmpty()) return;
    AlphaDraw(dst, to.left, to.top, to.Width(), to.Height(), src, from.left, from.top, from.Width(), from.Height(),
              alpha);
}

}  // namespace

// ---- pictures --------------------------------------------------------------------------------

int TCtrl::SetImage(const char* path, int index, int mode) {
    if (!path || !*path || !OwnerHasWindow()) return 0;
    m_bDirty = 1;
    if (index >= 0 && index < kPictureSlots) {
        std::lock_guard<std::recursive_mutex> guard(m_csImage);
        m_strImagePath[index] = path;
        // A mode that loads nothing keeps the slot's picture and its ownership as they were, so
        // a shared reference is never lost.
        if (mode == 0 || mode == 1) {
            CSize size;
            const bool state = mode == 0 && (index == TIMG_HOVER || index == TIMG_CLICKED);
            if ((state && DeferStatePicture(m_pImageDC[index], path, m_nImageMode[index], size)) ||
                DCImageChange(m_pImageDC[index], path, m_nImageMode[index], mode, size)) {
                m_nImageMode[index] = mode;
                // The badge has no geometry of its own: the picture set last sizes the icon.
                int geometry = index == TIMG_STATUS ? TIMG_ICON : index;
                m_szImage[geometry] = size;
                m_rcImageSrc[geometry] = CRect(0, 0, size.cx, size.cy);
            }
            m_bPictureDeferred[index] = state && SharesDeferred(m_pImageDC[index], path);
        }
    }
    OnImageChange(index);
    return 1;
}

int TCtrl::SetImage(CDC* dc, CSize size, int index) {
    if (index >= 0 && index < kPictureSlots) {
        std::lock_guard<std::recursive_mutex> guard(m_csImage);
        m_bPictureDeferred[index] = false;
        DCPtrChangeToExtDC(m_pImageDC[index], dc, m_nImageMode[index]);
        m_nImageMode[index] = 3;
        m_strImagePath[index].Empty();
        int geometry = index == TIMG_STATUS ? TIMG_ICON : index;
        m_szImage[geometry] = size;
        m_rcImageSrc[geometry] = CRect(0, 0, size.cx, size.cy);
    }
    OnImageChange(index);
    return 0;
}

int TCtrl::DCImageChange(CDC*& slot, const char* path, int oldMode, int newMode, CSize& size) {
    if (!path) return 0;
    // Made only to decode: a picture already in the cache (one avatar, badge and hover picture
    // shared by thousands of rows) is taken without a DC being made and destroyed each time.
    std::optional<ReferenceDC> ref;
    auto reference = [&ref]() -> CDC* {
        if (!ref) ref.emplace();
        return ref->get();
    };
    if (newMode == 1 || newMode == 0) {
        // As before: without a reference DC nothing changes.
        auto cached = ImageCache().find(path);
        const bool decodes = newMode == 1 || cached == ImageCache().end() || slot == cached->second.dc.get() ||
                             cached->second.deferred;
        if (decodes && !reference()) return 0;
    }
    if (newMode == 0) {
        if (oldMode == 1) {
            DeleteCtrlDC(slot, 1);
        } else if (oldMode == 3) {
            slot = nullptr;
        }
        auto& cache = ImageCache();
        auto it = cache.find(path);
        if (it == cache.end()) {
            EraseDC(slot);
            ImageEntry entry;
            entry.dc = std::make_unique<CDC>();
            DecodeInto(entry.dc.get(), path, reference(), entry.size);
            entry.refs = 1;
            it = cache.emplace(path, std::move(entry)).first;
            slot = it->second.dc.get();
        } else if (slot == it->second.dc.get()) {
            // Loading the same path again reloads it for every control that shares it.
            DecodeInto(slot, path, reference(), it->second.size);
            it->second.deferred = false;
        } else {
            EraseDC(slot);
            slot = it->second.dc.get();
            ++it->second.refs;
            // A state picture deferred by another control, wanted here as it is: decoded now.
            if (it->second.deferred) {
                DecodeInto(slot, path, reference(), it->second.size);
                it->second.deferred = false;
            }
        }
        size = it->second.size;
        return 1;
    }
    if (newMode == 1) {
        if (oldMode == 0) {
            EraseDC(slot);
        } else if (oldMode == 1) {
            DeleteCtrlDC(slot, 1);
        }
        slot = new CDC;
        DecodeInto(slot, path, reference(), size);
        return 1;
    }
    return 1;
}

bool TCtrl::DeferStatePicture(CDC*& slot, const char* path, int oldMode, CSize& size) {
    if (!path) return false;
    auto& cache = ImageCache();
    auto cached = cache.find(path);
    // A decoded picture in the cache is shared as before, and the same path set again reloads.
    if (cached != cache.end() && (!cached->second.deferred || cached->second.dc.get() == slot)) return false;
    CSize header;
    if (cached == cache.end()) {
        // Anything but a readable PNG header is loaded at once, as before.
        if (!PngHeaderSize(path, header)) return false;
        // As a load at once: without a reference DC nothing changes.
        if (!ReferenceDC().get()) return false;
    }
    if (oldMode == 1) {
        DeleteCtrlDC(slot, 1);
    } else if (oldMode == 3) {
        slot = nullptr;
    }
    EraseDC(slot);
    if (cached != cache.end()) {
        // Another control's state picture not decoded yet: shared, still deferred.
        slot = cached->second.dc.get();
        ++cached->second.refs;
        size = cached->second.size;
        return true;
    }
    ImageEntry entry;
    entry.dc = std::make_unique<CDC>();
    entry.size = header;
    entry.refs = 1;
    entry.deferred = true;
    slot = ImageCache().emplace(path, std::move(entry)).first->second.dc.get();
    size = header;
    return true;
}

bool TCtrl::SharesDeferred(const CDC* slot, const char* path) const {
    auto it = ImageCache().find(path);
    return it != ImageCache().end() && it->second.dc.get() == slot && it->second.deferred;
}

CDC* TCtrl::StatePicture(int index) {
    std::lock_guard<std::recursive_mutex> guard(m_csImage);
    CDC* slot = m_pImageDC[index];
    if (!m_bPictureDeferred[index]) return slot;
    auto it = ImageCache().find(m_strImagePath[index].GetString());
    if (it != ImageCache().end() && it->second.dc.get() == slot) {
        if (it->second.deferred) {
            ReferenceDC ref;
            if (!ref.get()) return slot;  // tried again when it is next shown
            DecodeInto(slot, m_strImagePath[index].GetString(), ref.get(), it->second.size);
            it->second.deferred = false;
        }
        // The decoded size stands, as it would have from a load at once (a file whose data
        // does not decode is 0 x 0 whatever its header said).
        if (m_szImage[index] != it->second.size) {
            m_szImage[index] = it->second.size;
            m_rcImageSrc[index] = CRect(0, 0, it->second.size.cx, it->second.size.cy);
        }
    }
    m_bPictureDeferred[index] = false;
    return slot;
}

int TCtrl::DCPtrChangeToExtDC(CDC*& slot, CDC* dc, int oldMode) {
    if (oldMode == 0 || oldMode == 1) DeleteCtrlDC(slot, oldMode);
    slot = dc;
    m_bDirty = 1;
    return 1;
}

int TCtrl::EraseDC(CDC* dc) {
    if (!dc) return 0;
    auto& cache = ImageCache();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->second.dc.get() != dc) continue;
        if (--it->second.refs <= 0) {
            DeleteSafeDC(it->second.dc.get());
            cache.erase(it);
        }
        break;
    }
    return 1;
}

int TCtrl::DeleteCtrlDC(CDC*& slot, int mode) {
    if (mode == 0) {
        EraseDC(slot);
    } else if (mode == 1 && slot) {
        DeleteSafeDC(slot);
        delete slot;
    }
    slot = nullptr;
    return 1;
}

int TCtrl::DeleteAllImageDC() {
    std::lock_guard<std::recursive_mutex> guard(m_csImage);
    for (int i = 0; i < kPictureSlots; ++i) {
        DeleteCtrlDC(m_pImageDC[i], m_nImageMode[i]);
        m_bPictureDeferred[i] = false;
    }
    return 1;
}

CDC* TCtrl::GetNormalDC() const { return m_pImageDC[TIMG_NORMAL]; }
// A state picture not decoded yet is decoded for whoever asks for it: the pixels are the same
// as had it been decoded when it was set.
CDC* TCtrl::GetHoverDC() const { return const_cast<TCtrl*>(this)->StatePicture(TIMG_HOVER); }
CDC* TCtrl::GetClickedDC() const { return const_cast<TCtrl*>(this)->StatePicture(TIMG_CLICKED); }
CDC* TCtrl::GetIconDC() const { return m_pImageDC[TIMG_ICON]; }
CDC* TCtrl::GetTextDC() {
    PaintTextPicture();
    return &m_dcText;
}

int TCtrl::DeleteTextDC() {
    {
        std::lock_guard<std::recursive_mutex> guard(m_csTextBusy);
        m_pTextPicture.reset();
        m_pTextPainted.reset();
    }
    DeleteSafeDC(&m_dcText);
    return 1;
}

void TCtrl::PaintTextPicture() {
    std::lock_guard<std::recursive_mutex> guard(m_csTextBusy);
    if (!m_pTextPicture) return;
    std::unique_ptr<TextPicture> picture = std::move(m_pTextPicture);
    m_pTextPainted.reset();
    ReferenceDC ref;
    if (!ref.get()) return;
    TFont font = picture->font;
    MkMemDCFromString(picture->text, picture->width, picture->height, ref.get(), &m_dcText, &font,
                      &picture->format);
    m_pTextPainted = std::move(picture);
}

int TCtrl::TransIcon(int alpha) {
    if (alpha < 0 || alpha > 255) return -1;
    m_nIconAlpha = alpha;
    return alpha;
}

// ---- caption ---------------------------------------------------------------------------------

int TCtrl::SetText(const char* text, TFont* font, TStrFormat* format) {
    {
        std::lock_guard<std::recursive_mutex> guard(m_csTextBusy);
        if (m_bTextBusy) {
            // Re-entered (from OnSetText or another thread): the newest request is kept and
            // applied when the running update ends, instead of being lost.
            auto pending = std::make_unique<PendingText>();
            pending->text = text ? text : "";
            if (font) {
                pending->hasFont = true;
                pending->font = *font;
            }
            if (format) {
                pending->hasFormat = true;
                pending->format = *format;
            }
            m_pPendingText = std::move(pending);
            return 1;
        }
        m_bTextBusy = true;
    }
    int result = RenderText(text, font, format);
    for (int round = 0;; ++round) {
        std::unique_ptr<PendingText> next;
        {
            std::lock_guard<std::recursive_mutex> guard(m_csTextBusy);
            next = std::move(m_pPendingText);
            if (!next || round == kMaxTextFollowUps) {
                m_bTextBusy = false;
                break;
            }
        }
        // The same text without a new font or format would render the same picture.
        if (!next->hasFont && !next->hasFormat && next->text == m_strText) continue;
        result = RenderText(next->text, next->hasFont ? &next->font : nullptr,
                            next->hasFormat ? &next->format : nullptr);
    }
    return result;
}

int TCtrl::RenderText(const char* text, TFont* font, TStrFormat* format) {
    if (!OwnerHasWindow()) return 0;
    if (font) m_font = *font;
    if (format) m_sf = *format;

    // `text` may be this control's own caption.
    CString caption(text ? text : "");
    if (font && format) {
        // Only a measure needs a surface: a layout again (moved, resized, a picture changed) keeps
        // the size last measured and makes none.
        ReferenceDC ref;
        if (!ref.get()) return 0;
        m_strText = caption;
        int measured[2] = {0, 0};
        TFont measuredFont = m_font;
        MeasureStr(ref.get()->m_hDC, m_strText, &measuredFont, &m_sf, measured);
        m_szText = CSize(measured[0], measured[1]);
    } else {
        m_strText = caption;
    }

    const int width = m_rcCtrl.Width();
    const int height = m_rcCtrl.Height();
    int areaWidth = width - 8;
    if (m_nTextType != 0) areaWidth -= m_rcIconPlace.Width();
    // A control narrower than its margins shows no caption rather than the previous one.
    if (areaWidth < 0) areaWidth = 0;
    const int textHeight = m_szText.cy;
    m_szImage[4] = CSize(areaWidth, textHeight);

    int left;
    if (m_nTextType == 1)
        left = m_rcIconPlace.right;
    else if (m_nTextType == 2)
        left = m_rcCtrl.left + 8;
    else
        left = m_rcCtrl.left + (width - areaWidth) / 2;

    int top;
    if (m_alignV == AlignVertical::Top)
        top = m_rcCtrl.top + 2;
    else if (m_alignV == AlignVertical::Bottom)
        top = m_rcCtrl.bottom - textHeight + 2;
    else
        top = m_rcCtrl.top + (height - textHeight) / 2 + 2;
    if (m_nTextType == 3) top = m_rcCtrl.bottom - textHeight - 2;

    m_rcText = CRect(left, top, left + areaWidth, top + textHeight);
    m_rcTextSet = m_rcText;
    {
        std::lock_guard<std::recursive_mutex> guard(m_csTextBusy);
        const TextPicture* painted = m_pTextPainted.get();
        const bool same = !m_pTextPicture && painted && m_dcText.m_hDC && painted->height == textHeight &&
                          painted->text == m_strText && painted->font == m_font &&
                          std::memcmp(&painted->format, &m_sf, sizeof m_sf) == 0 &&
                          (painted->width == areaWidth ||
                           CaptionFitsBoth(m_strText, m_sf, m_szText.cx, painted->width, areaWidth));
        if (!same) {
            auto picture = std::make_unique<TextPicture>();
            picture->text = m_strText;
            picture->width = areaWidth;
            picture->height = textHeight;
            picture->font = m_font;
            picture->format = m_sf;
            m_pTextPicture = std::move(picture);
        }
    }
    m_rcTextSrc = CRect(0, 0, areaWidth, textHeight);
    OnSetText();
    return 1;
}

// ---- placement -------------------------------------------------------------------------------

int TCtrl::SetIconType(int type) {
    m_nIconType = type;
    const int iw = m_rcImageSrc[TIMG_ICON].Width();
    const int ih = m_rcImageSrc[TIMG_ICON].Height();
    const int L = m_rcCtrl.left, T = m_rcCtrl.top, R = m_rcCtrl.right;
    const int W = m_rcCtrl.Width(), H = m_rcCtrl.Height();

    int x = 0;
    if (type == 1)
        x = L + 4;
    else if (type == 2)
        x = iw > W - 8 ? L + 4 : L + (W - iw) / 2;
    else if (type == 3)
        x = iw > W - 8 ? L + 4 : R - iw - 4;

    int width = iw, height = ih, top = T + (H - ih) / 2;
    if (iw > 0 && ih > 0) {
        const float r = static_cast<float>(iw) / static_cast<float>(ih);
        if (r > 1.00001f) {
            if (iw > W - 8) {
                width = W - 8;
                height = static_cast<int>(static_cast<float>(W - 8) / r);
                top = T + (H - height) / 2;
            } else if (ih > H - 8) {
                height = H - 8;
                width = static_cast<int>(static_cast<float>(H - 8) * r);
                top = T + 4;
            }
        } else {
            if (ih > H - 8) {
                height = H - 8;
                width = static_cast<int>(static_cast<float>(H - 8) * r);
                top = T + 4;
            } else if (iw > W - 8) {
                width = W - 8;
                height = static_cast<int>(static_cast<float>(W - 8) / r);
                top = T + (H - ih) / 2;
            }
        }
    } else {
        // No icon loaded yet: nothing to place.
        width = height = 0;
        top = T;
    }
    m_rcIconPlace = CRect(x, top, x + width, top + height);
    m_rcIcon = m_rcIconPlace;
    return 1;
}

int TCtrl::ResetIconRect() {
    const int iw = m_rcImageSrc[TIMG_ICON].Width();
    const int ih = m_rcImageSrc[TIMG_ICON].Height();
    int x;
    if (m_nIconType == 1)
        x = m_rcCtrl.left;
    else if (m_nIconType == 2)
        x = m_rcCtrl.left + (m_rcCtrl.Width() - iw) / 2;
    else if (m_nIconType == 3)
        x = m_rcCtrl.right - iw;
    else
        return 1;
    const int top = m_rcCtrl.top + (m_rcCtrl.Height() - ih) / 2;
    m_rcIconPlace = CRect(x, top, x + iw, top + ih);
    m_rcIcon = m_rcIconPlace;
    return 1;
}

int TCtrl::SetTextType(int type) {
    m_nTextType = type;
    if (type == 1) {
        const int width = m_rcText.Width();
        m_rcText.left = m_rcIconPlace.right;
        m_rcText.right = m_rcText.left + width;
    } else if (type == 2) {
        m_rcText.OffsetRect(-m_rcIconPlace.Width(), 0);
    }
    m_rcTextType = m_rcText;
    return 1;
}

int TCtrl::ResetTextRect() {
    if (m_nTextType != 1 && m_nTextType != 2) return 1;
    SetText(m_strText, nullptr, nullptr);
    m_rcTextType = m_rcText;
    return 1;
}

int TCtrl::Clip(CRect rect) {
    m_rcCtrl = rect;
    return 1;
}

int TCtrl::ClipIcon(CRect rect) {
    m_rcIconPlace = rect;
    return 1;
}

int TCtrl::ClipText(CRect rect) {
    m_rcText = rect;
    return 1;
}

int TCtrl::OnRectChange() {
    if (!m_bDirty && m_rcCtrl == m_rcLayout) return 0;
    if (!m_bDirty) m_rcLayout = m_rcCtrl;
    m_bDirty = 0;
    ResetIconRect();
    ResetTextRect();
    return 1;
}

// The one place where the library reports a bad argument by an exception; callers pass 0..2.
void TCtrl::TSetTextAlignVertical(AlignVertical align) {
    const int value = static_cast<int>(align);
    if (value < 0 || value > 2) throw std::invalid_argument("argument vertical is error!");
    m_alignV = align;
}

void TCtrl::TSetTextAlignHorizontal(AlignHorizontal align) {
    const int value = static_cast<int>(align);
    if (value < 0 || value > 2) throw std::invalid_argument("argument horizontal is error!");
    m_alignH = align;
}

// ---- font and format -------------------------------------------------------------------------

int TCtrl::GetFont(TFont* out, int size) {
    if (!out || size != static_cast<int>(sizeof(TFont))) return 0;
    *out = m_font;
    return 1;
}

int TCtrl::GetStrFormat(TStrFormat* out, int size) {
    if (!out || size != static_cast<int>(sizeof(TStrFormat))) return 0;
    *out = m_sf;
    return 1;
}

TFont* TCtrl::SelectFont(TFont* font) {
    if (!m_pFontPrev) m_pFontPrev = std::make_unique<TFont>();
    *m_pFontPrev = m_font;
    if (font) m_font = *font;
    OnFontChange();
    return m_pFontPrev.get();
}

TStrFormat* TCtrl::SelectStrFormat(TStrFormat* format) {
    m_sfPrev = m_sf;
    if (format) m_sf = *format;
    OnStrFormatChange();
    return &m_sfPrev;
}

int TCtrl::OnBkgndChange() {
    if (!OwnerHasWindow()) return 0;
    CDC* picture = m_pOwner->m_pCurDC;
    if (!picture || !picture->m_hDC) return 0;
    const CRect& rc = m_rcCtrl;
    if (rc.IsRectEmpty() || rc.left < 0 || rc.top < 0 || rc.right > m_pOwner->m_szPicture.cx ||
        rc.bottom > m_pOwner->m_szPicture.cy)
        return 0;
    COLORREF average = 0;
    if (!platform::ui::AverageDcColor(picture->m_hDC, rc, &average)) return 0;
    const bool light = GetRValue(average) >= 128 || GetGValue(average) >= 128 || GetBValue(average) >= 128;
    m_font.color = light ? RGB(0, 0, 0) : RGB(255, 255, 255);
    TFont font = m_font;
    TStrFormat format = m_sf;
    SetText(m_strText, &font, &format);
    return 1;
}

// ---- drawing ---------------------------------------------------------------------------------

int TCtrl::DrawCtrl(CDC* dc) {
    if (!m_bVisible || !dc || !dc->m_hDC) return 0;
    std::lock_guard<std::recursive_mutex> guard(m_csImage);
    if (m_bEnable) {
        int slot = m_nStatus == TSTATUS_NORMAL    ? TIMG_NORMAL
                   : m_nStatus == TSTATUS_HOVER   ? TIMG_HOVER
                   : m_nStatus == TSTATUS_PRESSED ? TIMG_CLICKED
                                                  : -1;
        // A state without a picture of its own (a passive band or line, a button given one
        // picture, a state picture that did not decode) shows the normal one: every control
        // takes the hover state, and the part of the window under the pointer vanished.
        if (slot > TIMG_NORMAL && !HasPicture(StatePicture(slot), m_rcImageSrc[slot])) slot = TIMG_NORMAL;
        if (slot >= 0) DrawPicture(dc, m_pImageDC[slot], m_rcCtrl, m_rcImageSrc[slot], 255);
    } else {
        DrawPicture(dc, m_pImageDC[TIMG_NORMAL], m_rcCtrl, m_rcImageSrc[TIMG_NORMAL], kDisabledAlpha);
    }
    const CRect& iconPlace = m_nIconType != 0 ? m_rcIconPlace : m_rcCtrl;
    DrawPicture(dc, m_pImageDC[TIMG_ICON], iconPlace, m_rcImageSrc[TIMG_ICON], m_nIconAlpha);
    DrawPicture(dc, m_pImageDC[TIMG_STATUS], iconPlace, m_rcImageSrc[TIMG_ICON], m_nIconAlpha);
    PaintTextPicture();
    CRect textTo = m_rcText, textFrom = m_rcTextSrc;
    {
        // A picture kept from a narrower width (CaptionFitsBoth) is clear past its own width.
        std::lock_guard<std::recursive_mutex> guard(m_csTextBusy);
        const int beyond = m_pTextPainted ? textFrom.right - m_pTextPainted->width : 0;
        if (beyond > 0 && textFrom.Width() == textTo.Width()) {
            textFrom.right -= beyond;
            textTo.right -= beyond;
        }
    }
    DrawPicture(dc, &m_dcText, textTo, textFrom, m_bEnable ? 255 : kDisabledAlpha);
    return 1;
}

}  // namespace veneer
