// SPDX-License-Identifier: Apache-2.0
// ktpcli read-config: both customer areas read back from the chip, written in the generator's
// HEX format and decoded as inspect decodes a file.
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "base/TextFile.h"
#include "cli/DeviceRun.h"
#include "cli/JsonOutput.h"
#include "generate/DecodeRecords.h"
#include "generate/HexImage.h"
#include "generate/HexWriter.h"

namespace ktp::cli {

namespace {

struct ReadConfigOptions {
    std::string output;
    // The port stays a text ("0" unless given). Only "1" selects port 1.
    std::string port = "0";
    bool json = false;
};

int ReadConfig(Context& context, const ReadConfigOptions& options) {
    // Checked before the chip is touched, and only when -o names a file. The file must not be the
    // Device.ini the driver is loaded from.
    if (!options.output.empty() &&
        OutputIsAnInput(context, context.File(options.output), {context.workDir / "Device.ini"}))
        return kFailed;
    // DeviceRun closes the device configuration when it goes out of scope, on every return path
    // below.
    DeviceRun run(context);
    const auto areas = ReadChip(context, run, options.port);
    if (!areas)
        return kFailed;
    // The CRC result is held until the decoding has been printed. A failing chip is still shown
    // and, with -o, saved as read.
    const bool crcSound = CheckAreaCrcs(context.log, *areas);
    // One text is both written and decoded, so the decoding shows exactly what the file holds.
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
    const CustomerImage image = ReadCustomerHex(text);
    // InspectReport sets `sound`, and it decides the exit status when the CRCs match.
    const std::string report = InspectReport(image, &sound);
    if (options.json) {
        // An empty name makes ReadConfigJson write "file" as null.
        const std::string written =
            options.output.empty() ? std::string() : FullPath(context.File(options.output));
        context.out << DumpJson(
            ReadConfigJson(image, written, options.port == "1" ? 1 : 0, sound,
                           ShippedOptionLabels(context.workDir, context.dataDir)));
    } else {
        context.out << "Chip: port " << options.port << "\n" << report;
    }
    // A CRC failure overrides `sound`: the exit status is failed even when the decoding was sound.
    if (!crcSound)
        return context.Fail(kFailed, "the chip's customer data fails its CRC32 (kept as read)");
    return sound ? kOk : kFailed;
}

int RunReadConfig(Context& context, const ReadConfigOptions& options) {
    return WithJsonOutput(context, options.json,
                          [&](Context& run) { return ReadConfig(run, options); });
}

}  // namespace

Runner DefineReadConfig(CLI::App& command) {
    auto options = std::make_shared<ReadConfigOptions>();
    AddOutputOption(command, options->output, "FILE.hex");
    AddPortOption(command, options->port);
    command.add_flag("--json", options->json,
                     "print the decoding as JSON, as inspect --json does; the log goes to the "
                     "error output");
    command.footer(
        "Reads both customer areas from the chip, logs their CRC32, writes them with -o in the\n"
        "generator's HEX format and prints them decoded as inspect does. With --json: inspect's\n"
        "object, its \"file\" the file written with -o (null without -o), and \"port\".");
    return [options](Context& context) { return RunReadConfig(context, *options); };
}

}  // namespace ktp::cli
