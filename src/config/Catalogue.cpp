// SPDX-License-Identifier: Apache-2.0
#include "config/Catalogue.h"

#include "base/InputLimits.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "config/ParameterLine.h"

namespace ktp {

// The checks run in a fixed order: missing file, then too large, then unreadable, then a NUL byte.
// Each failure logs through page.Fail and returns that result, leaving `text` untouched.
Result ReadDefaultList(DataList& page, std::string_view fileName, std::string& text) {
    const auto path = page.DataPath("Files/" + std::string(fileName));
    FileContent content = ReadFileWithin(path, kMaxProjectBytes);
    if (content.status == FileContent::kMissing)
        return page.Fail(ResultCode::kMissing, std::string(kNoDataFilesMessage));
    if (content.status == FileContent::kTooLarge)
        return page.Fail(ResultCode::kTooLarge, content.why + "\r\n");
    if (!content)
        return page.Fail(ResultCode::kUnreadable,
                         Format("Cannot read default list file: %s\r\n", path.string().c_str()));
    if (const std::string nul = NulByteLine(content.bytes, FullPath(path)); !nul.empty())
        return page.Fail(ResultCode::kNotValid, nul + "\r\n");
    // `text` is filled only after every check has passed, so a caller that ignores a failed result
    // still holds its earlier bytes.
    text = std::move(content.bytes);
    return {};
}

// Only lines strictly between the two markers reach the block parser. END is tested before the
// parse and START after it, so neither marker line is parsed itself.
void ParseSegmentData(DataList& page, std::string_view text) {
    RepeatLimit limit(page);
    bool inSection = false;
    ForEachLine(text, [&](std::string_view line) {
        // Dropping the trailing CR lets CR LF and LF files give the same lines. A line that is
        // empty after the cut is skipped.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (HasMarker(line, "SEGMENT_DATA_END"))
            inSection = false;
        if (!line.empty() && inSection)
            page.subBlocks.ParseBlockLine(std::string(line));
        if (HasMarker(line, "SEGMENT_DATA_START"))
            inSection = true;
    });
}

Result LoadSegmentData(DataList& page, std::string_view fileName) {
    std::string text;
    Result read = ReadDefaultList(page, fileName, text);
    // On a failed read nothing is parsed, and the SubBlockTable keeps whatever earlier loads put
    // there.
    if (read)
        ParseSegmentData(page, text);
    return read;
}

void FillDefaults(DataList& page, int r) {
    const CommandRecord& record = page.commands.Get(r);
    // Both keys are clamped to 9999 before the cast, so an oversized field cannot overflow int.
    // For example, identifier "FFFFF" reads as 1048575 and becomes 9999.
    const auto identifier =
        static_cast<int>(std::min<uint32_t>(ReadHex(record.identifier()), 9999));
    const auto subIndex = static_cast<int>(std::min<uint32_t>(ReadDec(record.subIndex()), 9999));
    const auto lines = page.subBlocks.ParameterLines(identifier, subIndex);
    // Rows 0 to n-1 take the defaults of the n parameter lines. Rows past n keep their old values,
    // and the count slot below says how many rows are meaningful.
    for (size_t i = 0; i < lines.size(); ++i) {
        page.values.SetRowValue(r, static_cast<int>(i), DefaultOf(lines[i]));
    }
    page.values.Set(r, ValueTable::kCountSlot, std::to_string(lines.size()));
}

void AddDefaultsForNewRecord(DataList& page) {
    // The record at the counter must already hold its identifier and sub-index, because
    // FillDefaults reads them from it.
    FillDefaults(page, page.commandCounter);
    ++page.commandCounter;
}

bool CommandTableFull(const DataList& page) {
    // The counter is the index of the next record to hand out, so the table is full once it
    // reaches kTableRows.
    return page.commandCounter >= kTableRows;
}

}  // namespace ktp
