// What the service tests share: a private service for each test (the binding
// as the test's parameter), control calls with their whole outcome, and the
// buffer's status block through a mapping.
#pragma once

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kova/testsupport.h"
#include "kovadrv/kovabuffer.h"
#include "kovadrv/kovaioctl.h"
#include "platform/device.h"
#include "platform/lasterror.h"
#include "platform/localsocket.h"

namespace kovasvc::testing {

// The 9x binding's errors and the NT binding's statuses.
inline constexpr DWORD kNtInvalidBufferSize = 0xC0000206;
inline constexpr DWORD kNtInvalidParameter = 0xC000000D;
inline constexpr DWORD kNtNotMappedView = 0xC0000019;
inline constexpr DWORD kVxdInvalidParameter = 87;
inline constexpr DWORD kVxdInvalidAddress = 487;
inline constexpr DWORD kVxdAccessDenied = 5;

// A byte count the driver never reports: the call left it alone.
inline constexpr DWORD kUntouched = 0xA5A5A5A5u;

struct Outcome {
    bool ok = false;
    DWORD error = 0; // last error when not ok
    DWORD bytes = kUntouched;
    std::vector<std::uint8_t> out;

    std::uint32_t word(std::size_t i) const
    {
        std::uint32_t v = 0;
        std::memcpy(&v, out.data() + 4 * i, 4);
        return v;
    }
};

// One control call. A null input or output is passed as missing; the output
// buffer starts filled with 0xEE so that what the driver wrote shows.
inline Outcome Control(HANDLE device, DWORD code, const std::vector<std::uint32_t>* input, DWORD in_bytes,
                       DWORD out_bytes, bool pass_output = true, bool pass_count = true)
{
    std::vector<std::uint8_t> in;
    if (input) {
        in.resize(input->size() * 4);
        std::memcpy(in.data(), input->data(), in.size());
    }
    Outcome o;
    o.out.assign(out_bytes, 0xEE);
    SetLastError(0);
    o.ok = DeviceIoControl(device, code, input ? in.data() : nullptr, in_bytes, pass_output ? o.out.data() : nullptr,
                           out_bytes, pass_count ? &o.bytes : nullptr, nullptr);
    if (!o.ok)
        o.error = GetLastError();
    return o;
}

inline Outcome Control(HANDLE device, DWORD code, std::vector<std::uint32_t> input = {}, DWORD out_bytes = 0)
{
    return Control(device, code, input.empty() ? nullptr : &input, static_cast<DWORD>(input.size() * 4), out_bytes);
}

inline KovaBufferMap MapOf(const Outcome& o)
{
    KovaBufferMap map{};
    if (o.out.size() >= sizeof map)
        std::memcpy(&map, o.out.data(), sizeof map);
    return map;
}

// IOCTL_KOVA_UNMAP_BUFFER as the device library sends it: with the map (NT)
// or without input (9x).
inline Outcome UnmapBuffer(HANDLE device, const KovaBufferMap& map, bool nt)
{
    if (!nt)
        return Control(device, IOCTL_KOVA_UNMAP_BUFFER);
    std::vector<std::uint32_t> words(10);
    std::memcpy(words.data(), &map, sizeof map);
    return Control(device, IOCTL_KOVA_UNMAP_BUFFER, words, 0);
}

inline KovaStatusBlock& StatusOf(const KovaBufferMap& map)
{
    return *reinterpret_cast<KovaStatusBlock*>(std::uintptr_t{map.programCaller} + 0xC000);
}

// The length of this process's mapping that starts at address, 0 if none.
inline std::size_t MappingLength(std::uint32_t address)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx", &start, &end) == 2 && start == address)
            return static_cast<std::size_t>(end - start);
    }
    return 0;
}

// kovadevprobe, the tests' second process, beside the test program.
inline std::string ProbePath()
{
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
    return path.substr(0, path.rfind('/') + 1) + "kovadevprobe";
}

// Bridge registers the tests drive through the register window.
inline constexpr DWORD kRpsAddr0 = 0x104;
inline constexpr DWORD kMc1 = 0xFC;

// A register program that raises the board's interrupt and stops; when the
// interrupt routine has run to its end it starts the program again, which
// then stores RPS_ADDR0 at buffer offset 0x3000 and stops. Returns that word.
inline std::uint32_t& StartInterruptProgram(RegisterWindow& window, const KovaBufferMap& map)
{
    auto* base = reinterpret_cast<std::uint8_t*>(std::uintptr_t{map.baseCaller});
    auto& marker = *reinterpret_cast<std::uint32_t*>(base + 0x3000);
    KovaShared(marker).store(0);
    const std::uint32_t program[] = {
        0x60000000,                 // interrupt
        0x50000000,                 // stop
        0xA0000100 | (kRpsAddr0 / 4), map.basePhysical + 0x3000, // store RPS_ADDR0
        0x50000000,                 // stop
    };
    std::memcpy(base + 0x4000, program, sizeof program);
    const RegisterWrite start[] = {{kRpsAddr0, map.programPhysical}, {kMc1, 0x10001000}};
    window.WriteBatch(start, 2);
    return marker;
}

// A test with its own service of the binding its parameter names.
class ServiceTest : public kova::test::KovaTest, public ::testing::WithParamInterface<std::string> {
protected:
    bool Nt() const { return GetParam() == "nt"; }

    void StartService(std::vector<std::string> arguments = {})
    {
        kova::test::BoardServiceOptions options;
        options.binding = GetParam();
        options.arguments = std::move(arguments);
        service_ = std::make_unique<kova::test::BoardService>(Folders(), options);
        ASSERT_TRUE(service_->Ready()) << service_->ReadLog();
    }

    HANDLE Open()
    {
        return CreateFile(service_->DeviceName().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                          Nt() ? 0 : FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    }

    // A service started afresh, the device opened on it and its buffer mapped.
    void StartMapped(HANDLE& device, KovaBufferMap& map)
    {
        ASSERT_NO_FATAL_FAILURE(StartService());
        device = Open();
        ASSERT_NE(device, INVALID_HANDLE_VALUE);
        const Outcome mapped = Control(device, IOCTL_KOVA_MAP_BUFFER, {}, 40);
        ASSERT_TRUE(mapped.ok) << std::hex << mapped.error;
        map = MapOf(mapped);
    }

    void TearDown() override
    {
        service_.reset();
        KovaTest::TearDown();
    }

    std::unique_ptr<kova::test::BoardService> service_;
};

inline std::string BindingName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

} // namespace kovasvc::testing
