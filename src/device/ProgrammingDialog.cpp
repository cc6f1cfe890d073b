#include "device/ProgrammingDialog.h"

#include "base/Text.h"
#include "device/FlashUpdate.h"
#include "device/HexLoaders.h"
#include "device/ServiceOperations.h"

namespace ktp {

void OpenProgrammingDialog(DataList& page, DeviceSession& session) {
    page.AppendLog("Preparing for hex burn ... \r\n");
    // The file edit belongs to this opening; a path from an earlier one is not offered again.
    session.fileEdit.clear();
    if (!page.hexLines.empty()) {
        session.startEnabled = true;
        session.UseHexFile = false;
        LoadGeneratedData(page);
    } else {
        session.startEnabled = false;
        session.UseHexFile = true;
    }
    OcmStartup(page, session);
}

void SelectSource(DataList& page, DeviceSession& session, int index) {
    if (index == 1) {
        session.startEnabled = false;
        session.UseHexFile = true;
        page.AppendLog("Select Hex file ... \r\n");
    } else if (index == 0) {
        session.startEnabled = true;
        session.UseHexFile = false;
        page.AppendLog("Select generate data ... \r\n");
    }
}

bool PressStart(DataList& page, DeviceSession& session) {
    if (session.UseHexFile) {
        if (session.fileEdit.empty() || session.HexRecordCount == 0) {
            page.AppendLog("Pls. select correct Hex file!\r\n");
            return false;
        }
    } else if (page.hexLines.empty()) {
        page.AppendLog("Pls. generate customer data first!\r\n");
        return false;
    }
    const bool started = StartFlashUpdate(page, session);
    session.fileEdit.clear();
    return started;
}

bool PressOcmVersion(DataList& page, DeviceSession& session) {
    const uint8_t port = static_cast<uint8_t>(page.device.SelectedPort);
    const uint16_t version =
        ReadOcmVersion(page, session, port, static_cast<uint8_t>(page.device.Slave_ID1()));
    page.AppendLog(Format("Port %d, Current OCM version is %x\r\n", port, version));
    return version != 0;
}

bool PressDumpRegisters(DataList& page, DeviceSession& session, std::string_view text) {
    const uint8_t port = static_cast<uint8_t>(page.device.SelectedPort);
    if (text == "0" || text == "1" || text == "2" || text == "3") {
        DumpRegisters(page, session, port, static_cast<uint8_t>(text[0] - '0'));
        return page.device.DriverPresent;
    }
    if (text == "customer") {
        return ReadCustomerCrc(page, session, port, static_cast<uint8_t>(page.device.Slave_ID1()),
                               true);
    }
    page.AppendLog("Pls. set index 0 - 3 in Editbox!\r\n");
    return false;
}

}  // namespace ktp
