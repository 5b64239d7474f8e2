/*
 * Checks that the last error keeps a code with its top bit set and that each thread has its own.
 */
#include "platform/lasterror.h"

#include <gtest/gtest.h>

#include <thread>

TEST(LastError, KeepsFullThirtyTwoBitCodes)
{
    SetLastError(0x80040004u);
    EXPECT_EQ(GetLastError(), 0x80040004u);
}

TEST(LastError, IsPerThread)
{
    SetLastError(42);
    // Starts at 1, so the expected 0 can only come from the new thread's read.
    DWORD seen_in_other = 1;
    std::thread([&] {
        seen_in_other = GetLastError();
        SetLastError(7);
    }).join();
    EXPECT_EQ(seen_in_other, 0u);
    EXPECT_EQ(GetLastError(), 42u);
}
