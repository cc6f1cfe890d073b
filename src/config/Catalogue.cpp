#include "config/Catalogue.h"

#include "base/Text.h"
#include "base/TextFile.h"
#include "config/ParameterLine.h"

namespace ktp {

namespace {

// Default lists are a few tens of kilobytes; anything this large is not one.
constexpr size_t kMaxListFileBytes = 4u << 20;

}  // namespace

void LoadSegmentData(DataList& page, std::string_view fileName) {
    const auto path = page.Path("Files/" + std::string(fileName));
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        page.AppendLog("No data files avalaible!\r\n");
        return;
    }
    bool tooLarge = false;
    const auto lines = ReadLines(path, kMaxListFileBytes, &tooLarge);
    if (!lines) {
        page.AppendLog(
            tooLarge ? Format("Default list file is larger than %zu bytes: %s\r\n",
                              kMaxListFileBytes, path.string().c_str())
                     : Format("Cannot read default list file: %s\r\n", path.string().c_str()));
        return;
    }
    bool inSection = false;
    for (std::string line : *lines) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (HasMarker(line, "SEGMENT_DATA_END"))
            inSection = false;
        if (!line.empty() && inSection)
            page.subBlocks.ParseBlockLine(line);
        if (HasMarker(line, "SEGMENT_DATA_START"))
            inSection = true;
    }
}

void FillDefaults(DataList& page, int r) {
    const CommandRecord& record = page.commands.Get(r);
    const auto identifier =
        static_cast<int>(std::min<uint32_t>(ReadHex(record.identifier()), 9999));
    const auto subIndex = static_cast<int>(std::min<uint32_t>(ReadDec(record.subIndex()), 9999));
    const auto lines = page.subBlocks.ParameterLines(identifier, subIndex);
    for (size_t i = 0; i < lines.size(); ++i) {
        page.values.SetRowValue(r, static_cast<int>(i), DefaultOf(lines[i]));
    }
    page.values.Set(r, ValueTable::kCountSlot, std::to_string(lines.size()));
}

void AddDefaultsForNewRecord(DataList& page) {
    FillDefaults(page, page.commandCounter);
    ++page.commandCounter;
}

bool CommandTableFull(const DataList& page) {
    return page.commandCounter >= kTableRows;
}

}  // namespace ktp
