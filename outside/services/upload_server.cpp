#include "outside/services/upload_server.h"

#include "outside/services/server.h"

namespace services {

UploadServer::UploadServer(Server& server) : server_(server) {}
UploadServer::~UploadServer() { Stop(); }
bool UploadServer::Start(int port) {
    port_ = port;
    return true;
}
void UploadServer::Stop() {}

}  // namespace services
