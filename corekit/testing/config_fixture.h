// Test fixture part: a program folder with its own syscfg.xml for the configuration store,
// and the store torn down afterwards so the next test starts from no manager.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "corekit/config_store.h"
#include "corekit/testing/runtime_fixture.h"
#include "platform/testing/temp_folder.h"

namespace corekit::testing {

class ScopedConfigFolder {
public:
    ScopedConfigFolder() = default;
    ~ScopedConfigFolder() { UnInitCfg(); }
    ScopedConfigFolder(const ScopedConfigFolder&) = delete;
    ScopedConfigFolder& operator=(const ScopedConfigFolder&) = delete;

    // Native path of a file in the program folder.
    std::string File(const std::string& name) const { return folder_.Path() + "/" + name; }

    // syscfg.xml with the given settings (inner XML of param) and configuration hosts.
    void WriteSettings(const std::string& params, const std::string& host = "", const std::string& debugHost = "") {
        std::ofstream out(File("syscfg.xml"), std::ios::binary | std::ios::trunc);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr><param>" << params << "</param>";
        if (!host.empty() || !debugHost.empty())
            out << "<cfgsrv><host>" << host << "</host><debughost>" << debugHost << "</debughost></cfgsrv>";
        out << "</lmr>\r\n";
    }

    // InitCfg, then the UI loop until the refresh has settled.
    static CfgRefresh InitAndRefresh(DWORD timeoutMs = 30000) {
        InitCfg();
        ScopedRuntime::PumpUntil([] { return CfgRefreshState() != CfgRefresh::kRunning; }, timeoutMs);
        return CfgRefreshState();
    }

    // What the current manager's GetCfg gives, or "<missing>".
    static std::string Value(const char* name, int size = 65536) {
        std::string buffer(static_cast<size_t>(size), '\0');
        if (!GetCfg(name, buffer.data(), size)) return "<missing>";
        return buffer.c_str();
    }

private:
    platform::testing::ScopedProgramFolder folder_;
};

}  // namespace corekit::testing
