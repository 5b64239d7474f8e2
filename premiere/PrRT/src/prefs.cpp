/*
 * Converts between the module's RtPrefs and the host's 256-byte block, through two helpers that
 * place words at fixed byte offsets. Decoding checks the block first and changes nothing on
 * failure; the entry words are patched separately into an existing block.
 */
#include "prefs.h"

#include <cstring>

namespace {

constexpr BYTE kTag[4] = {'T', 'S', 'L', 'x'};

// Byte by byte, so neither the block's alignment nor the processor's byte order matters: 256 is
// stored as 0, 1, 0, 0.
void Put(BYTE* b, std::size_t at, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

DWORD Get(const BYTE* b, std::size_t at)
{
    return DWORD(b[at]) | DWORD(b[at + 1]) << 8 | DWORD(b[at + 2]) << 16 | DWORD(b[at + 3]) << 24;
}

} // namespace

void RefreshEntryWords(void* block, BOOL deviceFactory)
{
    auto* b = static_cast<BYTE*>(block);
    Put(b, 12, deviceFactory ? DWORD(kEntryDeviceFactory) : 0);
    Put(b, 16, kEntryStop);
    Put(b, 52, kEntrySingleFrame);
}

void WriteDriEntryWords(void* block)
{
    auto* b = static_cast<BYTE*>(block);
    Put(b, 60, kEntryDriBegin);
    Put(b, 64, kEntryDriGetFrame);
    Put(b, 68, kEntryDriEnd);
}

RtPrefsBytes EncodePrefs(const RtPrefs& p)
{
    RtPrefsBytes bytes{};
    BYTE* b = bytes.data();
    if (p.tagged)
        std::memcpy(b, kTag, 4);
    Put(b, 8, kRtPrefsSize);
    Put(b, 20, p.monitorOut);
    Put(b, 24, p.bufferStatus);
    Put(b, 28, p.stopAtFrameDrop);
    Put(b, 32, p.paintStill);
    Put(b, 36, p.quickTransparency);
    Put(b, 40, p.colourSpace);
    Put(b, 44, p.performance);
    Put(b, 48, p.decision);
    // Written as a constant; DecodePrefs does not read it back.
    Put(b, 56, 1);
    return bytes;
}

BOOL IsValidPrefs(const void* block)
{
    const auto* b = static_cast<const BYTE*>(block);
    // The null test must come first, as the other tests read the block.
    return b && std::memcmp(b, kTag, 4) == 0 && Get(b, 4) == 0 && Get(b, 8) == kRtPrefsSize;
}

BOOL DecodePrefs(const void* block, RtPrefs& p)
{
    if (!IsValidPrefs(block))
        return FALSE;
    const auto* b = static_cast<const BYTE*>(block);
    p.tagged = TRUE;
    p.monitorOut = Get(b, 20);
    p.bufferStatus = Get(b, 24);
    p.stopAtFrameDrop = Get(b, 28);
    p.paintStill = Get(b, 32);
    p.quickTransparency = Get(b, 36);
    p.colourSpace = Get(b, 40);
    p.performance = Get(b, 44);
    p.decision = Get(b, 48);
    return TRUE;
}
