// SPDX-License-Identifier: Apache-2.0
#include "generate/HexWriter.h"

#include <algorithm>

#include "base/Text.h"
#include "base/TextFile.h"

namespace ktp {

// The reserve assumes about 45 characters per line, for the data lines plus the address line and
// the end line.
std::string HexFileText(const HexLines& lines) {
    std::string text;
    text.reserve((lines.size() + 2) * 45);
    text.append(kExtendedAddressLine).append("\n");
    for (const std::string& line : lines)
        text.append(ToUpper(line)).append("\n");
    text.append(kEndOfFileLine).append("\n");
    return text;
}

// Areas are taken from the buffer one after the other, kAreaBytes each. A fully 0xFF area gives no
// lines, not even its trailer rows.
HexLines HexLinesOfAreaBytes(std::span<const uint8_t, kCustomerImageBytes> bytes) {
    HexLines lines;
    auto erased = [](std::span<const uint8_t> span) {
        return std::all_of(span.begin(), span.end(), [](uint8_t b) { return b == 0xFF; });
    };
    for (int area = 0; area < 2; ++area) {
        const auto areaBytes = bytes.subspan(static_cast<size_t>(area) * kAreaBytes, kAreaBytes);
        if (erased(areaBytes))
            continue;
        auto row = [&](int index) {
            return std::span<const uint8_t, kRowBytes>(
                areaBytes.data() + static_cast<size_t>(index) * kRowBytes, kRowBytes);
        };
        // The search starts below the two trailer rows, so they never count as data. Example: when
        // the last non-erased data row is index 4, dataRows is 5, rounded up to 6.
        int dataRows = kAreaRows - 2;
        while (dataRows > 0 && erased(row(dataRows - 1)))
            --dataRows;
        // Records are 32 bytes, two rows: the generator writes a record's erased second row.
        dataRows += dataRows % 2;
        for (int index = 0; index < kAreaRows; ++index) {
            // Rows between the trimmed data and the two trailer rows are left out.
            if (index < dataRows || index >= kAreaRows - 2) {
                lines.push_back(ToUpper(BuildHexLine(
                    static_cast<uint16_t>(AreaAddress(area) + index * kRowBytes), row(index))));
            }
        }
    }
    return lines;
}

Result WriteHexFile(DataList& page, const std::filesystem::path& path) {
    if (path.empty())
        return {ResultCode::kNothing, ""};
    // Uppercased in place, so that hexLines match what the file holds.
    for (std::string& line : page.hexLines)
        line = ToUpper(line);
    std::string error;
    std::string note;
    if (!WriteTextFile(path, HexFileText(page.hexLines), &error, {.note = &note})) {
        return page.Fail(ResultCode::kWriteFailed, "Failed to write hex file:\r\n" +
                                                       FullPath(path) + "\r\n" + error + "\r\n");
    }
    page.AppendLog("Generated hex file to:\r\n" + FullPath(path) + "\r\n");
    page.hexLinesSavedTo = FullPath(path);
    // Any note from the writer is logged after the path.
    if (!note.empty())
        page.AppendLog(note + "\r\n");
    return {};
}

}  // namespace ktp
