#include "engine/logic/download/HttpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/supernode/HttpDownloader.h"
#include "engine/core/supernode/HttpDownloaderTexts.h"
#include "platform/foundation/Asio.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/core/supernode/HttpTestPeer.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

namespace logic::download {
namespace {

// Takes the body as the download task does: each part as it comes, the
// client's buffer emptied after it.
class Owner : public HttpClientListener {
public:
    int32_t OnHttpData(HttpClient* client) override {
        ++parts;
        largestPart = std::max(largestPart, client->Body().size());
        received += client->Body();
        client->EmptyBody();
        return 0;
    }
    void OnHttpComplete(HttpClient* client) override {
        completed = client->Completed() ? 1 : 0;
        refused = client->Refused();
    }

    int parts = 0;
    size_t largestPart = 0;
    std::string received;
    int completed = -1;  // -1 until the request ends
    bool refused = false;
};

// The bodies python's gzip and zlib made (compressed_bodies.py), served
// with the coding a server names.
class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bodies_ = new testsupport::TempDir();
        const auto script = testsupport::sourceDir() / "tests/engine/logic/download/compressed_bodies.py";
        ASSERT_EQ(testsupport::runCommand("python3 " + script.string() + " " + bodies_->path().string()), 0);
    }
    static void TearDownTestSuite() {
        delete bodies_;
        bodies_ = nullptr;
    }

    static std::string Body(const std::string& name) { return testsupport::readFile(*bodies_ / name); }

    // Fetches one answer with the given coding and body; the request the
    // server saw.
    nettest::LoopbackHttpServer::Request Fetch(const std::string& coding, const std::string& body) {
        nettest::LoopbackHttpServer server([&](const nettest::LoopbackHttpServer::Request&) {
            nettest::LoopbackHttpServer::Reply reply;
            reply.contentType = "video/mp4";
            reply.body = body;
            if (!coding.empty()) reply.headers.set("Content-Encoding", coding);
            return reply;
        });
        Run(server.url("/v.mp4"));
        const auto requests = server.requests();
        return requests.empty() ? nettest::LoopbackHttpServer::Request() : requests.front();
    }

    // Fetches one answer written as these bytes, the connection closed after
    // them.
    std::shared_ptr<HttpClient> FetchAnswer(const std::string& answer) {
        supernodetest::HttpTestPeer peer(io, [&](const std::string&) { return std::vector<std::string>{answer}; });
        return Run("http://127.0.0.1:" + std::to_string(peer.port()) + "/v.mp4");
    }

    // Runs one request of url to its end (at most 120 s: inflating a bomb
    // to the bound takes long under a sanitizer on a loaded machine).
    std::shared_ptr<HttpClient> Run(const std::string& url) {
        io.restart();
        auto client = std::make_shared<HttpClient>(io, &owner);
        client->SetName("download::data");
        client->SetVerbose(true);
        client->Start(url);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (owner.completed < 0 && std::chrono::steady_clock::now() < deadline) {
            io.run_for(std::chrono::milliseconds(20));
        }
        contentLength = client->ContentLength();
        return client;
    }

    static testsupport::TempDir* bodies_;
    supernodetest::QuietEngineLog quiet_;
    boost::asio::io_context io;
    Owner owner;
    int64_t contentLength = 0;
};

testsupport::TempDir* HttpClientTest::bodies_ = nullptr;

// Every request asks for gzip and deflate; each coding a server sends comes
// to the owner as the plain content, a compressed one in parts of at most
// one inflating step.
TEST_F(HttpClientTest, InflatesWhatServersSend) {
    const struct {
        const char* coding;
        const char* body;
    } cases[] = {
        {"gzip", "gzip"},
        {"deflate", "zlib"},
        {"deflate", "raw"},
        {"GZIP", "gzip"},
        {"", "plain"},
        // Servers mix the names up; the framing is read from the body.
        {"gzip", "zlib"},
        {"deflate", "gzip"},
    };
    const std::string plain = Body("plain");
    for (const auto& answer : cases) {
        SCOPED_TRACE(std::string(answer.coding) + " " + answer.body);
        owner = Owner();
        const auto request = Fetch(answer.coding, Body(answer.body));
        EXPECT_EQ(request.headers.value("Accept-Encoding"), "gzip,deflate");
        EXPECT_EQ(owner.completed, 1);
        EXPECT_EQ(owner.received.size(), plain.size());
        EXPECT_TRUE(owner.received == plain);
        if (*answer.coding != '\0') {
            EXPECT_LE(owner.largestPart, core::supernode::HttpDownloader::kInflateStep);
        }
        EXPECT_EQ(contentLength, static_cast<int64_t>(plain.size()));
    }
}

// A body that does not inflate whole, or would inflate past the limit,
// fails the request with a clear line; the owner, which got the parts that
// inflated meanwhile, hears that the answer is refused.
TEST_F(HttpClientTest, RefusesBodiesThatDoNotInflate) {
    const struct {
        const char* body;
        const char* line;
    } cases[] = {
        {"corrupt", "::[download::data]Decompress response data failed, result(-3), method(gzip), data size("},
        {"truncated", "::[download::data]Decompress response data failed, result(-5), method(gzip), data size(15036)"},
        {"bomb", "::[download::data]Decompress response data failed, result(-100), method(gzip), data size("},
    };
    for (const auto& answer : cases) {
        SCOPED_TRACE(answer.body);
        owner = Owner();
        supernodetest::EngineLogLines log(true);
        Fetch("gzip", Body(answer.body));
        EXPECT_EQ(owner.completed, 0);
        EXPECT_TRUE(owner.refused);
        const std::string line = log.Find("Decompress response data failed");
        EXPECT_EQ(line.rfind("logic::download::HttpClient(", 0), 0u) << line;
        EXPECT_NE(line.find(answer.line), std::string::npos) << line;
        EXPECT_TRUE(log.Contains("::[download::data]Download FAILED, url(")) << answer.body;
        EXPECT_EQ(line.find("limit(") != std::string::npos, std::string(answer.body) == "bomb") << line;
    }
}

// A gzip body is read to the end of its framing, member after member: one
// that ends before its length says is not whole (fetching it again may
// mend that), and bytes after a member that open none refuse the answer.
// Neither completes.
TEST_F(HttpClientTest, ReadsGzipMembersToTheEndOfTheirFraming) {
    const std::string members = Body("members");
    const std::string first = Body("first-member");
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n";
    const struct {
        const char* what;
        std::string answer;
        bool refused;
    } cases[] = {
        {"the first member, under the length of both",
         head + "Content-Length: " + std::to_string(members.size()) + "\r\n\r\n" + first, false},
        {"other bytes after a member", head + "\r\n" + first + "trailing bytes", true},
    };
    for (const auto& answer : cases) {
        SCOPED_TRACE(answer.what);
        owner = Owner();
        const auto client = FetchAnswer(answer.answer);
        EXPECT_EQ(owner.completed, 0);
        EXPECT_EQ(client->Refused(), answer.refused);
    }
}

// A body that inflates to megabytes reaches the owner a bounded step a
// turn of the engine, with other work running between the steps, until it
// passes the bound and the request fails.
TEST_F(HttpClientTest, InflatesInBoundedStepsBetweenOtherWork) {
    struct StepOwner : Owner {
        int32_t OnHttpData(HttpClient* client) override {
            turnsBetweenParts.push_back(std::exchange(turns, 0));
            return Owner::OnHttpData(client);
        }
        int turns = 0;
        std::vector<int> turnsBetweenParts;
    } stepOwner;
    std::function<void()> tick = [&] {
        ++stepOwner.turns;
        if (stepOwner.completed < 0) boost::asio::post(io, tick);
    };
    const std::string bomb = Body("bomb");
    nettest::LoopbackHttpServer server([&](const nettest::LoopbackHttpServer::Request&) {
        nettest::LoopbackHttpServer::Reply reply;
        reply.body = bomb;
        reply.headers.set("Content-Encoding", "gzip");
        return reply;
    });
    auto client = std::make_shared<HttpClient>(io, &stepOwner);
    client->Start(server.url("/bomb"));
    boost::asio::post(io, tick);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (stepOwner.completed < 0 && std::chrono::steady_clock::now() < deadline) {
        io.run_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(stepOwner.completed, 0);
    EXPECT_TRUE(stepOwner.refused);
    const size_t step = core::supernode::HttpDownloader::kInflateStep;
    // Every step's output went out but the one that passed the bound.
    const auto bound = static_cast<size_t>(core::supernode::HttpDownloader::kMaxBodySize);
    EXPECT_LE(stepOwner.received.size(), bound);
    EXPECT_GE(stepOwner.received.size(), bound - step);
    EXPECT_LE(stepOwner.largestPart, step);
    ASSERT_GE(stepOwner.turnsBetweenParts.size(), 2u);
    EXPECT_GE(*std::min_element(stepOwner.turnsBetweenParts.begin() + 1, stepOwner.turnsBetweenParts.end()), 1);
}

// The client's lines carry its own name and no channel, in the texts of an
// offline download.
TEST_F(HttpClientTest, LogsUnderItsOwnNameWithoutAChannel) {
    supernodetest::EngineLogLines log(true);
    Fetch("gzip", Body("gzip"));
    const std::string lead = "logic::download::HttpClient(";
    for (const std::string& text : {std::string("::[download::data]Start download url(http://127.0.0.1:"),
                                    std::string("::[download::data]Connected to ip(127.0.0.1:"),
                                    std::string("::[download::data]Send request: GET /v.mp4 HTTP/1.1\r\n"),
                                    std::string("::[download::data]Received first bytes response("),
                                    std::string("::[download::data]Download OK, url(http://127.0.0.1:")}) {
        const std::string line = log.Find(text);
        EXPECT_EQ(line.rfind(lead, 0), 0u) << text << " in " << line;
    }
    const std::string result = log.Find("Download OK");
    EXPECT_NE(result.find("), server(127.0.0.1:"), std::string::npos) << result;
    EXPECT_NE(result.find(", encoding(gzip), "), std::string::npos) << result;
    EXPECT_NE(log.Find("Start download").find("), proxy("), std::string::npos);
    for (const std::string& line : log.Lines()) {
        if (line.find("[download::data]") == std::string::npos) continue;
        EXPECT_EQ(line.find("hannel"), std::string::npos) << line;
        EXPECT_EQ(line.rfind(lead, 0), 0u) << line;
    }
}

// The downloader formats the client's texts with its own arguments, which
// the compiler cannot check against a text chosen at run time: each text
// must convert what the downloader's text converts, the channel taken by
// "%.0s" where the downloader's prints it.
TEST(HttpClientTextsTest, ConvertTheDownloadersArguments) {
    using Texts = core::supernode::HttpDownloaderTexts;
    const char* Texts::*const lines[] = {
        &Texts::start,
        &Texts::secureNotSupported,
        &Texts::resolvedButClosed,
        &Texts::resolveFailed,
        &Texts::openSocketFailed,
        &Texts::resolved,
        &Texts::connectFailed,
        &Texts::connected,
        &Texts::sendRequest,
        &Texts::writeFailed,
        &Texts::firstBytes,
        &Texts::readFailed,
        &Texts::invalidDataLength,
        &Texts::invalidHeaderLength,
        &Texts::invalidQuery,
        &Texts::invalidFirstLine,
        &Texts::invalidStatusCode,
        &Texts::invalidContentLength,
        &Texts::conflictingContentLength,
        &Texts::responseHeaders,
        &Texts::tooLargeEofContent,
        &Texts::tooLargeContent,
        &Texts::tooLargeChunkedContent,
        &Texts::invalidChunk,
        &Texts::unsupportedTransferCoding,
        &Texts::decompressFailed,
        &Texts::redirect,
        &Texts::keptConnectionClosed,
        &Texts::result,
        &Texts::resultUrl,
        &Texts::resultFigures,
    };
    const std::regex conversion("%[-+ #0]*[0-9]*(\\.[0-9]+|\\.\\*)?(hh|h|ll|l|z|j|t)?[diouxXcspfgeE%]");
    const auto conversions = [&conversion](const std::string& text) {
        std::vector<std::string> found;
        for (std::sregex_iterator it(text.begin(), text.end(), conversion), end; it != end; ++it) {
            found.push_back(it->str() == "%.0s" ? "%s" : it->str());
        }
        return found;
    };
    const Texts& own = core::supernode::HttpDownloader::kOwnTexts;
    const Texts& client = HttpClient::Texts();
    for (const char* Texts::*line : lines) {
        EXPECT_EQ(conversions(client.*line), conversions(own.*line)) << client.*line;
        EXPECT_EQ(std::string(client.*line).find("hannel"), std::string::npos) << client.*line;
    }
}

}  // namespace
}  // namespace logic::download
