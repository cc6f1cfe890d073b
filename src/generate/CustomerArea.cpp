// SPDX-License-Identifier: Apache-2.0
#include "generate/CustomerArea.h"

#include <cassert>

#include "base/Crc32.h"
#include "base/Text.h"

namespace ktp {

namespace {

// Area 0 must be closed before any Area 1 row reaches AreaBuffer, because CloseArea takes Area 0's
// CRC32 from that buffer and then empties it; CloseArea reads neither RowsUsed nor AddressOffset,
// so these can be reset first.
void SwitchToArea1(DataList& page) {
    GenerateState& state = page.generate;
    state.AreaSelector = 1;
    state.AddressOffset = 0;
    state.RowsUsed = 0;
    CloseArea(page, 0);
}

// Every HEX line built so far is dropped, so a failed run leaves no partial lines.
void FailNoRoom(DataList& page) {
    GenerateState& state = page.generate;
    state.failure = page.Fail(ResultCode::kNoRoom, std::string(kNoRoomMessage));
    page.hexLines.clear();
    state.RowsUsed = 0;
    state.Failed = true;
    state.LastItem = false;
}

}  // namespace

// Bytes 01 02 sum to 3 and give 0xFD; a sum whose low byte is 0 gives 0x100, which the cast turns
// into 0.
uint8_t ChecksumOf(std::span<const uint8_t> bytes) {
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    return static_cast<uint8_t>(0x100u - (sum & 0xFFu));
}

std::vector<uint8_t> ChecksummedRecord(std::span<const uint8_t> bytes) {
    assert(bytes.size() < kRecordSize);
    std::vector<uint8_t> record(kRecordSize, 0xFF);
    std::copy(bytes.begin(), bytes.end(), record.begin());
    record[bytes.size()] = ChecksumOf(bytes);
    return record;
}

// A colon, byte count 0x10, the address high byte first, record type 00, the 16 data bytes and a
// checksum: 1 + 2 + 4 + 2 + 32 + 2 = 43 characters. The checksum covers count, address and data,
// and type 00 adds nothing to it.
std::string BuildHexLine(uint16_t address, std::span<const uint8_t, kRowBytes> row) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string line;
    line.reserve(43);
    auto put = [&](unsigned byte) {
        line.push_back(kDigits[(byte >> 4) & 0xFu]);
        line.push_back(kDigits[byte & 0xFu]);
    };
    unsigned sum = 0x10u + (address >> 8) + (address & 0xFFu);
    line.push_back(':');
    put(0x10);
    put(address >> 8);
    put(address & 0xFFu);
    put(0x00);
    for (uint8_t b : row) {
        put(b);
        sum += b;
    }
    put((0x100u - (sum & 0xFFu)) & 0xFFu);
    return line;
}

void ResetGenerateState(DataList& page) {
    page.generate = GenerateState{};
    page.hexLines.clear();
    page.hexLinesSource.clear();
    page.hexLinesWhen.clear();
    page.hexLinesProjectKey.clear();
    page.hexLinesFindings.clear();
    page.hexLinesErrors = 0;
    page.hexLinesSavedTo.clear();
}

// Lines are built in lowercase and turned to capitals in place here, so HexLines also ends up in
// capitals.
void CloseAreaAndLogLines(DataList& page) {
    CloseArea(page, page.generate.AreaSelector);
    for (std::string& line : page.hexLines) {
        line = ToUpper(line);
        page.AppendLog(line + "\r\n");
    }
}

// After a switch RowsUsed is 0, so the second test fails only when the rows alone exceed
// kMaxRowsBeforeTrailer; a run already in Area 1 is tested against the rows it has used.
bool ReserveRows(DataList& page, int rows) {
    GenerateState& state = page.generate;
    if (state.AreaSelector == 0 && state.RowsUsed + rows > kMaxRowsBeforeTrailer) {
        SwitchToArea1(page);
    }
    if (state.AreaSelector == 1 && state.RowsUsed + rows > kMaxRowsBeforeTrailer) {
        FailNoRoom(page);
        return false;
    }
    return true;
}

bool AppendRows(DataList& page, std::span<const uint8_t> block) {
    GenerateState& state = page.generate;
    assert(block.size() % kRecordSize == 0);
    const int rows = static_cast<int>(block.size() / kRowBytes);
    int needed = state.RowsUsed + rows;
    // A block that does not fit in Area 0 moves whole to Area 1 and is tested against an empty
    // area; in Area 1 it must fit behind the rows already used.
    if (!(state.AreaSelector == 0 && needed <= kMaxRowsBeforeTrailer)) {
        if (state.AreaSelector == 0) {
            SwitchToArea1(page);
            needed = rows;
        }
        if (needed > kMaxRowsBeforeTrailer) {
            FailNoRoom(page);
            return false;
        }
    }
    for (int i = 0; i < rows; ++i) {
        // A row's HEX address is its area's base plus AddressOffset, which grows by 16 per row in
        // step with RowsUsed.
        const auto row = block.subspan(static_cast<size_t>(i * kRowBytes)).first<kRowBytes>();
        const auto address =
            static_cast<uint16_t>(state.AddressOffset + AreaAddress(state.AreaSelector));
        // RowsUsed stays at 60 or below here, so the copy lands inside the 63 rows.
        std::copy(row.begin(), row.end(),
                  state.AreaBuffer.begin() + static_cast<ptrdiff_t>(state.RowsUsed * kRowBytes));
        // Two full areas need 124 lines; an import that refills an emptied list stays below.
        if (page.hexLines.size() < kHexLinesCapacity) {
            page.hexLines.push_back(BuildHexLine(address, row));
        }
        ++state.RowsUsed;
        state.AddressOffset += kRowBytes;
    }
    // Once its rows are written, the gathered record is spent: RecordBuffer is refilled with 0xFF
    // and LastItem is cleared.
    state.RecordBuffer.fill(0xFF);
    state.LastItem = false;
    return true;
}

void CloseArea(DataList& page, int area) {
    GenerateState& state = page.generate;
    // The trailer takes the area's last two rows: first an all-0xFF row, then one whose bytes 12
    // to 15 hold the CRC32 of the first kAreaCrcBytes of AreaBuffer, most significant byte first.
    const auto base = static_cast<uint16_t>(AreaAddress(area) + (kAreaRows - 2) * kRowBytes);
    std::array<uint8_t, kRowBytes> row;
    row.fill(0xFF);
    if (page.hexLines.size() < kHexLinesCapacity)
        page.hexLines.push_back(BuildHexLine(base, row));
    const uint32_t crc = Crc32(std::span<const uint8_t>(state.AreaBuffer.data(), kAreaCrcBytes));
    row[12] = static_cast<uint8_t>(crc >> 24);
    row[13] = static_cast<uint8_t>(crc >> 16);
    row[14] = static_cast<uint8_t>(crc >> 8);
    row[15] = static_cast<uint8_t>(crc);
    if (page.hexLines.size() < kHexLinesCapacity) {
        page.hexLines.push_back(BuildHexLine(static_cast<uint16_t>(base + kRowBytes), row));
    }
    // The buffer is emptied so the next area's rows start from erased bytes.
    state.AreaBuffer.fill(0xFF);
}

}  // namespace ktp
