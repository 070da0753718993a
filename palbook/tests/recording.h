// Recording stand-ins for the buddy list's tests: the friends panel's interface and the plug-in
// object's ways to the host and to its window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "palbook/plugin.h"

namespace palbook {

// The panel's interface as the plug-in drives it, recorded as text.
class RecordingPanel : public TFriendPanel {
public:
    explicit RecordingPanel(std::vector<std::string>* calls) : calls_(calls) {}

    bool CreatePanel(const RECT& rc, CWnd* owner, int type) override {
        Note("CreatePanel " + Rect(rc) + " " + std::to_string(type));
        return TFriendPanel::CreatePanel(rc, owner, type);
    }
    void SetBackground(const char* picture) override { Note(std::string("SetBackground ") + picture); }
    void SetPanelPos(int x, int y, int w, int h) override {
        Note("SetPanelPos " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
             std::to_string(h));
        TFriendPanel::SetPanelPos(x, y, w, h);
    }
    void ShowPanel() override { Note("ShowPanel"); }
    void HidePanel() override { Note("HidePanel"); }
    void DestroyPanel() override {
        Note("DestroyPanel");
        hasList_ = false;
    }
    void RepaintPanel() override { Note("RepaintPanel"); }
    void SetFriendIcon(int id, const char* picture) override {
        Note("SetFriendIcon " + std::to_string(id) + " " + picture);
    }
    void UpdateGroups() override { Note("UpdateGroups"); }
    void GetFriendStatus(int id) override { Note("GetFriendStatus " + std::to_string(id)); }
    void OnFriendNameChange(const char* value) override { Note(std::string("OnFriendNameChange ") + value); }
    bool PostToList(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (!hasList_) return false;
        Note("list " + std::to_string(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
        return true;
    }

    static std::string Rect(const RECT& rc) {
        return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
               std::to_string(rc.bottom);
    }

private:
    void Note(std::string call) { calls_->push_back(std::move(call)); }
    std::vector<std::string>* calls_;
    bool hasList_ = true;
};

struct Sent {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Sent&) const = default;
};

// The plug-in object with what it hands to the host and posts to its window recorded.
class RecordingPlugin : public TPalbookPlugin {
public:
    RecordingPlugin(_HPLUGIN* h, std::vector<std::string>* calls, bool withWindow)
        : TPalbookPlugin(h, std::make_unique<RecordingPanel>(calls), withWindow) {}

    std::vector<Sent> toHost;
    std::vector<Sent> toWindow;
    RECT rectDuringCall{};

protected:
    void ToHost(UINT message, WPARAM wParam, LPARAM lParam) override {
        toHost.push_back({message, wParam, lParam});
        // The host reads the rectangle during the call.
        if (message == TMSG_FRD_GETPANELRECT) rectDuringCall = *reinterpret_cast<const RECT*>(wParam);
    }
    void ToWindow(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (HasWindow()) toWindow.push_back({message, wParam, lParam});
    }
};

}  // namespace palbook
