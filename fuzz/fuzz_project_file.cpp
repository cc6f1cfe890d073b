// A project file: opened, every item shown, saved again.
#include "FuzzSupport.h"
#include "config/ParameterList.h"
#include "project/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ktp::StringLog log;
    ktp::DataList page(log, ktp::fuzz::WorkDir());
    ktp::ParseProject(page, std::string_view(reinterpret_cast<const char*>(data), size),
                      "project.xml");
    for (ktp::ItemId item : page.tree.AllItems())
        ktp::SelectItem(page, item);
    ktp::SaveProject(page, ktp::kSaveFile, ktp::fuzz::WorkDir() / "saved.xml");
    return 0;
}
