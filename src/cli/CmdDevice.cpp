// ktpcli program, ocm-version, read-crc, dump-regs: the programming dialog's operations
// through the driver that Device.ini in the current folder names.
#include <optional>
#include <string>

#include "base/Clock.h"
#include "cli/Cli.h"
#include "device/DeviceConfig.h"
#include "device/FlashUpdate.h"
#include "device/HexLoaders.h"
#include "device/ProgrammingDialog.h"
#include "device/ServiceOperations.h"
#include "generate/GenerateRun.h"
#include "project/ProjectFile.h"
#include "state/DataList.h"

namespace ktp::cli {

namespace {

// The page, the process's device session and the opened driver, as the programming dialog
// finds them.
struct DeviceRun {
    explicit DeviceRun(Context& context) : page(context.log, context.workDir), session(clock) {}
    ~DeviceRun() { CloseDeviceConfig(page, session); }

    DataList page;
    SystemClock clock;
    DeviceSession session;
};

// Reads --port; nullopt (after the message) when it is not 0 or 1.
std::optional<uint32_t> PortOption(const Args& args) {
    const auto port = args.Value("--port").value_or("0");
    if (port != "0" && port != "1") {
        Fail(kUsage, "--port takes 0 or 1");
        return std::nullopt;
    }
    return static_cast<uint32_t>(port[0] - '0');
}

// Loads Device.ini and opens the driver; false (after the message) when there is none.
bool OpenDriver(DeviceRun& run, uint32_t port) {
    LoadDeviceConfig(run.page, run.session);
    if (!run.page.device.DriverPresent) {
        Fail(kFailed, "no programming driver (see Device.ini in the current folder)");
        return false;
    }
    run.page.device.SelectedPort = port;
    return true;
}

int RunProgram(Context& context) {
    const auto args = ParseArgs(context.args, {"--port", "--project"});
    if (!args)
        return kUsage;
    const auto project = args->Value("--project");
    if ((project && !args->positional.empty()) || (!project && args->positional.size() != 1)) {
        return Fail(kUsage,
                    "usage: ktpcli program (FILE.hex | --project PROJECT.xml) [--port 0|1]");
    }
    const auto port = PortOption(*args);
    if (!port)
        return kUsage;
    DeviceRun run(context);
    if (project) {
        if (!OpenProject(run.page, *project)) {
            return Fail(kFailed, "cannot read project file '" + *project + "'");
        }
        if (!BuildCustomerData(run.page))
            return Fail(kFailed, "generating the customer data failed");
    }
    if (!OpenDriver(run, *port))
        return kFailed;
    OpenProgrammingDialog(run.page, run.session);
    if (!project && !LoadHexFile(run.page, run.session, args->positional[0])) {
        return Fail(kFailed, "the hex file was refused");
    }
    if (!PressStart(run.page, run.session))
        return kFailed;
    return WaitFlashUpdate(run.session, context.log) ? kOk : kFailed;
}

int RunOcmVersion(Context& context) {
    const auto args = ParseArgs(context.args, {"--port"});
    if (!args || !args->positional.empty()) {
        return Fail(kUsage, "usage: ktpcli ocm-version [--port 0|1]");
    }
    const auto port = PortOption(*args);
    if (!port)
        return kUsage;
    DeviceRun run(context);
    if (!OpenDriver(run, *port))
        return kFailed;
    OpenProgrammingDialog(run.page, run.session);
    return PressOcmVersion(run.page, run.session) ? kOk : kFailed;
}

int RunReadCrc(Context& context) {
    const auto args = ParseArgs(context.args, {"--port"}, {"--dump"});
    if (!args || !args->positional.empty()) {
        return Fail(kUsage, "usage: ktpcli read-crc [--dump] [--port 0|1]");
    }
    const auto port = PortOption(*args);
    if (!port)
        return kUsage;
    DeviceRun run(context);
    if (!OpenDriver(run, *port))
        return kFailed;
    OpenProgrammingDialog(run.page, run.session);
    const bool done =
        args->Flag("--dump")
            ? PressDumpRegisters(run.page, run.session, "customer")
            : ReadCustomerCrc(run.page, run.session, static_cast<uint8_t>(*port),
                              static_cast<uint8_t>(run.page.device.Slave_ID1()), false);
    return done ? kOk : kFailed;
}

int RunDumpRegs(Context& context) {
    const auto args = ParseArgs(context.args, {"--port"});
    if (!args || args->positional.size() != 1) {
        return Fail(kUsage, "usage: ktpcli dump-regs 0|1|2|3 [--port 0|1]");
    }
    const auto port = PortOption(*args);
    if (!port)
        return kUsage;
    DeviceRun run(context);
    if (!OpenDriver(run, *port))
        return kFailed;
    OpenProgrammingDialog(run.page, run.session);
    return PressDumpRegisters(run.page, run.session, args->positional[0]) ? kOk : kFailed;
}

const Registrar kProgram(
    {"program", "program (FILE.hex | --project PROJECT.xml) [--port 0|1]",
     "Programs the chip's flash through the driver that Device.ini names: a customer\n"
     "data or OCM firmware hex file (refused when its span or CRC32 check fails), or the\n"
     "customer data generated from PROJECT.xml. Waits for the end of the update.",
     100, RunProgram});
const Registrar kOcmVersion({"ocm-version", "ocm-version [--port 0|1]",
                             "Starts the OCM up and reads its firmware version.", 110,
                             RunOcmVersion});
const Registrar kReadCrc({"read-crc", "read-crc [--dump] [--port 0|1]",
                          "Logs the CRC32 of the chip's two customer areas, with --dump also\n"
                          "their bytes.",
                          120, RunReadCrc});
const Registrar kDumpRegs({"dump-regs", "dump-regs 0|1|2|3 [--port 0|1]",
                           "Logs the 256 registers of slave 0, 1, 2 or 3 as a table.", 130,
                           RunDumpRegs});

}  // namespace

}  // namespace ktp::cli
