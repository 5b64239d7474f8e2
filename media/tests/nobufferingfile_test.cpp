/*
 * Drives CNoBufferingFile against real files in the test's folder and checks both the bytes on
 * disk and the position the object reports. The object works through a window of 65536 bytes:
 * writes gather there until it is full or Close flushes it, and reads and seeks move inside it or
 * load another block. The fixture's helpers make files of a computed byte pattern, so that what
 * comes back can be compared with what went in. The failure tests check the error code, the path
 * in the result, and whether the engine's reporter heard of it.
 */
#include "media/nobufferingfile.h"

#include "mediatest.h"
#include "platform/lasterror.h"

#include <sys/resource.h>
#include <csignal>
#include <numeric>

namespace {

using mediatest::ReadFile;

class NoBufferingFileTest : public mediatest::MediaTest {
protected:
    // The i / 256 term raises the value by one every 256 bytes, so byte 0 is 0 and byte 256 is 1,
    // and data shifted by 256 bytes does not compare equal.
    std::vector<BYTE> Pattern(std::size_t n)
    {
        std::vector<BYTE> v(n);
        for (std::size_t i = 0; i < n; ++i)
            v[i] = static_cast<BYTE>(i * 7 + i / 256);
        return v;
    }
    void WriteFile(const std::string& path, const std::vector<BYTE>& data)
    {
        CNoBufferingFile f;
        ASSERT_TRUE(f.Open(path, CNoBufferingFile::modeWrite));
        ASSERT_TRUE(f.Write(data.data(), static_cast<DWORD>(data.size())));
        ASSERT_TRUE(f.Close());
        // Close has padded the last block to 65536 bytes, so the file is cut back to its real
        // length: 70000 bytes would otherwise stay 131072.
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(data.size())), 0);
    }
    // A file of n pattern bytes, opened for reading; its bytes in data.
    void OpenPattern(CNoBufferingFile& f, const std::string& name, std::size_t n, std::vector<BYTE>& data)
    {
        const std::string path = Folders().Path(name);
        data = Pattern(n);
        // A failed ASSERT in a helper only returns from that helper; this wrapper makes the caller
        // stop too, and tests wrap OpenPattern for the same reason.
        ASSERT_NO_FATAL_FAILURE(WriteFile(path, data));
        ASSERT_TRUE(f.Open(path, CNoBufferingFile::modeRead));
    }
};

} // namespace

TEST_F(NoBufferingFileTest, ClosePadsTheLastBlockAndAFullWindowIsWrittenAtOnce)
{
    const std::string path = Folders().Path("a.bin");
    CNoBufferingFile f;
    ASSERT_TRUE(f.Open(path, CNoBufferingFile::modeWrite));
    EXPECT_EQ(f.GetAccess(), GENERIC_WRITE);
    const std::vector<BYTE> data = Pattern(10);
    ASSERT_TRUE(f.Write(data.data(), 10));
    EXPECT_EQ(GetFileLength(path), 0) << "a partial window stays in memory";
    ASSERT_TRUE(f.Close());
    const std::vector<BYTE> back = ReadFile(path);
    ASSERT_EQ(back.size(), 65536u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));

    ASSERT_TRUE(f.Open(path, CNoBufferingFile::modeWrite));
    EXPECT_EQ(GetFileLength(path), 0) << "an existing file is truncated";
    const std::vector<BYTE> block = Pattern(65536);
    // Exactly one full window: it reaches the disk during Write, before Close, which then has no
    // partial block to pad.
    ASSERT_TRUE(f.Write(block.data(), 65536));
    EXPECT_EQ(GetFileLength(path), 65536);
    EXPECT_EQ(f.GetPosition(), 65536u);
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(GetFileLength(path), 65536) << "nothing was left to flush";
}

TEST_F(NoBufferingFileTest, ReadsDeliverWhatTheFileHoldsAndNothingStale)
{
    CNoBufferingFile f;
    std::vector<BYTE> data;
    ASSERT_NO_FATAL_FAILURE(OpenPattern(f, "b.bin", 70000, data));
    // The buffer is larger than the file, so one Read has to cross from the full first block into
    // the short second one, 65536 + 4464 bytes, and stop at the file's end.
    std::vector<BYTE> buffer(100000, 0xEE);
    EXPECT_EQ(f.Read(buffer.data(), 100000), 70000u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin()));
    EXPECT_EQ(f.Read(buffer.data(), 100), 0u) << "the short last window must not be handed out again";
    EXPECT_EQ(f.Read(buffer.data(), 100), 0u);

    // In pieces across the block boundary.
    ASSERT_EQ(f.Seek(65530, 0), 65530u);
    BYTE piece[20];
    // Six bytes come from the end of the first block (65530 to 65535) and fourteen from the
    // second, which leaves the position at 65550.
    EXPECT_EQ(f.Read(piece, 20), 20u);
    EXPECT_TRUE(std::equal(piece, piece + 20, data.begin() + 65530));
    EXPECT_EQ(f.GetPosition(), 65550u);
}

TEST_F(NoBufferingFileTest, SeekMovesInsideTheWindowOrLoadsAnotherBlock)
{
    CNoBufferingFile f;
    std::vector<BYTE> data;
    ASSERT_NO_FATAL_FAILURE(OpenPattern(f, "c.bin", 200000, data));
    // The cases run in order and the relative ones (origin 1) build on the case before: -65535
    // from 65535 gives 0, and -1 from 150000 gives 149999. 65535 is the last byte of the first
    // block, and 199999 the last of the file.
    struct Case {
        LONGLONG offset;
        UINT origin;
        DWORD expected;
    } cases[] = {
        {100, 0, 100}, {65535, 0, 65535}, {-65535, 1, 0}, {150000, 0, 150000}, {-1, 1, 149999}, {199999, 0, 199999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.Seek(c.offset, c.origin), c.expected);
        BYTE b = 0;
        ASSERT_EQ(f.Read(&b, 1), 1u);
        EXPECT_EQ(b, data[c.expected]);
        // Takes back the byte just read, so that the next relative case starts from c.expected and
        // not one past it.
        f.Seek(-1, 1);
    }
    // A seek to 0 succeeds with 0; failures are told apart from it.
    EXPECT_EQ(f.Seek(0, 0), 0u);
    // Origin 2, counting from the end, is refused even with offset 0. The next seek fails because
    // it would land at -5, before the start.
    EXPECT_EQ(f.Seek(0, 2), CNoBufferingFile::kSeekFailed);
    EXPECT_EQ(f.Seek(-5, 1), CNoBufferingFile::kSeekFailed);
    EXPECT_EQ(f.Seek(400000, 0), CNoBufferingFile::kSeekFailed) << "a block past the end";
    EXPECT_EQ(f.GetPosition(), 0u) << "a failed seek leaves the position";
}

// Readers may share a file with each other, but a reader that is open keeps out both modeWrite and
// modeUpdate. The refusal has to come before the truncation, or the readers would lose the file
// under them.
TEST_F(NoBufferingFileTest, OpenersDoNotShareWhatWindowsWouldNotShare)
{
    const std::string path = Folders().Path("d.bin");
    WriteFile(path, Pattern(100));
    CNoBufferingFile reader1;
    CNoBufferingFile reader2;
    CNoBufferingFile writer;
    ASSERT_TRUE(reader1.Open(path, CNoBufferingFile::modeRead));
    EXPECT_TRUE(reader2.Open(path, CNoBufferingFile::modeRead));
    EXPECT_FALSE(writer.Open(path, CNoBufferingFile::modeWrite));
    EXPECT_EQ(GetFileLength(path), 100) << "a refused writer truncates nothing";
    EXPECT_FALSE(writer.Open(path, CNoBufferingFile::modeUpdate));
    EXPECT_TRUE(reader1.Close());
    EXPECT_TRUE(reader2.Close());
    // Succeeds only now that both readers are closed; one still open would refuse it as above.
    EXPECT_TRUE(writer.Open(path, CNoBufferingFile::modeUpdate));
    EXPECT_FALSE(reader1.Open(Folders().Path("missing"), CNoBufferingFile::modeRead));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(NoBufferingFileTest, AFailedOpenNamesItsCauseAndThePath)
{
    const std::string held = Folders().Path("held.bin");
    WriteFile(held, Pattern(100));
    CNoBufferingFile holder;
    // Stays open through the whole loop, since the sharing violation in the last case depends on
    // it.
    ASSERT_TRUE(holder.Open(held, CNoBufferingFile::modeRead));
    const std::string notFolder = Folders().Path("plain.bin");
    WriteFile(notFolder, Pattern(10));
    const struct Case {
        const char* what;
        std::string path;
        UINT mode;
        DWORD code;
    } cases[] = {
        {"missing file", Folders().Path("missing.avi"), CNoBufferingFile::modeRead, ERROR_FILE_NOT_FOUND},
        {"missing folder", Folders().Path("nowhere/clip.avi"), CNoBufferingFile::modeWrite, ERROR_PATH_NOT_FOUND},
        {"read from a missing folder", Folders().Path("nowhere/clip.avi"), CNoBufferingFile::modeRead,
         ERROR_PATH_NOT_FOUND},
        {"relative missing file", "missing-here.avi", CNoBufferingFile::modeRead, ERROR_FILE_NOT_FOUND},
        {"a file taken for a folder", notFolder + "/clip.avi", CNoBufferingFile::modeWrite, ERROR_PATH_NOT_FOUND},
        {"a folder", Folders().Base(), CNoBufferingFile::modeRead, ERROR_ACCESS_DENIED},
        {"a device", "/dev/full", CNoBufferingFile::modeWrite, ERROR_ACCESS_DENIED},
        {"read by another", held, CNoBufferingFile::modeWrite, ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : cases) {
        CNoBufferingFile f;
        // Cleared for each case, so that a code left by the previous open cannot pass for this
        // one's.
        SetLastError(ERROR_SUCCESS);
        const EngineResult opened = f.Open(c.path, c.mode);
        EXPECT_EQ(opened.code, c.code) << c.what;
        EXPECT_EQ(opened.path, c.path) << c.what;
        EXPECT_EQ(GetLastError(), c.code) << c.what << ": callers that report later read it there";
        EXPECT_FALSE(f.IsOpen()) << c.what;
    }
}

TEST_F(NoBufferingFileTest, AWriteOnAFullDiskNamesTheDiskAndTheFile)
{
    const std::string path = Folders().Path("full.bin");
    CNoBufferingFile f;
    ASSERT_TRUE(f.Open(path, CNoBufferingFile::modeWrite));
    const std::vector<BYTE> data = Pattern(3 * 65536);
    // Leaves room for one of the three blocks: the first is written, the second fails, and the
    // position stops at 65536.
    SimulateDiskSpace(65536);
    const EngineResult written = f.Write(data.data(), static_cast<DWORD>(data.size()));
    SimulateDiskSpace(-1);
    EXPECT_EQ(written.code, ERROR_DISK_FULL);
    EXPECT_EQ(written.path, path);
    EXPECT_EQ(written.Text(), "There is not enough space on the disk.");
    EXPECT_EQ(f.GetPosition(), 65536u);
    EXPECT_TRUE(TakeReports().empty()) << "a full disk is the caller's to report";
}

// By default SIGXFSZ ends a process that writes past its file size limit; with the signal ignored,
// the write returns an error that the engine can handle. Unlike a full disk, this error goes to
// the reporter as well as to the caller.
TEST_F(NoBufferingFileTest, PersistentWriteErrorsAreShownOnceAfterTheRetries)
{
    // A file size limit makes every block past it fail with an error that is
    // not a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards without privileges.
    limit.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    CNoBufferingFile f;
    ASSERT_TRUE(f.Open(Folders().Path("e.bin"), CNoBufferingFile::modeWrite));
    const std::vector<BYTE> data = Pattern(3 * 65536);
    const EngineResult written = f.Write(data.data(), static_cast<DWORD>(data.size()));
    // The limit holds for the whole process and any file it writes, so it is lifted before the
    // checks.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(written.code, ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(written.path, Folders().Path("e.bin"));
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].cause.code, ERROR_FILE_TOO_LARGE);
    // The type can carry other message box flags too, so only the icon bits are compared.
    EXPECT_EQ(reports[0].type & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_EQ(f.GetPosition(), 65536u) << "the failed block is not counted";
}
