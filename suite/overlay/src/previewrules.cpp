/*
 * Holds the decisions behind a preview of deck input and of sent output: when input counts as
 * live, whether its sound plays, which output frame to show, and how a frame is copied out of a
 * ring the board keeps filling. Only the live latch, the skip counter and the frame copy keep
 * state between calls; the other functions work from their arguments alone.
 */
#include "suite/previewrules.h"

#include "media/deckstate.h"
#include "zrsoftdv.h"

#include <cstring>

namespace koedit {

bool LiveLatch::Check(const InputState& input, bool* reset)
{
    const bool stopped = !input.streamRuns && (input.deckStatus == kDeckEject || input.deckStatus == kDeckStop);
    const bool winding = input.deckStatus == kDeckFastForward || input.deckStatus == kDeckRewind;
    if (input.outputActive || !input.connected || stopped || winding) {
        live_ = false;
        counting_ = false;
        if (reset)
            *reset = true;
        return false;
    }
    if (reset)
        *reset = false;
    // Once latched, the input stays live even if the timecode flag or the stream goes away; only
    // the conditions above clear it. They clear counting_ too, so the next start is counted from a
    // fresh frame.
    if (live_ || !(input.streamFlags & kStreamWithTimecode) || !input.streamRuns)
        return live_;
    if (!counting_) {
        counting_ = true;
        // With first_ at 100, frame 105 is still not live and frame 106 is.
        first_ = input.monitoredFrame;
    }
    // Unsigned: a counter that starts again (a capture begins) latches at once.
    live_ = input.monitoredFrame - first_ > 5;
    return live_;
}

bool SkipCounter::Pass(int n)
{
    if (n <= 0)
        return true;
    // From a count of 0 with n = 3, the calls leave 1, 2, 0, so the third passes.
    count_ = (count_ + 1) % n;
    return count_ == 0;
}

bool PlayInputAudio(const InputState& input, bool live, bool timecodeChanged)
{
    if (!(input.streamFlags & kStreamWithTimecode) || !live)
        return false;
    switch (deck::InputSoundRule(input.deckStatus)) {
    case deck::InputSound::Plays: return true;
    case deck::InputSound::WhileStreamRuns: return input.streamRuns;
    case deck::InputSound::WhenTimecodeChanges: return timecodeChanged;
    case deck::InputSound::Silent: return false;
    }
    return false;
}

OutputStep DecideOutputFrame(const OutputState& output)
{
    OutputStep step;
    step.last = output.frame;
    if (output.frame != output.lastShown) {
        step.show = true;
        return step;
    }
    // With frame 10, nextOutput 12 is not enough and 13 is.
    step.tellQueued = !output.paused && output.frame + 2 < output.nextOutput;
    return step;
}

bool OutputFrameCopy::Take(const BYTE* slot, bool pal, DWORD shown, const std::function<DWORD()>& board)
{
    constexpr std::size_t kPalFrameBytes = 144000, kNtscFrameBytes = 120000;
    frame_.resize(kPalFrameBytes);
    // The copy comes before the board is asked again: if the board has moved on by two frames, the
    // slot may have been refilled during the copy, and frame_ must not be used.
    std::memcpy(frame_.data(), slot, pal ? kPalFrameBytes : kNtscFrameBytes);
    // Unsigned: the board's count runs on past the ring.
    return board() - shown < 2;
}

bool OutputFrameCopy::TakeSent(const std::function<const BYTE*(DWORD)>& slotOf, bool pal,
                               const std::function<DWORD()>& board)
{
    // Once more only: a thread held up for two frames twice running is
    // rare, and a bound keeps a starved caller from chasing the board.
    for (int tries = 0; tries < 2; ++tries) {
        const DWORD shown = board();
        const BYTE* slot = slotOf(shown);
        if (!slot)
            return false;
        if (Take(slot, pal, shown, board))
            return true;
    }
    return false;
}

QSize DecodeSize(bool pal, int halfDecode)
{
    const int lines = pal ? 576 : 480;
    switch (halfDecode) {
    case 0: return {720, lines};
    case 2: return {90, pal ? 72 : 60};
    default: return {360, lines / 2};
    }
}

BITMAPINFOHEADER SurfaceDecodeHeader(QSize size, DWORD compression, DWORD pitch)
{
    BITMAPINFOHEADER header{};
    header.biSize = ZRSOFTDV_SURFACE_HEADER;
    header.biWidth = size.width();
    header.biHeight = -size.height();
    header.biPlanes = 1;
    header.biBitCount = 16;
    header.biCompression = compression;
    // Carries the pitch of one row, not the size of the whole image.
    header.biSizeImage = pitch;
    return header;
}

} // namespace koedit
