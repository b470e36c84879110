#include "engine/core/common/Log.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/common/StringFormat.h"
#include "tests/support/TestSupport.h"

namespace core::common {
namespace {

using testsupport::readFile;
using testsupport::TempDir;

struct HookCalls {
    std::vector<std::pair<uint32_t, std::string>> messages;
};

void RecordHook(void* userData, uint32_t level, const char* format, va_list arguments) {
    static_cast<HookCalls*>(userData)->messages.emplace_back(level, FormatStringV(format, arguments));
}

class LogTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    TempDir dir_;
    Log log_;
};

TEST_F(LogTest, FileLineHasTimeLevelThreadProcessAndCrLf) {
    ASSERT_TRUE(log_.Open(Log::kFile, PathOf("engine.log"), true, false));
    int written = log_.Info("core::common::Log(%d)::hello %s", 42, "world");
    std::string text = readFile(dir_ / "engine.log");
    EXPECT_EQ(written, static_cast<int>(text.size()));
    std::regex line(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} - INF\] \[\d+/\d+\] )"
                    R"(core::common::Log\(42\)::hello world\r\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

// A message longer than one formatting pass reaches the file and the hook
// whole, and the count written is the line's.
TEST_F(LogTest, LongMessageReachesFileAndHookWhole) {
    ASSERT_TRUE(log_.Open(Log::kFile, PathOf("engine.log"), true, false));
    HookCalls calls;
    log_.SetHook(RecordHook, &calls);
    const std::string body(3000, 'x');
    int written = log_.Info("long %s end", body.c_str());
    log_.SetHook(nullptr, nullptr);
    std::string text = readFile(dir_ / "engine.log");
    EXPECT_EQ(written, static_cast<int>(text.size()));
    EXPECT_NE(text.find("] long " + body + " end\r\n"), std::string::npos);
    ASSERT_EQ(calls.messages.size(), 1u);
    EXPECT_EQ(calls.messages[0].second, "long " + body + " end");
}

TEST_F(LogTest, LevelMaskFiltersBeforeOutputsAndHook) {
    HookCalls calls;
    log_.SetHook(RecordHook, &calls);
    log_.SetLogType(0);
    EXPECT_EQ(log_.Trace("hidden %d", 1), 0);
    EXPECT_EQ(log_.Info("shown %d", 2), 0);  // no output took it, but the hook did
    ASSERT_EQ(calls.messages.size(), 1u);
    EXPECT_EQ(calls.messages[0], std::make_pair(uint32_t{kLogInfo}, std::string("shown 2")));

    log_.SetHook(nullptr, nullptr);
    log_.Info("after removal");
    EXPECT_EQ(calls.messages.size(), 1u);
}

TEST_F(LogTest, WriteAtLevel255IgnoresMaskAndNamesAll) {
    ASSERT_TRUE(log_.Open(Log::kFile, PathOf("a.log"), true, false));
    log_.SetLevelMask(0);
    EXPECT_EQ(log_.Error("dropped"), 0);
    EXPECT_GT(log_.Write(Log::kFile, kLogAlways, "always"), 0);
    EXPECT_NE(readFile(dir_ / "a.log").find(" - ALL] "), std::string::npos);
    EXPECT_EQ(readFile(dir_ / "a.log").find("dropped"), std::string::npos);
}

TEST_F(LogTest, RotatesOnceThePositionReachesTheSizeCapacity) {
    ASSERT_TRUE(log_.Open(Log::kFile, PathOf("a.log"), true, false));
    int first = log_.Info("first");
    log_.SetSizeCapacity(static_cast<uint64_t>(first));  // the position now equals it exactly
    log_.Info("second");

    std::string backup = readFile(dir_ / "a-backup.log");
    std::string current = readFile(dir_ / "a.log");
    EXPECT_NE(backup.find("first"), std::string::npos);
    EXPECT_EQ(backup.find("second"), std::string::npos);
    std::string header = "Log::New file start, previous backup file is '" + PathOf("a-backup.log") + "'\r\n";
    EXPECT_NE(current.find(header), std::string::npos) << current;
    EXPECT_NE(current.find("second"), std::string::npos);

    // The next rotation replaces the previous backup.
    log_.SetSizeCapacity(1);
    log_.Info("third");
    EXPECT_NE(readFile(dir_ / "a-backup.log").find("second"), std::string::npos);
}

TEST_F(LogTest, PathWithoutExtensionBacksUpWithLogExtension) {
    ASSERT_TRUE(log_.Open(Log::kFile, PathOf("enginelog"), true, false));
    log_.SetSizeCapacity(1);
    log_.Info("one");
    log_.Info("two");
    EXPECT_NE(readFile(dir_ / "enginelog-backup.log").find("one"), std::string::npos);
}

TEST_F(LogTest, BackupModeNamesBackupsByOpenAndRotationTime) {
    ASSERT_TRUE(log_.Open(Log::kFile, PathOf("engine.log"), true, false));
    log_.SetBackupMode(true);
    log_.SetTimeCapacity(0);  // every line is due
    log_.Info("one");
    std::regex name(R"(engine-\d{4}-\d\d-\d\dT\d\d\.\d\d\.\d\d-\d{4}-\d\d-\d\dT\d\d\.\d\d\.\d\d\.log)");
    int backups = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        if (std::regex_match(entry.path().filename().string(), name)) ++backups;
    }
    EXPECT_EQ(backups, 1);
}

TEST_F(LogTest, FailedBackupKeepsTheOldLines) {
    // A directory where the backup should go: neither rename nor copy can succeed.
    ASSERT_EQ(mkdir(PathOf("a-backup.log").c_str(), 0755), 0);
    ASSERT_TRUE(log_.Open(Log::kFile, PathOf("a.log"), true, false));
    log_.SetSizeCapacity(1);
    log_.Info("old line");
    log_.Info("new line");
    std::string text = readFile(dir_ / "a.log");
    EXPECT_NE(text.find("old line"), std::string::npos);
    EXPECT_NE(text.find("new line"), std::string::npos);
}

TEST_F(LogTest, SplitSendsWarningsToTheErrorFile) {
    ASSERT_TRUE(log_.Open(Log::kFile, PathOf("x.log"), true, true));
    log_.Info("information");
    log_.Warning("warning");
    std::string out = readFile(dir_ / "x-out.log");
    std::string err = readFile(dir_ / "x-err.log");
    EXPECT_NE(out.find("information"), std::string::npos);
    EXPECT_EQ(out.find("warning"), std::string::npos);
    EXPECT_NE(err.find("- WRN] "), std::string::npos);
}

TEST_F(LogTest, OpenFailureKeepsConsoleAndLogType) {
    EXPECT_FALSE(log_.Open(Log::kFile | Log::kStandardOutput, PathOf("missing/dir/a.log"), true, false));
    EXPECT_EQ(log_.GetLogType(), Log::kFile | Log::kStandardOutput);
    EXPECT_TRUE(log_.Open(Log::kFile, "", true, false));  // no file wanted
}

// The line's text after its time stamp, the part that must not change with
// batching.
std::string WithoutTimes(const std::string& text) {
    return std::regex_replace(text, std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} - )"), "[");
}

bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool WaitForText(const std::filesystem::path& file, const std::string& text) {
    return WaitFor([&] { return readFile(file).find(text) != std::string::npos; });
}

// A console stream that counts the write calls reaching it: one record of a
// packet socket per call. Line-buffered, as a daemon's standard output is.
class CountingConsole {
public:
    CountingConsole() {
        socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends_);
        const int bytes = 1 << 20;
        setsockopt(ends_[0], SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes));
        stream_ = fdopen(ends_[0], "w");
        setvbuf(stream_, nullptr, _IOLBF, 4096);
    }
    ~CountingConsole() {
        fclose(stream_);
        close(ends_[1]);
    }
    CountingConsole(const CountingConsole&) = delete;
    CountingConsole& operator=(const CountingConsole&) = delete;

    FILE* stream() const { return stream_; }
    std::string text() {
        Drain();
        return text_;
    }
    int writes() {
        Drain();
        return writes_;
    }

private:
    void Drain() {
        std::vector<char> record(1 << 20);
        ssize_t got = 0;
        while ((got = recv(ends_[1], record.data(), record.size(), MSG_DONTWAIT)) > 0) {
            text_.append(record.data(), static_cast<size_t>(got));
            ++writes_;
        }
    }

    int ends_[2] = {-1, -1};
    FILE* stream_ = nullptr;
    std::string text_;
    int writes_ = 0;
};

void WriteHeldSample(Log& log) {
    log.Info("core::entrance::HlsServer(%d)::Receive player request segment(%ld), channel(%s)", 81, 7L, "c0ffee");
    log.Trace("trace %s", "line");
}

TEST_F(LogTest, BatchedLinesWaitForAFlushOrAWarningAndMatchUnbatchedLinesByteForByte) {
    Log direct;
    ASSERT_TRUE(direct.Open(Log::kFile, PathOf("direct.log"), true, false));
    direct.SetLevelMask(255);
    WriteHeldSample(direct);
    direct.Warning("warning %d", 3);

    log_.SetFlushInterval(60000);  // no timer flush within the test
    ASSERT_TRUE(log_.Open(Log::kFile, PathOf("batched.log"), true, false));
    log_.SetLevelMask(255);
    WriteHeldSample(log_);
    EXPECT_EQ(readFile(dir_ / "batched.log"), "") << "lines are held, not written one by one";
    log_.Warning("warning %d", 3);
    const std::string batched = readFile(dir_ / "batched.log");
    EXPECT_EQ(WithoutTimes(batched), WithoutTimes(readFile(dir_ / "direct.log"))) << "a warning is out at once";
    EXPECT_NE(batched.find("Receive player request segment(7), channel(c0ffee)\r\n"), std::string::npos);
}

TEST_F(LogTest, BatchedConsoleLinesCostNoWriteEachWhateverTheStreamsBuffering) {
    CountingConsole console;
    Log log(console.stream(), stderr);
    log.SetFlushInterval(60000);
    ASSERT_TRUE(log.Open(Log::kStandardOutput, "", true, false));
    // About 16 KB, under the buffer's size.
    for (int request = 0; request < 200; ++request) log.Info("served request %d", request);
    EXPECT_EQ(console.writes(), 0) << "lines are held, not written one by one";
    log.Flush();
    EXPECT_EQ(console.writes(), 1);
    const std::string text = console.text();
    EXPECT_NE(text.find("] served request 0\r\n"), std::string::npos);
    EXPECT_NE(text.find("] served request 199\r\n"), std::string::npos);

    Log unbatched(console.stream(), stderr);
    unbatched.Open(Log::kStandardOutput, "", true, false);
    const int before = console.writes();
    unbatched.Info("one");
    unbatched.Info("two");
    EXPECT_EQ(console.writes(), before + 2) << "without an interval each line is out at once";
}

TEST_F(LogTest, BatchedLinesGoOutOnTheTimerOnAWarningOrErrorAndAtClose) {
    struct Case {
        const char* name;
        uint32_t interval;
        std::function<void(Log&)> then;
    };
    const std::vector<Case> cases = {
        {"timer", 20, [](Log&) {}},
        {"warning", 60000, [](Log& log) { log.Warning("a warning"); }},
        {"error", 60000, [](Log& log) { log.Error("an error"); }},
        {"close", 60000, [](Log& log) { log.Close(); }},
    };
    for (const Case& c : cases) {
        const std::string held = std::string("held line of ") + c.name + "\r\n";
        {
            Log log;
            log.SetFlushInterval(c.interval);
            const std::string name = std::string(c.name) + ".log";
            ASSERT_TRUE(log.Open(Log::kFile, PathOf(name), true, false));
            log.Info("held line of %s", c.name);
            c.then(log);
            EXPECT_TRUE(WaitForText(dir_ / name, held)) << "file, " << c.name;
        }
        CountingConsole console;
        Log log(console.stream(), console.stream());
        log.SetFlushInterval(c.interval);
        ASSERT_TRUE(log.Open(Log::kStandardOutput | Log::kStandardError, "", true, false));
        log.Info("held line of %s", c.name);
        c.then(log);
        EXPECT_TRUE(WaitFor([&] { return console.text().find(held) != std::string::npos; })) << "console, " << c.name;
    }
}

TEST(LogExitTest, BatchedLinesReachTheFileWhenTheProcessExits) {
    TempDir dir;
    const std::string path = (dir / "exit.log").string();
    const std::string consolePath = (dir / "console.txt").string();
    for (const bool fatal : {false, true}) {
        EXPECT_EXIT(
            {
                // Standard output goes to a file, line-buffered as in the daemon.
                if (freopen(consolePath.c_str(), "a", stdout) == nullptr) std::_Exit(3);
                setvbuf(stdout, nullptr, _IOLBF, 0);
                Log::Create();
                Log::Instance()->SetFlushInterval(60000);
                Log::Instance()->Open(Log::kFile | Log::kStandardOutput, path, true, false);
                Log::Instance()->Info("last words %d", fatal ? 2 : 1);
                if (fatal) Log::Instance()->Fatal("fatal words");
                std::exit(0);
            },
            ::testing::ExitedWithCode(fatal ? EXIT_FAILURE : 0), "");
    }
    const std::string text = readFile(path);
    EXPECT_NE(text.find("last words 1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("last words 2\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("fatal words\r\n"), std::string::npos) << text;
    const std::string console = readFile(consolePath);
    EXPECT_NE(console.find("last words 1\r\n"), std::string::npos) << console;
    EXPECT_NE(console.find("last words 2\r\n"), std::string::npos) << console;
}

TEST(LogFatalTest, EndsTheProcessWithFailureStatus) {
    EXPECT_EXIT(
        {
            Log log;
            log.SetLogType(0);
            log.Fatal("giving up");
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "");
}

TEST(LogFatalTest, DisabledFatalReturnsAndGoesOn) {
    Log log;
    log.SetLogType(0);
    log.SetLevelMask(254 & ~kLogFatal);
    EXPECT_EQ(log.Fatal("ignored"), 0);
}

}  // namespace
}  // namespace core::common
