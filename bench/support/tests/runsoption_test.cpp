// The option every comparing bench reads: how many runs of each side.
#include "kova/benchsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What Main makes of a bench that reads its runs: the count, or 1 after Fail
// (counts are shifted by 100 to tell the two apart).
int RunsThroughMain(std::vector<std::string> args, int fallback)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return kova::bench::Main(
        [&] { return 100 + kova::bench::RunsOption(static_cast<int>(argv.size()), argv.data(), fallback, "bench_x"); });
}

TEST(BenchRunsOption, GivesTheRunsAskedForAtLeastOneAndRefusesAnythingElse)
{
    const struct {
        const char* what;
        std::vector<std::string> args;
        int fallback;
        int status;
    } cases[] = {
        {"no option", {"bench_x"}, 3, 103},
        {"another default", {"bench_x"}, 5, 105},
        {"asked for", {"bench_x", "--runs", "7"}, 3, 107},
        {"the last one counts", {"bench_x", "--runs", "2", "--runs", "4"}, 3, 104},
        {"zero is one", {"bench_x", "--runs", "0"}, 3, 101},
        {"a count missing", {"bench_x", "--runs"}, 3, 1},
        {"an unknown option", {"bench_x", "--frames", "9"}, 3, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunsThroughMain(c.args, c.fallback), c.status) << c.what;
}

} // namespace
