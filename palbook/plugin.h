// The friends plug-in object the host creates through keelson: it owns the main IM window and
// the friends panel, turns the host's commands into panel operations and list messages, and
// hands the window's and the list's notifications up to the host.
#pragma once

#include <memory>

#include "interfaces/keelson/keelson.h"
#include "palbook/friend_panel.h"
#include "palbook/main_window.h"

namespace palbook {

// Observer messages the forwarder hands up to the host.
constexpr UINT TMSG_FRD_RCLICK = 5124;
constexpr UINT TMSG_FRD_DBLCLK = 5125;
constexpr UINT TMSG_FRD_STATUS = 5127;
constexpr UINT TMSG_FRD_GETPANELRECT = 5128;
constexpr UINT TMSG_FRD_COUNTS = 5129;
constexpr UINT TMSG_FRD_FLASH = 5136;
constexpr UINT TMSG_FRD_LOADED = 328724;
constexpr UINT TMSG_PENDING_ADDED = 394242;
constexpr UINT TMSG_PENDING_CLEARED = 394243;
constexpr UINT TMSG_CHAT_MSGARRIVED = 590853;
constexpr UINT TMSG_CHAT_SHOWN = 590854;

// The host's apmcall codes.
constexpr int kApmCallShow = 328721;
constexpr int kApmCallHide = 328722;

// True for the observer messages the host hears.
bool IsForwarded(UINT message);

class TPalbookPlugin : public TPlugin, public virtual corekit::TObject {
public:
    // The panel is the plug-in's; null makes the inert one. Without a window (`withWindow`
    // false, or the dialog could not be made) the window's commands do nothing.
    // `parts` null keeps keelson and the placeholders.
    TPalbookPlugin(_HPLUGIN* h, std::unique_ptr<TFriendPanel> panel = nullptr, bool withWindow = true,
                   std::unique_ptr<TPalbookParts> parts = nullptr);
    ~TPalbookPlugin() override;

    int PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN* h) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

    TDlgZOVA& MainWindow() { return window_; }
    TFriendPanel* Panel() { return panel_.get(); }

protected:
    // To the host; TPostMessage unless a test hears it.
    virtual void ToHost(UINT message, WPARAM wParam, LPARAM lParam);
    // To the main window's queue.
    virtual void ToWindow(UINT message, WPARAM wParam, LPARAM lParam);
    bool HasWindow() const;

private:
    void ListMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void ApmCall(const char* text);

    TDlgZOVA window_;
    std::unique_ptr<TFriendPanel> panel_;
    bool panelLive_ = false;  // the object observes the panel and the panel holds its list
};

}  // namespace palbook
