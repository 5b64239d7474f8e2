// What the device tests share: a private board service whose deck holds
// the test's clip as its tape, rthal loaded as the playback module loads it,
// the device library's deck exports (the same library rthal bound), the
// source audio the tests pull, and the deck's tape read back.
#pragma once

#include "rthal/handover.h"
#include "rthal/rthal.h"

#include "kova/testsupport.h"
#include "mediatest.h"
#include "platform/module.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace rthaltest {

using Frame = std::vector<BYTE>;
constexpr std::size_t kNtscFrame = 120000;

// Source sample s of the tests' audio (never the invalid value -32768).
inline std::int16_t SourceLeft(std::int64_t s) { return static_cast<std::int16_t>((s * 13) % 60000 - 30000); }
inline std::int16_t SourceRight(std::int64_t s) { return static_cast<std::int16_t>(30000 - (s * 7) % 60000); }

// The block-form pull: one second of the source per block.
inline void PullSource(int source, int block, short* buffer, int, int rate)
{
    for (int i = 0; i < rate; ++i) {
        const std::int64_t s = static_cast<std::int64_t>(block) * rate + i;
        buffer[2 * i] = source ? SourceLeft(s) : 0;
        buffer[2 * i + 1] = source ? SourceRight(s) : 0;
    }
}

// A frame's video, for finding it on the tape: the payload of two video
// blocks (the board rewrites block ids, headers, subcode and audio).
inline bool SameVideo(const BYTE* a, const BYTE* b)
{
    constexpr std::size_t first = 2 * 12000 + 10 * 80 + 3;
    constexpr std::size_t second = 7 * 12000 + 12 * 80 + 3;
    return std::memcmp(a + first, b + first, 77) == 0 && std::memcmp(a + second, b + second, 77) == 0;
}

// A second program (rthal_probe) that takes the board, gives its device up
// and keeps running; returned once its report (at the path) says it has
// given the device up.
inline kova::test::ChildProcess HoldInProbe(const std::string& report)
{
    auto probe =
        kova::test::ChildProcess::Spawn(kova::test::BinDir() + "/../test-bin/rthal_probe", {"hold", report});
    EXPECT_TRUE(kova::test::WaitUntil(
        [&] { return kova::test::ReadFileBytes(report).find("disabled=") != std::string::npos; }, 60s));
    return probe;
}

class DeviceTest : public kova::test::KovaTest {
protected:
    // clockRate > 1 for tests that wait on the deck but measure no timing.
    void StartBoard(int tapeSeconds, int clockRate = 1, const std::string& standard = "ntsc",
                    const std::vector<std::string>& arguments = {})
    {
        kova::test::BoardServiceOptions options;
        options.standard = standard;
        frameSize_ = standard == "pal" ? 144000 : kNtscFrame;
        options.tapeSeconds = tapeSeconds;
        options.clockRate = clockRate;
        options.arguments = {"--mode-change-delay-ms", "0"};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        service_ = std::make_unique<kova::test::BoardService>(Folders(), options);
        ASSERT_TRUE(service_->Ready()) << service_->ReadLog();
        clip_ = ReadTape();
        ASSERT_FALSE(clip_.empty());
        rthal_ = LoadLibrary("rthal.dll");
        ASSERT_TRUE(rthal_);
        core_ = LoadLibrary("kovacore.dll");
        ASSERT_TRUE(core_);
        create_ = reinterpret_cast<HalDevice* (*)(int)>(GetProcAddress(rthal_, "CreateDeviceObject"));
        ASSERT_TRUE(create_);
    }
    void TearDown() override
    {
        if (core_)
            FreeLibrary(core_);
        if (rthal_)
            FreeLibrary(rthal_);
        service_.reset();
        KovaTest::TearDown();
    }

    template <class F>
    F Core(const char* name) const
    {
        return reinterpret_cast<F>(GetProcAddress(core_, name));
    }
    DWORD Played() const { return Core<DWORD (*)()>("KdvGetPlaybackFrame")(); }
    DWORD DriverState() const { return Core<DWORD (*)()>("KdvGetDriverState")(); }
    BYTE* CommonMem() const { return static_cast<BYTE*>(Core<void* (*)()>("KdvGetCommonMem")()); }
    BYTE* InfoBlock() const { return static_cast<BYTE*>(Core<void* (*)()>("GetCordaxAddress")()); }
    void SetCommonWord(DWORD offset, DWORD value) const
    {
        handover::CommonWord(CommonMem(), offset).store(value);
    }

    // One deck command, sent again while the mailbox is busy; then the deck's
    // own stable report of the mode.
    void Deck(DWORD code, DWORD mode) const
    {
        const auto control = Core<BOOL (*)(DWORD)>("KdvDeckControl");
        const auto connected = Core<DWORD (*)()>("KdvIsConnectedDV2");
        ASSERT_TRUE(kova::test::WaitUntil([&] { return connected() != 0; }, 60s));
        ASSERT_TRUE(kova::test::WaitUntil([&] { return control(code) != 0; }, 30s)) << "code " << code;
        ASSERT_TRUE(WaitDeckMode(mode)) << "mode " << mode;
    }
    bool WaitDeckMode(DWORD mode) const
    {
        return kova::test::WaitUntil(
            [&] {
                const BYTE* info = InfoBlock();
                return std::atomic_ref<const BYTE>(info[590]).load() == mode &&
                       (std::atomic_ref<const BYTE>(info[606]).load() & 0x40) != 0;
            },
            30s);
    }

    std::vector<Frame> ReadTape() const { return mediatest::ReadFrames(service_->TapePath(), frameSize_); }

    // Where each clip frame first appears on the tape (-1 when it does not).
    std::vector<long> FindClipOnTape(const std::vector<Frame>& tape, std::size_t count) const
    {
        std::vector<long> at(count, -1);
        std::size_t from = 0;
        for (std::size_t n = 0; n < count; ++n) {
            for (std::size_t i = from; i < tape.size(); ++i) {
                if (SameVideo(tape[i].data(), clip_[n].data())) {
                    at[n] = static_cast<long>(i);
                    from = i + 1;
                    break;
                }
            }
        }
        return at;
    }

    // The audio of frames as ffmpeg decodes it: interleaved stereo samples.
    std::vector<std::int16_t> FfmpegAudio(const std::vector<Frame>& frames)
    {
        const std::string path = Folders().Path("recorded.dv");
        std::string bytes;
        for (const Frame& f : frames)
            bytes.append(reinterpret_cast<const char*>(f.data()), f.size());
        kova::test::WriteFileBytes(path, bytes);
        std::string pcm;
        EXPECT_EQ(mediatest::Run("ffmpeg", {"-v", "error", "-f", "dv", "-i", path, "-f", "s16le", "-acodec",
                                            "pcm_s16le", "-ac", "2", "-"},
                                 &pcm),
                  0);
        std::vector<std::int16_t> samples(pcm.size() / 2);
        std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
        return samples;
    }

    std::unique_ptr<kova::test::BoardService> service_;
    std::vector<Frame> clip_;
    std::size_t frameSize_ = kNtscFrame;
    HMODULE rthal_ = nullptr;
    HMODULE core_ = nullptr;
    HalDevice* (*create_)(int) = nullptr;
};

// The KOVA device of a board with tapeSeconds of tape, initialised without
// windows; released at the end.
class OpenDeviceTest : public DeviceTest {
protected:
    void OpenDevice(int tapeSeconds)
    {
        ASSERT_NO_FATAL_FAILURE(StartBoard(tapeSeconds));
        device_ = create_(2);
        ASSERT_TRUE(device_ && device_->GetInterface(2));
        ASSERT_TRUE(device_->Initialize(0, 48000, 0));
    }
    void TearDown() override
    {
        if (device_)
            device_->Release();
        DeviceTest::TearDown();
    }

    HalDevice* device_ = nullptr;
};

} // namespace rthaltest
