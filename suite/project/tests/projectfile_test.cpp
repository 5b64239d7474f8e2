// The project file read from golden files built byte by byte, written back
// byte-identical, and saved so that a failure keeps the old file.
#include "suite/projectfile.h"
#include "suite/projectsave.h"

#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace koedit {
namespace {

// Little-endian bytes built by hand.
struct Bytes {
    Bytes& W(WORD v)
    {
        b.push_back(static_cast<BYTE>(v));
        b.push_back(static_cast<BYTE>(v >> 8));
        return *this;
    }
    // Low word first, so 517 goes in as 05 02 00 00.
    Bytes& D(DWORD v) { return W(static_cast<WORD>(v)).W(static_cast<WORD>(v >> 16)); }
    // Good for strings shorter than 255 characters: in this format a length byte of 0xFF means
    // that a 16-bit length follows.
    Bytes& S(const std::string& s)
    {
        b.push_back(static_cast<BYTE>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // An entry without level points.
    Bytes& Levels(WORD start, WORD end) { return D(0).W(start).W(end); }
    std::vector<BYTE> b;
};

// A bin item record: name, path, in, out, audio rate and bits.
Bytes& Item(Bytes& b, const std::string& path, DWORD in, DWORD out)
{
    // The name is what follows the last slash. Without a slash, rfind gives npos, and npos + 1
    // wraps to 0, so the whole path becomes the name.
    return b.S(path.substr(path.rfind('/') + 1)).S(path).D(in).D(out).D(48000).D(16);
}

// The same values that Item writes as bytes, as a record for tests that start from the encoder.
BinItemRecord Record(const std::string& path, DWORD in, DWORD out)
{
    return {path.substr(path.rfind('/') + 1), path, in, out, 48000, 16};
}

// Two zero counts, eight bytes. That is not the same as an effect section with no bytes, which is
// what decoding version 511 gives.
std::vector<BYTE> EmptyEffects() { return Bytes().D(0).D(0).b; }

TEST(ProjectFileTest, GoldenFilesOfEveryVersionOpenWithTheirContents)
{
    kova::test::PrivateFolders folders;
    const std::string clip = folders.Path("bin.avi");
    // Decoding drops a bin item whose file is missing, so this one has to exist; its content does
    // not matter here.
    kova::test::WriteFileBytes(clip, "RIFF");
    // 258: no audio mode, no 16:9 flag, no file name; one AVI on Main AV
    // with two level points, one bin item.
    Bytes v258;
    // The header begins with version, bin item count and Main AV count. Version 511 adds the audio
    // mode after them, and 517 the 16:9 flag after that.
    v258.D(258).D(1).D(1);
    // The point count stands before the two edge levels, the points behind them: in 3, out 40, two
    // points, levels 90 and 80, then level 50 at 5 and 60 at 9.
    v258.S("/m/a.avi").D(3).D(40).D(2).W(90).W(80).D(5).W(50).D(9).W(60);
    v258.D(0).D(0).D(0);    // Insert AV, Ex Audio 1 and 2
    Item(v258, clip, 1, 2); // the bin item
    v258.D(12).D(10).D(7);

    // 511: audio mode and file name, no effect section: the bin follows the
    // timeline directly. A still image carries its generated clip's path;
    // Insert AV and Ex Audio entries carry their starts.
    Bytes v511;
    v511.D(511).D(1).D(2).D(32016);
    v511.S("/m/a.avi").D(0).D(9).Levels(100, 100);
    // The upper-case extension must still count as a still image. Taken for an AVI, the entry
    // would have the start of its second path read as a point count.
    v511.S("/m/p.PNG").D(0).D(24).S("/m/p.dvf").Levels(100, 100);
    // The start, 30, follows the out point; Main AV entries have no such field.
    v511.D(1).S("/m/b.avi").D(2).D(4).D(30).Levels(70, 70);
    // In 0, out 99, start 5, one point, both edge levels 100, then level 20 at 8.
    v511.D(1).S("/m/w.wav").D(0).D(99).D(5).D(1).W(100).W(100).D(8).W(20);
    v511.D(0);
    Item(v511, folders.Path("gone.avi"), 0, 5); // its file is missing: dropped
    v511.D(0).D(1).D(0).S("render.avi");

    // 517: every field; an empty effect section.
    Bytes v517;
    v517.D(517).D(0).D(1).D(44100).D(1);
    // A colour clip carries a generated path just as a still does.
    v517.S("/m/c.clr").D(0).D(4).S("/m/c.dvf").Levels(100, 100);
    v517.D(0).D(0).D(0);
    const std::vector<BYTE> effects = EmptyEffects();
    // The effect section lies between the tracks and the bin items, of which this file has none,
    // so the view values come next.
    v517.b.insert(v517.b.end(), effects.begin(), effects.end());
    v517.D(3).D(25).D(2).S("t.avi");

    const ProjectFile p258 = DecodeProject(v258.b);
    const ProjectFile p511 = DecodeProject(v511.b);
    const ProjectFile p517 = DecodeProject(v517.b);

    EXPECT_EQ(p258.audioMode, kDefaultAudioMode);
    EXPECT_EQ(p258.wide, 0u);
    EXPECT_EQ(p258.timelineFileName, "");
    ASSERT_EQ(p258.timeline.tracks[kTrackMainAV].size(), 1u);
    const TrackEntryRecord& a = p258.timeline.tracks[kTrackMainAV][0];
    EXPECT_EQ(a.path, "/m/a.avi");
    EXPECT_EQ(a.in, 3u);
    EXPECT_EQ(a.out, 40u);
    EXPECT_EQ(a.levels, (LevelRecord{90, 80, {{5, 50}, {9, 60}}}));
    ASSERT_EQ(p258.bin.items.size(), 1u);
    EXPECT_EQ(p258.bin.items[0].path, clip);
    EXPECT_EQ(p258.bin.items[0].out, 2u);
    EXPECT_EQ(p258.view, (ViewState{12, 10, 7}));

    EXPECT_EQ(p511.audioMode, 32016u);
    EXPECT_TRUE(p511.effects.bytes.empty());
    ASSERT_EQ(p511.timeline.tracks[kTrackMainAV].size(), 2u);
    EXPECT_EQ(p511.timeline.tracks[kTrackMainAV][0].generatedPath, "");
    EXPECT_EQ(p511.timeline.tracks[kTrackMainAV][1].generatedPath, "/m/p.dvf");
    EXPECT_EQ(p511.timeline.tracks[kTrackInsertAV][0].start, 30u);
    EXPECT_EQ(p511.timeline.tracks[kTrackInsertAV][0].levels.startLevel, 70);
    EXPECT_EQ(p511.timeline.tracks[kTrackExAudio1][0].start, 5u);
    EXPECT_EQ(p511.timeline.tracks[kTrackExAudio1][0].levels.points, (std::vector<LevelPointRecord>{{8, 20}}));
    EXPECT_TRUE(p511.timeline.tracks[kTrackExAudio2].empty());
    EXPECT_TRUE(p511.bin.items.empty());
    // The dropped bin item leaves a message behind, so the loss is reported and not silent.
    EXPECT_EQ(p511.bin.messages.size(), 1u);
    EXPECT_EQ(p511.timelineFileName, "render.avi");
    // Saved as 517 it gets the (empty) effect section it lacked.
    const ProjectFile again = DecodeProject(EncodeProject(p511));
    EXPECT_EQ(again.version, kProjectVersion);
    EXPECT_EQ(again.timeline, p511.timeline);
    EXPECT_EQ(again.effects.bytes, EmptyEffects());

    EXPECT_EQ(p517.audioMode, 44100u);
    EXPECT_EQ(p517.wide, 1u);
    EXPECT_EQ(p517.timeline.tracks[kTrackMainAV][0].generatedPath, "/m/c.dvf");
    EXPECT_EQ(p517.effects.bytes, EmptyEffects());
    EXPECT_EQ(p517.view, (ViewState{3, 25, 2}));
    EXPECT_EQ(p517.timelineFileName, "t.avi");

    // What the editor reads it writes again, byte for byte, as version 517.
    EXPECT_EQ(EncodeProject(p517), v517.b);
}

TEST(ProjectFileTest, AnEmptyTimelineHasNeitherTimelineNorEffectSection)
{
    kova::test::PrivateFolders folders;
    const std::string clip = folders.Path("bin.wav");
    kova::test::WriteFileBytes(clip, "RIFF");
    Bytes file;
    // A Main AV count of 0 ends the timeline at once: the other three track counts are absent too,
    // and the bin items start right behind the 20-byte header.
    file.D(517).D(2).D(0).D(48000).D(0);
    // Item returns the builder it was given, so the inner call writes first: 5 to 6, then 7 to 8.
    // Two items with the same path both stay.
    Item(Item(file, clip, 5, 6), clip, 7, 8);
    file.D(1).D(0).D(0).S("");
    const ProjectFile p = DecodeProject(file.b);
    EXPECT_EQ(p.bin.items.size(), 2u);
    EXPECT_EQ(p.view, (ViewState{1, 0, 0}));
    EXPECT_EQ(EncodeProject(p), file.b);
}

TEST(ProjectFileTest, LongStringsTakeTheArchiveLengthForms)
{
    ProjectFile p;
    p.timeline.tracks[kTrackMainAV].push_back({std::string(300, 'x') + ".avi", 0, 1, 0, "", {}});
    p.effects.bytes = EmptyEffects();
    const std::vector<BYTE> bytes = EncodeProject(p);
    // Header, then 0xFF and the 16-bit length of the path.
    ASSERT_GT(bytes.size(), 23u);
    // Five header DWORDs fill bytes 0 to 19, so the first entry's path begins at 20.
    EXPECT_EQ(bytes[20], 0xFF);
    // 300 characters and ".avi" make 304, or 0x0130: byte 21 holds 0x30 and byte 22 holds 0x01.
    EXPECT_EQ(bytes[21] | bytes[22] << 8, 304);
    EXPECT_EQ(DecodeProject(bytes).timeline, p.timeline);
}

TEST(ProjectFileTest, ANewerVersionAndEveryTruncationAreRefused)
{
    // Apart from its number this is a complete empty project in the 517 layout, so the version
    // alone must cause the refusal.
    EXPECT_THROW(DecodeProject(Bytes().D(518).D(0).D(0).D(48000).D(0).D(0).D(0).D(0).S("").b), ProjectVersionError);

    ProjectFile p;
    // Points, a second track, effects, bin items and a file name give the loop below a cut inside
    // each kind of field.
    p.timeline.tracks[kTrackMainAV].push_back({"/m/a.avi", 0, 9, 0, "", {100, 100, {{3, 40}}}});
    p.timeline.tracks[kTrackExAudio2].push_back({"/m/w.wav", 0, 9, 4, "", {}});
    p.effects.bytes = EmptyEffects();
    p.timelineFileName = "name.avi";
    p.bin.items = {Record("/m/c1.clr", 0, 1), Record("/m/c2.clr", 0, 1)};
    const std::vector<BYTE> whole = EncodeProject(p);
    // Runs from the empty file to one byte short of the whole. A cut that falls exactly between
    // two sections must throw as well.
    for (std::size_t size = 0; size < whole.size(); ++size)
        EXPECT_THROW(DecodeProject({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)}),
                     CArchiveException)
            << size;
}

TEST(ProjectFileTest, OnlyDvcPathsOpenAsProjects)
{
    const std::pair<const char*, bool> cases[] = {
        {"/p/show.dvc", true}, {"/p/SHOW.DVC", true}, {"a.dvc", true},
        {".dvc", false},       {"/p/show.dv", false}, {"/p/show.avi", false},
    };
    for (const auto& [path, project] : cases)
        EXPECT_EQ(IsProjectPath(path), project) << path;
}

TEST(ProjectFileTest, TheTimelineReaderGivesTheEntriesWithoutTheRest)
{
    kova::test::PrivateFolders folders;
    ProjectFile p;
    p.timeline.tracks[kTrackMainAV] = {{"/m/1.avi", 0, 9, 0, "", {}}, {"/m/2.avi", 5, 6, 0, "", {}}};
    p.effects.bytes = EmptyEffects();
    p.bin.items = {Record("/m/c.clr", 0, 1)};
    const std::string path = folders.Path("p.dvc");
    ASSERT_EQ(SaveFileDurably(path, EncodeProject(p)), kFileNone);
    const ProjectFile read = ReadProjectTimeline(path);
    EXPECT_EQ(read.timeline, p.timeline);
    // A missing file comes out as the same exception type as a damaged one, so callers of this
    // reader have one type to catch.
    EXPECT_THROW(ReadProjectTimeline(folders.Path("none.dvc")), CArchiveException);
}

// Fails with a full disk after a number of bytes.
class FullDisk : public FileSink {
public:
    // The room is the number of bytes taken before the disk counts as full.
    explicit FullDisk(std::size_t room) : room_(room) {}
    long Write(int fd, const void* buf, std::size_t n) override
    {
        if (room_ == 0) {
            errno = ENOSPC;
            return -1;
        }
        // Takes what still fits and returns that smaller number, as a real short write does. With
        // room for 3000, a write of 5000 bytes returns 3000, and the call for the rest gets
        // ENOSPC.
        const std::size_t part = std::min(n, room_);
        room_ -= part;
        return FileSink::Write(fd, buf, part);
    }

private:
    std::size_t room_;
};

TEST(ProjectFileTest, ASaveThatFailsHalfwayKeepsTheOldFile)
{
    kova::test::PrivateFolders folders;
    const std::string path = folders.Path("show.dvc");
    ProjectFile old;
    old.timeline.tracks[kTrackMainAV].push_back({"/m/old.avi", 0, 9, 0, "", {}});
    old.effects.bytes = EmptyEffects();
    const std::vector<BYTE> oldBytes = EncodeProject(old);
    ASSERT_EQ(SaveFileDurably(path, oldBytes), kFileNone);

    ProjectFile next = old;
    // The long name takes the encoded project past the 3000 bytes of room, so the failure comes
    // after part of the data has been written.
    next.timeline.tracks[kTrackMainAV].push_back({std::string(5000, 'n') + ".avi", 0, 9, 0, "", {}});
    FullDisk disk(3000);
    EXPECT_EQ(SaveFileDurably(path, EncodeProject(next), &disk), kFileDiskFull);
    EXPECT_EQ(FileErrorText(kFileDiskFull), "ディスクの空き容量が足りません。");

    std::vector<BYTE> now;
    ASSERT_EQ(ReadWholeFile(path, now), kFileNone);
    EXPECT_EQ(now, oldBytes);
    EXPECT_EQ(DecodeProject(now).timeline, old.timeline);
    // No temporary file stays beside it.
    int files = 0;
    // Looks at the top level of the folder only and skips subfolders; the one file expected is
    // show.dvc itself.
    for (const auto& entry : std::filesystem::directory_iterator(folders.Base()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);

    // A folder that does not exist.
    EXPECT_EQ(SaveFileDurably(folders.Path("none/show.dvc"), oldBytes), kFileNotFound);
}

TEST(ProjectFileTest, FileErrorsSayTheirCause)
{
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "ファイルがみつかりません。"},       {EMFILE, "これ以上ファイルをオープンすることができません。"},
        {EACCES, "ファイルの参照が拒否されました。"}, {ENOSPC, "ディスクの空き容量が足りません。"},
        {EIO, "ファイルエラーが発生しました。"},
    };
    for (const auto& [err, text] : cases)
        EXPECT_EQ(FileErrorText(FileErrorOfErrno(err)), text) << err;
    // The generic code has a text of its own, different from the one EIO leads to.
    EXPECT_EQ(FileErrorText(kFileGeneric), "未知のエラーが発生しました。");
}

} // namespace
} // namespace koedit
