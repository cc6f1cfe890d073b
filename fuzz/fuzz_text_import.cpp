// A text file for import: read and appended to the customer areas, then written as HEX.
#include "FuzzSupport.h"
#include "generate/HexWriter.h"
#include "generate/TextExchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ktp::StringLog log;
    ktp::DataList page(log, ktp::fuzz::WorkDir());
    if (ktp::ReadTextImportText(page, std::string_view(reinterpret_cast<const char*>(data), size)))
        ktp::WriteHexFile(page, ktp::fuzz::WorkDir() / "import.hex");
    return 0;
}
