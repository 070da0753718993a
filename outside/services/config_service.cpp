#include "outside/services/server.h"

namespace services {

void InstallConfigService(Server&) {}

}  // namespace services
