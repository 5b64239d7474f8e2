/*
 * Runs one fuzz input through AviReader twice, writing it to a file first because the reader opens
 * by name. The null hooks exercise the built-in checks, and AcceptAll lets files they would refuse
 * reach the frame reads and the suspend and resume pair. Broken promises end in a trap.
 */
#include "fuzztargets.h"

#include "aviio/avireader.h"
#include "kova/fuzzinput.h"

#include <string>
#include <vector>

namespace {

// Lets every header through, so that the walk and the indexes are reached
// whatever the headers say.
class AcceptAll : public AviHooks {
public:
    BOOL MainHeader(const AviMainHeader&) const override { return TRUE; }
    BOOL StreamHeader(const AviStreamHeader&) const override { return TRUE; }
    BOOL VideoFormat(const AviVideoFormat&) const override { return TRUE; }
    BOOL AudioFormat(const AviAudioFormat&) const override { return TRUE; }
    BOOL Final(const AviReader&) const override { return TRUE; }
};

} // namespace

int FuzzRtAviReader(const std::uint8_t* data, std::size_t size)
{
    const std::string path = kova::WriteFuzzInput("fuzz-rtavi-", data, size);
    if (path.empty())
        return 0;
    static const AcceptAll acceptAll;
    std::vector<std::uint8_t> frame(144000);
    for (const AviHooks* hooks : {static_cast<const AviHooks*>(nullptr), static_cast<const AviHooks*>(&acceptAll)}) {
        AviReader reader(hooks);
        if (!reader.Open(path, 1))
            continue;
        reader.GetAudioRate();
        const LONG frames = reader.GetFrameCount();
        // The cap of 64 bounds the work when an index claims a huge table.
        for (LONG n = 0; n < frames && n < 64; ++n) {
            const LONG chunk = reader.ReadVideoFrame(n, 0, nullptr);
            const LONG got = reader.ReadVideoFrame(n, static_cast<DWORD>(frame.size()), frame.data());
            if (got < 0 || got > static_cast<LONG>(frame.size()) || chunk < -1)
                __builtin_trap();
        }
        // The input file still exists here, so reopening it has to succeed; that is why unlink
        // waits until after the loop.
        if (reader.Suspend() && !reader.Resume())
            __builtin_trap();
    }
    unlink(path.c_str());
    return 0;
}
