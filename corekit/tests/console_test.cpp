#include <gtest/gtest.h>

#include "corekit/console.h"

namespace {

// Before the configuration store has read syscfg.xml the setting `debug` is missing, and a
// missing setting is not 1.
TEST(Console, NoConsoleWithoutTheDebugSetting) { EXPECT_EQ(TOpenConsole(), 0); }

}  // namespace
