// The service under clients that crash, lie, flood and send garbage: each
// sequence leaves it serving a normal client, with its descriptors, threads
// and log bounded.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cerrno>
#include <fstream>

#include "platform/device_wire.h"
#include "service_client.h"

namespace kovasvc::testing {
namespace {

using kova::device::Message;

// Whether the service ended the connection (end of file) within the time.
bool Ended(int s, std::chrono::milliseconds within = std::chrono::seconds(10))
{
    // The poll also wakes for a hang-up or an error, which need not be asked for in the events. A
    // timeout gives 0 and counts as not ended.
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(within.count())) != 1)
        return false;
    char byte = 0;
    // One byte tells the cases apart: 0 is end of file, while 1 means that the service sent
    // something, which counts as not ended. A caller must therefore have read the replies it
    // expects first.
    const ssize_t got = ::recv(s, &byte, 1, 0);
    // A service that closes with our request still unread resets the connection.
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

// Sends one message with `descriptors` copies of a descriptor attached.
bool SendWithDescriptors(int s, const Message& message, int descriptors)
{
    // The header is 36 bytes: the head word, seven field words (28 bytes) and the payload length
    // at offset 32. The payload follows in a send of its own.
    std::uint8_t header[36] = {};
    std::memcpy(header, &message.head, 4);
    std::memcpy(header + 4, message.field.data(), 28);
    const auto length = static_cast<std::uint32_t>(message.payload.size());
    std::memcpy(header + 32, &length, 4);
    iovec iov{header, sizeof header};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // There is room for 8 descriptors, so callers must not ask for more.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)] = {};
    // The descriptor sent is the client's own socket. A copy that the service kept would hold this
    // end of the connection open even after the client closes it.
    const std::vector<int> copies(static_cast<std::size_t>(descriptors), s);
    kova::device::AttachDescriptors(msg, control, copies.data(), copies.size());
    // MSG_NOSIGNAL turns a connection that the service has already closed into a false result;
    // otherwise SIGPIPE would end the test program.
    return ::sendmsg(s, &msg, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof header) &&
           (message.payload.empty() ||
            ::send(s, message.payload.data(), message.payload.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(message.payload.size()));
}

// The kernel lists one entry for each open descriptor of the process. The iterator throws if the
// process is gone.
std::size_t OpenDescriptors(pid_t pid)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++n;
    return n;
}

// The number starts after the 8 characters of "Threads:", and stol skips the white space before
// it. The result is -1 if the line cannot be found, as when the process has ended.
long Threads(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stol(line.substr(8));
    return -1;
}

// The search resumes one character after each find, so overlapping matches count too: "aa" is in
// "aaa" twice.
std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Fields left out are 0, and the -1 says that no descriptor goes with the message.
Message Request(std::uint32_t head, std::array<std::uint32_t, 7> fields = {}, std::vector<std::uint8_t> payload = {})
{
    return Message{head, fields, std::move(payload), -1};
}

// A kRunRegisters request of one step, as its four words.
Message OneStep(std::uint32_t kind, std::uint32_t offset, std::uint32_t value, std::uint32_t mask)
{
    // The index is the number of words already there, so each word lands after the last one:
    // indexes 0 to 3, 16 bytes in all.
    std::vector<std::uint8_t> payload;
    for (const std::uint32_t word : {kind, offset, value, mask})
        kova::device::PutWord(payload, payload.size() / 4, word);
    return Request(kova::device::kRunRegisters, {1}, std::move(payload));
}

// A raw connection that opened the device.
int OpenRaw(const std::string& socket)
{
    // The caller owns the returned descriptor. The result is -1 when connecting, sending or
    // receiving fails or the open is refused with a nonzero head; a socket already made is closed
    // first.
    const int s = ConnectLocalSocket(socket);
    Message reply;
    if (s < 0 || !kova::device::SendMessage(s, Request(kova::device::kOpen)) ||
        !kova::device::ReceiveMessage(s, reply) || reply.head != 0) {
        if (s >= 0)
            ::close(s);
        return -1;
    }
    return s;
}

Message MapBufferRequest()
{
    // No input, 40 bytes of output and a wanted byte count. The payload carries the output
    // buffer's contents as they stand before the call, here 40 zeros.
    return Request(kova::device::kControl,
                   {IOCTL_KOVA_MAP_BUFFER, 0, 40, kova::device::kOutput | kova::device::kByteCount, 0},
                   std::vector<std::uint8_t>(40, 0));
}

class Hostile : public ServiceTest {
protected:
    // A normal client maps the buffer and reads the version.
    void ExpectServing()
    {
        // Each test calls this after its abuse. A failed ASSERT here leaves only this helper, and
        // the test goes on.
        HANDLE device = Open();
        ASSERT_NE(device, INVALID_HANDLE_VALUE) << service_->ReadLog();
        const Outcome map = Control(device, IOCTL_KOVA_MAP_BUFFER, {}, 40);
        EXPECT_TRUE(map.ok) << std::hex << map.error;
        EXPECT_EQ(MappingLength(MapOf(map).baseCaller), 4689920u);
        EXPECT_TRUE(Control(device, IOCTL_KOVA_GET_VERSION, {}, 4).ok);
        EXPECT_TRUE(UnmapBuffer(device, MapOf(map), Nt()).ok);
        EXPECT_TRUE(CloseHandle(device));
    }

    // The line is written just after the connection ends.
    bool Logged(const std::string& text)
    {
        return kova::test::WaitUntil([&] { return service_->ReadLog().find(text) != std::string::npos; },
                                     std::chrono::seconds(10));
    }

    // Waits until the service holds as many descriptors as before.
    void ExpectDescriptors(std::size_t before)
    {
        // Fewer is allowed, since a connection that was still closing when the first count was
        // taken may be gone by now.
        EXPECT_TRUE(kova::test::WaitUntil([&] { return OpenDescriptors(service_->Pid()) <= before; },
                                          std::chrono::seconds(10)))
            << OpenDescriptors(service_->Pid()) << " descriptors, " << before << " before";
    }
};

TEST_P(Hostile, ClientsThatDieAfterAskingForTheBufferLeaveItToTheOthers)
{
    StartService();
    // A normal client goes first, so that anything the service keeps open after its first mapping
    // is already in the count below.
    ExpectServing();
    const std::size_t before = OpenDescriptors(service_->Pid());
    for (int i = 0; i < 20; ++i) {
        const int s = OpenRaw(service_->SocketPath());
        ASSERT_GE(s, 0);
        ASSERT_TRUE(kova::device::SendMessage(s, MapBufferRequest()));
        ::close(s); // before the reply, with its descriptor, is read
    }
    ExpectDescriptors(before);
    ExpectServing();
}

TEST_P(Hostile, DescriptorsSentToTheServiceAreClosedAndEndTheirConnection)
{
    StartService();
    const std::size_t before = OpenDescriptors(service_->Pid());
    for (int i = 0; i < 1000; ++i) {
        const int s = ConnectLocalSocket(service_->SocketPath());
        ASSERT_GE(s, 0);
        // The counts cycle through 1, 2 and 3, which makes 1999 descriptors over the loop, so even
        // a small leak shows in the count afterwards. The open request itself is well formed: the
        // descriptors alone must end the connection.
        ASSERT_TRUE(SendWithDescriptors(s, Request(kova::device::kOpen), 1 + i % 3));
        EXPECT_TRUE(Ended(s)) << i;
        ::close(s);
    }
    ExpectDescriptors(before);
    ExpectServing();
    EXPECT_TRUE(Logged("connection closed"));
}

TEST_P(Hostile, AMalformedMessageEndsItsOwnConnectionAtOnce)
{
    StartService();
    using namespace kova::device;
    const std::vector<std::uint8_t> bytes16(16, 0);
    // Each message breaks one rule, and the log must name it. The limits are overstepped by the
    // least amount: 257 steps is one past the maximum, and offset 0x102 is inside the window but
    // not a multiple of 4.
    struct Case {
        const char* what;
        Message message;
        const char* says;
    } cases[] = {
        {"unknown kind", Request(99), "unknown request 99"},
        {"control input past the payload", Request(kControl, {IOCTL_KOVA_GET_VERSION, 4, 4, kInput, 20}, bytes16),
         "bytes of input"},
        {"control flags", Request(kControl, {IOCTL_KOVA_GET_VERSION, 0, 0, 0x80, 0}), "unknown control flags"},
        {"register writes", Request(kWriteRegisters, {3}, bytes16), "register writes in"},
        {"view kind", Request(kViewMade, {7, 0x10000000, 512}), "unknown kind"},
        {"open with payload", Request(kOpen, {}, bytes16), "carries a payload"},
        {"too many register steps", Request(kRunRegisters, {kMaxRegisterSteps + 1}, bytes16), "257 register steps in"},
        {"register step kind", OneStep(9, 0x104, 0, 0), "of unknown kind 9"},
        {"register step past the window", OneStep(2, kRegisterWindowSize, 0, 0), "outside the window"},
        {"misaligned register step", OneStep(1, 0x102, 0, 0), "outside the window"},
        {"wait without a mask", OneStep(4, 0x110, 100, 0), "waits on mask 0"},
        {"endless wait", OneStep(4, 0x110, kMaxRegisterPolls + 1, 1), "waits on mask 1"},
    };
    // Every case needs a fresh connection, because the one before it must have been ended.
    for (const Case& c : cases) {
        const int s = OpenRaw(service_->SocketPath());
        ASSERT_GE(s, 0);
        ASSERT_TRUE(SendMessage(s, c.message)) << c.what;
        EXPECT_TRUE(Ended(s, std::chrono::seconds(5))) << c.what << ": no other client needed to connect";
        ::close(s);
        EXPECT_TRUE(Logged(c.says)) << c.what;
    }
    // A header that promises more payload than a message may have.
    const int s = ConnectLocalSocket(service_->SocketPath());
    // Nine words make a complete header with a payload length of 2147483647, and no payload is
    // sent. The service must refuse on the header alone; waiting for the payload would run into
    // the time limit below.
    std::uint32_t header[9] = {kOpen, 0, 0, 0, 0, 0, 0, 0, 0x7FFFFFFF};
    ASSERT_EQ(::send(s, header, sizeof header, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof header));
    EXPECT_TRUE(Ended(s, std::chrono::seconds(5)));
    ::close(s);
    EXPECT_TRUE(Logged("a malformed message"));
    ExpectServing();
}

// After mapping, a client reports where its view lies and how long it is. The service must check
// that against what it handed over, because it works with those addresses later.
TEST_P(Hostile, OnlyTheViewsAReplyHandedOverAreBelieved)
{
    StartService();
    using namespace kova::device;
    // Views never handed over, or of another size than the real one.
    const std::vector<std::pair<const char*, std::vector<Message>>> lies = {
        {"a register view without the map request", {Request(kViewMade, {kViewRegisters, 0x20000000, 512})}},
        {"a buffer view without the map request", {Request(kViewMade, {kViewBuffer, 0x10000000, 0xFFFFFFFF})}},
        {"a whole address space as the buffer",
         {MapBufferRequest(), Request(kViewMade, {kViewBuffer, 0x10000000, 0xFFFFFFFF})}},
    };
    for (const auto& [what, messages] : lies) {
        const int s = OpenRaw(service_->SocketPath());
        ASSERT_GE(s, 0);
        for (const Message& m : messages) {
            ASSERT_TRUE(SendMessage(s, m)) << what;
            // The reply brings a descriptor that now belongs to this process, so it is closed
            // here. Reading the reply first also puts the false report after a real handover,
            // which leaves the size as the only lie.
            if (m.head == kControl) {
                Message reply;
                ASSERT_TRUE(ReceiveMessage(s, reply)) << what;
                ASSERT_EQ(reply.field[0], 1u) << what;
                ::close(reply.fd);
            }
        }
        // The register read or address request after it is never answered.
        SendMessage(s, Request(kReadRegister, {0}));
        // The result of the send above is ignored because the service may have closed the
        // connection by then.
        EXPECT_TRUE(Ended(s, std::chrono::seconds(5))) << what;
        ::close(s);
    }
    EXPECT_TRUE(Logged("reported a view it was not given"));

    // A real view: addresses inside it are answered, those beyond are not.
    HANDLE device = Open();
    const Outcome map = Control(device, IOCTL_KOVA_MAP_BUFFER, {}, 40);
    ASSERT_TRUE(map.ok);
    const KovaBufferMap m = MapOf(map);
    const Outcome inside = Control(device, IOCTL_KOVA_PHYS_ADDR, {m.baseCaller + 16}, 4);
    ASSERT_TRUE(inside.ok);
    EXPECT_EQ(inside.word(0), m.basePhysical + 16);
    const Outcome beyond = Control(device, IOCTL_KOVA_PHYS_ADDR, {m.baseCaller + 4689920}, 4);
    // The call may fail or answer with all ones; what it must not do is give a usable address.
    EXPECT_FALSE(beyond.ok && beyond.word(0) != 0xFFFFFFFFu) << std::hex << beyond.word(0);
    EXPECT_TRUE(UnmapBuffer(device, m, Nt()).ok);
    EXPECT_TRUE(CloseHandle(device));
}

TEST_P(Hostile, FiveThousandIdleConnectionsLeaveTheServiceAnswering)
{
    StartService();
    // Taken before the flood, as the base for the thread limit checked below.
    const long threads = Threads(service_->Pid());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const std::string socket = service_->SocketPath();
    const pid_t holder = ::fork();
    if (holder == 0) {
        // Another process holds the connections, and only plain calls run here.
        rlimit files{};
        // The soft limit is raised as far as the hard one allows, up to 6000, to make room for
        // 5000 sockets. If the hard limit is too low, some connections fail and the byte sent is
        // 0.
        getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 6000);
        setrlimit(RLIMIT_NOFILE, &files);
        int made = 0;
        // The descriptors are not kept in variables: they stay open until the holder is killed,
        // which is what the test needs.
        for (int i = 0; i < 5000; ++i)
            made += ConnectLocalSocket(socket) >= 0 ? 1 : 0;
        const char byte = made == 5000 ? 1 : 0;
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // This process has closed its writing end, so if the holder dies early the read returns 0
    // instead of blocking for good.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(byte, 1) << "every connection was accepted or refused, none left hanging";

    // The holder still has its connections, so this shows that its limit does not shut out another
    // process.
    ExpectServing();
    // A thread for each of the 5000 connections would go far past this bound, which allows for 32
    // held connections and two threads more.
    EXPECT_LE(Threads(service_->Pid()), threads + 32 + 2);
    const std::string log = service_->ReadLog();
    const std::size_t refusals = Count(log, "holds 32 connections already");
    EXPECT_GE(refusals, 1u) << log.substr(0, 2000);
    // With 32 connections held, some 4968 are refused, but the log writes the same line at most 5
    // times a second and counts the rest.
    EXPECT_LT(refusals, 100u) << "the refusals are not one line each";
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ExpectServing();
}

TEST_P(Hostile, ALogFloodIsBoundedAndCounted)
{
    StartService();
    const int s = ConnectLocalSocket(service_->SocketPath());
    ASSERT_GE(s, 0);
    for (int i = 0; i < 50000; ++i) {
        // Waiting for each reply means that all 50,000 requests have been handled before the log
        // is read.
        Message reply;
        ASSERT_TRUE(kova::device::SendMessage(s, Request(kova::device::kConfigure, {3, 0})) &&
                    kova::device::ReceiveMessage(s, reply));
    }
    ::close(s);
    const std::string log = service_->ReadLog();
    // The limit is 65536 bytes, so a line for each request could not fit: even 2 bytes apiece
    // would make 100,000.
    EXPECT_LT(log.size(), 64u * 1024) << "50,000 requests";
    EXPECT_NE(log.find("more of this line left out) process"), std::string::npos) << log.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Bindings, Hostile, ::testing::Values("nt", "9x"), BindingName);

} // namespace
} // namespace kovasvc::testing
