// libFuzzer's entry for one reader's fuzz target (KOVA_FUZZ_TARGET), declared
// in the module's fuzztargets.h.
#include "fuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return KOVA_FUZZ_TARGET(data, size);
}
