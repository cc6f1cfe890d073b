// ktpcli generate, export-text, import-text, inspect: the customer data without a window.
// The paths stand in for the save and open dialogs; relative paths are taken from the
// current folder.
#include <iostream>

#include "base/TextFile.h"
#include "cli/Cli.h"
#include "generate/DecodeRecords.h"
#include "generate/GenerateRun.h"
#include "generate/HexImage.h"
#include "generate/TextExchange.h"
#include "project/ProjectFile.h"
#include "state/DataList.h"

namespace ktp::cli {

namespace {

// Input and output of a converting command: one positional path and -o OUT.
struct InOut {
    std::filesystem::path input;
    std::filesystem::path output;
};

std::optional<InOut> ParseInOut(Context& context, const char* usage) {
    const auto args = ParseArgs(context.args, {"-o"});
    if (!args)
        return std::nullopt;
    const auto output = args->Value("-o");
    if (!output || output->empty() || args->positional.size() != 1) {
        Fail(kUsage, std::string("usage: ktpcli ") + usage);
        return std::nullopt;
    }
    return InOut{context.workDir / args->positional[0], context.workDir / *output};
}

int RunProject(Context& context, int runMode, const char* usage) {
    const auto paths = ParseInOut(context, usage);
    if (!paths)
        return kUsage;
    DataList page(context.log, context.workDir);
    if (!OpenProject(page, paths->input)) {
        return Fail(kFailed, "cannot read project file '" + paths->input.string() + "'");
    }
    return GenerateCustomerData(page, runMode, paths->output) ? kOk : kFailed;
}

int RunGenerate(Context& context) {
    return RunProject(context, kRunHex, "generate PROJECT.xml -o OUT.hex");
}

int RunExportText(Context& context) {
    return RunProject(context, kRunText, "export-text PROJECT.xml -o OUT.txt");
}

int RunImportText(Context& context) {
    const auto paths = ParseInOut(context, "import-text IN.txt -o OUT.hex");
    if (!paths)
        return kUsage;
    DataList page(context.log, context.workDir);
    return ImportText(page, paths->input, paths->output) ? kOk : kFailed;
}

// A full firmware HEX file of 128 KB is under 400 KB; this leaves plenty of room.
constexpr size_t kMaxInspectBytes = 16u << 20;

int RunInspect(Context& context) {
    const auto args = ParseArgs(context.args, {});
    if (!args || args->positional.size() != 1)
        return Fail(kUsage, "usage: ktpcli inspect FILE.hex");
    const auto path = context.workDir / args->positional[0];
    const auto text = ReadFileBytes(path, kMaxInspectBytes);
    if (!text)
        return Fail(kFailed,
                    "cannot read '" + FullPath(path) + "' (missing, unreadable or above 16 MB)");
    bool sound = false;
    std::cout << "File: " << FullPath(path) << "\n"
              << InspectReport(ReadCustomerHex(*text), &sound);
    return sound ? kOk : kFailed;
}

const Registrar kGenerate(
    {"generate", "generate PROJECT.xml -o OUT.hex",
     "Opens the project and generates its customer data as an Intel HEX file\n"
     "(the File menu's \"Genarate Hex\"). Exit status 1 when the run stopped;\n"
     "no file is written then.",
     30, RunGenerate});
const Registrar kExportText({"export-text", "export-text PROJECT.xml -o OUT.txt",
                             "Opens the project and writes its customer data rows as an editable\n"
                             "text file (the File menu's \"Export Text\").",
                             31, RunExportText});
const Registrar kImportText(
    {"import-text", "import-text IN.txt -o OUT.hex",
     "Reads a text file of customer data rows (exported, possibly edited),\n"
     "rebuilds every checksum and area CRC32 and writes an Intel HEX file\n"
     "(the File menu's \"Import Text\").",
     32, RunImportText});
const Registrar kInspect(
    {"inspect", "inspect FILE.hex",
     "Reads a customer HEX file (generated, or read back from a chip) and prints\n"
     "every customer record decoded: address, identifier, length and checksum;\n"
     "PDOs in volts, amperes and watts with their flags; VDOs, SVIDs, Billboard\n"
     "strings and setting words field by field; each area's CRC32 computed and\n"
     "stored. Exit status 1 when the file is malformed, holds no customer data\n"
     "or a checksum or CRC32 does not match.",
     33, RunInspect});

}  // namespace

}  // namespace ktp::cli
