// SPDX-License-Identifier: Apache-2.0
// The programming dialog's logic as a window drives it: controls enabled by the source, the
// port choice, a rejected hex file that never becomes the image, and the run's progress and
// result.
#include <string>
#include <vector>

#include "DeviceRig.h"
#include "base/TextFile.h"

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
    // After the run, what the chip now holds: the generated data's CRC32 (area 1 is empty).
    EXPECT_TRUE(log.Take().ends_with(
        "Update finish ...\r\nThe chip now holds:\r\n" +
        Format("Area 0 CRC32 = %.8x\r\n", Crc32(std::span<const uint8_t>(generated.data(), 988))) +
        "Area 1 is empty.\r\n"));

    dialog.PressClear();
    EXPECT_EQ(log.Text(), "");
}

// The dialog says what Start programs; a sound HEX file loaded and the source switched back
// once left the file's image to be programmed under the generated data's name.
TEST_F(DeviceRig, StartProgramsWhatTheDialogNames) {
    Attach();
    recorder->recording = false;
    auto generated = PatternBytes(992, 31);
    SealWithCrc(generated);
    const auto crcOf = [](const std::vector<uint8_t>& area) {
        return Format("Area 0 CRC32 %.8x\n", Crc32(std::span<const uint8_t>(area.data(), 988)));
    };
    page.hexLines = GeneratedLines(generated);
    dialog.SetGeneratedFrom("project p.xml");
    dialog.SetGeneratedOrigin("2026-12-17 20:00:00", "", true);
    dialog.Open();
    EXPECT_EQ(dialog.Description(),
              "Start programs: data generated from project p.xml at 2026-12-17 20:00:00\n"
              "Never saved to a file.\nThe open project has changed since.\n" +
                  crcOf(generated));
    dialog.SetGeneratedOrigin("2026-12-17 20:00:00", "/w/p.hex", false);
    EXPECT_EQ(dialog.Description(),
              "Start programs: data generated from project p.xml at 2026-12-17 20:00:00\n"
              "Saved to /w/p.hex\n" +
                  crcOf(generated));

    auto file = PatternBytes(992, 32);
    SealWithCrc(file);
    WriteFile(dir / "other.hex", HexFileText(file, 0xE000));
    dialog.SelectSource(ProgrammingDialog::kHexFileSource);
    EXPECT_EQ(dialog.Description(), "Start programs: nothing yet; choose a sound HEX file.\n");
    ASSERT_TRUE(dialog.ChooseFile("other.hex"));
    EXPECT_EQ(dialog.Description(),
              "Start programs: HEX file " + FullPath(dir / "other.hex") + "\n" + crcOf(file));
    dialog.SelectSource(ProgrammingDialog::kGeneratedSource);
    EXPECT_NE(dialog.Description().find(crcOf(generated)), std::string::npos);
    ASSERT_TRUE(dialog.PressStart());
    EXPECT_TRUE(dialog.WaitForRun());
    EXPECT_EQ(FlashRange(*chip, kCustomerFlashAddress, 992), generated);
    // The HEX source asks for its file again before Start.
    dialog.SelectSource(ProgrammingDialog::kHexFileSource);
    EXPECT_EQ(dialog.Description(), "Start programs: nothing yet; choose a sound HEX file.\n");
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
