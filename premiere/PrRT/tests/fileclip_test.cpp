// DV clip files: the checks a clip's file must pass for the board's
// standard, the probe of its DV flavour (bounded by the buffer whatever the
// file claims), and the host options a clip may carry.
#include "prrt_fixture.h"

#include "fileclip.h"
#include "moduleinstance.h"

#include "media/riff.h"

namespace {

using namespace prrttest;

// Each test starts from a running host with an open timeline and a 12-frame DV clip on disk. The
// tests build readers and clip objects directly on that file, or on a patched copy of it, instead
// of placing segments through the host. The cut list behind the host's timeline pointer is the
// parent the probe and the clips are given.
class FileClipTest : public ModuleTest {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        ASSERT_EQ(host->StartUp(), kPlayDone);
        // The length matters later: file frames run 0 to 11, so tape[11] is what a read past the
        // end must give.
        clip = WriteClip("clip.avi", 12);
        ASSERT_EQ(host->OpenTimeline(&object), kPlayDone);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the timeline closes while the host is still started, and the
        // fixture's own teardown comes last.
        host->Close(object);
        host->ShutDown();
        ModuleTest::TearDown();
    }
    RtCutList& List() { return *static_cast<RtCutList*>(object); }
    // The file with its first video chunk changed by edit(chunk header).
    std::string Patched(const std::string& name, void (*edit)(BYTE* chunk))
    {
        std::string bytes = kova::test::ReadFileBytes(clip);
        // The edits count from the chunk header at byte 2048: its size field is at +4 and its data
        // starts at +8.
        edit(reinterpret_cast<BYTE*>(bytes.data()) + 2048);
        const std::string path = Folders().Path(name);
        kova::test::WriteFileBytes(path, bytes);
        return path;
    }
    std::string clip;
    void* object = nullptr;
};

TEST_F(FileClipTest, TheBoardsStandardDecidesWhichFilesAClipOpens)
{
    AviReader ntsc(&DvClipHooks(FALSE));
    EXPECT_TRUE(ntsc.Open(clip, 1));
    AviReader pal(&DvClipHooks(TRUE));
    EXPECT_FALSE(pal.Open(clip, 1));
    AviReader single(&SingleFileHooks(TRUE));
    EXPECT_FALSE(single.Open(clip, 1));
    AviReader singleNtsc(&SingleFileHooks(FALSE));
    EXPECT_TRUE(singleNtsc.Open(clip, 1));
}

TEST_F(FileClipTest, TheFlavourProbeReadsFrameZeroWithinItsBuffer)
{
    struct Case {
        const char* what;
        void (*edit)(BYTE* chunk);
        BOOL agrees; // with this board's consumer DV
    } cases[] = {
        {"consumer DV", [](BYTE*) {}, TRUE},
        {"the DVCPRO mark", [](BYTE* c) { c[8 + 203] = static_cast<BYTE>((c[8 + 203] & 0x8F) | 0x10); }, FALSE},
        {"a chunk claiming 2 GB", [](BYTE* c) { PutDword(c + 4, 0x7FFFFFFF); }, TRUE},
        {"the mark beyond a chunk of 100 bytes",
         [](BYTE* c) {
             // Clears bits 4 to 6 of data byte 203 and sets them to 1, as in the DVCPRO case. With
             // the size then cut to 100, that byte lies outside the chunk, so the probe must still
             // answer consumer DV.
             c[8 + 203] = static_cast<BYTE>((c[8 + 203] & 0x8F) | 0x10);
             PutDword(c + 4, 100);
         },
         TRUE},
    };
    for (const Case& c : cases) {
        AviReader reader(&SingleFileHooks(FALSE));
        // Each case rewrites the same probe.avi; the reader is local to the loop body, so it is
        // gone before the next write.
        ASSERT_TRUE(reader.Open(Patched("probe.avi", c.edit), 1)) << c.what;
        EXPECT_EQ(ProbeDvFlavour(reader, &List()), c.agrees) << c.what;
    }
    // A suspended reader is resumed for the probe and suspended again.
    AviReader reader(&SingleFileHooks(FALSE));
    ASSERT_TRUE(reader.Open(clip, 1));
    ASSERT_TRUE(reader.Suspend());
    EXPECT_TRUE(ProbeDvFlavour(reader, &List()));
    EXPECT_TRUE(reader.IsSuspended());
}

TEST_F(FileClipTest, StatusFollowsTheFileAndTheHostsOptions)
{
    const auto black = host->BlackSegment(0, 9);
    RtSegment segment(&List(), &black->descriptor);
    struct Case {
        const char* what;
        std::string path;
        DWORD codec;
        DWORD flags;
        LONG status;
    } cases[] = {
        {"a DV clip", clip, MakeFourCC("TDVC"), 0, kRtReady},
        {"accepted options", clip, MakeFourCC("dvsd"), 0x1C1, kRtReady},
        {"option 0x200", clip, MakeFourCC("TDVC"), 0x200, kRtNotPlayable},
        {"another codec", clip, MakeFourCC("MJPG"), 0, kRtNotPlayable},
        {"a missing file", Folders().Path("gone.avi"), MakeFourCC("TDVC"), 0, kRtFailed},
    };
    for (const Case& c : cases) {
        auto media = host->ClipSegment(0, 9, c.path, 2, c.flags);
        media->clip.codec = c.codec;
        RtFileClip made(&List(), &segment, 0, media->clip, c.flags);
        EXPECT_EQ(made.GetStatus(), c.status) << c.what;
        // Only bit 0x80 decides this, whatever the status: 0x1C1 contains it and expects FALSE,
        // while 0x200 does not and expects TRUE although that clip is not playable.
        EXPECT_EQ(made.IsDirectVideo(), !(c.flags & 0x80)) << c.what;
    }
    EXPECT_EQ(RtInstance().Files().Find(clip), nullptr); // every clip gone: the file closed
}

TEST_F(FileClipTest, FramesPastTheFilesEndReadTheLastFrame)
{
    const auto black = host->BlackSegment(0, 99);
    RtSegment segment(&List(), &black->descriptor);
    auto media = host->ClipSegment(10, 99, clip, 3);
    RtFileClip made(&List(), &segment, 0, media->clip, 0);
    Frame frame(120000);
    made.ReadDvFrame(12, frame.data()); // file frame 12 - 10 + 3
    EXPECT_TRUE(frame == tape[5]);
    // 60 - 10 + 3 gives file frame 53, past the end, so the read is held at frame 11.
    made.ReadDvFrame(60, frame.data());
    EXPECT_TRUE(frame == tape[11]);
    // The start moves from 10 to 15 and the in-point from 3 to 8, so a timeline frame still maps
    // to the same file frame: 15 - 15 + 8 is 8, as 15 - 10 + 3 was.
    made.TrimStart(15); // in-point moves with the start
    EXPECT_EQ(made.InPoint(), 8);
    made.ReadDvFrame(15, frame.data());
    EXPECT_TRUE(frame == tape[8]);
}

} // namespace
