// SPDX-License-Identifier: Apache-2.0
#include "cli/JsonOutput.h"

#include "config/ParameterList.h"
#include "generate/DecodeRecords.h"
#include "state/CommandTree.h"

namespace ktp::cli {

namespace {

using json = nlohmann::ordered_json;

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

json RecordJson(const DecodedRecord& record) {
    json objects = json::array();
    for (const DecodedObject& object : record.objects) {
        json fields = json::array();
        for (const DecodedField& field : object.fields)
            fields.push_back({{"name", Utf8(field.name)}, {"value", Utf8(field.value)}});
        objects.push_back({{"title", Utf8(object.title)}, {"fields", fields}});
    }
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

}  // namespace

json ProjectJson(DataList& page) {
    json items = json::array();
    for (ItemId item : page.tree.AllItems()) {
        json parameters = json::array();
        if (item != page.rootItem) {
            SelectItem(page, item);
            for (const ListRow& row : page.listRows)
                parameters.push_back({{"name", Utf8(row.parameter)},
                                      {"value", Utf8(row.value)},
                                      {"help", Utf8(row.help)}});
        }
        items.push_back({{"path", Utf8(ItemPath(page.tree, item))},
                         {"text", Utf8(page.tree.Text(item))},
                         {"index", page.tree.Data(item)},
                         {"depth", page.tree.Depth(item)},
                         {"parameters", parameters}});
    }
    return {{"chip", Utf8(page.chip.name)}, {"modelNumber", page.chip.number}, {"items", items}};
}

json InspectJson(const CustomerImage& image, const std::string& file, bool sound) {
    json problems = json::array();
    for (const std::string& problem : image.problems)
        problems.push_back(Utf8(problem));
    json areas = json::array();
    for (const DecodedArea& area : DecodeCustomerImage(image)) {
        json entry = {{"area", area.area},
                      {"address", kCustomerFlashBase + AreaAddress(area.area)},
                      {"present", area.present}};
        if (area.present) {
            json records = json::array();
            for (const DecodedRecord& record : area.records)
                records.push_back(RecordJson(record));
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

std::string DumpJson(const json& value) {
    return value.dump(2) + "\n";
}

}  // namespace ktp::cli
