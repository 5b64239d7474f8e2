// KoVideo's test fixture: a private board service with a generated tape,
// KoVideo's windows built in the test's process after the start lock, the
// deck driven, screenshots kept, and clips checked against the tape.
#pragma once

#include "avitest.h"
#include "mediatest.h"

#include "kovacore/kovaapi.h"
#include "mainframe.h"
#include "media/corelink.h"
#include "media/dvglobals.h"
#include "platform/lasterror.h"
#include "platform/ownerword.h"
#include "platform/profile.h"
#include "settings.h"
#include "suite/bitmapbutton.h"
#include "videoapp.h"
#include "videodoc.h"
#include "videoview.h"

#include "kova/qttestsupport.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>

#include <filesystem>
#include <optional>

namespace kovideo::test {

using namespace std::chrono_literals;
using kova::test::PumpUntil;
using kova::test::WaitUntil;

inline const QString kOutput = KOVA_TEST_OUTPUT;

class KoVideoTest : public kova::test::KovaTest {
protected:
    void StartBoard(int seconds, const std::vector<std::string>& tapeOptions = {}, const std::string& standard = "ntsc")
    {
        std::vector<std::string> args{
            "--standard", standard, "--seconds", std::to_string(seconds),
            "--scenes",   "5",      "--out",     Folders().Path("board-tape-" + standard + ".dv")};
        args.insert(args.end(), tapeOptions.begin(), tapeOptions.end());
        ASSERT_EQ(kova::test::MakeDvTape(args), 0);
        kova::test::BoardServiceOptions options;
        options.tapeSeconds = seconds;
        options.standard = standard;
        service_.emplace(Folders(), options);
        ASSERT_TRUE(service_->Ready()) << service_->ReadLog();
        ASSERT_TRUE(VPOpen(1)) << std::hex << GetLastError();
        opened_ = true;
        memory_ = koedit::CommonMem(KdvGetCommonMem());
        ASSERT_TRUE(WaitUntil([] { return KdvIsConnectedDV2() != 0; }));
        WritePrivateProfileString("KOVA", "SkipFrame", "0", "tirvane.ini");
    }

    // Captures end at frame endFrame.
    static void EndCapturesAt(int endFrame)
    {
        WriteConfigInt("EnableCapEndFrame", 1);
        WriteConfigInt("CaptureEndFrame", endFrame);
    }

    // Each capture goes into a new numbered clip of the private folder name
    // (made here) and ends at frame endFrame; the folder's path.
    std::string CaptureNewClipsInto(const std::string& name, int endFrame)
    {
        const std::string folder = Folders().Path(name);
        std::filesystem::create_directory(folder);
        WritePrivateProfileString("Config", "OpenDir", folder.c_str(), KoVideoProfile());
        WriteConfigInt("CreateNewFileName", 1);
        EndCapturesAt(endFrame);
        return folder;
    }

    // KoVideo's windows as its start makes them, after the start lock;
    // started while another program holds the board, it waits for it.
    void OpenKoVideo(const CommandLine& line = {}, bool takesBoard = true)
    {
        BindEngineToDeviceLibrary();
        SelectDvStandard();
        InstallEngineReporter(&engineMessages_);
        ASSERT_TRUE(OwnerWordClaim(memory_.Word(koedit::KOVA_START_LOCK_FLAG)));
        app_.emplace();
        ASSERT_TRUE(app_->CreateWindows(line));
        frame_ = app_->Frame();
        view_ = frame_->View();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_));
        ASSERT_TRUE(PumpUntil([&] { return view_->FirstPaintDone(); }));
        EXPECT_FALSE(OwnerWordIsSet(memory_.Word(koedit::KOVA_START_LOCK_FLAG)));
        if (takesBoard) {
            EXPECT_EQ(GetCallbackWindowHandle(), frame_->Hwnd());
        }
    }

    void TearDown() override
    {
        app_.reset();
        InstallEngineReporter(nullptr);
        if (opened_)
            VPClose();
        service_.reset();
        KovaTest::TearDown();
    }

    static void Deck(DWORD code)
    {
        ASSERT_TRUE(WaitUntil([&] { return KdvDeckControl(code) != 0; }));
    }

    // Play, sent again while the deck has not taken it (a deck still
    // winding lets a command go by).
    void PlayTape()
    {
        auto sent = std::chrono::steady_clock::now() - 1h;
        ASSERT_TRUE(PumpUntil(
            [&] {
                if (KdvDeckStatus() == 7)
                    return ZELIsDVStreamRunning() != 0;
                if (std::chrono::steady_clock::now() - sent > 2s) {
                    KdvDeckControl(135);
                    sent = std::chrono::steady_clock::now();
                }
                return false;
            },
            60s));
    }

    // The tape from its start again, so that a slow machine never runs out
    // of tape during a capture.
    void PlayFromStart()
    {
        ASSERT_NO_FATAL_FAILURE(Deck(130)); // stop
        ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 2; }, 30s));
        ASSERT_NO_FATAL_FAILURE(Deck(132)); // rewind
        PumpUntil([] { return KdvDeckStatus() == 4; }, 3s);
        ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 2; }, 60s))
            << "deck status " << KdvDeckStatus() << ", driver state " << KdvGetDriverState() << ", suspended "
            << view_->Suspended() << ", restart pending " << view_->RestartPending() << ", preview "
            << view_->PreviewShowing();
        ASSERT_NO_FATAL_FAILURE(PlayTape());
    }

    // The NTSC frame the board received last, written to shown.dv, with the
    // device notification off so that a monitor's picture and the ring's
    // frame agree; empty when the ring has none.
    std::string HoldMonitoredFrame()
    {
        SetCallbackWindowHandle(0);
        QApplication::processEvents();
        const BYTE* frame = ZELGetMonitoredFrameAddr(ZELGetMonitoredFrame() - 1);
        if (!frame)
            return {};
        std::string bytes(reinterpret_cast<const char*>(frame), 120000);
        kova::test::WriteFileBytes(Folders().Path("shown.dv"), bytes);
        return bytes;
    }

    void Click(int command)
    {
        MyBitmapBtn* button = view_->Button(command);
        ASSERT_NE(button, nullptr) << command;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }

    // A menu bar item as a person picks it: its menu opens (which runs the
    // update step), then the item is chosen. False when no menu holds it or
    // it is greyed.
    bool PickMenuItem(int command)
    {
        for (QAction* top : frame_->menuBar()->actions()) {
            QMenu* menu = top->menu();
            QAction* item = menu ? ui::FindMenuAction(menu, command) : nullptr;
            if (!item)
                continue;
            QMetaObject::invokeMethod(menu, "aboutToShow");
            if (!item->isEnabled())
                return false;
            item->trigger();
            return true;
        }
        return false;
    }

    // A clip of the tape's first ten frames, open as the document.
    void OpenTenFrameClip(const std::string& clip)
    {
        BuildAviHeader();
        const auto tape = mediatest::ReadFrames(service_->TapePath(), 120000);
        ASSERT_NE(mediatest::WriteClipFile(clip, {tape.begin(), tape.begin() + 10}), 0u);
        ASSERT_TRUE(app_->Document()->OnOpenDocument(clip));
        TakeDialogs();
    }

    // The path dragged in from another program and dropped on the window.
    void DropOnFrame(const std::string& path)
    {
        std::unique_ptr<QMimeData> mime(ui::MimeForPaths({path}));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame_, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame_, &drop);
    }

    void Save(QWidget* widget, const QString& name)
    {
        EXPECT_TRUE(kova::test::SaveScreenshot(widget, kOutput, name)) << name.toStdString();
    }

    // Every frame of the clip is a frame of the tape, byte for byte, in the
    // tape's order; the index of the first on the tape. (A board starved
    // by a loaded machine may lose a frame between two; a few at most.)
    std::size_t ExpectTapeFrames(const std::string& path, LONG count)
    {
        const auto streams = mediatest::FfprobeStreams(path);
        EXPECT_FALSE(streams.empty());
        if (!streams.empty()) {
            EXPECT_NE(streams[0].find("nb_read_packets=" + std::to_string(count)), std::string::npos) << streams[0];
        }
        CAVIThread clip;
        EXPECT_TRUE(clip.Open(path, TRUE));
        EXPECT_EQ(clip.GetFrameCount(), count);
        const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service_->TapePath(), 120000);
        mediatest::Frame frame(120000);
        std::vector<std::size_t> at;
        for (LONG n = 0; n < clip.GetFrameCount(); ++n) {
            EXPECT_TRUE(clip.ReadRawFrame(n, frame.data()));
            const auto found = std::find(at.empty() ? tape.begin() : tape.begin() + at.back() + 1, tape.end(), frame);
            EXPECT_NE(found, tape.end()) << "frame " << n;
            if (found == tape.end())
                return 0;
            at.push_back(static_cast<std::size_t>(found - tape.begin()));
        }
        if (at.empty())
            return 0;
        EXPECT_LE(at.back() - at.front(), static_cast<std::size_t>(count) + 3);
        return at.front();
    }

    std::optional<kova::test::BoardService> service_;
    bool opened_ = false;
    koedit::CommonMem memory_{nullptr};
    MessageBoxReporter engineMessages_;
    std::optional<VideoApp> app_;
    CMainFrame* frame_ = nullptr;
    CMltVideoView* view_ = nullptr;
};

} // namespace kovideo::test
