// The three export commands over a timeline of three clips with a
// dissolve, a title and Ex Audio: each writes a file that ffprobe reads
// with the timeline's size, rate and frame count, its audio at the chosen
// rate, and a middle frame close to the timeline's own.
#include "koedit/exportcommands.h"
#include "koedit/exportstate.h"

#include "avitest.h"
#include "mediatest.h"
#include "media/dvglobals.h"
#include "media/effectengine.h"
#include "media/mltavi.h"
#include "platform/dialogscript.h"
#include "platform/process.h"
#include "probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <unistd.h>

namespace {

using namespace koedit;

// An NTSC, 4:3 host that answers with fixed values and counts the calls made to it, so a test can
// see what an export did to the editor. The tests set its engine, project and folder.
class FakeHost : public ExportHost {
public:
    CMltAvi* Engine() override { return engine; }
    bool Pal() const override { return false; }
    bool Wide() const override { return false; }
    std::string ProjectPath() const override { return project; }
    std::string CurrentFolder() const override { return folder; }
    HWND MainWindow() const override { return 0; }
    DWORD OverScanWidth() const override { return 672; }
    DWORD OverScanHeight() const override { return 452; }
    void StopPlayback() override { ++stops; }
    void RedisplayCurrentFrame() override { ++redisplays; }
    void ShowFrame(const BYTE*) override { ++shown; }
    void SetCaptureBusy(bool on) override
    {
        busy = on;
        // Remembers that the flag was once on. With the current value a test can tell a flag
        // raised and lowered again from one that was not touched.
        busyEver |= on;
    }
    void SetStartLock(bool on) override
    {
        lock = on;
        lockEver |= on;
    }
    HWND CallbackWindow() const override { return callback; }
    void SetCallbackWindow(HWND window) override { callback = window; }

    CMltAvi* engine = nullptr;
    std::string project;
    std::string folder;
    int stops = 0, redisplays = 0, shown = 0;
    bool busy = false, busyEver = false, lock = false, lockEver = false;
    // An arbitrary starting value; tests expect to find 77 again after an export, which shows that
    // a replaced callback window was put back.
    HWND callback = 77;
};

// Builds a fresh timeline for each test and keeps a decoded picture of its middle frame, against
// which ExpectFile measures the exported files.
class ExportCommandsTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        SetOutputAudioMode(48000);
        frames =
            mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("tape.dv"), false, 3, {"--scenes", "3"}), 120000);
        ASSERT_EQ(frames.size(), 90u);
        // Cuts the 90 tape frames into three clips of 30: clip 1 takes frames 30 to 59. The in and
        // out points given to the timeline are inclusive, so 0 to 29 is the whole clip.
        for (int c = 0; c < 3; ++c) {
            clips[c] = Folders().Path("clip" + std::to_string(c) + ".avi");
            ASSERT_NE(mediatest::WriteClipFile(clips[c], {frames.begin() + 30 * c, frames.begin() + 30 * c + 30}), 0u);
            ASSERT_TRUE(timeline.LoadMainEntry(clips[c], 0, 29, FALSE));
        }
        auto* dissolve = new CEffectParam;
        dissolve->Set(kDissolveName, FALSE, 10, 720, 480, 24, 14, 672, 452);
        ASSERT_EQ(timeline.AddTransition(0, -1, 10, dissolve), 0);
        ASSERT_TRUE(timeline.RenderTransition(0, TRUE));
        ASSERT_EQ(timeline.AddTitle(50, 0, "", {}, 5, 0, "", {}, std::make_unique<CTitleObj>()), 0);
        WriteTone(Folders().Path("tone.wav"), 48000);
        ASSERT_TRUE(timeline.LoadExAudioEntry(0, Folders().Path("tone.wav"), 0, 59, 10));
        host.engine = &timeline;
        host.project = Folders().Path("project.dvc");
        host.folder = Folders().Base();
        // Read after the dissolve, title and extra audio are in place, and used by the tests
        // instead of a fixed count, since it is the edited timeline that gets exported.
        frameCount = timeline.GetFrameCount();
        ASSERT_GT(frameCount, 60);
        // The timeline's own middle frame, decoded as the converters get it.
        ExportState state(timeline, false, 48000);
        const BYTE* picture = state.Picture(static_cast<DWORD>(frameCount / 2));
        ASSERT_NE(picture, nullptr);
        // Copied, because the picture belongs to the state, which is destroyed when SetUp returns.
        // A row is 720 pixels of 2 bytes, so the copy holds 1440 * 480 = 691200 bytes.
        middle.assign(picture, picture + 1440 * 480);
    }

    // A 1 kHz tone, 16-bit stereo at 48 kHz.
    static void WriteTone(const std::string& path, DWORD samples)
    {
        std::ofstream out(path, std::ios::binary);
        // WAVE fields are little-endian, so the low byte goes first: 48000, which is 0xBB80, is
        // written as 80 BB 00 00.
        auto put = [&](DWORD v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                out.put(static_cast<char>(v >> (8 * i)));
        };
        out.write("RIFF", 4);
        // The RIFF size counts everything after this field: 36 bytes of headers and 4 bytes per
        // stereo sample. For 48000 samples that is 192036.
        put(samples * 4 + 36, 4);
        out.write("WAVEfmt ", 8);
        put(16, 4);
        put(1, 2);
        put(2, 2);
        put(48000, 4);
        put(192000, 4);
        put(4, 2);
        put(16, 2);
        out.write("data", 4);
        put(samples * 4, 4);
        for (DWORD i = 0; i < samples; ++i) {
            // One period takes 48 samples. The same value goes to the left and right channels,
            // with a peak of 12000 and so an RMS near 8485.
            const auto v = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 1000 * i / 48000.0));
            put(static_cast<WORD>(v), 2);
            put(static_cast<WORD>(v), 2);
        }
    }

    // What every export must show in its file.
    void ExpectFile(const std::string& path, const char* videoCodec, int width, int height, const char* rate,
                    const char* audioCodec, int sampleRate, double minPsnr)
    {
        const probe::File file = probe::Probe(path);
        ASSERT_TRUE(file.ok) << path;
        const probe::Stream* video = file.First("video");
        const probe::Stream* audio = file.First("audio");
        // Both pointers are used below, so a missing stream has to end the helper here. A failed
        // ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(video && audio) << path;
        EXPECT_EQ(video->codec, videoCodec);
        EXPECT_EQ(video->width, width);
        EXPECT_EQ(video->height, height);
        EXPECT_EQ(video->frames, frameCount);
        EXPECT_EQ(video->rate, rate);
        EXPECT_EQ(audio->codec, audioCodec);
        EXPECT_EQ(audio->sampleRate, sampleRate);
        // Length is measured in NTSC time whatever rate the file states. For 80 frames that is
        // 2.669 seconds against 2.667 at 30/1, well inside the tolerance.
        EXPECT_NEAR(file.duration, frameCount * 1001.0 / 30000, 0.1);
        // The tone of Ex Audio is heard.
        const std::vector<std::int16_t> sound = probe::DecodeAudio(path);
        double energy = 0;
        for (std::int16_t s : sound)
            energy += double(s) * s;
        // The RMS over the whole file, silent stretches included, so the limit lies far below the
        // tone's own level. The divisor is at least 1, which makes a file without sound give 0 and
        // fail instead of dividing by zero.
        EXPECT_GT(std::sqrt(energy / std::max<std::size_t>(sound.size(), 1)), 1000.0) << path;
        std::vector<std::uint8_t> expected = middle;
        if (width != 720) {
            // Compared at the file's own size: ffmpeg scales the timeline's picture.
            const std::string raw = Folders().Path("middle.yuv");
            // The temporary stream closes at the end of this statement, so the picture is
            // completely on disk before ffmpeg reads it.
            std::ofstream(raw, std::ios::binary)
                .write(reinterpret_cast<const char*>(middle.data()), static_cast<std::streamsize>(middle.size()));
            std::string out;
            const std::string size = std::to_string(width) + "x" + std::to_string(height);
            ASSERT_EQ(mediatest::Run("ffmpeg", {"-v", "error", "-f", "rawvideo", "-pix_fmt", "yuyv422", "-s", "720x480",
                                                "-i", raw, "-s", size, "-pix_fmt", "yuyv422", "-f", "rawvideo", "-y",
                                                Folders().Path("scaled.yuv")}),
                      0);
            const std::string bytes = kova::test::ReadFileBytes(Folders().Path("scaled.yuv"));
            expected.assign(bytes.begin(), bytes.end());
        }
        // Takes the same frame index as the reference picture from SetUp, so a file shifted by
        // some frames would be compared with the wrong picture. A higher PSNR means a closer
        // match; callers ask for 50 where video is stored raw and for less after lossy coding.
        const double psnr = probe::LumaPsnr(probe::DecodeFrame(path, frameCount / 2, width, height), expected);
        EXPECT_GT(psnr, minPsnr) << path;
    }

    std::vector<mediatest::Frame> frames;
    std::string clips[3];
    CMltAvi timeline;
    FakeHost host;
    long frameCount = 0;
    std::vector<std::uint8_t> middle;
};

// Follows one export to its end: the file, the state the host is left in, and the opening of the
// result afterwards.
TEST_F(ExportCommandsTest, QuickTimeWritesTheTimelineAsAMovie)
{
    const std::time_t started = std::time(nullptr);
    const ExportResult result = ExportWithPlugin(host, "expmoov.dll");
    ASSERT_EQ(result.outcome, ExportOutcome::Written);
    EXPECT_EQ(result.file, Folders().Path("project.mov"));
    EXPECT_TRUE(TakeDialogLog().empty());
    EXPECT_FALSE(host.busy);
    EXPECT_TRUE(host.busyEver);
    EXPECT_EQ(host.callback, 77u);
    // The working file must be gone once the movie has its final name.
    EXPECT_NE(access(Folders().Path("project.mov.part").c_str(), F_OK), 0);
    EXPECT_EQ(host.shown, frameCount);
    // Component video, stored whole: the middle frame is the timeline's.
    ExpectFile(result.file, "rawvideo", 720, 480, "2997/100", "pcm_s16le", 48000, 50);
    setenv("KOVA_SHELL_OPEN", "0", 1);
    // Of these three calls the first alone may open the movie. The second names another plug-in
    // and the third carries a failed outcome, so a single request is expected in the log.
    EXPECT_TRUE(OpenExportedFile(result, "expmoov.dll", started));
    EXPECT_FALSE(OpenExportedFile(result, "expmvx.dll", started));
    EXPECT_FALSE(OpenExportedFile({ExportOutcome::Failed, result.file}, "expmoov.dll", started));
    EXPECT_EQ(TakeShellOpenRequests(), std::vector<std::string>{result.file});
    unsetenv("KOVA_SHELL_OPEN");
}

TEST_F(ExportCommandsTest, AsfWritesTheTimelineWithItsTitle)
{
    const ExportResult result = ExportWithPlugin(host, "expwma.dll");
    ASSERT_EQ(result.outcome, ExportOutcome::Written);
    EXPECT_EQ(result.file, Folders().Path("project.asf"));
    // This format states 30/1 where the timeline runs at 30000/1001, yet the frame count must
    // still match, so frames are neither dropped nor repeated.
    ExpectFile(result.file, "wmv1", 720, 480, "30/1", "wmav2", 44100, 25);
    // The title is the project's file name without its folder and extension.
    EXPECT_EQ(probe::Probe(result.file).tags["title"], "project");
}

// The presence flags decide the path taken. With the encoder the output is named after the
// project; with mpgout the name comes from a file dialog, whose answer has to be scripted before
// the call.
TEST_F(ExportCommandsTest, MpegThroughTheEncoderAndThroughMpgout)
{
    ExportPresence encoder;
    encoder.mpegEncoder = true;
    ExportResult result = ExportMpeg(host, encoder);
    ASSERT_EQ(result.outcome, ExportOutcome::Written);
    EXPECT_EQ(result.file, Folders().Path("project.mpg"));
    // Each frame the encoder took was shown on the board.
    EXPECT_EQ(host.shown, frameCount);
    // The counter runs on across exports, so it is cleared before the second one is checked.
    host.shown = 0;
    ExpectFile(result.file, "mpeg2video", 720, 480, "30000/1001", "mp2", 48000, 28);

    ExportPresence converter;
    converter.mpegConverter = true;
    const std::string path = Folders().Path("mpgout.mpg");
    ScriptDialogs({DialogAnswer{IDOK, {path}}});
    result = ExportMpeg(host, converter);
    ASSERT_EQ(result.outcome, ExportOutcome::Written);
    EXPECT_TRUE(host.lockEver);
    EXPECT_FALSE(host.lock);
    EXPECT_EQ(host.shown, frameCount);
    // The one file here with a smaller picture, so ExpectFile first scales the reference to
    // 352x240. Scaling and MPEG-1 coding both cost likeness, hence the lowest PSNR limit.
    ExpectFile(path, "mpeg1video", 352, 240, "30000/1001", "mp2", 44100, 22);
}

TEST_F(ExportCommandsTest, AFailedExportShowsItAndLeavesNoFile)
{
    struct Case {
        const char* library;
        std::string project;
        std::string file;
        const char* message;
    };
    // An unwritable folder, then a full disk under the movie's working name.
    const std::string full = Folders().Path("full.mov.part");
    // On Linux a write to /dev/full fails with "no space left", so the link fills the disk for
    // this one file without touching the real one.
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    for (const Case& c :
         {Case{"expmoov.dll", Folders().Path("gone/p.dvc"), Folders().Path("gone/p.mov"), "Conversion failed. (468, "},
          Case{"expmoov.dll", Folders().Path("full.dvc"), Folders().Path("full.mov"), "Disk is full."},
          Case{"expwma.dll", Folders().Path("gone/p.dvc"), Folders().Path("gone/p.asf"), "The streaming file"}}) {
        host.project = c.project;
        const ExportResult result = ExportWithPlugin(host, c.library);
        EXPECT_EQ(result.outcome, ExportOutcome::Failed) << c.library;
        const auto log = TakeDialogLog();
        // The plug-in's own message, and no second one of the editor's.
        ASSERT_EQ(log.size(), 1u) << c.library;
        // Matches the beginning of the text only, since what follows, such as the rest of the
        // bracketed numbers, is not fixed here.
        EXPECT_EQ(log.front().text.rfind(c.message, 0), 0u) << log.front().text;
        EXPECT_NE(access(c.file.c_str(), F_OK), 0) << c.file;
        // access follows links, and /dev/full exists, so in the full-disk case this holds only if
        // the export removed the link itself.
        EXPECT_NE(access((c.file + ".part").c_str(), F_OK), 0) << c.file;
    }
}

// A source clip cut short behind the open timeline: every export path stops
// at the first frame it cannot render and is a failure, never a movie of
// what could be read; the user is told the clip and the read's cause as the
// copy of the timeline tells them, in place of the file's failure.
TEST_F(ExportCommandsTest, AnExportOverASourceCutShortNamesTheClipAndWhy)
{
    // The last clip is cut, so the clips before it can still be read and the failure comes in the
    // course of the export.
    ASSERT_EQ(truncate(clips[2].c_str(), 4096), 0);
    ExportPresence encoder;
    encoder.mpegEncoder = true;
    ExportPresence converter;
    converter.mpegConverter = true;
    const std::string mpgout = Folders().Path("mpgout.mpg");
    // Each case wraps its export in a function, so the mpgout dialog answer is scripted right
    // before the export that uses it and not while the table is built.
    struct Case {
        const char* what;
        std::function<ExportResult()> run;
        std::string file;
    } const cases[] = {
        {"QuickTime", [&] { return ExportWithPlugin(host, "expmoov.dll"); }, Folders().Path("project.mov")},
        {"ASF", [&] { return ExportWithPlugin(host, "expwma.dll"); }, Folders().Path("project.asf")},
        {"MPEG encoder", [&] { return ExportMpeg(host, encoder); }, Folders().Path("project.mpg")},
        {"mpgout",
         [&] {
             ScriptDialogs({DialogAnswer{IDOK, {mpgout}}});
             return ExportMpeg(host, converter);
         },
         mpgout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.shown = 0;
        EXPECT_EQ(c.run().outcome, ExportOutcome::Failed);
        // Fewer frames shown than the timeline has proves that the run stopped at the failure and
        // did not go through to the end.
        EXPECT_LT(host.shown, frameCount);
        const auto reports = TakeReports();
        // The entries are indexed below, so the count has to be certain first. Exactly one also
        // means the same failure is not reported again when a converter asks for more frames.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message, std::string(kTextUnusableAvi) + "\n\n" + clips[2]);
        EXPECT_EQ(reports[0].cause.code, ERROR_HANDLE_EOF);
        EXPECT_EQ(reports[0].cause.path, clips[2]);
        // The general failure text must not appear beside the report that names the clip.
        for (const DialogRecord& shown : TakeDialogLog())
            EXPECT_NE(shown.text, kExportFailed);
        EXPECT_NE(access(c.file.c_str(), F_OK), 0) << c.file;
    }
}

// The host's calling order, whatever the plug-in answers.
TEST_F(ExportCommandsTest, PluginProceduresAreCalledInTheirOrder)
{
    // Each case pairs a setting for the fake plug-in with the calls it should log and the outcome.
    // Once open succeeds, close comes last in every case. After prepare has been called, finish,
    // name and second still follow even when prepare or export answers 0. A refusal in open, setup
    // or prepare counts as cancelled, one in export as failed.
    struct Case {
        const char* setting;
        const char* calls;
        ExportOutcome outcome;
    };
    const std::string log = Folders().Path("calls.log");
    setenv("KOVA_FAKE_EXPORT_LOG", log.c_str(), 1);
    for (const Case& c :
         {Case{"", "open setup prepare export finish name second close", ExportOutcome::Written},
          Case{"open=0", "open", ExportOutcome::Cancelled},
          Case{"setup=0", "open setup close", ExportOutcome::Cancelled},
          Case{"prepare=0", "open setup prepare finish name second close", ExportOutcome::Cancelled},
          Case{"export=0", "open setup prepare export finish name second close", ExportOutcome::Failed},
          Case{"name=", "open setup prepare export finish name second close", ExportOutcome::Written}}) {
        setenv("KOVA_FAKE_EXPORT", c.setting, 1);
        // Removes the calls of the previous case, so the log read below belongs to this one alone.
        std::remove(log.c_str());
        const std::time_t started = std::time(nullptr);
        const ExportResult result = ExportWithPlugin(host, "fakeexport.dll");
        std::string calls = kova::test::ReadFileBytes(log);
        // The log has one call per line. Turning line ends into spaces leaves one at the end,
        // which is why the expected text gets a trailing space.
        std::replace(calls.begin(), calls.end(), '\n', ' ');
        EXPECT_EQ(calls, std::string(c.calls) + " ") << c.setting;
        EXPECT_EQ(result.outcome, c.outcome) << c.setting;
        // A failed export or an empty name opens nothing.
        setenv("KOVA_SHELL_OPEN", "0", 1);
        OpenExportedFile(result, "fakeexport.dll", started);
        EXPECT_TRUE(TakeShellOpenRequests().empty()) << c.setting; // the plug-in wrote no file
        unsetenv("KOVA_SHELL_OPEN");
        EXPECT_EQ(host.callback, 77u);
        EXPECT_FALSE(host.busy);
        // Empties the dialog log. Otherwise a message from one of these cases would be counted
        // with the single load error expected at the end.
        TakeDialogLog();
    }
    unsetenv("KOVA_FAKE_EXPORT");
    // A table with a null procedure is refused before any call.
    std::remove(log.c_str());
    EXPECT_EQ(ExportWithPlugin(host, "fakeexportnull.dll").outcome, ExportOutcome::NotLoaded);
    // The log was removed just before, so empty contents show that no procedure of the refused
    // plug-in ran.
    EXPECT_EQ(kova::test::ReadFileBytes(log), "");
    const auto shown = TakeDialogLog();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, kPluginLoadError);
    unsetenv("KOVA_FAKE_EXPORT_LOG");
}

// Varies one condition at a time against a menu with everything enabled. 29 NTSC frames fall short
// of a second while 25 PAL frames fill one, and mpgout alone offers MPEG for NTSC but not for PAL.
TEST(ExportMenu, EntriesNeedTheirConverterClipsASecondAndAnIdleDriver)
{
    ExportPresence all{true, true, true, true};
    ExportPresence mpgoutOnly{true, false, false, false};
    const ExportConditions ntsc{false, true, 30, true, false};
    const ExportConditions pal{true, true, 25, true, false};
    struct Case {
        ExportPresence presence;
        ExportConditions conditions;
        bool mpeg, asf, quickTime;
    };
    ExportConditions shortTimeline = ntsc;
    shortTimeline.frameCount = 29;
    ExportConditions busy = ntsc;
    busy.driverIdle = false;
    ExportConditions titling = pal;
    titling.titleEditorOpen = true;
    for (const Case& c : {Case{all, ntsc, true, true, true}, Case{all, pal, true, true, true},
                          Case{mpgoutOnly, ntsc, true, false, false}, Case{mpgoutOnly, pal, false, false, false},
                          Case{all, shortTimeline, false, false, false}, Case{all, busy, false, false, false},
                          Case{all, titling, false, false, false}}) {
        const ExportMenu menu = ExportMenuState(c.presence, c.conditions);
        EXPECT_EQ(menu.mpeg, c.mpeg);
        EXPECT_EQ(menu.asf, c.asf);
        EXPECT_EQ(menu.quickTime, c.quickTime);
    }
    // Beside the program the build places every converter.
    const ExportPresence found = ExportPresence::Find();
    EXPECT_TRUE(found.mpegConverter && found.mpegEncoder && found.asf && found.quickTime);
}

// Checks the counts ReadAudio returns, not the sample values. SetUp guarantees more than 60
// frames, and 61 already give 97697 samples, so the first request of 60000 stays inside the limit.
TEST_F(ExportCommandsTest, AudioReadsAreBoundedAndEndInSilence)
{
    ExportState state(timeline, false, 48000);
    const DWORD limit = state.AudioLimit();
    EXPECT_EQ(limit, ExportState::SamplesFor(static_cast<DWORD>(frameCount), 48000, false));
    // A request larger than the ring is served whole, without overrunning it.
    std::vector<std::int16_t> samples(2 * (limit + 100));
    EXPECT_EQ(state.ReadAudio(0, 60000, samples.data()), 60000u);
    // The last request is shortened to what remains; past the end, nothing.
    EXPECT_EQ(state.ReadAudio(60000, limit, samples.data()), limit - 60000);
    // A position equal to the limit is already past the end, since samples are numbered from 0.
    EXPECT_EQ(state.ReadAudio(limit, 10, samples.data()), 0u);
}

} // namespace
