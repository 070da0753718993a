// Face names to installed families, logical fonts to pango descriptions, and font objects.
#include "platform/gfx/fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/codepage.h"
#include "platform/base/text_case.h"
#include "platform/base/trace.h"
#include "platform/gfx/gdi_objects_internal.h"
#include "platform/gfx/text_context.h"

namespace platform::gfx {
namespace {

constexpr const char* kCjkFamily = "WenQuanYi Zen Hei";
constexpr const char* kSansFamily = "DejaVu Sans";
constexpr const char* kMonoFamily = "DejaVu Sans Mono";
constexpr const char* kSerifFamily = "DejaVu Serif";

// Faces the suite and its skins name, in UTF-8 and lower case.
const char* KnownFamily(const std::string& face) {
    static const std::map<std::string, const char*> known = {
        {"宋体", kCjkFamily}, {"simsun", kCjkFamily}, {"新宋体", kCjkFamily},
        {"nsimsun", kCjkFamily}, {"微软雅黑", kCjkFamily}, {"microsoft yahei", kCjkFamily},
        {"黑体", kCjkFamily}, {"simhei", kCjkFamily}, {"楷体", kCjkFamily},
        {"楷体_gb2312", kCjkFamily}, {"kaiti", kCjkFamily}, {"仿宋", kCjkFamily},
        {"仿宋_gb2312", kCjkFamily}, {"fangsong", kCjkFamily}, {"幼圆", kCjkFamily},
        {"tahoma", kSansFamily}, {"arial", kSansFamily}, {"verdana", kSansFamily},
        {"ms shell dlg", kSansFamily}, {"ms shell dlg 2", kSansFamily}, {"system", kSansFamily},
        {"ms sans serif", kSansFamily}, {"segoe ui", kSansFamily}, {"helvetica", kSansFamily},
        {"courier new", kMonoFamily}, {"courier", kMonoFamily}, {"consolas", kMonoFamily},
        {"fixedsys", kMonoFamily}, {"times new roman", kSerifFamily}, {"georgia", kSerifFamily},
    };
    auto it = known.find(face);
    return it == known.end() ? nullptr : it->second;
}

bool Installed(const std::string& family) {
    static std::mutex mutex;
    static std::map<std::string, bool> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(family);
    if (it != cache.end()) return it->second;
    bool found = false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (FcFontSet* set = FcFontList(nullptr, pattern, fields)) {
        found = set->nfont > 0;
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(fields);
    FcPatternDestroy(pattern);
    cache.emplace(family, found);
    return found;
}

}  // namespace

std::string FontFamilyFor(const char* gbkFace) {
    if (!gbkFace || !*gbkFace) return kCjkFamily;
    std::string utf8;
    if (!TryCp936ToUtf8(gbkFace, utf8)) return kCjkFamily;
    std::string key = platform::LowerAscii(utf8);
    if (const char* family = KnownFamily(key)) return Installed(family) ? family : kCjkFamily;
    return Installed(utf8) ? utf8 : kCjkFamily;
}

LOGFONTA DefaultGuiLogFont() {
    LOGFONTA lf{};
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = GB2312_CHARSET;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::strcpy(lf.lfFaceName, "宋体");
    return lf;
}

PangoFontDescription* NewFontDescription(const LOGFONTA& lf) {
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    std::string family = FontFamilyFor(face);
    // Glyphs the chosen family lacks (Chinese in a Latin face) come from the CJK family.
    if (family != kCjkFamily) family += std::string(",") + kCjkFamily;

    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, family.c_str());
    LONG weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<LONG>(lf.lfWeight, 100, 1000);
    pango_font_description_set_weight(desc, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(desc, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);

    double pixels = 12;
    if (lf.lfHeight < 0) {
        pixels = -static_cast<double>(lf.lfHeight);
    } else if (lf.lfHeight > 0) {
        // A cell height: scale the em so that ascent + descent fill it.
        pango_font_description_set_absolute_size(desc, 100.0 * PANGO_SCALE);
        double cell = 0;
        {
            TextLock lock;
            PangoContext* context = MeasureContext();
            PangoFontMetrics* m = pango_context_get_metrics(context, desc, nullptr);
            cell = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) /
                   static_cast<double>(PANGO_SCALE);
            pango_font_metrics_unref(m);
        }
        pixels = cell > 0 ? lf.lfHeight * 100.0 / cell : lf.lfHeight;
    }
    pango_font_description_set_absolute_size(desc, std::max(1.0, pixels) * PANGO_SCALE);
    PLATFORM_TRACE(gdi, "font \"%s\" height %d weight %d -> %s %.1f px", Cp936ToUtf8(face).c_str(),
                   static_cast<int>(lf.lfHeight), static_cast<int>(weight), family.c_str(), std::max(1.0, pixels));
    return desc;
}

namespace detail {

const PangoFontDescription* Font::Desc() {
    if (!desc_) desc_.reset(NewFontDescription(log));
    return desc_.get();
}

const std::string& Font::Key() {
    if (key_.empty()) {
        char* face = pango_font_description_to_string(Desc());
        key_ = std::string(1, static_cast<char>('0' + (log.lfUnderline ? 1 : 0) + (log.lfStrikeOut ? 2 : 0))) + face;
        g_free(face);
    }
    return key_;
}

}  // namespace detail
}  // namespace platform::gfx

using namespace platform::gfx::detail;

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
    if (!lf) return nullptr;
    auto f = std::make_shared<Font>();
    f->log = *lf;
    f->log.lfFaceName[LF_FACESIZE - 1] = '\0';
    return static_cast<HFONT>(Register(std::move(f)));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}
