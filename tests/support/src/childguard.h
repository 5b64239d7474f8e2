// The process groups of the children a test started, ended when the test
// dies from a crash or a sanitizer's report. Their destructors do not run
// then, and a child left running holds the test's output open, so the run
// would wait for the test's time-out instead of seeing it fail.
#pragma once

#include <sys/types.h>

namespace kova::test {

void GuardGroup(pid_t group);
void ReleaseGroup(pid_t group);

} // namespace kova::test
