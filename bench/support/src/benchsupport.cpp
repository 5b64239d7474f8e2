#include "kova/benchsupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace kova::bench {

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double OtherCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(end + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i)
        fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void FindPrograms()
{
    if (std::getenv("KOVA_BIN_DIR"))
        return;
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        return;
    std::string self(path.data(), static_cast<std::size_t>(n));
    setenv("KOVA_BIN_DIR", self.substr(0, self.rfind('/')).c_str(), 0);
}

void Fail(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
    std::exit(1);
}

void TimecodeTally::Add(const std::uint8_t* frame)
{
    const auto tc = sim::read_subcode_timecode(frame, standard_);
    if (!tc) {
        ++unreadable;
        return;
    }
    const std::int64_t number = sim::frame_from_timecode(*tc, standard_);
    if (previous_ >= 0) {
        const std::int64_t step = ((number - previous_) % cycle_ + cycle_) % cycle_;
        if (step == 0)
            ++repeated;
        else
            lost += step - 1;
    }
    previous_ = number;
}

} // namespace kova::bench
