#include "engine/core/common/EngineThread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "tests/support/TestSupport.h"

namespace core::common {
namespace {

TEST(EngineThreadTest, MarksItsThreadWhileInScope) {
    EXPECT_TRUE(EngineThread::IsCurrent()) << "no engine thread yet: anyone may call";
    bool otherWhileInScope = true;
    {
        EngineThread::Scope scope;
        EXPECT_TRUE(EngineThread::IsCurrent());
        std::thread([&] { otherWhileInScope = EngineThread::IsCurrent(); }).join();
    }
    EXPECT_FALSE(otherWhileInScope);
    EXPECT_TRUE(EngineThread::IsCurrent());
}

// The tests' build keeps the check on: an engine method called from another
// thread while the engine thread runs stops the process and says where.
TEST(EngineThreadDeathTest, ACallOffTheEngineThreadAborts) {
    EXPECT_DEATH(
        {
            EngineThread::Scope scope;
            std::thread([] { ENGINE_ASSERT_THREAD(); }).join();
        },
        "called off the engine thread");
}

// sendfile to a peer that has gone raises SIGPIPE, which would end the
// process; on the engine thread the write just fails with EPIPE.
TEST(EngineThreadTest, SendfileToAPeerThatLeftFailsWithoutEndingTheProcess) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "body", std::string(4096, 'b'));
    int result = 0;
    int error = 0;
    std::thread engine([&] {
        EngineThread::Scope scope;
        int ends[2];
        ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, ends));
        close(ends[1]);
        const int file = open((dir / "body").c_str(), O_RDONLY);
        ASSERT_GE(file, 0);
        off_t offset = 0;
        result = static_cast<int>(sendfile(ends[0], file, &offset, 4096));
        error = errno;
        close(file);
        close(ends[0]);
    });
    engine.join();
    EXPECT_EQ(-1, result);
    EXPECT_EQ(EPIPE, error);
}

}  // namespace
}  // namespace core::common
