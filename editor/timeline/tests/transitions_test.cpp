// The timeline's transition and fade commands, the level rubber band drawn
// with the mouse, scene and index search over a tape with known breaks,
// entries opened in a sibling and their property sheet, on a real engine.
#include "timelinewindowtest.h"

#include "koedit/binframes.h"
#include "koedit/transitiondialog.h"
#include "kova/qttestsupport.h"
#include "kova/testsupport.h"
#include "media/avithread.h"
#include "media/effectengine.h"
#include "platform/window.h"
#include "suite/clipkind.h"
#include "suite/filepropsheet.h"
#include "suite/recinfo.h"
#include "suite/siblinglink.h"

#include <QListWidget>
#include <QTimer>

#include <fstream>
#include <tuple>
#include <unistd.h>

namespace koedit {
namespace {

struct TransitionHost : RecordingHost {
    bool EncodeGeneratedFrame(int kind, const std::string& path, BYTE* frame) override
    {
        CAVIThread reader;
        return kind == kClipKindColor && EncodeColorFrame(path, frame, FrameFormat{}, reader);
    }
    bool RunTransitionDialog(const std::vector<std::string>& names, CMltAvi& engine, LONG index,
                             const std::string& current, std::string& chosen, LONG& length) override
    {
        if (realDialog)
            return TimelineHost::RunTransitionDialog(names, engine, index, current, chosen, length);
        asked = current;
        if (!answer.has_value())
            return false;
        chosen = answer->first;
        length = answer->second;
        return true;
    }
    void SetStatusText(const std::string& text) override { status.push_back(text); }
    SiblingLink* Link() override { return link.get(); }
    void ReleaseBoard() override { ++released; }
    void RestartOverlayPreview() override { ++overlayRestarts; }
    void RunPropertySheet(CFilePropertySheet& sheet) override
    {
        if (onSheet)
            onSheet(sheet);
    }
    int Steps() const { return snapshots - dropped; }

    bool realDialog = false;
    std::string asked;
    std::optional<std::pair<std::string, LONG>> answer;
    std::vector<std::string> status;
    std::unique_ptr<SiblingLink> link;
    int released = 0, overlayRestarts = 0;
    std::function<void(CFilePropertySheet&)> onSheet;
};

class TransitionCommandTest : public TimelineWindowTest {
protected:
    void SetUp() override
    {
        TimelineWindowTest::SetUp();
        StartBoard();
        window = std::make_unique<TimelineWindow>(nullptr, &h);
        window->resize(1300, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Main AV: A, B and C of 40 frames each.
    void ThreeEntries()
    {
        for (const std::string& clip : {clipA, clipB, clipC})
            ASSERT_TRUE(Seq().LoadMainEntry(clip, 0, 39, FALSE));
    }
    void At(LONG frame) { Seq().GoToFrame(frame); }
    static QImage Picture(const mediatest::Frame& frame) { return Decoded(frame, 720, 480); }

    TransitionHost h;
};

TEST_F(TransitionCommandTest, TransitionCommandTakesTheCutByTheHalf)
{
    struct Case {
        LONG position;
        LONG a; // the A entry of the new transition
    } const cases[] = {{5, 0}, {45, 0}, {70, 1}, {110, 1}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Seq().ClearTimeline());
        ThreeEntries();
        h.snapshots = h.dropped = 0;
        At(c.position);
        window->AddTransitionHere(10, nullptr);
        ASSERT_EQ(Seq().GetTransitionCount(), 1) << c.position;
        EXPECT_EQ(Seq().GetTransitionView(0)->a, c.a) << c.position;
        EXPECT_EQ(Seq().GetTransitionLength(0), 10u);
        EXPECT_EQ(h.Steps(), 1);
        // The position goes to the transition's start.
        EXPECT_EQ(Seq().GetCurrentFrame(), Seq().GetTransitionView(0)->start);
        // A second transition at the same cut is refused and leaves no step.
        At(c.position);
        window->AddTransitionHere(10, nullptr);
        EXPECT_EQ(Seq().GetTransitionCount(), 1);
        EXPECT_EQ(h.Steps(), 1);
    }
}

TEST_F(TransitionCommandTest, FromAndToHereAndTheirEdges)
{
    ThreeEntries();
    // "End here" at an entry's first frame and "Start from here" on the last
    // entry do nothing, not even an undo step.
    At(40);
    window->TransitionToHere();
    At(100);
    window->TransitionFromHere();
    EXPECT_EQ(Seq().GetTransitionCount(), 0);
    EXPECT_EQ(h.snapshots, 0);
    // From frame 30 of A: the transition begins there.
    At(30);
    window->TransitionFromHere();
    ASSERT_EQ(Seq().GetTransitionCount(), 1);
    EXPECT_EQ(Seq().GetTransitionView(0)->start, 30);
    EXPECT_EQ(Seq().GetTransitionLength(0), 10u);
    // To 5 frames into C (which now starts at 70): a 5-frame transition.
    At(75);
    window->TransitionToHere();
    ASSERT_EQ(Seq().GetTransitionCount(), 2);
    EXPECT_EQ(Seq().GetTransitionLength(1), 5u);
    EXPECT_EQ(Seq().GetCurrentFrame(), Seq().GetTransitionView(1)->start + 4);
}

TEST_F(TransitionCommandTest, FadesAreShortenedToTheEntry)
{
    ThreeEntries();
    // A fade in longer than B: B's 40 frames.
    At(50);
    window->FadeIn(150);
    ASSERT_EQ(Seq().GetMainCount(), 4u);
    EXPECT_EQ(ClipKindOfPath(Seq().GetRowEntry(kTrackMainAV, 1)->path), kClipKindColor);
    ASSERT_EQ(Seq().GetTransitionCount(), 1);
    EXPECT_EQ(Seq().GetTransitionView(0)->a, 1);
    EXPECT_EQ(Seq().GetTransitionLength(0), 40u);
    EXPECT_EQ(h.Steps(), 1);
    // Up to the position: nothing at the entry's first frame.
    ASSERT_TRUE(Seq().ClearTimeline());
    ThreeEntries();
    At(80);
    window->FadeIn(-1);
    EXPECT_EQ(Seq().GetMainCount(), 3u);
    At(90);
    window->FadeIn(-1);
    ASSERT_EQ(Seq().GetTransitionCount(), 1);
    EXPECT_EQ(Seq().GetTransitionLength(0), 10u);
    EXPECT_EQ(Seq().GetCurrentFrame(), 91);
    // Out from the position of the last entry: appended after it.
    ASSERT_TRUE(Seq().ClearTimeline());
    ThreeEntries();
    At(110);
    window->FadeOut(-1);
    ASSERT_EQ(Seq().GetMainCount(), 4u);
    EXPECT_EQ(ClipKindOfPath(Seq().GetRowEntry(kTrackMainAV, 3)->path), kClipKindColor);
    EXPECT_EQ(Seq().GetTransitionLength(0), 10u);
    EXPECT_EQ(Seq().GetCurrentFrame(), 110);
}

TEST_F(TransitionCommandTest, MenuCommandsAndSetAllClips)
{
    ThreeEntries();
    window->SetTransitionOnAllCuts(8, nullptr);
    EXPECT_EQ(Seq().GetTransitionCount(), 2);
    EXPECT_EQ(h.Steps(), 1);
    // Every cut taken: nothing to do leaves no undo step.
    window->SetTransitionOnAllCuts(8, nullptr);
    EXPECT_EQ(h.Steps(), 1);

    // Settings: the dialog's variant and length reach the engine.
    window->SetMenuTransition(1);
    h.answer = {{"Basic - Box", 12}};
    ASSERT_TRUE(window->EditTransitionSettings());
    EXPECT_EQ(Seq().GetTransitionEffectName(1), "Basic - Box");
    EXPECT_EQ(Seq().GetTransitionLength(1), 12u);
    EXPECT_EQ(h.Steps(), 2);
    h.answer.reset();
    EXPECT_FALSE(window->EditTransitionSettings());
    EXPECT_EQ(h.Steps(), 2);

    // Copy the Box transition, delete the first, paste it there.
    window->CopyMenuTransition();
    window->SetMenuTransition(0);
    window->DeleteMenuTransition();
    ASSERT_EQ(Seq().GetTransitionCount(), 1);
    At(5);
    EXPECT_TRUE(window->CanPasteTransition());
    window->PasteTransition();
    ASSERT_EQ(Seq().GetTransitionCount(), 2);
    EXPECT_EQ(Seq().GetTransitionEffectName(0), "Basic - Box");
    EXPECT_EQ(Seq().GetTransitionLength(0), 12u);
    // The menu finds a transition by the band under the point.
    window->FitScale();
    window->Refresh();
    const RowBand band = window->Geometry().EntryBand(kTrackTransitions);
    const LONG start = Seq().GetTransitionView(1)->start;
    window->SetMenuTransition(-1);
    EXPECT_TRUE(window->HitTransitionForMenu(
        QPoint(window->Geometry().FrameToX(static_cast<DWORD>(start + 2)), band.top + 4)));
    EXPECT_EQ(window->MenuTransition(), 1);
    EXPECT_FALSE(window->HitTransitionForMenu(QPoint(window->Geometry().FrameToX(20), band.top + 4)));
}

// A slide chosen in the dialog and a fade render on the board's frames as
// the plug-in renders the same sources in an engine of its own.
TEST_F(TransitionCommandTest, SlideChosenInTheDialogRendersAsThePlugInDoes)
{
    ASSERT_TRUE(Seq().LoadMainEntry(clipA, 0, 39, FALSE));
    ASSERT_TRUE(Seq().LoadMainEntry(clipB, 0, 39, FALSE));
    At(5);
    window->AddTransitionHere(20, nullptr);
    ASSERT_EQ(Seq().GetTransitionCount(), 1);
    h.realDialog = true;
    QTimer::singleShot(0, [] {
        auto* d = dynamic_cast<TransitionDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        auto* list = d->ItemAs<QListWidget>(TransitionDialog::IDC_TYPES);
        list->setCurrentItem(list->findItems("Basic - Slide", Qt::MatchExactly).front());
        kova::test::SaveScreenshot(d, KOEDIT_TEST_OUTPUT, "transitiondialog-timeline.png");
        QTest::mouseClick(d->Item(IDOK), Qt::LeftButton);
    });
    window->SetMenuTransition(0);
    ASSERT_TRUE(window->EditTransitionSettings());
    EXPECT_EQ(Seq().GetTransitionEffectName(0), "Basic - Slide");
    window->RenderMenuTransition();
    ASSERT_TRUE(Seq().GetTransitionView(0)->rendered);

    CMltAvi own;
    ASSERT_TRUE(own.LoadMainEntry(clipA, 0, 39, FALSE));
    ASSERT_TRUE(own.LoadMainEntry(clipB, 0, 39, FALSE));
    auto* record = new CEffectParam;
    record->CopyFrom(*Seq().GetTransitionView(0)->record);
    ASSERT_EQ(own.AddTransition(0, -1, 20, record), 0);
    ASSERT_TRUE(own.RenderTransition(0, TRUE));
    // The pictures (the sound follows the levels of each timeline).
    mediatest::Frame mine(kFrameSize), theirs(kFrameSize);
    for (LONG f = 20; f < 40; ++f) {
        ASSERT_TRUE(Seq().ReadTimelineFrame(f, mine.data()));
        ASSERT_TRUE(own.ReadTimelineFrame(f, theirs.data()));
        EXPECT_TRUE(Picture(mine) == Picture(theirs)) << f;
    }
    EXPECT_FALSE(Picture(mine) == Picture(source[39])) << "the slide must show something of B";
}

// The overlay preview starts again only after a render that showed frames
// on the board.
TEST_F(TransitionCommandTest, RenderRestartsThePreviewOnlyWhenItShowedFrames)
{
    ASSERT_TRUE(Seq().LoadMainEntry(clipA, 0, 39, FALSE));
    ASSERT_TRUE(Seq().LoadMainEntry(clipB, 0, 39, FALSE));
    At(5);
    window->AddTransitionHere(6, nullptr);
    window->SetMenuTransition(0);
    const struct {
        const char* what;
        std::function<void()> run;
        int restarts;
        bool rendered;
    } steps[] = {
        {"a variant no plug-in offers",
         [&] {
             ASSERT_TRUE(Seq().SetTransitionEffectName(0, "Gone"));
             window->RenderMenuTransition();
         },
         0, false},
        {"Render on the menu's transition",
         [&] {
             ASSERT_TRUE(Seq().SetTransitionEffectName(0, kDissolveName));
             window->RenderMenuTransition();
         },
         1, true},
        {"Render All with nothing left to render", [&] { window->RenderAllEffects(); }, 0, true},
        {"Render All after a change",
         [&] {
             Seq().DiscardRenderedTransition(0);
             window->RenderAllEffects();
         },
         1, true},
    };
    for (const auto& step : steps) {
        h.overlayRestarts = 0;
        step.run();
        EXPECT_EQ(h.overlayRestarts, step.restarts) << step.what;
        EXPECT_EQ(Seq().GetTransitionView(0)->rendered != FALSE, step.rendered) << step.what;
    }
}

// ---- Render All, frame for frame ----

// A fade in from a colour clip and a default transition, rendered by the
// render command, against a blend of ffmpeg's decodes of the sources: frame
// c of a transition of T frames shows its B side at (c + 1) / (T + 1).
class RenderAllTest : public TransitionCommandTest {
protected:
    static constexpr std::size_t kPictureBytes = 720 * 480 * 2;
    using Picture = std::vector<BYTE>; // packed YUYV, as ffmpeg decodes DV

    // ffmpeg's pictures of DV frames, one after the other.
    std::vector<Picture> DecodeFrames(const std::vector<mediatest::Frame>& frames)
    {
        const std::string path = Folders().Path("frames.dv");
        std::ofstream file(path, std::ios::binary);
        for (const mediatest::Frame& frame : frames)
            file.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        file.close();
        const std::string out = Folders().Path("decoded.yuv");
        EXPECT_EQ(mediatest::Run("ffmpeg", {"-v", "error", "-y", "-f", "dv", "-i", path, "-f", "rawvideo", "-pix_fmt",
                                            "yuyv422", out}),
                  0);
        const std::string bytes = kova::test::ReadFileBytes(out);
        std::vector<Picture> pictures;
        for (std::size_t at = 0; at + kPictureBytes <= bytes.size(); at += kPictureBytes)
            pictures.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(at + kPictureBytes));
        return pictures;
    }
    // The mean absolute difference of picture from a blend of a and b that
    // shows b at weight.
    static double Error(const Picture& picture, const Picture& a, const Picture& b, double weight)
    {
        double sum = 0;
        for (std::size_t i = 0; i < kPictureBytes; ++i)
            sum += std::abs(picture[i] - (a[i] * (1 - weight) + b[i] * weight));
        return sum / kPictureBytes;
    }
};

TEST_F(RenderAllTest, FadeAndTransitionMatchTheBlendOfTheirSources)
{
    ASSERT_TRUE(Seq().LoadMainEntry(clipA, 0, 39, FALSE));
    ASSERT_TRUE(Seq().LoadMainEntry(clipD, 0, 29, FALSE));
    // A black colour clip of 11 frames before A, its last 10 fading into A:
    // frame 0 black, 1-10 the fade, A from 1 to 40.
    At(5);
    window->FadeIn(10);
    // In A's second half: the cut after A, 12 frames from 29 to 40, D
    // from 29 to 58.
    At(35);
    window->AddTransitionHere(12, nullptr);
    ASSERT_EQ(Seq().GetTransitionCount(), 2);
    ASSERT_EQ(Seq().GetFrameCount(), 59);
    struct Overlap {
        LONG start, length;
    } const overlaps[] = {{1, 10}, {29, 12}};
    for (LONG t = 0; t < 2; ++t) {
        ASSERT_EQ(Seq().GetTransitionView(t)->start, overlaps[t].start);
        ASSERT_EQ(static_cast<LONG>(Seq().GetTransitionLength(t)), overlaps[t].length);
        ASSERT_EQ(Seq().GetTransitionEffectName(t), kDissolveName);
    }

    window->RenderAllEffects();
    ASSERT_TRUE(Seq().GetTransitionView(0)->rendered && Seq().GetTransitionView(1)->rendered);
    std::vector<mediatest::Frame> timeline(59, mediatest::Frame(kFrameSize));
    for (LONG f = 0; f < 59; ++f)
        ASSERT_TRUE(Seq().ReadTimelineFrame(f, timeline[static_cast<std::size_t>(f)].data())) << f;
    const std::vector<Picture> result = DecodeFrames(timeline);
    mediatest::Frame black(kFrameSize);
    ASSERT_TRUE(h.EncodeGeneratedFrame(kClipKindColor, Seq().GetRowEntry(kTrackMainAV, 0)->path, black.data()));
    const Picture colour = DecodeFrames({black}).at(0);
    // The frames the clip files hold.
    const std::vector<Picture> a = DecodeFrames({source.begin(), source.begin() + 40}),
                               d = DecodeFrames({source.begin() + 120, source.begin() + 150});
    ASSERT_EQ(result.size(), 59u);
    ASSERT_EQ(a.size(), 40u);
    ASSERT_EQ(d.size(), 30u);

    // Each timeline frame: its A side, its B side and B's weight.
    auto expected = [&](LONG f) -> std::tuple<const Picture*, const Picture*, double> {
        const auto at = [](const std::vector<Picture>& p, LONG n) { return &p[static_cast<std::size_t>(n)]; };
        if (f == 0)
            return {&colour, &colour, 0.0};
        if (f <= 10)
            return {&colour, at(a, f - 1), f / 11.0};
        if (f < 29)
            return {at(a, f - 1), at(a, f - 1), 0.0};
        if (f <= 40)
            return {at(a, f - 1), at(d, f - 29), (f - 28) / 13.0};
        return {at(d, f - 29), at(d, f - 29), 0.0};
    };
    for (LONG f = 0; f < 59; ++f) {
        const auto [from, to, weight] = expected(f);
        const Picture& picture = result[static_cast<std::size_t>(f)];
        const double error = Error(picture, *from, *to, weight);
        // Within the loss of one more DV encoding.
        EXPECT_LT(error, 1.5) << "frame " << f;
        if (from == to)
            continue;
        // The weight one step either side is visibly further off.
        const LONG steps = f <= 10 ? 11 : 13;
        for (const double other : {weight - 1.0 / steps, weight + 1.0 / steps})
            EXPECT_GT(Error(picture, *from, *to, other), error + 1.0) << "frame " << f << " at " << other;
    }
}

// The board handed over to a sibling closes the clips' files; a render
// asked for before anything else looked at the timeline opens them again
// and renders the transition from the clips' frames.
TEST_F(RenderAllTest, AfterAHandOverClosedTheClipsTheRenderReadsThemAgain)
{
    ASSERT_TRUE(Seq().LoadMainEntry(clipA, 0, 39, FALSE));
    ASSERT_TRUE(Seq().LoadMainEntry(clipD, 0, 29, FALSE));
    At(35);
    window->AddTransitionHere(12, nullptr);
    ASSERT_EQ(Seq().GetTransitionCount(), 1);
    window->RefreshChangedClipsIfOpen();

    window->RenderAllEffects();
    ASSERT_TRUE(Seq().GetTransitionView(0)->rendered);
    mediatest::Frame first(kFrameSize);
    ASSERT_TRUE(Seq().ReadRenderedTransitionFrame(first.data(), 0, Seq().GetTransitionView(0)->start));
    EXPECT_FALSE(mediatest::SameVideoBlocks(first, mediatest::Frame(kFrameSize)));
}

// ---- Level rubber band ----

class LevelBandTest : public TransitionCommandTest {
protected:
    void SetUp() override
    {
        TransitionCommandTest::SetUp();
        ASSERT_TRUE(Seq().LoadMainEntry(clipA, 0, 39, FALSE));
        window->FitScale();
        window->Refresh();
        top = window->Geometry().EntryBand(kTrackMainAV).top;
        // Every frame of the entry in view, each at an x of its own.
        ASSERT_GT(X(39), X(38));
        ASSERT_EQ(static_cast<LONG>(window->Geometry().XToFrame(X(20))), 20);
    }
    int X(LONG f) const { return window->Geometry().FrameToX(static_cast<DWORD>(f)); }
    int Y(int level) const { return TimelineGeometry::LevelY(top, level); }
    // Events sent straight to the window: presses in quick succession stay
    // presses, never double clicks.
    void Send(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers mods)
    {
        QMouseEvent e(type, QPointF(x, y), window->mapToGlobal(QPointF(x, y)), button, held, mods);
        QApplication::sendEvent(window.get(), &e);
    }
    void Press(LONG f, int level, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Send(QEvent::MouseButtonPress, X(f), Y(level), Qt::LeftButton, Qt::LeftButton, mods);
    }
    // On the line where it crosses frame f.
    void PressOnLine(LONG f, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Press(f, Seq().GetMainLevelAtFrame(f), mods);
    }
    void MoveTo(int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Send(QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton, mods);
    }
    void Release(int x, int y) { Send(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton, {}); }
    std::vector<std::pair<LONG, WORD>> Points()
    {
        std::vector<std::pair<LONG, WORD>> points;
        for (DWORD k = 0; k < Seq().GetMainLevelPointCount(0); ++k) {
            LONG f = 0;
            const WORD level = Seq().GetMainLevelPoint(0, static_cast<LONG>(k), &f);
            points.emplace_back(f, level);
        }
        return points;
    }
    int top = 0;
};

TEST_F(LevelBandTest, PressOnTheLineAddsAPointThatDragsWithinItsNeighbours)
{
    // A press on the line adds a point there and drags it at once.
    Press(10, 100);
    EXPECT_EQ(window->DragMode(), kDragLevelPoint);
    MoveTo(X(10), Y(50));
    Release(X(10), Y(50));
    EXPECT_EQ(Points(), (std::vector<std::pair<LONG, WORD>>{{10, 50}}));
    PressOnLine(20);
    Release(X(20), Y(Seq().GetMainLevelAtFrame(20)));
    ASSERT_EQ(Points().size(), 2u);
    ASSERT_EQ(Points()[1].first, 20);

    struct Case {
        const char* what;
        LONG toFrame;
        int toY;
        Qt::KeyboardModifiers mods;
        std::pair<LONG, WORD> point20;
    } const cases[] = {
        {"within its neighbours", 25, Y(150), Qt::NoModifier, {25, 150}},
        {"onto the point before it: ignored", 10, Y(20), Qt::NoModifier, {25, 150}},
        {"past the point before it: ignored", 5, Y(20), Qt::NoModifier, {25, 150}},
        {"Shift snaps to 100", 26, Y(180), Qt::ShiftModifier, {26, 100}},
        {"above the band: 200", 26, top - 10, Qt::NoModifier, {26, 200}},
    };
    for (const Case& c : cases) {
        const auto [f, level] = Points()[1];
        Press(f, level);
        ASSERT_EQ(window->DragMode(), kDragLevelPoint) << c.what;
        MoveTo(X(c.toFrame), c.toY, c.mods);
        Release(X(c.toFrame), c.toY);
        EXPECT_EQ(Points()[1], c.point20) << c.what;
        EXPECT_EQ(Points()[0], (std::pair<LONG, WORD>{10, 50})) << c.what;
    }
    // The end handle moves only up and down.
    Press(39, 100);
    MoveTo(X(30), Y(60));
    Release(X(30), Y(60));
    WORD start = 0, end = 0;
    Seq().GetMainEdgeLevels(0, &start, &end);
    EXPECT_EQ(end, 60);
    EXPECT_EQ(Points().size(), 2u);
    EXPECT_EQ(h.status.back(), "Audio Level : 60%");
}

TEST_F(LevelBandTest, ShiftDragOffsetsFromThePressAndDrawsTheMix)
{
    Press(10, 100);
    MoveTo(X(10), Y(100));
    Release(X(10), Y(100));
    const std::vector<std::int16_t> before = [&] {
        std::vector<std::int16_t> samples(2 * 4000);
        samples.resize(2 * static_cast<std::size_t>(Seq().GetTimelineAudio(30, samples.data())));
        return samples;
    }();
    ASSERT_GT(before.size(), 1000u);
    // Down by 10 pixels: -50 %, then back to the press height: as it was.
    Press(20, 100, Qt::ShiftModifier);
    EXPECT_EQ(window->DragMode(), kDragLevelOffset);
    MoveTo(X(20), Y(100) + 10, Qt::ShiftModifier);
    EXPECT_EQ(h.status.back(), "Modify Level : -50%");
    WORD start = 0, end = 0;
    Seq().GetMainEdgeLevels(0, &start, &end);
    EXPECT_EQ(start, 50);
    EXPECT_EQ(Points()[0].second, 50);
    MoveTo(X(20), Y(100), Qt::ShiftModifier);
    EXPECT_EQ(h.status.back(), "Modify Level : +0%");
    Seq().GetMainEdgeLevels(0, &start, &end);
    EXPECT_EQ(start, 100);
    MoveTo(X(20), Y(100) + 10, Qt::ShiftModifier);
    Release(X(20), Y(100) + 10);

    // The mix that goes to the deck is the recorded sound at half.
    std::vector<std::int16_t> after(2 * 4000);
    after.resize(2 * static_cast<std::size_t>(Seq().GetTimelineAudio(30, after.data())));
    ASSERT_EQ(after.size(), before.size());
    int loud = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_LE(std::abs(after[i] - before[i] / 2), 1) << i;
        loud += std::abs(before[i]) > 1000;
    }
    EXPECT_GT(loud, 100) << "the clip must carry sound for the check to mean anything";
}

// A level press or drag leaves an undo step only when it changed a level.
TEST_F(LevelBandTest, DragThatChangesNothingLeavesNoUndoStep)
{
    const auto clickAt10 = [&] {
        Press(10, 100);
        Release(X(10), Y(100));
    };
    const struct {
        const char* what;
        std::function<void()> drag;
        int steps;
    } cases[] = {
        // The same press twice: on the line, then on the point it made.
        {"a press on the line adds a point", clickAt10, 1},
        {"that point pressed and let go", clickAt10, 0},
        {"that point dragged away and back",
         [&] {
             Press(10, 100);
             MoveTo(X(10), Y(50));
             MoveTo(X(10), Y(100));
             Release(X(10), Y(100));
         },
         0},
        {"that point dragged down",
         [&] {
             Press(10, 100);
             MoveTo(X(10), Y(50));
             Release(X(10), Y(50));
         },
         1},
        {"an offset drag back to the press",
         [&] {
             const int level = Seq().GetMainLevelAtFrame(20);
             Press(20, level, Qt::ShiftModifier);
             MoveTo(X(20), Y(level) + 10, Qt::ShiftModifier);
             MoveTo(X(20), Y(level), Qt::ShiftModifier);
             Release(X(20), Y(level));
         },
         0},
    };
    for (const auto& c : cases) {
        h.snapshots = h.dropped = 0;
        c.drag();
        EXPECT_EQ(window->DragMode(), kDragNone) << c.what;
        EXPECT_EQ(h.Steps(), c.steps) << c.what;
    }
}

// ---- Scene and index search ----

// A tape of three recordings of 60 frames, each with two scenes of 30
// frames; each recording starts an hour after the last one ended and its
// time code jumps 10 seconds.
class SearchTest : public TransitionCommandTest {
protected:
    void SetUp() override
    {
        TransitionCommandTest::SetUp();
        tape = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("breaks.dv"), false, 6,
                                                         {"--recordings", "3", "--scenes", "2", "--timecode-jump", "10"}),
                                     kFrameSize);
        ASSERT_EQ(tape.size(), 180u);
        // The premise: the recordings break between 59 and 60 and 119 and 120.
        for (const std::size_t n : {59u, 119u})
            ASSERT_NE(ReadFrameRecInfo(tape[n].data(), false).date + ReadFrameRecInfo(tape[n].data(), false).time,
                      ReadFrameRecInfo(tape[n + 1].data(), false).date +
                          ReadFrameRecInfo(tape[n + 1].data(), false).time);
        const std::string clip = Folders().Path("breaks.avi");
        ASSERT_NE(mediatest::WriteClipFile(clip, tape), 0u);
        ASSERT_TRUE(Seq().LoadMainEntry(clip, 0, 179, FALSE));
    }
    std::vector<mediatest::Frame> tape;
};

TEST_F(SearchTest, ScenesAndIndexPointsForwardAndBack)
{
    struct Case {
        const char* what;
        LONG from;
        std::function<void(TimelineWindow&)> search;
        LONG to;
    } const cases[] = {
        {"next scene", 0, [](TimelineWindow& w) { w.JumpToNextScene(); }, 30},
        {"next scene after a break", 30, [](TimelineWindow& w) { w.JumpToNextScene(); }, 60},
        {"previous scene", 100, [](TimelineWindow& w) { w.JumpToPreviousScene(); }, 90},
        {"previous scene across a break", 75, [](TimelineWindow& w) { w.JumpToPreviousScene(); }, 60},
        {"next scene past the last: stays", 160, [](TimelineWindow& w) { w.JumpToNextScene(); }, 160},
        {"next index", 10, [](TimelineWindow& w) { w.JumpToIndex(1); }, 60},
        {"next index from a break", 60, [](TimelineWindow& w) { w.JumpToIndex(1); }, 120},
        {"previous index", 100, [](TimelineWindow& w) { w.JumpToIndex(0); }, 60},
        {"no index before: the first frame", 50, [](TimelineWindow& w) { w.JumpToIndex(0); }, 0},
        {"no index after: the last frame", 130, [](TimelineWindow& w) { w.JumpToIndex(1); }, 179},
        {"previous index at 0: nothing", 0, [](TimelineWindow& w) { w.JumpToIndex(0); }, 0},
    };
    for (const Case& c : cases) {
        At(c.from);
        h.status.clear();
        c.search(*window);
        EXPECT_EQ(Seq().GetCurrentFrame(), c.to) << c.what;
        EXPECT_EQ(window->SearchState(), 0);
        if (c.from != c.to) {
            EXPECT_EQ(h.status.back(), " ") << c.what;
        }
    }
    // Backspace's return to where the last play started: none yet.
    At(42);
    window->ReturnToPlayStart();
    EXPECT_EQ(Seq().GetCurrentFrame(), 42);
}

TEST_F(SearchTest, EscStopsTheSearchWhereItWas)
{
    for (const auto search : {+[](TimelineWindow& w) { w.JumpToNextScene(); }, +[](TimelineWindow& w) { w.JumpToIndex(1); }}) {
        At(5);
        QTimer::singleShot(0, [this] { window->StopCommand(); });
        search(*window);
        EXPECT_EQ(Seq().GetCurrentFrame(), 5);
        EXPECT_EQ(window->SearchState(), 0);
    }
}

// A frame the search cannot read (the clip cut short on disk behind the
// timeline) ends the search where it started, and the user is told which
// clip and why.
TEST_F(SearchTest, AFrameThatCannotBeReadEndsTheSearchWhereItWasAndSaysWhy)
{
    const std::string clip = Folders().Path("breaks.avi");
    CAVIThread reader;
    ASSERT_TRUE(reader.Open(clip, FALSE));
    ASSERT_EQ(truncate(clip.c_str(), reader.frameOffsets[45] + 4), 0);
    TakeReports();
    struct Case {
        const char* what;
        LONG from;
        std::function<void(TimelineWindow&)> search;
    } const cases[] = {
        {"next scene into the cut", 35, [](TimelineWindow& w) { w.JumpToNextScene(); }},
        {"previous scene from inside the cut", 100, [](TimelineWindow& w) { w.JumpToPreviousScene(); }},
        {"next index into the cut", 10, [](TimelineWindow& w) { w.JumpToIndex(1); }},
    };
    for (const Case& c : cases) {
        At(c.from);
        c.search(*window);
        EXPECT_EQ(Seq().GetCurrentFrame(), c.from) << c.what;
        EXPECT_EQ(window->SearchState(), 0) << c.what;
        const std::vector<EngineReport> reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_EQ(reports[0].cause.code, ERROR_HANDLE_EOF) << c.what;
        EXPECT_EQ(reports[0].cause.path, clip) << c.what;
        EXPECT_NE(reports[0].message.find(clip), std::string::npos) << reports[0].message;
    }
}

// ---- Siblings and properties ----

class SiblingTest : public TransitionCommandTest {
protected:
    void SetUp() override
    {
        TransitionCommandTest::SetUp();
        h.link = std::make_unique<SiblingLink>(
            memory, 0x500,
            [this](const std::string& program, const std::vector<std::string>& args) {
                started.push_back({program, args});
                return static_cast<pid_t>(1000 + started.size());
            },
            [](pid_t) { return false; });
        ThreeEntries();
        ASSERT_TRUE(Seq().SetMainEntryTrim(1, 5, 34, 1)); // B: source 5-34 at 40-69
    }
    struct Start {
        std::string program;
        std::vector<std::string> args;
    };
    std::vector<Start> started;
    alignas(4) BYTE block[KOVA_COMMON_MEM_SIZE] = {};
    CommonMem memory{block};
};

TEST_F(SiblingTest, OpenedOnceAndTheTrimComesBackAsOneStep)
{
    // With no entry chosen: the source frame under the position.
    At(50);
    window->OpenClipInKoVideo();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, "kovideo");
    EXPECT_EQ(started[0].args, (std::vector<std::string>{"/335", "15"}));
    // Again while it starts: no second sibling.
    window->OpenClipInKoVideo();
    EXPECT_EQ(started.size(), 1u);
    // A chosen entry opens at its in point.
    window->SelectEntry(0, 2);
    window->OpenClipInKoVideo();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].args, (std::vector<std::string>{"/335", "0"}));

    // B's sibling attaches and trims it to 10-19.
    int record = -1;
    for (int i = 0; i < kLinkRecordCount; ++i)
        if (memory.Record(i).clipIndex == 1 && memory.Record(i).state == kRecordStarting)
            record = i;
    ASSERT_GE(record, 0);
    LinkRecord r = memory.Record(record);
    r.state = 0x7000;
    r.in = 10;
    r.out = 19;
    r.changed = 1;
    memory.WriteRecord(record, r);
    const int stepsBefore = h.Steps();
    EXPECT_EQ(h.link->ApplyUpdates([this](const LinkRecord& u) { window->ApplyLinkUpdate(u); }), 1);
    DWORD in = 0, out = 0;
    ASSERT_TRUE(Seq().GetMainEntryInfo(1, nullptr, &in, &out));
    EXPECT_EQ(in, 10u);
    EXPECT_EQ(out, 19u);
    EXPECT_EQ(h.Steps(), stepsBefore + 1);
}

// The sibling trims a clip to less than its fade-out: the fade is cut to
// the clip, and the film strip runs on without a gap.
TEST_F(SiblingTest, ATrimShorterThanTheFadeOutCutsTheFadeToTheClip)
{
    // The clip alone on the timeline, or the last of three; it fades out
    // over its last 30 frames and its sibling sends in 10 and out 20.
    for (const bool alone : {true, false}) {
        ASSERT_TRUE(Seq().ClearTimeline());
        if (alone)
            ASSERT_TRUE(Seq().LoadMainEntry(clipC, 0, 39, FALSE));
        else
            ThreeEntries();
        const LONG entry = alone ? 0 : 2;
        At(Seq().GetMainEntryStart(entry) + 10);
        window->FadeOut(30);
        ASSERT_EQ(Seq().GetTransitionCount(), 1) << alone;
        ASSERT_EQ(Seq().GetTransitionLength(0), 30u) << alone;
        const LONG before = Seq().GetFrameCount();
        LinkRecord r;
        r.editor = 0x500;
        r.clipType = kClipMainAV;
        r.clipIndex = static_cast<DWORD>(entry);
        r.state = 0x7000;
        r.file = clipC;
        r.in = 10;
        r.out = 20;
        r.changed = 1;
        memory.WriteRecord(0, r);
        ASSERT_EQ(h.link->ApplyUpdates([this](const LinkRecord& u) { window->ApplyLinkUpdate(u); }), 1) << alone;
        memory.WriteRecord(0, {});
        DWORD in = 0, out = 0;
        ASSERT_TRUE(Seq().GetMainEntryInfo(entry, nullptr, &in, &out));
        EXPECT_EQ(out - in + 1, 11u) << alone;
        ASSERT_EQ(Seq().GetTransitionCount(), 1) << alone;
        const LONG fade = static_cast<LONG>(Seq().GetTransitionLength(0));
        EXPECT_LE(fade, 11) << alone;
        // The clip is 29 frames shorter and overlaps its colour clip less:
        // the film strip runs on without a gap.
        EXPECT_EQ(Seq().GetFrameCount(), before - 29 + (30 - fade)) << alone;
        for (LONG f = 0; f < Seq().GetFrameCount(); ++f)
            ASSERT_GE(Seq().FindMainEntryAt(f, FALSE, nullptr), 0) << alone << " frame " << f;
    }
}

TEST_F(SiblingTest, PropertiesOfATimelineEntry)
{
    std::map<std::string, std::string> shown;
    bool recRemoved = false;
    h.onSheet = [&](CFilePropertySheet& s) {
        using S = CFilePropertySheet;
        shown = {{"position", s.Text(S::kFilePage, S::IDC_POSITION)},
                 {"in", s.Text(S::kFilePage, S::IDC_IN)},
                 {"audio", s.Text(S::kFilePage, S::IDC_AUDIO)},
                 {"edit in", s.Text(S::kEditPage, S::IDC_IN)},
                 {"edit out", s.Text(S::kEditPage, S::IDC_OUT)},
                 {"rec position", s.Text(S::kRecPage, S::IDC_REC_POSITION)},
                 {"rec date", s.Text(S::kRecPage, S::IDC_REC_DATE)}};
        recRemoved = s.RecPageRemoved();
    };
    At(50);
    window->ShowClipProperties();
    EXPECT_EQ(shown["position"], "00:00:00:15   [ 00000015 frame ]");
    EXPECT_EQ(shown["in"], "00:00:00:05   [ 00000005 frame ]");
    EXPECT_EQ(shown["audio"], "48kHz, 16bit");
    EXPECT_EQ(shown["edit in"], "00:00:01:10   [ 00000040 frame ]");
    EXPECT_EQ(shown["edit out"], "00:00:02:09   [ 00000069 frame ]");
    // Clip B is tape frames 40-79: source frame 15 is tape frame 55.
    EXPECT_EQ(shown["rec position"], ReadFrameRecInfo(source[55].data(), false).position);
    EXPECT_EQ(shown["rec date"], "2024/01/01  月曜日");
    window->SelectEntry(0, 1);
    window->ShowClipProperties();
    EXPECT_EQ(shown["position"], "00:00:00:00   [ 00000000 frame ]");

    // An Ex Audio entry that does not cover the position has no position.
    ASSERT_TRUE(Seq().LoadExAudioEntry(0, wave, 0, 59, 100));
    window->SetExAudioMenuEntry(0, 0);
    window->ShowExAudioProperties();
    EXPECT_EQ(shown["position"], "");
    EXPECT_TRUE(recRemoved);

    // A clip that measured its samples per frame (a capture of at least 90
    // frames, with the setting on) adds the fewest and the most.
    ASSERT_TRUE(Seq().ClearTimeline());
    ASSERT_TRUE(Seq().LoadMainEntry(WriteAvi("long.avi", 0, 120), 0, 119, FALSE));
    CAVIThread* clip = Seq().GetMainEntryClip(0, nullptr, nullptr);
    ASSERT_NE(clip, nullptr);
    clip->settings.adjustPlayAudio = 1;
    clip->MeasureAudioRate();
    ASSERT_TRUE(clip->measuredAudio);
    window->SelectEntry(0, 0);
    window->ShowClipProperties();
    EXPECT_EQ(shown["audio"], "48kHz, 16bit 1600 - 1602");
}

TEST_F(SiblingTest, OpenSheetFollowsThePosition)
{
    std::vector<std::string> positions;
    h.onSheet = [&](CFilePropertySheet& s) {
        positions.push_back(s.Text(CFilePropertySheet::kRecPage, CFilePropertySheet::IDC_REC_POSITION));
        // A transport key while the sheet is open.
        window->OnPositionScroll(1, 0, false);
        positions.push_back(s.Text(CFilePropertySheet::kRecPage, CFilePropertySheet::IDC_REC_POSITION));
    };
    At(10);
    window->ShowClipProperties();
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[0], ReadFrameRecInfo(source[10].data(), false).position);
    EXPECT_EQ(positions[1], ReadFrameRecInfo(source[11].data(), false).position);
}

} // namespace
} // namespace koedit
