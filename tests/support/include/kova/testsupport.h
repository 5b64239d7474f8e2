// Support shared by the suite's tests: private folders for each test, dialogs
// answered from a script and collected for assertions, the build's program
// and library folders, child programs with bounded waits, and a private
// board service.
#pragma once

#include "platform/dialogscript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace kova::test {

// Checks the condition until it holds or the time-out passes; for waiting on
// other threads and processes without guessing a sleep.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Starts `writers` processes at once, each calling write(writer, i) for i
// from 0 to count - 1, and waits for them all: for what several programs
// change at the same time. Fails when a process could not be started or one
// of its writes returned false.
::testing::AssertionResult RunRacingWriters(int writers, int count, const std::function<bool(int, int)>& write);

// A whole file's bytes (empty when it cannot be read), and a file written
// with exactly the given bytes.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// SDL's sound from now on goes to the file at path without delay (its disk
// driver), for a test that reads back what was played.
void SendSoundToFile(const std::string& path);

// build/bin and build/lib, from KOVA_BIN_DIR and KOVA_LIB_DIR (set for every
// test by kova_add_test).
std::string BinDir();
std::string LibDir();

// One fresh folder (mode 0700) holding the runtime folder (KOVA_RUNTIME_DIR),
// the configuration folder (KOVA_WINDIR), the temporary folder (TMPDIR) and
// the cache folder (XDG_CACHE_HOME), each 0700. The variables point at them while the object lives; the old
// values come back and the folders are removed when it goes.
class PrivateFolders {
public:
    PrivateFolders();
    ~PrivateFolders();
    PrivateFolders(const PrivateFolders&) = delete;
    PrivateFolders& operator=(const PrivateFolders&) = delete;

    const std::string& Base() const { return base_; }
    std::string RuntimeDir() const { return base_ + "/run"; }
    std::string WinDir() const { return base_ + "/win"; }
    std::string TempDir() const { return base_ + "/tmp"; }
    std::string CacheDir() const { return base_ + "/cache"; }
    // A path for a file of the test's own, inside Base().
    std::string Path(const std::string& name) const { return base_ + "/" + name; }

private:
    std::string base_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// A folder, made at path, that can be written and entered but not listed
// (mode 0300) while the object lives; it can be listed again when the object
// goes, so that the test's folders can be removed. Root lists any folder:
// Listable() tells the test to skip.
class UnlistedFolder {
public:
    explicit UnlistedFolder(std::string path);
    ~UnlistedFolder();
    UnlistedFolder(const UnlistedFolder&) = delete;
    UnlistedFolder& operator=(const UnlistedFolder&) = delete;

    static bool Listable();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Runs mkdvtape with these arguments (which name the tape with --out) and
// gives its exit status, -1 when it did not end in time.
int MakeDvTape(const std::vector<std::string>& args);

// A program started by a test; killed and reaped when the object goes.
class ChildProcess {
public:
    // program: a program of BinDir() by name, or an absolute path. env:
    // "NAME=value" entries that add to or replace this process's environment.
    // Not Running() when it could not be started. The program leads a process
    // group of its own, which holds the programs it starts in turn.
    static ChildProcess Spawn(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::string>& env = {});

    ChildProcess(ChildProcess&& other) noexcept
        : pid_(std::exchange(other.pid_, -1)), group_(std::exchange(other.group_, -1))
    {
    }
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();

    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // True once the program ended within the time-out, with its exit status
    // (128 + the signal number when a signal ended it).
    bool Wait(std::chrono::milliseconds timeout, int* exitCode = nullptr);
    // Ends the program and whatever it started.
    void Kill();

private:
    explicit ChildProcess(pid_t pid) : pid_(pid), group_(pid) {}
    pid_t pid_ = -1;
    // Kept after the program ended: a sibling it started and left running
    // would hold the test's output open and outlive the test.
    pid_t group_ = -1;
};

// Fixture: private folders, and every dialog of the test's process answered
// from a script (by default each takes its default answer) and kept.
class KovaTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    PrivateFolders& Folders() { return *folders_; }

    // Answers for the next dialogs of this process, in order.
    void AnswerDialogs(std::vector<DialogAnswer> answers);
    // The dialogs of this process since the last call, oldest first.
    std::vector<DialogRecord> TakeDialogs();

    // Environment for a child whose dialogs are answered from these answers;
    // its dialogs are then read with ChildDialogs().
    std::vector<std::string> ChildDialogEnvironment(const std::vector<DialogAnswer>& answers);
    std::vector<DialogRecord> ChildDialogs() const;

private:
    std::unique_ptr<PrivateFolders> folders_;
};

// A private board service: kovakrnl on the board model, serving in the
// folders' runtime folder with their configuration folder (the registry the
// driver reads), its deck holding a tape that mkdvtape made in Base(). Stopped
// with SIGTERM (killed if it does not end) when the object goes.
struct BoardServiceOptions {
    std::string binding = "nt";         // nt or 9x
    std::string standard = "ntsc";      // of the board and of the tape
    int tapeSeconds = 2;
    // More of mkdvtape's options for that tape (start time code, drop-frame,
    // four-channel audio...).
    std::vector<std::string> tapeOptions = {};
    // The board's clock runs this many times as fast as real time: for tests
    // that wait on the deck's play and winding but measure no timing.
    int clockRate = 1;
    std::vector<std::string> arguments; // more of kovakrnl's options
};

class BoardService {
public:
    explicit BoardService(const PrivateFolders& folders, const BoardServiceOptions& options = {});
    ~BoardService();
    BoardService(const BoardService&) = delete;
    BoardService& operator=(const BoardService&) = delete;

    // True once the service answered on its socket; false when it ended
    // first or did not answer within the time-out.
    bool Ready() const { return ready_; }
    // The device name as CreateFile takes it: \\.\kovakrnl or \\.\kovakrnl.vxd.
    const std::string& DeviceName() const { return deviceName_; }
    const std::string& SocketPath() const { return socketPath_; }
    const std::string& LogPath() const { return logPath_; }
    const std::string& TapePath() const { return tapePath_; }
    std::string ReadLog() const;
    pid_t Pid() const { return child_ ? child_->Pid() : -1; }
    // Sends SIGTERM and waits for the end; false when it did not end in time.
    // exitCode: how it ended, also when it had ended by itself.
    bool Stop(int* exitCode = nullptr);

private:
    std::string deviceName_, socketPath_, logPath_, tapePath_;
    std::optional<ChildProcess> child_;
    std::optional<int> exitCode_;
    bool ready_ = false;
};

} // namespace kova::test
