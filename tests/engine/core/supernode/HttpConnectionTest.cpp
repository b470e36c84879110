#include "engine/core/supernode/HttpConnection.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include "engine/core/common/MD5.h"
#include "engine/core/supernode/SharedFile.h"
#include "tests/engine/core/supernode/HttpServerTestHarness.h"
#include "tests/support/TestSupport.h"

using core::supernode::HttpConnection;
using supernodetest::HttpServerTestHarness;
using supernodetest::RawExchange;

namespace {

std::string Curl(const std::string& arguments) {
    std::string output;
    EXPECT_EQ(0, testsupport::runCommand("curl -s " + arguments, &output)) << arguments;
    return output;
}

std::string WithoutDate(const std::string& reply) {
    return std::regex_replace(reply, std::regex("(Date|Last-Modified): [^\r]*\r\n"), "");
}

TEST(HttpConnectionTest, AnswersCurlWithTheServerHead) {
    HttpServerTestHarness harness([](HttpConnection* c) { return c->SendResponse(200, "OK", "", "hello"); });
    ASSERT_TRUE(harness.Start());
    const std::string reply = Curl("-i " + harness.Url("/play"));
    EXPECT_EQ(
        "HTTP/1.1 200 OK\r\nServer: SuperNode HLS/0.9.86\r\nConnection: close\r\n"
        "Content-Length: 5\r\nContent-Type: text/plain\r\n\r\nhello",
        WithoutDate(reply));
    EXPECT_TRUE(std::regex_search(reply, std::regex("\r\nDate: \\w{3}, \\d\\d \\w{3} \\d{4} "
                                                    "\\d\\d:\\d\\d:\\d\\d GMT\r\n")));
    EXPECT_EQ(std::string::npos, reply.find("Access-Control-Allow-Origin"));
}

TEST(HttpConnectionTest, KeepsAliveUpToTheRequestLimitWithPython) {
    HttpServerTestHarness harness(
        [](HttpConnection* c) { return c->SendResponse(200, "OK", "", c->GetRequest().path); });
    ASSERT_TRUE(harness.StartWith([](auto& settings) { settings.keepAlive = true; }));
    const std::string script =
        "import http.client\n"
        "c = http.client.HTTPConnection('127.0.0.1', " +
        std::to_string(harness.port()) +
        ")\n"
        "for i in range(11):\n"
        "    c.request('GET', '/k%d' % i)\n"
        "    r = c.getresponse()\n"
        "    print(r.getheader('Connection'), r.read().decode())\n";
    std::string output;
    ASSERT_EQ(0, testsupport::runCommand("python3 -c \"" + script + "\"", &output));
    std::string expected;
    for (int i = 0; i < 11; ++i) {
        expected += std::string(i == 9 ? "close" : "keep-alive") + " /k" + std::to_string(i) + "\n";
    }
    EXPECT_EQ(expected, output);
    std::vector<std::string> clients;
    harness.Run([&] { clients = harness.clients; });
    ASSERT_EQ(11u, clients.size());
    for (int i = 1; i < 10; ++i) EXPECT_EQ(clients[0], clients[i]);
    EXPECT_NE(clients[0], clients[10]);
}

TEST(HttpConnectionTest, SendsRangedPieceReplies) {
    std::string media;
    for (int i = 0; media.size() < 5000; ++i) media += std::to_string(i) + ",";
    HttpServerTestHarness harness([&](HttpConnection* c) {
        // "bytes=first-last" as curl -r writes it.
        const std::string range = c->Header("range");
        const size_t first = std::stoul(range.substr(6));
        const size_t last = std::stoul(range.substr(range.find('-') + 1));
        const std::string slice = media.substr(first, last - first + 1);
        const std::string contentRange =
            "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(media.size());
        c->SendPieceResponse(206, "Partial Content", "video/mp2t", slice.substr(0, 7), slice.size(),
                             {{"Content-Range", contentRange}});
        c->SendData(slice.substr(7));
        return c->SendData("");
    });
    ASSERT_TRUE(harness.Start());
    EXPECT_EQ(media.substr(100, 200), Curl("-f -r 100-299 " + harness.Url("/play/slices/1.ts")));
    const std::string head = Curl("-D - -o /dev/null -r 0-9 " + harness.Url("/play/slices/1.ts"));
    EXPECT_NE(std::string::npos, head.find("HTTP/1.1 206 Partial Content\r\n"));
    EXPECT_NE(std::string::npos,
              head.find("Content-Length: 10\r\nContent-Type: video/mp2t\r\nContent-Range: bytes 0-9/"));
}

TEST(HttpConnectionTest, WritesChunkedRepliesWithUpperCaseSizes) {
    const std::string ten(10, 't');
    const std::string threeHundred(300, 'h');
    HttpServerTestHarness harness([&](HttpConnection* c) {
        c->SendChunkedResponse(200, "OK", "video/x-flv", ten, {});
        c->SendChunk(threeHundred);
        return c->SendChunk("");
    });
    ASSERT_TRUE(harness.Start());
    EXPECT_EQ("A\r\n" + ten + "\r\n12C\r\n" + threeHundred + "\r\n0\r\n\r\n",
              Curl("--raw " + harness.Url("/stream.flv")));
    EXPECT_EQ(ten + threeHundred, Curl(harness.Url("/stream.flv")));
}

TEST(HttpConnectionTest, DeflatesLargeBodiesWhenAllowed) {
    struct Case {
        size_t size;
        std::string type;
        std::string encoding;
    };
    for (const Case& c : {Case{101, "application/json", "deflate"}, Case{100, "application/json", ""},
                          Case{5000, "application/octet-stream", ""}}) {
        const std::string body = "{\"state\":\"" + std::string(c.size - 12, 'x') + "\"}";
        HttpServerTestHarness harness([&](HttpConnection* connection) {
            connection->SetCompress(true);
            connection->SendResponse(200, "OK", c.type, body);
            connection->SetCompress(false);
            return true;
        });
        ASSERT_TRUE(harness.Start());
        testsupport::TempDir dir;
        const std::string decoded = Curl("--compressed -H 'Accept-Encoding: gzip, deflate' -D " +
                                         (dir / "head").string() + " " + harness.Url("/state/json"));
        EXPECT_EQ(body, decoded) << c.size;
        const std::string head = testsupport::readFile(dir / "head");
        EXPECT_EQ(!c.encoding.empty(), head.find("Content-Encoding: deflate\r\n") != std::string::npos)
            << c.size << " " << c.type;
    }
}

TEST(HttpConnectionTest, ParsesTheRequestTarget) {
    std::string url, path, protocol;
    HttpConnection::HeaderMap params;
    HttpServerTestHarness harness([&](HttpConnection* c) {
        url = c->GetRequest().url;
        path = c->GetRequest().path;
        protocol = c->GetRequest().protocol;
        params = c->GetRequest().params;
        return c->SendResponse(200, "OK", "", "");
    });
    ASSERT_TRUE(harness.Start());
    const std::string reply = RawExchange(harness.port(), "GET //play?url=a%20b&x=1#frag HTTP/1.1\r\n\r\n");
    EXPECT_EQ(0u, reply.rfind("HTTP/1.1 200 OK\r\n", 0));
    harness.Run([] {});
    EXPECT_EQ("/play?url=a%20b&x=1#frag", url);
    EXPECT_EQ("/play", path);
    EXPECT_EQ("HTTP/1.1", protocol);
    EXPECT_EQ((HttpConnection::HeaderMap{{"url", "a b"}, {"x", "1"}}), params);
}

TEST(HttpConnectionTest, AnswersPipelinedRequestsInOrder) {
    HttpServerTestHarness harness(
        [](HttpConnection* c) { return c->SendResponse(200, "OK", "", c->GetRequest().path); });
    ASSERT_TRUE(harness.Start());
    const std::string reply = RawExchange(harness.port(), "GET /first HTTP/1.1\r\n\r\nGET /second HTTP/1.1\r\n\r\n");
    const size_t first = reply.find("\r\n\r\n/first");
    const size_t second = reply.find("\r\n\r\n/second");
    ASSERT_NE(std::string::npos, first);
    ASSERT_NE(std::string::npos, second);
    EXPECT_LT(first, second);
}

// Every request head gets an answer: its body read and handled, or a
// refusal with the status that says why, and the connection then closes.
// None is left waiting for a body that will not come.
TEST(HttpConnectionTest, AnswersOrRefusesEveryRequestHead) {
    std::vector<std::string> handled;
    HttpServerTestHarness harness([&](HttpConnection* c) {
        handled.push_back(c->GetRequest().body);
        return c->SendResponse(200, "OK", "", c->GetRequest().body);
    });
    ASSERT_TRUE(harness.Start());
    const std::string bigBody(2 * HttpConnection::kMaxRequestBodySize, 'b');
    constexpr const char* kOk = "HTTP/1.1 200 OK\r\n";
    constexpr const char* kBad = "HTTP/1.1 400 Bad Request\r\n";
    const struct {
        std::string request;
        const char* status;
        const char* body;  // handled with this body; null: refused
    } cases[] = {
        {"POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", kOk, "abc"},
        // RFC 9112 lets a server take a bare LF as a line end.
        {"POST /x HTTP/1.1\nContent-Length: 3\n\nabc", kOk, "abc"},
        {"GET /x HTTP/1.1\r\nHost: a\n\r\n", kOk, ""},
        // Copies of one length are one length; lengths that differ leave
        // the body's end unknown (RFC 9112 section 6.3).
        {"POST /x HTTP/1.1\r\nContent-Length: 3\r\ncontent-length: 3\r\n\r\nabc", kOk, "abc"},
        {"POST /x HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", kBad, nullptr},
        {"POST /x HTTP/1.1\r\nContent-Length: 3, 3\r\n\r\nabc", kBad, nullptr},
        // Lengths that are not plain decimal numbers are not guessed at.
        {"POST /x HTTP/1.1\r\nContent-Length: -5\r\n\r\nabc", kBad, nullptr},
        {"POST /x HTTP/1.1\r\nContent-Length: 3abc\r\n\r\nabc", kBad, nullptr},
        {"POST /x HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc", kBad, nullptr},
        {"POST /x HTTP/1.1\r\nContent-Length: 0x3\r\n\r\nabc", kBad, nullptr},
        {"POST /x HTTP/1.1\r\nContent-Length: 18446744073709551619\r\n\r\nabc", kBad, nullptr},
        // A transfer coding beside a length is a smuggling attempt; alone,
        // it is a way of sending a body this server does not read.
        {"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\nabc", kBad, nullptr},
        {"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         "HTTP/1.1 501 Not Implemented\r\n", nullptr},
        {"POST /x HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\nabc", "HTTP/1.1 413 Payload Too Large\r\n", nullptr},
        // The whole body is sent: the answer must still reach the client.
        {"POST /x HTTP/1.1\r\nContent-Length: " + std::to_string(bigBody.size()) + "\r\n\r\n" + bigBody,
         "HTTP/1.1 413 Payload Too Large\r\n", nullptr},
        {"GET /x HTTP/1.1\r\nX-Big: " + std::string(HttpConnection::kMaxHeaderSize, 'h') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large\r\n", nullptr},
        {"GET /x HTTP/1.1\nX-Big: " + std::string(HttpConnection::kMaxHeaderSize, 'h') + "\n\n",
         "HTTP/1.1 431 Request Header Fields Too Large\r\n", nullptr},
    };
    for (const auto& c : cases) {
        const std::string shown = std::regex_replace(c.request.substr(0, 90), std::regex("\r"), "\\r");
        handled.clear();
        const std::string reply = RawExchange(harness.port(), c.request);
        EXPECT_EQ(0u, reply.rfind(c.status, 0)) << shown << "\n" << reply.substr(0, 80);
        EXPECT_NE(std::string::npos, reply.find("Connection: close\r\n")) << shown;
        harness.Run([] {});
        EXPECT_EQ(c.body ? std::vector<std::string>{c.body} : std::vector<std::string>{}, handled) << shown;
        if (c.body) {
            EXPECT_EQ(std::string("\r\n\r\n") + c.body, reply.substr(reply.find("\r\n\r\n"))) << shown;
        }
    }
}

TEST(HttpConnectionTest, StreamsToASlowReaderWithinTheSendWindow) {
    constexpr size_t kTotal = 64 * 1048576;
    constexpr size_t kStep = 65536;
    size_t produced = 0;
    size_t mostPending = 0;
    HttpServerTestHarness harness([&](HttpConnection* c) {
        c->SendPieceResponse(200, "OK", "", "", kTotal, {});
        c->SetProducer([&](HttpConnection& connection) {
            while (produced < kTotal && connection.WantsMore()) {
                connection.SendData(std::string(kStep, 'z'));
                produced += kStep;
                mostPending = std::max(mostPending, connection.PendingOutput());
            }
            if (produced < kTotal) return;
            connection.ClearProducer();
            connection.SendData("");
        });
        return true;
    });
    ASSERT_TRUE(harness.Start());
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), static_cast<uint16_t>(harness.port())});
    boost::asio::write(socket, boost::asio::buffer(std::string("GET /big HTTP/1.1\r\n\r\n")));
    // Nothing is read until the producer has stopped: only the socket
    // buffers and the window are filled.
    size_t before = 0;
    size_t now = 1;
    while (before != now) {
        before = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        harness.Run([&] { now = produced; });
    }
    EXPECT_LT(now, kTotal / 2);
    harness.Run([&] { EXPECT_LE(mostPending, HttpConnection::kSendWindow + kStep); });
    size_t body = 0;
    std::string head;
    std::array<char, 65536> buffer;
    boost::system::error_code error;
    while (!error) {
        const size_t count = socket.read_some(boost::asio::buffer(buffer), error);
        if (head.find("\r\n\r\n") == std::string::npos) {
            head.append(buffer.data(), count);
            const size_t end = head.find("\r\n\r\n");
            if (end != std::string::npos) body += head.size() - end - 4;
        } else {
            body += count;
        }
    }
    EXPECT_EQ(kTotal, body);
}

TEST(HttpConnectionTest, HeaderTextsCannotAddLines) {
    HttpServerTestHarness harness([](HttpConnection* c) {
        return c->SendResponseWithHeaders(200, "OK\r\nEvil: 1", "text/plain\nX-Type: 2", "body",
                                          {{"X-Note", "a\r\nSet-Cookie: x=1"}});
    });
    ASSERT_TRUE(harness.Start());
    const std::string reply = RawExchange(harness.port(), "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(0u, reply.rfind("HTTP/1.1 200 OKEvil: 1\r\n", 0));
    EXPECT_EQ(std::string::npos, reply.find("\nSet-Cookie"));
    EXPECT_EQ(std::string::npos, reply.find("\nX-Type"));
    EXPECT_NE(std::string::npos, reply.find("X-Note: aSet-Cookie: x=1\r\n"));
}

TEST(HttpConnectionTest, AnswersRefusedRequestOnlyAfterItsBody) {
    HttpServerTestHarness harness([](HttpConnection*) { return false; });
    ASSERT_TRUE(harness.Start());
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), static_cast<uint16_t>(harness.port())});
    boost::asio::write(socket, boost::asio::buffer(std::string("POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcd")));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(0u, socket.available());
    // The last body byte arrives alone.
    boost::asio::write(socket, boost::asio::buffer(std::string("e")));
    const std::string reply = supernodetest::ReadUntilClosed(socket);
    EXPECT_EQ(0u, reply.rfind("HTTP/1.1 404 Not Found\r\n", 0));
    EXPECT_NE(std::string::npos, reply.find("\r\n\r\n404 - Page Not Found"));
}

TEST(HttpConnectionTest, ClosesOnARequestLineOfTwoWords) {
    int handled = 0;
    HttpServerTestHarness harness([&](HttpConnection*) { return ++handled > 0; });
    ASSERT_TRUE(harness.Start());
    EXPECT_EQ("", RawExchange(harness.port(), "GET /only-two\r\n\r\n"));
    harness.Run([] {});
    EXPECT_EQ(0, handled);
}

// A NUL byte would cut a file name or URL short once it is used as a C
// string: the request is refused before any handler sees it.
TEST(HttpConnectionTest, RefusesNulBytesInPathOrQuery) {
    std::vector<std::string> handled;
    HttpServerTestHarness harness([&](HttpConnection* c) {
        handled.push_back(c->Param("file"));
        return c->SendResponse(200, "OK", "", "");
    });
    ASSERT_TRUE(harness.Start());
    const std::string refused[] = {
        "/play/local?file=/etc/shadow%00.ts",
        "/play?enc=raw&url=http%3A%2F%2F127.0.0.1%2Fa.m3u8%00.ts",
        "/play?a%00=1",
        std::string("/play/local?file=/etc/shadow\0.ts", 33),
        std::string("/play/lo\0cal?file=a.ts", 23),
    };
    for (const std::string& target : refused) {
        const std::string reply = RawExchange(harness.port(), "GET " + target + " HTTP/1.1\r\n\r\n");
        EXPECT_EQ(0u, reply.rfind("HTTP/1.1 400 Bad Request\r\n", 0)) << target;
    }
    const std::string reply = RawExchange(harness.port(), "GET /play/local?file=/tmp/a%01%20b.ts HTTP/1.1\r\n\r\n");
    EXPECT_EQ(0u, reply.rfind("HTTP/1.1 200 OK\r\n", 0));
    harness.Run([] {});
    EXPECT_EQ(std::vector<std::string>{"/tmp/a\x01 b.ts"}, handled);
}

// A HEAD answer is the head a GET would get: its Content-Length, no body,
// whether the handler answers at once, in pieces or in chunks.
TEST(HttpConnectionTest, HeadAnswersCarryOnlyTheHead) {
    HttpServerTestHarness harness([](HttpConnection* c) {
        if (c->GetRequest().path == "/whole") return c->SendResponse(200, "OK", "", "hello");
        if (c->GetRequest().path == "/pieces") {
            c->SendPieceResponse(200, "OK", "video/mp2t", "abc", 10, {});
            c->SendData("defghij");
            return c->SendData("");
        }
        c->SendChunkedResponse(200, "OK", "video/x-flv", "abc", {});
        return c->SendChunk("");
    });
    ASSERT_TRUE(harness.StartWith([](auto& settings) { settings.keepAlive = true; }));
    const struct {
        const char* path;
        const char* framing;
        const char* getBody;
    } cases[] = {
        {"/whole", "Content-Length: 5\r\n", "hello"},
        {"/pieces", "Content-Length: 10\r\n", "abcdefghij"},
        {"/chunked", "Transfer-Encoding: chunked\r\n", "3\r\nabc\r\n0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        // The HEAD and a GET on one connection: the GET's head must follow
        // the HEAD's blank line at once.
        const std::string reply =
            WithoutDate(RawExchange(harness.port(), std::string("HEAD ") + c.path + " HTTP/1.1\r\n\r\nGET " + c.path +
                                                        " HTTP/1.1\r\nConnection: close\r\n\r\n"));
        const size_t headEnd = reply.find("\r\n\r\n");
        ASSERT_NE(std::string::npos, headEnd) << c.path;
        EXPECT_NE(std::string::npos, reply.substr(0, headEnd + 2).find(c.framing)) << c.path;
        EXPECT_EQ(headEnd + 4, reply.find("HTTP/1.1 200 OK\r\n", 1)) << c.path << reply;
        const std::string getEnd = std::string("\r\n\r\n") + c.getBody;
        EXPECT_TRUE(reply.size() > getEnd.size() &&
                    reply.compare(reply.size() - getEnd.size(), getEnd.size(), getEnd) == 0)
            << c.path << reply;
    }
}

// The status line names the protocol this server speaks, not the text a
// client put in its request line.
TEST(HttpConnectionTest, StatusLineIsTheServersOwn) {
    HttpServerTestHarness harness([](HttpConnection* c) { return c->SendResponse(200, "OK", "", "x"); });
    ASSERT_TRUE(harness.Start());
    for (const char* protocol : {"HTTP/1.0", "HTTP/1.1", "FOO/9.9", "HTTP/1.1\tEvil:1"}) {
        const std::string reply = RawExchange(harness.port(), std::string("GET / ") + protocol + "\r\n\r\n");
        EXPECT_EQ(0u, reply.rfind("HTTP/1.1 200 OK\r\nServer: ", 0)) << protocol << reply;
    }
}

}  // namespace

namespace {

// A file of distinct bytes under dir, returned with its content.
std::string WriteRandomFile(const std::filesystem::path& path, size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    testsupport::writeFile(path, bytes);
    return bytes;
}

std::shared_ptr<core::supernode::SharedFile> OpenShared(const std::filesystem::path& path) {
    return std::make_shared<core::supernode::SharedFile>(open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// A body of distinct bytes in a file and in shared memory, answered whole
// without a copy: from the file for "/file", from the memory for "/shared".
struct WholeBody {
    explicit WholeBody(size_t size)
        : bytes(WriteRandomFile(dir / "body.ts", size)), shared(std::make_shared<const std::string>(bytes)) {}

    std::filesystem::path File() const { return dir / "body.ts"; }

    // A handler answering the two paths, and others as others does.
    HttpServerTestHarness::Handler Serving(HttpServerTestHarness::Handler others) const {
        return [this, others](HttpConnection* c) {
            const auto type = "application/octet-stream";
            if (c->GetRequest().path == "/file") {
                return c->SendFileResponse(200, "OK", type, OpenShared(File()), 0, bytes.size(), {});
            }
            if (c->GetRequest().path == "/shared")
                return c->SendSharedResponse(200, "OK", type, shared, 0, bytes.size(), {});
            return others(c);
        };
    }

    testsupport::TempDir dir;
    const std::string bytes;
    const std::shared_ptr<const std::string> shared;
};

}  // namespace

// Bodies handed over without a copy: a file sent with sendfile, a shared
// string sent to every client, a window of each, and a streamed answer
// mixing them. Many curls read them at once while as many give up half-way;
// every whole read is byte-identical and, once all are gone, no connection
// and no reference to the bodies is left behind.
TEST(HttpConnectionTest, SharedAndFileBodiesReachManyClientsByteForByte) {
    testsupport::TempDir dir;
    constexpr size_t kSize = 3 * 1048576 + 17;
    const std::string bytes = WriteRandomFile(dir / "body.ts", kSize);
    auto shared = std::make_shared<const std::string>(bytes);
    std::weak_ptr<const std::string> sharedAlive = shared;
    std::weak_ptr<core::supernode::SharedFile> fileAlive;
    HttpServerTestHarness harness([&](HttpConnection* c) {
        auto file = OpenShared(dir / "body.ts");
        fileAlive = file;
        const auto type = "application/octet-stream";
        if (c->GetRequest().path == "/file") return c->SendFileResponse(200, "OK", type, file, 0, kSize, {});
        if (c->GetRequest().path == "/shared") return c->SendSharedResponse(200, "OK", type, shared, 0, kSize, {});
        if (c->GetRequest().path == "/file-window")
            return c->SendFileResponse(206, "Partial Content", type, file, 1000, 5000, {});
        if (c->GetRequest().path == "/shared-window") {
            return c->SendSharedResponse(206, "Partial Content", type, shared, 1000, 5000, {});
        }
        // Streamed: text, a shared run, a file run, text.
        c->SendPieceResponse(200, "OK", type, bytes.substr(0, 10), kSize, {});
        c->SendShared(shared, 10, 1048576);
        c->SendFile(file, 10 + 1048576, kSize - 20 - 1048576);
        c->SendData(bytes.substr(kSize - 10));
        return c->SendData("");
    });
    ASSERT_TRUE(harness.Start());
    const struct {
        const char* path;
        std::string body;
    } cases[] = {
        {"/file", bytes},
        {"/shared", bytes},
        {"/file-window", bytes.substr(1000, 5000)},
        {"/shared-window", bytes.substr(1000, 5000)},
        {"/mixed", bytes},
    };
    // All at once: per case 5 whole reads compared with cmp, and 5 readers
    // that stop after 64 KB.
    std::string script;
    for (const auto& c : cases) {
        const std::string expected = (dir / (std::string("expected") + (c.path + 1))).string();
        testsupport::writeFile(expected, c.body);
        const std::string url = harness.Url(c.path);
        script += "for i in 1 2 3 4 5; do (curl -s '" + url + "' | cmp -s - '" + expected + "' && echo " +
                  (c.path + 1) + ") & (curl -s '" + url + "' | head -c 65536 >/dev/null) & done; ";
    }
    std::string output;
    testsupport::runCommand(script + "wait", &output);
    for (const auto& c : cases) {
        const std::string line = std::string(c.path + 1) + "\n";
        int same = 0;
        for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1)) {
            if (at == 0 || output[at - 1] == '\n') ++same;
        }
        EXPECT_EQ(5, same) << c.path << "\n" << output;
    }
    bool drained = false;
    // The server learns of each client that left at its next write: at once,
    // and within seconds on a loaded machine.
    for (int i = 0; i < 3000 && !drained; ++i) {
        harness.Run([&] { drained = harness.server.Connections().empty(); });
        if (!drained) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(drained) << "connections of clients that gave up are gone";
    shared.reset();
    EXPECT_TRUE(sharedAlive.expired()) << "no connection keeps a body it no longer sends";
    EXPECT_TRUE(fileAlive.expired()) << "no connection keeps a file open";
}

// A file that turns out shorter than the length its head announced cannot
// finish the answer: the connection ends instead of waiting forever, and a
// HEAD request gets the head alone.
TEST(HttpConnectionTest, FileBodyShorterThanAnnouncedEndsTheConnection) {
    testsupport::TempDir dir;
    const std::string bytes = WriteRandomFile(dir / "short.ts", 100000);
    HttpServerTestHarness harness([&](HttpConnection* c) {
        return c->SendFileResponse(200, "OK", "application/octet-stream", OpenShared(dir / "short.ts"), 0, 200000, {});
    });
    ASSERT_TRUE(harness.Start());
    std::string output;
    const int status = testsupport::runCommand(
        "curl -s --max-time 10 -o " + (dir / "got").string() + " -w '%{size_download}' " + harness.Url("/x"), &output);
    EXPECT_EQ(18, status) << "curl's partial-file error, not its time-out";
    EXPECT_EQ("100000", output);
    EXPECT_EQ(bytes, testsupport::readFile(dir / "got"));

    const std::string head = WithoutDate(RawExchange(harness.port(), "HEAD /x HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(
        "HTTP/1.1 200 OK\r\nServer: SuperNode HLS/0.9.86\r\nConnection: close\r\n"
        "Content-Length: 200000\r\nContent-Type: application/octet-stream\r\n\r\n",
        head);
}

// A client may end its side once its request is out (shutdown(SHUT_WR)) and
// still read the answer, whichever way its body is held.
TEST(HttpConnectionTest, AClientThatEndsItsSideAfterTheRequestGetsTheWholeAnswer) {
    constexpr size_t kSize = 200000;
    const WholeBody body(kSize);
    HttpServerTestHarness harness(body.Serving([&](HttpConnection* c) {
        const auto type = "application/octet-stream";
        if (c->GetRequest().path == "/piece") {
            // Head and body written together.
            c->HoldWrites();
            c->SendPieceResponse(200, "OK", type, "", kSize, {});
            c->SendFile(OpenShared(body.File()), 0, kSize);
            c->SendData("");
            c->ReleaseWrites();
            return true;
        }
        return c->SendResponse(200, "OK", type, body.bytes);
    }));
    ASSERT_TRUE(harness.Start());
    const std::string script =
        "import hashlib, socket\n"
        "for path in ['/file', '/piece', '/shared', '/text']:\n"
        "    s = socket.socket()\n"
        "    s.settimeout(10)\n"
        "    s.connect(('127.0.0.1', " +
        std::to_string(harness.port()) +
        "))\n"
        "    s.sendall(b'GET ' + path.encode() + b' HTTP/1.1\\r\\n\\r\\n')\n"
        "    s.shutdown(socket.SHUT_WR)\n"
        "    reply = b''\n"
        "    while True:\n"
        "        got = s.recv(65536)\n"
        "        if not got: break\n"
        "        reply += got\n"
        "    body = reply[reply.find(b'\\r\\n\\r\\n') + 4:]\n"
        "    print(path, len(body), hashlib.md5(body).hexdigest())\n";
    testsupport::writeFile(body.dir / "client.py", script);
    std::string output;
    ASSERT_EQ(0, testsupport::runCommand("python3 " + (body.dir / "client.py").string(), &output)) << output;
    const std::string digest = core::common::MD5::HexString(body.bytes);
    EXPECT_EQ("/file 200000 " + digest + "\n/piece 200000 " + digest + "\n/shared 200000 " + digest +
                  "\n/text 200000 " + digest + "\n",
              output);
}

namespace {

// One answer with a Content-Length read off the socket: head and body.
// What came in behind it stays in input for the next.
std::string ReadOneAnswer(boost::asio::ip::tcp::socket& socket, boost::asio::streambuf& input) {
    const size_t headSize = boost::asio::read_until(socket, input, "\r\n\r\n");
    std::string head(boost::asio::buffers_begin(input.data()), boost::asio::buffers_begin(input.data()) + headSize);
    input.consume(headSize);
    const size_t at = head.find("Content-Length: ");
    const size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
    if (input.size() < length) boost::asio::read(socket, input, boost::asio::transfer_exactly(length - input.size()));
    std::string body(boost::asio::buffers_begin(input.data()), boost::asio::buffers_begin(input.data()) + length);
    input.consume(length);
    return head + body;
}

}  // namespace

// A client whose request is already there when it is accepted is answered
// in the accepting step, from a socket the reactor has not seen yet. Each
// way such an answer can go on must still work: further requests on the
// kept connection, pipelined requests in the first packet, and answers
// larger than the socket takes at once, to a client that reads late.
TEST(HttpConnectionTest, RequestsThatCameWithTheConnectionAreAnsweredWhateverFollows) {
    const WholeBody body(8 * 1048576 + 5);
    const std::string& bytes = body.bytes;
    HttpServerTestHarness harness(body.Serving([](HttpConnection* c) {
        return c->SendResponse(200, "OK", "text/plain", "answer to " + c->GetRequest().path);
    }));
    ASSERT_TRUE(harness.StartWith([](auto& settings) { settings.keepAlive = true; }));
    using boost::asio::ip::tcp;
    boost::asio::io_context context;
    const tcp::endpoint server(boost::asio::ip::make_address_v4("127.0.0.1"), static_cast<uint16_t>(harness.port()));
    const struct {
        std::string firstPacket;
        std::vector<std::string> bodies;  // of the answers to the first packet
    } cases[] = {
        {"GET /a HTTP/1.1\r\n\r\n", {"answer to /a"}},
        {"GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n", {"answer to /a", "answer to /b"}},
        {"GET /file HTTP/1.1\r\n\r\n", {bytes}},
        {"GET /shared HTTP/1.1\r\n\r\n", {bytes}},
    };
    for (const auto& c : cases) {
        tcp::socket client(context);
        boost::asio::streambuf input;
        // The engine thread is busy while the client connects and sends.
        harness.Run([&] {
            client.connect(server);
            boost::asio::write(client, boost::asio::buffer(c.firstPacket));
        });
        // A fault shows as a failed read, not as a test that never ends.
        const timeval patience{10, 0};
        setsockopt(client.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        // A large answer fills the socket before this client reads.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (const std::string& body : c.bodies) {
            const std::string answer = ReadOneAnswer(client, input);
            EXPECT_EQ(0u, answer.rfind("HTTP/1.1 200 OK\r\n", 0)) << c.firstPacket;
            EXPECT_TRUE(answer.size() >= body.size() &&
                        answer.compare(answer.size() - body.size(), body.size(), body) == 0)
                << c.firstPacket << " answered " << answer.substr(0, 300);
        }
        // The connection goes on waiting for the client's next request.
        boost::asio::write(client, boost::asio::buffer(std::string("GET /next HTTP/1.1\r\n\r\n")));
        const std::string next = ReadOneAnswer(client, input);
        EXPECT_NE(std::string::npos, next.find("\r\n\r\nanswer to /next")) << c.firstPacket;
    }
}

namespace {

// What follows the head of an answer.
std::string BodyOf(const std::string& answer) {
    const size_t blank = answer.find("\r\n\r\n");
    return blank == std::string::npos ? std::string() : answer.substr(blank + 4);
}

}  // namespace

// A client that asks before it sends its body is told to go on once the
// body will be read, or gets its final answer at once: it never waits for
// a word that does not come. The word never passes an answer still due on
// the connection, and HTTP/1.0 had no such word.
TEST(HttpConnectionTest, AnswersAClientThatAsksBeforeItsBody) {
    HttpConnection* waiting = nullptr;
    HttpServerTestHarness harness([&](HttpConnection* c) {
        if (c->GetRequest().path == "/later") {
            waiting = c;
            return true;
        }
        return c->SendResponse(200, "OK", "", "got " + c->GetRequest().body);
    });
    ASSERT_TRUE(harness.StartWith([](auto& settings) { settings.keepAlive = true; }));
    testsupport::TempDir dir;
    const std::string body(4096, 'b');
    testsupport::writeFile(dir / "small", body);
    testsupport::writeFile(dir / "large", std::string(2 * HttpConnection::kMaxRequestBodySize, 'b'));
    // curl waits this long for the word before it sends the body unasked.
    const std::string ask = "-i -H 'Expect: 100-continue' --expect100-timeout 60 --data-binary @";
    const std::string read = Curl(ask + (dir / "small").string() + " " + harness.Url("/x"));
    EXPECT_EQ(0u, read.rfind("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", 0)) << read.substr(0, 200);
    EXPECT_TRUE(read.ends_with("\r\n\r\ngot " + body));
    const auto start = std::chrono::steady_clock::now();
    const std::string refused = Curl(ask + (dir / "large").string() + " " + harness.Url("/x"));
    EXPECT_EQ(0u, refused.rfind("HTTP/1.1 413 Payload Too Large\r\n", 0)) << refused.substr(0, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    using boost::asio::ip::tcp;
    boost::asio::io_context context;
    const tcp::endpoint server(boost::asio::ip::make_address_v4("127.0.0.1"), static_cast<uint16_t>(harness.port()));
    const timeval patience{10, 0};
    {
        tcp::socket client(context);
        client.connect(server);
        setsockopt(client.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        boost::asio::write(client, boost::asio::buffer(std::string(
                                       "GET /later HTTP/1.1\r\n\r\n"
                                       "POST /x HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 3\r\n\r\n")));
        // The first request waits for its answer until the test gives it.
        bool answered = false;
        for (int i = 0; i < 1000 && !answered; ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            harness.Run([&] { answered = waiting && waiting->SendResponse(200, "OK", "", "late"); });
        }
        ASSERT_TRUE(answered);
        boost::asio::streambuf input;
        EXPECT_EQ("late", BodyOf(ReadOneAnswer(client, input)));
        EXPECT_EQ("HTTP/1.1 100 Continue\r\n\r\n", ReadOneAnswer(client, input));
        boost::asio::write(client, boost::asio::buffer(std::string("abc")));
        EXPECT_EQ("got abc", BodyOf(ReadOneAnswer(client, input)));
    }
    tcp::socket client(context);
    client.connect(server);
    setsockopt(client.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    boost::asio::write(
        client, boost::asio::buffer(std::string(
                    "POST /x HTTP/1.0\r\nConnection: close\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n")));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    boost::asio::write(client, boost::asio::buffer(std::string("abc")));
    const std::string answer = supernodetest::ReadUntilClosed(client);
    EXPECT_EQ(0u, answer.rfind("HTTP/1.1 200 OK\r\n", 0)) << answer;
    EXPECT_EQ("got abc", BodyOf(answer));
}
