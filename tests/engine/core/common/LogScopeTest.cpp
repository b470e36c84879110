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
    other(kLogError,
          "spread over %s",
          "lines");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "core::common::LogScopeTest(" + std::to_string(line) + ")::[50% done]value(7)");
    EXPECT_EQ(lines[1], "core::supernode::Other(" + std::to_string(line + 3) + ")::spread over lines");
}

}  // namespace
}  // namespace core::common
