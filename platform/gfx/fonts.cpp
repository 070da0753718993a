// Face names to installed families, logical fonts to pango descriptions, and font objects.
#include "platform/gfx/fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/text_case.h"
#include "platform/base/trace.h"
#include "platform/gfx/gdi_objects_internal.h"
#include "platform/gfx/text_context.h"

namespace platform::gfx {
namespace {

// Turns logical fonts into pango descriptions whose family is looked up in fontconfig. A face name
// in code page 936 becomes a lower-case UTF-8 key, the key is looked up in a table of known faces,
// and the result counts only if fontconfig lists it; otherwise the CJK family is used.
// NewFontDescription joins that family with size, weight and style. Font objects hold just the
// LOGFONTA at creation and build their description and cache key on first use.
constexpr const char* kCjkFamily = "WenQuanYi Zen Hei";
constexpr const char* kSansFamily = "DejaVu Sans";
constexpr const char* kMonoFamily = "DejaVu Sans Mono";
constexpr const char* kSerifFamily = "DejaVu Serif";

// Face names as the tables below hold them: UTF-8 (u8 literals, whatever the narrow literals' code
// page), ASCII letters in lower case.
std::string FaceKey(std::u8string_view face) { return std::string(face.begin(), face.end()); }

// The key of a face name given in code page 936; false when it is no code page 936 text.
bool FaceKey(const char* gbkFace, std::string& key) {
    std::string utf8;
    if (!TryCp936ToUtf8(gbkFace, utf8)) return false;
    // Lower-casing has to wait until after the conversion: in code page 936 the second byte of a
    // Chinese character can have the value of an ASCII letter, and changing it would yield another
    // character.
    key = platform::LowerAscii(utf8);
    return true;
}

// The Song faces: drawn with the CJK font, whose Latin letters are wider than theirs (SongFace).
constexpr std::u8string_view kSongFaces[] = {u8"宋体", u8"simsun", u8"新宋体", u8"nsimsun"};

// Faces the suite and its skins name.
const char* KnownFamily(const std::string& face) {
    // Built once, on the first call, and read-only afterwards, so lookups need no lock.
    static const std::map<std::string, const char*> known = [] {
        const std::pair<std::u8string_view, const char*> faces[] = {
            {u8"微软雅黑", kCjkFamily}, {u8"microsoft yahei", kCjkFamily},
            {u8"黑体", kCjkFamily}, {u8"simhei", kCjkFamily}, {u8"楷体", kCjkFamily},
            {u8"楷体_gb2312", kCjkFamily}, {u8"kaiti", kCjkFamily}, {u8"仿宋", kCjkFamily},
            {u8"仿宋_gb2312", kCjkFamily}, {u8"fangsong", kCjkFamily}, {u8"幼圆", kCjkFamily},
            {u8"tahoma", kSansFamily}, {u8"arial", kSansFamily}, {u8"verdana", kSansFamily},
            {u8"ms shell dlg", kSansFamily}, {u8"ms shell dlg 2", kSansFamily}, {u8"system", kSansFamily},
            {u8"ms sans serif", kSansFamily}, {u8"segoe ui", kSansFamily}, {u8"helvetica", kSansFamily},
            {u8"courier new", kMonoFamily}, {u8"courier", kMonoFamily}, {u8"consolas", kMonoFamily},
            {u8"fixedsys", kMonoFamily}, {u8"times new roman", kSerifFamily}, {u8"georgia", kSerifFamily},
        };
        std::map<std::string, const char*> table;
        for (const auto& [face, family] : faces) table.emplace(FaceKey(face), family);
        // The Song faces come from the list SongFace uses, so both functions agree on which names
        // belong to it.
        for (std::u8string_view song : kSongFaces) table.emplace(FaceKey(song), kCjkFamily);
        return table;
    }();
    auto it = known.find(face);
    return it == known.end() ? nullptr : it->second;
}

// Asks fontconfig once per family and remembers the answer, negative ones too. A font installed
// while the program runs is therefore not noticed for a name already asked. The lock covers the
// query as well as the cache.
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
    // Listing returns only fonts that match the pattern. A best-match query would return a
    // substitute and make every family look installed.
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
    std::string key;
    if (!FaceKey(gbkFace, key)) return kCjkFamily;
    // A known face whose substitute is missing goes straight to the CJK family; its own name is
    // not tried.
    if (const char* family = KnownFamily(key)) return Installed(family) ? family : kCjkFamily;
    std::string utf8;
    // The key has lost its letter case, so the name is converted again to return the family as the
    // caller spelled it.
    TryCp936ToUtf8(gbkFace, utf8);
    return Installed(utf8) ? utf8 : kCjkFamily;
}

bool SongFace(const char* gbkFace) {
    std::string key;
    if (!gbkFace || !FaceKey(gbkFace, key)) return false;
    return std::any_of(std::begin(kSongFaces), std::end(kSongFaces),
                       [&](std::u8string_view song) { return FaceKey(song) == key; });
}

LOGFONTA DefaultGuiLogFont() {
    LOGFONTA lf{};
    // Negative means character height: 12 pixels, which is 9 points at 96 pixels per inch (9 * 96
    // / 72).
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = GB2312_CHARSET;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::strcpy(lf.lfFaceName, "宋体");
    return lf;
}

PangoFontDescription* NewFontDescription(const LOGFONTA& lf) {
    // One byte longer than the field, so a name that fills all 32 bytes still ends in a zero.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    std::string family = FontFamilyFor(face);
    // Glyphs the chosen family lacks (Chinese in a Latin face) come from the CJK family.
    if (family != kCjkFamily) family += std::string(",") + kCjkFamily;

    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, family.c_str());
    // Zero or less means normal, 400. Other values are held between 100 and 1000, so 1200 becomes
    // 1000.
    LONG weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<LONG>(lf.lfWeight, 100, 1000);
    pango_font_description_set_weight(desc, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(desc, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);

    // Used when lfHeight is 0.
    double pixels = 12;
    if (lf.lfHeight < 0) {
        pixels = -static_cast<double>(lf.lfHeight);
    } else if (lf.lfHeight > 0) {
        // A cell height: scale the em so that ascent + descent fill it.
        pango_font_description_set_absolute_size(desc, 100.0 * PANGO_SCALE);
        double cell = 0;
        {
            // The measuring context is used under the lock, and the metrics are released before
            // the lock ends.
            TextLock lock;
            PangoContext* context = MeasureContext();
            PangoFontMetrics* m = pango_context_get_metrics(context, desc, nullptr);
            cell = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) /
                   static_cast<double>(PANGO_SCALE);
            pango_font_metrics_unref(m);
        }
        // Scales from the trial size of 100 pixels. If ascent plus descent came to 120, a cell
        // height of 18 gives an em of 15 pixels. Without usable metrics the height is taken as it
        // is.
        pixels = cell > 0 ? lf.lfHeight * 100.0 / cell : lf.lfHeight;
    }
    // Replaces the trial size, if one was set. Absolute sizes are device units, not points, and
    // the result is never below one pixel.
    pango_font_description_set_absolute_size(desc, std::max(1.0, pixels) * PANGO_SCALE);
    PLATFORM_TRACE(gdi, "font \"%s\" height %d weight %d -> %s %.1f px", Cp936ToUtf8(face).c_str(),
                   static_cast<int>(lf.lfHeight), static_cast<int>(weight), family.c_str(), std::max(1.0, pixels));
    return desc;
}

namespace detail {

const PangoFontDescription* Font::Desc() {
    // Built once and owned by the Font. A later change to log would not reach the description, so
    // log must be final before the first call.
    if (!desc_) desc_.reset(NewFontDescription(log));
    return desc_.get();
}

const std::string& Font::Key() {
    if (key_.empty()) {
        char* face = pango_font_description_to_string(Desc());
        // The leading digit holds what the description cannot: 1 for underline plus 2 for
        // strike-out, so '3' means both. Without it, fonts differing only in those would share a
        // key. As the key is never empty once built, emptiness marks it as not yet made.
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
    // Cuts off a name the caller left without a terminator, so later readers of the field can
    // treat it as a string.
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
    // The structure is zeroed and the last byte is never written, so a long name is cut but still
    // terminated. A null face leaves the name empty, which selects the default family.
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}
