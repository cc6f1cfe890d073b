// SPDX-License-Identifier: Apache-2.0
// The JSON of show, inspect and read-config against the schema of docs/json-output.md, for
// every shipped example: each key there, of its type, and no key that the document lacks.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "base/Text.h"
#include "base/TextFile.h"
#include "cli/CliFixture.h"

namespace ktp::test {
namespace {

using json = nlohmann::json;

// The JSON types of the document; every number is a whole number of at least 0.
enum Type : unsigned {
    // Each type is one bit, so a Key can allow several by OR-ing them, as in kNumber | kNull.
    kString = 1,
    kNumber = 2,
    kNull = 4,
    kBool = 8,
    kArray = 16,
    kObject = 32,
    // Combined with a type, the key may be missing, but when it is there it must have that type.
    kOptional = 64,  // the key may be missing (the document says when it is there)
};

// A documented key of an object, with the bit set of the types its value may have.
struct Key {
    const char* name;
    unsigned types;
};

// Gives one type bit; only unsigned integers count as numbers, so a negative or fractional number
// gives 0 and fails every key.
unsigned TypeOf(const json& value) {
    if (value.is_string())
        return kString;
    if (value.is_number_unsigned())
        return kNumber;
    if (value.is_null())
        return kNull;
    if (value.is_boolean())
        return kBool;
    if (value.is_array())
        return kArray;
    // Anything else, binary data for one, matches no type at all.
    return value.is_object() ? unsigned{kObject} : 0u;
}

// Collects what does not follow the schema, each line naming where.
struct SchemaCheck {
    // Failures of every check run on this object pile up here; the checks below stop going deeper
    // once it is not empty.
    std::vector<std::string> failures;

    void Fail(const std::string& where, const std::string& what) {
        failures.push_back(where + ": " + what);
    }

    // `value` is an object holding exactly `keys` (optional ones may be missing), each of one
    // of its types.
    void Keys(const json& value, std::initializer_list<Key> keys, const std::string& where) {
        // A value that is no object gets one failure and no key checks.
        if (!value.is_object()) {
            Fail(where, "not an object");
            return;
        }
        std::set<std::string> known;
        for (const Key& key : keys) {
            known.insert(key.name);
            // A missing key fails only when kOptional is not among its types.
            if (!value.contains(key.name)) {
                if (!(key.types & kOptional))
                    Fail(where, std::string("no \"") + key.name + "\"");
            } else if (!(TypeOf(value[key.name]) & key.types)) {
                Fail(where, std::string("\"") + key.name + "\" is " + value[key.name].dump());
            }
        }
        // Second pass: any key of the object that no Key names is reported, so the documented list
        // must be complete.
        for (const auto& [name, member] : value.items()) {
            if (!known.contains(name))
                Fail(where, "undocumented key \"" + name + "\"");
        }
    }

    void Parameter(const json& p, const std::string& where) {
        Keys(p,
             {{"name", kString},
              {"kind", kString},
              {"value", kNumber | kString},
              {"chipValue", kNumber | kOptional},
              {"unit", kString | kNull},
              {"text", kString},
              {"stored", kString},
              {"label", kString | kNull | kOptional},
              {"help", kString}},
             where);
        // Returns once anything has failed, here or earlier, so the reads below never touch a key
        // that Keys found missing or mistyped; reading a string out of a number would throw.
        if (!failures.empty())
            return;
        const std::string kind = p["kind"];
        const std::string name = p["name"];
        // decimal, hex and option carry a number as value, text carries a string, and any other
        // kind fails.
        const bool numeric = kind == "decimal" || kind == "hex" || kind == "option";
        if (!numeric && kind != "text")
            Fail(where, "kind " + kind);
        if (p["value"].is_number() != numeric)
            Fail(where, "value of a " + kind + " parameter is " + p["value"].dump());
        if (kind == "text" && p["value"] != p["stored"])
            Fail(where, "a text's value is not what is stored");
        // label must appear on option parameters and on no other kind.
        if (p.contains("label") != (kind == "option"))
            Fail(where, "label present exactly for options");
        if (kind == "option") {
            // Without a label, the text names the number: 7 gives "7 (not in the list)".
            const std::string shown =
                p["label"].is_null() ? Format("%u (not in the list)", p["value"].get<unsigned>())
                                     : p["label"].get<std::string>();
            if (p["text"] != shown)
                Fail(where, "option text " + p["text"].dump() + ", not " + shown);
        } else if (p["text"] != p["stored"]) {
            Fail(where, "text is not what is stored");
        }
        // A name ending in (mV), (mA) or (mW) must have that unit, and a name without it must not:
        // Voltage (mV) needs mV, and a name without one of these brackets needs null or another
        // unit.
        for (const char* unit : {"mV", "mA", "mW"}) {
            const bool named = name.ends_with(std::string("(") + unit + ")");
            if (named != (p["unit"] == unit))
                Fail(where, std::string("unit ") + p["unit"].dump() + " of " + name);
        }
    }

    // Checks show's top object, then every power list, then each item with its parameters.
    void Project(const json& project) {
        Keys(project,
             {{"chip", kString}, {"modelNumber", kNumber}, {"items", kArray}, {"power", kArray}},
             "show");
        if (!failures.empty())
            return;
        for (const json& list : project["power"])
            Power(list);
        for (const json& item : project["items"]) {
            // The path labels this item's failures; ? is used when the item has no path.
            const std::string where = "item " + item.value("path", std::string("?"));
            Keys(item,
                 {{"path", kString},
                  {"text", kString},
                  {"index", kNumber},
                  {"depth", kNumber},
                  {"parameters", kArray}},
                 where);
            if (!failures.empty())
                return;
            for (const json& p : item["parameters"])
                Parameter(p, where + " " + p.value("name", std::string("?")));
        }
    }

    // A Capabilities command's PDOs: numbers that agree with each other.
    void Power(const json& list) {
        const std::string where = "power " + list.value("path", std::string("?"));
        Keys(list,
             {{"side", kString},
              {"path", kString},
              {"index", kNumber},
              {"highestFixedPower", kNumber},
              {"pdos", kArray}},
             where);
        if (!failures.empty())
            return;
        // The largest milliwatts of the fixed PDOs that carry a current; it stays 0 when there are
        // none, and highestFixedPower must then be 0 too.
        unsigned highest = 0;
        for (const json& pdo : list["pdos"]) {
            Keys(pdo,
                 {{"path", kString},
                  {"index", kNumber},
                  {"position", kNumber},
                  {"supplyType", kString | kNull},
                  {"word", kNumber},
                  {"minMillivolts", kNumber},
                  {"maxMillivolts", kNumber},
                  {"milliamps", kNumber | kNull},
                  {"milliwatts", kNumber | kNull},
                  {"flags", kArray}},
                 where);
            if (!failures.empty())
                return;
            // Integer division, as in the report: 9000 mV at 3000 mA must give 9000 × 3000 / 1000
            // = 27000 mW.
            if (pdo["milliamps"].is_number() &&
                pdo["milliwatts"] !=
                    pdo["maxMillivolts"].get<unsigned>() * pdo["milliamps"].get<unsigned>() / 1000)
                Fail(where, "milliwatts are not volts times amperes: " + pdo.dump());
            if (pdo["supplyType"] == "fixed" && pdo["milliamps"].is_number())
                highest = std::max(highest, pdo["milliwatts"].get<unsigned>());
        }
        if (list["highestFixedPower"] != highest)
            Fail(where, "highestFixedPower " + list["highestFixedPower"].dump());
    }

    // A field's number in its unit shows in its text as the report prints it.
    void Field(const json& field, const std::string& where) {
        Keys(field,
             {{"name", kString},
              {"bits", kObject | kNull},
              {"value", kNumber | kNull},
              {"unit", kString | kNull},
              {"text", kString},
              {"raw", kNumber | kNull},
              {"label", kString | kOptional}},
             where);
        if (!failures.empty())
            return;
        const std::string name = field["name"];
        // Bit positions belong in bits, never in the name.
        if (name.find("(bit") != std::string::npos)
            Fail(where, "a bit range in the name");
        if (field["bits"].is_object()) {
            Keys(field["bits"], {{"from", kNumber}, {"to", kNumber}}, where + " bits");
            // from may not exceed to, so {0, 9} passes and {9, 0} fails.
            if (failures.empty() && field["bits"]["from"] > field["bits"]["to"])
                Fail(where, "bits from above to");
        }
        // A field without a unit has no number to compare with its text.
        if (!failures.empty() || field["unit"].is_null())
            return;
        const std::string unit = field["unit"];
        const uint64_t milli = field["value"].get<uint64_t>();
        // Whole units, then hundredths cut off rather than rounded, then the unit's second letter:
        // 1500 mA gives "1.50 A", and 1505 mA gives "1.50 A" as well.
        const std::string text =
            Format("%llu.%02llu %c", static_cast<unsigned long long>(milli / 1000),
                   static_cast<unsigned long long>(milli / 10 % 100), unit.at(1));
        // Only the three milli units are accepted; the text is compared only for them.
        if (unit != "mV" && unit != "mA" && unit != "mW")
            Fail(where, "unit " + unit);
        else if (field["text"] != text)
            Fail(where, field["text"].dump() + " for " + std::to_string(milli) + " " + unit);
    }

    void Problem(const json& problem, const std::string& where) {
        // kind picks the set of keys; a missing kind reads as empty and falls through to the
        // failure below.
        const std::string kind = problem.value("kind", std::string());
        if (kind == "file") {
            Keys(problem, {{"kind", kString}, {"text", kString}}, where);
        } else if (kind == "noCustomerData") {
            Keys(problem, {{"kind", kString}}, where);
        } else if (kind == "recordLength") {
            Keys(problem,
                 {{"kind", kString}, {"area", kNumber}, {"address", kNumber}, {"stored", kNumber}},
                 where);
        } else if (kind == "checksum" || kind == "crc32") {
            // checksum and crc32 problems also carry the stored value and the one expected.
            Keys(problem,
                 {{"kind", kString},
                  {"area", kNumber},
                  {"address", kNumber},
                  {"stored", kNumber},
                  {"expected", kNumber}},
                 where);
        } else {
            Fail(where, "problem kind " + problem.dump());
        }
    }

    // inspect's object; read-config's adds "port", and its "file" may be null.
    void Check(const json& report) {
        Keys(report,
             {{"project", kString},
              {"errors", kNumber},
              {"warnings", kNumber},
              {"findings", kArray}},
             "check");
        if (!failures.empty())
            return;
        for (const json& finding : report["findings"]) {
            Keys(finding,
                 {{"rule", kString},
                  {"severity", kString},
                  {"item", kString},
                  {"index", kNumber},
                  {"command", kString},
                  {"parameter", kString},
                  {"message", kString}},
                 "finding");
        }
    }

    // readConfig adds port and lets file be null, for a read that wrote no file.
    void Inspect(const json& report, bool readConfig) {
        if (readConfig) {
            Keys(report,
                 {{"file", kString | kNull},
                  {"sound", kBool},
                  {"problems", kArray},
                  {"bytesOutside", kNumber},
                  {"areas", kArray},
                  {"port", kNumber}},
                 "read-config");
        } else {
            Keys(report,
                 {{"file", kString},
                  {"sound", kBool},
                  {"problems", kArray},
                  {"bytesOutside", kNumber},
                  {"areas", kArray}},
                 "inspect");
        }
        if (!failures.empty())
            return;
        for (const json& problem : report["problems"])
            Problem(problem, "problem");
        // sound must be true exactly when problems is empty.
        if (report["sound"] != report["problems"].empty())
            Fail("inspect", "sound, yet problems, or the other way round");
        for (const json& area : report["areas"]) {
            // A missing area number shows as null in the label.
            const std::string where = "area " + area.value("area", json()).dump();
            const bool present = area.value("present", false);
            // records and crc32 are required when the area is present and may be missing when it
            // is not; an absent area is not looked into any further.
            const unsigned whenPresent = present ? 0u : kOptional;
            Keys(area,
                 {{"area", kNumber},
                  {"address", kNumber},
                  {"present", kBool},
                  {"records", kArray | whenPresent},
                  {"crc32", kObject | whenPresent}},
                 where);
            if (!present || !failures.empty())
                continue;
            Keys(area["crc32"], {{"computed", kNumber}, {"stored", kNumber}, {"match", kBool}},
                 where + " crc32");
            for (const json& record : area["records"]) {
                const std::string at = where + " record " + record.value("address", json()).dump();
                Keys(record,
                     {{"address", kNumber},
                      {"identifier", kNumber},
                      {"length", kNumber},
                      {"lengthValid", kBool},
                      {"checksum", kNumber},
                      {"expectedChecksum", kNumber},
                      {"checksumOk", kBool},
                      {"kind", kString},
                      {"objects", kArray}},
                     at);
                if (!failures.empty())
                    return;
                for (const json& object : record["objects"]) {
                    Keys(object,
                         {{"title", kString},
                          {"layout", kString},
                          {"word", kNumber | kNull},
                          {"fields", kArray}},
                         at);
                    // A layout must be a non-empty string; the field checks run only while nothing
                    // has failed.
                    if (failures.empty() && object["layout"].get<std::string>().empty())
                        Fail(at, "an object without its layout");
                    if (!failures.empty())
                        return;
                    for (const json& field : object["fields"])
                        Field(field, at + " " + field.value("name", std::string("?")));
                }
            }
        }
    }
};

// At most the first ten failures, one per line; an empty string when all passed, which is what the
// tests compare against.
std::string Failures(const SchemaCheck& check) {
    std::string text;
    for (size_t i = 0; i < check.failures.size() && i < 10; ++i)
        text += check.failures[i] + "\n";
    return text;
}

// The shipped Files/ and examples/, the examples' projects by name.
struct CliJson : CliFixture {
    CliJson() {
        namespace fs = std::filesystem;
        // The whole shipped Files folder is copied, so the list of each model is there.
        fs::copy(SourceFile("Files"), dir / "Files", fs::copy_options::recursive);
        // Each example file is written flat into the working folder; the .xml ones are the
        // projects run below.
        for (const auto& entry : fs::directory_iterator(SourceFile("examples"))) {
            const std::string name = entry.path().filename().string();
            WriteFile(dir / name, ReadFile(entry.path()));
            if (entry.path().extension() == ".xml")
                examples.push_back(name);
        }
        // Sorted, so the examples always run in the same order; the customer.hex of the last one
        // is what the part after the loop uses.
        std::sort(examples.begin(), examples.end());
    }
    std::vector<std::string> examples;
};

TEST_F(CliJson, EveryExamplesJsonFollowsTheDocumentedSchema) {
    ASSERT_GE(examples.size(), 4u);  // one per chip model at least
    for (const std::string& example : examples) {
        ASSERT_EQ(Run("show --json " + example), 0) << err;
        const json project = json::parse(out);
        // One check object serves this example's show, check and inspect, so a failure from show
        // shows up in the later reports as well.
        SchemaCheck check;
        check.Project(project);
        EXPECT_EQ(Failures(check), "") << example;

        // The text of show is the JSON's, row for row.
        std::string text = "Chip: " + project["chip"].get<std::string>() + " (model number " +
                           project["modelNumber"].dump() + ")\n";
        for (const json& item : project["items"]) {
            // Two spaces per level of depth for the item, and four more for each of its
            // parameters, as show prints them.
            const std::string indent(item["depth"].get<size_t>() * 2, ' ');
            text += indent + item["text"].get<std::string>() + "  [" + item["index"].dump() + "]\n";
            for (const json& p : item["parameters"]) {
                text += indent + "    " + p["name"].get<std::string>() + " = " +
                        p["text"].get<std::string>() + "\n";
            }
        }
        ASSERT_EQ(Run("show " + example), 0);
        // show's text must equal the rows rebuilt from its JSON, line for line.
        EXPECT_EQ(out, text) << example;

        ASSERT_EQ(Run("check --json " + example), 0) << err;
        check.Check(json::parse(out));
        EXPECT_EQ(Failures(check), "") << example;

        // Every example must generate a file that inspect finds sound.
        ASSERT_EQ(Run("generate " + example + " -o customer.hex"), 0) << err;
        ASSERT_EQ(Run("inspect --json customer.hex"), 0) << err;
        const json report = json::parse(out);
        check.Inspect(report, false);
        EXPECT_EQ(Failures(check), "") << example;
        EXPECT_EQ(report["sound"], true) << example;
    }

    // Read back from the simulator, the chip's JSON is the file's, on its own on the output.
    ASSERT_EQ(Run("program customer.hex"), 0) << out << err;
    // customer.hex is here the file of the last example in sorted order.
    ASSERT_EQ(Run("inspect --json customer.hex"), 0);
    const json inspected = json::parse(out);
    // read-config reads the chip back from port 0 and writes back.hex; only its JSON goes to the
    // output.
    ASSERT_EQ(Run("read-config --json -o back.hex"), 0) << err;
    const json chip = json::parse(out);
    SchemaCheck check;
    check.Inspect(chip, true);
    EXPECT_EQ(Failures(check), "");
    // The areas read from the chip equal those of the file that was programmed.
    EXPECT_EQ(chip["areas"], inspected["areas"]);
    EXPECT_EQ(chip["file"], (dir / "back.hex").string());
    EXPECT_EQ(chip["port"], 0);
    EXPECT_NE(err.find("Area 0 CRC32 = "), std::string::npos) << err;  // the log, kept apart
    // Port 1 of the simulator holds nothing: the JSON says so, with the exit status.
    ASSERT_EQ(Run("read-config --json --port 1"), 1) << err;
    // With nothing to read: exit 1, a null file and the single noCustomerData problem.
    const json empty = json::parse(out);
    EXPECT_EQ(empty["file"], nullptr);
    EXPECT_EQ(empty["port"], 1);
    EXPECT_EQ(empty["problems"], json::parse(R"([{"kind": "noCustomerData"}])"));
}

TEST_F(CliJson, NumbersUnitsAndIndicesAreData) {
    // PDO1's Supply Type stored as an index beyond its options.
    std::string project = ReadFile(dir / "KTP5281.xml");
    const std::string pdo1 = "{2,9,0,0,0,0,1,0,0,5000,1500}";
    ASSERT_NE(project.find(pdo1), std::string::npos);
    // The 7 replaces the entry's Supply Type index, a value past the field's options that is still
    // stored as written.
    project.replace(project.find(pdo1), pdo1.size(), "{2,9,7,0,0,0,1,0,0,5000,1500}");
    WriteFile(dir / "odd.xml", project);
    ASSERT_EQ(Run("show odd.xml"), 0) << err;
    const std::string shown = out;
    ASSERT_EQ(Run("show --json odd.xml"), 0) << err;
    const json items = json::parse(out)["items"];
    // Index 2 is the sink PDO1, as the path assertion confirms.
    const json& pdo = items[2];
    ASSERT_EQ(pdo["path"], "KTP5281/Sink Capabilities/PDO1");
    const json& supply = pdo["parameters"][0];
    EXPECT_EQ(supply["kind"], "option");
    EXPECT_EQ(supply["value"], 7);
    EXPECT_EQ(supply["label"], nullptr);
    EXPECT_EQ(supply["text"], "7 (not in the list)");
    // Six spaces: two for the item's depth of 1 and four for a parameter, the indent that the
    // first test rebuilds.
    EXPECT_NE(shown.find("      " + supply["name"].get<std::string>() + " = 7 (not in the list)\n"),
              std::string::npos)
        << shown;

    const struct {
        const char* name;
        json value;
        json unit;
        const char* text;
    } cases[] = {
        {"Voltage (mV)", 5000, "mV", "5000"},
        {"Operational Current (mA)", 1500, "mA", "1500"},
    };
    // In show's JSON, text is the stored number without any unit conversion, unlike inspect's
    // fields.
    for (const auto& c : cases) {
        const auto p = std::find_if(pdo["parameters"].begin(), pdo["parameters"].end(),
                                    [&](const json& row) { return row["name"] == c.name; });
        ASSERT_NE(p, pdo["parameters"].end()) << c.name;
        EXPECT_EQ((*p)["value"], c.value) << c.name;
        EXPECT_EQ((*p)["unit"], c.unit) << c.name;
        EXPECT_EQ((*p)["text"], c.text) << c.name;
    }
    // The item at index 4 must list USB Vendor ID among its parameters.
    const json& vendor = items[4]["parameters"];
    const auto id = std::find_if(vendor.begin(), vendor.end(),
                                 [](const json& row) { return row["name"] == "USB Vendor ID"; });
    ASSERT_NE(id, vendor.end()) << items[4].dump();
    EXPECT_EQ((*id)["kind"], "hex");
    // A hex parameter gives its value as a number and keeps the stored spelling, here 0 and
    // 0x0000.
    EXPECT_EQ((*id)["value"], 0);
    EXPECT_EQ((*id)["stored"], "0x0000");

    // inspect: the sink PDO's fields in their units, with their bits and the word.
    ASSERT_EQ(Run("generate KTP5281.xml -o p.hex"), 0) << err;
    ASSERT_EQ(Run("inspect --json p.hex"), 0) << err;
    const json report = json::parse(out);
    // The first object of the first record in area 0.
    const json& object = report["areas"][0]["records"][0]["objects"][0];
    // Only the low 20 bits are compared: 1500 mA is 150 steps of 10 mA in bits 0 to 9, and 5000 mV
    // is 100 steps of 50 mV above them, so 100 << 10 | 150 = 102550.
    EXPECT_EQ(object["word"].get<uint32_t>() & 0xFFFFFu, 100u << 10 | 150u);  // 5 V, 1.5 A
    EXPECT_EQ(object["layout"], "fixed-supply-pdo-sink");
    const json& current = object["fields"][0];
    EXPECT_EQ(current["name"], "Operational Current");
    EXPECT_EQ(current["bits"], json::parse(R"({"from": 0, "to": 9})"));
    EXPECT_EQ(current["value"], 1500);
    EXPECT_EQ(current["unit"], "mA");
    // The text follows the rule that Field checks, 1500 mA as 1.50 A, while raw keeps the 150
    // steps.
    EXPECT_EQ(current["text"], "1.50 A");
    EXPECT_EQ(current["raw"], 150);
    // Only option fields carry a label.
    EXPECT_FALSE(current.contains("label"));
    // Option fields carry the label that show prints for the same value.
    const json& supplyField = object["fields"][8];
    EXPECT_EQ(supplyField["name"], "Supply Type");
    EXPECT_EQ(supplyField["label"], "Fixed");
    EXPECT_EQ(object["fields"][2]["label"], "Not supported");  // Fast Role Swap Required Current
}

// A value between two steps of its field shows what the chip gets beside what is stored; check
// names the item as set --command takes it.
TEST_F(CliJson, ShowGivesTheChipsValueAndCheckNamesTheItem) {
    ASSERT_EQ(Run("show --json KTP5281.xml"), 0) << err;
    // The sink PDO's index, which set takes as #index in place of a path.
    const std::string index = json::parse(out)["items"][2]["index"].dump();
    // Row 7 of the sink PDO: Voltage (mV).
    ASSERT_EQ(Run("set KTP5281.xml --command #" + index + " --param #7 --value 5010"), 0) << err;
    ASSERT_EQ(Run("show --json KTP5281.xml"), 0) << err;
    const json pdo = json::parse(out)["items"][2];
    ASSERT_EQ(pdo["path"], "KTP5281/Sink Capabilities/PDO1");
    for (const json& p : pdo["parameters"]) {
        if (p["name"] == "Voltage (mV)") {
            EXPECT_EQ(p["value"], 5010);
            // 5010 mV falls between two 50 mV steps; the chip gets 5010 / 50 = 100 steps, or 5000
            // mV, while 5010 stays stored.
            EXPECT_EQ(p["chipValue"], 5000);
        } else {
            // chipValue appears only on the parameter whose value differs from what the chip gets.
            EXPECT_FALSE(p.contains("chipValue")) << p.dump();
        }
    }
    // check exits 0 even with the step finding present.
    ASSERT_EQ(Run("check --json KTP5281.xml"), 0) << err;
    const json findings = json::parse(out)["findings"];
    const auto step = std::find_if(findings.begin(), findings.end(),
                                   [](const json& f) { return f["rule"] == "field-unit-step"; });
    ASSERT_NE(step, findings.end()) << findings.dump();
    EXPECT_EQ((*step)["command"], "KTP5281/Sink Capabilities/PDO1");
    // item gives the index with a leading #, the form that --command takes.
    EXPECT_EQ((*step)["item"], "#" + pdo["index"].dump());
    EXPECT_EQ((*step)["index"], pdo["index"]);
}

// Input that cannot be read: the JSON says why with a code, the error line goes on as before.
TEST_F(CliJson, InputThatCannotBeReadGivesAnErrorCode) {
    // A folder named like a project exists but cannot be read as a file, giving the code
    // unreadable.
    std::filesystem::create_directory(dir / "folder.xml");
    WriteFile(dir / "hello.xml", "hello\r\n");
    const struct {
        const char* command;
        const char* code;
    } cases[] = {
        {"show --json none.xml", "missing"},
        {"check --json folder.xml", "unreadable"},
        {"show --json hello.xml", "not-valid"},
        {"inspect --json none.hex", "missing"},
    };
    // For the same failure, the JSON with the code goes to the output and the ktpcli: line to the
    // error output.
    for (const auto& c : cases) {
        ASSERT_EQ(Run(c.command), 1) << c.command;
        const json error = json::parse(out);
        EXPECT_EQ(error["error"]["code"], c.code) << c.command;
        EXPECT_NE(err.find("ktpcli: "), std::string::npos) << c.command;
    }
    ASSERT_EQ(Run("show --json hello.xml"), 1);
    // The message names the file's full path, not the name given on the command line.
    EXPECT_EQ(json::parse(out)["error"]["message"],
              FullPath(dir / "hello.xml") +
                  " is not a project file (no project entry, no command); not opened");
}

TEST_F(CliJson, ProblemsListEveryFailedChecksumAndCrc) {
    ASSERT_EQ(Run("generate KTP5281.xml -o p.hex"), 0) << err;
    ASSERT_EQ(Run("inspect --json p.hex"), 0);
    const json before = json::parse(out);
    // The first record's first payload byte changed; the HEX line's own checksum stays right.
    std::string hex = ReadFile(dir / "p.hex");
    // Points at the colon of the second line, the first record after the opening line.
    const size_t line = hex.find("\r\n:") + 2;
    const size_t end = hex.find("\r\n", line);
    std::vector<uint8_t> bytes;
    // Each pair of hex digits after the colon becomes one byte, up to the line's CR LF.
    for (size_t at = line + 1; at + 2 <= end; at += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
    // Index 4 is the first data byte after the count, the two address bytes and the type; 2 more
    // lead to the byte that is changed.
    bytes[4 + 2] ^= 0x01;
    uint8_t sum = 0;
    // The line checksum is the two's complement of the sum of all other bytes: a sum of 0x37 gives
    // 0x100 - 0x37 = 0xC9, and a sum of 0 gives 0 after the cast.
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        sum = static_cast<uint8_t>(sum + bytes[i]);
    bytes.back() = static_cast<uint8_t>(0x100 - sum);
    std::string changed = ":";
    for (uint8_t b : bytes)
        changed += Format("%02X", b);
    // The changed line carries a checksum that fits, so inspect accepts the HEX line and finds the
    // fault only in the record checksum and the CRC.
    hex.replace(line, end - line, changed);
    WriteFile(dir / "bad.hex", hex);

    ASSERT_EQ(Run("inspect --json bad.hex"), 1) << err;
    const json report = json::parse(out);
    SchemaCheck check;
    check.Inspect(report, false);
    EXPECT_EQ(Failures(check), "");
    const json& record = report["areas"][0]["records"][0];
    const json& crc = report["areas"][0]["crc32"];
    // The stored checksum and stored CRC are still the ones generate wrote, and they no longer fit
    // the changed payload.
    EXPECT_EQ(record["checksum"], before["areas"][0]["records"][0]["checksum"]);
    EXPECT_EQ(crc["stored"], before["areas"][0]["crc32"]["stored"]);
    // Exactly these two problems, in this order; 122880 is 0x1E000, the area's address.
    EXPECT_EQ(report["problems"],
              json::parse(Format(R"([{"kind": "checksum", "area": 0, "address": 122880,
                                       "stored": %u, "expected": %u},
                                      {"kind": "crc32", "area": 0, "address": 122880,
                                       "stored": %u, "expected": %u}])",
                                 record["checksum"].get<unsigned>(),
                                 record["expectedChecksum"].get<unsigned>(),
                                 crc["stored"].get<unsigned>(), crc["computed"].get<unsigned>())));
    EXPECT_NE(record["checksum"], record["expectedChecksum"]);
    EXPECT_NE(crc["stored"], crc["computed"]);
}

}  // namespace
}  // namespace ktp::test
