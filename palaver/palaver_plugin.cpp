#include "palaver/palaver_plugin.h"

#include <cstdio>
#include <cstring>

#include "interfaces/wirelink/im.h"

namespace palaver {

TPalaverPlugin::TPalaverPlugin(_HPLUGIN* h, const char* name, CWnd* parent) : TPlugin(h, nullptr, nullptr) {
    (void)name;
    (void)parent;
}

// A release without proexit ends the service the same way, so nothing the service still runs
// reaches this object or the service after it is gone.
TPalaverPlugin::~TPalaverPlugin() { EndService(); }

void TPalaverPlugin::CreateChatService() {
    if (service_) return;  // a repeat would forget the running service
    char theme[260] = {};
    char lang[1024] = {};
    TGet("theme", theme, sizeof theme);
    TGet("lang", lang, sizeof lang);
    auto service = std::make_unique<PalaverService>();
    service->Advise(this);
    service->TSet("theme", theme);
    service->TSet("lang", lang);
    if (!service->CreateService()) {
        service->Unadvise(this);
        return;
    }
    service_ = std::move(service);
    // The buddy list makes the service once signed in: the session begins.
    service_->RestoreUnshownTexts();
}

void TPalaverPlugin::EndService() {
    if (!service_) return;
    service_->Unadvise(this);
    service_->StopService();
    service_.reset();
}

int TPalaverPlugin::PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN* h) {
    (void)h;
    if (!cmd) return 1;
    int a = 0, b = 0, c = 0;
    if (std::strcmp(cmd, "creatembservice") == 0) {
        CreateChatService();
    } else if (std::strcmp(cmd, "promsgbkgndchange") == 0) {
        // The service reloads its background, and its OnBkgndChange every chat window's.
        if (service_) service_->ChangeBkgnd();
    } else if (std::strcmp(cmd, "promsgfriendgo") == 0) {
        if (arg) std::sscanf(arg, "%d", &a);
        if (service_) service_->SetChatStatus(a, 4);
    } else if (std::strcmp(cmd, "promsgchatcome") == 0) {
        const CHAT_MSG* msg = reinterpret_cast<const CHAT_MSG*>(arg);
        if (service_ && msg && !msg->body.empty()) {
            auto record = std::make_unique<PAL_ARRIVAL>();
            record->senderId = msg->senderId;
            record->time = msg->time;
            record->body = msg->body;
            record->mode = 0;
            if (service_->PostToWorker(PMS_CHAT_COME, reinterpret_cast<WPARAM>(record.get()), 0)) record.release();
        }
    } else if (std::strcmp(cmd, "promsgshowmbChat") == 0) {
        if (arg) std::sscanf(arg, "%d,%d,%d", &a, &b, &c);
        if (service_) service_->ShowChatWindow(a, b, c != 0);
    } else if (std::strcmp(cmd, "profriendmaskstatus") == 0) {
        if (arg) std::sscanf(arg, "%d,%d", &a, &b);
        if (service_) service_->SetChatStatus(a, b);
    } else if (std::strcmp(cmd, "proexit") == 0) {
        EndService();
    } else if (std::strcmp(cmd, "updatelogo") == 0) {
        // The value is the user id itself; the chat window that shows it reloads its picture.
        if (service_) service_->RefreshChatLogo(static_cast<int>(reinterpret_cast<intptr_t>(arg)));
    } else if (std::strcmp(cmd, "offline") == 0) {
        if (service_) service_->GoOffline();
    } else if (std::strcmp(cmd, "logincomplete") == 0) {
        if (service_) service_->SetOnline(true);
    }
    return 1;
}

int TPalaverPlugin::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    (void)sender;
    switch (message) {
    case TMSG_FRIEND_PROFILE:
    case TMSG_CHAT_SHOWHISTORY:
    case TMSG_CHAT_MSGARRIVED:
    case TMSG_CHAT_SCREENSHOT:
        TPostMessage(message, wParam, lParam);
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace palaver
