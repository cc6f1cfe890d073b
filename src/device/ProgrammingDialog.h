// What the programming dialog does, without its window: opening, the source switch, the Start
// check, the version button and the register dump dispatch. The GUI binds its controls to
// these; the command line calls them in the order a user would press the buttons.
#pragma once

#include <string_view>

#include "device/DeviceSession.h"
#include "state/DataList.h"

namespace ktp {

// Opening: the source follows HexLines (generated data when there are lines), then the OCM
// start-up.
void OpenProgrammingDialog(DataList& page, DeviceSession& session);
// 0 "Using generate data", 1 "Using Hex File".
void SelectSource(DataList& page, DeviceSession& session, int index);
// "Start": true when a run was started.
bool PressStart(DataList& page, DeviceSession& session);
// "OCM version": true when the version could be read.
bool PressOcmVersion(DataList& page, DeviceSession& session);
// "Dump Registers" with the text of the edit: "0" .. "3" or "customer". False when the text
// is neither or there is no driver.
bool PressDumpRegisters(DataList& page, DeviceSession& session, std::string_view text);

}  // namespace ktp
