#include "platform/ui/dialog_templates.h"

#include <map>
#include <mutex>
#include <utility>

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

bool FindDialogTemplate(UINT id, HINSTANCE module, DialogTemplate* out) {
    return FindDialogTemplate(id, std::vector<HINSTANCE>{module}, out);
}

SIZE DialogBaseUnits(const std::string&, WORD pointSize) {
    int points = pointSize ? pointSize : 8;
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

LONG GetDialogBaseUnits() { return MAKELONG(6, 13); }

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    if (!rect || !IsWindow(dialog)) return FALSE;
    SIZE base{6, 13};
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
