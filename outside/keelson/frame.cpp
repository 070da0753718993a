// Handles, modules and callbacks. Every call into a plug-in runs without the lock held, since
// plug-ins call back into keelson (children, TPostMessage) from inside those calls. A handle
// that is busy (a call into its plug-in is on the stack) is only marked when released; the
// outermost call destroys it on its way out, so no plug-in object is deleted under its own
// running code. When that outermost call is the plug-in's own TPostMessage (from its timer or
// window handler, outside any Frm* call), the plug-in's code resumes after it returns: the
// destruction then waits for the next turn of the thread's message loop.
//
// A module's application objects start right after it is loaded and stop right before it is
// unloaded, as a library's entry does on Windows. One file may be known under several names
// (links), each a module entry of its own with the same library handle: the objects start with
// the first entry of a library and stop with its last.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interfaces/keelson/keelson.h"
#include "outside/keelson/frame_internal.h"
#include "platform/afx/afxwin.h"
#include "platform/afx/winapp.h"
#include "platform/base/modules.h"
#include "platform/base/paths.h"
#include "platform/ui/message.h"

namespace keelson {

struct Module {
    HMODULE library = nullptr;
    // A module that has hosted an instance stays loaded: its code may still run after the
    // release (deferred destruction returns into it, its objects' timers and observers).
    bool hosted = false;
    PFN_PlgCreate create = nullptr;
    PFN_PlgOnMessage onMessage = nullptr;
    PFN_PlgOnCallPlugin onCallPlugin = nullptr;
    PFN_PlgDestroy destroy = nullptr;
    PFN_PlgSet set = nullptr;
    PFN_PlgSetInt setInt = nullptr;
    PFN_PlgGet get = nullptr;
    PFN_PlgGetInt getInt = nullptr;
};

struct Callback {
    PLUGINCALLBACK fn;
    void* user;
    bool live = true;
};

struct Instance {
    _HPLUGIN handle;
    Module* module = nullptr;
    uint64_t serial = 0;  // creation order, never reused (a handle's address may be)
    std::string name;
    std::vector<std::shared_ptr<Callback>> callbacks;
    int busy = 0;           // calls into the plug-in on the stack now
    bool released = false;  // FrmReleasePlugin came; no more calls in, no callbacks out
    bool destroying = false;
};

namespace {

// One FrmBroadcast under way: the command and the instances that heard it so far.
struct Round {
    std::string cmd;
    std::set<uint64_t> heard;
};

struct Registry {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<Module>> modules;  // by file path
    std::map<HMODULE, int> appStarts;  // module entries per library whose objects started
    std::map<_HPLUGIN*, std::unique_ptr<Instance>> live;
    std::vector<Instance*> deferred;  // released inside their own TPostMessage; not yet finished
    uint64_t nextSerial = 1;
    std::vector<Round*> rounds;  // nested when a plug-in broadcasts inside a broadcast
};

Registry& Reg() {
    static Registry* r = new Registry;  // plug-ins may be released from static destructors
    return *r;
}

// The instance behind a handle, released or not; null for a handle we never made or already
// finished. The caller holds the lock.
Instance* FindLocked(_HPLUGIN* h) {
    auto it = Reg().live.find(h);
    return it == Reg().live.end() ? nullptr : it->second.get();
}

// A module name names a file inside the program folder: no absolute path, no "..".
bool AcceptableModuleName(const char* module) {
    if (!module || !*module) return false;
    std::string_view name(module);
    if (name.front() == '/' || name.front() == '\\') return false;
    return !platform::HasParentPart(name);
}

template <class Fn>
bool Lookup(HMODULE library, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(GetProcAddress(library, name));
    return fn != nullptr;
}

// InitInstance of the library's application objects unless another entry of it started them.
// False when one fails; those that did start are stopped again, as after a failing entry.
bool StartApps(HMODULE library) {
    {
        std::lock_guard<std::mutex> g(Reg().lock);
        // Counted before the objects run: a create from inside InitInstance must not start them again.
        if (Reg().appStarts[library]++ > 0) return true;
    }
    if (platform::ui::StartModuleApps(library)) return true;
    platform::ui::StopModuleApps(library);
    std::lock_guard<std::mutex> g(Reg().lock);
    Reg().appStarts.erase(library);
    return false;
}

// ExitInstance of the library's application objects when this was its last started entry.
void StopApps(HMODULE library) {
    {
        std::lock_guard<std::mutex> g(Reg().lock);
        auto it = Reg().appStarts.find(library);
        if (it == Reg().appStarts.end() || --it->second > 0) return;
        Reg().appStarts.erase(it);
    }
    platform::ui::StopModuleApps(library);
}

// The module for `file`, loaded and started once; null when it does not load, lacks an export
// or does not start.
Module* LoadModule(const char* module, const std::string& file) {
    {
        std::lock_guard<std::mutex> g(Reg().lock);
        auto it = Reg().modules.find(file);
        if (it != Reg().modules.end()) return it->second.get();
    }
    HMODULE library = LoadLibraryA(module);
    if (!library) return nullptr;
    auto m = std::make_unique<Module>();
    m->library = library;
    if (!Lookup(library, "PlgCreate", m->create) || !Lookup(library, "PlgOnMessage", m->onMessage) ||
        !Lookup(library, "PlgOnCallPlugin", m->onCallPlugin) ||
        !Lookup(library, "PlgDestroy", m->destroy) || !Lookup(library, "PlgSet", m->set) ||
        !Lookup(library, "PlgSetInt", m->setInt) || !Lookup(library, "PlgGet", m->get) ||
        !Lookup(library, "PlgGetInt", m->getInt) || !StartApps(library)) {
        FreeLibrary(library);
        return nullptr;
    }
    Module* kept = nullptr;
    {
        std::lock_guard<std::mutex> g(Reg().lock);
        auto [it, added] = Reg().modules.emplace(file, std::move(m));
        if (added) return it->second.get();
        kept = it->second.get();
    }
    // A module loaded meanwhile by a nested create keeps its entry; drop our extra start and reference.
    StopApps(library);
    FreeLibrary(library);
    return kept;
}

// Stops and unloads `module` when no instance lives in it (and, unless `evenHosted`, it never
// hosted one). True when it was unloaded.
bool Unload(Module* module, bool evenHosted) {
    HMODULE library = nullptr;
    {
        std::lock_guard<std::mutex> g(Reg().lock);
        auto entry = std::find_if(Reg().modules.begin(), Reg().modules.end(),
                                  [&](const auto& m) { return m.second.get() == module; });
        if (entry == Reg().modules.end() || (module->hosted && !evenHosted)) return false;
        for (auto& [h, in] : Reg().live)
            if (in->module == module) return false;
        library = module->library;
        Reg().modules.erase(entry);
    }
    StopApps(library);
    FreeLibrary(library);
    return true;
}

// `in` hears `cmd` now: every broadcast of that command under way counts it as reached.
void NoteHeard(const Instance* in, const char* cmd) {
    std::lock_guard<std::mutex> g(Reg().lock);
    for (Round* round : Reg().rounds)
        if (round->cmd == cmd) round->heard.insert(in->serial);
}

// PlgDestroy and the handle's end. The instance is busy meanwhile, so calls that the plug-in's
// teardown makes on its own handle find it released and do nothing.
void Finish(Instance* in) {
    _HPLUGIN* h = &in->handle;
    Module* module = in->module;
    if (h->pPlugin) module->destroy(h);
    std::unique_ptr<Instance> gone;
    {
        std::lock_guard<std::mutex> g(Reg().lock);
        auto it = Reg().live.find(h);
        if (it != Reg().live.end()) {
            gone = std::move(it->second);
            Reg().live.erase(it);
        }
    }
}

void CALLBACK FinishDeferred(HWND, UINT, UINT_PTR timerId, DWORD) {
    KillTimer(nullptr, timerId);
    std::vector<Instance*> due;
    {
        std::lock_guard<std::mutex> g(Reg().lock);
        due.swap(Reg().deferred);
    }
    for (Instance* in : due) Finish(in);
}

// Finishes `in` on the next turn of this thread's message loop; at once when no timer can be made.
void FinishLater(Instance* in) {
    {
        std::lock_guard<std::mutex> g(Reg().lock);
        Reg().deferred.push_back(in);
    }
    if (SetTimer(nullptr, 0, 0, &FinishDeferred)) return;
    {
        std::lock_guard<std::mutex> g(Reg().lock);
        auto& d = Reg().deferred;
        d.erase(std::remove(d.begin(), d.end(), in), d.end());
    }
    Finish(in);
}

// A call into the plug-in of a live, unreleased handle; leaving it completes a release that
// came meanwhile (later, for a `deferred` entry: the plug-in's own code is still running).
class Entry {
public:
    explicit Entry(_HPLUGIN* h, bool deferred = false) : deferred_(deferred) {
        if (!h) return;
        std::lock_guard<std::mutex> g(Reg().lock);
        Instance* in = FindLocked(h);
        if (!in || in->released) return;
        in_ = in;
        ++in_->busy;
    }
    ~Entry() {
        if (!in_) return;
        bool finish = false;
        {
            std::lock_guard<std::mutex> g(Reg().lock);
            finish = --in_->busy == 0 && in_->released && !in_->destroying;
            if (finish) in_->destroying = true;
        }
        if (!finish) return;
        if (deferred_) FinishLater(in_);
        else Finish(in_);
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    Instance* operator->() const { return in_; }
    Instance* get() const { return in_; }
    explicit operator bool() const { return in_ != nullptr; }

private:
    bool deferred_;
    Instance* in_ = nullptr;
};

}  // namespace

int PostUp(_HPLUGIN* h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Entry in(h, true);
    if (!in) return 0;
    std::vector<std::shared_ptr<Callback>> callbacks;
    {
        std::lock_guard<std::mutex> g(Reg().lock);
        callbacks = in->callbacks;
    }
    for (const auto& cb : callbacks) {
        PLUGINCALLBACK fn;
        void* user;
        {
            std::lock_guard<std::mutex> g(Reg().lock);
            // Unadvised or released by an earlier callback of this round.
            if (!cb->live || in->released) continue;
            fn = cb->fn;
            user = cb->user;
        }
        fn(msg, wParam, lParam, h, user);
    }
    return 1;
}

}  // namespace keelson

using keelson::Entry;
using keelson::Instance;
using keelson::Reg;

_HPLUGIN* FrmCreatePlugin(const char* module, const char* instance, const char* param,
                          HWND parent) {
    if (!keelson::AcceptableModuleName(module)) return nullptr;
    std::string file = platform::ModuleFilePath(module);
    std::string folder = platform::ProgramFolder();
    if (file.compare(0, folder.size(), folder) != 0) return nullptr;
    keelson::Module* m = keelson::LoadModule(module, file);
    if (!m) return nullptr;

    auto owned = std::make_unique<Instance>();
    Instance* in = owned.get();
    in->module = m;
    in->name = instance ? instance : "";
    in->handle.frame = in;
    in->busy = 1;  // PlgCreate is a call into the plug-in like any other
    _HPLUGIN* h = &in->handle;
    {
        std::lock_guard<std::mutex> g(Reg().lock);
        in->serial = Reg().nextSerial++;
        Reg().live.emplace(h, std::move(owned));
    }
    CWnd* parentWnd = parent && IsWindow(parent) ? CWnd::FromHandle(parent) : nullptr;
    int created = m->create(h, param, parentWnd);

    bool ok;
    {
        std::lock_guard<std::mutex> g(Reg().lock);
        --in->busy;
        ok = created && h->pPlugin && !in->released;
        if (ok) {
            m->hosted = true;
        } else {
            in->released = true;
            in->destroying = true;
        }
    }
    if (ok) return h;
    keelson::Finish(in);
    keelson::Unload(m, false);
    return nullptr;
}

int FrmCallPlugin(_HPLUGIN* h, const char* cmd, const char* arg) {
    Entry in(h);
    if (!in || !cmd) return 0;
    keelson::NoteHeard(in.get(), cmd);
    return in->module->onCallPlugin(h, cmd, arg);
}

int FrmPluginMessage(_HPLUGIN* h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Entry in(h);
    if (!in) return 0;
    return in->module->onMessage(h, msg, wParam, lParam);
}

int FrmSet(_HPLUGIN* h, const char* name, const char* value) {
    Entry in(h);
    if (!in || !name) return 0;
    return in->module->set(h, name, value);
}

int FrmSetInt(_HPLUGIN* h, const char* name, int value) {
    Entry in(h);
    if (!in || !name) return 0;
    return in->module->setInt(h, name, value);
}

int FrmGet(_HPLUGIN* h, const char* name, char* buffer, int size) {
    Entry in(h);
    if (!in || !name || !buffer || size <= 0) return 0;
    return in->module->get(h, name, buffer, size);
}

int FrmGetInt(_HPLUGIN* h, const char* name, int* value) {
    Entry in(h);
    if (!in || !name || !value) return 0;
    return in->module->getInt(h, name, value);
}

int FrmAdviseCallback(_HPLUGIN* h, PLUGINCALLBACK cb, void* user) {
    if (!h || !cb) return 0;
    std::lock_guard<std::mutex> g(Reg().lock);
    Instance* in = keelson::FindLocked(h);
    if (!in || in->released) return 0;
    for (const auto& existing : in->callbacks) {
        if (existing->fn == cb) {
            existing->user = user;
            return 1;
        }
    }
    in->callbacks.push_back(std::make_shared<keelson::Callback>(keelson::Callback{cb, user}));
    return 1;
}

int FrmUnadviseCallback(_HPLUGIN* h, PLUGINCALLBACK cb) {
    if (!h || !cb) return 0;
    std::lock_guard<std::mutex> g(Reg().lock);
    Instance* in = keelson::FindLocked(h);
    if (!in) return 0;
    auto& callbacks = in->callbacks;
    for (auto c = callbacks.begin(); c != callbacks.end(); ++c) {
        if ((*c)->fn == cb) {
            (*c)->live = false;
            callbacks.erase(c);
            return 1;
        }
    }
    return 0;
}

int FrmReleasePlugin(_HPLUGIN* h) {
    if (!h) return 0;
    Instance* in = nullptr;
    {
        std::lock_guard<std::mutex> g(Reg().lock);
        in = keelson::FindLocked(h);
        if (!in || in->released) return 0;
        in->released = true;
        for (const auto& cb : in->callbacks) cb->live = false;
        in->callbacks.clear();
        if (in->busy > 0) return 1;  // the outermost call finishes it
        in->destroying = true;
    }
    keelson::Finish(in);
    return 1;
}

const char* FrmInstanceName(_HPLUGIN* h) {
    if (!h) return "";
    std::lock_guard<std::mutex> g(Reg().lock);
    Instance* in = keelson::FindLocked(h);
    return in ? in->name.c_str() : "";
}

int FrmBroadcast(const char* cmd, const char* arg) {
    if (!cmd) return 0;
    keelson::Round round{cmd, {}};
    std::vector<std::pair<uint64_t, _HPLUGIN*>> targets;
    {
        std::lock_guard<std::mutex> g(Reg().lock);
        Reg().rounds.push_back(&round);
        for (const auto& [h, in] : Reg().live)
            if (!in->released) targets.emplace_back(in->serial, h);
    }
    std::sort(targets.begin(), targets.end());
    for (const auto& [serial, h] : targets) {
        {
            std::lock_guard<std::mutex> g(Reg().lock);
            Instance* in = keelson::FindLocked(h);
            // Gone (its address may hold a newer handle), released, still inside its PlgCreate,
            // or already handed the command by its creator.
            if (!in || in->serial != serial || in->released || !in->handle.pPlugin || round.heard.count(serial))
                continue;
        }
        FrmCallPlugin(h, cmd, arg);
    }
    std::lock_guard<std::mutex> g(Reg().lock);
    std::erase(Reg().rounds, &round);
    return static_cast<int>(round.heard.size());
}

int FrmUnloadModules() {
    std::vector<keelson::Module*> modules;
    {
        std::lock_guard<std::mutex> g(Reg().lock);
        for (const auto& [file, m] : Reg().modules) modules.push_back(m.get());
    }
    int unloaded = 0;
    for (keelson::Module* m : modules)
        if (keelson::Unload(m, true)) ++unloaded;
    return unloaded;
}
