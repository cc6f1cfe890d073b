// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "device/FwProgrammingCommand.h"
#include "support/TestSupport.h"

namespace ktp {
namespace {

TEST(FwProgrammingCommandTest, WithoutADriverEveryChoiceLogsNoDeviceFound) {
    test::PageFixture f;
    EXPECT_FALSE(FwProgrammingAvailable(f.page.log, f.page.device));
    // Each call without a driver logs its own message, so the two calls leave the line twice in
    // the log checked below.
    EXPECT_FALSE(FwProgrammingAvailable(f.page.log, f.page.device));
    EXPECT_EQ(f.log.Take(), "No device found!\r\nNo device found!\r\n");
    // Once DriverPresent is set, the same check passes and adds nothing to the log.
    f.page.device.DriverPresent = true;
    EXPECT_TRUE(FwProgrammingAvailable(f.page.log, f.page.device));
    EXPECT_EQ(f.log.Take(), "");
}

}  // namespace
}  // namespace ktp
