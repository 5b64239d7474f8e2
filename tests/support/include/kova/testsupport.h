// Support shared by the suite's tests: private folders for each test, dialogs
// answered from a script and collected for assertions, the build's program
// and library folders, and child programs with bounded waits.
//
// Planned here: a helper that starts a private board service (kovakrnl on the
// board model) with the test's own runtime folder and a generated tape, and
// stops it afterwards. It belongs beside KovaTest once the service exists.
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

// build/bin and build/lib, from KOVA_BIN_DIR and KOVA_LIB_DIR (set for every
// test by kova_add_test).
std::string BinDir();
std::string LibDir();

// One fresh folder (mode 0700) holding the runtime folder (KOVA_RUNTIME_DIR),
// the configuration folder (KOVA_WINDIR) and the temporary folder (TMPDIR),
// each 0700. The variables point at them while the object lives; the old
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
    // A path for a file of the test's own, inside Base().
    std::string Path(const std::string& name) const { return base_ + "/" + name; }

private:
    std::string base_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// A program started by a test; killed and reaped when the object goes.
class ChildProcess {
public:
    // program: a program of BinDir() by name, or an absolute path. env:
    // "NAME=value" entries that add to or replace this process's environment.
    // Not Running() when it could not be started.
    static ChildProcess Spawn(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::string>& env = {});

    ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();

    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // True once the program ended within the time-out, with its exit status
    // (128 + the signal number when a signal ended it).
    bool Wait(std::chrono::milliseconds timeout, int* exitCode = nullptr);
    void Kill();

private:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    pid_t pid_ = -1;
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

} // namespace kova::test
