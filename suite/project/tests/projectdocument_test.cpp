// The document's open and save steps over a real timeline engine: what a
// failed save or a damaged file must leave as it was, and the kept files.
#include "suite/projectdocument.h"
#include "suite/timelinerecords.h"

#include "timelinetest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace koedit {
namespace {

// The view's part over an engine: the timeline only, AVI clips only.
class EngineView : public ProjectView {
public:
    bool Busy() const override { return false; }
    void PrepareSave() override { engine.KeepGeneratedClipFiles(); }
    // The engine supplies the timeline, the effects and the current frame; other fields keep their
    // defaults. The timeline file name is not set here, yet it survives the save below, so it
    // comes from the document.
    ProjectFile CaptureProject() override
    {
        ProjectFile p;
        p.timeline = CaptureTimeline(engine);
        p.effects = CaptureEffects(engine);
        p.view.currentFrame = static_cast<DWORD>(engine.GetCurrentFrame());
        return p;
    }
    std::vector<std::string> KeptFiles() override
    {
        std::vector<std::string> list;
        engine.ListGeneratedClipFiles(list);
        return list;
    }
    void ResolveMedia(TimelineSection&) override {}
    // The clear comes first so that the loaded entries do not join those of the project open
    // before. The placement loads into this same engine and is needed just for the one call.
    void LoadProject(const ProjectFile& p) override
    {
        EXPECT_TRUE(engine.ClearTimeline());
        FilePlacement placement(engine);
        ApplyTimeline(engine, placement, p.timeline, p.effects);
    }
    void ResetProject() override { EXPECT_TRUE(engine.ClearTimeline()); }
    void ShowMessage(const std::string& text, bool) override { messages.push_back(text); }

    CMltAvi engine;
    std::vector<std::string> messages;
};

class FullDisk : public FileSink {
public:
    // Refuses the very first byte. The cause travels in errno, and ENOSPC is what leads to the
    // disk space message.
    long Write(int, const void*, std::size_t) override
    {
        errno = ENOSPC;
        return -1;
    }
};

class DocumentTest : public timelinetest::TimelineTest {};

TEST_F(DocumentTest, SavedProjectsOpenAndFailuresKeepWhatWasThere)
{
    EngineView view;
    CTrelmDoc doc(view);
    LoadBase(view.engine);
    doc.SetTimelineFileName("render.avi");
    // Set by hand so that the cleared flag after the save proves something.
    doc.SetModifiedFlag();
    const std::string path = Folders().Path("show.dvc");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.Title(), "show.dvc");
    // The reference for the failed save, and the raw material for the damaged files.
    const std::string saved = kova::test::ReadFileBytes(path);

    // A second editor opens it, upper-case extension and all.
    const std::string upper = Folders().Path("SHOW.DVC");
    // The two names differ in case alone, so this needs a file system that keeps them apart:
    // copy_file fails when the target exists.
    std::filesystem::copy_file(path, upper);
    EngineView other;
    CTrelmDoc second(other);
    ASSERT_TRUE(second.OnOpenDocument(upper));
    EXPECT_EQ(MainEntries(other.engine), "A0-9 B5-29");
    EXPECT_EQ(second.TimelineFileName(), "render.avi");

    // A full disk: the message, the old file, the project still modified.
    ASSERT_TRUE(view.engine.RemoveMainEntry(0));
    // With an entry removed, the new bytes would differ from the saved ones, so an unchanged file
    // shows that the failed save did not replace it.
    doc.SetModifiedFlag();
    FullDisk disk;
    EXPECT_FALSE(doc.OnSaveDocument(path, &disk));
    EXPECT_EQ(view.messages, std::vector<std::string>{"ディスクの空き容量が足りません。"});
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(kova::test::ReadFileBytes(path), saved);

    // A truncated file, a newer one, a path that is no project: the open
    // project stays as it is.
    const std::string cut = Folders().Path("cut.dvc");
    // The file ends with the timeline file name, so the cut leaves "render." behind a length byte
    // of 10. The damage shows only at the last field, when the rest has already been read.
    kova::test::WriteFileBytes(cut, saved.substr(0, saved.size() - 3));
    std::string newer = saved;
    // The low byte comes first: 2 * 256 + 6 = 518, one above the version the editor writes.
    newer[0] = 6; // version 518
    newer[1] = 2;
    const std::string newerPath = Folders().Path("newer.dvc");
    kova::test::WriteFileBytes(newerPath, newer);
    const std::pair<std::string, std::string> refused[] = {
        {cut, kFailedToOpen},
        {newerPath, kNewerProject},
        {Folders().Path("clip.dv"), kNotDataFile},
        {".dvc", kNotDataFile},
        {Folders().Path("none.dvc"), "ファイルがみつかりません。"},
    };
    for (const auto& [file, message] : refused) {
        // Cleared for each file, so the comparison also proves that exactly one message was shown.
        other.messages.clear();
        EXPECT_FALSE(second.OnOpenDocument(file)) << file;
        EXPECT_EQ(other.messages, std::vector<std::string>{message}) << file;
        EXPECT_EQ(MainEntries(other.engine), "A0-9 B5-29") << file;
        EXPECT_EQ(second.PathName(), upper);
    }

    EXPECT_TRUE(second.OnNewDocument());
    EXPECT_EQ(second.Title(), kUntitled);
    EXPECT_EQ(second.TimelineFileName(), "");
    EXPECT_EQ(other.engine.GetMainCount(), 0u);
}

TEST_F(DocumentTest, SavingTwiceKeepsOnlyTheFilesTheProjectUses)
{
    EngineView view;
    CTrelmDoc doc(view);
    LoadBase(view.engine);
    // The base timeline has two entries, so these stills become Main AV entries 2 and 3, each with
    // a generated clip file.
    ASSERT_TRUE(view.engine.LoadGeneratedMainEntry(Folders().Path("p.png"), frames[45].data(), 120000, 5, ""));
    ASSERT_TRUE(view.engine.LoadGeneratedMainEntry(Folders().Path("q.png"), frames[46].data(), 120000, 5, ""));
    const std::string path = Folders().Path("kept.dvc");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    ASSERT_EQ(doc.KeptFiles().size(), 2u);
    for (const std::string& file : doc.KeptFiles())
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    // Copied as a string, because the next save may change the document's list.
    const std::string gone = doc.KeptFiles()[1];

    ASSERT_TRUE(view.engine.RemoveMainEntry(3));
    // Once the removed still has left the pool as well, the engine should list one generated file,
    // which the size check on this list confirms.
    view.engine.FreeRecyclePool();
    std::vector<std::string> now;
    view.engine.ListGeneratedClipFiles(now);
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(doc.KeptFiles().size(), now.size());
    for (const std::string& file : doc.KeptFiles())
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    ASSERT_EQ(now.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(gone));
}

} // namespace
} // namespace koedit
