#include "engine/core/supernode/HttpDownloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "engine/core/common/LogLevel.h"
#include "engine/core/supernode/Compression.h"
#include "engine/core/supernode/Enviroment.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/core/supernode/HttpTestPeer.h"
#include "tests/engine/core/supernode/NginxTestServer.h"
#include "tests/support/EngineLoop.h"
#include "tests/support/TestSupport.h"

using core::supernode::Compression;
using core::supernode::HttpDownloader;
using core::supernode::HttpDownloaderListener;
using supernodetest::HttpTestPeer;
using testsupport::runEngineUntil;

namespace {

std::string Reply(const std::string& head, const std::string& body) { return head + "\r\n\r\n" + body; }

class HttpDownloaderTest : public ::testing::Test, public HttpDownloaderListener {
protected:
    // First, so that it goes after everything that logs.
    supernodetest::QuietEngineLog log_;

    int32_t OnHttpData(HttpDownloader*) override { return ++dataCalls; }
    void OnHttpComplete(HttpDownloader*) override { ++completions; }

    std::shared_ptr<HttpDownloader> Download(const std::string& url,
                                             const std::function<void(HttpDownloader&)>& setup = {}) {
        auto downloader = std::make_shared<HttpDownloader>(context, this);
        if (setup) setup(*downloader);
        downloader->Start(url, false);
        // 64 MiB bodies take a second alone and far longer on a machine a
        // parallel build keeps busy, or under ThreadSanitizer (over 90 s):
        // the bound only catches a download that hangs.
        EXPECT_TRUE(runEngineUntil(
            context, [this] { return completions > 0; }, 300));
        return downloader;
    }

    // What curl reads from url while the loop serves it.
    std::string CurlWhileServing(const std::string& url) {
        std::string body;
        std::atomic<bool> done{false};
        std::thread curl([&] {
            testsupport::runCommand("curl -s '" + url + "'", &body);
            done = true;
        });
        runEngineUntil(
            context, [&] { return done.load(); }, 30);
        curl.join();
        return body;
    }

    std::string Local(const HttpTestPeer& peer, const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(peer.port()) + path;
    }

    boost::asio::io_context context;
    int dataCalls = 0;
    int completions = 0;
};

TEST_F(HttpDownloaderTest, SendsRequestBytesExactly) {
    HttpTestPeer peer(context, [](const std::string&) {
        return std::vector<std::string>{Reply("HTTP/1.1 200 OK\r\nContent-Length: 2", "ok")};
    });
    const std::string hostPort = "127.0.0.1:" + std::to_string(peer.port());
    struct Case {
        std::string url;
        std::function<void(HttpDownloader&)> setup;
        std::string expected;
    };
    const std::string agent = "Accept: */*\r\nUser-Agent: SuperNode Downloader/0.9.86\r\n";
    const std::vector<Case> cases = {
        {"http://" + hostPort + "/a b/c\rd?x=1",
         [](HttpDownloader& d) {
             d.SetRequestHeader("Range", "bytes=0-9");
             d.SetRequestHeader("X-Extra", "1");
         },
         "GET /a%20b/c%13d?x=1 HTTP/1.1\r\nHost: " + hostPort + "\r\n" + agent +
             "Accept-Encoding: gzip,deflate\r\nConnection: close\r\nRange: bytes=0-9\r\n"
             "X-Extra: 1\r\n\r\n"},
        {"http://" + hostPort + "/report",
         [](HttpDownloader& d) {
             d.SetMethod("POST");
             d.SetRequestBody("hello");
             d.SetAcceptCompressed(false);
         },
         "POST /report HTTP/1.1\r\nHost: " + hostPort + "\r\n" + agent +
             "Accept-Encoding: none\r\nConnection: close\r\nContent-Length: 5\r\n\r\nhello"},
        // The override connects to the address and names it in Host; the
        // URL's own host is never looked up.
        {"http://scheduler.invalid:" + std::to_string(peer.port()),
         [](HttpDownloader& d) { d.ConnectFirstTo("127.0.0.1"); },
         "GET / HTTP/1.1\r\nHost: " + hostPort + "\r\n" + agent +
             "Accept-Encoding: gzip,deflate\r\nConnection: close\r\n\r\n"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        completions = 0;
        auto downloader = Download(cases[i].url, cases[i].setup);
        EXPECT_TRUE(downloader->GetResponse().succeeded) << cases[i].url;
        ASSERT_EQ(i + 1, peer.requests().size());
        EXPECT_EQ(cases[i].expected, peer.requests()[i]);
        EXPECT_EQ(hostPort, downloader->GetResponse().remoteAddress);
    }
}

TEST_F(HttpDownloaderTest, SendsAbsoluteTargetThroughTheGlobalProxy) {
    using core::supernode::Enviroment;
    HttpTestPeer proxy(context, [](const std::string&) {
        return std::vector<std::string>{Reply("HTTP/1.1 200 OK\r\nContent-Length: 2", "ok")};
    });
    Enviroment::Create();
    Enviroment::Instance()->SetGlobalProxyUrl("http://127.0.0.1:" + std::to_string(proxy.port()));
    auto viaProxy = Download("http://media.invalid/seg 1.ts?x=1");
    completions = 0;
    auto direct = Download(Local(proxy, "/direct"), [](HttpDownloader& d) { d.SetUseGlobalProxy(false); });
    Enviroment::Destroy();

    EXPECT_TRUE(viaProxy->GetResponse().succeeded);
    EXPECT_TRUE(viaProxy->GetTarget().proxyInUse);
    ASSERT_EQ(2u, proxy.requests().size());
    EXPECT_EQ(
        "GET http://media.invalid/seg%201.ts?x=1 HTTP/1.1\r\nHost: media.invalid\r\n"
        "Accept: */*\r\nUser-Agent: SuperNode Downloader/0.9.86\r\n"
        "Accept-Encoding: gzip,deflate\r\nProxy-Connection: close\r\n\r\n",
        proxy.requests()[0]);
    EXPECT_FALSE(direct->GetTarget().proxyInUse);
    EXPECT_EQ(0u, proxy.requests()[1].rfind("GET /direct HTTP/1.1\r\n", 0));
}

TEST_F(HttpDownloaderTest, ReadsBodiesFromNginxLikeCurl) {
    supernodetest::NginxTestServer nginx;
    std::mt19937 random(7);
    std::string text;
    while (text.size() < 300000) text += "line " + std::to_string(random()) + "\n";
    nginx.AddFile("body.txt", text);
    if (!nginx.Start()) GTEST_SKIP() << "nginx is not installed or did not start";

    struct Case {
        std::string path;
        std::string curlFlags;
        bool chunked;
        std::string encoding;
    };
    for (const Case& c : {Case{"/body.txt", "", false, ""}, Case{"/chunked/body.txt", "", true, ""},
                          Case{"/gzip/body.txt", "--compressed", true, "gzip"}}) {
        completions = dataCalls = 0;
        auto downloader = Download(nginx.Url(c.path));
        std::string curlBody;
        ASSERT_EQ(0, testsupport::runCommand("curl -s " + c.curlFlags + " " + nginx.Url(c.path), &curlBody));
        EXPECT_TRUE(downloader->GetResponse().succeeded) << c.path;
        EXPECT_EQ(200, downloader->GetResponse().responseCode);
        EXPECT_EQ(c.chunked, downloader->GetResponse().chunked) << c.path;
        EXPECT_EQ(c.encoding, downloader->GetResponse().contentEncoding) << c.path;
        EXPECT_EQ(text, curlBody) << c.path;
        EXPECT_TRUE(downloader->GetResponse().responseBody == curlBody) << c.path;
        EXPECT_EQ(c.encoding.empty(), dataCalls > 0) << c.path;
        EXPECT_GT(downloader->GetFigures().totalBytes, 0);
        EXPECT_GE(downloader->GetFigures().speed, 0);
    }
}

// The owner hears of a chunked body once per chunk step, the last (empty)
// chunk included, however the bytes arrive: a byte per receive or all at
// once. A chunk's data is never offered before the chunk is whole.
TEST_F(HttpDownloaderTest, OffersAChunkedBodyOncePerChunk) {
    struct Offers : HttpDownloaderListener {
        int32_t OnHttpData(HttpDownloader* download) override {
            sizes.push_back(download->GetResponse().responseBody.size());
            return 0;
        }
        void OnHttpComplete(HttpDownloader*) override { ++completions; }
        std::vector<size_t> sizes;
        int completions = 0;
    };
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const struct {
        std::string chunks;
        bool byteAtATime;
        std::vector<size_t> sizes;
    } cases[] = {
        {"5\r\nhello\r\n0\r\n\r\n", true, {5, 5}},
        {"5\r\nhello\r\n0\r\n\r\n", false, {5, 5}},
        {"3\r\nabc\r\n1;x\r\nd\r\n0\r\n\r\n", true, {3, 4, 4}},
        {"3\r\nabc\r\n1;x\r\nd\r\n0\r\n\r\n", false, {3, 4, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunks + (c.byteAtATime ? " a byte at a time" : " at once"));
        HttpTestPeer peer(
            context,
            [&](const std::string&) {
                std::vector<std::string> pieces{head};
                if (!c.byteAtATime) pieces[0] += c.chunks;
                for (const char ch : c.byteAtATime ? c.chunks : std::string()) pieces.emplace_back(1, ch);
                return pieces;
            },
            c.byteAtATime ? 3 : 0);
        Offers offers;
        auto downloader = std::make_shared<HttpDownloader>(context, &offers);
        downloader->Start(Local(peer, "/"), false);
        ASSERT_TRUE(runEngineUntil(
            context, [&] { return offers.completions > 0; }, 30));
        EXPECT_TRUE(downloader->GetResponse().succeeded);
        EXPECT_EQ(c.sizes, offers.sizes);
    }
}

// Bodies that arrive faster than one receive a turn: every byte reaches the
// owner before the download completes, whether the length is announced or
// the body ends with the connection, and a stop from inside the owner's
// call ends the download there.
TEST_F(HttpDownloaderTest, OffersEveryBodyByteOfABurstBeforeCompleting) {
    std::string body(HttpDownloader::kReceiveSize * HttpDownloader::kReceivesPerTurn * 3 + 77, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
    struct Offers : HttpDownloaderListener {
        int32_t OnHttpData(HttpDownloader* download) override {
            sizes.push_back(download->GetResponse().responseBody.size());
            if (stopAt > 0 && download->GetResponse().responseBody.size() >= stopAt) download->Stop();
            return 1;
        }
        void OnHttpComplete(HttpDownloader*) override { ++completions; }
        std::vector<size_t> sizes;
        size_t stopAt = 0;
        int completions = 0;
    };
    for (const bool announced : {true, false}) {
        HttpTestPeer peer(context, [&](const std::string&) {
            const std::string head = announced ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size())
                                               : std::string("HTTP/1.1 200 OK");
            return std::vector<std::string>{Reply(head, body)};
        });
        Offers offers;
        auto downloader = std::make_shared<HttpDownloader>(context, &offers);
        downloader->Start(Local(peer, "/burst"), false);
        ASSERT_TRUE(runEngineUntil(
            context, [&] { return offers.completions > 0; }, 30))
            << announced;
        EXPECT_TRUE(downloader->GetResponse().succeeded) << announced;
        EXPECT_TRUE(downloader->GetResponse().responseBody == body) << announced;
        ASSERT_FALSE(offers.sizes.empty()) << announced;
        EXPECT_EQ(body.size(), offers.sizes.back()) << announced;
        EXPECT_TRUE(std::is_sorted(offers.sizes.begin(), offers.sizes.end())) << announced;
        EXPECT_EQ(offers.sizes.end(), std::adjacent_find(offers.sizes.begin(), offers.sizes.end())) << announced;
    }

    HttpTestPeer peer(context, [&](const std::string&) {
        return std::vector<std::string>{
            Reply("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()), body)};
    });
    Offers stopping;
    stopping.stopAt = 1;
    auto stopped = std::make_shared<HttpDownloader>(context, &stopping);
    stopped->Start(Local(peer, "/stop"), false);
    ASSERT_TRUE(runEngineUntil(
        context, [&] { return !stopping.sizes.empty(); }, 30));
    context.restart();
    context.run_for(std::chrono::milliseconds(200));
    EXPECT_EQ(1u, stopping.sizes.size());
    EXPECT_EQ(0, stopping.completions);
    EXPECT_FALSE(stopped->GetResponse().succeeded);
}

TEST_F(HttpDownloaderTest, FollowsRelativeRedirectsUpToTheLimit) {
    HttpTestPeer peer(context, [](const std::string& request) {
        if (request.find("/final ") != std::string::npos) {
            return std::vector<std::string>{Reply("HTTP/1.1 200 OK\r\nContent-Length: 4", "done")};
        }
        if (request.find("/once ") != std::string::npos) {
            return std::vector<std::string>{Reply("HTTP/1.1 303 See Other\r\nLocation: final", "")};
        }
        if (request.rfind("GET /moved", 0) == 0) {
            return std::vector<std::string>{Reply("HTTP/1.1 301 Moved\r\nLocation: /final", "")};
        }
        return std::vector<std::string>{Reply("HTTP/1.1 302 Found\r\nLocation: /loop", "")};
    });

    auto once = Download(Local(peer, "/dir/once"), [](HttpDownloader& d) { d.SetRequestHeader("Range", "bytes=1-2"); });
    EXPECT_TRUE(once->GetResponse().succeeded);
    EXPECT_EQ("done", once->GetResponse().responseBody);
    EXPECT_EQ(1, once->GetTarget().redirectCount);
    EXPECT_EQ(Local(peer, "/dir/final"), once->GetTarget().url);
    ASSERT_EQ(2u, peer.requests().size());
    EXPECT_NE(std::string::npos, peer.requests()[1].find("GET /dir/final HTTP/1.1\r\n"));
    EXPECT_NE(std::string::npos, peer.requests()[1].find("Range: bytes=1-2\r\n"));

    completions = 0;
    auto loop = Download(Local(peer, "/loop"));
    EXPECT_EQ(302, loop->GetResponse().responseCode);
    EXPECT_EQ(HttpDownloader::kMaxRedirects, loop->GetTarget().redirectCount);
    EXPECT_EQ(2u + 1 + HttpDownloader::kMaxRedirects, peer.requests().size());

    completions = 0;
    auto moved = Download(Local(peer, "/moved"));
    EXPECT_EQ(301, moved->GetResponse().responseCode);
    EXPECT_EQ(0, moved->GetTarget().redirectCount);
}

// Chunk-size lines as RFC 9112 writes them: extensions after ";" (with
// blanks before it) are skipped, leading zeros and upper-case digits read,
// lines may end with a bare LF and the trailer after the last chunk is not
// waited for. Anything else on a size line, or after a chunk's data, is a
// framing error that fails the download, never a size guessed at.
TEST_F(HttpDownloaderTest, ReadsChunkFramingAsTheRfcWritesIt) {
    const struct {
        std::string chunks;
        bool succeeded;
        std::string body;
    } cases[] = {
        {"5;x=1\r\nhello\r\n0\r\n\r\n", true, "hello"},
        {"5 \r\nhello\r\n0\r\n\r\n", true, "hello"},
        {"5\t; name=\"a;b\" ;y\r\nhello\r\n6 ;z\r\n world\r\n0;last=1\r\n\r\n", true, "hello world"},
        {"0005\r\nhello\r\nA\r\n0123456789\r\n0\r\nX-Check: 1\r\n\r\n", true, "hello0123456789"},
        {"5\nhello\n0\n\n", true, "hello"},
        {"5x\r\nhello\r\n0\r\n\r\n", false, ""},
        {"5;x\r\nhello\r\n0x\r\n\r\n", false, "hello"},
        {" 5\r\nhello\r\n0\r\n\r\n", false, ""},
        {"\r\nhello\r\n0\r\n\r\n", false, ""},
        {"-5\r\nhello\r\n0\r\n\r\n", false, ""},
        {"5\r\nhelloXY0\r\n\r\n", false, "hello"},
        {"5\rhello\r\n0\r\n\r\n", false, ""},
        {"10000000000000005\r\nhello\r\n0\r\n\r\n", false, ""},
        {"5;" + std::string(5000, 'x') + "\r\nhello\r\n0\r\n\r\n", false, ""},
    };
    for (const auto& answer : cases) {
        SCOPED_TRACE(answer.chunks.substr(0, 40));
        completions = 0;
        supernodetest::EngineLogLines log;
        HttpTestPeer peer(context, [&](const std::string&) {
            return std::vector<std::string>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + answer.chunks};
        });
        auto downloader = Download(Local(peer, "/chunked"));
        EXPECT_EQ(answer.succeeded, downloader->GetResponse().succeeded);
        EXPECT_EQ(answer.body, downloader->GetResponse().responseBody);
        EXPECT_EQ(1, completions);
        EXPECT_EQ(!answer.succeeded, downloader->GetResponse().refused);
        if (!answer.succeeded) {
            EXPECT_TRUE(log.Contains("Invalid chunk(") || log.Contains("Too large chunked content data length("));
        }
    }
}

// A chunked body of chunks from one byte to more than a receive, written
// in pieces cut now and then inside a size line or the line end after a
// chunk's data, so that many chunks wait behind a cut line: every byte in
// its place.
TEST_F(HttpDownloaderTest, ReadsManyChunksCutAnywhere) {
    std::mt19937 random(11);
    std::string body;
    std::string chunks;
    std::vector<size_t> cuts;  // where a piece ends
    while (body.size() < 3000000) {
        const size_t size = random() % 5 == 0   ? 200000 + random() % 100000
                            : random() % 2 == 0 ? 1 + random() % 100
                                                : 1 + random() % 20000;
        std::string chunk(size, '\0');
        for (char& ch : chunk) ch = static_cast<char>(random());
        char line[32];
        std::snprintf(line, sizeof(line), "%zx\r\n", size);
        if (random() % 4 == 0) cuts.push_back(chunks.size() + 1);
        chunks += line + chunk + "\r\n";
        if (random() % 4 == 0) cuts.push_back(chunks.size() - 1);
        body += chunk;
    }
    chunks += "0\r\n\r\n";
    cuts.push_back(chunks.size());
    HttpTestPeer peer(context, [&](const std::string&) {
        std::vector<std::string> pieces{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"};
        size_t at = 0;
        for (const size_t cut : cuts) {
            pieces.push_back(chunks.substr(at, cut - at));
            at = cut;
        }
        return pieces;
    });
    auto downloader = Download(Local(peer, "/chunked"));
    EXPECT_TRUE(downloader->GetResponse().succeeded);
    EXPECT_EQ(body.size(), downloader->GetResponse().responseBody.size());
    EXPECT_TRUE(body == downloader->GetResponse().responseBody);
}

// A transfer coding wins over a Content-Length, which is dropped (RFC 9112
// section 6.3): chunked framing, or "identity", which codes nothing, alone
// (the body ends with the connection) or beside chunked; any other
// transfer coding, or chunked twice, refuses the answer rather than take
// its body as it came. A HEAD answer has no body to code. No connection is
// kept after an answer that names a transfer coding.
TEST_F(HttpDownloaderTest, ChunkedFramingOverridesALengthAndOtherCodingsAreRefused) {
    const struct {
        std::string head;
        std::string method;
        bool succeeded;
        std::string body;
    } cases[] = {
        {"Transfer-Encoding: chunked\r\nContent-Length: 3", "", true, "hello"},
        {"Content-Length: 3\r\nTransfer-Encoding: , Chunked ,", "", true, "hello"},
        {"Transfer-Encoding: gzip, chunked", "", false, ""},
        {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked", "", false, ""},
        {"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked", "", false, ""},
        {"Transfer-Encoding: chunked, chunked", "", false, ""},
        {"Transfer-Encoding: identity, gzip", "", false, ""},
        {"Transfer-Encoding: identity\r\nContent-Length: 5", "", true, "5\r\nhello\r\n0\r\n\r\n"},
        {"Transfer-Encoding: Identity", "", true, "5\r\nhello\r\n0\r\n\r\n"},
        {"Transfer-Encoding: identity, chunked", "", true, "hello"},
        {"Transfer-Encoding: chunked\r\nTransfer-Encoding: identity", "", true, "hello"},
        {"Transfer-Encoding: gzip\r\nContent-Length: 0", "HEAD", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        completions = 0;
        supernodetest::EngineLogLines log;
        HttpTestPeer peer(context, [&](const std::string&) {
            return std::vector<std::string>{Reply("HTTP/1.1 200 OK\r\n" + c.head, "5\r\nhello\r\n0\r\n\r\n")};
        });
        auto downloader = Download(Local(peer, "/coded"), [&](HttpDownloader& d) {
            d.SetMethod(c.method);
            d.SetKeepAlive(true);
        });
        const HttpDownloader::Response& response = downloader->GetResponse();
        EXPECT_EQ(c.succeeded, response.succeeded);
        EXPECT_EQ(c.body, response.responseBody);
        EXPECT_EQ(!c.succeeded, response.refused);
        EXPECT_FALSE(downloader->HoldsConnection());
        if (c.succeeded && c.method.empty()) {
            EXPECT_EQ(-1, response.contentLength);
            EXPECT_EQ(0u, response.responseHeaders.count("content-length"));
        }
        EXPECT_EQ(!c.succeeded, log.Contains("::[]Unsupported transfer coding("));
        // curl reads the same body from what we take.
        if (c.succeeded && c.method.empty()) {
            EXPECT_EQ(c.body, CurlWhileServing(Local(peer, "/coded")));
        }
    }
}

TEST_F(HttpDownloaderTest, RefusesBodiesOverTheLimit) {
    const int64_t limit = HttpDownloader::kMaxBodySize;
    for (int64_t size : {limit, limit + 1}) {
        completions = 0;
        HttpTestPeer peer(context, [&](const std::string&) {
            std::vector<std::string> pieces(1);
            pieces[0] = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
            pieces[0].append(static_cast<size_t>(size), 'b');
            return pieces;
        });
        auto downloader = Download(Local(peer, "/big"));
        EXPECT_EQ(size == limit, downloader->GetResponse().succeeded) << size;
        if (size == limit) {
            EXPECT_EQ(static_cast<size_t>(limit), downloader->GetResponse().responseBody.size());
        }
    }
    // A chunk announced past the limit fails before its data is awaited.
    completions = 0;
    HttpTestPeer peer(context, [](const std::string&) {
        return std::vector<std::string>{
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
            "4000001\r\nbbbb"};
    });
    auto downloader = Download(Local(peer, "/chunked"));
    EXPECT_FALSE(downloader->GetResponse().succeeded);
    EXPECT_TRUE(downloader->GetResponse().responseBody.empty());
}

TEST_F(HttpDownloaderTest, InflatesGzipAndFailsOnCorruptCompressedBody) {
    const std::string text(5000, 'z');
    std::string gzip;
    ASSERT_EQ(0, Compression::GzipCompress(text.data(), text.size(), gzip, 6, true));
    std::string corrupt = gzip;
    corrupt[corrupt.size() / 2] ^= 0x5A;
    corrupt.resize(corrupt.size() - 6);
    for (const auto& [body, good] : {std::pair{gzip, true}, std::pair{corrupt, false}}) {
        completions = dataCalls = 0;
        HttpTestPeer peer(context, [&, body = body](const std::string&) {
            return std::vector<std::string>{Reply(
                "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(body.size()), body)};
        });
        auto downloader = Download(Local(peer, "/"));
        EXPECT_EQ(good, downloader->GetResponse().succeeded);
        EXPECT_EQ(good ? text : body, downloader->GetResponse().responseBody);
        EXPECT_EQ(0, dataCalls);
    }
}

// A body that would inflate past the bound fails, and its line says which
// bound it hit, after the usual fields.
TEST_F(HttpDownloaderTest, ABodyInflatingPastTheBoundNamesTheBound) {
    const std::string zeros(static_cast<size_t>(HttpDownloader::kMaxBodySize) + 1, '\0');
    std::string bomb;
    ASSERT_EQ(0, Compression::GzipCompress(zeros.data(), zeros.size(), bomb, 9, true));
    HttpTestPeer peer(context, [&](const std::string&) {
        return std::vector<std::string>{Reply("HTTP/1.1 200 OK\r\nContent-Encoding: gzip", bomb)};
    });
    supernodetest::EngineLogLines log;
    auto downloader = Download(Local(peer, "/bomb"));
    EXPECT_FALSE(downloader->GetResponse().succeeded);
    const std::string line = log.Find("Decompress response data failed");
    EXPECT_NE(line.find("::[]Decompress response data failed, channel(), result(-100), method(gzip), data size(" +
                        std::to_string(bomb.size()) + "), limit(inflated 67108864 bytes)"),
              std::string::npos)
        << line;
    EXPECT_TRUE(downloader->GetResponse().refused);
}

// A body that inflates to megabytes does so a bounded step a turn of the
// engine: work posted meanwhile runs between the steps, so the answer to
// any other request waits one step at most, not the whole inflation.
TEST_F(HttpDownloaderTest, InflatesInBoundedStepsBetweenOtherWork) {
    const std::string zeros(static_cast<size_t>(HttpDownloader::kMaxBodySize), '\0');
    std::string packed;
    ASSERT_EQ(0, Compression::GzipCompress(zeros.data(), zeros.size(), packed, 9, true));
    HttpTestPeer peer(context, [&](const std::string&) {
        return std::vector<std::string>{Reply(
            "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(packed.size()), packed)};
    });
    // Other work: a task that posts itself again and again, counting its
    // turns between the body's arrival and the download's end.
    auto downloader = std::make_shared<HttpDownloader>(context, this);
    int turnsWhileInflating = 0;
    std::function<void()> tick = [&] {
        if (downloader->GetResponse().bodyComplete) ++turnsWhileInflating;
        if (completions == 0) boost::asio::post(context, tick);
    };
    boost::asio::post(context, tick);
    downloader->Start(Local(peer, "/zeros"), false);
    ASSERT_TRUE(runEngineUntil(
        context, [&] { return completions > 0; }, 120));
    EXPECT_TRUE(downloader->GetResponse().succeeded);
    EXPECT_TRUE(downloader->GetResponse().responseBody == zeros);
    EXPECT_GE(turnsWhileInflating, static_cast<int>(zeros.size() / HttpDownloader::kInflateStep) - 1);
}

// The line of a body that does not inflate is written at the level the
// owner's texts give refused answers, like the other lines of a refusal.
TEST_F(HttpDownloaderTest, TellsABodyThatDoesNotInflateAtTheLevelOfItsTexts) {
    static core::supernode::HttpDownloaderTexts quieter = HttpDownloader::kOwnTexts;
    quieter.refusedLevel = core::common::kLogTrace;
    HttpTestPeer peer(context, [&](const std::string&) {
        return std::vector<std::string>{Reply("HTTP/1.1 200 OK\r\nContent-Encoding: gzip", "not gzip at all")};
    });
    supernodetest::EngineLogLines log(true);
    auto downloader = Download(Local(peer, "/corrupt"), [](HttpDownloader& d) { d.SetLogTexts(quieter); });
    EXPECT_FALSE(downloader->GetResponse().succeeded);
    ASSERT_TRUE(log.Contains("Decompress response data failed"));
    EXPECT_EQ(core::common::kLogTrace, log.LevelOf("Decompress response data failed"));
}

TEST_F(HttpDownloaderTest, JudgesStatusLinesAndBodyEnds) {
    struct Case {
        std::string reply;
        std::string method;
        bool succeeded;
        std::string details;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"HTTP/1.1 200\r\n\r\nuntil close", "", true, "", "until close"},
        {"HTTP/1.1 404 Not Found Here\r\nContent-Length: 3\r\n\r\nabc", "", true, "Not Found Here", "abc"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", "", false, "OK", "abc"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", "HEAD", true, "OK", ""},
        {"HTTP/1.1\r\n\r\n", "", false, "", ""},
        // Lengths are 64-bit: 2^32 + 3 is not 3.
        {"HTTP/1.1 200 OK\r\nContent-Length: 4294967299\r\n\r\nabc", "", false, "OK", "abc"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3abc\r\n\r\nabc", "", false, "OK", ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc", "", false, "OK", ""},
        // Copies of the length must agree, or the body's end is anyone's guess.
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", "", false, "OK", ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\ncontent-length: 3\r\n\r\nabc", "", true, "OK", "abc"},
        {"HTTP/1.1 2OO OK\r\nContent-Length: 3\r\n\r\nabc", "", false, "", ""},
        {"HTTP/1.1 200 OK\r\nX: " + std::string(102400, 'h') + "\r\n\r\n", "", false, "", ""},
    };
    for (const Case& c : cases) {
        completions = 0;
        HttpTestPeer peer(context, [&](const std::string&) { return std::vector<std::string>{c.reply}; });
        auto downloader = Download(Local(peer, "/"), [&](HttpDownloader& d) { d.SetMethod(c.method); });
        const std::string label = c.reply.substr(0, 40);
        EXPECT_EQ(c.succeeded, downloader->GetResponse().succeeded) << label;
        EXPECT_EQ(c.details, downloader->GetResponse().responseDetails) << label;
        EXPECT_EQ(c.body, downloader->GetResponse().responseBody) << label;
        EXPECT_EQ(1, completions);
    }
}

TEST_F(HttpDownloaderTest, StopDuringResolutionTellsNobody) {
    auto downloader = std::make_shared<HttpDownloader>(context, this);
    downloader->Start("http://localhost:9/", false);
    downloader->Stop();
    downloader->LogResult("cancel");
    runEngineUntil(
        context, [] { return false; }, 0.3);
    EXPECT_EQ(0, completions);
    EXPECT_TRUE(downloader->IsClosed());
}

}  // namespace

namespace {

class HttpDownloaderKeepAliveTest : public HttpDownloaderTest {
protected:
    // Starts download again and runs the loop until it completed once more.
    void Again(const std::shared_ptr<HttpDownloader>& download, const std::string& url) {
        const int before = completions;
        download->Start(url, false);
        EXPECT_TRUE(runEngineUntil(
            context, [&] { return completions > before; }, 30));
    }
};

// Only an answer that ends where its length says, from an HTTP/1.1 server
// that did not ask to close, leaves the connection for the next request.
TEST_F(HttpDownloaderKeepAliveTest, KeepsTheConnectionOnlyAfterAnAnswerOfKnownLength) {
    const struct {
        const char* head;
        const char* body;
        bool kept;
    } cases[] = {
        {"HTTP/1.1 206 Partial Content\r\nContent-Length: 2", "ok", true},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close", "ok", false},
        {"HTTP/1.0 200 OK\r\nContent-Length: 2", "ok", false},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", "2\r\nok\r\n0\r\n\r\n", false},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 2", "2\r\nok\r\n0\r\n\r\n", false},
        {"HTTP/1.1 200 OK", "until the end", false},
    };
    for (const auto& c : cases) {
        completions = 0;
        HttpTestPeer peer(context, [&](const std::string&) { return std::vector<std::string>{Reply(c.head, c.body)}; });
        auto download = Download(Local(peer, "/k"), [](HttpDownloader& d) { d.SetKeepAlive(true); });
        EXPECT_TRUE(download->GetResponse().succeeded) << c.head;
        EXPECT_EQ(c.kept, download->HoldsConnection()) << c.head;
        ASSERT_EQ(1u, peer.requests().size());
        EXPECT_NE(std::string::npos, peer.requests()[0].find("\r\nConnection: keep-alive\r\n"));
    }
}

// The server answers and then closes the connection a moment later, just as
// the next request goes out on it: that request is sent again on a new
// connection, once, and the caller sees one successful answer.
TEST_F(HttpDownloaderKeepAliveTest, ARequestOnAConnectionTheServerClosedIsSentAgainOnANewOne) {
    int answered = 0;
    HttpTestPeer peer(
        context,
        [&](const std::string&) {
            ++answered;
            return std::vector<std::string>{Reply("HTTP/1.1 200 OK\r\nContent-Length: 1", std::to_string(answered))};
        },
        1000);
    auto download = Download(Local(peer, "/a"), [](HttpDownloader& d) { d.SetKeepAlive(true); });
    ASSERT_TRUE(download->HoldsConnection());
    Again(download, Local(peer, "/b"));
    EXPECT_TRUE(download->GetResponse().succeeded);
    EXPECT_EQ("2", download->GetResponse().responseBody);
    EXPECT_FALSE(download->GetTarget().reusedConnection) << "answered on the new connection";
    ASSERT_EQ(2u, peer.requests().size());
    EXPECT_EQ(0u, peer.requests()[1].rfind("GET /b ", 0));
    EXPECT_EQ(2, completions) << "the failed attempt is not reported";
}

}  // namespace
