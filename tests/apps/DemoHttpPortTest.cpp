// The demo service's HTTP port against clients that connect and never finish
// a request head: they cannot lock out the application, and none is held
// past a short deadline.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/apps/DemoServiceProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kHeadStart = "GET /sms/ipad/v1/news?relatedId=9201 HTTP/1.1\r\nHost: 127.0.0.1\r\n";

// A loopback connection that has sent the start of a request head; -1 when
// it could not connect.
int openSlowHead(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        send(fd, kHeadStart.data(), kHeadStart.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(kHeadStart.size())) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// count connections that each send the start of a request head and never
// its end; one the service closes is opened again at once, so that count
// stay held until the object goes.
class SlowHeadClients {
public:
    SlowHeadClients(int port, int count) : port_(port) {
        for (int i = 0; i < count; ++i) {
            fds_.push_back(openSlowHead(port));
            connected_ += fds_.back() >= 0;
        }
        thread_ = std::thread([this] { holdAll(); });
    }
    ~SlowHeadClients() {
        stopping_ = true;
        thread_.join();
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    // How many were open at the start.
    int connected() const { return connected_; }
    int reopened() const { return reopened_.load(); }

private:
    void holdAll() {
        while (!stopping_) {
            std::vector<pollfd> watched;
            for (int fd : fds_) watched.push_back({fd, POLLIN, 0});
            if (poll(watched.data(), watched.size(), 50) <= 0) continue;
            for (size_t i = 0; i < watched.size(); ++i) {
                if (watched[i].fd < 0 || watched[i].revents == 0) continue;
                char byte;
                if (recv(watched[i].fd, &byte, 1, MSG_DONTWAIT) > 0) continue;
                close(watched[i].fd);
                fds_[i] = openSlowHead(port_);
                ++reopened_;
            }
        }
    }

    int port_;
    int connected_ = 0;
    // The holding thread's alone once it runs.
    std::vector<int> fds_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> reopened_{0};
    std::thread thread_;
};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class DemoHttpPort : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service_.started()); }
    appstest::DemoServiceProcess service_;
    testsupport::TempDir dir_;
};

// 600 slow heads, more than the port's 256 places and held again as soon
// as the service closes one: the news list is answered at once, and the
// application's walk of the News tab gets every answer it waits for.
TEST_F(DemoHttpPort, SixHundredSlowHeadsLeaveTheNewsAnswered) {
    SlowHeadClients clients(service_.port(), 600);
    ASSERT_EQ(clients.connected(), 600);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the service takes in what it can

    const auto asked = Clock::now();
    std::string news;
    testsupport::runCommand(
        "curl -s --noproxy '*' --max-time 20 '" + service_.baseUrl() + "/sms/ipad/v1/news?relatedId=9201'", &news);
    EXPECT_LT(secondsSince(asked), 10.0);
    EXPECT_NE(news.find("\"code\""), std::string::npos) << news;

    std::string output;
    const auto walked = Clock::now();
    const int status =
        testsupport::runCommand("WN_HOME='" + (dir_ / "home").string() + "' timeout 170 '" + WN_WNAPP_BINARY +
                                    "' --base '" + service_.baseUrl() + "' --open-news 5001 --dump-after 120 2>&1",
                                &output);
    const double walkSeconds = secondsSince(walked);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("news tab: picked article 5001"), std::string::npos) << output;
    EXPECT_NE(output.find("news pane: related lists 4 news: 第3条新闻"), std::string::npos) << output;
    EXPECT_LT(walkSeconds, 60.0);
    EXPECT_GT(clients.reopened(), 0) << "the service never made room";
}

// A head that comes a byte a second never finishes within the deadline.
TEST_F(DemoHttpPort, AHeadThatTricklesInIsClosedAfterAShortDeadline) {
    const int fd = openSlowHead(service_.port());
    ASSERT_GE(fd, 0);
    const auto opened = Clock::now();
    double closedAfter = -1;
    while (secondsSince(opened) < 40) {
        pollfd watched{fd, POLLIN, 0};
        if (poll(&watched, 1, 1000) > 0) {
            char byte;
            if (recv(fd, &byte, 1, 0) <= 0) {
                closedAfter = secondsSince(opened);
                break;
            }
        }
        send(fd, "X", 1, MSG_NOSIGNAL);
    }
    close(fd);
    EXPECT_GE(closedAfter, 9.0) << "closed before its deadline";
    EXPECT_LE(closedAfter, 20.0) << "held too long (-1: still open after 40 s)";
}

}  // namespace
