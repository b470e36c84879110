#include <gtest/gtest.h>

#include <thread>

#include "Classes/Helpers/Log/WNCustomLogFileManager.h"
#include "Classes/Helpers/Log/WNCustomLogFormatter.h"
#include "NetworkService/Helpers/WNLogSecrets.h"
#include "platform/foundation/TimeZone.h"
#include "platform/log/ConsoleLogger.h"
#include "platform/log/LogMessage.h"

namespace {

class LogFormattingTest : public testing::Test {
protected:
    void SetUp() override { foundation::TimeZone::setDefaultZone(foundation::TimeZone::forSecondsFromGMT(8 * 3600)); }
    void TearDown() override { foundation::TimeZone::setDefaultZone(std::nullopt); }
};

logging::LogMessage message(int flag, int context, std::string file) {
    logging::LogMessage m;
    m.message = "request:http://127.0.0.1/x, code:-1001";
    m.flag = flag;
    m.context = context;
    m.file = std::move(file);
    m.line = 133;
    m.timestamp = foundation::Date{1462060800.25};  // 2016-05-01 08:00:00.250 in GMT+8
    m.threadId = "4242";
    m.threadName = "main";
    return m;
}

TEST_F(LogFormattingTest, LineCarriesDateThreadLevelContextFileAndLine) {
    WNCustomLogFormatter formatter;
    EXPECT_EQ(formatter.formatLogMessage(message(logging::kFlagError, 0, "/src/NetworkService/API/WNRequest.cpp")),
              "2016-05-01 08:00:00:250 [main:4242] EVEN|MyDemo|WNRequest:133|request:http://127.0.0.1/x, code:-1001");
    struct Case {
        int flag;
        int context;
        const char* file;
        const char* expectedMiddle;
    };
    const Case cases[] = {
        {2, 1, "Name.ext", "WARN|IMSDK|Name:"},       {4, 0, "a/b.c/Name", "INFO|MyDemo|Name:"},
        {8, 0, "x.tar.gz", "DEBU|MyDemo|x.tar:"},     {16, 0, "/a/b/Name.ext", "VERB|MyDemo|Name:"},
        {3, 0, "/a/b/Name.ext", "UNKN|MyDemo|Name:"}, {64, 7, "/a/b/Name.ext", "UNKN||Name:"},
    };
    for (const auto& c : cases) {
        auto line = formatter.formatLogMessage(message(c.flag, c.context, c.file));
        EXPECT_NE(line.find(std::string("] ") + c.expectedMiddle + "133|"), std::string::npos) << line;
    }
}

TEST_F(LogFormattingTest, SharedByTwoLoggersEachThreadGetsItsOwnDateFormatter) {
    auto formatter = std::make_shared<WNCustomLogFormatter>();
    auto first = std::make_shared<logging::ConsoleLogger>();
    auto second = std::make_shared<logging::ConsoleLogger>();
    first->setLogFormatter(formatter);
    auto single = formatter->dateFormatterInUse();
    second->setLogFormatter(formatter);
    EXPECT_EQ(formatter->atomicLoggerCount(), 2);
    const foundation::DateFormatter* mine = formatter->dateFormatterInUse();
    const foundation::DateFormatter* other = nullptr;
    std::thread([&] { other = formatter->dateFormatterInUse(); }).join();
    EXPECT_NE(mine, single);
    EXPECT_NE(mine, other);
    second->setLogFormatter(nullptr);
    EXPECT_EQ(formatter->atomicLoggerCount(), 1);
    EXPECT_EQ(formatter->dateFormatterInUse(), single);
    first->setLogFormatter(nullptr);
}

TEST_F(LogFormattingTest, LogFileNamesAreDailyAndRecognised) {
    WNCustomLogFileManager manager;
    struct Case {
        const char* name;
        bool isLogFile;
    };
    const Case cases[] = {
        {"WNLog_2016-05-01.log", true},   {"WNLog_.log", false},
        {"WNLog_2016-5-1.log", false},    {"WNLog_2016-05-01.txt", false},
        {"XLog_2016-05-01.log", false},   {"WNLog_2016-13-01.log", false},
        {"WNLog_2016-05-01x.log", false}, {"WNLog_", false},
    };
    for (const auto& c : cases) EXPECT_EQ(manager.isLogFile(c.name), c.isLogFile) << c.name;
    EXPECT_TRUE(manager.isLogFile(manager.newLogFileName())) << manager.newLogFileName();
}

TEST_F(LogFormattingTest, CredentialsInLoggedTextsAreMasked) {
    const std::pair<const char*, const char*> cases[] = {
        {"GET /a?uid=42&x=1", "GET /a?uid=***&x=1"},
        {"/a?accessToken=abc#top", "/a?accessToken=***#top"},
        {"/a?appKey=K&Token=T", "/a?appKey=***&Token=***"},
        {"form: key=v; uid=u", "form: key=***; uid=***"},
        {"loginname=138&password=s3cret&pwd=p", "loginname=138&password=***&pwd=***"},
        {"newPassword=a&passwords=2", "newPassword=***&passwords=2"},
        {"/a?keyword=goal&tokens=3&uid=", "/a?keyword=goal&tokens=3&uid="},
        {"path/token=x", "path/token=x"},
        {"a==b token", "a==b token"},
        {"", ""},
    };
    for (const auto& [text, masked] : cases) EXPECT_EQ(WNLogSecrets::maskedText(text), masked) << text;
}

}  // namespace
