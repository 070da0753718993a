// The plug-in host framework as the suite calls it: the plug-in handle, the plug-in base class,
// the creator's calls on a child plug-in and the callback through which the child talks back.
// Everything runs on the UI thread; calls are synchronous. Texts are code page 936.
#pragma once

#include <string>

#include "corekit/tobject.h"
#include "platform/base/wintypes.h"

class CWnd;
class TPlugin;

namespace keelson {
struct Instance;  // the framework's own bookkeeping for one handle
}

// One plug-in instance. The creator gets it from FrmCreatePlugin and gives it back to every
// Frm* call; the plug-in's exports get it first. The two public fields are the plug-in's to
// write: pPlugin in PlgCreate, hWnd when (and only when) it made its window. Creators read
// hWnd to show, hide or place the child.
struct _HPLUGIN {
    HWND hWnd = nullptr;                   // the plug-in's window, or null
    TPlugin* pPlugin = nullptr;            // the plug-in object, or null
    keelson::Instance* frame = nullptr;    // keelson's; null for a handle keelson did not make
};

typedef _HPLUGIN* HPLUGIN;

// Notifications a plug-in hands up to the main program with TPostMessage (the main program's
// callback answers them during the call).
#define TMSG_HOST_REQUEST 263680     // wParam 0: open the host's tab lParam; 2: leave tab lParam
#define TMSG_HOST_QUERY 263682       // wParam the text "get_plg_wid" or "get_plg_hei"; lParam an
                                     // int* the host fills with the plug-in area's width or height
#define TMSG_HOST_QUICKSTART 263683  // wParam 3; lParam the quick-start item's id

// A creator's callback for one child: receives what the child hands up with TPostMessage,
// synchronously, on the thread that called TPostMessage (the UI thread). Returns 0.
typedef int(__stdcall* PLUGINCALLBACK)(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN* h,
                                       void* user);

// Base of every plug-in object. A plug-in class derives from it with corekit::TObject as a
// virtual base: class TMine : public TPlugin, public virtual corekit::TObject.
class TPlugin : public virtual corekit::TObject {
public:
    // The handle the plug-in lives in; name and parent are those given to PlgCreate (either
    // may be null) and are kept only for the plug-in to read back.
    TPlugin(_HPLUGIN* h, const char* name, CWnd* parent);
    ~TPlugin() override;

    // PlgOnMessage: keelson's own does nothing and returns 1.
    virtual int PluginOnMessage(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN* h);
    // PlgOnCallPlugin: the command dispatcher. `arg` is usually a text but may carry a pointer
    // (a MSG* for "pretranslatemessage", a record) or an integer cast to the pointer type;
    // it is pointer-sized. keelson's own ignores the command and returns 1.
    virtual int PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN* h);
    // PlgDestroy, before the object is deleted: keelson's own does nothing and returns 1.
    virtual int PluginOnDestroy();

    // Hands a notification to every callback the creator registered on this plug-in's handle,
    // synchronously, in registration order; a callback may unadvise or release the plug-in
    // during the call (the release then completes when the outermost call into the plug-in
    // returns; when this TPostMessage is itself that outermost call, on the next turn of the
    // thread's message loop, as the plug-in's own code resumes after it). Returns 1 when the
    // handle is live, 0 otherwise.
    int TPostMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    _HPLUGIN* PluginHandle() const noexcept { return handle_; }
    const char* PluginName() const noexcept { return name_.c_str(); }  // never null
    CWnd* PluginParent() const noexcept { return parent_; }

private:
    _HPLUGIN* handle_;
    std::string name_;
    CWnd* parent_;
};

// Loads "<module>.so" from the program folder (a Windows name "x.dll" maps to x.so; a name
// that leaves the program folder is refused) and starts its application objects
// (CWinApp::InitInstance, once per module; a failing start refuses the module), makes a handle
// and calls the module's PlgCreate with (handle, param, the parent's window object or null). `instance` names the class the
// creator asks for and is kept with the handle; `param` (null allowed) is the text PlgCreate
// receives as its name. Null when the module or one of its eight exports is missing, its start
// fails, or PlgCreate fails or leaves no object.
_HPLUGIN* FrmCreatePlugin(const char* module, const char* instance, const char* param,
                          HWND parent);
// The child's PlgOnCallPlugin; 0 for a null or released handle. For "pretranslatemessage" (and
// dockyard's "onpretranslatemessage", which passes it on to its tab) `arg` is the caller's own
// MSG record, not a copy: a plug-in that takes the key dispatches it and empties the record
// (message WM_NULL, wParam and lParam 0), which tells the caller that the key has been handled
// and must not be translated or dispatched again. The answer travels in the record, not in the
// result, so that it passes unchanged through a plug-in that hands the key on to its child.
int FrmCallPlugin(_HPLUGIN* h, const char* cmd, const char* arg);
// The child's PlgOnMessage; 0 for a null or released handle.
int FrmPluginMessage(_HPLUGIN* h, UINT msg, WPARAM wParam, LPARAM lParam);
// Properties of the child's corekit::TObject table through PlgSet/PlgSetInt/PlgGet/PlgGetInt;
// their results, or 0 for a null or released handle.
int FrmSet(_HPLUGIN* h, const char* name, const char* value);
int FrmSetInt(_HPLUGIN* h, const char* name, int value);
int FrmGet(_HPLUGIN* h, const char* name, char* buffer, int size);
int FrmGetInt(_HPLUGIN* h, const char* name, int* value);
// Registers a callback for the child's notifications. The same callback twice is kept once
// (its user data updated); several different callbacks may be registered. 1, or 0 for a null
// handle or callback.
int FrmAdviseCallback(_HPLUGIN* h, PLUGINCALLBACK cb, void* user);
// 1 when the callback was registered; 0 otherwise (null handle included).
int FrmUnadviseCallback(_HPLUGIN* h, PLUGINCALLBACK cb);
// PlgDestroy, then frees the handle; the caller forgets it. A null handle does nothing.
// Called while the plug-in is running (from its own callback), it takes effect when that
// call returns; no callback is called and no Frm* call reaches the plug-in after this.
int FrmReleasePlugin(_HPLUGIN* h);
// The instance name given to FrmCreatePlugin; "" for a null handle.
const char* FrmInstanceName(_HPLUGIN* h);
// A host-wide command (logincomplete, offline, promsgbkgndchange, proexit) to every live plug-in
// of the process, whoever created it, in creation order, so a creator hears it before its
// children. Each instance hears it once per call: one that its creator already handed the
// command to during the round (dockyard passes unknown commands on) is not called again; one
// released or created meanwhile is left out. Returns how many instances heard it; 0 for a null
// command.
int FrmBroadcast(const char* cmd, const char* arg);
// Unloads every module that has no live instance, after its application objects'
// ExitInstance. For the main program's end, once its plug-ins are released and no plug-in code
// is on the stack. A later FrmCreatePlugin loads and starts the module again. Returns the
// number of modules unloaded.
int FrmUnloadModules();

// The eight exports every plug-in module has (interfaces/keelson/plugin_exports.h defines
// them from a TPlugin subclass). Each returns 1 unless its Frm* counterpart says otherwise.
typedef int(__stdcall* PFN_PlgCreate)(_HPLUGIN* h, const char* name, CWnd* parent);
typedef int(__stdcall* PFN_PlgOnMessage)(_HPLUGIN* h, UINT msg, WPARAM wParam, LPARAM lParam);
typedef int(__stdcall* PFN_PlgOnCallPlugin)(_HPLUGIN* h, const char* cmd, const char* arg);
typedef int(__stdcall* PFN_PlgDestroy)(_HPLUGIN* h);
typedef int(__stdcall* PFN_PlgSet)(_HPLUGIN* h, const char* name, const char* value);
typedef int(__stdcall* PFN_PlgSetInt)(_HPLUGIN* h, const char* name, int value);
typedef int(__stdcall* PFN_PlgGet)(_HPLUGIN* h, const char* name, char* buffer, int size);
typedef int(__stdcall* PFN_PlgGetInt)(_HPLUGIN* h, const char* name, int* value);
