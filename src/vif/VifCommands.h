// SPDX-License-Identifier: Apache-2.0
// The project's commands as the VIF export and import look at them: each tree item with its
// record index, identifier and sub-index, in tree order.
#pragma once

#include <string>
#include <vector>

#include "state/DataList.h"

namespace ktp {

struct VifCommand {
    ItemId item;
    int record;
    int identifier;
    int subIndex;
};

std::vector<VifCommand> VifCommandsOf(const DataList& page);
// The first command with this identifier and sub-index; nullptr when there is none.
const VifCommand* FirstVifCommand(const std::vector<VifCommand>& commands, int identifier,
                                  int subIndex);
// The sub-items of the first command with `identifier` and sub-index 0, in order.
std::vector<VifCommand> VifSubItems(const DataList& page, const std::vector<VifCommand>& commands,
                                    int identifier);
// "PDO1 (0x01)": the command's name and identifier, for log lines.
std::string DescribeCommand(const DataList& page, const VifCommand& command);

}  // namespace ktp
