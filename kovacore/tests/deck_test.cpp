// Deck control, AV/C transactions, time code and the input channel through
// the exports, against the board model's deck.
#include "api_fixture.h"

#include "platform/window.h"

#include <signal.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// The board model's deck: its vendor id is its company id; a loaded
// recordable cassette.
constexpr DWORD kCompanyId = 0x4B4F56;
constexpr DWORD kUnitTypeTape = 4;

const DWORD kWrongState = static_cast<DWORD>(KOVA_E_WRONG_STATE);

// An AV/C frame in the mailbox's quadlet form, from its wire bytes.
std::vector<BYTE> Quadlets(std::initializer_list<BYTE> wire)
{
    std::vector<BYTE> bytes((wire.size() + 3) / 4 * 4, 0);
    std::size_t i = 0;
    for (BYTE b : wire) {
        bytes[i / 4 * 4 + 3 - i % 4] = b;
        ++i;
    }
    return bytes;
}

DWORD Packed(int hours, int minutes, int seconds, int frames)
{
    return static_cast<DWORD>(frames | seconds << 8 | minutes << 16 | hours << 24);
}

std::int64_t FrameOf(DWORD packed)
{
    const auto byte = [packed](int i) { return static_cast<std::int64_t>(packed >> (8 * i) & 0xFF); };
    return ((byte(3) * 60 + byte(2)) * 60 + byte(1)) * 30 + byte(0);
}

class KovaDeckTest : public KovaApiTest {
protected:
    // The deck changes modes at once: a fast mode shows before the tape's end.
    void StartDeck()
    {
        kova::test::BoardServiceOptions options;
        options.tapeSeconds = 30;
        options.arguments = {"--mode-change-delay-ms", "0"};
        StartService(options);
        Open();
        WaitForDeck();
    }
    // A fresh time code, which a stopped or paused deck keeps.
    static DWORD Timecode()
    {
        const DWORD packed = KdvGetTimecode2(nullptr, 0, 5000);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_S_OK));
        return packed;
    }
};

TEST_F(KovaDeckTest, EveryDeviceIndependentCommandMovesTheDeckToItsMode)
{
    StartDeck();
    ASSERT_TRUE(WaitDeckMode(2));
    Deck(128);
    Deck(0x7F80);

    struct Step {
        DWORD code;
        DWORD mode;
        int frameStep;        // the time code moves by this much; 0 unchecked
        std::int64_t windTo;  // then wait until the tape is past this frame; 0 not
    };
    // Forward from the tape's start, wound to its middle for the fast modes
    // both ways, back to the start, then recording and eject.
    const Step steps[] = {
        {0x7F87, 7, 0, 0}, {138, 10, 0, 0}, {139, 10, 1, 0}, {142, 14, 0, 0}, {146, 14, -1, 0},
        {140, 12, 0, 0},   {143, 15, 0, 0}, {144, 16, 0, 0}, {141, 13, 0, 0}, {131, 3, 0, 400},
        {136, 8, 0, 0},    {145, 17, 0, 0}, {137, 9, 0, 0},  {147, 19, 0, 0}, {148, 20, 0, 0},
        {149, 21, 0, 0},   {150, 22, 0, 0}, {151, 23, 0, 0}, {130, 2, 0, 0},  {132, 4, 0, 0},
        {134, 6, 0, 0},    {133, 5, 0, 0},  {129, 1, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "code " << step.code);
        const DWORD before = step.frameStep ? Timecode() : 0;
        Deck(step.code);
        EXPECT_TRUE(WaitDeckMode(step.mode)) << "mode " << KdvDeckStatus();
        if (step.frameStep) {
            EXPECT_TRUE(kova::test::WaitUntil([&] { return FrameOf(Timecode()) == FrameOf(before) + step.frameStep; }));
        }
        if (step.windTo) {
            EXPECT_TRUE(kova::test::WaitUntil([&] { return FrameOf(Timecode()) >= step.windTo; }));
        }
    }

    // Without a cassette a transport command is refused, and the medium is none.
    DWORD length = 4;
    BYTE response[32] = {};
    const std::vector<BYTE> play = Quadlets({0x00, 0x20, 0xC3, 0x75});
    EXPECT_FALSE(ZELSendGenericAVCCommand(nullptr, 0, 100, 4, 4, play.data(), &length, response));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_AVC_REJECTED));
    EXPECT_EQ(response[3], 0x0A);
    BYTE medium = 0, detail = 0;
    EXPECT_TRUE(ZELGetMediumInfo(nullptr, 0, 100, &medium, &detail));
    EXPECT_EQ(medium, 0x60);

    // Codes by mode: no cassette (mode 1) sends nothing for PLAY and succeeds.
    Deck(4);
    Deck(70);
    EXPECT_EQ(KdvDeckStatus(), 1u);
    EXPECT_EQ(DeckResult(15), static_cast<DWORD>(KOVA_E_BAD_ARGUMENT));
    EXPECT_EQ(DeckResult(63), static_cast<DWORD>(KOVA_E_BAD_ARGUMENT));
    EXPECT_EQ(DeckResult(0x7F98), static_cast<DWORD>(KOVA_E_BAD_ARGUMENT));
}

TEST_F(KovaDeckTest, CodesByModeChooseTheirCommandAndTheTimecodeFollowsTheTape)
{
    StartDeck();
    // Stopped (mode 2): code 4 plays; playing: code 5 pauses; record pause
    // (mode 6): code 4 gives FORWARD PAUSE; paused: code 2 stops.
    Deck(4);
    ASSERT_TRUE(WaitDeckMode(7));
    const DWORD playing = Timecode();
    ASSERT_TRUE(kova::test::WaitUntil([&] { return FrameOf(Timecode()) >= FrameOf(playing) + 10; }, 30s));
    DWORD previous = Timecode();
    for (int i = 0; i < 5; ++i) {
        const DWORD now = Timecode();
        EXPECT_GE(FrameOf(now), FrameOf(previous));
        previous = now;
    }
    // The parts and the message-pump form agree with the packed value.
    short h = 0, m = 0, s = 0, f = 0;
    KdvGetTimecodePtr(&h, &m, &s, &f);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_S_OK));
    EXPECT_GE(FrameOf(Packed(h, m, s, f)), FrameOf(previous));
    EXPECT_GE(FrameOf(KdvGetTimecode()), FrameOf(previous));
    EXPECT_NE(KdvGetTimecodeNoWait(), 0xFFFFFFFFu);
    EXPECT_GT(KdvGetAbsoluteTrackNo(), 0u);
    EXPECT_EQ(KdvGetDvFormat2(), 260u);

    Deck(5);
    ASSERT_TRUE(WaitDeckMode(10));
    const DWORD paused = Timecode();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Timecode(), paused);
    Deck(134);
    ASSERT_TRUE(WaitDeckMode(6));
    Deck(4);
    ASSERT_TRUE(WaitDeckMode(10));
    Deck(2);
    ASSERT_TRUE(WaitDeckMode(2));
    // The device-independent alias and its code send the same command.
    Deck(0x7F87);
    ASSERT_TRUE(WaitDeckMode(7));
    Deck(138);
    ASSERT_TRUE(WaitDeckMode(10));
    Deck(135);
    ASSERT_TRUE(WaitDeckMode(7));
    Deck(130);
    ASSERT_TRUE(WaitDeckMode(2));
    EXPECT_EQ(KdvIsConnectedDV(), 1u);
}

TEST_F(KovaDeckTest, TransactionsAnswerOneAtATimeInEveryThreadAndProcess)
{
    StartDeck();
    DWORD company = 0, type = 0, unit = 9;
    BYTE response[32] = {};
    DWORD length = sizeof response;
    ASSERT_TRUE(ZELGetUnitInfo(nullptr, 0, 100, &company, 4, &type, &unit, response, &length))
        << std::hex << GetLastError();
    EXPECT_EQ(company, kCompanyId);
    EXPECT_EQ(type, kUnitTypeTape);
    EXPECT_EQ(unit, 0u);
    EXPECT_EQ(length, 8u);
    const std::vector<BYTE> answer = Quadlets({0x0C, 0xFF, 0x30, 0x07, kUnitTypeTape << 3, 0x4B, 0x4F, 0x56});
    EXPECT_EQ(0, std::memcmp(response, answer.data(), 8));
    // Too little room: nothing copied, the length needed given.
    length = 4;
    std::memset(response, 0, sizeof response);
    EXPECT_TRUE(ZELGetUnitInfo(nullptr, 0, 100, &company, 4, &type, &unit, response, &length));
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(response[0], 0);
    EXPECT_FALSE(ZELGetUnitInfo(nullptr, 0, 100, &company, 3, &type, &unit, response, &length));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_BAD_ARGUMENT));

    BYTE medium = 0, detail = 0;
    ASSERT_TRUE(ZELGetMediumInfo(nullptr, 0, 100, &medium, &detail));
    EXPECT_EQ(medium, 0x31);
    EXPECT_EQ(detail, 0x30);

    // Any command: TIME CODE of the tape at its start; an unknown opcode.
    const std::vector<BYTE> state = Quadlets({0x01, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF});
    length = sizeof response;
    ASSERT_TRUE(ZELSendGenericAVCCommand(nullptr, 0, 100, 8, 8, state.data(), &length, response))
        << std::hex << GetLastError();
    EXPECT_EQ(length, 8u);
    const std::vector<BYTE> start = Quadlets({0x0C, 0x20, 0x51, 0x71, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(0, std::memcmp(response, start.data(), 8));
    const std::vector<BYTE> unknown = Quadlets({0x01, 0x20, 0x99, 0x00});
    EXPECT_FALSE(ZELSendGenericAVCCommand(nullptr, 0, 100, 4, 4, unknown.data(), &length, response));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_AVC_NOT_IMPLEMENTED));
    EXPECT_EQ(response[3], 0x08);
    length = 4;
    EXPECT_FALSE(ZELSendGenericAVCCommand(nullptr, 0, 100, 8, 8, state.data(), &length, response));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_RESPONSE_SIZE));
    EXPECT_EQ(length, 8u);
    for (auto [frameLength, size] : {std::pair<DWORD, DWORD>{4, 0}, {4, 33}, {12, 8}, {0, 4}}) {
        length = sizeof response;
        EXPECT_FALSE(ZELSendGenericAVCCommand(nullptr, 0, 100, frameLength, size, state.data(), &length, response));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_BAD_ARGUMENT)) << frameLength << " " << size;
    }

    // Many at once, from threads of this process and from another process,
    // each gets its own answer.
    const std::string report = Folders().Path("avc");
    auto probe = kova::test::ChildProcess::Spawn(KOVACORE_PROBE, {"avc", "40", report});
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures, t] {
            for (int i = 0; i < 10; ++i) {
                if ((i + t) % 2 == 0) {
                    DWORD c = 0, y = 0, u = 9, n = 0;
                    if (!ZELGetUnitInfo(nullptr, 0, 100, &c, 4, &y, &u, nullptr, &n) || c != kCompanyId || y != 4)
                        ++failures;
                } else {
                    BYTE m = 0, d = 0;
                    if (!ZELGetMediumInfo(nullptr, 0, 100, &m, &d) || m != 0x31)
                        ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_TRUE(probe.Wait(120s));
    EXPECT_EQ(ReadText(report), "ok");

    // A caller that gives up ends its wait at once.
    EXPECT_FALSE(ZELGetMediumInfo([](DWORD_PTR) -> BOOL { return FALSE; }, 0, 100, &medium, &detail));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_ABANDONED));
}

TEST_F(KovaDeckTest, TheInputChannelFollowsItsIdsAndEndsTheOutputHold)
{
    StartDeck();
    EXPECT_EQ(KdvGetConnectedDV(), 0x201u);
    struct Case {
        DWORD input;
        BOOL result;
        DWORD after;
    };
    for (const Case& c : {Case{0x103, TRUE, 0x103}, Case{0x10102, TRUE, 0x102}, Case{0x202, TRUE, 0x202},
                          Case{0x203, FALSE, 0x202}, Case{0x201, TRUE, 0x201}}) {
        EXPECT_EQ(KdvSetInputChannel(c.input), c.result) << std::hex << c.input;
        EXPECT_EQ(KdvGetInputChannel(), c.after) << std::hex << c.input;
    }
    EXPECT_EQ(KdvIsConnectedDV2(), 1u);
    EXPECT_EQ(KdvDeckStatus2(), KdvDeckStatus());

    // The output hold after a playback goes with a change of input.
    ASSERT_TRUE(KdvBeginPlayback());
    ASSERT_TRUE(KdvEndPlayback());
    EXPECT_EQ(KdvGetActualDriverState(), 528u);
    KdvSetPlaybackFrame(1);
    EXPECT_EQ(GetLastError(), kWrongState);
    ASSERT_TRUE(KdvSetConnectedDV(0x202));
    EXPECT_EQ(KdvGetActualDriverState(), 0u);
    EXPECT_EQ(KovaShared(Status().mode).load(), -1);
}

TEST_F(KovaDeckTest, UnpluggingDuringARunDisconnectsAndPluggingBackReconnects)
{
    StartDeck();
    Deck(135);
    ASSERT_TRUE(WaitDeckMode(7));
    ASSERT_TRUE(kova::test::WaitUntil([] { return ZELIsDVStreamRunning() != 0; }, 30s));

    ASSERT_EQ(kill(service_->Pid(), SIGUSR1), 0);
    EXPECT_TRUE(kova::test::WaitUntil([] { return KdvIsConnectedDV2() == 0; }, 30s));
    EXPECT_TRUE(kova::test::WaitUntil([] { return ZELIsDVStreamRunning() == 0; }, 30s));

    ASSERT_EQ(kill(service_->Pid(), SIGUSR2), 0);
    WaitForDeck();
    // The deck answers again: it kept playing while its cable was out.
    EXPECT_TRUE(WaitDeckMode(7));
}

TEST_F(KovaDeckTest, WordsOutOfRangeInTheSharedBufferReadAsNoDevice)
{
    kova::test::BoardServiceOptions options;
    options.arguments = {"--deck", "none"};
    StartService(options);
    Open();
    ASSERT_TRUE(kova::test::WaitUntil([] { return ZELGetConnectedADVCType() == KOVA_DEVICE_NOT_FOUND; }, 60s));
    // What a careless or hostile process can leave in the buffer it maps.
    auto* info = static_cast<std::uint8_t*>(GetCordaxAddress());
    // The driver writes the byte too: a reading counts when the byte still
    // held the bad code after it.
    for (std::uint8_t mode : {24, 41, 242, 255}) {
        bool held = false;
        for (int attempt = 0; attempt < 100 && !held; ++attempt) {
            KovaShared(info[KOVA_INFO_COPY_DECK_MODE]).store(mode);
            const DWORD seen = KdvDeckStatus();
            held = KovaShared(info[KOVA_INFO_COPY_DECK_MODE]).load() == mode;
            if (held) {
                EXPECT_EQ(seen, 0u) << int{mode};
            }
        }
        EXPECT_TRUE(held) << int{mode};
    }
    for (std::uint32_t status : {3u, 0x100u, 0x103u, 0x107u, 0xFFFFFFFFu}) {
        KovaShared(Status().deviceStatus).store(status);
        EXPECT_EQ(ZELGetConnectedADVCType(), KOVA_DEVICE_NOT_FOUND) << std::hex << status;
    }
    KovaShared(Status().deviceStatus).store(0x105);
    EXPECT_EQ(ZELGetConnectedADVCType(), 0x105u) << "a model the driver knows";
    KovaShared(Status().deviceStatus).store(KOVA_DEVICE_NOT_FOUND);
    KovaShared(info[KOVA_INFO_COPY_DECK_MODE]).store(0);
}

TEST_F(KovaDeckTest, WithoutADeviceEverythingAnswersDisconnected)
{
    kova::test::BoardServiceOptions options;
    options.arguments = {"--deck", "none"};
    StartService(options);
    Open();
    // The driver has looked for a device and found none.
    ASSERT_TRUE(kova::test::WaitUntil([] { return ZELGetConnectedADVCType() == KOVA_DEVICE_NOT_FOUND; }, 60s));

    EXPECT_EQ(KdvIsConnectedDV2(), 0u);
    EXPECT_EQ(KdvIsConnectedDV(), 0u);
    EXPECT_EQ(KdvDeckStatus2(), 32766u);
    EXPECT_EQ(ZELIsDVStreamRunning(), 0u);
    EXPECT_EQ(KdvGetDvFormat2(), 4095u);

    // The input stays as it is.
    EXPECT_TRUE(KdvSetConnectedDV(0x202));
    EXPECT_EQ(KdvGetConnectedDV(), 0x201u);

    // No transaction goes out; a deck command waits in the mailbox for good,
    // so the next one finds it busy.
    DWORD company = 0, type = 0, unit = 0, length = 0;
    EXPECT_FALSE(ZELGetUnitInfo(nullptr, 0, 100, &company, 4, &type, &unit, nullptr, &length));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_NO_DEVICE));
    BYTE medium = 0, detail = 0;
    EXPECT_FALSE(ZELGetMediumInfo(nullptr, 0, 100, &medium, &detail));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_NO_DEVICE));
    ASSERT_TRUE(kova::test::WaitUntil([] { return KovaShared(Status().commandSlot.length).load() != 0; }));
    EXPECT_FALSE(KdvDeckControl(135));
    EXPECT_EQ(GetLastError(), kWrongState);

    // No time code: NoWait answers -1 and leaves its request for the driver;
    // waits end by their time-out or by the caller's giving up.
    EXPECT_EQ(KdvGetTimecodeNoWait(), 0xFFFFFFFFu);
    EXPECT_EQ(KovaShared(Status().timecodeRequest).load(), 1u);
    EXPECT_EQ(KdvGetTimecode2(nullptr, 0, 200), 0xFFFFFFFFu);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_AVC_TIMEOUT));
    short h = 0, m = 0, s = 0, f = 0;
    KdvGetTimecodePtr2(&h, &m, &s, &f, [](DWORD_PTR) -> BOOL { return FALSE; }, 0, 5000);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_ABANDONED));
    EXPECT_EQ(h, -1);
    EXPECT_EQ(f, -1);

    // A waiter that leaves does not answer another one that still waits.
    KovaSharedSection& shared = Attach().Shared();
    std::atomic<DWORD> second{0};
    std::atomic<DWORD> secondResult{0};
    std::thread other([&] {
        second = KdvGetTimecode2(nullptr, 0, 1000);
        secondResult = GetLastError();
    });
    std::atomic_ref<std::uint32_t> count(shared.timecodeWaiters);
    EXPECT_EQ(KdvGetTimecode2([](DWORD_PTR user) -> BOOL {
                  return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(user)).load() < 2;
              },
                              reinterpret_cast<DWORD_PTR>(&shared.timecodeWaiters), 5000),
              0xFFFFFFFFu);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_ABANDONED));
    other.join();
    EXPECT_EQ(secondResult.load(), static_cast<DWORD>(KOVA_E_AVC_TIMEOUT));
    EXPECT_EQ(second.load(), 0xFFFFFFFFu);
    EXPECT_EQ(count.load(), 0u);

    // While it waits for the time code, the calling thread's messages run.
    int delivered = 0;
    const HWND window = RegisterWindow("KovaDeckTest", "", [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_USER)
            ++delivered;
        return 0;
    });
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(PostMessage(window, WM_USER, 0, 0));
    EXPECT_EQ(KdvGetTimecode(), 0xFFFFFFFFu);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_AVC_TIMEOUT));
    EXPECT_EQ(delivered, 1);
    DestroyWindow(window);
}

} // namespace
