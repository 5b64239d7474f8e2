// The deck tests' fixture: a private board service whose deck holds a tape
// that the test made, the engine bound to the device library, and jobs run
// to their end message.
#pragma once

#include "boardtest.h"
#include "mediatest.h"

#include "kovacore/kovaapi.h"
#include "media/audioplayer.h"
#include "media/avithread.h"
#include "media/devicelink.h"
#include "media/timecode.h"

#include <chrono>
#include <string>
#include <vector>

namespace mediatest {

class DeckTest : public BoardTest {
protected:
    void TearDown() override
    {
        // A play job leaves the PC sound open for the next one.
        DvAudioOutClose();
        BoardTest::TearDown();
    }

    // The service's tape, made here with mkdvtape's options.
    std::string TapePath() { return Folders().Path("board-tape-ntsc.dv"); }

    // Starts the service on the tape at TapePath() (made first when the test
    // has not), opens the board, binds the engine and waits for the deck to
    // stand stopped. Time codes are non-drop, as mkdvtape writes them.
    // clockRate: the board's clock runs that many times as fast, for tests
    // that check what is captured but not when.
    void StartBoard(const std::vector<std::string>& arguments = {}, int clockRate = 1)
    {
        kova::test::BoardServiceOptions options;
        options.arguments = arguments;
        options.clockRate = clockRate;
        ASSERT_NO_FATAL_FAILURE(OpenBoard(options));
        ASSERT_TRUE(KdvSetAdjustment(kAdjustDropFrame, 0));
        ASSERT_TRUE(kova::test::WaitUntil([] { return KdvIsConnectedDV2() != 0 && KdvDeckStatus() == 2; },
                                          std::chrono::seconds(60)));
    }

    // Runs a job to its end message (the capture's or the play's).
    static bool RunJob(CAVIThread& thread, LONG mode, const std::string& path, std::chrono::seconds limit)
    {
        return RunJobToEnd(thread, mode, path, mode == kJobPlay ? kPlayEndedCommand : kCaptureEndedCommand, limit);
    }

    // The deck's tape position as its own time code tells it.
    static LONG DeckFrame()
    {
        const DWORD tc = KdvGetTimecode2(nullptr, 0, 5000);
        return tc == 0xFFFFFFFFu ? -1
                                 : TimecodeToFrame(static_cast<WORD>(tc >> 24), static_cast<WORD>(tc >> 16 & 0xFF),
                                                   static_cast<WORD>(tc >> 8 & 0xFF), static_cast<WORD>(tc & 0xFF));
    }

    // Plays the tape to frame n or a little beyond and pauses it there.
    static void PauseNear(CAVIThread& engine, LONG n)
    {
        ASSERT_TRUE(engine.DeckCommandAndWait(135, 7, FALSE));
        ASSERT_TRUE(kova::test::WaitUntil([&] { return DeckFrame() >= n; }, std::chrono::seconds(60)));
        ASSERT_TRUE(engine.DeckCommandAndWait(138, 10, FALSE));
    }

    // The tape position of each frame of a clip, from its subcode time code.
    static std::vector<LONG> ClipPositions(CAVIThread& clip)
    {
        std::vector<LONG> positions;
        Frame frame(static_cast<std::size_t>(g_dvEngine.geometry.frameSize));
        for (LONG n = 0; n < clip.GetFrameCount(); ++n) {
            if (!clip.ReadRawFrame(n, frame.data()))
                break;
            positions.push_back(TapePositionFromSubcode(frame.data()));
        }
        return positions;
    }
};

} // namespace mediatest
