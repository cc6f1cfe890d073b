// A text file for import: read, appended to the customer areas, written as HEX.
#include "FuzzSupport.h"
#include "generate/TextExchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = ktp::fuzz::WriteInput("import.txt", data, size);
    ktp::StringLog log;
    ktp::DataList page(log, ktp::fuzz::WorkDir());
    ktp::ImportText(page, input, ktp::fuzz::WorkDir() / "import.hex");
    return 0;
}
