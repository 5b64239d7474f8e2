// libFuzzer's entry for the service's request reader.
#include "requestfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzRequestReader(data, size);
}
