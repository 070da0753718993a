#include "outside/services/relay_server.h"

namespace services {

RelayServer::RelayServer(Server& server) : server_(server) {}
RelayServer::~RelayServer() { Stop(); }

bool RelayServer::Start(int port) {
    port_ = port;
    return true;
}

void RelayServer::Stop() {}

}  // namespace services
