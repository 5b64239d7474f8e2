// What the tests of the playback engine on the simulated board share: the
// board service with its deck, the module bound as its load binds it, the
// editor's stand-in over the module's entry, and a timeline of DV clips cut
// from the deck's tape.
#pragma once

#include "cutlist.h"
#include "engine.h"
#include "module.h"

#include "avitest.h"
#include "prrt_fixture.h"
#include "rthal_fixture.h"

#include "platform/fs.h"
#include "platform/profile.h"
#include "prhost/premierehost.h"

namespace prrtenginetest {

using namespace rthaltest;
using prrttest::FfmpegPictures;

// A tape frame made unique: its number in the first video block's payload
// (the picture of the test tape holds still for a few frames).
inline Frame Stamped(const Frame& frame, std::size_t number)
{
    Frame stamped = frame;
    constexpr std::size_t at = 7 * 80 + 3;
    for (std::size_t i = 0; i < 4; ++i)
        stamped[at + i] = static_cast<BYTE>(number >> (8 * i));
    return stamped;
}

class EngineTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        mediatest::ResetEngine();
        ASSERT_NO_FATAL_FAILURE(StartBoard(4, 1, standard));
        std::string folder = ProgramFolder();
        folder.pop_back();
        ASSERT_TRUE(WritePrivateProfileString("Install", "Folder", folder.c_str(), "bixapi.ini"));
        RtModuleLoad(ProgramFolder());
        host = std::make_unique<PremiereHost>(&RtPlayEntry);
        ASSERT_EQ(host->StartUp(), kPlayDone);
    }
    void TearDown() override
    {
        if (list)
            host->Close(list);
        if (host)
            host->ShutDown();
        host.reset();
        RtModuleUnload();
        DeviceTest::TearDown();
    }
    // A timeline of three clips cut from the board's tape: each entry is
    // (tape frame of its first frame, length).
    // Stamped clips make every frame unique on the tape; unstamped ones
    // decode as the tape's own frames do.
    void BuildTimeline(const std::vector<std::pair<int, int>>& clips, bool stamp = true)
    {
        ASSERT_EQ(host->OpenTimeline(&list), kPlayDone);
        LONG at = 0;
        for (std::size_t i = 0; i < clips.size(); ++i) {
            const auto [from, count] = clips[i];
            const std::string path = Folders().Path("clip" + std::to_string(i) + ".avi");
            std::vector<Frame> frames;
            for (int n = 0; n < count; ++n) {
                const Frame& source = clip_[static_cast<std::size_t>(from + n)];
                frames.push_back(stamp ? Stamped(source, expected.size() + frames.size()) : source);
            }
            ASSERT_NE(mediatest::WriteClipFile(path, frames), 0u);
            segments.push_back(host->ClipSegment(at, at + count - 1, path, 0));
            paths.push_back(path);
            ASSERT_EQ(host->Place(list, *segments.back()), kPlayDone);
            expected.insert(expected.end(), frames.begin(), frames.end());
            at += count;
        }
        host->Audio().blockAudio = &PullSource;
    }
    // The timeline on the board, as the editor shows it after its settings.
    void Show()
    {
        ASSERT_EQ(host->Update(list), kPlayDone);
        ASSERT_EQ(host->Display(list, true), kPlayDone);
    }
    // The editor feeds the audio while it waits for the pass to end.
    bool WaitForEnd()
    {
        return kova::test::WaitUntil(
            [&] {
                host->FeedAudio(list);
                LONG frame = 0;
                bool playing = true;
                host->Position(list, frame, playing);
                return !playing;
            },
            60s);
    }

    // The editor feeds the audio while the pass plays up to the frame.
    bool WaitPlayingAt(LONG at)
    {
        return kova::test::WaitUntil([&] {
            host->FeedAudio(list);
            LONG frame = 0;
            bool playing = false;
            host->Position(list, frame, playing);
            return playing && frame >= at;
        });
    }

    DWORD Common(DWORD offset) const
    {
        return handover::CommonWord(CommonMem(), offset).load();
    }

    // The audio of the tape's frames at[n] is the timeline's, from its first
    // sample on. The range's last frame keeps its clip's own audio: the
    // device fills a frame's audio only once the next frame is written.
    void ExpectTimelineAudio(const std::vector<Frame>& tape, const std::vector<long>& at)
    {
        std::vector<Frame> played;
        for (std::size_t n = 0; n + 1 < at.size(); ++n)
            played.push_back(tape[static_cast<std::size_t>(at[n])]);
        const std::vector<std::int16_t> heard = FfmpegAudio(played);
        ASSERT_GE(heard.size(), 2u * 1600 * played.size());
        for (std::size_t s = 0; s < heard.size() / 2; ++s)
            ASSERT_EQ((std::pair{heard[2 * s], heard[2 * s + 1]}),
                      (std::pair{SourceLeft(std::int64_t(s)), SourceRight(std::int64_t(s))}))
                << "sample " << s;
    }

    // The board's and the tape's standard, set before SetUp.
    std::string standard = "ntsc";
    std::unique_ptr<PremiereHost> host;
    void* list = nullptr;
    std::vector<Frame> expected;
    std::vector<std::unique_ptr<HostSegment>> segments;
    std::vector<std::string> paths;
};

} // namespace prrtenginetest
