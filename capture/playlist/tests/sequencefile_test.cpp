// The bridge's msp.dvc as KoVideo reads it: the file KovaSP writes, a later
// version with its rate and level keys, a file cut short; the names that
// count as sequences; and the clips loaded into the engine in order.
#include "kovideo/sequenceload.h"

#include "avitest.h"
#include "koedit/projectfile.h"
#include "kovasp/playlist.h"
#include "kovideo/lebytes.h"
#include "media/dvglobals.h"
#include "media/mltavi.h"

#include <gtest/gtest.h>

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

class SequenceLoad : public mediatest::MediaTest {};

TEST_F(SequenceLoad, TheClipsLoadInOrderAndAMissingOneIsPassedOver)
{
    std::vector<mediatest::Frame> frames =
        mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("t.dv"), false, 1), 120000);
    const std::string a = Folders().Path("a.avi"), b = Folders().Path("b.avi");
    ASSERT_NE(mediatest::WriteClipFile(a, {frames.begin(), frames.begin() + 10}), 0u);
    ASSERT_NE(mediatest::WriteClipFile(b, {frames.begin() + 10, frames.begin() + 20}), 0u);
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
    std::vector<mediatest::Frame> frames =
        mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("t.dv"), false, 1), 120000);
    const std::string a = Folders().Path("a.avi"), b = Folders().Path("b.avi");
    ASSERT_NE(mediatest::WriteClipFile(a, {frames.begin(), frames.begin() + 10}), 0u);
    ASSERT_NE(mediatest::WriteClipFile(b, {frames.begin() + 10, frames.begin() + 20}), 0u);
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

} // namespace
