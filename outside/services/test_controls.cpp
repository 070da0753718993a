#include "outside/services/test_controls.h"

#include "outside/services/server.h"

namespace services {

TestControls::TestControls(Server& server) : server_(server) {}

void TestControls::Install() {}

}  // namespace services
