// SPDX-License-Identifier: Apache-2.0
// A default list file: its segment data into the catalogue, its command section into the
// Project dialog, then a project created from every supported command. What must hold: a
// project that is created saves, and the log grows no faster than the input.
#include "FuzzSupport.h"
#include "config/Catalogue.h"
#include "project/ProjectDialog.h"
#include "project/ProjectFile.h"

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
    const bool created = dialog.Create();
    KTP_FUZZ_CHECK(log.Text().size() <= ktp::fuzz::kLogBytesPerInputByte * size + 65536);
    if (created)
        KTP_FUZZ_CHECK(ktp::SaveProject(page, ktp::kSaveFile, ktp::fuzz::WorkDir() / "new.xml"));
    return 0;
}
