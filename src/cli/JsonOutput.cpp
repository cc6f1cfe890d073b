// SPDX-License-Identifier: Apache-2.0
#include "cli/JsonOutput.h"

#include <memory>
#include <optional>

#include "base/Log.h"
#include "base/Text.h"
#include "config/Catalogue.h"
#include "config/ParameterLine.h"
#include "config/ParameterList.h"
#include "config/ParameterValue.h"
#include "generate/DecodeRecords.h"
#include "generate/PowerCapabilities.h"
#include "project/ChipModels.h"
#include "state/CommandTree.h"

namespace ktp::cli {

namespace {

using json = nlohmann::ordered_json;

// Turns Latin-1 bytes into UTF-8. A byte below 0x80 is copied, and any other becomes two bytes.
// For example, 0xE9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9. The result is at
// most twice the input's length.
std::string Utf8(std::string_view latin1) {
    std::string text;
    for (char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | byte >> 6);
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// A number, or null when there is none.
template <typename Number>
json NumberOrNull(const std::optional<Number>& number) {
    return number ? json(*number) : json(nullptr);
}

// An empty text becomes null, so an absent unit or label reads as null rather than "".
json TextOrNull(const std::string& text) {
    return text.empty() ? json(nullptr) : json(Utf8(text));
}

json FieldJson(const DecodedField& field, const std::optional<std::string>& label) {
    // A negative lowBit marks a field outside any word. It is named by `name` with null "bits",
    // while a field in a word uses `plainName` and its bit range.
    const bool inWord = field.lowBit >= 0;
    json entry = {
        {"name", Utf8(inWord ? field.plainName : field.name)},
        {"bits", inWord ? json{{"from", field.lowBit}, {"to", field.highBit}} : json(nullptr)},
        {"value", NumberOrNull(field.number)},
        {"unit", TextOrNull(field.unit)},
        {"text", Utf8(field.value)},
        {"raw", NumberOrNull(field.raw)}};
    // The "label" key is present only when a label was found.
    if (label)
        entry["label"] = Utf8(*label);
    return entry;
}

json RecordJson(const DecodedRecord& record, const OptionLabels& labels) {
    json objects = json::array();
    for (const DecodedObject& object : record.objects) {
        json fields = json::array();
        for (const DecodedField& field : object.fields) {
            std::optional<std::string> label;
            // A label is looked up only when a lookup exists and the field has a slot, its object
            // a sub-index, and the field a raw value.
            if (labels && field.slot >= 0 && object.subIndex >= 0 && field.raw)
                label = labels(record.identifier, object.subIndex, field.slot, *field.raw);
            fields.push_back(FieldJson(field, label));
        }
        objects.push_back({{"title", Utf8(object.title)},
                           {"layout", Utf8(object.layout)},
                           {"word", NumberOrNull(object.word)},
                           {"fields", fields}});
    }
    // The record's HEX address is made absolute by adding the customer flash base.
    return {{"address", kCustomerFlashBase + record.hexAddress},
            {"identifier", record.identifier},
            {"length", record.length},
            {"lengthValid", record.lengthValid},
            {"checksum", record.storedChecksum},
            {"expectedChecksum", record.expectedChecksum},
            {"checksumOk", record.checksumOk()},
            {"kind", record.kind},
            {"objects", objects}};
}

// Each problem gets "kind" and only the keys its kind fills. kNoCustomerData has no other key, and
// the checksum and CRC32 kinds share theirs.
json ProblemJson(const InspectProblem& problem) {
    json entry = {{"kind", ProblemKindName(problem.kind)}};
    switch (problem.kind) {
        case InspectProblem::Kind::kFile:
            entry["text"] = Utf8(problem.text);
            break;
        case InspectProblem::Kind::kNoCustomerData:
            break;
        case InspectProblem::Kind::kRecordLength:
            entry["area"] = problem.area;
            entry["address"] = problem.address;
            entry["stored"] = problem.stored;
            break;
        case InspectProblem::Kind::kChecksum:
        case InspectProblem::Kind::kCrc32:
            entry["area"] = problem.area;
            entry["address"] = problem.address;
            entry["stored"] = problem.stored;
            entry["expected"] = problem.expected;
            break;
    }
    return entry;
}

// `field` is the word field the parameter goes to, nullptr when it goes to none.
json ParameterJson(const ListRow& row, const ParameterValue& value, const WordField* field) {
    json entry = {{"name", Utf8(row.parameter)},
                  {"kind", InputKindName(value.kind)},
                  {"value", value.number ? json(*value.number) : json(Utf8(value.stored))}};
    // The field counts whole steps of its unit: a value between two steps reaches the chip as
    // the step below (5010 mV is written as 5000 mV).
    if (field && value.number && field->unit > 1 && *value.number % field->unit != 0)
        entry["chipValue"] = *value.number / field->unit * field->unit;
    // ordered_json keeps insertion order, so these keys follow "value" and any "chipValue".
    entry.update(json{{"unit", TextOrNull(value.unit)},
                      {"text", Utf8(value.text)},
                      {"stored", Utf8(value.stored)}});
    // Only option lists carry "label". It is null when the value names no option.
    if (value.kind == kOptionList)
        entry["label"] = value.label ? json(Utf8(*value.label)) : json(nullptr);
    entry["help"] = Utf8(row.help);
    return entry;
}

// The project's power data objects as numbers, each Capabilities command with its PDOs.
json PowerJson(const DataList& page) {
    json lists = json::array();
    for (const PowerList& list : PowerCapabilitiesOf(page)) {
        json pdos = json::array();
        int position = 0;
        // "position" counts the PDOs of each list from 1, separately from their record "index".
        for (const PowerList::Entry& entry : list.objects) {
            const PowerObject& pdo = entry.object;
            json flags = json::array();
            for (std::string_view flag : pdo.flags)
                flags.push_back(std::string(flag));
            pdos.push_back(
                {{"path", Utf8(entry.path)},
                 {"index", entry.index},
                 {"position", ++position},
                 {"supplyType", pdo.layout ? json(SupplyTypeName(pdo.supplyType)) : json(nullptr)},
                 {"word", pdo.word},
                 {"minMillivolts", pdo.minMillivolts},
                 {"maxMillivolts", pdo.maxMillivolts},
                 {"milliamps", NumberOrNull(pdo.milliamps)},
                 {"milliwatts", NumberOrNull(pdo.milliwatts)},
                 {"flags", flags}});
        }
        // Each list is marked as sink or source and carries its highest fixed power beside its
        // PDOs.
        lists.push_back({{"side", list.sink ? "sink" : "source"},
                         {"path", Utf8(list.path)},
                         {"index", list.index},
                         {"highestFixedPower", HighestFixedPower(list)},
                         {"pdos", pdos}});
    }
    return lists;
}

}  // namespace

// Lists every tree item in AllItems order with its path, text, record index and depth, then the
// project's power lists.
json ProjectJson(const DataList& page) {
    json items = json::array();
    for (ItemId item : page.tree.AllItems()) {
        json parameters = json::array();
        // The root item has no record, so its "parameters" array stays empty.
        if (item != page.rootItem) {
            const CommandRecord& record = page.commands.Get(page.tree.Data(item));
            const std::vector<CommandParameter> rows = CommandParameters(page, item);
            for (size_t r = 0; r < rows.size(); ++r) {
                // The word field of row r is found from the record's identifier, its sub-index and
                // the row's slot. Without one, no "chipValue" can be written.
                const WordField* field =
                    EncodedField(static_cast<uint32_t>(RecordIdentifier(record)),
                                 static_cast<uint32_t>(RecordSubIndex(record)),
                                 ValueTable::SlotOfRow(static_cast<int>(r)));
                parameters.push_back(ParameterJson(rows[r].row, rows[r].value, field));
            }
        }
        items.push_back({{"path", Utf8(ItemPath(page.tree, item))},
                         {"text", Utf8(page.tree.Text(item))},
                         {"index", page.tree.Data(item)},
                         {"depth", page.tree.Depth(item)},
                         {"parameters", parameters}});
    }
    return {{"chip", Utf8(page.chip.name)},
            {"modelNumber", page.chip.number},
            {"items", items},
            {"power", PowerJson(page)}};
}

// Builds the error object. CRLF becomes LF and trailing newlines are dropped, so "x\r\n" gives
// "x". When nothing is left, `otherwise` is the message.
json ErrorJson(const Result& result, const std::string& otherwise) {
    std::string message = ReplaceAll(result.text(), "\r\n", "\n");
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    return {{"error",
             {{"code", std::string(ResultCodeName(result.code()))},
              {"message", Utf8(message.empty() ? otherwise : message)}}}};
}

OptionLabels ShippedOptionLabels(const std::filesystem::path& workDir,
                                 const std::filesystem::path& dataDir) {
    // One catalogue per model, read quietly: a missing list only means fewer labels.
    struct Catalogues {
        // A StringLog keeps the catalogue loading out of the command's own log.
        StringLog log;
        std::vector<std::unique_ptr<DataList>> pages;
    };
    auto catalogues = std::make_shared<Catalogues>();
    // One page per model of the data folder's registry, each loaded from that model's list file.
    for (const ChipModel& model : ReadModelRegistry(dataDir).Models()) {
        auto page = std::make_unique<DataList>(catalogues->log, workDir, dataDir);
        LoadSegmentData(*page, model.listFile);
        catalogues->pages.push_back(std::move(page));
    }
    return [catalogues](uint32_t identifier, int subIndex, int slot,
                        uint32_t value) -> std::optional<std::string> {
        // Identifiers and sub-indices outside the table, and slots below 2, have no label.
        if (identifier >= kIdentifiers || subIndex < 0 || subIndex >= kSubIndices || slot < 2)
            return std::nullopt;
        // Pages are tried in registry order. The first catalogue with a line for this slot
        // decides, even when it then gives no label.
        for (const auto& page : catalogues->pages) {
            const std::string& line = page->subBlocks.Line(static_cast<int>(identifier), subIndex,
                                                           slot - ValueTable::SlotOfRow(0));
            if (line.empty())
                continue;
            // As the parameter list reads a row: every kind but the ranges and texts is an
            // option list.
            const ParameterFields fields = SplitParameterLine(line);
            // Field 2 holds the row's kind in hex. A range or a text length has no options.
            const uint32_t kind = ReadHex(fields.Field(2));
            if (kind == kDecimalRange || kind == kHexRange || kind == kTextLength)
                return std::nullopt;
            // Options start at field 4, so a value of 3 reads field 7. The sum is taken in 64
            // bits, so a large raw value cannot wrap past the size check.
            const uint64_t option = 4u + uint64_t{value};
            if (option >= fields.fields.size())
                return std::nullopt;
            return fields.Field(static_cast<int>(option));
        }
        return std::nullopt;
    };
}

json InspectJson(const CustomerImage& image, const std::string& file, bool sound,
                 const OptionLabels& labels) {
    // The image is decoded once, and both the problems and the areas are built from that one
    // decoding.
    const auto decoded = DecodeCustomerImage(image);
    json problems = json::array();
    for (const InspectProblem& problem : InspectProblems(image, decoded))
        problems.push_back(ProblemJson(problem));
    json areas = json::array();
    for (const DecodedArea& area : decoded) {
        json entry = {{"area", area.area},
                      {"address", kCustomerFlashBase + AreaAddress(area.area)},
                      {"present", area.present}};
        // An absent area gets only "area", "address" and "present", with no "records" or "crc32".
        if (area.present) {
            json records = json::array();
            for (const DecodedRecord& record : area.records)
                records.push_back(RecordJson(record, labels));
            entry["records"] = records;
            entry["crc32"] = {{"computed", area.computedCrc},
                              {"stored", area.storedCrc},
                              {"match", area.crcOk()}};
        }
        areas.push_back(entry);
    }
    return {{"file", Utf8(file)},
            {"sound", sound},
            {"problems", problems},
            {"bytesOutside", image.bytesOutside},
            {"areas", areas}};
}

json ReadConfigJson(const CustomerImage& image, const std::string& writtenFile, int port,
                    bool sound, const OptionLabels& labels) {
    // The report is inspect's object. With no file written, "file" becomes null in place of an
    // empty text, and "port" is added last.
    json report = InspectJson(image, writtenFile, sound, labels);
    if (writtenFile.empty())
        report["file"] = nullptr;
    report["port"] = port;
    return report;
}

std::string DumpJson(const json& value) {
    // Indented by two spaces and ended with a newline, so the output ends in a complete line.
    return value.dump(2) + "\n";
}

}  // namespace ktp::cli
