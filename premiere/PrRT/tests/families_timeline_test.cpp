// The playback module's three-clip timeline through each board family's
// device object: the family's board sends every timeline frame, in order,
// as the uncompressed picture the module decoded (family D: as the DV frame
// it wrote), a frame held between them at most repeating the one before.
// The board's clock is stepped in step with what the program delivers, so
// that a slow or loaded machine is no frame drop.
#include "engine.h"
#include "module.h"
#include "moduleinstance.h"

#include "avitest.h"
#include "kova/testsupport.h"
#include "mediatest.h"
#include "platform/fs.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "prhost/premierehost.h"
#include "sim/family_capture.h"
#include "zrsoftdv.h"

#include <cstdlib>
#include <thread>

using namespace std::chrono_literals;

namespace {

struct Family {
    const char* board;
    const char* hardwareType;
    const char* core; // the core library that models the board
};

const Family kFamilies[] = {
    {"TVA-PRO", "0", "tvacore.dll"}, {"TVB", "2", "tvbcore.dll"}, {"TVC", "3", "tvccore.dll"}, {"TVD", "4", "tvacore.dll"}};

// While the pass renders, the board keeps this many frames queued ahead of
// it: the engine takes a queue of one frame or less as a frame drop.
constexpr int kLead = 4;

// The board model's stepped clock, in the core library the device bound.
class SteppedBoard {
public:
    explicit SteppedBoard(const char* core) : module_(LoadLibrary(core))
    {
        if (!module_)
            return;
        waiting_ = reinterpret_cast<int (*)()>(GetProcAddress(module_, "SimFramesWaiting"));
        step_ = reinterpret_cast<void (*)()>(GetProcAddress(module_, "SimStepFrame"));
    }
    ~SteppedBoard()
    {
        if (module_)
            FreeLibrary(module_);
    }
    bool Bound() const { return waiting_ && step_; }
    // Sends what the program delivered beyond `lead` frames.
    void SendDelivered(int lead)
    {
        while (waiting_() > lead)
            step_();
    }
    // A slow board: one frame of what was delivered, then `pace` passes.
    void SendOneDelivered(std::chrono::milliseconds pace)
    {
        if (waiting_() > 0)
            step_();
        std::this_thread::sleep_for(pace);
    }

private:
    HMODULE module_;
    int (*waiting_)() = nullptr;
    void (*step_)() = nullptr;
};

constexpr std::size_t kPicture = 720 * 2 * 480;

// Timeline frame n: a flat grey of its own level, as a DV frame.
int Level(std::size_t n) { return 30 + 4 * static_cast<int>(n); }
mediatest::Frame FlatFrame(int level)
{
    std::vector<BYTE> picture(kPicture);
    for (std::size_t i = 0; i < picture.size(); i += 2) {
        picture[i] = static_cast<BYTE>(level);
        picture[i + 1] = 128;
    }
    const BITMAPINFOHEADER format = ZrSoftDvYuy2Header(480);
    mediatest::Frame frame(120000);
    EXPECT_NE(SoftCodecEncodeDV(&format, picture.data(), frame.data()), 0);
    return frame;
}

class RthalFamilyTimelineTest : public kova::test::KovaTest, public ::testing::WithParamInterface<Family> {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        mediatest::ResetEngine();
        WritePrivateProfileString("Boards", "Count", "1", "bixapi.ini");
        WritePrivateProfileString("Boards", "Board1", GetParam().board, "bixapi.ini");
        WritePrivateProfileString("Premiere", "HardwareType", GetParam().hardwareType, "tirvane.ini");
        WritePrivateProfileString("Capture", "File", Folders().Path("sent.bin").c_str(), "tvboard.ini");
        WritePrivateProfileString("Board", "Clock", "Stepped", "tvboard.ini");
        std::string folder = ProgramFolder();
        folder.pop_back();
        ASSERT_TRUE(WritePrivateProfileString("Install", "Folder", folder.c_str(), "bixapi.ini"));
        RtModuleLoad(ProgramFolder());
        host_ = std::make_unique<PremiereHost>(&RtPlayEntry);
        ASSERT_EQ(host_->StartUp(), kPlayDone);
        board_ = std::make_unique<SteppedBoard>(GetParam().core);
        ASSERT_TRUE(board_->Bound());
    }
    void TearDown() override
    {
        if (list_)
            host_->Close(list_);
        if (host_)
            host_->ShutDown();
        host_.reset();
        board_.reset();
        RtModuleUnload();
        KovaTest::TearDown();
    }

    // How the board sends the frames queued once the pass has rendered its last.
    enum class Drain { AtOnce, Slowly, Never };

    // Places the three-clip timeline, frames_ frames long, and shows it.
    void PlaceTimeline();
    // Plays the timeline until the pass ends, the board keeping `lead`
    // frames queued while the pass renders.
    void PlayToEnd(int lead, Drain drain);
    void ExpectEveryFrameSentInOrder();

    std::unique_ptr<PremiereHost> host_;
    std::unique_ptr<SteppedBoard> board_;
    void* list_ = nullptr;
    std::size_t frames_ = 0;
};

void RthalFamilyTimelineTest::PlaceTimeline()
{
    ASSERT_EQ(host_->OpenTimeline(&list_), kPlayDone);
    const int lengths[] = {12, 15, 13};
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        const int count = lengths[i];
        const std::string path = Folders().Path("clip" + std::to_string(i) + ".avi");
        std::vector<mediatest::Frame> clip;
        for (int n = 0; n < count; ++n)
            clip.push_back(FlatFrame(Level(frames_ + n)));
        ASSERT_NE(mediatest::WriteClipFile(path, clip), 0u);
        const auto at = static_cast<LONG>(frames_);
        const auto segment = host_->ClipSegment(at, at + count - 1, path, 0);
        ASSERT_EQ(host_->Place(list_, *segment), kPlayDone);
        frames_ += count;
    }
    ASSERT_EQ(host_->Update(list_), kPlayDone);
    ASSERT_EQ(host_->Display(list_, true), kPlayDone);
}

void RthalFamilyTimelineTest::PlayToEnd(int lead, Drain drain)
{
    ASSERT_EQ(host_->Play(list_, 0, static_cast<LONG>(frames_) - 1), kPlayDone);
    ASSERT_TRUE(kova::test::WaitUntil(
        [&] {
            if (RtInstance().Engine().RenderState() != kThreadPostRun)
                board_->SendDelivered(lead);
            else if (drain == Drain::AtOnce)
                board_->SendDelivered(0);
            else if (drain == Drain::Slowly)
                board_->SendOneDelivered(250ms);
            LONG frame = 0;
            bool playing = true;
            host_->Position(list_, frame, playing);
            return !playing;
        },
        60s));
}

void RthalFamilyTimelineTest::ExpectEveryFrameSentInOrder()
{
    board_->SendDelivered(0);
    EXPECT_EQ(RtInstance().Engine().StopReason(), kStopNone);
    ASSERT_EQ(host_->Stop(list_), kPlayDone);

    const std::vector<sim::families::sent_frame> sent = sim::families::read_capture(Folders().Path("sent.bin"));
    const auto near = [](int luma, int level) { return std::abs(luma - level) <= 2; };
    std::vector<long> at(frames_, -1);
    for (std::size_t n = 0, from = 0; n < frames_; ++n) {
        for (std::size_t i = from; i < sent.size() && at[n] < 0; ++i)
            if (near(sent[i].centre_luma, Level(n)))
                at[n] = static_cast<long>(i);
        ASSERT_GE(at[n], 0) << "timeline frame " << n << " was not sent";
        from = static_cast<std::size_t>(at[n]) + 1;
    }
    for (std::size_t n = 0; n + 1 < frames_; ++n)
        for (long i = at[n] + 1; i < at[n + 1]; ++i)
            ASSERT_TRUE(near(sent[static_cast<std::size_t>(i)].centre_luma, Level(n))) << "sent frame " << i;
    EXPECT_TRUE(TakeDialogs().empty());
}

TEST_P(RthalFamilyTimelineTest, EveryTimelineFrameReachesTheBoardInOrder)
{
    ASSERT_NO_FATAL_FAILURE(PlaceTimeline());
    ASSERT_NO_FATAL_FAILURE(PlayToEnd(kLead, Drain::AtOnce));
    ExpectEveryFrameSentInOrder();
}

// A board slower than real time still sends the frames the pass left
// queued: the pass waits for as long as the output moves.
TEST_P(RthalFamilyTimelineTest, ASlowBoardSendsEveryQueuedFrame)
{
    ASSERT_NO_FATAL_FAILURE(PlaceTimeline());
    ASSERT_NO_FATAL_FAILURE(PlayToEnd(16, Drain::Slowly));
    ExpectEveryFrameSentInOrder();
}

// A board that stops sending with frames queued loses them: the pass says
// so with a frame drop and its message.
TEST_P(RthalFamilyTimelineTest, ABoardThatStandsStillEndsThePassWithAFrameDrop)
{
    ASSERT_NO_FATAL_FAILURE(PlaceTimeline());
    ASSERT_NO_FATAL_FAILURE(PlayToEnd(kLead, Drain::Never));
    EXPECT_EQ(RtInstance().Engine().StopReason(), kStopFrameDrop);
    ASSERT_EQ(host_->Stop(list_), kPlayDone);
    EXPECT_EQ(TakeDialogs().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Families, RthalFamilyTimelineTest, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(1, "ABCD"[info.index]); });

} // namespace
