// SPDX-License-Identifier: Apache-2.0
// OCM start-up and version, customer area CRCs, register dumps and the dump dispatch.
#include <string>
#include <vector>

#include "DeviceRig.h"
#include "device/ProgrammingDialog.h"
#include "device/ServiceOperations.h"

namespace ktp::test {

namespace {

struct Version8123 : DeviceRig {
    Version8123() : DeviceRig(SimulatorOptions{.ocmVersion = 0x8123}) {}
};

// Start-up logs the version with bit 15 cleared: 0x8123 & 0x7FFF = 0x0123, printed as 123. The
// version button prints all sixteen bits as 8123.
TEST_F(Version8123, StartupMasksBit15AndTheButtonDoesNot) {
    Attach();
    OcmStartup(log, session);
    EXPECT_EQ(log.Take(), "OCM current verion = 123\r\nPower up OCM ...\r\n");
    // After start-up, bit 0x40 of register 0x6E under index 1 is set in the simulated chip, so
    // power-up wrote to the chip.
    EXPECT_EQ(chip->Register(1, 0x6E) & 0x40, 0x40);
    EXPECT_TRUE(dialog.PressOcmVersion());
    EXPECT_EQ(log.Take(), "Port 0, Current OCM version is 8123\r\n");
    // A second opening reads the version pair once more only.
    recorder->readsOf = {};
    OcmStartup(log, session);
    EXPECT_EQ(recorder->readsOf[0xB4], 1);
}

// Every request fails and the slave is 0x00, so start-up logs one failure line and never reaches
// the version read at 0xB4.
TEST_F(DeviceRig, StartupWithoutLinkAndVersionReadsWithoutDriver) {
    Attach(FaultPlan{.failRequest = 1.0, .slave = 0x00});
    OcmStartup(log, session);
    EXPECT_EQ(log.Take(), "Failed to power up OCM!\r\n");
    EXPECT_EQ(recorder->readsOf[0xB4], 0);

    // Without a driver, the version button still logs its version line, with 0, after "No device
    // available!". The customer CRC read stops sooner, with a line of its own.
    page.device.DriverPresent = false;
    EXPECT_FALSE(dialog.PressOcmVersion());
    EXPECT_EQ(log.Take(), "No device available!\r\nPort 0, Current OCM version is 0\r\n");
    EXPECT_FALSE(ReadCustomerCrc(log, page.device, session, 0, 1, false));
    EXPECT_EQ(log.Take(), "No driver found, only for generate Hex file ...\r\n");
}

// A failed transfer logs its code in lower-case hex (fe) before the version line, which then shows
// 0.
TEST_F(DeviceRig, VersionTransferFailureIsLoggedWithItsCode) {
    Attach(FaultPlan{.failRequest = 1.0});
    EXPECT_FALSE(dialog.PressOcmVersion());
    EXPECT_EQ(log.Take(), "Read version error, fe\r\nPort 0, Current OCM version is 0\r\n");
}

// Area 0 holds zeros and area 1 a pattern. Each area's CRC32 covers its first 988 bytes, and
// reading both areas asks for the test line twice.
TEST_F(DeviceRig, CustomerCrcOfBothAreasWithDump) {
    Attach();
    std::vector<uint8_t> area0(992, 0x00);
    chip->SetFlash(area0, 0x1E000);
    auto area1 = PatternBytes(992, 4);
    chip->SetFlash(area1, 0x1E3E0);
    EXPECT_TRUE(ReadCustomerCrc(log, page.device, session, 0, 1, false));
    const uint32_t zeros = Crc32(std::span<const uint8_t>(area0.data(), 988));
    const uint32_t pattern = Crc32(std::span<const uint8_t>(area1.data(), 988));
    EXPECT_EQ(log.Take(), Format("Area 0 CRC32 = %.8x\r\nArea 1 CRC32 = %.8x\r\n", zeros, pattern));
    EXPECT_EQ(chip->Counters().testLineRequests, 2u);

    // The text "customer" dumps the customer area: area 0's 992 bytes as 31 rows of 32 values,
    // rows joined by CRLF, with the area's CRC line somewhere after them.
    dialog.SetFileText("customer");
    EXPECT_TRUE(dialog.PressDumpRegisters());
    std::string dump0;
    for (int row = 0; row < 31; ++row) {
        if (row != 0)
            dump0 += "\r\n";
        for (int i = 0; i < 32; ++i)
            dump0 += "00 ";
    }
    const std::string text = log.Take();
    // Only the dump's start is compared exactly. The CRC line is found by searching.
    EXPECT_EQ(text.substr(0, dump0.size() + 2), dump0 + "\r\n");
    EXPECT_NE(text.find(Format("\r\nArea 0 CRC32 = %.8x\r\n", zeros)), std::string::npos);
}

// Data from 0x1E020 on leaves the first 32-byte page at 0x1E000 erased, so the whole area counts
// as empty even though later pages hold bytes. Filling that page then makes area 0 count while
// area 1 still reports empty.
TEST_F(DeviceRig, AreaWithAnErasedFirstPageCountsAsEmpty) {
    Attach();
    chip->SetFlash(PatternBytes(64, 2), 0x1E020);
    EXPECT_TRUE(ReadCustomerCrc(log, page.device, session, 0, 1, false));
    EXPECT_EQ(log.Take(), "Customer Area is empty.\r\n");
    EXPECT_EQ(chip->Counters().testLineRequests, 2u);

    chip->SetFlash(PatternBytes(32, 2), 0x1E000);
    EXPECT_TRUE(ReadCustomerCrc(log, page.device, session, 0, 1, false));
    EXPECT_NE(log.Take().find("Area 1 is empty.\r\n"), std::string::npos);
}

// Dumping index 3 gives a header of sixteen column numbers, then 16 rows starting "xx: " with 16
// values each, rows joined by CRLF. Only registers 0x00 and 0xFF hold set values; every other
// register reads 00.
TEST_F(DeviceRig, RegisterDumpTableAndDispatch) {
    Attach();
    chip->SetRegister(3, 0x00, 0xAB);
    chip->SetRegister(3, 0xFF, 0x5C);
    dialog.SetFileText("3");
    EXPECT_TRUE(dialog.PressDumpRegisters());
    std::string expected = "    00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f \r\n";
    for (int row = 0; row < 16; ++row) {
        if (row != 0)
            expected += "\r\n";
        expected += Format("%.2x: ", row * 16);
        for (int i = 0; i < 16; ++i) {
            const int reg = row * 16 + i;
            expected += reg == 0 ? "ab " : reg == 0xFF ? "5c " : "00 ";
        }
    }
    EXPECT_EQ(log.Take(), expected + "\r\n");
    // Every request sent during the dump reads from index 3.
    for (const std::string& request : Take())
        EXPECT_EQ(request.substr(0, 4), "R 03");

    // Text other than a bare index 0 to 3 is refused with the same line and sends nothing. This
    // covers the capitalised word, 4, empty text and a leading space.
    for (const char* text : {"Customer", "4", "", " 1"}) {
        dialog.SetFileText(text);
        EXPECT_FALSE(dialog.PressDumpRegisters());
        EXPECT_EQ(log.Take(), "Pls. set index 0 - 3 in Editbox!\r\n") << text;
    }
    EXPECT_TRUE(Take().empty());
}

}  // namespace

}  // namespace ktp::test
