// Scripted replies and faults for the tests.
#pragma once

namespace services {

class Server;

class TestControls {
public:
    explicit TestControls(Server& server);
    // Adds the control endpoints; called by Server::Start.
    void Install();

private:
    Server& server_;
};

}  // namespace services
