// SPDX-License-Identifier: Apache-2.0
#include "generate/TextExchange.h"

#include <vector>

#include "base/InputLimits.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "generate/CustomerArea.h"
#include "generate/GenerateRun.h"
#include "generate/HexWriter.h"

namespace ktp {

namespace {

bool IsTrailerAddress(std::string_view address) {
    return address == "E3C0" || address == "E3D0" || address == "E7A0" || address == "E7B0";
}

// The 16 bytes of line k, sixteen 0x00 bytes past the end of the file.
std::array<uint8_t, 16> RowAt(const std::vector<std::string>& lines, size_t k) {
    if (k >= lines.size())
        return {};
    return ImportRow(lines[k]);
}

void CopyRows(std::span<uint8_t> into, const std::vector<std::string>& lines, size_t first,
              size_t rows) {
    for (size_t r = 0; r < rows; ++r) {
        const auto row = RowAt(lines, first + r);
        std::copy(row.begin(), row.end(), into.begin() + static_cast<ptrdiff_t>(r * 16));
    }
}

// The lines of a text file whose lines end in LF, CR LF or CR alone, mixed too: an export
// edited elsewhere comes back in any of them. No line of the format holds a CR.
template <typename Visit>
void ForEachTextLine(std::string_view text, Visit&& visit) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        visit(text.substr(start, end - start));
        start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    }
}

}  // namespace

std::string TextLineOf(std::string_view hexLine) {
    if (hexLine.size() < 41)
        return {};
    const std::string upper = ToUpper(hexLine);
    if (IsTrailerAddress(std::string_view(upper).substr(3, 4)))
        return {};
    std::string text;
    for (size_t i = 0; i < 16; ++i) {
        if (i > 0)
            text += ' ';
        text += "0x";
        text += upper.substr(9 + 2 * i, 2);
    }
    return text;
}

std::string CleanImportLine(std::string_view line) {
    std::string cleaned = RemoveBlanks(line);
    cleaned = RemoveAll(cleaned, ",");
    cleaned = RemoveAll(cleaned, "\r\n");
    cleaned = RemoveAll(cleaned, "\r");
    cleaned = RemoveAll(cleaned, "\n");
    return RemoveAll(cleaned, "0x");
}

std::array<uint8_t, 16> ImportRow(std::string_view cleanedLine) {
    std::array<uint8_t, 16> row{};
    for (size_t i = 0; i < row.size() && 2 * i < cleanedLine.size(); ++i) {
        row[i] = static_cast<uint8_t>(ReadHex(cleanedLine.substr(2 * i, 2)));
    }
    return row;
}

std::string StaleChecksumsQuestion(int stale) {
    return Format(
        "%d record checksum(s) in the text do not match their bytes (see the log).\n"
        "Rebuild them from the bytes and import?",
        stale);
}

Result ExportText(DataList& page, const std::filesystem::path& path) {
    if (path.empty())
        return {ResultCode::kNothing, ""};
    std::string text;
    for (std::string& line : page.hexLines) {
        line = ToUpper(line);
        const std::string textLine = TextLineOf(line);
        if (!textLine.empty())
            text += textLine + "\n";
    }
    std::string error;
    std::string note;
    if (!WriteTextFile(path, text, &error, {.note = &note})) {
        return page.Fail(ResultCode::kWriteFailed, "Failed to write text file:\r\n" +
                                                       FullPath(path) + "\r\n" + error + "\r\n");
    }
    page.AppendLog("Generated text file to:\r\n" + FullPath(path) + "\r\n");
    page.hexLinesSavedTo = FullPath(path);
    if (!note.empty())
        page.AppendLog(note + "\r\n");
    return {};
}

namespace {

// Checks the checksum of the record in RecordBuffer, read from text line `line` (from 0).
// Returns false for a stale one, which kRebuild mends.
bool CheckRecordChecksum(DataList& page, size_t line, StaleChecksums policy) {
    auto& record = page.generate.RecordBuffer;
    const size_t last = record[0];  // 1 to 0x1D here: the checksum byte lies inside the record
    const uint8_t expected = ChecksumOf(std::span<const uint8_t>(record.data(), last + 1));
    if (record[last + 1] == expected)
        return true;
    if (policy != StaleChecksums::kKeep)
        page.AppendLog(
            Format(kStaleChecksumFormat, line + 1, record[1], record[last + 1], expected));
    if (policy == StaleChecksums::kRebuild)
        record[last + 1] = expected;
    return false;
}

Result ReadTextRows(DataList& page, std::string_view text, StaleChecksums policy, int& stale) {
    GenerateState& state = page.generate;
    std::vector<std::string> lines;
    ForEachTextLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    // Blank lines after the last row are no row (an editor's last line end, or two).
    while (!lines.empty() && CleanImportLine(lines.back()).empty())
        lines.pop_back();
    if (lines.empty())
        return page.Fail(ResultCode::kNothing, "No data in file!\r\n");
    // More lines than HexLines can take are refused rather than cut, so that no row of the
    // file is silently dropped.
    if (lines.size() > kMaxImportLines)
        return page.Fail(ResultCode::kTooLarge,
                         Format("Text file has %zu lines, more than %zu, import refused!\r\n",
                                lines.size(), kMaxImportLines));
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i] = CleanImportLine(lines[i]);
        // A row of other than sixteen bytes would be padded or cut without a word.
        const std::string& line = lines[i];
        const size_t digit = line.find_first_not_of("0123456789ABCDEFabcdef");
        if (digit != std::string::npos) {
            return page.Fail(ResultCode::kNotValid,
                             Format(kNotHexFormat, i + 1, static_cast<unsigned char>(line[digit])));
        }
        if (line.size() != 32) {
            return page.Fail(ResultCode::kNotValid, Format(kRowLengthFormat, i + 1, line.size() / 2,
                                                           line.size() % 2 ? " and a half" : ""));
        }
    }

    size_t k = 0;
    while (k < lines.size()) {
        page.AppendLog(lines[k]);
        page.AppendLog("\r\n");
        const auto first = RowAt(lines, k);
        const uint8_t length = first[0];
        if (length == 0 || length > 0x1D) {
            return page.Fail(ResultCode::kNotValid, "Input format abnormal!\r\n");
        }
        if (k + 2 > lines.size()) {
            return page.Fail(ResultCode::kNotValid,
                             Format(kRecordCutFormat, k + 1, size_t{2}, lines.size() - k));
        }
        if (IsLongFormRecord(first[1])) {
            const size_t d = AnnouncedBlockBytes(first);
            const size_t blockBytes = BlockRoom(d);
            // The descriptor block must fit LongBuffer; a longer one is refused, not cut.
            if (blockBytes > kLongBufferSize) {
                return page.Fail(ResultCode::kTooLarge,
                                 Format("Long string block of %zu bytes is larger than %zu bytes, "
                                        "import refused!\r\n",
                                        d, kLongBufferSize));
            }
            const size_t rows = blockBytes / 16;
            if (k + 2 + rows > lines.size()) {
                return page.Fail(ResultCode::kNotValid,
                                 Format(kRecordCutFormat, k + 1, 2 + rows, lines.size() - k));
            }
            if (!ReserveRows(page, 2 + static_cast<int>(rows)))
                return state.failure;
            state.RecordBuffer.fill(0xFF);
            CopyRows(state.RecordBuffer, lines, k, 2);
            stale += CheckRecordChecksum(page, k, policy) ? 0 : 1;
            AppendRows(page, state.RecordBuffer);
            state.LongBuffer.fill(0xFF);
            CopyRows(state.LongBuffer, lines, k + 2, rows);
            if (blockBytes > 0) {
                AppendRows(page, std::span<const uint8_t>(state.LongBuffer.data(), blockBytes));
            }
            k += 2 + rows;
        } else {
            state.RecordBuffer.fill(0xFF);
            CopyRows(state.RecordBuffer, lines, k, 2);
            stale += CheckRecordChecksum(page, k, policy) ? 0 : 1;
            AppendRows(page, state.RecordBuffer);
            k += 2;
        }
    }
    if (state.Failed)
        return state.failure;
    if (stale > 0 && policy == StaleChecksums::kRefuse) {
        return page.Fail(ResultCode::kNotValid, Format(kStaleChecksumsRefusedFormat, stale));
    }
    if (stale > 0 && policy == StaleChecksums::kRebuild)
        page.AppendLog(Format(kStaleChecksumsRebuiltFormat, stale));

    CloseAreaAndLogLines(page);
    return {};
}

}  // namespace

Result ReadTextImportText(DataList& page, std::string_view text, StaleChecksums policy,
                          int* stale) {
    ResetGenerateState(page);
    int staleRecords = 0;
    Result read = ReadTextRows(page, text, policy, staleRecords);
    if (stale != nullptr)
        *stale = staleRecords;
    // An import that stopped leaves no rows behind: they would lack their trailers, or (after
    // a full area) belong to the blocks read after the failure.
    if (!read)
        page.hexLines.clear();
    return read;
}

Result ReadTextImport(DataList& page, const std::filesystem::path& input, StaleChecksums policy,
                      int* stale) {
    if (stale != nullptr)
        *stale = 0;
    ResetGenerateState(page);
    if (input.empty())
        return {ResultCode::kNothing, ""};
    // A missing file reads as an empty one, which has no data.
    const FileContent content = ReadFileWithin(input, kMaxCustomerHexBytes);
    if (content.status == FileContent::kTooLarge)
        return page.Fail(ResultCode::kTooLarge, content.why + "\r\n");
    if (content.status == FileContent::kUnreadable)
        return page.Fail(ResultCode::kUnreadable,
                         "Cannot read text file:\r\n" + FullPath(input) + "\r\n");
    if (Result read = ReadTextImportText(page, content.bytes, policy, stale); !read)
        return read;
    page.hexLinesSource = "text file " + input.filename().string();
    page.hexLinesWhen = LocalTimeNow();
    return {};
}

Result ImportText(DataList& page, const std::filesystem::path& input,
                  const std::filesystem::path& output, StaleChecksums policy) {
    if (Result read = ReadTextImport(page, input, policy); !read)
        return read;
    return WriteHexFile(page, output);
}

}  // namespace ktp
