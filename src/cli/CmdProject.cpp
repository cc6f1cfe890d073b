// ktpcli new, ktpcli show: create a project from a model's default list, print a project.
#include <algorithm>
#include <iostream>

#include "cli/Cli.h"
#include "config/ParameterList.h"
#include "project/ChipModels.h"
#include "project/ProjectDialog.h"
#include "project/ProjectFile.h"
#include "state/DataList.h"

namespace ktp::cli {

namespace {

std::vector<std::string> SplitNames(const std::string& list) {
    std::vector<std::string> names;
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        names.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return names;
}

int RunNew(Context& context) {
    const auto args = ParseArgs(context.args, {"--model", "--commands", "-o"}, {"--all"});
    if (!args)
        return kUsage;
    const auto model = args->Value("--model");
    const auto output = args->Value("-o");
    const auto commands = args->Value("--commands");
    if (!model || !output || (!commands && !args->Flag("--all")) || !args->positional.empty()) {
        return Fail(
            kUsage,
            "usage: ktpcli new --model MODEL (--commands \"NAME,...\" | --all) -o PROJECT.xml");
    }
    const auto number = ModelNumber(*model);
    if (!number) {
        return Fail(kFailed,
                    "unknown model '" + *model + "' (KTP6190, KTP5281, KTP5263 or KTP5265)");
    }

    DataList page(context.log, context.workDir);
    ProjectDialogState state;
    ProjectDialog dialog(page, state);
    // The model is chosen straight away: listing the first model first, as opening the dialog
    // does, would only report a missing list of a model nobody asked for.
    dialog.ModelChange(*number);
    const auto& supported = dialog.supportedRows();
    std::vector<int> positions;
    if (args->Flag("--all")) {
        for (size_t i = 0; i < supported.size(); ++i)
            positions.push_back(static_cast<int>(i));
    }
    if (commands) {
        for (const std::string& name : SplitNames(*commands)) {
            const auto it = std::find(supported.begin(), supported.end(), name);
            if (it == supported.end()) {
                return Fail(kFailed, "'" + name + "' is not a supported command of " + *model);
            }
            positions.push_back(static_cast<int>(it - supported.begin()));
        }
    }
    // Each name is a row of the selected list, in the order given.
    for (int position : positions) {
        dialog.RecordSupportedSelection({position});
        dialog.Add();
    }
    if (!dialog.Create())
        return kFailed;
    return SaveProject(page, kSaveFile, *output) ? kOk : kFailed;
}

void PrintProject(DataList& page) {
    std::cout << "Chip: " << page.chip.name << " (model number " << page.chip.number << ")\n";
    for (ItemId item : page.tree.AllItems()) {
        const std::string indent(static_cast<size_t>(page.tree.Depth(item)) * 2, ' ');
        std::cout << indent << page.tree.Text(item) << "  [" << page.tree.Data(item) << "]\n";
        if (item == page.rootItem)
            continue;
        SelectItem(page, item);
        for (const ListRow& row : page.listRows) {
            std::cout << indent << "    " << row.parameter << " = " << row.value << "\n";
        }
    }
}

int RunShow(Context& context) {
    const auto args = ParseArgs(context.args, {});
    if (!args || args->positional.size() != 1) {
        return Fail(kUsage, "usage: ktpcli show PROJECT.xml");
    }
    DataList page(context.log, context.workDir);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(args->positional[0], ec) ||
        !OpenProject(page, args->positional[0])) {
        return Fail(kFailed, "cannot read project file '" + args->positional[0] + "'");
    }
    PrintProject(page);
    return kOk;
}

const Registrar kNew({"new",
                      "new --model MODEL (--commands \"NAME,NAME,...\" | --all) -o PROJECT.xml",
                      "Creates a project for MODEL (KTP6190, KTP5281, KTP5263, KTP5265) from\n"
                      "Files/default<model>.lst with the named supported commands in that order\n"
                      "(a name given twice adds the command twice), or with all of them, each\n"
                      "with its sub-items and default values, and saves it to PROJECT.xml.",
                      10, RunNew});
const Registrar kShow({"show", "show PROJECT.xml",
                       "Opens the project and prints its command tree (indented by depth, each\n"
                       "item with its record index) and every command's parameters with their\n"
                       "values as the parameter list shows them.",
                       20, RunShow});

}  // namespace

}  // namespace ktp::cli
