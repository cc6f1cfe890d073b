// SPDX-License-Identifier: Apache-2.0
#include "device/ChipReadback.h"

#include <algorithm>

#include "base/Crc32.h"
#include "base/Text.h"
#include "device/EEpromUpdate.h"
#include "device/FlashSequencer.h"
#include "state/DeviceState.h"

namespace ktp {

namespace {

// A read that failed on a busy or noisy bus usually succeeds when sent again; a chip that does
// not answer fails every attempt.
constexpr int kPageReadAttempts = 3;

}  // namespace

std::span<const uint8_t, kChipAreaBytes> ChipArea(const ChipAreas& areas, size_t index) {
    return std::span<const uint8_t, kChipAreaBytes>(areas.data() + index * kChipAreaBytes,
                                                    kChipAreaBytes);
}

std::optional<ChipAreas> ReadCustomerAreas(LogSink& log, DeviceSession& session, uint8_t port,
                                           uint8_t slave) {
    // Each page read is proven to have run (a lost command would hand over the page read
    // before); the areas' CRC32s then judge the bytes.
    FlashSequencer sequencer(session.channel, session.clock, port, slave, session.nowUs);
    ChipAreas areas{};
    for (uint32_t at = 0; at < kChipAreasBytes; at += kFlashPage) {
        const uint32_t address = kCustomerFlashAddress + at;
        FlashPage page;
        bool read = false;
        for (int attempt = 0; attempt < kPageReadAttempts && !read; ++attempt)
            read = sequencer.ReadUnknownPage(address, page, true);
        if (!read) {
            log.Append(Format("Read flash page at %x failed.\r\n", address));
            return std::nullopt;
        }
        std::copy(page.begin(), page.end(), areas.begin() + at);
    }
    return areas;
}

uint32_t AreaCrc(std::span<const uint8_t, kChipAreaBytes> area) {
    return Crc32(area.first(kChipAreaCrcSpan));
}

bool CheckAreaCrcs(LogSink& log, const ChipAreas& areas) {
    bool sound = true;
    for (size_t index = 0; index < 2; ++index) {
        const auto area = ChipArea(areas, index);
        if (AllErased(area)) {
            log.Append(Format("Area %zu is empty.\r\n", index));
            continue;
        }
        const uint32_t crc = AreaCrc(area);
        log.Append(Format("Area %zu CRC32 = %.8x\r\n", index, crc));
        const uint32_t stored = static_cast<uint32_t>(area[kChipAreaCrcSpan]) << 24 |
                                static_cast<uint32_t>(area[kChipAreaCrcSpan + 1]) << 16 |
                                static_cast<uint32_t>(area[kChipAreaCrcSpan + 2]) << 8 |
                                area[kChipAreaCrcSpan + 3];
        if (stored != crc) {
            log.Append(Format("Area %zu fails its CRC32: stored %.8x.\r\n", index, stored));
            sound = false;
        }
    }
    return sound;
}

}  // namespace ktp
