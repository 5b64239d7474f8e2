// The service's start, its refusal to serve twice, and its end on SIGTERM.
#include <gtest/gtest.h>

#include <unistd.h>

#include "service_client.h"

namespace kovasvc::testing {
namespace {

using Lifecycle = ServiceTest;

// Follows the service from outside, once per binding, by what a client's calls return and by the
// exit codes of its processes. The first test opens a device, stops the service under it and then
// goes on using the stale handle. The other two spawn further kovakrnl processes that have to end
// by themselves, with code 1 for an occupied folder or a tape that does not exist and code 2 for
// bad options.
TEST_P(Lifecycle, SigtermEndsTheServiceCleanlyAndLeavesNoSocket)
{
    StartService();
    HANDLE device = Open();
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Control(device, IOCTL_KOVA_GET_VERSION, {}, 4).ok);
    ASSERT_EQ(access(service_->SocketPath().c_str(), F_OK), 0);
    EXPECT_EQ(access(service_->LogPath().c_str(), F_OK), 0);

    int code = -1;
    ASSERT_TRUE(service_->Stop(&code)) << "a connected client does not hold the service up";
    EXPECT_EQ(code, 0);
    EXPECT_NE(access(service_->SocketPath().c_str(), F_OK), 0);
    const std::string log = service_->ReadLog();
    EXPECT_NE(log.find("stopping"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;

    // The handle outlives the service: a call on it fails with ERROR_GEN_FAILURE but closing it
    // still succeeds, while a new open finds no device at all.
    const Outcome after = Control(device, IOCTL_KOVA_GET_VERSION, {}, 4);
    EXPECT_FALSE(after.ok);
    EXPECT_EQ(after.error, ERROR_GEN_FAILURE);
    EXPECT_TRUE(CloseHandle(device));
    EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_P(Lifecycle, ASecondServiceOnTheSameFolderRefusesToStart)
{
    StartService();
    kova::test::ChildProcess second = kova::test::ChildProcess::Spawn(
        "kovakrnl", {"--runtime-dir", Folders().RuntimeDir(), "--binding", GetParam()});
    int code = -1;
    ASSERT_TRUE(second.Wait(std::chrono::seconds(60), &code));
    EXPECT_EQ(code, 1);
    HANDLE device = Open();
    EXPECT_NE(device, INVALID_HANDLE_VALUE) << "the first one still serves";
    EXPECT_TRUE(CloseHandle(device));
}

TEST_P(Lifecycle, BadCommandLinesAreRefused)
{
    // Each list holds one mistake: four values out of range, an unknown option, and --tape without
    // its value.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--binding", "os2"}, {"--standard", "secam"}, {"--board-type", "4"},
          {"--port", "3"}, {"--frobnicate"}, {"--tape"}}) {
        kova::test::ChildProcess p = kova::test::ChildProcess::Spawn("kovakrnl", args);
        int code = -1;
        ASSERT_TRUE(p.Wait(std::chrono::seconds(60), &code));
        EXPECT_EQ(code, 2) << args[0];
    }
    // This command line is well formed and names a missing file, so the code is 1 and not 2.
    kova::test::ChildProcess p = kova::test::ChildProcess::Spawn(
        "kovakrnl", {"--runtime-dir", Folders().RuntimeDir(), "--binding", GetParam(), "--tape",
                     Folders().Path("no-such-tape.dv")});
    int code = -1;
    ASSERT_TRUE(p.Wait(std::chrono::seconds(60), &code));
    EXPECT_EQ(code, 1);
}

INSTANTIATE_TEST_SUITE_P(Bindings, Lifecycle, ::testing::Values("nt", "9x"), BindingName);

} // namespace
} // namespace kovasvc::testing
