// SPDX-License-Identifier: Apache-2.0
// The USB Power Delivery rules a configuration must keep: the order and content of the power
// data objects, the identity's product types and VDOs, the SVIDs, the DisplayPort capabilities
// and the Billboard strings of an alternate mode adapter. The rules read the words the
// generator would write and never change a stored value.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generate/DecodeRecords.h"
#include "state/DataList.h"

namespace ktp {

enum class Severity { kWarning, kError };

struct Finding {
    std::string rule;  // e.g. "pdo-first-vsafe5v"
    Severity severity = Severity::kError;
    std::string command;    // the command's tree path
    int index = 0;          // the command's record index (`#N` names the item)
    std::string parameter;  // the parameter's name; empty when the finding is the command's
    std::string message;
};

// Every finding of the project, in tree order.
std::vector<Finding> CheckUsbPdRules(const DataList& page);

// The rules on the records of a customer HEX file, as the chip gets them: each record stands
// for the command that wrote it ("Source power data objects at 0x1E000/PDO 1"). `names` is a
// project whose catalogue names the parameters (an empty page: the fields' own names). A
// record whose length is out of range is left out; whether the file is sound is inspect's
// question.
std::vector<Finding> CheckCustomerRecords(const DataList& names,
                                          const std::array<DecodedArea, 2>& areas);

// The same for the text of a customer HEX file. Nothing, with the reason in `why`, for a file
// that inspect does not call sound: its records are not what a chip would get.
std::optional<std::vector<Finding>> CheckCustomerHex(const DataList& names, std::string_view text,
                                                     std::string& why);

// One line, e.g. "Error pdo-first-vsafe5v: KTP6190/Source Capabilities/PDO1, Voltage (mV): the
// first source PDO must be a fixed 5 V supply (vSafe5V), not a fixed 20.00 V supply".
std::string FindingLine(const Finding& finding);
int ErrorCount(const std::vector<Finding>& findings);
// "USB PD check: 1 error, 2 warnings." or "USB PD check: no findings."
std::string FindingsSummary(const std::vector<Finding>& findings);

// Runs the check and logs every finding and the summary, each line ending in CR LF.
std::vector<Finding> LogUsbPdCheck(DataList& page);
// Logs every finding and the summary, each line ending in CR LF.
void LogFindings(DataList& page, const std::vector<Finding>& findings);

// The window's check after an edit: logs the findings that appeared since the last report
// and "Resolved <rule>: <command>" for those that went away, nothing when nothing changed.
// A project just opened or created reports all its findings once.
void ReportUsbPdChanges(DataList& page);

// generate --strict with errors: nothing is written.
inline constexpr const char* kStrictRefusalFormat =
    "the project breaks %d USB PD rule(s) (errors of check); --strict writes nothing";

// Before the window generates or programs the project's data: logs the findings and returns
// the question to ask when they hold errors, e.g. "The project breaks 2 USB PD rule(s) (see
// the log). Generate anyway?"; empty when there is nothing to ask. `action` is "Generate" or
// "Program".
std::string UsbPdQuestion(DataList& page, const char* action);
// Logged when the user answers No, e.g. "Generate cancelled: the project breaks USB PD rules."
inline constexpr const char* kUsbPdCancelledFormat =
    "%s cancelled: the project breaks USB PD rules.\r\n";

}  // namespace ktp
