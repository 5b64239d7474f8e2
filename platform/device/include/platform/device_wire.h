// How a device name reaches the board service, and what travels on its
// socket. A name "\\.\NAME" stands for the Unix stream socket NAME (lower
// case) in the user's runtime folder. Each call is one request and one reply;
// every message is nine 32-bit little-endian words (its kind or status, seven
// fields, the payload's length) and the payload; a reply may carry a file
// descriptor (SCM_RIGHTS) with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/register_steps.h"

struct msghdr;

namespace kova::device {

// The socket's name for a device name ("\\.\kovakrnl" gives "kovakrnl"),
// empty when the name is not a device name that a socket can stand for.
std::string SocketNameFor(std::string_view device_name);

inline constexpr std::uint32_t kMaxPayload = 4096;
// Bytes of a control call's input and output that travel; no code uses more.
inline constexpr std::uint32_t kMaxControlBytes = 64;
// Register writes per batch request.
inline constexpr std::uint32_t kMaxRegisterWrites = 256;

struct Message {
    std::uint32_t head = 0; // a request's kind, a reply's status
    std::array<std::uint32_t, 7> field{};
    std::vector<std::uint8_t> payload;
    int fd = -1; // passed along; the receiver owns it
};

// False when the peer went away or the message is malformed (a payload
// longer than kMaxPayload, more than one descriptor); a descriptor that came
// with a message that fails is closed. Sending never raises SIGPIPE.
bool SendMessage(int socket, const Message& message);
bool ReceiveMessage(int socket, Message& message);

// Makes the descriptors msg's control part (SCM_RIGHTS), written in control:
// room for CMSG_SPACE(sizeof(int) * count) bytes, aligned as a cmsghdr. No
// descriptors leave msg without one.
void AttachDescriptors(msghdr& msg, void* control, const int* fds, std::size_t count);

// Requests (head) and their fields.
enum Request : std::uint32_t {
    // The device is opened. Reply: head 0 or the driver's error; payload, when
    // not empty, a message to show: caption, NUL, text.
    kOpen = 1,
    // DeviceIoControl: field 0 code, 1 input length, 2 output length, 3 flags
    // (kInput, kOutput, kByteCount: which of the caller's pointers are there),
    // 4 how many input bytes the payload holds; payload the first bytes of
    // the input, then the first bytes of the output buffer as it is. Reply:
    // head the driver's status, field 0 success (1/0), 1 flags
    // (kByteCountWritten), 2 byte count, 3 view action, 4 view kind, 5 view
    // address; payload the output buffer from its start as the driver left
    // it; a buffer view to map comes with its memfd.
    kControl = 2,
    // Field 0 the register's offset. Reply: head 0 and field 0 the value, or
    // head nonzero when this connection holds no register window.
    kReadRegister = 3,
    // Field 0 the count; payload offset and value words. Reply: head as above.
    kWriteRegisters = 4,
    // No reply: the caller made the view that the reply before handed over.
    // Field 0 kind, 1 address, 2 size (the buffer's, or kRegisterWindowSize).
    // The report of any other view ends the connection.
    kViewMade = 5,
    // The configuration manager's call on the board's device node: field 0
    // function, 1 subfunction. Reply: head the configuration result.
    kConfigure = 6,
    // The driver's register-based API: fields 0-3 AX, BX, CX, DX; payload the
    // ES:DI buffer. Reply: head 0 (or nonzero: no such API); fields 0 AX, 1 DX,
    // 2 carry; payload the buffer back.
    kCallApi = 7,
    // Register steps run in order against the board: field 0 the count (at
    // most kMaxRegisterSteps); payload kind, offset, value and mask words of
    // each. Reply: head 0, or nonzero when this connection holds no register
    // window; field 0 the steps that ran, 1 why the run stopped
    // (RegisterStepsStop); payload a word for each step that ran.
    kRunRegisters = 8,
};

// The payload's 32-bit little-endian words by index. GetWord's word lies
// inside the bytes (the caller checked their length); PutWord grows them to
// hold its word.
inline std::uint32_t GetWord(const std::vector<std::uint8_t>& bytes, std::size_t index)
{
    const std::uint8_t* p = bytes.data() + 4 * index;
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

inline void PutWord(std::vector<std::uint8_t>& bytes, std::size_t index, std::uint32_t value)
{
    if (bytes.size() < 4 * (index + 1))
        bytes.resize(4 * (index + 1));
    for (std::size_t i = 0; i < 4; ++i)
        bytes[4 * index + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Control flags.
inline constexpr std::uint32_t kInput = 1;
inline constexpr std::uint32_t kOutput = 2;
inline constexpr std::uint32_t kByteCount = 4;
inline constexpr std::uint32_t kByteCountWritten = 1;

// The size with which a process reports its register window view.
inline constexpr std::uint32_t kRegisterWindowSize = 512;

// View actions and kinds of a control reply.
inline constexpr std::uint32_t kViewMap = 1;
inline constexpr std::uint32_t kViewUnmap = 2;
inline constexpr std::uint32_t kViewBuffer = 1;
inline constexpr std::uint32_t kViewRegisters = 2;

// The configuration result when the driver has no configuration handler.
inline constexpr std::uint32_t kNoConfigurationHandler = 0xFFFFFFFFu;

} // namespace kova::device
