// libFuzzer's entry for the playback module's AVI reader.
#include "fuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzRtAviReader(data, size);
}
