// What the service makes of what it is started with: tapes that are no
// tapes, a tape of the other standard, a FIFO in the tape's place, a shared
// runtime folder, and SIGTERM before it serves.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/device_wire.h"

#include "service_client.h"

namespace kovasvc::testing {
namespace {

using kova::test::ChildProcess;

// Runs kovakrnl as a real process under awkward conditions and judges it by its log, its standard
// error, its socket and its exit code. Most tests launch it through Start, wait until the log or
// the socket shows that it is up, look at the outcome and end it with SIGTERM. The last two launch
// it under a tight descriptor or process limit, use up that limit from a forked child, and then
// check that a new client can still open the device once the child is gone.
class Startup : public kova::test::KovaTest {
protected:
    // kovakrnl with these arguments, its standard error going to a file.
    ChildProcess Start(const std::vector<std::string>& args)
    {
        // The shell takes the program path as $0 and the options as $@, so they need no quoting of
        // their own. Because of exec the service replaces the shell, and a signal sent to Pid()
        // reaches the service itself.
        std::vector<std::string> all = {"-c", "exec \"$0\" \"$@\" 2>\"" + StderrPath() + "\"",
                                        kova::test::BinDir() + "/kovakrnl"};
        all.insert(all.end(), args.begin(), args.end());
        return ChildProcess::Spawn("/bin/sh", all, {"KOVA_WINDIR=" + Folders().WinDir()});
    }
    std::string StderrPath() { return Folders().Path("stderr.txt"); }

    static bool Serving(const std::string& log) { return log.find("serving") != std::string::npos; }
};

// An unusable tape does not keep the service from starting: each case waits until it serves and
// then looks for the reason in both places.
TEST_F(Startup, TapesThatAreNoTapesAreSaidOnStandardErrorAndInTheLog)
{
    const std::string run = Folders().RuntimeDir();
    ASSERT_EQ(kova::test::MakeDvTape({"--standard", "pal", "--seconds", "0.2", "--out", Folders().Path("pal.dv")}), 0);
    // One whole frame is 144000 bytes, so the 72000 taken for half.dv begin like a real tape but
    // end halfway through the first frame.
    const std::string frame = kova::test::ReadFileBytes(Folders().Path("pal.dv")).substr(0, 144000);
    std::string noise(200000, '\0');
    // The bytes come from the index alone, so each run sees the same noise. At 200000 bytes it is
    // longer than a frame, so its length cannot be the ground for refusal.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"empty.dv", "", "is not DV"},
        {"few.dv", "DV!", "is not DV"},
        {"half.dv", frame.substr(0, 72000), "shorter than one DV frame"},
        {"noise.dv", noise, "is not DV"},
        {"pal.dv", "", "is PAL and the board NTSC"},
        {"folder.dv", "", "Is a directory"},
        {"/dev/null", "", "is not a regular file"},
    };
    ASSERT_EQ(mkdir(Folders().Path("folder.dv").c_str(), 0700), 0);
    for (const Case& c : cases) {
        const std::string path = c.name[0] == '/' ? std::string(c.name) : Folders().Path(c.name);
        // Empty bytes mean that the path is used as it stands: the real PAL tape, the directory or
        // the device. The exception is empty.dv, which has to be created as an empty file.
        if (!c.bytes.empty() || std::string(c.name) == "empty.dv")
            kova::test::WriteFileBytes(path, c.bytes);
        ChildProcess service = Start({"--runtime-dir", run, "--standard", "ntsc", "--tape", path});
        const std::string log_path = run + "/kovakrnl.log";
        // The log is deleted at the end of each round, otherwise the word left by the previous
        // service would end this wait too early.
        ASSERT_TRUE(kova::test::WaitUntil([&] { return Serving(kova::test::ReadFileBytes(log_path)); }))
            << c.name << ": " << kova::test::ReadFileBytes(StderrPath());
        EXPECT_NE(kova::test::ReadFileBytes(StderrPath()).find(c.says), std::string::npos)
            << c.name << ": " << kova::test::ReadFileBytes(StderrPath());
        EXPECT_NE(kova::test::ReadFileBytes(log_path).find(c.says), std::string::npos) << c.name;
        ::kill(service.Pid(), SIGTERM);
        ASSERT_TRUE(service.Wait(std::chrono::seconds(30)));
        ::unlink(log_path.c_str());
    }
}

TEST_F(Startup, AFifoTapeIsRefusedAtOnce)
{
    const std::string fifo = Folders().Path("fifo.dv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ChildProcess service = Start({"--runtime-dir", Folders().RuntimeDir(), "--tape", fifo});
    const std::string log_path = Folders().RuntimeDir() + "/kovakrnl.log";
    ASSERT_TRUE(kova::test::WaitUntil([&] { return Serving(kova::test::ReadFileBytes(log_path)); },
                                      std::chrono::seconds(60)))
        << "no writer ever opens the FIFO: the start must not wait for one";
    EXPECT_NE(kova::test::ReadFileBytes(StderrPath()).find("is not a regular file"), std::string::npos);
    ::kill(service.Pid(), SIGTERM);
    int code = -1;
    ASSERT_TRUE(service.Wait(std::chrono::seconds(30), &code));
    // A refused tape does not count as a failure of the service, which still ends with 0.
    EXPECT_EQ(code, 0);
}

TEST_F(Startup, SigtermEndsTheServiceWhileItStarts)
{
    // The delays let the signal arrive at different stages of the start; at 0 ms it may even hit
    // the shell before exec.
    for (int delay_ms : {0, 5, 50}) {
        ChildProcess service = Start({"--runtime-dir", Folders().RuntimeDir()});
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        ::kill(service.Pid(), SIGTERM);
        // The exit code is left unchecked, since a signal that comes before a handler is installed
        // kills the process by default.
        EXPECT_TRUE(service.Wait(std::chrono::seconds(30))) << delay_ms << " ms";
        EXPECT_NE(access((Folders().RuntimeDir() + "/kovakrnl").c_str(), F_OK), 0) << "no socket is left";
    }
}

TEST_F(Startup, ASharedRuntimeFolderKeepsItsModeAndGetsAPrivateFolderInside)
{
    const std::string shared = Folders().Path("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    // The mode given to mkdir is cut by the umask, so the exact bits, sticky bit included, need a
    // chmod.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ChildProcess service = Start({"--runtime-dir", shared});
    const std::string own = shared + "/kova-" + std::to_string(getuid());
    ASSERT_TRUE(kova::test::WaitUntil([&] { return access((own + "/kovakrnl").c_str(), F_OK) == 0; }))
        << kova::test::ReadFileBytes(StderrPath());
    struct stat st {};
    ASSERT_EQ(stat(shared.c_str(), &st), 0);
    // The wider mask keeps the sticky bit in the comparison; the check of the inner folder below
    // leaves it out.
    EXPECT_EQ(st.st_mode & 07777, 01777u);
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::kill(service.Pid(), SIGTERM);
    ASSERT_TRUE(service.Wait(std::chrono::seconds(30)));

    // A private folder inside that is not private is refused, with the reason.
    ASSERT_EQ(chmod(own.c_str(), 0755), 0);
    // The folder left by the first run is now readable by others, and the service has to refuse it
    // rather than use it or tighten its mode.
    ChildProcess refused = Start({"--runtime-dir", shared});
    int code = -1;
    ASSERT_TRUE(refused.Wait(std::chrono::seconds(30), &code));
    EXPECT_EQ(code, 1);
    // Start truncates the file on each launch, so this text comes from the second run.
    EXPECT_NE(kova::test::ReadFileBytes(StderrPath()).find("not a folder of this user's alone"), std::string::npos)
        << kova::test::ReadFileBytes(StderrPath());
}

// CPU seconds a process has used, from /proc.
double CpuSeconds(pid_t pid)
{
    const std::string stat = kova::test::ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    // The second field is the program name in parentheses and may itself hold spaces or
    // parentheses. Cutting two characters past the last closing one makes field 3 the first to be
    // read.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // Fields 14 and 15 are the user and system time in clock ticks; at 100 ticks a second, 150 and
    // 50 make 2.0 seconds.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        if (i == 15)
            system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST_F(Startup, ConnectionsPastTheDescriptorsToSpareAreRefusedWithoutSpinning)
{
    const std::string run = Folders().RuntimeDir(), socket = run + "/kovakrnl";
    // prlimit sets the limit and then executes the service in its own place, so Pid() is the
    // service and its CPU time can be read below.
    ChildProcess service = ChildProcess::Spawn(
        "/usr/bin/prlimit", {"--nofile=32", kova::test::BinDir() + "/kovakrnl", "--runtime-dir", run, "--deck", "none"},
        {"KOVA_WINDIR=" + Folders().WinDir()});
    ASSERT_TRUE(kova::test::WaitUntil([&] { return access(socket.c_str(), F_OK) == 0; }));
    // Another process opens connections past the descriptors the service
    // can spare under a low limit.
    const pid_t holder = ::fork();
    if (holder == 0) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The copy takes in the terminating null, and the whole path has to fit into sun_path.
        std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
        // Sixty connections are well past the limit of 32 descriptors. Successful sockets are kept
        // open, while a failed attempt is closed and tried again after a millisecond, at most 5000
        // times in all.
        for (int made = 0, tries = 0; made < 60 && tries < 5000; ++tries) {
            // Without SOCK_NONBLOCK, connect would block on a full backlog instead of failing, and
            // the bound on tries would not hold.
            const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                ++made;
            } else {
                ::close(s);
                ::usleep(1000);
            }
        }
        ::pause();
        ::_exit(0);
    }
    const std::string log = run + "/kovakrnl.log";
    EXPECT_TRUE(kova::test::WaitUntil(
        [&] { return kova::test::ReadFileBytes(log).find("no descriptors to spare") != std::string::npos; }))
        << kova::test::ReadFileBytes(log);
    // Connections still waiting keep the listening socket readable, so a loop that merely polled
    // again would burn close to a full second of CPU here.
    const double before = CpuSeconds(service.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(CpuSeconds(service.Pid()) - before, 0.2) << "the service does not spin on the waiting connections";
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    bool opened = false;
    // The service may need a moment to notice that the holder's connections are gone, so the whole
    // open is retried with a new socket each time. A reply head of 0 counts as success.
    ASSERT_TRUE(kova::test::WaitUntil([&] {
        const int s = ConnectLocalSocket(socket);
        kova::device::Message reply;
        opened = s >= 0 && kova::device::SendMessage(s, {kova::device::kOpen, {}, {}, -1}) &&
                 kova::device::ReceiveMessage(s, reply) && reply.head == 0;
        if (s >= 0)
            ::close(s);
        return opened;
    })) << kova::test::ReadFileBytes(log);
    ::kill(service.Pid(), SIGTERM);
    int code = -1;
    ASSERT_TRUE(service.Wait(std::chrono::seconds(30), &code));
    EXPECT_EQ(code, 0);
}

// The service runs as another user whose process limit leaves room for only
// a few threads: a connection whose thread cannot start is refused, and the
// service goes on serving. Root's own limit is not enforced, so this needs
// root to run the service as that user.
TEST_F(Startup, AConnectionWhoseThreadCannotStartIsRefusedAndTheServiceGoesOn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the service as a user of its own";
    constexpr uid_t kUser = 65534;
    char base_template[] = "/tmp/kova-threads-XXXXXX";
    ASSERT_TRUE(mkdtemp(base_template));
    const std::string base = base_template, run = base + "/run", win = base + "/win";
    ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(win.c_str(), 0700), 0);
    // The folders were made by root with mode 0700, so the service could not enter them unless
    // they were handed to its user.
    for (const std::string& dir : {base, run, win})
        ASSERT_EQ(chown(dir.c_str(), kUser, kUser), 0);
    const std::string user = "--reuid=" + std::to_string(kUser), group = "--regid=" + std::to_string(kUser);
    // setpriv changes the user first and prlimit then sets the process limit, each executing the
    // next program in its own place. Linux counts threads against this limit, over all processes
    // of the user.
    ChildProcess service = ChildProcess::Spawn(
        "/usr/bin/setpriv", {user, group, "--clear-groups", "prlimit", "--nproc=10", kova::test::BinDir() + "/kovakrnl",
                             "--runtime-dir", run, "--deck", "none"},
        {"KOVA_WINDIR=" + win});
    const std::string socket = run + "/kovakrnl", log = run + "/kovakrnl.log";
    ASSERT_TRUE(kova::test::WaitUntil([&] { return access(socket.c_str(), F_OK) == 0; }));

    // A process of that user opens connections past what threads are left for.
    auto as_user = [&](auto&& body) {
        // The body runs in a forked child, whose changes to variables never reach the test; its
        // return value comes back as the exit code.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The group has to go first, because after setuid the process no longer has the right
            // to change it.
            if (setgid(kUser) != 0 || setuid(kUser) != 0)
                ::_exit(2);
            ::_exit(body());
        }
        return pid;
    };
    const pid_t holder = as_user([&] {
        // Twenty connections exceed the limit of 10. Their descriptors are dropped but not closed,
        // so they last until the holder is killed.
        for (int i = 0; i < 20; ++i)
            ConnectLocalSocket(socket);
        ::pause();
        return 0;
    });
    EXPECT_TRUE(kova::test::WaitUntil([&] {
        return kova::test::ReadFileBytes(log).find("no thread could be started") != std::string::npos;
    })) << kova::test::ReadFileBytes(log);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    // Once the threads are back, a process of that user opens the device.
    bool opened = false;
    // The threads of the dead connections end in their own time, so up to 50 attempts are made
    // with 100 ms between them.
    for (int attempt = 0; attempt < 50 && !opened; ++attempt) {
        const pid_t client = as_user([&] {
            const int s = ConnectLocalSocket(socket);
            kova::device::Message reply;
            return s >= 0 && kova::device::SendMessage(s, {kova::device::kOpen, {}, {}, -1}) &&
                           kova::device::ReceiveMessage(s, reply) && reply.head == 0
                       ? 0
                       : 1;
        });
        int status = -1;
        ::waitpid(client, &status, 0);
        // The exit status has a meaning only if the child ended normally, hence the WIFEXITED
        // check before it.
        opened = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!opened)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(opened) << kova::test::ReadFileBytes(log);
    ::kill(service.Pid(), SIGTERM);
    int code = -1;
    ASSERT_TRUE(service.Wait(std::chrono::seconds(30), &code));
    EXPECT_EQ(code, 0) << "the service never aborted";
    // This tree lies outside Folders(), so the test removes it itself.
    std::filesystem::remove_all(base);
}

} // namespace
} // namespace kovasvc::testing
