// A whole transfer through a call that moves part of it at a time.
#include "platform/fullio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One call's answer: a count, or -1 with an errno.
struct Answer {
    ssize_t count;
    int error;
};

TEST(TransferAll, GoesOnUntilEveryByteIsMovedAndStopsAtAnErrorOrAnEnd)
{
    const struct {
        const char* what;
        std::size_t size;
        std::vector<Answer> answers;
        bool whole;
        std::vector<std::size_t> starts; // `done` of each call, in order
    } cases[] = {
        {"all at once", 6, {{6, 0}}, true, {0}},
        {"in parts", 6, {{2, 0}, {3, 0}, {1, 0}}, true, {0, 2, 5}},
        {"broken by a signal", 6, {{2, 0}, {-1, EINTR}, {4, 0}}, true, {0, 2, 2}},
        {"an error", 6, {{2, 0}, {-1, EIO}}, false, {0, 2}},
        {"an end before the last byte", 6, {{4, 0}, {0, 0}}, false, {0, 4}},
        {"nothing to move", 0, {}, true, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> starts;
        const bool whole = TransferAll(c.size, [&](std::size_t done) -> ssize_t {
            const Answer& a = c.answers.at(starts.size());
            starts.push_back(done);
            errno = a.error;
            return a.count;
        });
        EXPECT_EQ(whole, c.whole) << c.what;
        EXPECT_EQ(starts, c.starts) << c.what;
    }
}

} // namespace
