#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/FreePort.h"
#include "tests/support/TestSupport.h"

namespace {

// wnapp as a child process with its own data folder, its output in a file,
// pointed at a loopback port where no service listens.
class Wnapp {
public:
    explicit Wnapp(std::vector<std::string> extraArgs = {}) {
        std::string program = WN_WNAPP_BINARY;
        std::vector<std::string> args{program, "--base",
                                      "http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort())};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        testsupport::ChildProcess::Options options;
        options.stdoutFile = output();
        options.stderrFile = "/dev/null";
        options.environment = {"WN_HOME=" + (dir / "home").string()};
        process = std::make_unique<testsupport::ChildProcess>(args, options);
        pid = process->started() ? process->pid() : -1;
    }

    std::filesystem::path output() const { return dir / "out.txt"; }
    std::string text() const { return testsupport::readFile(output()); }
    size_t count(const std::string& line) const {
        std::string all = text();
        size_t found = 0;
        for (size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + 1)) ++found;
        return found;
    }
    // Waits (bounded) until the line has been printed `times` times.
    bool waitForLine(const std::string& line, size_t times = 1, double seconds = 30) const {
        return waitUntil([&] { return count(line) >= times; }, seconds);
    }
    // Waits (bounded) for the process to end; its exit status, or -1.
    int waitForExit(double seconds = 30) { return process->waitForExit(seconds); }
    std::filesystem::path store() const { return dir / "home" / "Library" / "Application Support" / "Database.sqlite"; }

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::ChildProcess> process;
    pid_t pid = -1;

private:
    static bool waitUntil(const std::function<bool()>& done, double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};

}  // namespace

TEST(Wnapp, HelpListsEveryOptionAndSettingAndExitsZero) {
    std::string output;
    int status = testsupport::runCommand(std::string("'") + WN_WNAPP_BINARY + "' --help", &output);
    EXPECT_EQ(status, 0) << output;
    for (const char* item : {"--base URL",
                             "--dump-after SECONDS",
                             "--screenshot FILE.png",
                             "--help",
                             "WN_HOME",
                             "~/.korvanta",
                             "WN_HOSTS_FILE",
                             "WN_HOST_",
                             "WN_SERVICE_KEYS_FILE",
                             "WN_RESOURCES",
                             "WN_LOCALE",
                             "WN_MAIL_OUTBOX",
                             "--sign-in USER:PASSWORD",
                             "--bind-phone FILE.png",
                             "--sign-out",
                             "--mine USER:PASSWORD",
                             "--mine-pictures DIR",
                             "--open-news ID",
                             "--video-news ID",
                             "--video-screenshot FILE.png",
                             "--chat-screenshot FILE.png",
                             "WN_HOST_USER_INFORMATION",
                             "WN_HOST_ACCOUNT_WEB",
                             "SIGUSR1",
                             "SIGUSR2",
                             "SIGTERM"}) {
        EXPECT_NE(output.find(item), std::string::npos) << item;
    }
    // Every option the text explains stands in the synopsis, and the program takes each.
    const std::string synopsis = output.substr(0, output.find("\n\n"));
    std::set<std::string> explained;
    std::regex option(R"(--[a-z][a-z-]*)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), option); it != std::sregex_iterator(); ++it)
        explained.insert(it->str());
    EXPECT_GE(explained.size(), 25u);
    for (const auto& name : explained) {
        EXPECT_NE(synopsis.find(name), std::string::npos) << name << " is missing from the synopsis";
        if (name == "--help" || name == "--sign-out") continue;
        std::string ignored;
        const std::string value = name == "--sign-in" || name == "--mine" ? "a:b" : "1";
        EXPECT_EQ(testsupport::runCommand(std::string("'") + WN_WNAPP_BINARY + "' " + name + " " + value + " --help",
                                          &ignored),
                  0)
            << name << " is not taken";
    }
    EXPECT_NE(testsupport::runCommand(std::string("'") + WN_WNAPP_BINARY + "' --no-such-option 2>&1", &output), 0);
    EXPECT_NE(output.find("usage: wnapp"), std::string::npos);
}

// Without a service the configuration is not presented as if it had been read.
TEST(Wnapp, DumpWithoutAServiceSaysTheConfigurationWasNotReadAndNamesThePages) {
    Wnapp app({"--dump-after", "2"});
    ASSERT_GT(app.pid, 0);
    EXPECT_EQ(app.waitForExit(), 0) << app.text();
    std::string text = app.text();
    // A refused connection fails at once; a machine slowed past the two
    // seconds may still be waiting for it, which the dump says just as plainly.
    bool notRead = text.find("remote configuration: could not be read (") != std::string::npos ||
                   text.find("remote configuration: not answered yet") != std::string::npos;
    EXPECT_TRUE(notRead) << text;
    EXPECT_NE(text.find("production kept"), std::string::npos) << text;
    EXPECT_EQ(text.find("kIsReleaseKey="), std::string::npos) << text;
    EXPECT_NE(text.find("controller=WNTabBarController"), std::string::npos) << text;
    EXPECT_NE(text.find("controller=WNLiveViewController"), std::string::npos) << text;
}

// SIGUSR1 and SIGUSR2 move the application to the background and back, and
// SIGTERM ends it through its termination step with the store closed.
TEST(Wnapp, SignalsDriveTheLifeCycleAndTerminationClosesTheStore) {
    Wnapp app;
    ASSERT_GT(app.pid, 0);
    ASSERT_TRUE(app.waitForLine("running (pid")) << app.text();
    ASSERT_EQ(app.count("life cycle: UIApplicationDidBecomeActiveNotification"), 1u) << app.text();

    kill(app.pid, SIGUSR1);
    ASSERT_TRUE(app.waitForLine("life cycle: UIApplicationDidEnterBackgroundNotification")) << app.text();
    kill(app.pid, SIGUSR2);
    ASSERT_TRUE(app.waitForLine("life cycle: UIApplicationDidBecomeActiveNotification", 2)) << app.text();
    kill(app.pid, SIGTERM);
    EXPECT_EQ(app.waitForExit(), 0) << app.text();

    std::string text = app.text();
    std::vector<std::string> order{"life cycle: UIApplicationDidBecomeActiveNotification",
                                   "life cycle: UIApplicationWillResignActiveNotification",
                                   "life cycle: UIApplicationDidEnterBackgroundNotification",
                                   "life cycle: UIApplicationWillEnterForegroundNotification",
                                   "life cycle: UIApplicationDidBecomeActiveNotification",
                                   "quitting on signal " + std::to_string(SIGTERM),
                                   "life cycle: UIApplicationWillTerminateNotification",
                                   "store closed"};
    size_t at = 0;
    for (const auto& line : order) {
        at = text.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << text;
        ++at;
    }
    // A cleanly closed store has folded its write-ahead log back in.
    EXPECT_FALSE(std::filesystem::exists(app.store().string() + "-wal"));
    std::string check;
    ASSERT_EQ(testsupport::runCommand("sqlite3 '" + app.store().string() + "' 'PRAGMA integrity_check;'", &check), 0);
    EXPECT_EQ(check, "ok\n");
}

// The start-up starts the media engine in the process: its local server
// answers while the application runs, and termination stops it.
TEST(Wnapp, StartUpRunsTheMediaEngineUntilTermination) {
    Wnapp app;
    ASSERT_GT(app.pid, 0);
    const std::string marker = "player kit: media engine on 127.0.0.1:";
    ASSERT_TRUE(app.waitForLine("running (pid")) << app.text();
    const std::string text = app.text();
    const size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos) << text;
    const int port = std::atoi(text.c_str() + at + marker.size());
    ASSERT_GT(port, 0);
    auto status = [port] {
        std::string code;
        testsupport::runCommand("curl -s -o /dev/null -w '%{http_code}' --max-time 5 http://127.0.0.1:" +
                                    std::to_string(port) + "/state/ok",
                                &code);
        return code;
    };
    EXPECT_EQ(status(), "200") << "the engine's local server answers while the application runs";
    kill(app.pid, SIGTERM);
    EXPECT_EQ(app.waitForExit(), 0) << app.text();
    // The port itself may be taken again at once by another engine on this machine.
    EXPECT_NE(app.text().find("media engine stopped"), std::string::npos) << app.text();
}

// A data folder that cannot be made (here its parent is a file, which holds
// for root too): the store's failure is said and the exit is a plain 1, not
// an abort a supervisor would take for a crash.
TEST(Wnapp, AnUnusableDataFolderEndsWithTheStoreMessageAndExitOne) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "file", "");
    std::string output;
    const int status = testsupport::runCommand(
        "WN_HOME='" + (dir / "file" / "home").string() + "' timeout 60 '" + WN_WNAPP_BINARY +
            "' --base http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()) + " --dump-after 1 2>&1",
        &output);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("store Database.sqlite could not be opened: "), std::string::npos) << output;
}
