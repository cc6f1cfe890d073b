// The File menu's "&FW programming": the programming dialog opens only with a driver present.
#pragma once

#include "config/DataList.h"

namespace ktp {

// Returns whether the programming dialog may open; without a driver the log says so.
bool FwProgrammingAvailable(DataList& page);

}  // namespace ktp
