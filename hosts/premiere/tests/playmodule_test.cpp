// The playback module as the editor loads it: from the plug-in folder, with
// the hardware layer found through BIXAPI's install folder and the maker's
// effect modules beside it; then driven selector by selector.
#include "prhost/premierehost.h"

#include "avitest.h"
#include "mediatest.h"
#include "platform/fourcc.h"
#include "platform/fs.h"
#include "platform/profile.h"
#include "platform/registry.h"

#include <cstring>

namespace {

constexpr DWORD kCreator = 0x54534C58; // TSLX
constexpr DWORD kAviv = 0x41564956;

// Loads a fresh module for each test. A test calls LoadModule first, wrapped in
// ASSERT_NO_FATAL_FAILURE, because a fatal assertion inside a helper leaves the helper but not the
// test.
class PlayModuleTest : public mediatest::MediaTest {
protected:
    // install: where BIXAPI says the board software lies (its "VP" folder
    // holds the hardware layer).
    void LoadModule(const std::string& install)
    {
        // The install folder has to be in the ini before the load, because the module already
        // consults BIXAPI while it is being loaded.
        ASSERT_TRUE(WritePrivateProfileString("Install", "Folder", install.c_str(), "bixapi.ini"));
        host = PremiereHost::Load();
        ASSERT_TRUE(host->Loaded()) << LoadLibraryFailure();
    }
    void LoadModule()
    {
        std::string folder = ProgramFolder();
        folder.pop_back();
        LoadModule(folder);
    }
    void TearDown() override
    {
        // The module is let go before the base fixture takes down the surroundings it ran in.
        host.reset();
        MediaTest::TearDown();
    }
    // A DV AVI of a tape's first 20 frames; empty when it could not be written.
    std::string WriteClip()
    {
        const std::vector<mediatest::Frame> frames =
            mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("tape.dv"), false, 1), 120000);
        const std::string clip = Folders().Path("clip.avi");
        // The tape must yield at least 20 frames, or the end iterator would lie outside the
        // vector. A result of 0 from the writer becomes an empty path, which the tests assert
        // against before they use the clip.
        return mediatest::WriteClipFile(clip, {frames.begin(), frames.begin() + 20}) != 0 ? clip : std::string();
    }
    // The selectors the transition module beside the playback module took.
    std::vector<LONG> TransitionCalls() const
    {
        // Loading a module that is already in the process gives the same instance with one more
        // reference, so this reads the log that the playback module's calls filled. FreeLibrary
        // below gives that reference back.
        HMODULE transition = LoadLibrary("Plug-ins/fx-Tirvane Transition.prm");
        const auto calls =
            transition ? reinterpret_cast<const std::vector<LONG>* (*)()>(GetProcAddress(transition, "TestModuleCalls"))
                       : nullptr;
        // The list belongs to the module, so it is copied before the reference is dropped. A lone
        // -1 stands for a missing module or export and cannot be mistaken for an empty log.
        std::vector<LONG> out = calls ? *calls() : std::vector<LONG>{-1};
        if (transition)
            FreeLibrary(transition);
        return out;
    }
    std::unique_ptr<PremiereHost> host;
};

// Formats are asked for by index, 0 to 4 here, until the module answers that there are no more.
TEST_F(PlayModuleTest, ModuleInformationNamesTheDvFormats)
{
    ASSERT_NO_FATAL_FAILURE(LoadModule());
    const char* subtypes[] = {"TDVC", "tdvc", "dvsd", "DVSD", "nvsd"};
    for (int i = 0; i < 5; ++i) {
        RtModuleInfo info{};
        ASSERT_EQ(host->ModuleInfo(i, info), kPlayDone);
        EXPECT_EQ(info.fileType, kAviv);
        EXPECT_EQ(info.subtype, MakeFourCC(subtypes[i][0], subtypes[i][1], subtypes[i][2], subtypes[i][3]));
        EXPECT_EQ(info.creator, kCreator);
    }
    // A fresh zeroed record shows that the call which ends the list still fills in the file type,
    // creator and capabilities.
    RtModuleInfo info{};
    EXPECT_EQ(host->ModuleInfo(5, info), kPlayNoMoreFormats);
    EXPECT_EQ(info.fileType, kAviv);
    EXPECT_EQ(info.creator, kCreator);
    EXPECT_EQ(std::vector<LONG>(info.caps, info.caps + 7), (std::vector<LONG>{7, 1, 1, 1, 1923, -1, 6}));
    host->SetVersion(2);
    ASSERT_EQ(host->ModuleInfo(0, info), kPlayDone);
    // The record still held 1923, -1 and 6 from the call before, so the zeros show that the last
    // three values are overwritten for interface version 2, not just left alone.
    EXPECT_EQ(std::vector<LONG>(info.caps, info.caps + 7), (std::vector<LONG>{7, 1, 1, 1, 0, 0, 0}));
}

TEST_F(PlayModuleTest, StartUpRegistersThePreferencesAndTellsTheTransitionModule)
{
    ASSERT_NO_FATAL_FAILURE(LoadModule());
    ASSERT_EQ(host->StartUp(), kPlayDone);
    const auto* block = static_cast<const BYTE*>(host->RegisteredBlock(kCreator));
    ASSERT_TRUE(block);
    EXPECT_EQ(std::memcmp(block, "TSLx", 4), 0);
    // The log is cumulative: one entry after start-up, and the shutdown selector appended to it
    // further down.
    EXPECT_EQ(TransitionCalls(), std::vector<LONG>{4096});
    EXPECT_TRUE(TakeDialogs().empty()); // a 6.0 host is not asked about its class
    ASSERT_EQ(host->ShutDown(), kPlayDone);
    EXPECT_EQ(TransitionCalls(), (std::vector<LONG>{4096, 4097}));
}

// The same loaded module is started twice, first without the registry value and then with it, so
// the class has to be looked up at each start-up and not remembered from the first.
TEST_F(PlayModuleTest, AnOlderHostWithoutTheRealtimeClassIsToldOnce)
{
    ASSERT_NO_FATAL_FAILURE(LoadModule());
    host->SetVersion(2);
    ASSERT_EQ(host->StartUp(), kPlayDone);
    std::vector<DialogRecord> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0].text.find("real time function"), std::string::npos);
    ASSERT_EQ(host->ShutDown(), kPlayDone);

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\ADOBE\\Premiere\\5.0", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The length of 3 covers the two letters and the closing zero, which a REG_SZ value includes.
    ASSERT_EQ(RegSetValueEx(key, "CLASS", 0, REG_SZ, reinterpret_cast<const BYTE*>("RT"), 3), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(host->StartUp(), kPlayDone);
    EXPECT_TRUE(TakeDialogs().empty());
    ASSERT_EQ(host->ShutDown(), kPlayDone);
}

// A result of 9 is a refusal and 0 is success. Selectors 41 and 46 appear under both versions:
// accepted at 3, refused at 2. Selector 30 is accepted at both, so the version limits some
// selectors and not the whole table.
TEST_F(PlayModuleTest, SelectorsOutsideTheTableAndTheInterfaceVersionAreRefused)
{
    ASSERT_NO_FATAL_FAILURE(LoadModule());
    ASSERT_EQ(host->StartUp(), kPlayDone);
    struct Case {
        LONG version;
        LONG selector;
        LONG result;
    } cases[] = {{3, 0, 9},  {3, 17, 9}, {3, 24, 9}, {3, 30, 0}, {3, 41, 0}, {3, 45, 0},
                 {3, 46, 0}, {3, 47, 0}, {3, 53, 9}, {2, 41, 9}, {2, 46, 9}, {2, 30, 0}};
    for (const Case& c : cases) {
        host->SetVersion(c.version);
        EXPECT_EQ(host->Call(c.selector), c.result) << "version " << c.version << " selector " << c.selector;
    }
    // The last case leaves version 2 set; shutdown should run under the version that start-up saw.
    host->SetVersion(3);
    ASSERT_EQ(host->ShutDown(), kPlayDone);
}

TEST_F(PlayModuleTest, OpensAFileAsAOneClipTimelineAndClosesIt)
{
    ASSERT_NO_FATAL_FAILURE(LoadModule());
    ASSERT_EQ(host->StartUp(), kPlayDone);
    const std::string clip = WriteClip();
    ASSERT_FALSE(clip.empty());

    void* object = nullptr;
    ASSERT_EQ(host->OpenFile(clip, &object), kPlayDone);
    ASSERT_TRUE(object);
    HostRectRecord rect{};
    EXPECT_EQ(host->Call(4, object, &rect), kPlayDone);
    EXPECT_EQ(std::vector<LONG>({rect.left, rect.top, rect.right, rect.bottom}), (std::vector<LONG>{0, 0, 720, 480}));
    LONG first = 0, last = 0, render = 0;
    ASSERT_EQ(host->Query(object, 5, first, last, render), kPlayDone);
    // The 20 frames of the clip are numbered 0 to 19, and a query at any of them gives the bounds
    // of the whole stretch.
    EXPECT_EQ(std::vector<LONG>({first, last, render}), (std::vector<LONG>{0, 19, 0}));
    ASSERT_EQ(host->Query(object, 100, first, last, render), kPlayDone);
    // Past the end the stretch starts at the first free frame, 20, and a last frame of -1 means
    // that it has no end.
    EXPECT_EQ(std::vector<LONG>({first, last, render}), (std::vector<LONG>{20, -1, 0}));
    EXPECT_EQ(host->Close(object), kPlayDone);

    // Not there, or not a DV AVI: refused, and no object.
    const std::string text = Folders().Path("notes.avi");
    kova::test::WriteFileBytes(text, "RIFF\4\0\0\0WAVE");
    for (const std::string& path : {Folders().Path("missing.avi"), text}) {
        // A non-null start value makes the check below prove that a refused open clears the
        // caller's pointer.
        object = reinterpret_cast<void*>(1);
        EXPECT_EQ(host->OpenFile(path, &object), kPlayCannotOpen) << path;
        EXPECT_EQ(object, nullptr);
    }
    ASSERT_EQ(host->ShutDown(), kPlayDone);
    // Counted after shutdown, so that blocks the module keeps between start-up and shutdown are
    // included.
    EXPECT_EQ(host->LiveBlocks(), 0);
}

TEST_F(PlayModuleTest, BuildsAndEditsATimelineSelectorBySelector)
{
    ASSERT_NO_FATAL_FAILURE(LoadModule());
    ASSERT_EQ(host->StartUp(), kPlayDone);
    const std::string clip = WriteClip();
    ASSERT_FALSE(clip.empty());

    void* object = nullptr;
    ASSERT_EQ(host->OpenTimeline(&object), kPlayDone);
    ASSERT_TRUE(object);
    // Queries each given frame and appends the first and last frame of the stretch around it, so
    // four frames give eight numbers to compare.
    const auto ranges = [&](std::initializer_list<LONG> at) {
        std::vector<LONG> out;
        for (LONG frame : at) {
            LONG first = 0, last = 0, render = 0;
            EXPECT_EQ(host->Query(object, frame, first, last, render), kPlayDone);
            out.insert(out.end(), {first, last});
        }
        return out;
    };
    // Selectors 25 and 26 bracket the building of the timeline; the queries and edits come after
    // the closing one.
    ASSERT_EQ(host->Call(25, object), kPlayDone);
    ASSERT_EQ(host->AddClip(object, 0, 9, clip, 0), kPlayDone);
    ASSERT_EQ(host->AddClip(object, 10, 29, "", 0), kPlayDone);
    ASSERT_EQ(host->AddClip(object, 30, 49, clip, 0), kPlayDone);
    ASSERT_EQ(host->Call(26, object), kPlayDone);
    EXPECT_EQ(ranges({5, 15, 40, 60}), (std::vector<LONG>{0, 9, 10, 29, 30, 49, 50, -1}));
    // Ripple insert of 5 frames at 20, then the black stretch removed.
    ASSERT_EQ(host->Insert(object, *host->ClipSegment(20, 24, clip, 3)), kPlayDone);
    // The insert splits the black stretch 10-29 into 10-19 and, moved on by 5, 25-34. The clip
    // behind it goes from 30-49 to 35-54.
    EXPECT_EQ(ranges({12, 22, 27, 40}), (std::vector<LONG>{10, 19, 20, 24, 25, 34, 35, 54}));
    ASSERT_EQ(host->Remove(object, 10, 19), kPlayDone);
    // Ten frames go, so everything behind moves back by 10: the inserted clip from 20-24 to 10-14,
    // the remaining black from 25-34 to 15-24.
    EXPECT_EQ(ranges({5, 12, 20}), (std::vector<LONG>{0, 9, 10, 14, 15, 24}));
    // A shift back of 5 at 15 takes out the inserted clip.
    ASSERT_EQ(host->Shift(object, 15, -5), kPlayDone);
    // Frames 10-14 are overrun by what follows: the black moves from 15-24 to 10-19, and the last
    // clip from 25-44 to 20-39.
    EXPECT_EQ(ranges({5, 12, 20}), (std::vector<LONG>{0, 9, 10, 19, 20, 39}));
    EXPECT_EQ(host->Close(object), kPlayDone);
    ASSERT_EQ(host->ShutDown(), kPlayDone);
    EXPECT_EQ(host->LiveBlocks(), 0);
}

TEST_F(PlayModuleTest, TheHardwareLayerComesFromTheInstallFoldersVpFolderOnly)
{
    // An install folder without the hardware layer: nothing to play on,
    // though the layer lies beside the libraries.
    ASSERT_NO_FATAL_FAILURE(LoadModule(Folders().Base()));
    // Start-up succeeds without a hardware layer; the lack of one shows when a timeline is opened.
    ASSERT_EQ(host->StartUp(), kPlayDone);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(host->OpenTimeline(&object), kPlayUnsupported);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(host->ShutDown(), kPlayDone);
}

TEST_F(PlayModuleTest, ABoardInformationLibraryTooOldBindsNoHardwareLayer)
{
    // Written before the load, since the version check happens there: the dialog is already
    // waiting before StartUp is called.
    ASSERT_TRUE(WritePrivateProfileString("Library", "Version", "65546", "bixapi.ini")); // 0x0001000A
    ASSERT_NO_FATAL_FAILURE(LoadModule());
    std::vector<DialogRecord> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, "BIXAPI.DLL is too old.");
    ASSERT_EQ(host->StartUp(), kPlayDone);
    void* object = reinterpret_cast<void*>(1);
    // The module stays loaded and starts up in spite of the dialog, but refuses to open a
    // timeline, just as with no hardware layer in the install folder.
    EXPECT_EQ(host->OpenTimeline(&object), kPlayUnsupported);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(host->ShutDown(), kPlayDone);
}

} // namespace
