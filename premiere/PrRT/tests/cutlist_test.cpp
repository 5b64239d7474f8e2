// The realtime cut list as the editor drives it through the module's entry:
// timelines and single files opened, segments placed, inserted, removed and
// shifted, and the frames its segments give: the clips' frames as ffmpeg
// decodes them, and the placeholders where a clip cannot play.
#include "prrt_fixture.h"

#include "convertjob.h"
#include "fileclip.h"
#include "geometry.h"
#include "moduleinstance.h"
#include "placeholder.h"

#include "kova/scopedvariable.h"

namespace {

using namespace prrttest;

// A segment as the tests look at it: its range (last -1: the open end), what
// its root shows (C a DV clip, B black, E error, R not yet rendered) and the
// clip's in-point.
struct Seg {
    // Both ends are inclusive: a clip of 40 frames placed at 0 reads [0,39].
    LONG first;
    LONG last;
    char kind;
    // Stays 0 for anything but a clip, in Layout's output as well, so expected rows for black and
    // placeholders can leave it out.
    LONG in = 0;
    bool operator==(const Seg&) const = default;
};

// Lets a failed layout comparison print readable segments instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Seg& s)
{
    return os << "[" << s.first << "," << s.last << " " << s.kind << " in " << s.in << "]";
}

// A root is either a layer stack, whose child is what plays, or the shown object itself. One level
// is unwrapped, so callers must not assume the result is the root.
const RtObject* Shown(const RtSegment& segment)
{
    const RtObject* root = segment.root.get();
    if (root->GetType() == kRtLayerStack)
        return static_cast<const RtLayerStack*>(root)->Child();
    return root;
}

std::vector<Seg> Layout(const RtCutList& list)
{
    std::vector<Seg> out;
    for (const auto& s : list.Segments()) {
        const RtObject* shown = Shown(*s);
        // The object's type number indexes the string: 1 gives C, 2 B, 8 E and 9 R. Renumbering
        // the types silently changes these letters, and a type above 9 has no letter here.
        const char kind = "?CB?????ER"[shown->GetType()];
        // The cast holds only for kind C; other objects have no in-point to ask for.
        const LONG in = kind == 'C' ? static_cast<const RtFileClip*>(shown)->InPoint() : 0;
        // The list's open end is turned into -1 so that expected layouts need not know the value
        // the list uses for it.
        out.push_back({s->start, s->end == s->OpenEnd() ? -1 : s->end, kind, in});
    }
    return out;
}

class CutListTest : public ModuleTest {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        ASSERT_EQ(host->StartUp(), kPlayDone);
        clip = WriteClip("clip.avi", 40);
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT leaves its list open. It is closed here, before the
        // shutdown, because the block count below must come out at zero. A test that closes the
        // list itself has to reset the pointer, or it would be closed twice.
        if (object)
            host->Close(object);
        host->ShutDown();
        EXPECT_EQ(host->LiveBlocks(), 0);
        ModuleTest::TearDown();
    }
    // The handle the host gets is taken to be the address of the RtCutList itself, so this is
    // valid only between a successful open and the close.
    RtCutList& List() { return *static_cast<RtCutList*>(object); }
    void Place(LONG first, LONG last, LONG in = 0)
    {
        // A failed ASSERT leaves only this helper; the calling test carries on with the list as it
        // is.
        ASSERT_EQ(host->Place(object, *host->ClipSegment(first, last, clip, in)), kPlayDone);
    }
    void PlaceBlack(LONG first, LONG last) { ASSERT_EQ(host->Place(object, *host->BlackSegment(first, last)), 0); }

    // What the segment at frame n shows.
    Frame Render(LONG n)
    {
        Frame picture(List().Module().Geometry().pictureSize);
        RtSegment* segment = List().FindSegment(n);
        // A missing segment is recorded as a failure, and the untouched picture is returned
        // instead of following a null pointer.
        EXPECT_TRUE(segment);
        if (segment)
            segment->root->RenderFrame(n, picture.data(), nullptr);
        return picture;
    }

    std::string clip;
    void* object = nullptr;
};

TEST_F(CutListTest, EditsKeepTheListSortedAndWhole)
{
    struct Step {
        char op; // P place clip, K place black, I ripple insert, D ripple delete, S shift, E end of list
        // For S, a is the point and b the signed distance; for the other edits they are the first
        // and last frame. E uses none of the three, and in counts only for P and I.
        LONG a, b, in;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // In-points move with trimmed heads. Deleting 15-34 from clips at 0-19, 20-29 and 30-49
        // cuts the first to 0-14, drops the second and takes 5 frames off the third. Its remaining
        // 15 frames start at in-point 5 and close up to 15-29.
        std::vector<Seg> expected;
    } cases[] = {
        {"placing inside a clip splits it, the tail's in-point moved on",
         {{'P', 0, 99, 0}, {'P', 10, 20, 5}},
         {{0, 9, 'C', 0}, {10, 20, 'C', 5}, {21, 99, 'C', 21}, {100, -1, 'B'}}},
        {"placing over two clips removes both",
         {{'P', 10, 20, 0}, {'P', 30, 40, 0}, {'P', 0, 99, 3}},
         {{0, 99, 'C', 3}, {100, -1, 'B'}}},
        {"placing across edges trims the neighbours",
         {{'P', 0, 49, 0}, {'P', 50, 99, 0}, {'P', 40, 59, 7}},
         {{0, 39, 'C', 0}, {40, 59, 'C', 7}, {60, 99, 'C', 10}, {100, -1, 'B'}}},
        {"a ripple insert of 5 frames at 10",
         {{'P', 0, 99, 0}, {'I', 10, 14, 2}},
         {{0, 9, 'C', 0}, {10, 14, 'C', 2}, {15, 104, 'C', 10}, {105, -1, 'B'}}},
        {"a ripple insert at a segment's start",
         {{'P', 0, 9, 0}, {'P', 10, 99, 0}, {'I', 10, 14, 2}},
         {{0, 9, 'C', 0}, {10, 14, 'C', 2}, {15, 104, 'C', 0}, {105, -1, 'B'}}},
        {"a ripple delete of 10-14",
         {{'P', 0, 99, 0}, {'D', 10, 14, 0}},
         {{0, 9, 'C', 0}, {10, 94, 'C', 15}, {95, -1, 'B'}}},
        {"a ripple delete over whole and partial segments",
         {{'P', 0, 19, 0}, {'P', 20, 29, 0}, {'P', 30, 49, 0}, {'D', 15, 34, 0}},
         {{0, 14, 'C', 0}, {15, 29, 'C', 5}, {30, -1, 'B'}}},
        {"three black segments merge into one; the last stays",
         {{'P', 0, 99, 0}, {'K', 10, 19, 0}, {'K', 20, 29, 0}, {'K', 30, 39, 0}, {'E', 0, 0, 0}},
         {{0, 9, 'C', 0}, {10, 39, 'B'}, {40, 99, 'C', 40}, {100, -1, 'B'}}},
        {"a shift forward opens a black gap",
         {{'P', 0, 9, 0}, {'P', 10, 99, 0}, {'S', 10, 5, 0}},
         {{0, 9, 'C', 0}, {10, 14, 'B'}, {15, 104, 'C', 0}, {105, -1, 'B'}}},
        {"a shift back closes over what lay before the point",
         {{'P', 0, 9, 0}, {'P', 10, 19, 0}, {'P', 20, 99, 0}, {'S', 20, -5, 0}},
         {{0, 9, 'C', 0}, {10, 14, 'C', 0}, {15, 94, 'C', 0}, {95, -1, 'B'}}},
        {"a shift back inside a segment keeps what follows the point",
         {{'P', 0, 99, 0}, {'S', 50, -10, 0}},
         {{0, 39, 'C', 0}, {40, 89, 'C', 50}, {90, -1, 'B'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh timeline, so no segments carry over from the case before.
        ASSERT_EQ(host->OpenTimeline(&object), kPlayDone);
        ASSERT_TRUE(object);
        ASSERT_EQ(host->Call(25, object), kPlayDone);
        for (const Step& s : c.steps) {
            switch (s.op) {
            case 'P': Place(s.a, s.b, s.in); break;
            case 'K': PlaceBlack(s.a, s.b); break;
            case 'I': ASSERT_EQ(host->Insert(object, *host->ClipSegment(s.a, s.b, clip, s.in)), kPlayDone); break;
            case 'D': ASSERT_EQ(host->Remove(object, s.a, s.b), kPlayDone); break;
            case 'S': ASSERT_EQ(host->Shift(object, s.a, s.b), kPlayDone); break;
            case 'E': ASSERT_EQ(host->Call(26, object), kPlayDone); break;
            }
        }
        EXPECT_EQ(Layout(List()), c.expected);
        ASSERT_EQ(host->Close(object), kPlayDone);
        // Keeps TearDown from closing the same list again.
        object = nullptr;
    }
}

TEST_F(CutListTest, QueriesShiftsAndLookupsAnswerAsTheEditorExpects)
{
    ASSERT_EQ(host->OpenTimeline(&object), kPlayDone);
    Place(0, 29);
    // Kept as an address, so the check below is about the very same segment object and not just an
    // equal range.
    const RtSegment* last = List().Segments().back().get();
    ASSERT_EQ(host->Call(26, object), kPlayDone);
    EXPECT_EQ(List().Segments().back().get(), last); // a black segment at the end stays as it is

    LONG first = 0, end = 0, render = 0;
    // The answer covers the whole segment around the frame: 12 lies in 0-29. Frame 5000 falls into
    // the closing black, whose open end is reported as -1.
    ASSERT_EQ(host->Query(object, 12, first, end, render), kPlayDone);
    EXPECT_EQ(std::vector<LONG>({first, end, render}), (std::vector<LONG>{0, 29, 0}));
    ASSERT_EQ(host->Query(object, 5000, first, end, render), kPlayDone);
    EXPECT_EQ(std::vector<LONG>({first, end, render}), (std::vector<LONG>{30, -1, 0}));
    EXPECT_EQ(List().FindSegment(0x0FFFFFF), List().Segments().back().get()); // past the last end: the last

    // A segment record ending before it starts changes nothing.
    auto backwards = host->ClipSegment(5, 9, clip, 0);
    std::swap(backwards->descriptor.start, backwards->descriptor.end);
    // The call still reports success, so the result alone does not tell the caller whether
    // anything was placed.
    EXPECT_EQ(host->Place(object, *backwards), kPlayDone);
    EXPECT_EQ(List().Segments().size(), 2u);

    // Shifts of one track, or reaching before the start, are refused.
    EXPECT_EQ(host->Shift(object, 10, 5, 2), kPlayShiftRefused);
    // 3 - 5 would land at frame -2.
    EXPECT_EQ(host->Shift(object, 3, -5), kPlayShiftRefused);
    // A refused shift must leave the list untouched, not partly moved.
    EXPECT_EQ(Layout(List()), (std::vector<Seg>{{0, 29, 'C'}, {30, -1, 'B'}}));
    // An older editor has no shift.
    host->SetVersion(2);
    EXPECT_EQ(host->Shift(object, 10, 5), kPlayUnsupported);
    host->SetVersion(3);

    // A project the board cannot play: every query needs rendering.
    host->settings[1] = 704;
    ASSERT_EQ(host->Query(object, 12, first, end, render), kPlayDone);
    // Frame 12 was answered with 0-29 before; now one open range from 0 stands for the whole
    // timeline, whatever segments it holds.
    EXPECT_EQ(std::vector<LONG>({first, end, render}), (std::vector<LONG>{0, -1, 1}));
}

TEST_F(CutListTest, ProjectFlagsFollowTheProjectSettings)
{
    ASSERT_EQ(host->OpenTimeline(&object), kPlayDone);
    struct Case {
        std::map<LONG, LONG> changes;
        // Changes swap single bits of the base 0x95. Setting 13 at 0 replaces 0x80 by 0x100,
        // giving 0x115; setting 10 at 32000 replaces 0x10 by 0x40, giving 0xC5. With 44100 and
        // setting 1 at 856, 0x10 becomes 0x20 and 0x04 becomes 0x08, giving 0xA9. Unsupported
        // settings give 0 instead of a partial set.
        LONG flags;
    } cases[] = {
        {{}, 0x95},
        {{{13, 0}}, 0x115},
        {{{10, 32000}}, 0xC5},
        {{{10, 44100}, {1, 856}}, 0xA9},
        {{{1, 704}}, 0},
        {{{10, 22050}}, 0},
        {{{6, 1}}, 0},
        {{{2, 576}, {11, 1}, {12, 25}}, 0x96},
        {{{2, 576}, {11, 1}, {12, 25}, {1, 1024}}, 0x9A},
    };
    const std::map<LONG, LONG> base = host->settings;
    for (const Case& c : cases) {
        // Starting from the base again keeps the changes of one case out of the next.
        host->settings = base;
        for (const auto& [id, value] : c.changes)
            host->settings[id] = value;
        EXPECT_EQ(List().ProjectFlags(), c.flags);
    }
    host->settings = base;
    // A PAL project on this NTSC board is refused with the project message.
    host->UsePal();
    // Empties the record of earlier dialogs, so the count below belongs to this one check.
    TakeDialogs();
    EXPECT_FALSE(List().IsProjectSupported(TRUE, 0));
    const std::vector<DialogRecord> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0].text.find("current project settings"), std::string::npos);
    // In a Japanese session the Japanese text.
    {
        kova::test::ScopedVariable lang("LANG", "ja_JP.UTF-8");
        // The language is looked up when the message is raised: the variable is already restored
        // when the dialog is read. The message also comes a second time for the same project.
        EXPECT_FALSE(List().IsProjectSupported(TRUE, 0));
    }
    const std::vector<DialogRecord> japanese = TakeDialogs();
    ASSERT_EQ(japanese.size(), 1u);
    EXPECT_NE(japanese[0].text.find("現在のプロジェクト設定では動作しません"), std::string::npos);
}

TEST_F(CutListTest, FramesOfASingleFileAreTheClipsFramesAsFfmpegDecodesThem)
{
    ASSERT_EQ(host->OpenFile(clip, &object), kPlayDone);
    // Opening a file adds the closing black by itself, without the end-of-list call timelines use.
    EXPECT_EQ(Layout(List()), (std::vector<Seg>{{0, 39, 'C'}, {40, -1, 'B'}}));
    const std::vector<Frame> decoded = FfmpegPictures(clip);
    ASSERT_EQ(decoded.size(), 40u);
    for (LONG n : {0, 1, 17, 39}) {
        Frame r = Render(n);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two pictures of 691200
        // bytes each.
        EXPECT_TRUE(r == decoded[n]) << "frame " << n;
    }
    // Past the clip: black.
    const Frame after = Render(40);
    // Luma 16 and chroma 128 are black in video range, so a zeroed buffer would not pass.
    EXPECT_EQ(Frame(after.begin(), after.begin() + 4), (Frame{0x10, 0x80, 0x10, 0x80}));
    // The DV frames go to the board as the file holds them.
    auto* shown = static_cast<const RtFileClip*>(Shown(*List().FindSegment(3)));
    // An NTSC DV frame is 10 sequences of 150 blocks of 80 bytes, 120000 in all.
    Frame dv(120000);
    const_cast<RtFileClip*>(shown)->ReadDvFrame(3, dv.data());
    EXPECT_TRUE(dv == tape[3]);
}

TEST_F(CutListTest, TheRgbEmulationMakesDecodedColoursLegalForRgb)
{
    ASSERT_EQ(host->OpenFile(clip, &object), kPlayDone);
    // Rendered before the preference changes, and not const because the conversion below works in
    // place on it.
    Frame plain = Render(17);
    RtPrefs prefs;
    prefs.tagged = TRUE;
    prefs.colourSpace = kRtRgbEmulation;
    ASSERT_TRUE(RtInstance().AdoptPrefs(EncodePrefs(prefs).data()));
    const Frame emulated = Render(17);
    // The plain colour space goes back before the checks, since the preference belongs to the
    // module and not to this list.
    prefs.colourSpace = kRtYCbCr;
    RtInstance().AdoptPrefs(EncodePrefs(prefs).data());
    // Without such colours the final comparison would hold even if the emulation did nothing.
    EXPECT_FALSE(emulated == plain) << "the test clip holds colours outside RGB";
    const FrameConvertJob job{plain.data(), 720, 480, nullptr, 0, 0, kConvertRgbEmulate};
    // Each call handles one field; both are needed to cover every line of the picture.
    ConvertField(job, 0, RtConvertVariant::kPlain);
    ConvertField(job, 1, RtConvertVariant::kPlain);
    EXPECT_TRUE(emulated == plain);
}

TEST_F(CutListTest, TimelineFramesFollowTheirClipsInPoints)
{
    const std::string second = WriteClip("second.avi", 30);
    ASSERT_EQ(host->OpenTimeline(&object), kPlayDone);
    ASSERT_EQ(host->Call(25, object), kPlayDone);
    Place(0, 9, 20);                                                                  // clip 20..29
    ASSERT_EQ(host->Place(object, *host->ClipSegment(10, 19, second, 5)), kPlayDone); // second 5..14
    ASSERT_EQ(host->Call(26, object), kPlayDone);
    const std::vector<Frame> one = FfmpegPictures(clip);
    const std::vector<Frame> two = FfmpegPictures(second);
    // The step of 3 reaches both segments: frame 9 is picture 29 of the first clip, frame 12
    // picture 7 of the second.
    for (LONG n = 0; n < 20; n += 3)
        EXPECT_TRUE(Render(n) == (n < 10 ? one[20 + n] : two[5 + n - 10])) << "frame " << n;
}

TEST_F(CutListTest, OfflineAndUnplayableClipsShowThePlaceholders)
{
    Yuy2Picture error;
    Yuy2Picture render;
    ASSERT_TRUE(LoadBitmapAsYuy2(ProgramFolder() + "VP/PRERR.BMP", error));
    ASSERT_TRUE(LoadBitmapAsYuy2(ProgramFolder() + "VP/PRNYR.BMP", render));
    Frame errorPicture(720 * 480 * 2);
    Frame renderPicture(720 * 480 * 2);
    // The expected pictures come from DrawPlaceholder itself, so this test settles which bitmap is
    // shown, not how it is drawn.
    DrawPlaceholder(errorPicture.data(), &error, 720, 480);
    DrawPlaceholder(renderPicture.data(), &render, 720, 480);

    ASSERT_EQ(host->OpenTimeline(&object), kPlayDone);
    TakeDialogs();
    // An absent file does not fail the edit; the segment is placed and shows the error picture.
    ASSERT_EQ(host->Place(object, *host->ClipSegment(0, 9, Folders().Path("offline.avi"), 0)), kPlayDone);
    // The segment that failed to build says so once.
    EXPECT_EQ(TakeDialogs().size(), 1u);
    // The file itself plays, as the other tests show; the 0.5 here and the 0x200 below are what
    // send these segments to rendering.
    ASSERT_EQ(host->Place(object, *host->ClipSegment(10, 19, clip, 0, 0, 0.5)), kPlayDone);
    ASSERT_EQ(host->Place(object, *host->ClipSegment(20, 29, clip, 0, 0x200)), kPlayDone);
    EXPECT_EQ(Layout(List()), (std::vector<Seg>{{0, 9, 'E'}, {10, 19, 'R'}, {20, 29, 'R'}, {30, -1, 'B'}}));
    EXPECT_TRUE(Render(4) == errorPicture);
    EXPECT_TRUE(Render(12) == renderPicture);
    LONG first = 0, end = 0, needs = 0;
    ASSERT_EQ(host->Query(object, 12, first, end, needs), kPlayDone);
    EXPECT_EQ(needs, 1);

    // The DV placeholders are real DV frames of the pictures.
    Frame dv(120000);
    // With a null picture only the DV frame is produced, the reverse of what Render asks for.
    List().FindSegment(4)->root->RenderFrame(4, nullptr, dv.data());
    const std::string path = Folders().Path("error.dv");
    kova::test::WriteFileBytes(path, std::string(dv.begin(), dv.end()));
    std::string raw;
    ASSERT_EQ(mediatest::Run("ffmpeg",
                             {"-v", "error", "-f", "dv", "-i", path, "-pix_fmt", "yuyv422", "-f", "rawvideo", "-"},
                             &raw),
              0);
    // Must hold before the loop, which indexes errorPicture by the size of raw.
    ASSERT_EQ(raw.size(), errorPicture.size());
    // Sums absolute differences, not squares. The bytes pass through BYTE first because char may
    // be signed, which would turn 0xF0 into -16.
    double error2 = 0;
    for (std::size_t i = 0; i < raw.size(); ++i)
        error2 += std::abs(static_cast<int>(static_cast<BYTE>(raw[i])) - errorPicture[i]);
    // DV is lossy, so the decoded frame can only be close: less than 3 levels off per byte on
    // average.
    EXPECT_LT(error2 / raw.size(), 3.0);
}

TEST_F(CutListTest, ClipsOfOneFileShareTheReaderAndItsDecodeStream)
{
    ASSERT_EQ(host->OpenTimeline(&object), kPlayDone);
    Place(0, 9, 0);
    Place(10, 19, 10);
    AviReader* reader = RtInstance().Files().Find(clip);
    ASSERT_TRUE(reader);
    // Two clips make two references; looking the reader up adds none.
    EXPECT_EQ(reader->refCount, 2);
    // A split copies the clip: a third user of the same reader.
    Place(3, 4, 30);
    // The clip at 0-9 becomes 0-2 and 5-9 around the new 3-4, and 10-19 is unchanged: four clips
    // in all.
    EXPECT_EQ(reader->refCount, 4);

    // Stopped, every file is closed; the next render reopens it.
    RtInstance().Files().SuspendAll();
    EXPECT_TRUE(reader->IsSuspended());
    List().FindSegment(12)->root->BeginRender();
    // The reader object outlives the suspension, so clips can keep their pointer to it while the
    // file is closed.
    EXPECT_FALSE(reader->IsSuspended());
    // The editor's suspend and resume of one file.
    HostFileStateRecord state{};
    // Copying one byte less than the field into a zeroed record keeps the name terminated. The
    // zeroed resume member makes the first call a suspend.
    std::strncpy(state.name, clip.c_str(), sizeof state.name - 1);
    ASSERT_EQ(host->Call(35, nullptr, &state), kPlayDone);
    EXPECT_TRUE(reader->IsSuspended());
    state.resume = 1;
    ASSERT_EQ(host->Call(35, nullptr, &state), kPlayDone);
    EXPECT_FALSE(reader->IsSuspended());

    ASSERT_EQ(host->Close(object), kPlayDone);
    object = nullptr;
    // The registry is asked instead of the old pointer, since the reader may be gone with its last
    // clip.
    EXPECT_EQ(RtInstance().Files().Find(clip), nullptr);
}

TEST_F(CutListTest, ClipsPastTheBoardsDecodeStreamsNeedRendering)
{
    ASSERT_EQ(host->OpenTimeline(&object), kPlayDone);
    const auto black = host->BlackSegment(0, 9);
    // Built directly and not placed in the list, so the test alone decides which clips are added.
    RtSegment segment(&List(), &black->descriptor);
    const auto clipAt = [&](LONG in) {
        return std::make_unique<RtFileClip>(&List(), &segment, 0, host->ClipSegment(0, 9, clip, in)->clip, 0);
    };
    const LONG streams = List().Board()->streams;
    ASSERT_GE(streams, 1);
    // Owns the clips, while the segment is handed plain pointers. Those stay valid as the vector
    // grows, because only the unique_ptrs move.
    std::vector<std::unique_ptr<RtFileClip>> clips;
    clips.push_back(clipAt(4));
    EXPECT_EQ(segment.AddStream(clips[0].get()), 0);
    // On a one-stream board the first clip has already used up the streams, so an equal clip could
    // not become a follower.
    if (streams > 1) {
        // A clip of the same frames follows the first instead of taking a stream.
        clips.push_back(clipAt(4));
        EXPECT_EQ(segment.AddStream(clips.back().get()), -1);
        EXPECT_EQ(clips[0]->Followers(), std::vector<RtFileClip*>{clips.back().get()});
    }
    for (LONG i = 1; i < streams; ++i) {
        // A different in-point means different frames, so each clip takes a stream of its own.
        // With two streams the indexes run 0, -1 for the follower, 1, and then 2 for the clip past
        // the end.
        clips.push_back(clipAt(4 + i));
        EXPECT_EQ(segment.AddStream(clips.back().get()), i);
    }
    // Every stream the board decodes is taken: even a clip of the first
    // one's frames gets an index past them, and the segment needs rendering.
    clips.push_back(clipAt(4));
    EXPECT_EQ(segment.AddStream(clips.back().get()), streams);
    EXPECT_EQ(segment.GetState(), kRtNeedsRender);
}

TEST_F(CutListTest, SparePicturesBeyondEightGoBackToTheHost)
{
    ASSERT_EQ(host->OpenTimeline(&object), kPlayDone);
    const LONG before = host->LiveBlocks();
    std::vector<BYTE*> pictures;
    for (int i = 0; i < 10; ++i) {
        pictures.push_back(List().TakePicture());
        ASSERT_TRUE(pictures.back());
        // The pictures have to start on 16-byte boundaries, whatever alignment the host's blocks
        // have.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pictures.back()) % 16, 0u);
    }
    EXPECT_GE(host->LiveBlocks(), before + 1);
    const LONG taken = host->LiveBlocks();
    for (BYTE* p : pictures)
        List().GivePicture(p);
    // Ten pictures come back but the host's count drops by just one; the list keeps the other
    // memory until it is closed, when TearDown expects zero.
    EXPECT_EQ(host->LiveBlocks(), taken - 1);
    List().GivePicture(nullptr);
    List().GivePicture(pictures[0]); // not in use any more: nothing happens
    EXPECT_EQ(host->LiveBlocks(), taken - 1);
}

TEST(FieldFilter, AConstantPictureStaysAsItIsAndEdgesAverage)
{
    constexpr LONG kLine = 8;
    constexpr LONG kHeight = 6;
    std::vector<BYTE> constant(kLine * kHeight, 77);
    for (auto filter : {&FilterFieldPlain, &FilterFieldRounded}) {
        // Zeroed, so a line that neither field's call writes would show up against 77.
        std::vector<BYTE> out(constant.size(), 0);
        filter(0, constant.data(), out.data(), kLine, kHeight);
        filter(1, constant.data(), out.data(), kLine, kHeight);
        EXPECT_EQ(out, constant);
    }
    // Lines 0, 1, 1, 0, 0, 1 (x 255): the rounding variant rounds halves up.
    std::vector<BYTE> lines;
    for (int v : {0, 1, 1, 0, 0, 1})
        lines.insert(lines.end(), kLine, static_cast<BYTE>(v * 255));
    std::vector<BYTE> plain(lines.size());
    std::vector<BYTE> rounded(lines.size());
    for (int field : {0, 1}) {
        FilterFieldPlain(field, lines.data(), plain.data(), kLine, kHeight);
        FilterFieldRounded(field, lines.data(), rounded.data(), kLine, kHeight);
    }
    const auto column = [&](const std::vector<BYTE>& p) {
        std::vector<int> c;
        for (LONG y = 0; y < kHeight; ++y)
            c.push_back(p[y * kLine]);
        return c;
    };
    EXPECT_EQ(column(plain), (std::vector<int>{127, 191, 191, 63, 63, 127}));
    EXPECT_EQ(column(rounded), (std::vector<int>{128, 191, 191, 64, 64, 128}));
}

} // namespace
