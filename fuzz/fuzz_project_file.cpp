// SPDX-License-Identifier: Apache-2.0
// A project file: opened, every item shown, saved again. What must hold: a project is read whole
// or refused (a refused file leaves the page as it was, an opened one lost no command to a full
// table; a value holding a section marker is refused), a project that opens with a command
// saves and opens again, and its log grows no
// faster than the input (floods of one message are summarised).
#include "FuzzSupport.h"
#include "base/TextFile.h"
#include "config/Catalogue.h"
#include "config/ParameterList.h"
#include "project/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ktp::StringLog log;
    ktp::DataList page(log, ktp::fuzz::WorkDir());
    const bool opened = ktp::ParseProject(
        page, std::string_view(reinterpret_cast<const char*>(data), size), "project.xml");
    for (ktp::ItemId item : page.tree.AllItems())
        ktp::SelectItem(page, item);
    KTP_FUZZ_CHECK(log.Text().size() <= ktp::fuzz::kLogBytesPerInputByte * size + 65536);
    const bool saved = ktp::SaveProject(page, ktp::kSaveFile, ktp::fuzz::WorkDir() / "saved.xml");
    // An empty tree is refused ("No any command for store!").
    KTP_FUZZ_CHECK(saved || !opened || page.tree.Count() == 0);
    if (!opened)
        KTP_FUZZ_CHECK(page.tree.Count() == 0);
    else
        KTP_FUZZ_CHECK(log.Text().find(ktp::kTableFullMessage) == std::string::npos);
    const auto savedText =
        saved ? ktp::ReadFileBytes(ktp::fuzz::WorkDir() / "saved.xml", 1 << 24) : std::nullopt;
    if (savedText) {
        ktp::StringLog againLog;
        ktp::DataList again(againLog, ktp::fuzz::WorkDir());
        KTP_FUZZ_CHECK(ktp::OpenProject(again, ktp::fuzz::WorkDir() / "saved.xml"));
    }
    return 0;
}
