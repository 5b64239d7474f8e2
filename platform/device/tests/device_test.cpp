// The client side without a service: names, the wire, and the errors of a
// device that is not there.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "kova/testsupport.h"
#include "platform/device.h"
#include "platform/device_wire.h"
#include "platform/lasterror.h"
#include "platform/restart.h"

namespace {

using namespace kova::device;

// Each row pairs a device path with the socket name expected for it, and an empty name means the
// path is refused. The accepted rows show that the prefix is dropped and the rest lowercased. The
// refused rows lack the right prefix, have nothing after it, start the name with a dot or hold a
// slash or backslash in it.
TEST(DeviceNames, DeviceNamesBecomeSocketNames)
{
    const struct {
        const char* device;
        const char* socket;
    } cases[] = {
        {"\\\\.\\kovakrnl", "kovakrnl"},
        {"\\\\.\\KOVAKRNL.VXD", "kovakrnl.vxd"},
        {"kovakrnl", ""},
        {"\\\\.\\", ""},
        {"\\\\.\\..", ""},
        {"\\\\.\\.hidden", ""},
        {"\\\\.\\a/b", ""},
        {"\\\\.\\a\\b", ""},
        {"C:\\kovakrnl", ""},
    };
    // The rows share one expectation, so the device path is streamed to tell which of them failed.
    for (const auto& c : cases)
        EXPECT_EQ(SocketNameFor(c.device), c.socket) << c.device;
}

TEST(DeviceWire, MessagesCarryFieldsPayloadAndADescriptor)
{
    // A connected stream pair takes the place of client and service, so the test needs no
    // listening socket.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const int memfd = memfd_create("wire-test", MFD_CLOEXEC);
    ASSERT_GE(memfd, 0);
    // The size marks the file: the received descriptor has another number, and 8192 read back
    // through it shows that it refers to the same memory file.
    ASSERT_EQ(ftruncate(memfd, 8192), 0);

    // The last field has all 32 bits set, so a field that is narrowed or sign-extended on the way
    // would not compare equal.
    Message sent{kControl, {1, 2, 3, 4, 5, 6, 0xFFFFFFFFu}, {9, 8, 7}, memfd};
    ASSERT_TRUE(SendMessage(pair[0], sent));
    Message got;
    ASSERT_TRUE(ReceiveMessage(pair[1], got));
    EXPECT_EQ(got.head, kControl);
    EXPECT_EQ(got.field, sent.field);
    EXPECT_EQ(got.payload, sent.payload);
    ASSERT_GE(got.fd, 0);
    // Both ends are in this process, so the receiver's descriptor must be a second one, closed
    // separately from memfd.
    EXPECT_NE(got.fd, memfd);
    EXPECT_EQ(lseek(got.fd, 0, SEEK_END), 8192);
    close(got.fd);

    // A payload past the limit is refused on both sides.
    Message big{kControl, {}, std::vector<std::uint8_t>(kMaxPayload + 1), -1};
    EXPECT_FALSE(SendMessage(pair[0], big));
    // Closing the sending end puts the receiver at end of stream, where ReceiveMessage has to
    // return false instead of waiting for more bytes.
    close(pair[0]);
    EXPECT_FALSE(ReceiveMessage(pair[1], got)) << "the peer went away";
    close(pair[1]);
    close(memfd);
}

// The control part a message's descriptors ride on: none, one or several
// arrive as new descriptors of the same files, in order.
TEST(DeviceWire, AttachedDescriptorsArriveInOrder)
{
    const int files[3] = {memfd_create("first", MFD_CLOEXEC), memfd_create("second", MFD_CLOEXEC),
                          memfd_create("third", MFD_CLOEXEC)};
    for (int i = 0; i < 3; ++i) {
        ASSERT_GE(files[i], 0);
        // The sizes 100, 200 and 300 tell the files apart after the transfer, when their
        // descriptor numbers no longer do.
        ASSERT_EQ(ftruncate(files[i], 100 * (i + 1)), 0);
    }
    // Each count gets a fresh socket pair, so nothing left from one round can be read in the next.
    for (std::size_t count = 0; count <= 3; ++count) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        // A stream socket on Linux needs at least one byte of ordinary data to carry descriptors
        // with it.
        char byte = 'x';
        iovec iov{&byte, 1};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        // The buffer holds a cmsghdr, hence the alignment, and has space for three descriptors,
        // the largest count tried.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 3)];
        AttachDescriptors(msg, control, files, count);
        EXPECT_EQ(msg.msg_control != nullptr, count > 0) << count;
        ASSERT_EQ(sendmsg(pair[0], &msg, MSG_NOSIGNAL), 1) << count;

        // There is room for one descriptor more than is ever sent, so a surplus one would show up
        // in the count.
        alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int) * 4)] = {};
        msghdr in{};
        in.msg_iov = &iov;
        in.msg_iovlen = 1;
        in.msg_control = room;
        in.msg_controllen = sizeof room;
        ASSERT_EQ(recvmsg(pair[1], &in, MSG_CMSG_CLOEXEC), 1) << count;
        std::vector<int> arrived;
        for (cmsghdr* c = CMSG_FIRSTHDR(&in); c; c = CMSG_NXTHDR(&in, c)) {
            // cmsg_len includes the header, so CMSG_LEN(0) is taken off first: three 4-byte
            // descriptors leave 12 bytes, which gives n = 3.
            const std::size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < n; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                arrived.push_back(fd);
            }
        }
        ASSERT_EQ(arrived.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            // Seeking to the end returns the file's size, so index 1 must give 200; a swapped pair
            // would fail here.
            EXPECT_EQ(lseek(arrived[i], 0, SEEK_END), static_cast<off_t>(100 * (i + 1))) << count << " " << i;
            close(arrived[i]);
        }
        close(pair[0]);
        close(pair[1]);
    }
    for (int fd : files)
        close(fd);
}

class DeviceWithoutService : public kova::test::KovaTest {};

TEST_F(DeviceWithoutService, OpeningFailsAndHandlesAreChecked)
{
    // Clears the last error so that the first check cannot pass on a value left from earlier.
    SetLastError(0);
    EXPECT_EQ(CreateFile("\\\\.\\kovakrnl", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A path without the device prefix fails with the same error as a device that is absent.
    EXPECT_EQ(CreateFile("C:\\file.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    DWORD version = 0, bytes = 0;
    EXPECT_FALSE(DeviceIoControl(INVALID_HANDLE_VALUE, 0x1D2090, nullptr, 0, &version, 4, &bytes, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DeviceRegisterWindow(INVALID_HANDLE_VALUE, 0x1000), nullptr);
    // The failure value differs by call: a null pointer from DeviceRegisterWindow, all bits set
    // from ConfigureDeviceNode.
    EXPECT_EQ(ConfigureDeviceNode("\\\\.\\kovakrnl.vxd", 1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// The two errors keep the cases apart: a valid restart request finds no service, while flags
// without a restart are refused as a bad parameter.
TEST_F(DeviceWithoutService, ARestartAsksNoServiceWhenNoneServes)
{
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(ExitWindowsEx(0, 0)) << "only a restart is asked for";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
