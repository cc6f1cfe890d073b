#include "device/FwProgrammingCommand.h"

namespace ktp {

bool FwProgrammingAvailable(DataList& page) {
    if (page.device.DriverPresent)
        return true;
    page.AppendLog("No device found!\r\n");
    return false;
}

}  // namespace ktp
