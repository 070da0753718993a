// The module library the service ships as an application of kind 3: the three functions the
// client's manager calls, each recorded in order so that a test can read what it received.
#include <string>

namespace {
std::string& Calls() {
    static std::string calls;
    return calls;
}
}  // namespace

extern "C" {
__attribute__((visibility("default"))) void* CreateModule(const char* sid, void* parent) {
    Calls() += std::string("CreateModule(") + (sid ? sid : "") + (parent ? ",desktop);" : ",null);");
    return nullptr;
}
__attribute__((visibility("default"))) void ShowModuleWindow() { Calls() += "ShowModuleWindow;"; }
__attribute__((visibility("default"))) void DestroyModule() { Calls() += "DestroyModule;"; }
__attribute__((visibility("default"))) const char* ModuleCalls() { return Calls().c_str(); }
}
