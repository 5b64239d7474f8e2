// The bridge's msp.dvc as KoVideo reads it: the file KovaSP writes, a later
// version with its rate and level keys, a file cut short; the names that
// count as sequences; the clips loaded into the engine in order; and an
// editor's project with its transitions and titles.
#include "kovideo/sequenceload.h"

#include "avitest.h"
#include "editorproject.h"
#include "kovasp/playlist.h"
#include "media/dvglobals.h"
#include "media/mltavi.h"
#include "suite/lebytes.h"
#include "suite/projectfile.h"
#include "titles/titleobj.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace kovideo;

namespace {

std::string Clip(const std::string& path, DWORD in, DWORD out)
{
    std::string s(1, static_cast<char>(path.size()));
    s += path;
    PutLe32(s, in);
    PutLe32(s, out);
    return s;
}

std::string Keys(std::initializer_list<std::pair<DWORD, WORD>> keys, WORD start, WORD end)
{
    std::string s;
    PutLe32(s, static_cast<DWORD>(keys.size()));
    s += {static_cast<char>(start & 0xFF), static_cast<char>(start >> 8), static_cast<char>(end & 0xFF),
          static_cast<char>(end >> 8)};
    for (const auto& [frame, level] : keys) {
        PutLe32(s, frame);
        s += {static_cast<char>(level & 0xFF), static_cast<char>(level >> 8)};
    }
    return s;
}

TEST(SequenceFile, TheBridgesListIsKnownByItsName)
{
    EXPECT_TRUE(IsSmartPlayListFile("/tmp/x/msp.dvc"));
    EXPECT_TRUE(IsSmartPlayListFile("/tmp/x/MSP.DVC"));
    EXPECT_FALSE(IsSmartPlayListFile("/tmp/x/amsp.dvc"));
    EXPECT_FALSE(IsSmartPlayListFile("/tmp/msp.dvc/film.dvc"));
}

TEST(SequenceFile, TheBridgesListReadsAsWritten)
{
    const std::string bytes =
        kovasp::EncodePlayList({{"/c/one.avi", 3, 40, 100, 80}, {"/c/two.avi", 0, 9}}, {{"/c/music.avi", 5, 200, 12}});
    const std::optional<SequenceFile> f = DecodeSequenceFile(bytes);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->version, 256u);
    EXPECT_FALSE(f->audioRate);
    EXPECT_FALSE(f->cut);
    ASSERT_EQ(f->main.size(), 2u);
    EXPECT_EQ(f->main[0].path, "/c/one.avi");
    EXPECT_EQ(f->main[0].in, 3u);
    EXPECT_EQ(f->main[0].out, 40u);
    EXPECT_EQ(f->main[0].startLevel, 100);
    EXPECT_EQ(f->main[0].endLevel, 80);
    EXPECT_EQ(f->main[1].path, "/c/two.avi");
    EXPECT_TRUE(f->insert.empty());
    ASSERT_EQ(f->exAudio[0].size(), 1u);
    EXPECT_EQ(f->exAudio[0][0].start, 12u);
    EXPECT_TRUE(f->exAudio[1].empty());
}

TEST(SequenceFile, ALaterVersionCarriesItsRateAndKeys)
{
    std::string bytes;
    PutLe32(bytes, 259);
    PutLe32(bytes, 7); // skipped
    PutLe32(bytes, 1);
    PutLe32(bytes, 32016);
    bytes += Clip("/m.avi", 0, 50) + Keys({{10, 40}, {20, 150}}, 90, 110);
    PutLe32(bytes, 1);
    bytes += Clip("/i.avi", 1, 2);
    PutLe32(bytes, 30);
    bytes += Keys({}, 100, 100);
    const std::string whole = bytes + std::string(8, '\0');
    const std::optional<SequenceFile> f = DecodeSequenceFile(whole);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->audioRate, 32016u);
    ASSERT_EQ(f->main.size(), 1u);
    ASSERT_EQ(f->main[0].keys.size(), 2u);
    EXPECT_EQ(f->main[0].keys[1].frame, 20u);
    EXPECT_EQ(f->main[0].keys[1].level, 150);
    ASSERT_EQ(f->insert.size(), 1u);
    EXPECT_EQ(f->insert[0].start, 30u);
    EXPECT_FALSE(f->cut);

    // Without the Ex Audio counts the file is cut; what came before stands.
    const std::optional<SequenceFile> cut = DecodeSequenceFile(bytes);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->cut);
    EXPECT_EQ(cut->insert.size(), 1u);
    EXPECT_FALSE(DecodeSequenceFile(bytes.substr(0, 8)));
}

class SequenceLoad : public mediatest::MediaTest {
protected:
    // Two clips of ten frames of one tape: a its first ten, b the next ten.
    void WriteShortClips(std::string& a, std::string& b)
    {
        const std::vector<mediatest::Frame> frames =
            mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("t.dv"), false, 1), 120000);
        a = Folders().Path("a.avi");
        b = Folders().Path("b.avi");
        ASSERT_NE(mediatest::WriteClipFile(a, {frames.begin(), frames.begin() + 10}), 0u);
        ASSERT_NE(mediatest::WriteClipFile(b, {frames.begin() + 10, frames.begin() + 20}), 0u);
    }
};

TEST_F(SequenceLoad, TheClipsLoadInOrderAndAMissingOneIsPassedOver)
{
    std::string a, b;
    ASSERT_NO_FATAL_FAILURE(WriteShortClips(a, b));
    const std::string bytes =
        kovasp::EncodePlayList({{b, 2, 5, 100, 50}, {Folders().Path("gone.avi"), 0, 3}, {a, 0, 9, 70, 100}}, {});
    ASSERT_TRUE(kovasp::WritePlayList(Folders().Path(""), bytes));
    const std::optional<SequenceFile> f = ReadSequenceFile(Folders().Path("msp.dvc"));
    ASSERT_TRUE(f);
    CMltAvi engine;
    EXPECT_EQ(LoadSequenceIntoEngine(*f, engine), 2u);
    std::string path;
    DWORD in = 0, out = 0;
    ASSERT_TRUE(engine.GetMainEntryInfo(0, &path, &in, &out));
    EXPECT_EQ(path, b);
    EXPECT_EQ(in, 2u);
    EXPECT_EQ(out, 5u);
    ASSERT_TRUE(engine.GetMainEntryInfo(1, &path, &in, &out));
    EXPECT_EQ(path, a);
    EXPECT_EQ(engine.GetFrameCount(), 14);
    // The levels went to the entries that loaded.
    WORD start = 0, end = 0;
    engine.GetMainEdgeLevels(1, &start, &end);
    EXPECT_EQ(start, 70);
    EXPECT_EQ(end, 100);

}

// A project the editor saved plays its tracks in order through the editor's
// own reader, levels and all; a damaged one is refused with its name.
TEST_F(SequenceLoad, AnEditorsProjectLoadsThroughItsReader)
{
    std::string a, b;
    ASSERT_NO_FATAL_FAILURE(WriteShortClips(a, b));
    koedit::ProjectFile project;
    project.timeline.tracks[0] = {{b, 2, 5, 0, "", {80, 100, {}}}, {a, 0, 9, 0, "", {100, 60, {}}}};
    project.timeline.tracks[1] = {{a, 1, 3, 4, "", {}}};
    const std::vector<BYTE> bytes = koedit::EncodeProject(project);
    const std::string film = Folders().Path("film.dvc");
    kova::test::WriteFileBytes(film, std::string(bytes.begin(), bytes.end()));

    CMltAvi engine;
    std::string reason;
    ASSERT_TRUE(LoadProjectIntoEngine(film, engine, reason)) << reason;
    std::string path;
    DWORD in = 0, out = 0;
    ASSERT_TRUE(engine.GetMainEntryInfo(0, &path, &in, &out));
    EXPECT_EQ(path, b);
    EXPECT_EQ(std::make_pair(in, out), std::make_pair(2u, 5u));
    ASSERT_TRUE(engine.GetMainEntryInfo(1, &path, &in, &out));
    EXPECT_EQ(path, a);
    EXPECT_EQ(engine.GetFrameCount(), 14);
    WORD start = 0, end = 0;
    engine.GetMainEdgeLevels(1, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(WORD(100), WORD(60)));
    EXPECT_EQ(engine.GetInsertCount(), 1u);

    kova::test::WriteFileBytes(film, std::string(bytes.begin(), bytes.begin() + 30));
    CMltAvi other;
    EXPECT_FALSE(LoadProjectIntoEngine(film, other, reason));
    EXPECT_NE(reason.find("film.dvc"), std::string::npos);
}

// A project's dissolve and title play as the editor renders them: every
// frame of KoVideo's engine equals the editor engine's own, the blended and
// titled frames are neither source's, and the files the load rendered go
// when the sequence is let go, those of the editor stay.
TEST_F(SequenceLoad, AProjectsTransitionAndTitlePlayAsTheEditorRendersThem)
{
    const std::vector<mediatest::Frame> frames = mediatest::ReadFrames(
        mediatest::MakeTape(Folders().Path("t.dv"), false, 2, {"--scenes", "2"}), 120000);
    ASSERT_EQ(frames.size(), 60u);
    const std::string a = Folders().Path("a.avi"), b = Folders().Path("b.avi");
    ASSERT_NE(mediatest::WriteClipFile(a, {frames.begin(), frames.begin() + 30}), 0u);
    ASSERT_NE(mediatest::WriteClipFile(b, {frames.begin() + 30, frames.end()}), 0u);

    // A 0-29 and B 0-29 joined by a 10-frame dissolve from A's frame 20; a
    // title of two words over timeline frames 35 to 44 (B's 15 to 24).
    CMltAvi editor;
    ASSERT_NO_FATAL_FAILURE(test::LoadDissolve(editor, a, b, 10));
    auto title = std::make_unique<CTitleObj>();
    CTextObj* text = title->AddTextObj();
    text->m_strText = "KOVA";
    text->m_nX = 200;
    text->m_nY = 200;
    ASSERT_EQ(editor.AddTitle(35, 0, "", {}, 10, 0, "", {}, std::move(title)), 0);
    const std::string film = Folders().Path("film.dvc");
    test::SaveProject(editor, film);
    ASSERT_TRUE(editor.RenderPendingEffects());

    CMltAvi kovideo;
    std::string reason;
    ASSERT_TRUE(LoadProjectIntoEngine(film, kovideo, reason)) << reason;
    ASSERT_EQ(kovideo.GetFrameCount(), 50);
    ASSERT_EQ(kovideo.GetTransitionCount(), 1);
    ASSERT_EQ(kovideo.GetTitleCount(), 1u);
    const std::string transitionFile = kovideo.GetTransitionView(0)->fileName;
    const std::string titleFile = kovideo.GetTitleView(0)->fileName;
    EXPECT_TRUE(kovideo.GetTransitionView(0)->rendered);
    EXPECT_TRUE(kovideo.GetTitleView(0)->rendered);
    EXPECT_NE(transitionFile, editor.GetTransitionView(0)->fileName);

    mediatest::Frame mine(120000), theirs(120000);
    for (LONG n = 0; n < 50; ++n) {
        ASSERT_TRUE(kovideo.ReadTimelineFrame(n, mine.data())) << n;
        ASSERT_TRUE(editor.ReadTimelineFrame(n, theirs.data())) << n;
        EXPECT_TRUE(mine == theirs) << "frame " << n;
    }
    // By their pictures: timeline frame 25 blends A's 25 with B's 5; 40 is
    // B's 20 under the title; 46, past the title, is B's 26 itself.
    const auto picture = [&](LONG n) {
        EXPECT_TRUE(kovideo.ReadTimelineFrame(n, mine.data())) << n;
        return mediatest::NtscVideoPayload(mine);
    };
    EXPECT_NE(picture(25), mediatest::NtscVideoPayload(frames[25]));
    EXPECT_NE(picture(25), mediatest::NtscVideoPayload(frames[35]));
    EXPECT_NE(picture(40), mediatest::NtscVideoPayload(frames[50]));
    EXPECT_EQ(picture(46), mediatest::NtscVideoPayload(frames[56]));

    DeleteRenderedTempFiles(kovideo);
    EXPECT_FALSE(std::filesystem::exists(transitionFile));
    EXPECT_FALSE(std::filesystem::exists(titleFile));
    EXPECT_TRUE(std::filesystem::exists(editor.GetTransitionView(0)->fileName));
    DeleteRenderedTempFiles(editor);
}

} // namespace
