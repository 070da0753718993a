// The chat plug-in object: the buddy list's commands to the hidden chat service, and the four
// notifications of the service that go up to the plug-in's creator.
#pragma once

#include <memory>

#include "interfaces/keelson/keelson.h"
#include "palaver/palaver_service.h"

// Notifications passed up to the creator (wParam as the service posted it).
#define TMSG_FRIEND_PROFILE 336901
#define TMSG_CHAT_SHOWHISTORY 590852
#define TMSG_CHAT_SCREENSHOT 611329

namespace palaver {

class TPalaverPlugin : public TPlugin, public virtual corekit::TObject {
public:
    TPalaverPlugin(_HPLUGIN* h, const char* name, CWnd* parent);
    ~TPalaverPlugin() override;

    int PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN* h) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

    PalaverService* Service() const { return service_.get(); }

private:
    void CreateChatService();
    void EndService();

    std::unique_ptr<PalaverService> service_;
};

}  // namespace palaver
