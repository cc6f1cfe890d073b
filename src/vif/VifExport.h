// SPDX-License-Identifier: Apache-2.0
// Writing a project's Vendor Info File: the port's PDOs, identity, AMA or cable VDOs, SVIDs
// with their DisplayPort mode, and its roles and swaps, as the certification lab's tools read
// them. What a project cannot know (vendor, part number, revision, TID, certification type,
// connector) comes from the command line, from vif.ini beside the project, or from the chip
// model's known facts; what is still missing is written as a placeholder and named in a
// warning.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "state/DataList.h"
#include "vif/VifXml.h"

namespace ktp {

// The fields the project does not hold. Texts are UTF-8; the two numbers are VIF values.
struct VifIdentity {
    std::optional<std::string> vendorName;
    std::optional<std::string> modelPartNumber;
    std::optional<std::string> productRevision;
    std::optional<std::string> tid;
    std::optional<uint32_t> certificationType;
    std::optional<uint32_t> connectorType;
    // Component fields that no project holds (VifSettings.h), by element name.
    std::map<std::string, uint32_t> settings;
};

// `given` where it holds a field, else `fallback`.
VifIdentity MergeIdentity(const VifIdentity& given, const VifIdentity& fallback);

// Sets the field named by `key` (a VIF element name: Vendor_Name, Model_Part_Number,
// Product_Revision, TID, Certification_Type, Connector_Type, or a component field that no
// project holds, such as Port_Battery_Powered) from `text`: a boolean as YES or NO, a number in
// decimal or as its enumeration's text. False with the reason
// (no line end) for an unknown key or a value the field does not take.
bool SetIdentityField(VifIdentity& identity, std::string_view key, std::string_view text,
                      std::string& why);

// The name of the settings file beside a project, and its reader: "KEY = VALUE" lines with the
// keys above, blank lines, comments after ';' or '#' and "[section]" lines. A file that is
// missing gives an empty identity silently; every line that cannot be taken is logged.
inline constexpr const char* kVifIniName = "vif.ini";
VifIdentity ReadVifIni(const std::filesystem::path& path, LogSink& log);
// Where the project's settings file is: beside its file, or in the working folder for a
// project that has none yet.
std::filesystem::path VifIniPath(const DataList& page);
// "vif.ini line 3: ..." for a line of the settings file that is not taken.
inline constexpr const char* kVifIniLineFormat = "%s line %zu: %s\r\n";
// The written text of a field that is still unknown, as the USB-IF's own generator leaves it.
inline constexpr const char* kVifPlaceholder = "FIX-ME";

struct VifExportRequest {
    VifIdentity identity;
    std::string appVersion = "0";  // VIF_App's Version: the program's version
    // Lines that the export reports as warnings besides its own, one each: the findings of the
    // project's rules, so that a VIF made from a project with errors says so.
    std::vector<std::string> extraWarnings;
};

struct VifExport {
    VifElement root;
    std::vector<std::string> warnings;  // one line each, without line end
};

// The VIF of the project in `page` (the chip model and the tree as they are).
VifExport MakeVif(const DataList& page, const VifExportRequest& request);

// Writes the VIF of the project to `path` (replaced only by a complete file). Logs every
// warning ("VIF warning: ...") and then "VIF written to: PATH", or why it was not written.
// Returns whether the file was written.
bool ExportVif(DataList& page, const VifExportRequest& request, const std::filesystem::path& path);
inline constexpr const char* kVifWarningFormat = "VIF warning: %s\r\n";
inline constexpr const char* kVifWrittenFormat = "VIF written to: %s\r\n";
inline constexpr const char* kVifNotWrittenFormat = "VIF not written to %s: %s\r\n";

}  // namespace ktp
