#include <gtest/gtest.h>

#include <regex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/log/ConsoleLogger.h"
#include "platform/log/FileLogger.h"
#include "platform/log/Log.h"
#include "tests/support/TestSupport.h"

using foundation::Clock;
using foundation::RunLoop;
using logging::FileLogger;
using logging::Log;
using logging::LogFileManager;

namespace {

class FileLoggerTest : public testing::Test {
protected:
    void SetUp() override {
        Clock::useVirtual();
        RunLoop::main().resetForTesting();
        auto manager = std::make_shared<LogFileManager>(dir.path());
        manager->setMaximumNumberOfLogFiles(7);
        logger = std::make_shared<FileLogger>(manager);
        logger->setMaximumFileSize(1048576);
        logger->setRollingFrequency(86400);
        Log::addLogger(logger);
    }
    void TearDown() override {
        Log::removeAllLoggers();
        logger.reset();
        RunLoop::main().resetForTesting();
        Clock::useReal();
    }
    testsupport::TempDir dir;
    std::shared_ptr<FileLogger> logger;
};

}  // namespace

TEST_F(FileLoggerTest, RollsAtTheMaximumSizeAndKeepsSevenFiles) {
    const std::string chunk(1000, 'x');  // with the stamp, about 1027 bytes a line
    for (int i = 0; i < 1100 * 10; ++i) WN_LOG_ERROR("%s", chunk.c_str());
    auto files = logger->logFileManager().sortedLogFileInfos();
    ASSERT_EQ(files.size(), 7u);
    // Every archived file stopped at the first line that took it to 1 MiB.
    for (size_t i = 1; i < files.size(); ++i) {
        EXPECT_GE(files[i].fileSize, 1048576u) << files[i].fileName;
        EXPECT_LT(files[i].fileSize, 1048576u + 1100) << files[i].fileName;
    }
    auto current = logger->currentLogFileInfo();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->filePath, files[0].filePath);
    EXPECT_EQ(current->fileSize, std::filesystem::file_size(current->filePath));
}

TEST_F(FileLoggerTest, RollsAfterADayOnTheVirtualClock) {
    WN_LOG_ERROR("request:%s, code:%d", "http://127.0.0.1/a?x=%20", 500);
    auto first = logger->currentLogFileInfo();
    ASSERT_TRUE(first);
    RunLoop::main().advance(86399);
    WN_LOG_ERROR("same day");
    EXPECT_EQ(logger->currentLogFileInfo()->filePath, first->filePath);
    RunLoop::main().advance(1);
    WN_LOG_ERROR("next day");
    auto second = logger->currentLogFileInfo();
    EXPECT_NE(second->filePath, first->filePath);
    EXPECT_DOUBLE_EQ(second->creationDate.timeIntervalSince(first->creationDate), 86400);

    std::string firstText = testsupport::readFile(first->filePath);
    std::regex line(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d:\d{3}  request:http://127\.0\.0\.1/a\?x=%20, code:500\n)");
    EXPECT_TRUE(std::regex_search(firstText, line)) << firstText;
    EXPECT_NE(firstText.find("same day"), std::string::npos);
    EXPECT_EQ(testsupport::readFile(second->filePath).find("same day"), std::string::npos);
}

TEST_F(FileLoggerTest, LevelMasksAndTextCallsAndCustomFormatters) {
    struct Where : logging::LogFormatter {
        std::string formatLogMessage(const logging::LogMessage& m) override {
            return std::to_string(m.flag) + "|" + std::filesystem::path(m.file).filename().string() + "|" + m.function +
                   "|" + std::to_string(m.line) + "|" + m.message;
        }
    };
    testsupport::TempDir other;
    auto errorsOnly = std::make_shared<FileLogger>(std::make_shared<LogFileManager>(other.path()));
    errorsOnly->setLogFormatter(std::make_shared<Where>());
    Log::addLogger(errorsOnly, logging::kFlagError);
    WN_LOG_INFO("info line");
    const int line = __LINE__ + 1;
    WN_LOG_ERROR_TEXT("100% plain");
    std::string text = testsupport::readFile(errorsOnly->currentLogFileInfo()->filePath);
    EXPECT_EQ(text, "1|FileLoggerTest.cpp|TestBody|" + std::to_string(line) + "|100% plain\n");
    EXPECT_NE(testsupport::readFile(logger->currentLogFileInfo()->filePath).find("info line"), std::string::npos);
    EXPECT_EQ(Log::allLoggers().size(), 2u);
    EXPECT_EQ(Log::allLoggers().front(), logger);
}
