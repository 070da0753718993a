#include "outside/services/im_server.h"

namespace services {

ImServer::ImServer(Server& server) : server_(server) {}
ImServer::~ImServer() { Stop(); }

bool ImServer::Start(int port) {
    port_ = port;
    return true;
}

void ImServer::Stop() {}

}  // namespace services
