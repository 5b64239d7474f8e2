// Title clips on the timeline engine: a new clip from the defaults, the
// editor's result taken back, the clipboard, and .tdf files saved and
// loaded onto the timeline.
#include "mediatest.h"

#include "koedit/editorprofile.h"
#include "koedit/titleclips.h"
#include "koedit/titledefaults.h"

#include "platform/dialogscript.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

namespace koedit {
namespace {

using Bytes = std::vector<BYTE>;

struct Host : TitleClipsHost {
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void TakeUndoSnapshot() override { ++snapshots; }
    void DropUndoSnapshot() override { ++dropped; }
    void MarkModified() override { ++modified; }
    int snapshots = 0, dropped = 0, modified = 0;
    std::vector<std::string> messages;
};

class TitleClipsTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        const Bytes still(120000, 0);
        ASSERT_TRUE(sequence.LoadGeneratedMainEntry("black.col", still.data(), 120000, 300, ""));
    }

    // "start+duration/in/out" of every clip.
    std::string Places() const
    {
        std::string s;
        for (LONG i = 0; i < static_cast<LONG>(sequence.GetTitleCount()); ++i) {
            const auto v = *sequence.GetTitleView(i);
            s += (s.empty() ? "" : " ") + std::to_string(v.start) + "+" + std::to_string(v.duration) + "/" +
                 std::to_string(v.inDuration) + "/" + std::to_string(v.outDuration);
        }
        return s;
    }

    LONG AddText(DWORD start, const std::string& text)
    {
        auto title = std::make_unique<CTitleObj>();
        title->AddTextObj()->m_strText = text;
        return sequence.AddTitle(start, 5, "Dissolve", {7, 7}, 30, 5, "Dissolve", {}, std::move(title));
    }

    CMltAvi sequence;
    Host host;
    TitleClips clips{sequence, host};
    const TitleLengths lengths{10, 20, 10};
};

TEST_F(TitleClipsTest, NewTitleTakesTheDefaultsWhereThereIsRoom)
{
    TitleTiming timing;
    ASSERT_EQ(clips.NewTitle(10, lengths, timing), 0);
    EXPECT_EQ(Places(), "10+40/10/10");
    EXPECT_EQ(timing.start, 10u);
    EXPECT_EQ(timing.hold, 20u);
    EXPECT_EQ(timing.inEffect, "Dissolve");
    const CTextObj& text = *sequence.GetTitleObject(0)->m_objects.at(0);
    EXPECT_EQ(text.m_bodySolid.colour, 0xC0C0C0u); // no TitleDef.dat: "TextColor"
    EXPECT_EQ(host.snapshots, 1);
    // Less than the hold free before the next title, or no Main AV entry: nothing.
    EXPECT_EQ(clips.NewTitle(0, lengths, timing), -1);
    EXPECT_EQ(clips.NewTitle(400, lengths, timing), -1);
    EXPECT_EQ(sequence.GetTitleCount(), 1u);

    // The style last saved is the next title's, without its text and place.
    CTextObj style;
    style.m_strText = "old";
    style.m_nX = 400;
    style.m_bodySolid.colour = 0x00FF00;
    ASSERT_TRUE(SaveDefaultObject(style));
    ASSERT_EQ(clips.NewTitle(100, lengths, timing), 1);
    const CTextObj& styled = *sequence.GetTitleObject(1)->m_objects.at(0);
    EXPECT_EQ(styled.m_bodySolid.colour, 0x00FF00u);
    EXPECT_EQ(styled.m_strText, "");
    EXPECT_EQ(styled.m_nX, 72);
}

TEST_F(TitleClipsTest, EditorResultsGoBackToTheClip)
{
    ASSERT_EQ(AddText(10, "a"), 0);
    ASSERT_EQ(AddText(100, "b"), 1);
    const TitleTiming caller = *clips.TimingOf(0);

    // Accepted: title, timing, effects and blocks; re-sorted after the other title.
    TitleTiming edited = caller;
    edited.start = 150;
    edited.inDuration = 8;
    edited.inEffect = "Wipe";
    edited.inParams = {1, 2, 3};
    auto title = std::make_unique<CTitleObj>();
    title->AddTextObj()->m_strText = "new";
    EXPECT_EQ(clips.FinishEdit(0, false, true, std::move(title), edited, caller, 1, false), 1);
    EXPECT_EQ(Places(), "100+30/5/5 150+33/8/5");
    EXPECT_EQ(sequence.GetTitleView(1)->inEffect, "Wipe");
    EXPECT_EQ(sequence.GetTitleView(1)->inParams, (Bytes{1, 2, 3}));
    EXPECT_EQ(sequence.GetTitleObject(1)->m_objects.at(0)->m_strText, "new");

    // Cancelled on an existing clip: its timing as the editor got it, even
    // after live changes moved it.
    TitleTiming live = *clips.TimingOf(1);
    live.start = 200;
    EXPECT_EQ(clips.ApplyTiming(1, live), 1);
    EXPECT_EQ(Places(), "100+30/5/5 200+33/8/5");
    const int dropped = host.dropped;
    EXPECT_EQ(clips.FinishEdit(1, false, false, nullptr, live, edited, 0, false), 1);
    EXPECT_EQ(Places(), "100+30/5/5 150+33/8/5");
    EXPECT_EQ(host.dropped, dropped + 1);

    // Accepted with an empty title, or a new clip cancelled: the clip goes.
    EXPECT_EQ(clips.FinishEdit(1, false, true, std::make_unique<CTitleObj>(), edited, edited, 0, false), -1);
    EXPECT_EQ(clips.FinishEdit(0, true, false, nullptr, caller, caller, 0, false), -1);
    EXPECT_EQ(sequence.GetTitleCount(), 0u);
}

TEST_F(TitleClipsTest, LiveTimingOverAnotherTitleIsPutBack)
{
    ASSERT_EQ(AddText(10, "a"), 0);
    ASSERT_EQ(AddText(100, "b"), 1);
    TitleTiming t = *clips.TimingOf(0);
    t.start = 90;
    EXPECT_EQ(clips.ApplyTiming(0, t), 0);
    EXPECT_EQ(t.start, 10u);
    EXPECT_EQ(Places(), "10+30/5/5 100+30/5/5");
    // A timing of no length becomes one frame without effects.
    t.inDuration = t.hold = t.outDuration = 0;
    EXPECT_EQ(clips.ApplyTiming(0, t), 0);
    EXPECT_EQ(Places(), "10+1/0/0 100+30/5/5");
}

TEST_F(TitleClipsTest, ClipboardPastesCopiesWhereTheyFit)
{
    ASSERT_EQ(AddText(10, "copied"), 0);
    ASSERT_TRUE(clips.Copy(0));
    sequence.GetTitleObject(0)->m_objects.at(0)->m_strText = "changed";
    EXPECT_FALSE(clips.Paste(20)); // a title covers it
    ASSERT_TRUE(clips.Paste(100));
    ASSERT_TRUE(clips.Paste(150));
    EXPECT_FALSE(clips.Paste(135)); // 30 frames do not fit before the next title
    EXPECT_EQ(Places(), "10+30/5/5 100+30/5/5 150+30/5/5");
    EXPECT_EQ(sequence.GetTitleObject(1)->m_objects.at(0)->m_strText, "copied");
    EXPECT_NE(sequence.GetTitleObject(1), sequence.GetTitleObject(2));
    EXPECT_EQ(sequence.GetTitleView(1)->inParams, (Bytes{7, 7}));
}

TEST_F(TitleClipsTest, FilesLoadAtThePositionWhenThereIsRoom)
{
    ASSERT_EQ(AddText(10, "saved"), 0);
    const std::string path = Folders().Path("ttl0001.tdf");
    ASSERT_EQ(clips.SaveToFile(0, path), TitleFileResult::ok);
    bool added = false;
    EXPECT_EQ(clips.LoadFromFile(path, 200, &added), TitleFileResult::ok);
    EXPECT_TRUE(added);
    EXPECT_EQ(Places(), "10+30/5/5 200+30/5/5");
    EXPECT_EQ(sequence.GetTitleObject(1)->m_objects.at(0)->m_strText, "saved");
    EXPECT_EQ(sequence.GetTitleView(1)->inParams, (Bytes{7, 7}));
    // Refused by the engine (past the end): nothing changes, no undo step.
    const int dropped = host.dropped;
    EXPECT_EQ(clips.LoadFromFile(path, 400, &added), TitleFileResult::ok);
    EXPECT_FALSE(added);
    EXPECT_EQ(host.dropped, dropped + 1);
    // Inside another title: refused before the engine is asked.
    EXPECT_EQ(clips.LoadFromFile(path, 15, &added), TitleFileResult::ok);
    EXPECT_FALSE(added);
    EXPECT_EQ(host.dropped, dropped + 1);
    EXPECT_EQ(clips.LoadFromFile(Folders().Path("none.tdf"), 250, &added), TitleFileResult::cannotOpen);
    EXPECT_EQ(sequence.GetTitleCount(), 2u);
    EXPECT_EQ(clips.ProposedFileName(Folders().Base()), "ttl0002.tdf");
}

TEST_F(TitleClipsTest, FileCommandsProposeTheNextNameAndReportFailures)
{
    ASSERT_EQ(AddText(10, "saved"), 0);
    const std::string folder = Folders().Path("titles");
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WritePrivateProfileString("Config", "TitleSaveDir", folder.c_str(), kEditorProfile));
    AnswerDialogs({DialogAnswer{IDOK, {folder + "/ttl0001.tdf"}}});
    clips.SaveMenuTitleToFile(0);
    std::vector<DialogRecord> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder + "/ttl0001.tdf"));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(clips.ProposedFileName(folder), "ttl0002.tdf");

    // A damaged file is reported and adds nothing; a good one loads.
    kova::test::WriteFileBytes(folder + "/bad.tdf", std::string("\x00\x01\x00\x00\x05", 5));
    AnswerDialogs({DialogAnswer{IDOK, {folder + "/bad.tdf"}}, DialogAnswer{IDOK, {folder + "/ttl0001.tdf"}}});
    clips.LoadTitleClipFromFile(100);
    EXPECT_EQ(host.messages, std::vector<std::string>{kFileError});
    clips.LoadTitleClipFromFile(100);
    EXPECT_EQ(Places(), "10+30/5/5 100+30/5/5");
    // A folder that cannot be written: the failure is said.
    AnswerDialogs({DialogAnswer{IDOK, {Folders().Path("nowhere/ttl0001.tdf")}}});
    clips.SaveMenuTitleToFile(0);
    EXPECT_EQ(host.messages.size(), 2u);
    // A save folder that cannot be read proposes no name: said, and no
    // dialog opens that could write over a file.
    TakeDialogs();
    ASSERT_TRUE(WritePrivateProfileString("Config", "TitleSaveDir", Folders().Path("unread").c_str(), kEditorProfile));
    clips.SaveMenuTitleToFile(0);
    EXPECT_TRUE(TakeDialogs().empty());
    EXPECT_EQ(host.messages.back(), "No free title file name could be found in the folder.");
}

} // namespace
} // namespace koedit
