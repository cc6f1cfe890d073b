// A default list file: its segment data into the catalogue, its command section into the
// Project dialog, then a project created from every supported command.
#include "FuzzSupport.h"
#include "config/Catalogue.h"
#include "project/ProjectDialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ktp::fuzz::WriteInput("Files/default6190.lst", data, size);
    ktp::StringLog log;
    ktp::DataList page(log, ktp::fuzz::WorkDir());
    ktp::ProjectDialogState state;
    ktp::ProjectDialog dialog(page, state);
    dialog.Initialise();
    std::vector<int> all;
    for (size_t i = 0; i < dialog.supportedRows().size(); ++i)
        all.push_back(static_cast<int>(i));
    dialog.RecordSupportedSelection(all);
    dialog.Add();
    dialog.Create();
    return 0;
}
