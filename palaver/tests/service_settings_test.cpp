/*
 * Checks how a PalaverService fills its settings from configuration that a local test server hands
 * out. The fixture starts the server and writes a settings file naming its HTTP port. A test may
 * then change the server's values, and has to run InitAndRefresh, which must report stored values,
 * before LoadSettings on a fresh service. One test compares the result with the server's ports and
 * the temporary folder; the other takes keys away and expects empty strings and zero ports.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "corekit/config_store.h"
#include "corekit/testing/config_fixture.h"
#include "corekit/testing/runtime_fixture.h"
#include "outside/services/config_service.h"
#include "outside/services/testing/services_fixture.h"
#include "palaver/palaver_service.h"

namespace {

using corekit::CfgRefresh;
using corekit::testing::ScopedConfigFolder;

class PalaverSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps gtest from running the test body, so no test runs against
        // a server that did not start.
        ASSERT_TRUE(services_.Started());
        config_.WriteSettings("<debug>0</debug>", "127.0.0.1:" + std::to_string(services_.server().HttpPort()));
    }
    corekit::testing::ScopedRuntime runtime_;
    services::testing::ScopedServices services_;
    ScopedConfigFolder config_;
};

TEST_F(PalaverSettingsTest, ValuesAndFoldersComeFromTheConfiguration) {
    ASSERT_EQ(ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kValuesStored);
    palaver::PalaverService service;
    service.LoadSettings();
    const palaver::PalaverSettings& s = service.Settings();
    EXPECT_EQ(s.relayIp, "127.0.0.1");
    EXPECT_EQ(s.relayPort, services_.server().RelayPort());
    EXPECT_EQ(s.uploadIp, "127.0.0.1");
    EXPECT_EQ(s.uploadPort, services_.server().UploadPort());
    EXPECT_EQ(s.leaveUrl, services_.BaseUrl() + "/lmsg.php");
    EXPECT_EQ(s.sendDir, config_.File("users/image/send"));
    EXPECT_EQ(s.recvDir, config_.File("users/image/recv"));
    EXPECT_TRUE(std::filesystem::is_directory(s.sendDir));
    EXPECT_TRUE(std::filesystem::is_directory(s.recvDir));
}

TEST_F(PalaverSettingsTest, MissingKeysLeaveEmptyValues) {
    // The keys go before the refresh, because the refresh is what brings the server's values over.
    for (const char* name : {"tcp_transfer_srv_ip", "tcp_transfer_srv_port", "upload_srv_ip", "upload_srv_port", "url_lmsg"})
        services::RemoveConfigValue(services_.server(), name);
    ASSERT_EQ(ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kValuesStored);
    palaver::PalaverService service;
    service.LoadSettings();
    const palaver::PalaverSettings& s = service.Settings();
    EXPECT_EQ(s.relayIp, "");
    EXPECT_EQ(s.relayPort, 0);
    EXPECT_EQ(s.uploadIp, "");
    EXPECT_EQ(s.uploadPort, 0);
    EXPECT_EQ(s.leaveUrl, "");
    EXPECT_TRUE(std::filesystem::is_directory(s.sendDir));
}

}  // namespace
