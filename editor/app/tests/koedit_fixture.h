// The fixture of the running editor's tests: a private board service, the
// editor's windows built in the test's process, a recording port in place of
// the view's own, and clips cut from a made tape.
#pragma once

#include "editorapptest.h"
#include "idleport.h"
#include "suite/commonmem.h"
#include "koedit/editorport.h"
#include "kovacore/kovaapi.h"
#include "mainframe.h"
#include "media/corelink.h"
#include "media/dvglobals.h"
#include "mediatest.h"
#include "platform/lasterror.h"
#include "platform/ownerword.h"
#include "platform/process.h"
#include "trelmview.h"
#include "timelinetest.h"

#include "kova/qttestsupport.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A named namespace, not a file-local one: the tests of both sources must
// share one fixture class, or Google Test refuses the second source's tests.
namespace koedit_fixture {

using namespace koedit;
using namespace std::chrono_literals;
using kova::test::ChildProcess;
using kova::test::PumpUntil;
using kova::test::WaitUntil;

inline const QString kOutput = KOEDIT_TEST_OUTPUT;

inline void Save(QWidget* widget, const QString& name)
{
    EXPECT_TRUE(kova::test::SaveScreenshot(widget, kOutput, name)) << name.toStdString();
}

// The windows the view reaches, as a record of what they were asked.
class RecordingPort : public IdlePort {
public:
    std::vector<std::string> calls;
    bool playing = false, output = false, busy = false, waiting = false, saveAnswer = true, openAnswer = true;
    bool consumeKeys = false;

    bool TimelinePlaying() const override { return playing; }
    bool OutputActive() const override { return output; }
    bool Busy() const override { return busy; }
    bool WaitingForJobStop() const override { return waiting; }
    void StopPlayback() override { Note("stop"); }
    void LineStep(bool right) override { Note(right ? "line right" : "line left"); }
    void StartScrub() override { Note("scrub"); }
    bool KeyDown(int qtKey, bool shift, bool) override
    {
        Note("key " + std::to_string(qtKey) + (shift ? " shift" : ""));
        return consumeKeys;
    }
    void AddClipToMainTrack(const std::string& path, LONG in, LONG out) override { Note("main", path, in, out); }
    void ApplyLinkUpdate(const LinkRecord& r) override
    {
        Note("link " + std::to_string(r.clipType) + " " + std::to_string(r.clipIndex), r.file, r.in, r.out);
    }
    void AddClipToBin(const std::string& path, LONG in, LONG out) override { Note("bin", path, in, out); }
    bool OpenProject(const std::string& path) override
    {
        Note("project " + path);
        return openAnswer;
    }
    bool SaveModified() override
    {
        Note("save?");
        return saveAnswer;
    }
    void DeckJog(int direction) override { Note("jog " + std::to_string(direction)); }
    void DeckPlayPause() override { Note("deck play/pause"); }

    bool Has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

private:
    void Note(const std::string& call) { calls.push_back(call); }
    void Note(const std::string& what, const std::string& path, LONG in, LONG out)
    {
        Note(what + " " + path + " " + std::to_string(in) + " " + std::to_string(out));
    }
};

class KoEditTest : public EditorAppTest {
protected:
    void StartBoard(const std::string& standard, const std::vector<std::string>& tapeOptions = {})
    {
        kova::test::BoardServiceOptions options;
        options.standard = standard;
        options.tapeSeconds = 3;
        options.tapeOptions = tapeOptions;
        ASSERT_NO_FATAL_FAILURE(EditorAppTest::StartBoard(options));
    }

    // The editor's windows as its start makes them, after the lock; the
    // recording port in place of the view's own unless ownPort.
    void OpenEditor(const std::string& pendingPath = "", bool ownPort = false)
    {
        port_ = RecordingPort();
        ASSERT_NO_FATAL_FAILURE(EditorAppTest::OpenEditor(ownPort ? nullptr : &port_, pendingPath));
        EXPECT_FALSE(OwnerWordIsSet(memory_.Word(KOVA_START_LOCK_FLAG)));
    }

    // count clips of frames frames each written, the board on NTSC and the
    // editor with its own port: where the tests on a real timeline start.
    void OpenEditorWithClips(int count, int frames, std::vector<std::string>& clips);

    std::vector<std::string> ProbeLog()
    {
        std::vector<std::string> lines;
        std::ifstream in(Folders().Path("probe.log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    RecordingPort port_;
};

// Clips cut from a made tape, written by the engine on its own before the
// editor binds it to the board: count clips of frames frames each.
inline std::vector<std::string> WriteClips(kova::test::PrivateFolders& folders, int count, int frames)
{
    mediatest::ResetEngine();
    const auto tape =
        mediatest::ReadFrames(mediatest::MakeTape(folders.Path("clips.dv"), false, 1 + count * frames / 30), 120000);
    std::vector<std::string> paths;
    for (int c = 0; c < count && static_cast<int>(tape.size()) >= (c + 1) * frames; ++c) {
        paths.push_back(folders.Path("clip" + std::to_string(c) + ".avi"));
        if (mediatest::WriteClipFile(paths.back(), {tape.begin() + c * frames, tape.begin() + (c + 1) * frames}) == 0)
            paths.pop_back();
    }
    return paths;
}

inline void KoEditTest::OpenEditorWithClips(int count, int frames, std::vector<std::string>& clips)
{
    clips = WriteClips(Folders(), count, frames);
    ASSERT_EQ(clips.size(), static_cast<std::size_t>(count));
    ASSERT_NO_FATAL_FAILURE(StartBoard("ntsc"));
    ASSERT_NO_FATAL_FAILURE(OpenEditor("", true));
}

// Answers the next modal dialog of type D once it shows: change runs on it,
// then it closes with button.
template <typename D>
void AnswerNextDialog(int button, std::function<void(D&)> change = {})
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, button, change] {
        auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        if (change)
            change(*dialog);
        dialog->done(button);
    });
    poll->start(20);
}

} // namespace koedit_fixture

using namespace koedit_fixture;
