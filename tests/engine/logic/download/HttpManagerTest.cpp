#include "engine/logic/download/HttpManager.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <thread>
#include <tuple>

#include "engine/core/common/MD5.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/json/FastWriter.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/logic/base/Manager.h"
#include "platform/foundation/Asio.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"
#include "tests/engine/core/supernode/HttpTestPeer.h"
#include "tests/engine/logic/download/EndlessAnswerServer.h"
#include "tests/engine/tools/collector/CollectorProcess.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

namespace logic::download {
namespace {

namespace fs = std::filesystem;

class HttpManagerTest : public ::testing::Test {
protected:
    HttpManagerTest() { fs::create_directories(folder()); }
    ~HttpManagerTest() override {
        for (auto& downloads : managers_) downloads->Stop();
        io.restart();
        io.poll();
    }

    fs::path folder() const { return data_ / "dl"; }

    std::shared_ptr<HttpManager> NewManager() {
        auto downloads = std::make_shared<HttpManager>(channels, environment, nullptr);
        downloads->itemTiming = timing;
        downloads->Initialize(data_.path().string(), {folder().string()});
        managers_.push_back(downloads);
        return downloads;
    }

    static json::Value Params(const std::string& taskid, const std::string& filepath) {
        json::Value params(json::objectValue);
        params["taskid"] = taskid;
        params["filepath"] = filepath;
        return params;
    }

    int Add(HttpManager& downloads, const std::string& taskid, const std::string& filepath,
            std::string* message = nullptr, const std::string& url = "http://127.0.0.1:9/x.mp4") {
        std::string text;
        const int code = downloads.AddTask(url, Params(taskid, filepath), false, text);
        if (message) *message = text;
        return code;
    }

    // A small media file: its ten bytes.
    static nettest::LoopbackHttpServer::Reply TenBytes(const nettest::LoopbackHttpServer::Request&) {
        nettest::LoopbackHttpServer::Reply reply;
        reply.contentType = "video/mp4";
        reply.body = "0123456789";
        return reply;
    }

    // Runs the loop until holds() (at most `seconds`); whether it held.
    bool RunUntil(const std::function<bool()>& holds, int seconds = 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!holds() && std::chrono::steady_clock::now() < deadline) io.run_for(std::chrono::milliseconds(20));
        return holds();
    }

    static std::vector<std::string> Ids(const HttpManager& downloads) {
        std::vector<std::string> ids;
        for (const auto& item : downloads.Items()) ids.push_back(item->GetRecord().id);
        return ids;
    }

    supernodetest::QuietEngineLog log_;
    testsupport::TempDir data_;
    boost::asio::io_context io;
    core::supernode::Enviroment environment;
    base::Manager channels{io, environment};
    HttpItem::Timing timing;
    std::vector<std::shared_ptr<HttpManager>> managers_;
};

// Targets stay inside the download folder: relative paths land in it, and
// no path, link or ".." leads out of it.
TEST_F(HttpManagerTest, TargetsOutsideTheDownloadFolderAreRefused) {
    fs::create_directory_symlink(data_.path(), folder() / "out");
    auto downloads = NewManager();
    struct Case {
        std::string path;
        int code;
        std::string message;
    };
    const std::string inside = folder().string();
    const Case cases[] = {
        {inside + "/a/x.mp4", 1, "add task success"},
        {"b/y.mp4", 1, "add task success"},
        {"/etc/passwd", -4, "file path is not allowed"},
        {inside + "/../escape.mp4", -4, "file path is not allowed"},
        {"../escape.mp4", -4, "file path is not allowed"},
        {inside + "/out/rvn-download-states.json", -4, "file path is not allowed"},
        {"", -4, "file path is empty"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(Add(*downloads, "t" + std::to_string(++n), c.path, &message), c.code) << c.path;
        EXPECT_EQ(message, c.message) << c.path;
    }
    ASSERT_EQ(downloads->Items().size(), 2u);
    EXPECT_EQ(downloads->Items().front()->GetRecord().filePath, inside + "/b/y.mp4");
    EXPECT_FALSE(fs::exists(data_ / "escape.mp4.tmp"));
}

TEST_F(HttpManagerTest, HttpsUrlsFailClearlyInsteadOfGoingOutAsPlainHttp) {
    auto downloads = NewManager();
    std::string message;
    EXPECT_EQ(Add(*downloads, "s", "s.mp4", &message, "https://127.0.0.1/s.mp4"), -3);
    EXPECT_EQ(message, "https download not supported");
    EXPECT_TRUE(downloads->Items().empty());
}

TEST_F(HttpManagerTest, AnExistingTargetGetsTheFirstFreeNumberedName) {
    const std::string base = folder().string();
    for (const char* name : {"x.mp4", "v(3).mp4", "v(1).mp4", "plain"}) testsupport::writeFile(folder() / name, "");
    const std::pair<std::string, std::string> cases[] = {
        {base + "/x.mp4", base + "/x(1).mp4"},
        {base + "/v(3).mp4", base + "/v(2).mp4"},
        {base + "/plain", base + "/plain(1)"},
    };
    for (const auto& [taken, free] : cases) EXPECT_EQ(HttpManager::FreeFileName(taken), free);
    auto downloads = NewManager();
    ASSERT_EQ(Add(*downloads, "x", "x.mp4"), 1);
    EXPECT_EQ(downloads->Items().front()->GetRecord().filePath, base + "/x(1).mp4");
}

TEST_F(HttpManagerTest, AnEmptyTaskIdActsOnNoTaskAndDeleteAllOnEvery) {
    auto downloads = NewManager();
    for (const char* id : {"a", "b", "c"}) ASSERT_EQ(Add(*downloads, id, std::string(id) + ".mp4"), 1);
    const json::Value none(json::objectValue);
    for (const char* action : {"delete", "remove", "prefer", "up", "down"}) {
        EXPECT_FALSE(downloads->DoAction(action, "", none)) << action;
    }
    EXPECT_EQ(Ids(*downloads), (std::vector<std::string>{"c", "b", "a"}));

    EXPECT_TRUE(downloads->DoAction("pause", "", none));
    for (const auto& item : downloads->Items()) EXPECT_EQ(item->GetState(), HttpItem::kPaused);
    EXPECT_TRUE(downloads->DoAction("down", "c", none));
    EXPECT_EQ(Ids(*downloads), (std::vector<std::string>{"b", "c", "a"}));

    testsupport::writeFile(folder() / "a.mp4.tmp", "part");
    EXPECT_TRUE(downloads->DoAction("deleteall", "b", none));
    EXPECT_TRUE(downloads->Items().empty());
    EXPECT_FALSE(fs::exists(folder() / "a.mp4.tmp"));
}

// A save goes through ".tmp" and keeps the last file as ".bak"; a state file
// that cannot be read is set aside and the backup's tasks come back.
TEST_F(HttpManagerTest, AnUnreadableStateFileFallsBackToTheBackupAndIsKept) {
    {
        auto downloads = NewManager();
        ASSERT_EQ(Add(*downloads, "a", "a.mp4"), 1);
        ASSERT_EQ(Add(*downloads, "b", "b.mp4"), 1);
    }
    const fs::path state = data_ / HttpManager::kStateFileName;
    ASSERT_TRUE(fs::exists(state));
    ASSERT_TRUE(fs::exists(state.string() + ".bak"));
    EXPECT_FALSE(fs::exists(state.string() + ".tmp"));
    // Cut short as by a crash in the middle of writing it.
    const std::string broken = testsupport::readFile(state).substr(0, 40);
    testsupport::writeFile(state, broken);

    auto reloaded = NewManager();
    EXPECT_FALSE(reloaded->Items().empty());
    std::string aside;
    for (const auto& entry : fs::directory_iterator(data_.path())) {
        if (entry.path().filename().string().find(".unreadable-") != std::string::npos) aside = entry.path();
    }
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(testsupport::readFile(aside), broken);
}

// A list in which tasks share files: "k" waits to download x.mp4, which
// "d" finished before and "p" waits for as well; "q" waits to download
// y.mp4, which "f" finished before it was deleted. The first task keeps a
// shared file; a later one does not run and cannot be resumed while another
// names its file; a task finishing never replaces or takes over a file
// another task names, and a new task on such a file gets a name of its own;
// deleting one with its files keeps them while another task names them.
TEST_F(HttpManagerTest, TasksThatNameOneFileNeverBothWriteIt) {
    nettest::LoopbackHttpServer server(TenBytes);
    const std::string shared = (folder() / "x.mp4").string();
    const std::string deleted = (folder() / "y.mp4").string();
    json::Value root(json::objectValue);
    root["items"] = json::Value(json::arrayValue);
    for (const auto& [id, state, path] : {std::tuple{"k", HttpItem::kPending, shared},
                                          {"d", HttpItem::kFinished, shared},
                                          {"p", HttpItem::kPending, shared},
                                          {"q", HttpItem::kPending, deleted},
                                          {"f", HttpItem::kFinished, deleted}}) {
        json::Value& task = root["items"].append(json::Value(json::objectValue));
        task["id"] = id;
        task["state"] = static_cast<int>(state);
        task["url"] = server.url("/v.mp4");
        task["filePath"] = path;
        task["tempPath"] = path + ".tmp";
    }
    testsupport::writeFile(data_ / HttpManager::kStateFileName, json::FastWriter().write(root));
    testsupport::writeFile(shared, "d's bytes");
    supernodetest::EngineLogLines log;
    auto downloads = NewManager();
    std::map<std::string, std::shared_ptr<HttpItem>> items;
    for (const auto& item : downloads->Items()) items[item->GetRecord().id] = item;
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items["p"]->GetState(), HttpItem::kPaused);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((items["k"]->GetState() == HttpItem::kStarted || items["q"]->GetState() == HttpItem::kStarted) &&
           std::chrono::steady_clock::now() < deadline) {
        io.run_for(std::chrono::milliseconds(20));
    }
    for (const char* id : {"k", "q"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(items[id]->GetState(), HttpItem::kFailed);
        EXPECT_EQ(items[id]->GetRecord().errorCode, HttpItem::kMoveFailed);
        EXPECT_EQ(testsupport::readFile(items[id]->GetRecord().tempPath), "0123456789");
    }
    EXPECT_EQ(testsupport::readFile(shared), "d's bytes");
    EXPECT_FALSE(fs::exists(deleted));
    EXPECT_EQ(items["f"]->GetState(), HttpItem::kFinished);

    const json::Value none(json::objectValue);
    EXPECT_FALSE(downloads->DoAction("resume", "p", none));
    EXPECT_EQ(items["p"]->GetState(), HttpItem::kPaused);
    EXPECT_TRUE(log.Contains("held by task(k)"));
    EXPECT_FALSE(downloads->DoAction("resume", "d", none));
    EXPECT_EQ(items["d"]->GetState(), HttpItem::kFinished);
    EXPECT_EQ(testsupport::readFile(shared), "d's bytes");

    // Without "q", only the finished "f" names y.mp4.
    ASSERT_TRUE(downloads->DoAction("remove", "q", none));
    ASSERT_EQ(Add(*downloads, "n", "y.mp4"), 1);
    EXPECT_EQ(downloads->Items().front()->GetRecord().filePath, (folder() / "y(1).mp4").string());

    // A task deleted with its files leaves those another task names.
    json::Value withFiles(json::objectValue);
    withFiles["del_file"] = 1;
    for (const char* id : {"p", "k"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(downloads->DoAction("delete", id, withFiles));
        EXPECT_EQ(testsupport::readFile(shared), "d's bytes");
        EXPECT_EQ(testsupport::readFile(shared + ".tmp"), "0123456789");
    }
    EXPECT_TRUE(log.Contains("Delete task(k) keeps its file"));
    ASSERT_TRUE(downloads->DoAction("delete", "d", withFiles));
    EXPECT_FALSE(fs::exists(shared));
    EXPECT_FALSE(fs::exists(shared + ".tmp"));
}

// A listening socket that never accepts: connections open, no byte comes.
class SilentServer {
public:
    SilentServer() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(socket_, 16);
        socklen_t length = sizeof(address);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(socket_); }
    int port() const { return port_; }
    int socket() const { return socket_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

// Answers every request with a gzip body in parts, a pause before each:
// a slow server whose bytes keep coming.
class TricklingServer {
public:
    TricklingServer(std::string body, int parts, std::chrono::milliseconds pause)
        : body_(std::move(body)), parts_(parts), pause_(pause) {
        port_ = listener_.port();
        thread_ = std::thread([this] { Serve(); });
    }
    ~TricklingServer() {
        stopping_ = true;
        ::shutdown(listener_.socket(), SHUT_RDWR);
        thread_.join();
    }
    int port() const { return port_; }
    int connections() const { return connections_; }

private:
    void Serve() {
        while (!stopping_) {
            const int connection = ::accept(listener_.socket(), nullptr, nullptr);
            if (connection < 0) return;
            ++connections_;
            std::string head;
            char byte = 0;
            while (head.find("\r\n\r\n") == std::string::npos && ::read(connection, &byte, 1) == 1) head += byte;
            const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(body_.size()) +
                "\r\n\r\n";
            bool sent = ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL) > 0;
            const size_t part = body_.size() / static_cast<size_t>(parts_) + 1;
            for (size_t at = 0; sent && at < body_.size() && !stopping_; at += part) {
                std::this_thread::sleep_for(pause_);
                const size_t size = std::min(part, body_.size() - at);
                sent = ::send(connection, body_.data() + at, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
            }
            ::close(connection);
        }
    }

    SilentServer listener_;
    std::string body_;
    int parts_;
    std::chrono::milliseconds pause_;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// While a compressed answer's bytes keep coming the transfer is not taken
// for stalled, though they may inflate to nothing for a while.
TEST_F(HttpManagerTest, ASlowCompressedAnswerIsNotTakenForAStall) {
    testsupport::TempDir bodies;
    const auto script = testsupport::sourceDir() / "tests/engine/logic/download/compressed_bodies.py";
    ASSERT_EQ(testsupport::runCommand("python3 " + script.string() + " " + bodies.path().string()), 0);
    timing.requestTimeout = 20000;
    timing.dataTimeout = 1000000;
    TricklingServer server(testsupport::readFile(bodies / "gzip"), 8, std::chrono::milliseconds(300));
    auto downloads = NewManager();
    ASSERT_EQ(Add(*downloads, "t", "t.mp4", nullptr, "http://127.0.0.1:" + std::to_string(server.port()) + "/t.mp4"),
              1);
    const std::shared_ptr<HttpItem> item = downloads->Items().front();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (item->GetState() == HttpItem::kStarted && std::chrono::steady_clock::now() < deadline) {
        io.run_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(item->GetState(), HttpItem::kFinished);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_TRUE(testsupport::readFile(item->GetRecord().filePath) == testsupport::readFile(bodies / "plain"));
}

// A stalled transfer is restarted after a growing pause and, after the
// last allowed stall, fails instead of restarting for ever.
TEST_F(HttpManagerTest, AStalledDownloadBacksOffAndThenFails) {
    timing.requestTimeout = 20000;
    timing.dataTimeout = 100000;
    timing.firstRetryDelay = 50000;
    SilentServer silent;
    auto downloads = NewManager();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Add(*downloads, "s", "s.mp4", nullptr, "http://127.0.0.1:" + std::to_string(silent.port()) + "/s.mp4"),
              1);
    const std::shared_ptr<HttpItem> item = downloads->Items().front();
    const auto deadline = start + std::chrono::seconds(30);
    while (item->GetState() == HttpItem::kStarted && std::chrono::steady_clock::now() < deadline) {
        io.run_for(std::chrono::milliseconds(20));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(item->GetState(), HttpItem::kFailed);
    EXPECT_EQ(item->GetRecord().errorCode, HttpItem::kDataFailed);
    EXPECT_EQ(item->GetRecord().errorDetails, "Data Download Failed");
    // Six stalls of 0.1 s and pauses of 0.05, 0.1, 0.2, 0.4 and 0.8 s.
    EXPECT_GE(seconds, 2.0);
}

// A compressed answer is fetched from byte 0 on every attempt. One that
// stops at the same point every time (held open, or closed) brings data on
// each attempt but gets no further: the stalls add up and the task fails
// instead of fetching for ever, and a resume starts it again.
TEST_F(HttpManagerTest, ACompressedAnswerCutShortEveryTimeFails) {
    timing.requestTimeout = 20000;
    timing.dataTimeout = 300000;
    timing.firstRetryDelay = 20000;
    std::string text;
    for (int line = 0; line < 20000; ++line) text += std::to_string(line) + " a line of the media file\n";
    const std::string gzip = downloadtest::Gzipped(text);
    const std::string cut =
        "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(gzip.size()) + "\r\n\r\n" +
        gzip.substr(0, gzip.size() * 2 / 5);
    for (const bool heldOpen : {true, false}) {
        SCOPED_TRACE(heldOpen ? "held open" : "closed");
        // Held open: the rest comes only after a minute.
        supernodetest::HttpTestPeer peer(
            io,
            [&](const std::string&) {
                return heldOpen ? std::vector<std::string>{cut, gzip.substr(gzip.size() * 2 / 5)}
                                : std::vector<std::string>{cut};
            },
            60000);
        auto downloads = NewManager();
        const std::string id = heldOpen ? "g1" : "g2";
        ASSERT_EQ(Add(*downloads, id, id + ".mp4", nullptr, "http://127.0.0.1:" + std::to_string(peer.port()) + "/g"),
                  1);
        const std::shared_ptr<HttpItem> item = downloads->Items().front();
        RunUntil([&] { return item->GetState() != HttpItem::kStarted; }, 60);
        EXPECT_EQ(item->GetState(), HttpItem::kFailed);
        EXPECT_EQ(item->GetRecord().errorCode, HttpItem::kDataFailed);
        EXPECT_EQ(item->GetRecord().errorDetails, "Data Download Failed");
        EXPECT_GE(peer.requests().size(), static_cast<size_t>(HttpItem::kMaxStalls));
        EXPECT_FALSE(fs::exists(item->GetRecord().filePath));
        const size_t asked = peer.requests().size();
        ASSERT_TRUE(downloads->DoAction("resume", id, json::Value(json::objectValue)));
        EXPECT_EQ(item->GetState(), HttpItem::kStarted);
        EXPECT_TRUE(RunUntil([&] { return peer.requests().size() > asked; }));
        downloads->Stop();
    }
}

// Stopping cancels the waits of the manager and of its items; a cancelled
// wait holds its owner weakly, so dropping the manager frees both at once,
// before the loop has run the cancelled handlers.
TEST_F(HttpManagerTest, AStoppedManagerAndItsItemsAreFreedWhileTheirWaitsArePending) {
    SilentServer silent;
    auto downloads = std::make_shared<HttpManager>(channels, environment, nullptr);
    downloads->itemTiming = timing;
    downloads->Initialize(data_.path().string(), {folder().string()});
    ASSERT_EQ(Add(*downloads, "s", "s.mp4", nullptr, "http://127.0.0.1:" + std::to_string(silent.port()) + "/s.mp4"),
              1);
    const std::weak_ptr<HttpManager> manager = downloads;
    const std::weak_ptr<HttpItem> item = downloads->Items().front();
    downloads->Stop();
    downloads.reset();
    EXPECT_TRUE(manager.expired());
    EXPECT_TRUE(item.expired());
}

// A task URL naming a video and a stream first asks for its play URL, signed
// with the configured secret; a reply without one fails the task at once.
TEST_F(HttpManagerTest, MetaRequestsAreSignedWithTheConfiguredSecret) {
    collectortest::CollectorProcess meta("answer");
    ASSERT_GT(meta.port(), 0);
    Edit(environment).settings.downloadMetaSecret = "a-secret-of-our-own";
    auto downloads = NewManager();
    const std::string url =
        "http://127.0.0.1:" + std::to_string(meta.port()) + "/meta?vrsVideoInfoId=v7&stream=mp4_800";
    ASSERT_EQ(Add(*downloads, "m", "m.mp4", nullptr, url), 1);
    const std::shared_ptr<HttpItem> item = downloads->Items().front();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (item->GetState() == HttpItem::kStarted && std::chrono::steady_clock::now() < deadline) {
        io.run_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(item->GetState(), HttpItem::kFailed);
    EXPECT_EQ(item->GetRecord().errorCode, HttpItem::kNoDataUrl);
    const auto requests = meta.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const json::Value& query = requests[0]["query"];
    const std::string timestamp = query["timestamp"].asString();
    EXPECT_EQ(query["sig"].asString(), core::common::MD5::HexString("stream=mp4_800&timestamp=" + timestamp +
                                                                    "&vrsVideoInfoId=v7" + "a-secret-of-our-own"));
}

// A task's data requests go through the engine's general downloader and keep
// the rules of the download client: the request target has its spaces
// escaped and every other byte as the URL gives it (a line break, which
// would end the request line, is escaped too), and the log lines of the
// transfer name the task's request, never a channel.
TEST_F(HttpManagerTest, DataRequestsEscapeOnlySpacesAndNameNoChannel) {
    nettest::LoopbackHttpServer server(TenBytes);
    supernodetest::EngineLogLines log;
    auto downloads = NewManager();
    const std::string target = "/a b/c%41[x]|\"\xC3\xA9\"/v.mp4?q=a b&r=%7C&s=~'";
    ASSERT_EQ(Add(*downloads, "d", "d.mp4", nullptr, "http://127.0.0.1:" + std::to_string(server.port()) + target), 1);
    const std::shared_ptr<HttpItem> item = downloads->Items().front();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (item->GetState() == HttpItem::kStarted && std::chrono::steady_clock::now() < deadline) {
        io.run_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(item->GetState(), HttpItem::kFinished);
    EXPECT_EQ(testsupport::readFile(item->GetRecord().filePath), "0123456789");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/a%20b/c%41[x]|\"\xC3\xA9\"/v.mp4?q=a%20b&r=%7C&s=~'");

    const std::regex channel("channel\\(([^)]*)\\)", std::regex::icase);
    size_t transferLines = 0;
    for (const std::string& line : log.Lines()) {
        if (line.find("[download::data]") == std::string::npos) continue;
        ++transferLines;
        for (std::sregex_iterator it(line.begin(), line.end(), channel), end; it != end; ++it) {
            EXPECT_EQ((*it)[1].str(), "") << line;
        }
    }
    EXPECT_GE(transferLines, 2u) << "the start and the result of the transfer";
}

// A compressed answer lands in the file as its content, part by part as it
// inflates; one that does not inflate whole leaves nothing in it, whether
// it is refused (corrupt, or cut short of its gzip trailer) or its
// connection ends early (fetching it again may mend that).
TEST_F(HttpManagerTest, CompressedAnswersAreStoredInflatedOrNotAtAll) {
    testsupport::TempDir bodies;
    const auto script = testsupport::sourceDir() / "tests/engine/logic/download/compressed_bodies.py";
    ASSERT_EQ(testsupport::runCommand("python3 " + script.string() + " " + bodies.path().string()), 0);
    const std::string gzip = testsupport::readFile(bodies / "gzip");
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: ";
    const auto answer = [&head](const std::string& body, size_t sent) {
        return head + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, sent);
    };
    const std::string truncated = testsupport::readFile(bodies / "truncated");
    const struct {
        const char* what;
        std::string answer;
        int32_t state;
    } cases[] = {
        {"whole", answer(gzip, gzip.size()), HttpItem::kFinished},
        {"corrupt", answer(testsupport::readFile(bodies / "corrupt"), gzip.size()), HttpItem::kFailed},
        {"truncated", answer(truncated, truncated.size()), HttpItem::kFailed},
        {"cut by the connection", answer(gzip, gzip.size() * 9 / 10), HttpItem::kStarted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        supernodetest::HttpTestPeer peer(io, [&](const std::string&) { return std::vector<std::string>{c.answer}; });
        supernodetest::EngineLogLines log;
        auto downloads = NewManager();
        ASSERT_EQ(Add(*downloads, c.what, std::string(c.what) + ".mp4", nullptr,
                      "http://127.0.0.1:" + std::to_string(peer.port()) + "/v.mp4"),
                  1);
        const std::shared_ptr<HttpItem> item = downloads->Items().front();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (item->GetState() == HttpItem::kStarted && !log.Contains("Data request complete") &&
               std::chrono::steady_clock::now() < deadline) {
            io.run_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(item->GetState(), c.state);
        if (c.state == HttpItem::kFinished) {
            EXPECT_TRUE(testsupport::readFile(item->GetRecord().filePath) == testsupport::readFile(bodies / "plain"));
            continue;
        }
        EXPECT_EQ(item->GetRecord().finishedSize, 0);
        EXPECT_FALSE(fs::exists(item->GetRecord().filePath));
        if (c.state == HttpItem::kFailed) {
            // Fetching the same body again would not mend it.
            EXPECT_EQ(item->GetRecord().errorCode, HttpItem::kDataFailed);
            EXPECT_FALSE(fs::exists(item->GetRecord().tempPath));
        } else {
            EXPECT_EQ(fs::file_size(item->GetRecord().tempPath), 0u);
        }
        downloads->Stop();
    }
}

// A compressed answer without end holds no download slot: one that inflates
// for ever fails at the inflated bound, one whose gzip member is followed by
// bytes that open no other fails at the first of them. Either leaves
// "started" within the request time-out, before the watchdog ever looks,
// and the task waiting for a slot starts.
TEST_F(HttpManagerTest, EndlessCompressedAnswersFreeTheirSlots) {
    // The bound's 64 MiB take a loaded machine (or a sanitizer) seconds, so
    // the request time-out here is generous; before it, the watchdog never
    // looks at the transfers.
    timing.requestTimeout = 60000000;
    timing.dataTimeout = 60000000;
    std::string plain;
    for (int line = 0; line < 20000; ++line) plain += std::to_string(line) + " a line of the media file\n";
    downloadtest::EndlessAnswerServer deflating("HTTP/1.1 200 OK\r\nContent-Encoding: deflate", "",
                                                downloadtest::EndlessDeflateBlock());
    downloadtest::EndlessAnswerServer trailing("HTTP/1.1 200 OK\r\nContent-Encoding: gzip",
                                               downloadtest::Gzipped(plain), std::string(65536, 'j'));
    nettest::LoopbackHttpServer small(TenBytes);
    supernodetest::EngineLogLines log;
    auto downloads = NewManager();
    const auto start = std::chrono::steady_clock::now();
    for (const char* id : {"endless1", "endless2"}) {
        ASSERT_EQ(Add(*downloads, id, std::string(id) + ".mp4", nullptr, deflating.url("/e.mp4")), 1);
    }
    ASSERT_EQ(Add(*downloads, "trailing", "trailing.mp4", nullptr, trailing.url("/t.mp4")), 1);
    // The three take every slot: this one waits.
    ASSERT_EQ(Add(*downloads, "waiting", "waiting.mp4", nullptr, small.url("/w.mp4")), 1);
    std::map<std::string, std::shared_ptr<HttpItem>> items;
    for (const auto& item : downloads->Items()) items[item->GetRecord().id] = item;
    EXPECT_EQ(items["waiting"]->GetState(), HttpItem::kPending);

    std::map<std::string, double> leftStarted;  // seconds after the start
    const auto deadline = start + std::chrono::seconds(90);
    while (leftStarted.size() < items.size() && std::chrono::steady_clock::now() < deadline) {
        io.run_for(std::chrono::milliseconds(20));
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (const auto& [id, item] : items) {
            const int32_t state = item->GetState();
            if (state != HttpItem::kStarted && state != HttpItem::kPending) leftStarted.emplace(id, now);
        }
    }
    const double requestTimeout = static_cast<double>(timing.requestTimeout) / 1e6;
    for (const char* id : {"endless1", "endless2"}) {
        SCOPED_TRACE(id);
        ASSERT_EQ(leftStarted.count(id), 1u);
        EXPECT_LT(leftStarted[id], requestTimeout);
        EXPECT_EQ(items[id]->GetState(), HttpItem::kFailed);
        EXPECT_EQ(items[id]->GetRecord().errorCode, HttpItem::kDataFailed);
        EXPECT_FALSE(fs::exists(items[id]->GetRecord().tempPath));
    }
    ASSERT_EQ(leftStarted.count("trailing"), 1u);
    EXPECT_LT(leftStarted["trailing"], requestTimeout);
    EXPECT_EQ(items["trailing"]->GetState(), HttpItem::kFailed);
    EXPECT_EQ(items["trailing"]->GetRecord().errorCode, HttpItem::kDataFailed);
    EXPECT_FALSE(fs::exists(items["trailing"]->GetRecord().filePath));
    EXPECT_EQ(items["waiting"]->GetState(), HttpItem::kFinished);
    EXPECT_EQ(testsupport::readFile(items["waiting"]->GetRecord().filePath), "0123456789");
    EXPECT_TRUE(log.Contains("[download::data]Decompress response data failed, result(-3), method(gzip), data size("));
    const std::string line = log.Find("Decompress response data failed, result(-100)");
    EXPECT_NE(line.find("[download::data]Decompress response data failed, result(-100), method(deflate), data size("),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("), limit(inflated 67108864 bytes)"), std::string::npos) << line;
    EXPECT_FALSE(log.Contains("Data timeout"));
}

// Answers as servers frame them, each for a task of its own: two gzip
// members are stored whole, the 18,000 bytes python's gzip reads from them,
// under every framing; chunked framing wins over a length beside it; an
// answer in the "identity" coding is stored whole; and an answer refused
// for its framing fails its task at once, long before the watchdog could
// take the transfer for stalled, with nothing stored.
TEST_F(HttpManagerTest, AnswersAreStoredWholeOrFailAtOnceByTheirFraming) {
    testsupport::TempDir bodies;
    const auto script = testsupport::sourceDir() / "tests/engine/logic/download/compressed_bodies.py";
    ASSERT_EQ(testsupport::runCommand("python3 " + script.string() + " " + bodies.path().string()), 0);
    const std::string members = testsupport::readFile(bodies / "members");
    const std::string plain = testsupport::readFile(bodies / "members-plain");
    ASSERT_EQ(plain.size(), 18000u);
    std::string chunkedMembers;
    for (size_t at = 0; at < members.size(); at += 100) {
        const std::string chunk = members.substr(at, 100);
        chunkedMembers += core::common::FormatString("%zx\r\n", chunk.size()) + chunk + "\r\n";
    }
    chunkedMembers += "0\r\n\r\n";
    const std::string gzipHead = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n";
    const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n";
    const struct {
        const char* what;
        std::string answer;
        std::string stored;  // empty: the task fails
    } cases[] = {
        {"members, sized", gzipHead + "Content-Length: " + std::to_string(members.size()) + "\r\n\r\n" + members,
         plain},
        {"members, chunked", gzipHead + "Transfer-Encoding: chunked\r\n\r\n" + chunkedMembers, plain},
        {"members, until the close", gzipHead + "\r\n" + members, plain},
        {"chunked beside a length", chunkedHead + "Content-Length: 3\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "hello"},
        {"identity, until the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\n" + plain, plain},
        {"a coding besides chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + chunkedMembers,
         ""},
        {"an invalid chunk", chunkedHead + "\r\n5x\r\nhello\r\n0\r\n\r\n", ""},
        {"a chunk past the bound", chunkedHead + "\r\n4000001\r\nbbbb", ""},
        {"conflicting lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", ""},
    };
    auto downloads = NewManager();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        supernodetest::HttpTestPeer peer(io, [&](const std::string&) { return std::vector<std::string>{c.answer}; });
        const std::string id = "f" + std::to_string(++n);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(Add(*downloads, id, id + ".mp4", nullptr, "http://127.0.0.1:" + std::to_string(peer.port()) + "/f"),
                  1);
        const std::shared_ptr<HttpItem> item = downloads->Items().front();
        ASSERT_EQ(item->GetRecord().id, id);
        // The watchdog takes a transfer for stalled only after dataTimeout.
        const auto deadline = start + std::chrono::microseconds(timing.dataTimeout / 2);
        while (item->GetState() == HttpItem::kStarted && std::chrono::steady_clock::now() < deadline) {
            io.run_for(std::chrono::milliseconds(20));
        }
        if (!c.stored.empty()) {
            EXPECT_EQ(item->GetState(), HttpItem::kFinished);
            EXPECT_TRUE(testsupport::readFile(item->GetRecord().filePath) == c.stored);
        } else {
            EXPECT_EQ(item->GetState(), HttpItem::kFailed);
            EXPECT_EQ(item->GetRecord().errorCode, HttpItem::kDataFailed);
            EXPECT_FALSE(fs::exists(item->GetRecord().filePath));
            EXPECT_FALSE(fs::exists(item->GetRecord().tempPath));
        }
    }
}

// Entries of the task list that are no tasks (no object, or without a text
// id, URL, temporary path or target) are left out with one line, and the
// next save drops them.
TEST_F(HttpManagerTest, ListEntriesThatAreNoTasksAreSkipped) {
    const std::string task =
        R"({"id":"%s","url":"http://127.0.0.1:9/x","tempPath":"%s.tmp","filePath":"%s","state":5})";
    const auto entry = [&task, this](const char* id) {
        const std::string path = (folder() / id).string();
        return core::common::FormatString(task.c_str(), id, path.c_str(), path.c_str());
    };
    testsupport::writeFile(data_ / HttpManager::kStateFileName,
                           "{\"items\":[" + entry("a") +
                               R"(,5,"x",null,[],{},{"id":"n","url":7,"tempPath":"t","filePath":"f"},)" +
                               R"({"url":"u","tempPath":"t","filePath":"f"},)" + entry("b") + "]}");
    supernodetest::EngineLogLines log;
    auto downloads = NewManager();
    EXPECT_EQ(Ids(*downloads), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(log.Contains("Skipped 7 entries of state file")) << log.Find("Skipped");
    EXPECT_TRUE(log.Contains("Loaded 2 tasks from state file")) << log.Find("Loaded");
    downloads->Stop();
    auto reloaded = NewManager();
    EXPECT_EQ(Ids(*reloaded), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace logic::download
