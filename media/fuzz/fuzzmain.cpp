// libFuzzer's entry for one of the engine's readers (KOVA_FUZZ_TARGET).
#include "fuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return KOVA_FUZZ_TARGET(data, size);
}
