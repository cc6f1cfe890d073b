// A project file: opened, every item shown, saved again.
#include "FuzzSupport.h"
#include "config/ParameterList.h"
#include "project/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto path = ktp::fuzz::WriteInput("project.xml", data, size);
    ktp::StringLog log;
    ktp::DataList page(log, ktp::fuzz::WorkDir());
    ktp::OpenProject(page, path);
    for (ktp::ItemId item : page.tree.AllItems())
        ktp::SelectItem(page, item);
    ktp::SaveProject(page, ktp::kSaveFile, ktp::fuzz::WorkDir() / "saved.xml");
    return 0;
}
