#include "engine/core/common/LogScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/common/Log.h"
#include "engine/core/common/StringFormat.h"

namespace core::common {
namespace {

constexpr LogScope kLog{"core::common::LogScopeTest"};

class LogScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        created_ = Log::Create();
        log_ = Log::Instance();
        savedMask_ = log_->SetLevelMask(kLogInfo | kLogError);
        savedType_ = log_->SetLogType(0);
        log_->SetHook(&LogScopeTest::Collect, this);
    }
    void TearDown() override {
        log_->SetHook(nullptr, nullptr);
        log_->SetLevelMask(savedMask_);
        log_->SetLogType(savedType_);
        if (created_) Log::Destroy();
    }
    static void Collect(void* self, uint32_t level, const char* format, va_list arguments) {
        static_cast<LogScopeTest*>(self)->lines.push_back(FormatStringV(format, arguments));
    }

    std::vector<std::string> lines;

private:
    bool created_ = false;
    Log* log_ = nullptr;
    uint32_t savedMask_ = 0;
    uint32_t savedType_ = 0;
};

TEST_F(LogScopeTest, PrefixesNameAndCallerLineAndLeavesArgumentsAlone) {
    const int line = __LINE__ + 1;
    kLog(kLogInfo, "[%s]value(%d)", "50% done", 7);
    kLog(kLogTrace, "masked out");
    constexpr LogScope other{"core::supernode::Other"};
    other(kLogError, "spread over %s", "lines");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "core::common::LogScopeTest(" + std::to_string(line) + ")::[50% done]value(7)");
    EXPECT_EQ(lines[1], "core::supernode::Other(" + std::to_string(line + 3) + ")::spread over lines");
}

// Patterns and messages on both sides of the lengths formatted in one pass
// reach the hook whole, as do patterns of a scope name that fills the room.
TEST_F(LogScopeTest, LongPatternsAndMessagesArriveWhole) {
    const std::string longName(600, 'n');
    const LogScope longScope{longName.c_str()};
    for (size_t size : {100u, 500u, 1000u, 1023u, 1024u, 1025u, 5000u}) {
        lines.clear();
        const std::string argument(size, 'a');
        const std::string pattern = std::string(size, 'p') + "%s";
        const int line = __LINE__ + 1;
        kLog(kLogInfo, "%s", argument.c_str());
        kLog(kLogInfo, pattern.c_str(), "!");
        longScope(kLogInfo, "%s", argument.c_str());
        const std::string prefix = "core::common::LogScopeTest(" + std::to_string(line);
        ASSERT_EQ(lines.size(), 3u) << size;
        EXPECT_EQ(lines[0], prefix + ")::" + argument) << size;
        EXPECT_EQ(lines[1],
                  "core::common::LogScopeTest(" + std::to_string(line + 1) + ")::" + std::string(size, 'p') + "!")
            << size;
        EXPECT_EQ(lines[2], longName + "(" + std::to_string(line + 2) + ")::" + argument) << size;
    }
}

}  // namespace
}  // namespace core::common
