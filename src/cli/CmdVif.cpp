// SPDX-License-Identifier: Apache-2.0
// ktpcli vif, ktpcli vif-import: a project's USB-IF Vendor Info File, and a new project made
// from one.
#include <memory>
#include <optional>

#include "cli/Commands.h"
#include "project/ChipModels.h"
#include "project/ProjectFile.h"
#include "state/DataList.h"
#include "vif/VifExport.h"
#include "vif/VifImport.h"

#ifndef KTP_VERSION
// The version written into the VIF as request.appVersion when the build defines none.
#define KTP_VERSION "0"
#endif

namespace ktp::cli {

namespace {

// Options for vif: the project read, the VIF file written, and the identity fields given on the
// command line.
struct VifOptions {
    std::string project;
    std::string output;
    // The fields a project cannot know, by their VIF element names.
    std::vector<std::pair<std::string, std::string>> given;
};

// Exports the project as a VIF. The output is checked against the project before anything is
// opened, so a VIF cannot replace the project it comes from.
int RunVif(Context& context, const VifOptions& options) {
    DataList page(context.log, context.workDir, context.dataDir);
    const auto project = context.File(options.project);
    if (OutputIsAnInput(context, context.File(options.output), {project}))
        return kFailed;
    if (!OpenProjectArgument(page, project))
        return context.Fail(kFailed, "cannot read project file '" + options.project + "'");
    VifIdentity given;
    // Each given field goes through SetIdentityField in command-line order. A value it refuses
    // ends the command with kUsage and its reason, before any file is written.
    for (const auto& [key, text] : options.given) {
        std::string why;
        if (!SetIdentityField(given, key, text, why))
            return context.Fail(kUsage, why);
    }
    VifExportRequest request;
    // The command-line fields are merged with the KEY = VALUE lines of the vif.ini found from the
    // page's project path. Lines of that file are logged to the context's log.
    request.identity = MergeIdentity(given, ReadVifIni(VifIniPath(page), context.log));
    request.appVersion = KTP_VERSION;
    // A refused write is reported with the name as given, not the full path.
    if (!ExportVif(page, request, context.File(options.output)))
        return context.Fail(kFailed, "cannot write '" + options.output + "'");
    return kOk;
}

// Options for vif-import: the VIF read, the chip model, and the project written.
struct VifImportOptions {
    std::string vif;
    std::string model;
    std::string output;
};

// The model is checked first, so an unknown model fails before any file name is compared or read.
int RunVifImport(Context& context, const VifImportOptions& options) {
    const auto model = KnownModel(context, options.model);
    if (!model)
        return kFailed;
    // The new project must not replace the VIF it is made from.
    if (OutputIsAnInput(context, context.File(options.output), {context.File(options.vif)}))
        return kFailed;
    DataList page(context.log, context.workDir, context.dataDir);
    // The import fills `page` for the model number. When it refuses, the log already holds the
    // reason, so the message only points to it.
    if (!ImportVifFile(page, context.File(options.vif), model->number))
        return context.Fail(kFailed, "'" + options.vif + "' was not imported; see the log");
    // The project is saved only after a whole import. A refused VIF leaves no output file.
    if (!SaveProject(page, kSaveFile, context.File(options.output))) {
        return context.Fail(kFailed,
                            "cannot write '" + context.File(options.output).string() + "'");
    }
    return kOk;
}

}  // namespace

Runner DefineVif(CLI::App& command) {
    auto options = std::make_shared<VifOptions>();
    command.add_option("PROJECT.xml", options->project, "the project file")
        ->required()
        ->check(FileName());
    AddOutputOption(command, options->output, "FILE.xml")->required();
    // Maps each identity flag to its VIF element name. The entries are string literals, so the
    // `key` pointers captured below stay valid for the life of the program.
    static constexpr std::pair<const char*, const char*> kGiven[] = {
        {"--vendor-name", "Vendor_Name"},
        {"--model-part-number", "Model_Part_Number"},
        {"--product-revision", "Product_Revision"},
        {"--tid", "TID"},
        {"--certification-type", "Certification_Type"},
        {"--connector-type", "Connector_Type"},
    };
    // Each table entry becomes one option whose callback appends to `given`, rather than a bound
    // string. A repeated flag keeps every value.
    for (const auto& [flag, key] : kGiven) {
        command
            .add_option_function<std::string>(
                flag,
                [options, key = key](const std::string& text) {
                    options->given.emplace_back(key, text);
                },
                std::string("the VIF's ") + key)
            ->type_name("TEXT");
    }
    command.footer(
        "Writes the USB-IF Vendor Info File (VIF XML) of the project: the port's source and sink\n"
        "PDOs, the Discover Identity VDOs, the AMA or cable VDO, the SVIDs with the DisplayPort\n"
        "mode, and the roles and swaps of Port Configuration, each field with its value in the\n"
        "VIF's units. Vendor_Name, Model_Part_Number, Product_Revision, TID,\n"
        "Certification_Type (0 End Product, 1 Reference Platform, 2 Silicon) and Connector_Type\n"
        "(2 USB Type-C unless given) come from the options, else from KEY = VALUE lines of\n"
        "vif.ini beside the project; one still unknown is written as FIX-ME with a warning.");
    return [options](Context& context) { return RunVif(context, *options); };
}

Runner DefineVifImport(CLI::App& command) {
    auto options = std::make_shared<VifImportOptions>();
    // The VIF file must be named, and FileName refuses an empty name.
    command.add_option("FILE.xml", options->vif, "the VIF file")->required()->check(FileName());
    command.add_option("--model", options->model, ModelRegistry::BuiltIn().NamesText())
        ->type_name("MODEL")
        ->required();
    AddOutputOption(command, options->output, "PROJECT.xml")->required();
    command.footer(
        "Makes a new project for MODEL from a USB-IF Vendor Info File: every command of the\n"
        "model's default list (a capabilities command only when the VIF has PDOs for it), with\n"
        "the PDOs, identity, AMA or cable VDO, SVIDs, DisplayPort mode and port roles that the\n"
        "VIF gives. Each VIF field the project cannot take, or that the model's catalogue\n"
        "refuses, is listed in one line. A file that is not XML, is larger than 1 MB, holds a\n"
        "document type declaration, nests too deep or is not a VIF is refused: nothing is\n"
        "written.");
    return [options](Context& context) { return RunVifImport(context, *options); };
}

}  // namespace ktp::cli
