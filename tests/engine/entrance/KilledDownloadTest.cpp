// A daemon killed (SIGKILL) during a compressed offline download, from a
// server that honours byte ranges of the gzip bytes, comes back on the
// same data folder and finishes the file whole.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/engine/entrance/AnswerScript.h"
#include "tests/engine/entrance/RvndProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

class KilledDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<entrancetest::AnswerScript>(
            "ranged_gzip_answers.py", std::vector<std::string>{(dir_ / "answers.log").string()}, dir_.path(), 3);
        serverPort_ = server_->port();
        contentMd5_ = server_->line(1);
        gzipSize_ = std::strtoull(server_->line(2).c_str(), nullptr, 10);
        ASSERT_TRUE(server_->ready() && serverPort_ > 0) << server_->output();
    }

    fs::path folder() const { return entrancetest::DownloadFolder(dir_.path()); }
    fs::path statePath() const { return dir_ / "data/rvn-download-states.json"; }

    void StartDaemon() {
        daemon_ = std::make_unique<entrancetest::Daemon>(entrancetest::DownloadingDaemonText(dir_.path()),
                                                         dir_ / ("out" + std::to_string(++starts_) + ".txt"),
                                                         (dir_ / "none").string());
        port_ = daemon_->WaitForPort();
        ASSERT_GT(port_, 0) << daemon_->Output();
    }

    std::string Get(const std::string& pathAndQuery) const {
        std::string output;
        testsupport::runCommand("curl -s --max-time 5 'http://127.0.0.1:" + std::to_string(port_) + pathAndQuery + "'",
                                &output);
        return output;
    }

    // The task's "state errorCode" as the list gives it, read with python.
    std::string Task(const std::string& id) const {
        std::string output;
        testsupport::runCommand("curl -s --max-time 5 'http://127.0.0.1:" + std::to_string(port_) +
                                    "/state/downloads' | python3 -c 'import json,sys\nfor t in "
                                    "json.load(sys.stdin)[\"state\"][\"resources\"]:\n if t[\"id\"] == \"" +
                                    id + "\": print(t[\"state\"], t[\"errorCode\"])'",
                                &output);
        return output;
    }

    // Waits (at most 60 s) until the task has left "started".
    std::string WaitForEnd(const std::string& id) const {
        std::string task;
        for (int i = 0; i < 600; ++i) {
            task = Task(id);
            if (!task.empty() && task.rfind("1 ", 0) != 0 && task.rfind("3 ", 0) != 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return task;
    }

    // Waits (at most 30 s) until the file on disk holds more than bytes.
    static bool WaitForBytes(const fs::path& file, uintmax_t bytes) {
        for (int i = 0; i < 3000; ++i) {
            std::error_code error;
            const uintmax_t size = fs::file_size(file, error);
            if (!error && size > bytes) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static std::string Md5(const fs::path& file) {
        std::string output;
        testsupport::runCommand("md5sum '" + file.string() + "' | cut -d' ' -f1", &output);
        return output;
    }

    testsupport::TempDir dir_;
    std::unique_ptr<entrancetest::AnswerScript> server_;
    std::unique_ptr<entrancetest::Daemon> daemon_;
    int serverPort_ = 0;
    std::string contentMd5_;
    uintmax_t gzipSize_ = 0;
    int port_ = 0;
    int starts_ = 0;
};

// Killed with inflated bytes in the temporary file, the task starts again
// from byte 0 rather than ask a range of the gzip bytes. A task list from
// before tasks kept that mark resumes with a range as it did, past the end
// of the gzip bytes here: the 416 starts it from byte 0 too.
TEST_F(KilledDownloadTest, AKilledCompressedDownloadFinishesWhole) {
    const struct {
        const char* id;
        uintmax_t heldBytes;  // on disk at the kill
        bool listWithoutMark;
        const char* answered;  // the server's log holds this
    } rows[] = {
        {"marked", 65536, false, "200 none\n"},
        {"unmarked", gzipSize_ + 65536, true, "416 bytes="},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        StartDaemon();
        const std::string id = row.id;
        EXPECT_EQ(Get("/download/add?enc=raw&taskid=" + id + "&filepath=" + id +
                      ".txt&url=http://127.0.0.1:" + std::to_string(serverPort_) + "/gzip"),
                  R"({"state":{"code":1,"msg":"add task success"}})");
        ASSERT_TRUE(WaitForBytes(folder() / (id + ".txt.tmp"), row.heldBytes)) << Task(id);
        daemon_->Signal(SIGKILL);
        ASSERT_TRUE(daemon_->Exited() || daemon_->StopWith(SIGKILL) >= 0);
        ASSERT_FALSE(fs::exists(folder() / (id + ".txt"))) << "finished before the kill";
        if (row.listWithoutMark) {
            ASSERT_EQ(testsupport::runCommand(
                          "python3 -c 'import json,sys\np=sys.argv[1]\nd=json.load(open(p))\nfor t in d[\"items\"]:\n"
                          " [t.pop(k, None) for k in (\"coded\", \"etag\", \"lastModified\")]\njson.dump(d, open(p, "
                          "\"w\"))' '" +
                          statePath().string() + "'"),
                      0);
        }
        const std::string answeredBefore = testsupport::readFile(dir_ / "answers.log");
        StartDaemon();
        EXPECT_EQ(WaitForEnd(id), "2 0\n");
        EXPECT_EQ(Md5(folder() / (id + ".txt")), contentMd5_ + "\n");
        const std::string answered = testsupport::readFile(dir_ / "answers.log").substr(answeredBefore.size());
        EXPECT_NE(answered.find(row.answered), std::string::npos) << answered;
        daemon_->StopWith(SIGTERM);
    }
}

}  // namespace
