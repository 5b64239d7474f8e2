#include "kova/testsupport.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/localsocket.h"

namespace kova::test {

namespace {

// Generous: under the sanitizers the tape maker's encoding and the service's
// start take their time.
constexpr std::chrono::seconds kStartTimeout{120};
constexpr std::chrono::seconds kStopTimeout{30};

} // namespace

BoardService::BoardService(const PrivateFolders& folders, const BoardServiceOptions& options)
{
    const bool nt = options.binding == "nt";
    const std::string socketName = nt ? "kovakrnl" : "kovakrnl.vxd";
    deviceName_ = "\\\\.\\" + socketName;
    socketPath_ = folders.RuntimeDir() + "/" + socketName;
    logPath_ = folders.RuntimeDir() + "/" + socketName + ".log";
    tapePath_ = folders.Path("board-tape-" + options.standard + ".dv");

    if (access(tapePath_.c_str(), R_OK) != 0) {
        std::vector<std::string> tape = {
            "--standard", options.standard, "--seconds", std::to_string(options.tapeSeconds), "--out", tapePath_};
        tape.insert(tape.end(), options.tapeOptions.begin(), options.tapeOptions.end());
        if (MakeDvTape(tape) != 0)
            return;
    }

    std::vector<std::string> args = {"--runtime-dir", folders.RuntimeDir(), "--binding", options.binding,
                                     "--standard", options.standard, "--tape", tapePath_};
    if (options.clockRate != 1)
        args.insert(args.end(), {"--clock-rate", std::to_string(options.clockRate)});
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    child_ = ChildProcess::Spawn("kovakrnl", args,
                                 {"KOVA_RUNTIME_DIR=" + folders.RuntimeDir(), "KOVA_WINDIR=" + folders.WinDir()});
    if (!child_->Running())
        return;
    // Ready when it answers; over when it ended first.
    bool ended = false;
    ready_ = WaitUntil(
        [&] {
            if (LocalSocketAnswers(socketPath_))
                return true;
            int code = -1;
            ended = child_->Wait(std::chrono::milliseconds(0), &code);
            if (ended)
                exitCode_ = code;
            return ended;
        },
        kStartTimeout) && !ended;
}

// A failed test shows what the board saw: on a loaded machine the log holds
// the faults (a stopped program, a dropped frame) that the assertions only
// see the end of.
BoardService::~BoardService()
{
    Stop();
    if (::testing::Test::HasFailure())
        std::fprintf(stderr, "--- kovakrnl log %s ---\n%s--- end of log ---\n", logPath_.c_str(), ReadLog().c_str());
}

bool BoardService::Stop(int* exitCode)
{
    if (!child_ || !child_->Running()) {
        if (exitCode && exitCode_)
            *exitCode = *exitCode_;
        return true;
    }
    ::kill(child_->Pid(), SIGTERM);
    int code = -1;
    if (!child_->Wait(kStopTimeout, &code))
        return false;
    exitCode_ = code;
    if (exitCode)
        *exitCode = code;
    return true;
}

std::string BoardService::ReadLog() const
{
    return ReadFileBytes(logPath_);
}

} // namespace kova::test
