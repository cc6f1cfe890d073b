// SPDX-License-Identifier: Apache-2.0
#include "vif/VifCommands.h"

#include "base/Text.h"
#include "config/ParameterList.h"

namespace ktp {

std::vector<VifCommand> VifCommandsOf(const DataList& page) {
    std::vector<VifCommand> commands;
    for (ItemId item : page.tree.AllItems()) {
        if (item == page.rootItem)
            continue;
        const int record = page.tree.Data(item);
        const CommandRecord& command = page.commands.Get(record);
        commands.push_back({item, record, RecordIdentifier(command), RecordSubIndex(command)});
    }
    return commands;
}

const VifCommand* FirstVifCommand(const std::vector<VifCommand>& commands, int identifier,
                                  int subIndex) {
    for (const VifCommand& command : commands) {
        if (command.identifier == identifier && command.subIndex == subIndex)
            return &command;
    }
    return nullptr;
}

std::vector<VifCommand> VifSubItems(const DataList& page, const std::vector<VifCommand>& commands,
                                    int identifier) {
    std::vector<VifCommand> items;
    const VifCommand* parent = FirstVifCommand(commands, identifier, 0);
    if (!parent)
        return items;
    for (const VifCommand& command : commands) {
        if (page.tree.Parent(command.item) == parent->item)
            items.push_back(command);
    }
    return items;
}

std::string DescribeCommand(const DataList& page, const VifCommand& command) {
    return Format("%s (0x%02X)", page.commands.Get(command.record).name().c_str(),
                  static_cast<unsigned>(command.identifier));
}

}  // namespace ktp
