// SPDX-License-Identifier: Apache-2.0
// The programming dialog's logic as a window drives it: controls enabled by the source, the
// port choice, a rejected hex file that never becomes the image, and the run's progress and
// result.
#include <string>
#include <vector>

#include "DeviceRig.h"

namespace ktp::test {

namespace {

// The generated lines of `area`, as the generator leaves them in HexLines.
std::vector<std::string> GeneratedLines(const std::vector<uint8_t>& area) {
    std::vector<std::string> lines;
    const std::string text = HexFileText(area, 0xE000);
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end - start);
        if (line.rfind(":10", 0) == 0)
            lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

TEST_F(DeviceRig, RejectedHexFileIsNeverProgrammedAfterASourceSwitch) {
    Attach();
    recorder->recording = false;
    auto generated = PatternBytes(992, 21);
    SealWithCrc(generated);
    page.hexLines = GeneratedLines(generated);
    dialog.Open();
    EXPECT_EQ(dialog.source(), ProgrammingDialog::kGeneratedSource);
    EXPECT_TRUE(dialog.startEnabled());
    EXPECT_FALSE(dialog.fileControlsEnabled());

    dialog.SelectSource(ProgrammingDialog::kHexFileSource);
    EXPECT_FALSE(dialog.startEnabled());
    EXPECT_TRUE(dialog.fileControlsEnabled());
    EXPECT_TRUE(dialog.portEnabled());
    dialog.SelectPort(1);
    dialog.SelectPort(2);  // not an item of the box
    EXPECT_EQ(page.device.SelectedPort, 1u);
    dialog.SelectPort(0);
    auto rejected = PatternBytes(992, 22);
    SealWithCrc(rejected);
    rejected[7] ^= 0x10;
    WriteFile(dir / "bad.hex", HexFileText(rejected, 0xE000));
    EXPECT_FALSE(dialog.ChooseFile("bad.hex"));
    EXPECT_TRUE(log.Take().ends_with("CRC32 not match, pls. check Hex file!\r\n"));

    dialog.SelectSource(ProgrammingDialog::kGeneratedSource);
    EXPECT_FALSE(dialog.portEnabled());
    ASSERT_TRUE(dialog.startEnabled());
    ASSERT_TRUE(dialog.PressStart());
    EXPECT_TRUE(dialog.WaitForRun());
    EXPECT_EQ(FlashRange(*chip, kCustomerFlashAddress, 992), generated);
    EXPECT_EQ(dialog.Progress().phase, FlashPhase::Succeeded);
    EXPECT_EQ(dialog.Progress().percent, 100);
    EXPECT_TRUE(log.Take().ends_with("Update finish ...\r\n"));

    dialog.PressClear();
    EXPECT_EQ(log.Text(), "");
}

TEST_F(DeviceRig, ReadCustomerCrcButtonUsesTheChosenPortAndSlave) {
    Attach();
    dialog.SelectPort(1);
    EXPECT_TRUE(dialog.PressReadCustomerCrc());
    const auto sent = Take();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().rfind("R 01 ", 0), 0u);
    EXPECT_NE(sent.front().find("port 1"), std::string::npos);
    EXPECT_EQ(log.Take(), "Customer Area is empty.\r\n");
}

TEST_F(DeviceRig, FailedRunEndsInTheFailedPhase) {
    Attach(FaultPlan{.failRequest = 1.0});
    recorder->recording = false;
    page.device.FlashStart = kCustomerFlashAddress;
    page.device.FlashLength = 992;
    page.device.FlashImage.fill(0x12);
    ASSERT_TRUE(StartFlashUpdate(log, page.device, session));
    EXPECT_FALSE(session.run.Wait(log));
    EXPECT_EQ(dialog.Progress().phase, FlashPhase::Failed);
    EXPECT_TRUE(log.Take().ends_with("Program Failed, pls. try again!\r\n"));
}

}  // namespace

}  // namespace ktp::test
