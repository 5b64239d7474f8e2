// NumFrames from each binding's registry key shapes the buffer it maps.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "platform/registry.h"
#include "service_client.h"

namespace kovasvc::testing {
namespace {

using Parameters = ServiceTest;

// Writes NumFrames under the key of the binding in use, starts a fresh service for each value and
// checks the frame count and the mapped length that result.
TEST_P(Parameters, NumFramesFromTheRegistryBounded)
{
    // The size is 81920 plus 144000 per frame, rounded up to 4096-byte pages: 5 frames give
    // 801920, hence 802816. A value of 0 is raised to 2 and 1000 is cut to 55.
    const struct {
        std::optional<DWORD> value;
        std::uint32_t frames;
        std::size_t size;
    } cases[] = {{std::nullopt, 32, 4689920}, {5, 5, 802816}, {0, 2, 372736}, {1000, 55, 8003584}};
    const char* key = Nt() ? "SYSTEM\\CurrentControlSet\\Services\\kovakrnl\\Parameters"
                           : "SOFTWARE\\TIRVANE\\KOVA\\Settings\\1";
    // The absent case has to come first, because no later step deletes the value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? std::to_string(*c.value) : "absent");
        if (c.value) {
            HKEY k = nullptr;
            ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                      ERROR_SUCCESS);
            ASSERT_EQ(RegSetValueEx(k, "NumFrames", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*c.value), 4),
                      ERROR_SUCCESS);
            RegCloseKey(k);
        }
        HANDLE device = INVALID_HANDLE_VALUE;
        KovaBufferMap m{};
        ASSERT_NO_FATAL_FAILURE(StartMapped(device, m));
        EXPECT_EQ(m.numFrames, c.frames);
        EXPECT_EQ(MappingLength(m.baseCaller), c.size);
        EXPECT_TRUE(UnmapBuffer(device, m, Nt()).ok);
        EXPECT_TRUE(CloseHandle(device));
        // Ending the service here lets the next value reach the registry before another service
        // starts.
        service_.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Bindings, Parameters, ::testing::Values("nt", "9x"), BindingName);

} // namespace
} // namespace kovasvc::testing
