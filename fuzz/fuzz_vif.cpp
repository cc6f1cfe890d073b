// SPDX-License-Identifier: Apache-2.0
// A Vendor Info File: read as the import reads it, then, when it is one, imported for the model
// its first byte picks and exported again. What must hold: a refused file leaves the project
// alone, an imported one is a project that exports, and the log grows no faster than the input.
#include "FuzzSupport.h"
#include "vif/VifExport.h"
#include "vif/VifImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ktp::fuzz::InstallShippedFiles();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ktp::VifParse parsed = ktp::ParseVifXml(bytes);
    KTP_FUZZ_CHECK(parsed.root.has_value() == parsed.why.empty());
    if (!parsed.root)
        return 0;
    ktp::StringLog log;
    ktp::DataList page(log, ktp::fuzz::WorkDir());
    const int model = size > 0 ? data[0] % 4 : 0;
    if (!ktp::ImportVif(page, *parsed.root, model, "fuzz.xml")) {
        KTP_FUZZ_CHECK(page.tree.Count() == 0);
        return 0;
    }
    KTP_FUZZ_CHECK(page.chip.number == model);
    KTP_FUZZ_CHECK(log.Text().size() <= ktp::fuzz::kLogBytesPerInputByte * size + 65536);
    const ktp::VifExport vif = ktp::MakeVif(page, {});
    KTP_FUZZ_CHECK(ktp::ParseVifXml(ktp::WriteVifXml(vif.root)).root.has_value());
    return 0;
}
