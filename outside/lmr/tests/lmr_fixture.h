// The main program in this process against the local services: a program folder of its own
// (syscfg.xml naming the services, the product skins, the test plug-in under the names of
// dockyard, promodesk and Poster), the headless display on a virtual clock, and a UDP listener in the
// watchdog's place.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "corekit/testing/runtime_fixture.h"
#include "outside/lmr/host.h"
#include "outside/services/im_server.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/base/unique_fd.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/temp_folder.h"
#include "veneer/draw.h"

namespace lmr::testing {

// A UDP socket on 127.0.0.1 and a free port.
class UdpListener {
public:
    UdpListener() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(addr);
        if (::bind(fd_.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
            ::getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            port_ = ntohs(addr.sin_port);
    }
    int Port() const { return port_; }

    struct Packet {
        int type = -1;
        std::string user;
        size_t size = 0;
    };
    // The next datagram within `timeoutMs`; nullopt when none came.
    std::optional<Packet> Next(int timeoutMs = 5000) {
        pollfd p{fd_.Get(), POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return std::nullopt;
        unsigned char buffer[2048] = {};
        const ssize_t n = ::recv(fd_.Get(), buffer, sizeof(buffer), 0);
        if (n < 4) return std::nullopt;
        Packet packet;
        packet.size = static_cast<size_t>(n);
        packet.type = buffer[0] | buffer[1] << 8 | buffer[2] << 16 | buffer[3] << 24;
        packet.user = reinterpret_cast<const char*>(buffer + 4);
        return packet;
    }

private:
    platform::UniqueFd fd_;
    int port_ = 0;
};

// The journal of the test plug-in (every command of every instance, and "destroyed").
inline std::string PluginJournal(bool clear = false) {
    void* module = ::dlopen(LMR_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    if (!module) return std::string();
    std::string journal;
    if (auto read = reinterpret_cast<const char* (*)()>(::dlsym(module, "LmrTestPluginJournal"))) journal = read();
    if (clear)
        if (auto wipe = reinterpret_cast<void (*)()>(::dlsym(module, "LmrTestPluginClearJournal"))) wipe();
    ::dlclose(module);
    return journal;
}

// The property of a live plug-in, "" when absent.
inline std::string Property(_HPLUGIN* h, const char* name) {
    char buffer[4096] = {};
    return FrmGet(h, name, buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services.Started());
        VnrInitialize(0);
        namespace fs = std::filesystem;
        const fs::path dir(folder.Path());
        LinkModules(dir);
        WriteSettings(true);
        PluginJournal(true);
    }
    void TearDown() override {
        host.reset();
        // As the program ends: the plug-ins' own start-up undone before the libraries' beneath.
        FrmUnloadModules();
        VnrUninitialize();
    }

    // The product skins, and the test plug-in as dockyard, promodesk and Poster.
    virtual void LinkModules(const std::filesystem::path& dir) {
        std::filesystem::create_directory_symlink(LMR_PRODUCT_SKINS, dir / "skins");
        for (const char* module : {"dockyard.so", "promodesk.so", "Poster.so"})
            std::filesystem::create_symlink(LMR_TEST_PLUGIN, dir / module);
    }

    // The test plug-in under one more module name of the program folder ("palbook.so").
    void LinkTestPlugin(const char* file) {
        std::filesystem::create_symlink(LMR_TEST_PLUGIN, std::filesystem::path(folder.Path()) / file);
    }

    // syscfg.xml naming the services' configuration host and, when asked, the IM server.
    void WriteSettings(bool withImServer, int imPort = 0) {
        std::ofstream out(folder.Path() + "/syscfg.xml", std::ios::binary | std::ios::trunc);
        const std::string http = "127.0.0.1:" + std::to_string(services.server().HttpPort());
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr><param><debug>0</debug></param>"
            << "<cfgsrv><host>" << http << "</host><debughost>" << http << "</debughost></cfgsrv>";
        if (withImServer)
            out << "<imsrv><host>127.0.0.1:" << (imPort ? imPort : services.server().ImPort()) << "</host></imsrv>";
        out << "</lmr>\r\n";
    }

    Options MakeOptions(const char* account, const char* password) {
        Options options;
        options.account = account ? account : "";
        options.password = password ? password : "";
        options.wardenPort = warden.Port();
        return options;
    }

    // Starts the host and waits until the sign-in has an outcome.
    void StartHost(Options options) {
        host = std::make_unique<Host>(std::move(options));
        ASSERT_TRUE(host->Start());
        ASSERT_TRUE(platform::ui::PumpUntil(
            [&] { return host->State() == HostState::kSignedIn || host->State() == HostState::kSignIn; }, 30000));
    }

    void Settle() {
        for (int i = 0; i < 50 && platform::ui::PumpPending() > 0; ++i) {
        }
    }

    platform::testing::HeadlessDisplay display;
    corekit::testing::ScopedRuntime runtime;
    services::testing::ScopedServices services;
    platform::testing::ScopedProgramFolder folder;
    UdpListener warden;
    std::unique_ptr<Host> host;
};

// The host with the real plug-ins: the build's program folder linked in (its modules, skins and
// data), this folder's own settings, users and lists.
class RealModulesFixture : public HostFixture {
protected:
    void LinkModules(const std::filesystem::path& dir) override {
        static const char* const kOwn[] = {"syscfg.xml", "users", "upgrade", "plugin", "lmr_log.txt"};
        for (const auto& entry : std::filesystem::directory_iterator(LMR_PROGRAM_DIR)) {
            const std::string name = entry.path().filename().string();
            if (std::find(std::begin(kOwn), std::end(kOwn), name) == std::end(kOwn))
                std::filesystem::create_symlink(entry.path(), dir / name);
        }
        std::filesystem::create_directories(dir / "upgrade");
    }
};

}  // namespace lmr::testing
