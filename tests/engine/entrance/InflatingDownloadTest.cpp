// The daemon keeps answering its local API while an offline download
// inflates a compressed answer: a 10 GiB gzip bomb (which fails at the
// body bound) and a legitimate gzip body of 64 MiB, beside a plain body of
// 64 MiB as the control. A client polls "/state/ok" all along on fresh
// connections, as the player does, and every poll is answered.
//
// How long a poll waits depends on how busy the machine is and on the
// build (a sanitizer multiplies the engine's work several times over), so
// the test holds no bound on it; scripts/bench-inflate measures the
// engine's CPU time per poll.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "engine/core/json/Reader.h"
#include "engine/core/json/Value.h"
#include "tests/engine/entrance/AnswerScript.h"
#include "tests/engine/entrance/RvndProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Poll {
    bool answered = false;
    double ms = 0;  // from the request to the end of the answer
};

// One request on a fresh connection, read to the end of its answer; a
// daemon that sends nothing for 5 s leaves it unanswered.
Poll Ask(int port, const std::string& path, std::string* answer = nullptr) {
    Poll poll;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const auto start = Clock::now();
    std::string received;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[65536];
        ssize_t got = 0;
        while ((got = recv(fd, buffer, sizeof(buffer), 0)) > 0) received.append(buffer, static_cast<size_t>(got));
        poll.answered = got == 0 && received.rfind("HTTP/1.1 200 OK\r\n", 0) == 0;
    }
    poll.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    close(fd);
    if (answer) *answer = received.substr(std::min(received.size(), received.find("\r\n\r\n") + 4));
    return poll;
}

class InflatingDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<entrancetest::AnswerScript>("compressed_answers.py", std::vector<std::string>{},
                                                               dir_.path(), 2);
        serverPort_ = server_->port();
        contentSha256_ = server_->line(1);
        ASSERT_TRUE(server_->ready() && serverPort_ > 0) << server_->output();

        daemon_ = std::make_unique<entrancetest::Daemon>(entrancetest::DownloadingDaemonText(dir_.path()),
                                                         dir_ / "out.txt", (dir_ / "none").string());
        port_ = daemon_->WaitForPort();
        ASSERT_GT(port_, 0) << daemon_->Output();
    }

    fs::path folder() const { return entrancetest::DownloadFolder(dir_.path()); }

    // The task's state as the task list gives it; -1 when it is not there.
    int TaskState(const std::string& id) {
        std::string list;
        Ask(port_, "/state/downloads", &list);
        json::Value root;
        if (!json::Reader().parse(list, root)) return -1;
        const json::Value& tasks = root["state"]["resources"];
        for (json::Value::UInt i = 0; i < tasks.size(); ++i) {
            if (tasks[i]["id"].asString() == id) return tasks[i]["state"].asInt();
        }
        return -1;
    }

    struct Worst {
        Poll poll;  // the slowest poll
        int polls = 0;
        int unanswered = 0;
    };

    // Adds a task for the server's path and polls until it leaves
    // "started"; its end state.
    int DownloadWhilePolling(const std::string& path, Worst& worst) {
        std::string added;
        const std::string id = path.substr(1);
        testsupport::runCommand("curl -s --max-time 10 'http://127.0.0.1:" + std::to_string(port_) +
                                    "/download/add?enc=raw&taskid=" + id + "&filepath=" + id +
                                    ".mp4&url=http://127.0.0.1:" + std::to_string(serverPort_) + path + "'",
                                &added);
        EXPECT_EQ(added, R"({"state":{"code":1,"msg":"add task success"}})");
        const auto deadline = Clock::now() + std::chrono::seconds(180);
        int state = 1;
        while (state == 1 && Clock::now() < deadline) {
            for (int i = 0; i < 20; ++i) {
                const Poll poll = Ask(port_, "/state/ok");
                ++worst.polls;
                worst.unanswered += poll.answered ? 0 : 1;
                if (poll.ms > worst.poll.ms) worst.poll = poll;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            state = TaskState(id);
        }
        return state;
    }

    testsupport::TempDir dir_;
    std::unique_ptr<entrancetest::AnswerScript> server_;
    std::unique_ptr<entrancetest::Daemon> daemon_;
    int serverPort_ = 0;
    std::string contentSha256_;
    int port_ = 0;
};

TEST_F(InflatingDownloadTest, TheLocalApiAnswersWhileAnswersInflate) {
    const struct {
        const char* path;
        int state;  // 2 finished, 4 failed
    } cases[] = {{"/plain", 2}, {"/gzip", 2}, {"/bomb", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Worst worst;
        EXPECT_EQ(DownloadWhilePolling(c.path, worst), c.state);
        std::printf("%-6s %d polls, slowest %.1f ms\n", c.path, worst.polls, worst.poll.ms);
        EXPECT_GT(worst.polls, 0);
        EXPECT_EQ(worst.unanswered, 0);
        const fs::path file = folder() / (std::string(c.path + 1) + ".mp4");
        if (c.state == 2) {
            std::string sha;
            testsupport::runCommand("sha256sum '" + file.string() + "' | cut -d' ' -f1", &sha);
            EXPECT_EQ(sha, contentSha256_ + "\n");
        } else {
            EXPECT_FALSE(fs::exists(file));
            EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
        }
    }
}

}  // namespace
