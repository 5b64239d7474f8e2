/*
 * Checks the process functions by starting the kovaargvprobe program and reading back the
 * arguments it wrote. The fixture passes the output file's name through the environment, which
 * children inherit. Further cases cover refused names, waiting with a time limit, and open
 * requests that are recorded instead of run.
 */
#include "platform/process.h"

#include "platform/fs.h"
#include "platform/lasterror.h"

#include "kova/testsupport.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using kova::test::WaitUntil;

namespace {

std::vector<std::string> read_argv(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    std::string arg;
    // Each argument ends in a NUL, so empty ones survive: "a", NUL, NUL reads back as "a" and "".
    while (std::getline(in, arg, '\0'))
        out.push_back(arg);
    return out;
}

class ProcessTest : public kova::test::KovaTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        out_ = Folders().Path("argv");
        setenv("KOVA_PROBE_OUT", out_.c_str(), 1);
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so a leftover variable would reach
        // children started by later tests.
        unsetenv("KOVA_PROBE_OUT");
        unsetenv("KOVA_PROBE_HOLD");
        KovaTest::TearDown();
    }
    std::string probe() const { return ProgramFolder() + "kovaargvprobe"; }
    std::string out_;
};

} // namespace

TEST_F(ProcessTest, SiblingGetsExactlyItsArgumentVector)
{
    // A shell would alter the blanks, quotes, dollar sign, backquotes and empty string; here they
    // must arrive unchanged.
    std::vector<std::string> args = { "/335", "a b", "semi;colon", "quote\"s", "'single'", "$HOME", "`id`", "", "--x" };
    pid_t pid = StartSiblingProgram("KovaArgvProbe.exe", args);
    ASSERT_GT(pid, 0);
    int code = -1;
    ASSERT_TRUE(WaitForProcess(pid, 30000, &code));
    EXPECT_EQ(code, 0);
    std::vector<std::string> expected = { probe() };
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(read_argv(out_), expected);
}

TEST_F(ProcessTest, WinExecSplitsOnBlanksOnly)
{
    // Two blanks in a row yield no empty word, and the quoted part is split at its blank with the
    // quotes kept.
    UINT r = WinExec("kovaargvprobe.exe /335  1234\ta;b \"c d\" >x |y", 5);
    EXPECT_GT(r, 31u);
    // WinExec gives no pid to wait for, so the output file is the signal. The probe renames it
    // into place when complete, so once it exists it can be read whole.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(out_); }));
    std::vector<std::string> expected = { probe(), "/335", "1234", "a;b", "\"c", "d\"", ">x", "|y" };
    EXPECT_EQ(read_argv(out_), expected);
}

TEST_F(ProcessTest, NamesOutsideTheProgramFolderAreRefused)
{
    // "kova..probe" has no separator and is refused for its two adjacent dots alone.
    for (const char* name : { "../test-bin/kovaargvprobe", "sub/kovaargvprobe", "..\\kovaargvprobe.exe",
                              "/bin/sh", "kova..probe", "..", "." }) {
        SetLastError(0);
        EXPECT_EQ(StartSiblingProgram(name, {}), -1) << name;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << name;
        EXPECT_EQ(WinExec((std::string(name) + " -c true").c_str(), 5), ERROR_ACCESS_DENIED) << name;
    }
    EXPECT_EQ(WinExec("", 5), ERROR_FILE_NOT_FOUND);
    // No search path: a program that exists elsewhere is not found.
    EXPECT_EQ(WinExec("sh -c true", 5), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(out_));
}

TEST_F(ProcessTest, WaitTimesOutWhileTheChildRunsAndReportsItsExit)
{
    std::string gate = Folders().Path("gate");
    setenv("KOVA_PROBE_HOLD", gate.c_str(), 1);
    // Without an output file the probe exits with 3 once the gate file lets it go, the code
    // expected below.
    unsetenv("KOVA_PROBE_OUT");
    pid_t pid = StartSiblingProgram("kovaargvprobe", {});
    ASSERT_GT(pid, 0);
    SetLastError(0);
    EXPECT_FALSE(WaitForProcess(pid, 20, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    std::ofstream(gate).put('x');
    int code = -1;
    ASSERT_TRUE(WaitForProcess(pid, 30000, &code));
    EXPECT_EQ(code, 3);

    // The successful wait reaped the child, so its pid can no longer be waited for; pid 1 is not a
    // child of the test.
    SetLastError(0);
    EXPECT_FALSE(WaitForProcess(pid, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(WaitForProcess(1, 0, nullptr));
}

TEST_F(ProcessTest, ShellOpenIsRecordedWhenSwitchedOff)
{
    std::string log = Folders().Path("shell-log");
    setenv("KOVA_SHELL_OPEN", "0", 1);
    setenv("KOVA_SHELL_OPEN_LOG", log.c_str(), 1);
    std::string cwd = fs::current_path().string();
    EXPECT_TRUE(OpenWithShell("-movie; rm x.mov"));
    EXPECT_TRUE(OpenWithShell("/out/clip.mpg"));
    unsetenv("KOVA_SHELL_OPEN");
    unsetenv("KOVA_SHELL_OPEN_LOG");

    // Only the relative name gains the working directory; the absolute one comes back as given.
    std::vector<std::string> expected = { cwd + "/-movie; rm x.mov", "/out/clip.mpg" };
    EXPECT_EQ(TakeShellOpenRequests(), expected);
    EXPECT_TRUE(TakeShellOpenRequests().empty());
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, expected);
}
