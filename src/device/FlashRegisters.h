// SPDX-License-Identifier: Apache-2.0
// Registers of the chip's flash controller and OCM, as the primitives drive them and the chip
// simulator answers them.
#pragma once

#include <cstdint>

namespace ktp {

inline constexpr uint8_t kRegAddressHigh = 0x03;  // bit 7: flash address bit 16
inline constexpr uint8_t kRegDone = 0x05;         // bit 7: the last controller command is done
inline constexpr uint8_t kRegAddress15_8 = 0x0C;
inline constexpr uint8_t kRegAddress7_0 = 0x0D;
inline constexpr uint8_t kRegWriteBuffer = 0x0E;  // 32-byte page write buffer
inline constexpr uint8_t kRegLengthHigh = 0x2E;   // transfer length minus one
inline constexpr uint8_t kRegLengthLow = 0x2F;
inline constexpr uint8_t kRegCommand = 0x30;           // command bits
inline constexpr uint8_t kRegStatusValue = 0x31;       // status value written by command bit 2
inline constexpr uint8_t kRegInstruction = 0x33;       // instruction sent by command bit 6
inline constexpr uint8_t kRegEraseInstruction = 0x34;  // instruction of command bit 5
inline constexpr uint8_t kRegFlashStatus = 0x35;       // copy of the flash status; bit 0 busy
inline constexpr uint8_t kRegReadBuffer = 0x3C;        // 32-byte page read buffer
inline constexpr uint8_t kRegStatusFetch = 0x5C;       // bit 7: fetch the flash status
inline constexpr uint8_t kRegOcm = 0x6E;               // bit 6: OCM power-up
inline constexpr uint8_t kRegFlashAccess = 0x88;       // bit 7: set before flash access
inline constexpr uint8_t kRegVersionHigh = 0xB4;       // OCM firmware version
inline constexpr uint8_t kRegVersionLow = 0xB5;

}  // namespace ktp

namespace ktp {

// Command bits of register 0x30.
inline constexpr uint8_t kCmdProgram = 0x01;
inline constexpr uint8_t kCmdRead = 0x02;
inline constexpr uint8_t kCmdWriteStatus = 0x04;
inline constexpr uint8_t kCmdErase = 0x20;
inline constexpr uint8_t kCmdInstruction = 0x40;
inline constexpr uint8_t kCommandBits =
    kCmdProgram | kCmdRead | kCmdWriteStatus | kCmdErase | kCmdInstruction;

// Serial-flash instructions the controller passes on.
inline constexpr uint8_t kInstrWriteDisable = 0x04;
inline constexpr uint8_t kInstrWriteEnable = 0x06;
inline constexpr uint8_t kInstrSectorErase = 0x20;
inline constexpr uint8_t kInstrNone = 0x00;  // no instruction: the flash takes it as nothing

// Bits of the flash status register (the copy in 0x35).
inline constexpr uint8_t kStatusBusy = 0x01;
inline constexpr uint8_t kStatusWriteEnabled = 0x02;
inline constexpr uint8_t kProtectBits = 0xBC;  // block protect bits 2..5, status protect bit 7

// The times of a common 1 Mbit SPI NOR flash's datasheet, typical and maximum, and the moment
// the controller needs for one command. The engine waits the typical time before it first
// looks; the simulator takes either set.
struct FlashTimes {
    uint32_t pageProgramUs;
    uint32_t sectorEraseUs;
    uint32_t statusWriteUs;
    uint32_t controllerBusyUs;
};
inline constexpr FlashTimes kTypicalFlashTimes{700, 45000, 10000, 20};
inline constexpr FlashTimes kMaximumFlashTimes{3000, 400000, 15000, 100};

}  // namespace ktp
