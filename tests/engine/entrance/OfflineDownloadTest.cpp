// Offline downloads through the daemon from nginx on loopback: pause and
// resume with a byte range, name clashes, removal, a killed daemon that
// comes back with every task, and tasks that never share one file.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "tests/engine/core/supernode/NginxTestServer.h"
#include "tests/engine/entrance/RvndProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kClipSize = 1500000;

std::string RandomBytes(size_t size, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

std::string Sha256(const fs::path& file) {
    std::string output;
    testsupport::runCommand("sha256sum '" + file.string() + "' | cut -d' ' -f1", &output);
    return output;
}

// Serves www/ under /slow/ at 200 kB/s per connection and under /fast/ at
// full speed, and logs each request's path and Range header.
supernodetest::NginxTestServer::Site SlowSite() {
    supernodetest::NginxTestServer::Site site;
    site.httpDirectives = [](const std::string& d) {
        return "  log_format ranges '$uri $http_range';\n  access_log " + d + "/access.log ranges;\n";
    };
    site.locations = [](const std::string& d) {
        const std::string www = d + "/www/";
        return "    location /slow/ { alias " + www + "; limit_rate 200k; }\n    location /fast/ { alias " + www +
               "; }\n";
    };
    return site;
}

class OfflineDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!nginx_.Start()) GTEST_SKIP() << "nginx is not installed or did not start: no source to download from";
        nginx_.AddFile("clip.mp4", RandomBytes(kClipSize));
        StartDaemon();
    }

    void StartDaemon() {
        daemon_ = std::make_unique<entrancetest::Daemon>(entrancetest::DownloadingDaemonText(dir_.path()),
                                                         dir_ / ("out" + std::to_string(++starts_) + ".txt"),
                                                         (dir_ / "none").string());
        port_ = daemon_->WaitForPort();
        ASSERT_GT(port_, 0) << daemon_->Output();
    }

    fs::path folder() const { return entrancetest::DownloadFolder(dir_.path()); }

    std::string Get(const std::string& pathAndQuery) const {
        std::string output;
        testsupport::runCommand("curl -s --max-time 5 'http://127.0.0.1:" + std::to_string(port_) + pathAndQuery + "'",
                                &output);
        return output;
    }

    std::string Add(const std::string& taskid, const std::string& filepath,
                    const std::string& source = "/slow/clip.mp4") const {
        return Get("/download/add?enc=raw&taskid=" + taskid + "&filepath=" + filepath + "&url=" + nginx_.Url(source));
    }

    // One "id state finishedSize target" line per task (the target file's
    // name), read with python.
    std::string Tasks() const {
        std::string output;
        testsupport::runCommand(
            "curl -s --max-time 5 'http://127.0.0.1:" + std::to_string(port_) +
                "/state/downloads' | python3 -c 'import json,sys\nfor t in "
                "json.load(sys.stdin)[\"state\"][\"resources\"]:"
                " print(t[\"id\"], t[\"state\"], t[\"finishedSize\"], t[\"filePath\"].split(\"/\")[-1])'",
            &output);
        return output;
    }

    // Polls the task list until the predicate holds (at most 90 s).
    bool WaitFor(const std::function<bool(const std::string&)>& holds) const {
        for (int i = 0; i < 900; ++i) {
            if (holds(Tasks())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Waits (at most 30 s) until the file holds some bytes: polling the file
    // is quick enough to act long before the download ends.
    static bool WaitForBytes(const fs::path& file) {
        for (int i = 0; i < 3000; ++i) {
            std::error_code error;
            if (fs::file_size(file, error) > 0 && !error) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    testsupport::TempDir dir_;
    supernodetest::NginxTestServer nginx_{SlowSite()};
    std::unique_ptr<entrancetest::Daemon> daemon_;
    int port_ = 0;
    int starts_ = 0;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(OfflineDownloadTest, PauseResumeWithARangeThenClashAndRemove) {
    EXPECT_EQ(Add("t1", "clip.mp4"), R"({"state":{"code":1,"msg":"add task success"}})");
    ASSERT_TRUE(WaitForBytes(folder() / "clip.mp4.tmp")) << Tasks();
    EXPECT_EQ(Get("/download/pause?taskid=t1"), R"({"state":{"code":1,"msg":" successes"}})");
    ASSERT_TRUE(WaitFor([](const std::string& tasks) { return Contains(tasks, "t1 5 "); })) << Tasks();
    const auto paused = fs::file_size(folder() / "clip.mp4.tmp");
    ASSERT_GT(paused, 0u);
    ASSERT_LT(paused, kClipSize);

    EXPECT_EQ(Get("/download/resume?taskid=t1"), R"({"state":{"code":1,"msg":" successes"}})");
    ASSERT_TRUE(WaitFor([](const std::string& tasks) { return Contains(tasks, "t1 2 "); })) << Tasks();
    EXPECT_EQ(Sha256(folder() / "clip.mp4"), Sha256(nginx_.dir() / "www/clip.mp4"));
    EXPECT_TRUE(Contains(testsupport::readFile(nginx_.dir() / "access.log"),
                         "/slow/clip.mp4 bytes=" + std::to_string(paused) + "-\n"))
        << testsupport::readFile(nginx_.dir() / "access.log");

    // The finished file keeps its name: the next download of it is numbered.
    EXPECT_EQ(Add("t2", "clip.mp4"), R"({"state":{"code":1,"msg":"add task success"}})");
    EXPECT_TRUE(Contains(Tasks(), "t2 ")) << Tasks();
    EXPECT_TRUE(Contains(Tasks(), " clip(1).mp4\n")) << Tasks();
    EXPECT_EQ(Get("/download/remove?taskid=t2&del_file=1"), R"({"state":{"code":1,"msg":" successes"}})");
    EXPECT_FALSE(Contains(Tasks(), "t2 "));
    EXPECT_FALSE(fs::exists(folder() / "clip(1).mp4.tmp"));
    EXPECT_TRUE(fs::exists(folder() / "clip.mp4"));
    EXPECT_EQ(Get("/download/delete?taskid="), R"({"state":{"code":0,"msg":" failed: no task id"}})");
    EXPECT_TRUE(Contains(Tasks(), "t1 2 "));
}

// Killed while three downloads run (the fourth task waits), the daemon comes
// back with every task and goes on from the bytes it had.
TEST_F(OfflineDownloadTest, AKilledDaemonKeepsEveryTask) {
    for (const char* id : {"k1", "k2", "k3", "k4"}) {
        ASSERT_EQ(Add(id, std::string(id) + ".mp4"), R"({"state":{"code":1,"msg":"add task success"}})");
    }
    ASSERT_TRUE(WaitForBytes(folder() / "k3.mp4.tmp")) << Tasks();
    daemon_->Signal(SIGKILL);
    ASSERT_TRUE(daemon_->Exited() || daemon_->StopWith(SIGKILL) >= 0);
    const auto partial = fs::file_size(folder() / "k3.mp4.tmp");

    StartDaemon();
    const std::string tasks = Tasks();
    for (const char* id : {"k1 ", "k2 ", "k3 ", "k4 "}) EXPECT_TRUE(Contains(tasks, id)) << tasks;
    ASSERT_TRUE(WaitFor([](const std::string& list) { return Contains(list, "k3 2 "); })) << Tasks();
    EXPECT_EQ(Sha256(folder() / "k3.mp4"), Sha256(nginx_.dir() / "www/clip.mp4"));
    EXPECT_TRUE(Contains(testsupport::readFile(nginx_.dir() / "access.log"),
                         "/slow/clip.mp4 bytes=" + std::to_string(partial) + "-\n"));
}

// Task a finishes, its file is deleted outside the engine and task b is
// added on the same path; then a is resumed, once after b finished and once
// while b still runs (its source is slow). Every task that says finished
// has a file of its own holding its source's bytes, also after a restart.
TEST_F(OfflineDownloadTest, TasksOnOnePathNeverShareAFile) {
    nginx_.AddFile("other.mp4", RandomBytes(kClipSize, 8));
    const std::map<std::string, std::string> sources = {
        {"a1", "clip.mp4"}, {"b1", "other.mp4"}, {"a2", "clip.mp4"}, {"b2", "other.mp4"}};
    const std::string added = R"({"state":{"code":1,"msg":"add task success"}})";
    for (const bool bRuns : {false, true}) {
        const std::string n = bRuns ? "2" : "1";
        const std::string path = "shared" + n + ".mp4";
        ASSERT_EQ(Add("a" + n, path, "/fast/clip.mp4"), added);
        ASSERT_TRUE(WaitFor([&n](const std::string& tasks) { return Contains(tasks, "a" + n + " 2 "); })) << Tasks();
        ASSERT_TRUE(fs::remove(folder() / path));
        ASSERT_EQ(Add("b" + n, path, bRuns ? "/slow/other.mp4" : "/fast/other.mp4"), added);
        if (bRuns) {
            ASSERT_TRUE(Contains(Tasks(), "b2 1 ")) << Tasks();
        } else {
            ASSERT_TRUE(WaitFor([](const std::string& tasks) { return Contains(tasks, "b1 2 "); })) << Tasks();
        }
        EXPECT_EQ(Get("/download/resume?taskid=a" + n), R"({"state":{"code":1,"msg":" successes"}})");
    }
    // Every task has left "started" and "pending".
    ASSERT_TRUE(WaitFor([](const std::string& tasks) {
        std::istringstream lines(tasks);
        std::string id, state, size, name;
        int settled = 0;
        while (lines >> id >> state >> size >> name) settled += state != "1" && state != "3" ? 1 : 0;
        return settled == 4;
    })) << Tasks();

    const auto expectOwnFiles = [&](const char* when) {
        SCOPED_TRACE(when);
        std::istringstream lines(Tasks());
        std::string id, state, size, name;
        std::set<std::string> files;
        while (lines >> id >> state >> size >> name) {
            EXPECT_EQ(state, "2") << id;
            if (state != "2") continue;
            EXPECT_TRUE(files.insert(name).second) << name << " is the file of two tasks";
            EXPECT_EQ(Sha256(folder() / name), Sha256(nginx_.dir() / "www" / sources.at(id))) << id << " " << name;
        }
        EXPECT_EQ(files.size(), sources.size());
    };
    expectOwnFiles("after the downloads");
    ASSERT_GE(daemon_->StopWith(SIGTERM), 0);
    StartDaemon();
    expectOwnFiles("after a restart");
}

}  // namespace
