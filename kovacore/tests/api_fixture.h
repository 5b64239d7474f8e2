// What the tests of the flat exports share: a private board service, opens
// that the tear-down closes again, the deck driven and watched through the
// exports, and the service's tape read back from its file.
#pragma once

#include "kovacore_fixture.h"

#include "kovacore/kovaapi.h"

#include "kovadrv/kovabuffer.h"
#include "platform/lasterror.h"
#include "sim/tape.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

using DvFrame = std::vector<std::uint8_t>;

class KovaApiTest : public KovaCoreTest {
protected:
    void TearDown() override
    {
        for (; opens_ > 0; --opens_)
            VPClose();
        KovaCoreTest::TearDown();
    }

    void Open()
    {
        ASSERT_TRUE(VPOpen(0)) << std::hex << GetLastError();
        ++opens_;
    }
    void Close()
    {
        ASSERT_GT(opens_, 0);
        --opens_;
        EXPECT_TRUE(VPClose());
    }

    static KovaStatusBlock& Status()
    {
        return *reinterpret_cast<KovaStatusBlock*>(static_cast<BYTE*>(GetCordaxAddress())
                                                   - (KOVA_DV_INFO_BLOCK - KOVA_STATUS_BLOCK));
    }

    // The deck was found on the bus and answers.
    static void WaitForDeck()
    {
        ASSERT_TRUE(kova::test::WaitUntil([] { return KdvIsConnectedDV2() != 0; }, 60s));
    }
    // A deck command, sent again while the one before (or the driver's own
    // second sending of it) still waits in the mailbox: its result.
    static DWORD DeckResult(DWORD code)
    {
        DWORD result = 0;
        kova::test::WaitUntil(
            [&] {
                KdvDeckControl(code);
                result = GetLastError();
                return result != static_cast<DWORD>(KOVA_E_WRONG_STATE);
            },
            30s);
        return result;
    }
    static void Deck(DWORD code)
    {
        ASSERT_EQ(DeckResult(code), static_cast<DWORD>(KOVA_S_OK)) << "code " << code;
    }
    // The deck has reached the mode: its own stable report says so, not the
    // mode shown ahead from a command just sent.
    static bool WaitDeckMode(DWORD mode, std::chrono::milliseconds timeout = 30s)
    {
        auto* info = static_cast<std::uint8_t*>(GetCordaxAddress());
        return kova::test::WaitUntil(
            [&] {
                return KdvDeckStatus() == mode
                       && (KovaShared(info[KOVA_INFO_COPY_DECK_FLAGS]).load() & KOVA_DECK_FLAG_STABLE) != 0;
            },
            timeout);
    }
    // The deck plays and its frames come in.
    static void PlayDeck()
    {
        WaitForDeck();
        Deck(135);
        ASSERT_TRUE(WaitDeckMode(7));
        ASSERT_TRUE(kova::test::WaitUntil([] { return ZELIsDVStreamRunning() != 0; }, 30s));
    }

    // The service's tape, frame by frame, as its file holds it now.
    std::vector<DvFrame> ReadTape(std::size_t frameSize = KOVA_FRAME_SIZE_NTSC) const
    {
        std::vector<DvFrame> frames;
        std::FILE* f = std::fopen(service_->TapePath().c_str(), "rb");
        if (!f)
            return frames;
        for (DvFrame frame(frameSize); std::fread(frame.data(), 1, frame.size(), f) == frame.size();)
            frames.push_back(frame);
        std::fclose(f);
        return frames;
    }

    static std::optional<std::int64_t> TapeFrameNumber(const DvFrame& frame,
                                                       sim::VideoStandard standard = sim::VideoStandard::NTSC)
    {
        auto tc = sim::read_subcode_timecode(frame.data(), standard);
        if (!tc)
            return std::nullopt;
        return sim::frame_from_timecode(*tc, standard);
    }

    int opens_ = 0;
};
