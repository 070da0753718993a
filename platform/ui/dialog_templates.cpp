#include "platform/ui/dialog_templates.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/gfx/fonts.h"
#include "platform/ui/dialog_template_ids.h"

namespace platform::ui {

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::pair<UINT, HINSTANCE>, DialogTemplate> templates;
    // Base units of the dialogs made from templates, for MapDialogRect.
    std::map<HWND, SIZE> dialogUnits;
};

Registry& Templates() {
    static Registry* r = new Registry;  // modules register from static constructors
    return *r;
}

int MulDivRound(int value, int num, int den) {
    long long p = static_cast<long long>(value) * num;
    return static_cast<int>(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}

// Base units as the dialog manager makes them from a font: the average width of a letter (from the
// width of "A..Za..z", rounded) and the text height.
SIZE UnitsOfFont(int lettersWidth, int textHeight) { return SIZE{(lettersWidth / 26 + 1) / 2, textHeight}; }

}  // namespace

void RegisterDialogTemplate(UINT id, const DialogTemplate& tmpl, HINSTANCE module) {
    std::lock_guard<std::mutex> g(Templates().lock);
    Templates().templates[{id, module}] = tmpl;
}

void UnregisterDialogTemplate(UINT id, HINSTANCE module) {
    std::lock_guard<std::mutex> g(Templates().lock);
    Templates().templates.erase({id, module});
}

bool FindDialogTemplate(UINT id, const std::vector<HINSTANCE>& modules, DialogTemplate* out) {
    std::lock_guard<std::mutex> g(Templates().lock);
    auto& all = Templates().templates;
    auto it = all.end();
    for (HINSTANCE module : modules) {
        if (module) it = all.find({id, module});
        if (it != all.end()) break;
    }
    if (it == all.end()) it = all.find({id, nullptr});
    if (it == all.end()) {
        it = all.lower_bound({id, nullptr});
        if (it != all.end() && it->first.first != id) it = all.end();
    }
    if (it == all.end()) return false;
    if (out) *out = it->second;
    return true;
}

std::vector<UINT> RegisteredDialogTemplateIds(HINSTANCE module) {
    std::lock_guard<std::mutex> g(Templates().lock);
    std::vector<UINT> ids;
    for (const auto& [key, tmpl] : Templates().templates)
        if (key.second == module) ids.push_back(key.first);
    return ids;  // the map orders by id first
}

bool FindDialogTemplate(UINT id, HINSTANCE module, DialogTemplate* out) {
    return FindDialogTemplate(id, std::vector<HINSTANCE>{module}, out);
}

SIZE DialogBaseUnits(const std::string& faceName, WORD pointSize) {
    const int points = pointSize ? pointSize : 8;
    if (platform::gfx::SongFace(faceName.c_str())) {
        // Its own measures: the em (the text height) at the display's 96 dots per inch, Latin
        // letters half an em wide, so that the 52 letters measure 26 em. Not the drawn CJK font's
        // (wider letters, higher lines), which the templates were not laid out in.
        const int em = MulDivRound(points, 96, 72);
        return UnitsOfFont(26 * em, em);
    }
    // The system dialog font's units at 8 points (6 x 13), scaled: the face drawn for it here is
    // wider and higher than the one the templates were laid out in.
    return SIZE{MulDivRound(6, points, 8), MulDivRound(13, points, 8)};
}

RECT DialogUnitsToPixels(const DialogTemplate& tmpl, const RECT& dlu) {
    SIZE base = DialogBaseUnits(tmpl.faceName, tmpl.pointSize);
    return RECT{MulDivRound(dlu.left, base.cx, 4), MulDivRound(dlu.top, base.cy, 8), MulDivRound(dlu.right, base.cx, 4),
                MulDivRound(dlu.bottom, base.cy, 8)};
}

void RememberDialogUnits(HWND dialog, SIZE base) {
    std::lock_guard<std::mutex> g(Templates().lock);
    auto& units = Templates().dialogUnits;
    std::erase_if(units, [](const auto& entry) { return !IsWindow(entry.first); });
    units[dialog] = base;
}

}  // namespace platform::ui

LONG GetDialogBaseUnits() {
    const SIZE base = platform::ui::DialogBaseUnits(platform::ui::DialogTemplate{}.faceName, 8);
    return MAKELONG(base.cx, base.cy);
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    if (!rect || !IsWindow(dialog)) return FALSE;
    SIZE base = platform::ui::DialogBaseUnits(platform::ui::DialogTemplate{}.faceName, 8);
    {
        std::lock_guard<std::mutex> g(platform::ui::Templates().lock);
        auto it = platform::ui::Templates().dialogUnits.find(dialog);
        if (it != platform::ui::Templates().dialogUnits.end()) base = it->second;
    }
    RECT px{platform::ui::MulDivRound(rect->left, base.cx, 4), platform::ui::MulDivRound(rect->top, base.cy, 8),
            platform::ui::MulDivRound(rect->right, base.cx, 4), platform::ui::MulDivRound(rect->bottom, base.cy, 8)};
    *rect = px;
    return TRUE;
}
