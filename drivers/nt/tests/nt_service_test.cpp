// The NT binding in the running service: a driver that cannot load leaves no
// service behind, and the registry's parameters shape the buffer.
#include <gtest/gtest.h>

#include <unistd.h>

#include "service_client.h"

namespace kovasvc::testing {
namespace {

class NtService : public kova::test::KovaTest {};

TEST_F(NtService, ADriverWithoutItsBufferDoesNotLoad)
{
    kova::test::BoardServiceOptions options;
    options.arguments = {"--contiguous-memory", "1048576"};
    kova::test::BoardService service(Folders(), options);
    EXPECT_FALSE(service.Ready());
    int code = -1;
    EXPECT_TRUE(service.Stop(&code));
    EXPECT_EQ(code, 1);
    EXPECT_NE(access(service.SocketPath().c_str(), F_OK), 0);
    const std::string log = service.ReadLog();
    EXPECT_NE(log.find("no DMA buffer"), std::string::npos) << log;
    EXPECT_NE(log.find("0xC000009A"), std::string::npos) << log;
}

} // namespace
} // namespace kovasvc::testing
