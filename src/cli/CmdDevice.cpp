// SPDX-License-Identifier: Apache-2.0
// ktpcli program, ocm-version, read-crc, dump-regs: the device operations of the programming
// dialog's buttons, through the driver that Device.ini in the current folder names.
#include <memory>
#include <optional>
#include <string>

#include "cli/DeviceRun.h"
#include "device/FlashUpdate.h"
#include "device/HexLoaders.h"
#include "device/ProgrammingDialog.h"
#include "device/ServiceOperations.h"
#include "generate/GenerateRun.h"
#include "project/ProjectFile.h"
#include "state/DataList.h"

namespace ktp::cli {

namespace {

// An empty `file` means no hex file was given; `project` is optional so that its absence can be
// tested. The port stays a string, "0" by default, and is handed on to OpenDevice.
struct ProgramOptions {
    std::string file;
    std::optional<std::string> project;
    std::string port = "0";
};

// Exactly one of FILE.hex and --project is accepted. The condition is true when both are given or
// neither is: with neither, false == false. The project is opened and its customer data built
// before the device is opened, so a bad project fails without touching the driver.
int RunProgram(Context& context, const ProgramOptions& options) {
    if (options.project.has_value() == !options.file.empty()) {
        return context.Fail(
            kUsage, "usage: ktpcli program (FILE.hex | --project PROJECT.xml) [--port 0|1]");
    }
    // The run's page and session are shared by every step below: building, loading, flashing and
    // logging the CRCs.
    DeviceRun run(context);
    if (options.project) {
        if (!OpenProject(run.page, context.File(*options.project))) {
            return context.Fail(kFailed, "cannot read project file '" + *options.project + "'");
        }
        if (!BuildCustomerData(run.page))
            return context.Fail(kFailed, "generating the customer data failed");
    }
    // A failed OpenDevice returns kFailed with no further message from this function.
    if (!OpenDevice(context, run, options.port))
        return kFailed;
    // Only in the file case is the hex file loaded, and this happens after the device is open
    // because the loader takes the session. Any result other than Loaded is refused.
    if (!options.project && LoadHexFile(context.log, run.page.workDir, run.page.device, run.session,
                                        context.File(options.file)) != HexFileLoad::Loaded) {
        return context.Fail(kFailed, "the hex file was refused");
    }
    // The flash job is made from run.page.device, which the steps above filled in either case.
    const Result programmed =
        RunFlashUpdate(run.session, MakeFlashJob(run.page.device), context.log);
    // The programmed CRCs are logged only after a successful update.
    if (programmed)
        LogProgrammedCrcs(context.log, run.page.device, run.session);
    return programmed ? kOk : kFailed;
}

// A version of 0 is taken as failure.
int RunOcmVersion(Context& context, const std::string& port) {
    DeviceRun run(context);
    if (!OpenDevice(context, run, port))
        return kFailed;
    const uint16_t version =
        LogOcmVersion(context.log, run.page.device, run.session, run.Port(), run.Slave());
    return version != 0 ? kOk : kFailed;
}

struct ReadCrcOptions {
    bool dump = false;
    std::string port = "0";
};

// With --dump, ReadCustomerCrc is also asked to log the areas' bytes.
int RunReadCrc(Context& context, const ReadCrcOptions& options) {
    DeviceRun run(context);
    if (!OpenDevice(context, run, options.port))
        return kFailed;
    const bool done = ReadCustomerCrc(context.log, run.page.device, run.session, run.Port(),
                                      run.Slave(), options.dump);
    return done ? kOk : kFailed;
}

struct DumpRegsOptions {
    std::string slave;
    std::string port = "0";
};

// The slave is handed to DumpNamed as the text the user typed.
int RunDumpRegs(Context& context, const DumpRegsOptions& options) {
    DeviceRun run(context);
    if (!OpenDevice(context, run, options.port))
        return kFailed;
    const bool done = DumpNamed(context.log, run.page.device, run.session, run.Port(), run.Slave(),
                                options.slave);
    return done ? kOk : kFailed;
}

}  // namespace

// Neither FILE.hex nor --project is required here; RunProgram enforces the choice of exactly one.
Runner DefineProgram(CLI::App& command) {
    auto options = std::make_shared<ProgramOptions>();
    command.add_option("FILE.hex", options->file, "a customer data or OCM firmware hex file")
        ->check(FileName());
    command.add_option("--project", options->project, "program the customer data of a project")
        ->type_name("PROJECT.xml")
        ->check(FileName());
    AddPortOption(command, options->port);
    command.footer(
        "Programs the chip's flash through the driver that Device.ini names: a customer data or\n"
        "OCM firmware hex file (refused when its span or CRC32 check fails), or the customer\n"
        "data generated from PROJECT.xml. Waits for the end of the update.");
    return [options](Context& context) { return RunProgram(context, *options); };
}

// No other option is defined, so the port string itself is shared with the runner.
Runner DefineOcmVersion(CLI::App& command) {
    auto port = std::make_shared<std::string>("0");
    AddPortOption(command, *port);
    command.footer("Starts the OCM up and reads its firmware version.");
    return [port](Context& context) { return RunOcmVersion(context, *port); };
}

Runner DefineReadCrc(CLI::App& command) {
    auto options = std::make_shared<ReadCrcOptions>();
    command.add_flag("--dump", options->dump, "log the areas' bytes too");
    AddPortOption(command, options->port);
    command.footer(
        "Logs the CRC32 of the chip's two customer areas, with --dump also their bytes.");
    return [options](Context& context) { return RunReadCrc(context, *options); };
}

// type_name only shapes the help text; this command adds no check that limits SLAVE to 0–3.
Runner DefineDumpRegs(CLI::App& command) {
    auto options = std::make_shared<DumpRegsOptions>();
    command.add_option("SLAVE", options->slave, "the slave: 0, 1, 2 or 3")
        ->type_name("0|1|2|3")
        ->required();
    AddPortOption(command, options->port);
    command.footer("Logs the 256 registers of slave 0, 1, 2 or 3 as a table.");
    return [options](Context& context) { return RunDumpRegs(context, *options); };
}

}  // namespace ktp::cli
