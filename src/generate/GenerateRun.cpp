// SPDX-License-Identifier: Apache-2.0
#include "generate/GenerateRun.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "base/Text.h"
#include "generate/CustomerArea.h"
#include "generate/DecodeRecords.h"
#include "generate/HexImage.h"
#include "generate/HexWriter.h"
#include "generate/RecordEncoders.h"
#include "generate/TextExchange.h"
#include "generate/UsbPdRules.h"
#include "project/ProjectFile.h"

namespace ktp {

// Encodes commands in CommandOrder's order, not in tree order. The tree only decides, through
// firstItem, which command is the last of its siblings. The hexLines bookkeeping at the end is
// written only after a run that encoded every position without a refusal.
Result BuildCustomerData(DataList& page) {
    ResetGenerateState(page);
    GenerateState& state = page.generate;
    SaveProject(page, kSaveListOnly);
    const int total = page.tree.Count();
    if (total == 0)
        return page.Fail(ResultCode::kNothing, "No any command in list!\r\n");

    // The first item of the tree, in pre-order from the root, that carries each record index.
    std::array<ItemId, kTableRows + 1> firstItem;
    // kNoItem marks a record index not yet seen, so only the first pre-order item of each index is
    // kept. Indices below 0, or at kTableRows and above, are skipped.
    firstItem.fill(kNoItem);
    for (ItemId item : page.tree.PreOrder(page.tree.FirstRoot())) {
        const int data = page.tree.Data(item);
        if (data >= 0 && data < kTableRows && firstItem[static_cast<size_t>(data)] == kNoItem) {
            firstItem[static_cast<size_t>(data)] = item;
        }
    }

    // Items past CommandOrder belong to further top-level items, which the run never reaches.
    const size_t positions = std::min(static_cast<size_t>(total), page.CommandOrder.size());
    // Example: a tree of 10 items with a CommandOrder of 7 entries visits positions 0 to 6. With
    // 12 entries it visits positions 0 to 9.
    for (size_t i = 0; i < positions; ++i) {
        const int c = page.CommandOrder[i];
        // A command without a positive count in value slot 1 is skipped whole, so it neither
        // encodes anything nor marks the end of a group.
        if (!HasValues(page, c))
            continue;
        const CommandRecord& record = page.commands.Get(c);
        const uint32_t identifier = ReadHex(record.identifier());
        const uint32_t subIndex = ReadDec(record.subIndex());
        const ItemId item = firstItem[static_cast<size_t>(c)];
        // A command whose first tree item has no next sibling is the last of its group. LastItem
        // tells the word and SVID accumulators to close their record on this command instead of
        // waiting for a further one.
        if (item != kNoItem && page.tree.NextSibling(item) == kNoItem)
            state.LastItem = true;
        EncodeCommand(page, identifier, subIndex, c);
        // Refuse sets Failed and stores the page.Fail result in failure, which is what this
        // returns.
        if (state.Failed) {
            page.AppendLog(kGenerateFailedMessage);
            // Rows appended before the stop have no trailer and no CRC32; nothing may offer
            // them for programming.
            page.hexLines.clear();
            return state.failure;
        }
    }

    CloseAreaAndLogLines(page);
    // Example: a project file /work/demo.ktp gives "project demo.ktp". A project with no file
    // takes the configuration tab's caption.
    page.hexLinesSource =
        "project " + (page.projectFile.empty() ? page.view.configurationTabCaption
                                               : page.projectFile.filename().string());
    // What Start checks and says later: the findings of this state, not of the project then.
    page.hexLinesWhen = LocalTimeNow();
    // Stored so that ProjectChangedSinceGenerated can tell whether the project moved on after this
    // run.
    page.hexLinesProjectKey = ContentKey(page);
    const std::vector<Finding> findings = CheckUsbPdRules(page);
    page.hexLinesFindings.clear();
    for (const Finding& finding : findings)
        page.hexLinesFindings.push_back(FindingLine(finding));
    // GeneratedDataQuestion reads these stored lines and this count instead of checking the
    // project again.
    page.hexLinesErrors = ErrorCount(findings);
    return {};
}

// localtime_s and localtime_r take their arguments in opposite order, and both fill the caller's
// `local`. The 19 characters the format produces fit the 32-byte buffer.
std::string LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// A page with no lines, or with lines but no project key, is never reported as changed.
bool ProjectChangedSinceGenerated(const DataList& page) {
    return !page.hexLines.empty() && !page.hexLinesProjectKey.empty() &&
           ContentKey(page) != page.hexLinesProjectKey;
}

std::string RegenerateQuestion(const DataList& page) {
    return Format(
        "The project has changed since the data to program were generated (%s).\n"
        "Generate them again from the project as it is now, and program those?\n"
        "(No programs nothing.)",
        page.hexLinesWhen.c_str());
}

// Logs the stored findings each time it is asked, even when they hold no errors. Only an error
// count above zero yields a question.
std::string GeneratedDataQuestion(DataList& page) {
    if (page.hexLines.empty() || page.hexLinesProjectKey.empty())
        return {};
    for (const std::string& line : page.hexLinesFindings)
        page.AppendLog(line + "\r\n");
    if (page.hexLinesErrors == 0)
        return {};
    return Format(
        "The data to program break %d USB PD rule(s) of the project state they were generated "
        "from (see the log). Program anyway?",
        page.hexLinesErrors);
}

std::string HexFileDataQuestion(DataList& page) {
    const DeviceState& device = page.device;
    // Only an image that starts at the customer flash address is checked. Any other start, such as
    // a firmware image, asks nothing.
    if (device.FlashStart != kCustomerFlashAddress || device.FlashLength == 0)
        return {};
    CustomerImage image;
    // An image longer than both areas is cut to kCustomerImageBytes. A shorter one leaves the rest
    // 0xFF and unwritten, as a fresh CustomerImage holds them.
    const size_t length = std::min<size_t>(device.FlashLength, kCustomerImageBytes);
    std::copy_n(device.FlashImage.begin(), length, image.bytes.begin());
    std::fill_n(image.written.begin(), length, true);
    const std::vector<Finding> findings = CheckCustomerRecords(page, DecodeCustomerImage(image));
    LogFindings(page, findings);
    const int errors = ErrorCount(findings);
    if (errors == 0)
        return {};
    return Format("The HEX file's data break %d USB PD rule(s) (see the log). Program anyway?",
                  errors);
}

Result GenerateCustomerData(DataList& page, int runMode, const std::filesystem::path& output) {
    if (Result built = BuildCustomerData(page); !built)
        return built;
    // Any run mode other than kRunText writes HEX.
    return runMode == kRunText ? ExportText(page, output) : WriteHexFile(page, output);
}

}  // namespace ktp
