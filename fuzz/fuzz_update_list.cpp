// SPDX-License-Identifier: Apache-2.0
// Final.lst: the poll step that reads the updater's answer, the Auto Update dialog's list and
// the download order its "Yes" writes. No process is started.

#include "FuzzSupport.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "update/UpdateFiles.h"
#include "update/UpdateHandshake.h"

namespace {

class NoLauncher : public ktp::ProcessLauncher {
  public:
    bool Launch(const std::filesystem::path&, std::string_view, bool, std::string&) override {
        return true;
    }
};

void WriteEmpty(std::string_view name) {
    ktp::fuzz::WriteInput(name, nullptr, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = [] {
        WriteEmpty(ktp::kUpdaterName);
        WriteEmpty("Files/default5281.lst");
        WriteEmpty("Files/Custom.LST");
        return true;
    }();
    (void)installed;
    // The list itself, from its bytes: bounded, and no entry passed on names a path.
    const auto list =
        ktp::ParseUpdateList(std::string_view(reinterpret_cast<const char*>(data), size), nullptr);
    if (list) {
        KTP_FUZZ_CHECK(list->entries.size() <= ktp::kMaxUpdateEntries);
        // Every entry, with a comma or without, names a file that is checked.
        for (const std::string& entry : list->entries) {
            const auto name = ktp::EntryFileName(entry);
            KTP_FUZZ_CHECK(name.has_value());
            KTP_FUZZ_CHECK(name->find_first_of("/\\:") == std::string_view::npos);
        }
    }
    ktp::StringLog log;
    ktp::FakeClock clock;
    NoLauncher launcher;
    ktp::UpdateHandshake handshake(log, ktp::fuzz::WorkDir(), clock, launcher);
    handshake.OnTimer(1);
    ktp::fuzz::WriteInput(ktp::kFinalListName, data, size);
    if (handshake.OnTimer(2).showAutoUpdate) {
        auto& dialog = handshake.autoUpdate();
        KTP_FUZZ_CHECK(dialog.updateEntries.size() <= ktp::kMaxUpdateEntries);
        dialog.Yes();
    }
    return 0;
}
