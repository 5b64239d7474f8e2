#include "devicecommon.h"

#include "dvaudioencoder.h"

#include <algorithm>

void* DeviceInterface(HalDevice* device, HalAudio* audio, int id)
{
    switch (id) {
    case 0:
    case 2: return device;
    case 1:
    case 3: return audio;
    default: return nullptr;
    }
}

int ReadFrameFromBlocks(int source, LONG index, bool pal, int rate, HalBlockPull pull, PulledBlock& block,
                        std::int16_t* out)
{
    const int count = SamplesInFrame(pal, rate, index);
    const std::int64_t first = FirstSampleOfFrame(pal, rate, index);
    const int k = static_cast<int>(first / rate);
    block.samples.resize(static_cast<std::size_t>(rate) * 2);
    if (k != block.index) {
        pull(source, k, block.samples.data(), kPullUnit, rate);
        block.index = k;
    }
    const int offset = static_cast<int>(first - static_cast<std::int64_t>(k) * rate);
    const int here = std::min(count, rate - offset);
    std::copy_n(block.samples.data() + 2 * offset, 2 * here, out);
    if (here < count) {
        pull(source, k + 1, block.samples.data(), kPullUnit, rate);
        block.index = k + 1;
        std::copy_n(block.samples.data(), 2 * (count - here), out + 2 * here);
    }
    return count;
}
