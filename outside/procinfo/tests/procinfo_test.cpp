/*
 * Checks the record with the override unset, then set to 1, and unsets it at the end so that later
 * tests in the process see the real processor.
 */
#include "procinfo.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ProcInfo, ReportsTheProcessorAndForcesThePlainPathsOnRequest)
{
    unsetenv("KOVA_PROCINFO_PLAIN");
    const ProcInfoCaps* caps = procinfo_GetCaps2();
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->size, sizeof(ProcInfoCaps));
#if defined(__x86_64__)
    // Every x86-64 processor has both.
    EXPECT_EQ(caps->mmx, 1u);
    EXPECT_EQ(caps->sseInteger, 1u);
#endif
    setenv("KOVA_PROCINFO_PLAIN", "1", 1);
    caps = procinfo_GetCaps2();
    EXPECT_EQ(caps->mmx, 0u);
    EXPECT_EQ(caps->sseInteger, 0u);
    unsetenv("KOVA_PROCINFO_PLAIN");
}
