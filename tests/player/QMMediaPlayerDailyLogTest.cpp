#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerDailyLog.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerLog.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// 2016-05-02 10:20:30.250 in GMT+08:00.
constexpr double kMay2 = 1462155630.25;

std::set<std::string> names(const fs::path& directory) {
    std::set<std::string> result;
    for (const auto& entry : fs::directory_iterator(directory)) result.insert(entry.path().filename().string());
    return result;
}

class DailyLogTest : public testing::Test {
protected:
    std::string directory() const { return dir.path().string() + "/"; }
    void fill(const std::string& name, int64_t size) {
        testsupport::writeFile(dir / name, "");
        fs::resize_file(dir / name, static_cast<uintmax_t>(size));
    }

    testsupport::TempDir dir;
};

TEST_F(DailyLogTest, LineHasStampLevelFileLineAndMessageWithMilliseconds) {
    const std::string line =
        QMMediaPlayerDailyLog::formatLine(0, "/src/kit/QMMediaPlayerPage.cpp", 42, "ready", foundation::Date{kMay2});
    EXPECT_EQ(line, "[2016-05-02 10:20:30.250][INFO] - QMMediaPlayerPage.cpp(42) |- ready\n");
}

TEST_F(DailyLogTest, LevelsHaveTheirNamesAndUnknownOnesReadDebug) {
    const std::pair<int, const char*> cases[] = {{0, "INFO"},  {1, "DEBUG"}, {2, "WARN"},  {3, "ERROR"},
                                                 {4, "FATAL"}, {7, "DEBUG"}, {-1, "DEBUG"}};
    for (const auto& [level, name] : cases) EXPECT_EQ(QMMediaPlayerDailyLog::levelName(level), name) << level;
}

TEST_F(DailyLogTest, OptionsChooseConsoleFileBothOrNothing) {
    for (int64_t option : {0, 1, 2, 3}) {
        testsupport::TempDir folder;
        testing::internal::CaptureStdout();
        QMMediaPlayerDailyLog(folder.path().string() + "/", option)
            .write(0, "a.cpp", 1, "hello", foundation::Date{kMay2});
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.find("** [2016-05-02") == 0, (option & 1) != 0) << option << printed;
        const bool written = fs::exists(folder / "player-daily-2016-05-02.log");
        EXPECT_EQ(written, (option & 2) != 0) << option;
    }
}

TEST_F(DailyLogTest, DayIsTakenInBeijingTimeAndRecorded) {
    // 23:30 UTC on 1 May is already 2 May in GMT+08:00.
    EXPECT_EQ(QMMediaPlayerLogFileDate(foundation::Date{1462145400}), "2016-05-02");
    EXPECT_EQ(foundation::UserDefaults::standard().stringForKey(kLastLoggingCreateDateKey), "2016-05-02");
}

TEST_F(DailyLogTest, FilesRollOverAtFiveMebibytes) {
    QMMediaPlayerDailyLog log(directory(), 2);
    const foundation::Date now{kMay2};
    log.write(0, "a.cpp", 1, "first", now);
    EXPECT_EQ(names(dir.path()), std::set<std::string>{"player-daily-2016-05-02.log"});

    fill("player-daily-2016-05-02.log", QMMediaPlayerDailyLog::kMaximumFileSize - 1);
    log.write(0, "a.cpp", 1, "still the first file", now);
    EXPECT_EQ(names(dir.path()).size(), 1u);

    log.write(0, "a.cpp", 1, "second", now);
    EXPECT_NE(testsupport::readFile(dir / "player-daily-2016-05-02 1.log").find("second"), std::string::npos);
    log.write(0, "a.cpp", 1, "stays in the second", now);
    EXPECT_NE(testsupport::readFile(dir / "player-daily-2016-05-02 1.log").find("stays"), std::string::npos);

    fill("player-daily-2016-05-02 1.log", QMMediaPlayerDailyLog::kMaximumFileSize);
    log.write(0, "a.cpp", 1, "third", now);
    EXPECT_NE(testsupport::readFile(dir / "player-daily-2016-05-02 2.log").find("third"), std::string::npos);
}

TEST_F(DailyLogTest, ContinuationNumberCarriesOverFromAnyDay) {
    testsupport::writeFile(dir / "player-daily-2016-05-01 2.log", "old\n");
    QMMediaPlayerDailyLog(directory(), 2).write(0, "a.cpp", 1, "today", foundation::Date{kMay2});
    EXPECT_TRUE(fs::exists(dir / "player-daily-2016-05-02 2.log"));
}

TEST_F(DailyLogTest, LinesFromManyThreadsStayWhole) {
    QMMediaPlayerDailyLog log(directory(), 2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i)
                log.write(1, "a.cpp", t, std::string(300, static_cast<char>('a' + t)), foundation::Date{kMay2});
        });
    for (auto& thread : threads) thread.join();
    const std::string text = testsupport::readFile(dir / "player-daily-2016-05-02.log");
    const std::regex whole(R"(\[2016-05-02 10:20:30\.250\]\[DEBUG\] - a\.cpp\(\d\) \|- (a{300}|b{300}|c{300}|d{300}))");
    size_t lines = 0;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++lines)
        ASSERT_TRUE(std::regex_match(text.substr(start, end - start), whole)) << text.substr(start, end - start);
    EXPECT_EQ(lines, 800u);
}

TEST_F(DailyLogTest, PruningKeepsTwoDaysOfDailyLogsAndEveryOtherFile) {
    for (const char* name : {"player-daily-2016-05-01.log", "player-daily-2016-05-02 1.log",
                             "player-daily-2016-05-03.log", "player-daily-2016-04-30.log",
                             "player-daily-2016-05-01 3.log", "rvn-service.log", "rvn-service.log.1", "notes.txt"})
        testsupport::writeFile(dir / name, "x");
    fs::create_directory(dir / "player-daily-folder.log");
    // 3 May 2016, 08:00 in GMT+08:00.
    QMMediaPlayerDailyLog::pruneOldFiles(directory(), foundation::Date{1462233600});
    EXPECT_EQ(names(dir.path()),
              (std::set<std::string>{"player-daily-2016-05-02 1.log", "player-daily-2016-05-03.log", "rvn-service.log",
                                     "rvn-service.log.1", "notes.txt", "player-daily-folder.log"}));
}

TEST_F(DailyLogTest, SecretsOfStreamRequestsAndProxyCredentialsAreMasked) {
    const std::pair<std::string, std::string> cases[] = {
        {"GET http://h/play2/live?liveid=1&token=abc%26d&devicekey=E62-1&flag=x",
         "GET http://h/play2/live?liveid=1&token=***&devicekey=***&flag=x"},
        {R"({"token": "abc", "devicekey":"E6\"2", "uid": "7"})", R"({"token":"***", "devicekey":"***", "uid": "7"})"},
        {"ossToken=kept&tokens=kept", "ossToken=kept&tokens=kept"},
        {"token=abc", "token=***"},
        {"proxy http://127.0.0.1:3128/proxy?enc=base64&username=dXNlcg==&password=cHc=",
         "proxy http://127.0.0.1:3128/proxy?enc=base64&username=***&password=***"},
        {R"({"password": "p\"w"})", R"({"password":"***"})"},
        {"via http://user:pw@127.0.0.1:3128/x?a=b@c", "via http://***@127.0.0.1:3128/x?a=b@c"},
        {"mail a@b, see http://h/x", "mail a@b, see http://h/x"},
    };
    for (const auto& [text, masked] : cases) EXPECT_EQ(QMMediaPlayerMaskSecrets(text), masked) << text;
}

}  // namespace
