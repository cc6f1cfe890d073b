// SPDX-License-Identifier: Apache-2.0
#include "device/ServiceOperations.h"
#include "device/FlashRegisters.h"

#include <algorithm>
#include <array>
#include <span>

#include "base/Crc32.h"
#include "base/Text.h"
#include "device/EEpromUpdate.h"
#include "device/HexLoaders.h"

namespace ktp {

namespace {

// Reads one customer area and logs its dump (when asked) and its CRC32.
void LogArea(LogSink& log, CEEpromUpdate& eeprom, uint8_t port, uint8_t slave, uint32_t start,
             bool dump, int index) {
    // The area starts as 0xFF, and each page read overwrites its slice, so area holds
    // kCustomerAreaSize / kFlashPage pages read in address order.
    std::array<uint8_t, kCustomerAreaSize> area;
    area.fill(0xFF);
    for (uint32_t k = 0; k < kCustomerAreaSize / kFlashPage; ++k) {
        std::array<uint8_t, kFlashPage> pageBuffer{};
        const auto address = static_cast<uint32_t>(start + k * kFlashPage);
        // A page that was not read has no bytes: a CRC over the buffer's preset would pass
        // for the chip's.
        if (!eeprom.ReadFlashPage(port, slave, address, pageBuffer)) {
            log.Append(Format("Read flash page at %x failed.\r\n", address));
            return;
        }
        std::copy(pageBuffer.begin(), pageBuffer.end(), area.begin() + k * kFlashPage);
    }
    // The dump prints 32 bytes per line: a line break comes before byte 32, 64 and so on, never
    // before byte 0.
    if (dump) {
        for (size_t i = 0; i < area.size(); ++i) {
            if (i != 0 && i % 32 == 0)
                log.Append("\r\n");
            log.Append(Format("%.2x ", area[i]));
        }
        log.Append("\r\n");
    }
    // The CRC32 covers only the first kAreaCrcOffset bytes of the area, not the whole area that
    // was read and dumped.
    log.Append(Format("Area %d CRC32 = %.8x\r\n", index,
                      Crc32(std::span<const uint8_t>(area.data(), kAreaCrcOffset))));
}

}  // namespace

void OcmStartup(LogSink& log, DeviceSession& session) {
    CEEpromUpdate eeprom(session.channel, session.clock);
    // Linked means one read of register 0x00 on slave 0x00 did not return kReadFailed; there are
    // at most 32 tries.
    bool linked = false;
    for (int attempt = 0; attempt < 32 && !linked; ++attempt) {
        linked = eeprom.ReadReg(0, 0x00, 0x00) != CRegisterOperation::kReadFailed;
    }
    if (!linked) {
        log.Append("Failed to power up OCM!\r\n");
        return;
    }
    // Two single reads make the version, high byte first: 0x12 then 0x34 give 0x1234.
    auto readVersion = [&] {
        const uint8_t high = eeprom.ReadReg(0, 0x01, kRegVersionHigh);
        const uint8_t low = eeprom.ReadReg(0, 0x01, kRegVersionLow);
        return static_cast<uint16_t>(high << 8 | low);
    };
    // Up to 101 reads are made only while the session's version is still 0; a version kept from an
    // earlier start-up skips this loop.
    for (int pairs = 0; session.ocmVersion == 0 && pairs < 101; ++pairs) {
        session.ocmVersion = readVersion();
    }
    // One more read is always made, and bit 15 is cleared: a read of 0x9234 is stored as 0x1234.
    session.ocmVersion = static_cast<uint16_t>(readVersion() & 0x7FFF);
    log.Append(Format("OCM current verion = %x\r\n", session.ocmVersion));
    // PowerUpOcm is called only after the version was read and logged, and only when the link loop
    // succeeded.
    eeprom.PowerUpOcm(0, 0x01);
    log.Append("Power up OCM ...\r\n");
}

void PrepareProgramming(LogSink& log, const std::vector<std::string>& hexLines, DeviceState& device,
                        DeviceSession& session) {
    log.Append("Preparing for hex burn ... \r\n");
    if (!hexLines.empty())
        LoadGeneratedData(log, hexLines, device);
    OcmStartup(log, session);
}

uint16_t ReadOcmVersion(LogSink& log, const DeviceState& device, DeviceSession& session,
                        uint8_t port, uint8_t slave) {
    if (!device.DriverPresent) {
        log.Append("No device available!\r\n");
        return 0;
    }
    std::array<uint8_t, 2> bytes{};
    // Both version bytes come in one two-byte block read that starts at kRegVersionHigh, so
    // bytes[1] is the next register.
    const uint8_t result = session.channel.ReadBlock(port, slave, kRegVersionHigh, bytes);
    if (result != CRegisterOperation::kReadDone) {
        log.Append(Format("Read version error, %x\r\n", result));
        return 0;
    }
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

uint16_t LogOcmVersion(LogSink& log, const DeviceState& device, DeviceSession& session,
                       uint8_t port, uint8_t slave) {
    const uint16_t version = ReadOcmVersion(log, device, session, port, slave);
    log.Append(Format("Port %d, Current OCM version is %x\r\n", port, version));
    return version;
}

bool ReadCustomerCrc(LogSink& log, const DeviceState& device, DeviceSession& session, uint8_t port,
                     uint8_t slave, bool dump) {
    if (!device.DriverPresent) {
        log.Append("No driver found, only for generate Hex file ...\r\n");
        return false;
    }
    CEEpromUpdate eeprom(session.channel, session.clock);
    std::array<uint8_t, kFlashPage> first{};
    // The bytes of this first read are thrown away by the fill(0) below; only the second read into
    // a zeroed buffer decides whether the area is empty.
    eeprom.ReadFlashPage(port, slave, kCustomerFlashAddress, first);
    first.fill(0);
    eeprom.ReadFlashPage(port, slave, kCustomerFlashAddress, first);
    if (AllErased(first)) {
        log.Append("Customer Area is empty.\r\n");
    } else {
        // Area 1 is examined only when area 0 is not empty; an empty area 0 ends the check with
        // one line.
        LogArea(log, eeprom, port, slave, kCustomerFlashAddress, dump, 0);
        first.fill(0);
        eeprom.ReadFlashPage(port, slave, kCustomerArea1Address, first);
        if (AllErased(first)) {
            log.Append("Area 1 is empty.\r\n");
        } else {
            LogArea(log, eeprom, port, slave, kCustomerArea1Address, dump, 1);
        }
    }
    // The test pulse is given whether the areas were empty, logged or failed to read, and the
    // result stays true in each case.
    GiveTestPulse(session.channel, session.clock, log);
    return true;
}

void DumpRegisters(LogSink& log, DeviceSession& session, uint8_t port, uint8_t slave) {
    CEEpromUpdate eeprom(session.channel, session.clock);
    std::array<uint8_t, 256> values{};
    // Each of the 256 registers is read one at a time, and whatever ReadReg returns is shown,
    // including its error codes.
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = eeprom.ReadReg(port, slave, static_cast<uint8_t>(i));
    }
    log.Append("    ");
    for (int column = 0; column < 16; ++column)
        log.Append(Format("%.2x ", column));
    log.Append("\r\n");
    log.Append("00: ");
    for (size_t i = 0; i < values.size(); ++i) {
        // Rows hold 16 values, each led by its first register: i = 16 starts the row "10: ".
        if (i != 0 && i % 16 == 0) {
            log.Append("\r\n");
            log.Append(Format("%.2x: ", static_cast<unsigned>(i)));
        }
        log.Append(Format("%.2x ", values[i]));
    }
    log.Append("\r\n");
}

bool DumpNamed(LogSink& log, const DeviceState& device, DeviceSession& session, uint8_t port,
               uint8_t slave, std::string_view what) {
    if (what == "0" || what == "1" || what == "2" || what == "3") {
        // The digit is used as the slave address and the `slave` argument is ignored; the
        // registers are read even without a driver, and only the result reports DriverPresent.
        DumpRegisters(log, session, port, static_cast<uint8_t>(what[0] - '0'));
        return device.DriverPresent;
    }
    if (what == "customer")
        return ReadCustomerCrc(log, device, session, port, slave, true);
    log.Append("Pls. set index 0 - 3 in Editbox!\r\n");
    return false;
}

}  // namespace ktp
