// Test tapes from mkdvtape, made where each test asks for one: the maker takes
// under a second for the longest tape the tests use, and tapes kept from test
// to test would take gigabytes of disk.
#include "kova/testsupport.h"

namespace kova::test {

namespace {

constexpr auto kMakeTimeout = std::chrono::seconds(120);

} // namespace

int MakeDvTape(const std::vector<std::string>& args)
{
    ChildProcess maker = ChildProcess::Spawn("mkdvtape", args);
    int code = -1;
    if (!maker.Wait(kMakeTimeout, &code))
        return -1;
    return code;
}

} // namespace kova::test
