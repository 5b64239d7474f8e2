/*
 * Checks connecting to a local socket by path, against a real listener that the fixture opens in
 * its own folder. SetUp binds and listens before each test, and TearDown closes the descriptor and
 * removes the folder. The tests compare a live listener with paths that cannot answer, and then
 * with one whose listener has gone.
 */
#include "platform/localsocket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A socket listening at a fresh path in a private folder.
class LocalSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("kova-localsocket-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        path_ = (dir_ / "listening").string();
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener_, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
        ASSERT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // Nothing here calls accept: a connect to a listening stream socket succeeds once it is
        // queued.
        ASSERT_EQ(::listen(listener_, 4), 0);
    }
    void TearDown() override
    {
        ::close(listener_);
        fs::remove_all(dir_);
    }

    fs::path dir_;
    std::string path_;
    int listener_ = -1;
};

} // namespace

TEST_F(LocalSocketTest, ConnectsOnlyWhereSomethingListens)
{
    struct Case {
        const char* what;
        std::string path;
        bool answers;
    };
    // The last name alone fills sun_path, so with the folder before it the path cannot fit.
    const Case cases[] = {
        {"listening", path_, true},
        {"no such socket", (dir_ / "missing").string(), false},
        {"a plain file", (dir_ / "plain").string(), false},
        {"too long for a socket", (dir_ / std::string(sizeof(sockaddr_un{}.sun_path), 'x')).string(), false},
    };
    // The temporary stream closes at the end of the statement, so the file exists before the loop.
    std::ofstream((dir_ / "plain").string()) << "not a socket";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int s = ConnectLocalSocket(c.path);
        EXPECT_EQ(s >= 0, c.answers);
        if (s >= 0) {
            EXPECT_NE(::fcntl(s, F_GETFD) & FD_CLOEXEC, 0);
            ::close(s);
        }
        EXPECT_EQ(LocalSocketAnswers(c.path), c.answers);
    }
}

TEST_F(LocalSocketTest, AClosedListenerNoLongerAnswers)
{
    ASSERT_TRUE(LocalSocketAnswers(path_));
    ::close(listener_);
    // Keeps TearDown from closing a descriptor number that may have been reused by then.
    listener_ = -1;
    // Closing does not remove the socket's file, so the path still exists but nobody listens.
    EXPECT_FALSE(LocalSocketAnswers(path_));
    EXPECT_EQ(ConnectLocalSocket(path_), -1);
}
