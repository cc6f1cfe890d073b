// SPDX-License-Identifier: Apache-2.0
// ktpcli read-config: both customer areas read back from the chip, written in the generator's
// HEX format and decoded as inspect decodes a file.
#include <memory>
#include <string>

#include "base/TextFile.h"
#include "cli/DeviceRun.h"
#include "generate/DecodeRecords.h"
#include "generate/HexImage.h"
#include "generate/HexWriter.h"

namespace ktp::cli {

namespace {

struct ReadConfigOptions {
    std::string output;
    std::string port = "0";
};

int RunReadConfig(Context& context, const ReadConfigOptions& options) {
    DeviceRun run(context);
    const auto areas = ReadChip(context, run, options.port);
    if (!areas)
        return kFailed;
    const bool crcSound = CheckAreaCrcs(context.log, *areas);
    const std::string text = HexFileText(HexLinesOfAreaBytes(*areas));
    // Without -o the decoding is all there is; the backup is taken by naming its file.
    if (!options.output.empty()) {
        const std::filesystem::path path = context.File(options.output);
        std::string error;
        if (!WriteTextFile(path, text, &error)) {
            return context.Fail(kFailed, "cannot write '" + FullPath(path) + "': " + error);
        }
        context.log.Append("Customer areas read back to:\r\n" + FullPath(path) + "\r\n");
    }
    bool sound = false;
    context.out << "Chip: port " << options.port << "\n"
                << InspectReport(ReadCustomerHex(text), &sound);
    if (!crcSound)
        return context.Fail(kFailed, "the chip's customer data fails its CRC32 (kept as read)");
    return sound ? kOk : kFailed;
}

}  // namespace

Runner DefineReadConfig(CLI::App& command) {
    auto options = std::make_shared<ReadConfigOptions>();
    AddOutputOption(command, options->output, "FILE.hex");
    AddPortOption(command, options->port);
    command.footer(
        "Reads both customer areas from the chip, logs their CRC32, writes them with -o in the\n"
        "generator's HEX format and prints them decoded as inspect does.");
    return [options](Context& context) { return RunReadConfig(context, *options); };
}

}  // namespace ktp::cli
