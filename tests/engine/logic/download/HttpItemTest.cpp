// A download task against servers whose files change between a pause (or a
// kill of the engine) and the resume, and on a full disk.
#include "engine/logic/download/HttpItem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>

#include "engine/core/json/FastWriter.h"
#include "engine/core/json/Reader.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/logic/base/Manager.h"
#include "engine/logic/download/HttpManager.h"
#include "platform/foundation/Asio.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/core/supernode/HttpTestPeer.h"
#include "tests/engine/logic/download/EndlessAnswerServer.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

namespace logic::download {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

std::string Text(int lines) {
    std::string text;
    for (int line = 0; line < lines; ++line) text += std::to_string(line) + " a line of the media file\n";
    return text;
}

// A file as a server holds it, and how the server answers a ranged ask.
struct ServedFile {
    std::string bytes;
    std::string etag{};           // sent when not empty
    int64_t startsBefore = 0;     // a partial answer starts this far before the asked byte; -1: at byte 0
    bool honoursIfRange = false;  // a changed file is sent whole
    bool gzip = false;            // bytes are the gzip of the content
    int64_t alwaysFrom = -1;      // every answer is a partial one from this byte, asked or not
    std::string lastModified{};   // sent when not empty

    // Whether an "If-Range" names this file.
    bool Is(const std::string& ifRange) const {
        return (!etag.empty() && ifRange == etag) || (!lastModified.empty() && ifRange == lastModified);
    }
};

constexpr const char* kMonday = "Mon, 14 Dec 2026 10:00:00 GMT";
constexpr const char* kTuesday = "Tue, 15 Dec 2026 10:00:00 GMT";

// The value of a request header, empty when absent.
std::string RequestHeader(const std::string& request, const std::string& name) {
    const size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    const size_t from = at + name.size() + 4;
    return request.substr(from, request.find("\r\n", from) - from);
}

std::string Answer(const ServedFile& file, const std::string& request) {
    const int64_t size = static_cast<int64_t>(file.bytes.size());
    std::string fields = file.etag.empty() ? "" : "ETag: " + file.etag + "\r\n";
    if (!file.lastModified.empty()) fields += "Last-Modified: " + file.lastModified + "\r\n";
    if (file.gzip) fields += "Content-Encoding: gzip\r\n";
    const std::string range = RequestHeader(request, "Range");
    const std::string ifRange = RequestHeader(request, "If-Range");
    if (file.alwaysFrom >= 0) {
        return "HTTP/1.1 206 Partial Content\r\n" + fields + "Content-Range: bytes " + std::to_string(file.alwaysFrom) +
               "-" + std::to_string(size - 1) + "/" + std::to_string(size) +
               "\r\nContent-Length: " + std::to_string(size - file.alwaysFrom) + "\r\n\r\n" +
               file.bytes.substr(file.alwaysFrom);
    }
    if (range.empty() || (file.honoursIfRange && !ifRange.empty() && !file.Is(ifRange))) {
        return "HTTP/1.1 200 OK\r\n" + fields + "Content-Length: " + std::to_string(size) + "\r\n\r\n" + file.bytes;
    }
    const size_t dash = range.find('-');  // "bytes=N-" or "bytes=N-M"
    const int64_t asked = std::stoll(range.substr(6, dash - 6));
    if (asked >= size) {
        return "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(size) +
               "\r\nContent-Length: 0\r\n\r\n";
    }
    const int64_t first = file.startsBefore < 0 ? 0 : std::max<int64_t>(0, asked - file.startsBefore);
    const int64_t last =
        dash + 1 < range.size() ? std::min<int64_t>(size - 1, std::stoll(range.substr(dash + 1))) : size - 1;
    return "HTTP/1.1 206 Partial Content\r\n" + fields + "Content-Range: bytes " + std::to_string(first) + "-" +
           std::to_string(last) + "/" + std::to_string(size) +
           "\r\nContent-Length: " + std::to_string(last - first + 1) + "\r\n\r\n" +
           file.bytes.substr(first, last - first + 1);
}

// The meta service's answer: the play URL of the file, "/data" on the port.
std::string MetaAnswer(uint16_t port) {
    const std::string xml =
        "<reply><data><playUrl>http://127.0.0.1:" + std::to_string(port) + "/data</playUrl></data></reply>";
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(xml.size()) + "\r\n\r\n" + xml;
}

bool IsMetaRequest(const std::string& request) { return request.rfind("GET /meta", 0) == 0; }

// Header `name` of each request for the file itself, in the order sent.
std::vector<std::string> DataRequestHeaders(const std::vector<std::string>& requests, const std::string& name) {
    std::vector<std::string> values;
    for (const std::string& request : requests) {
        if (!IsMetaRequest(request)) values.push_back(RequestHeader(request, name));
    }
    return values;
}

// Cuts an answer into pieces of at most size bytes.
std::vector<std::string> Pieces(const std::string& answer, size_t size) {
    std::vector<std::string> pieces;
    for (size_t at = 0; at < answer.size(); at += size) pieces.push_back(answer.substr(at, size));
    return pieces;
}

// A state file as one written before tasks kept what their bytes are.
std::string WithoutMarks(const std::string& list) {
    json::Value root;
    json::Reader().parse(list, root);
    json::Value& items = root["items"];
    for (json::Value::UInt i = 0; i < items.size(); ++i) {
        for (const char* key : {"coded", "etag", "lastModified"}) items[i].removeMember(key);
    }
    return json::FastWriter().write(root);
}

class HttpItemTest : public ::testing::Test {
protected:
    HttpItemTest() { fs::create_directories(folder()); }
    ~HttpItemTest() override {
        for (auto& downloads : managers_) downloads->Stop();
        io.restart();
        io.poll();
    }

    fs::path folder() const { return data_ / "dl"; }
    fs::path statePath() const { return data_ / HttpManager::kStateFileName; }

    std::shared_ptr<HttpManager> NewManager() {
        auto downloads = std::make_shared<HttpManager>(channels, environment, nullptr);
        downloads->Initialize(data_.path().string(), {folder().string()});
        managers_.push_back(downloads);
        return downloads;
    }

    // Stops the list and forgets its file, for the next case.
    void Forget(HttpManager& downloads) {
        downloads.Stop();
        for (const char* suffix : {"", ".bak"}) fs::remove(statePath().string() + suffix);
    }

    // A task for the path (by default "/" and its id) on the port.
    // readd: as "/download/readd" asks, in place of a task of that id.
    std::shared_ptr<HttpItem> Add(HttpManager& downloads, const std::string& id, uint16_t port,
                                  const std::string& path = "", bool readd = false) {
        json::Value params(json::objectValue);
        params["taskid"] = id;
        params["filepath"] = id + ".mp4";
        std::string message;
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + (path.empty() ? "/" + id : path);
        if (downloads.AddTask(url, params, readd, message) != 1) return nullptr;
        return downloads.Items().front();
    }

    // Runs the loop until holds() (at most 30 s); whether it held.
    bool RunUntil(const std::function<bool()>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!holds() && std::chrono::steady_clock::now() < deadline) io.run_for(std::chrono::milliseconds(10));
        return holds();
    }

    void RunWhileStarted(const HttpItem& item) {
        RunUntil([&item] { return item.GetState() != HttpItem::kStarted; });
    }

    supernodetest::QuietEngineLog log_;
    testsupport::TempDir data_;
    boost::asio::io_context io;
    core::supernode::Enviroment environment;
    base::Manager channels{io, environment};
    std::vector<std::shared_ptr<HttpManager>> managers_;
};

// The first answer stops half way; the file on the server then changes (or
// not) while the task is paused, while the engine is down (the list and
// the temporary file as a kill leaves them), or before the paused task is
// added again in its own place, which continues its temporary file. Whatever
// the server answers, and whichever version it names (a strong or weak
// ETag, a Last-Modified), the task ends with the server's current bytes and
// nothing spliced: an answer that does not continue the file starts it
// again from byte 0, and a server that cannot send it from there either
// fails the task. Only a server that names no version at all can have a
// change spliced in: HTTP gives nothing to tell it by.
TEST_F(HttpItemTest, AResumeKeepsOnlyTheBytesOfTheCurrentFile) {
    const std::string v1 = RandomBytes(100000, 1);
    const std::string v2 = RandomBytes(100000, 2);
    const std::string text = Text(30000);
    const std::string gzipText = downloadtest::Gzipped(text);
    const std::string noise = RandomBytes(100000, 3);
    const std::string gzipNoise = downloadtest::Gzipped(noise);
    const std::string weak1 = "W/\"w-1\"";
    const std::string weak2 = "W/\"w-2\"";
    const struct {
        const char* what;
        ServedFile before;
        ServedFile after;
        std::string content;    // what the task must end with; empty: it fails, as the file cannot start again
        int64_t held;           // bytes the task holds when it stops (past what stdio buffers)
        bool listWithoutMarks;  // the list comes from before the tasks kept them (after a kill)
        std::string ifRange;    // the "If-Range" of the resume, empty for none
        bool spliced = false;   // content: the held bytes of before, the rest of after
    } rows[] = {
        {"an honest partial answer", {v1, "\"a\""}, {v1, "\"a\""}, v1, 50000, false, "\"a\""},
        {"a partial answer from byte 0", {v1, "\"a\""}, {v1, "\"a\"", -1}, v1, 50000, false, "\"a\""},
        {"a shifted partial answer", {v1, "\"a\""}, {v1, "\"a\"", 4096}, v1, 50000, false, "\"a\""},
        {"a change of the same size, If-Range honoured",
         {v1, "\"a\""},
         {v2, "\"b\"", 0, true},
         v2,
         50000,
         false,
         "\"a\""},
        {"a change of the same size, If-Range ignored", {v1, "\"a\""}, {v2, "\"b\""}, v2, 50000, false, "\"a\""},
        {"partial answers that never fit",
         {v1, "\"a\""},
         {v1, "\"a\"", 0, false, false, 4096},
         "",
         50000,
         false,
         "\"a\""},
        {"a grown file without validators", {v1, ""}, {v1 + v2, ""}, v1 + v2, 50000, false, ""},
        {"a file shrunk below the bytes held",
         {v1, "\"a\""},
         {v2.substr(0, 20000), "\"b\""},
         v2.substr(0, 20000),
         50000,
         false,
         "\"a\""},
        {"an unchanged weak tag", {v1, weak1}, {v1, weak1}, v1, 50000, false, ""},
        {"a change under weak tags", {v1, weak1}, {v2, weak2}, v2, 50000, false, ""},
        {"a change of date under one weak tag, If-Range ignored",
         {.bytes = v1, .etag = weak1, .lastModified = kMonday},
         {.bytes = v2, .etag = weak1, .lastModified = kTuesday},
         v2,
         50000,
         false,
         ""},
        {"a change of date only, If-Range ignored",
         {.bytes = v1, .lastModified = kMonday},
         {.bytes = v2, .lastModified = kTuesday},
         v2,
         50000,
         false,
         kMonday},
        {"a change of date only, If-Range honoured",
         {.bytes = v1, .lastModified = kMonday},
         {.bytes = v2, .honoursIfRange = true, .lastModified = kTuesday},
         v2,
         50000,
         false,
         kMonday},
        {"a change of the same size without validators", {v1, ""}, {v2, ""}, "", 50000, false, "", true},
        {"a compressed answer",
         {gzipText, "\"z\"", 0, false, true},
         {gzipText, "\"z\"", 0, false, true},
         text,
         16384,
         false,
         ""},
        {"a compressed answer, held past its size, from an old list",
         {gzipText, "\"z\"", 0, false, true},
         {gzipText, "\"z\"", 0, false, true},
         text,
         static_cast<int64_t>(gzipText.size()) + 8192,
         true,
         ""},
        {"a compressed answer, held within its size, from an old list",
         {gzipNoise, "\"n\"", 0, false, true},
         {gzipNoise, "\"n\"", 0, false, true},
         noise,
         16384,
         true,
         ""},
    };
    enum Interruption { kPaused, kKilled, kReadded };
    const char* const interruptionNames[] = {"paused", "killed", "re-added"};
    int n = 0;
    for (const Interruption interruption : {kPaused, kKilled, kReadded}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.what) + ", " + interruptionNames[interruption]);
            const ServedFile* served = &row.before;
            // The first answer sends half its body, then waits long.
            bool first = true;
            supernodetest::HttpTestPeer peer(
                io,
                [&](const std::string& request) {
                    const std::string answer = Answer(*served, request);
                    if (!std::exchange(first, false)) return std::vector<std::string>{answer};
                    const size_t half = answer.size() - served->bytes.size() / 2;
                    return std::vector<std::string>{answer.substr(0, half), answer.substr(half)};
                },
                60000);
            auto downloads = NewManager();
            const std::string id = "t" + std::to_string(++n);
            std::shared_ptr<HttpItem> item = Add(*downloads, id, peer.port());
            ASSERT_TRUE(item);
            const fs::path temp = item->GetRecord().tempPath;
            ASSERT_TRUE(RunUntil([&] { return item->GetRecord().finishedSize >= row.held; }));
            served = &row.after;
            std::string held;
            if (interruption == kKilled) {
                const std::string list = readFile(statePath());
                held = readFile(temp);
                Forget(*downloads);
                writeFile(statePath(), row.listWithoutMarks ? WithoutMarks(list) : list);
                writeFile(temp, held);
                downloads = NewManager();
                ASSERT_EQ(downloads->Items().size(), 1u);
                item = downloads->Items().front();
            } else {
                ASSERT_TRUE(downloads->DoAction("pause", id, json::Value()));
                held = readFile(temp);
                if (interruption == kReadded) {
                    item = Add(*downloads, id, peer.port(), "", true);
                    ASSERT_TRUE(item);
                    ASSERT_EQ(item->GetRecord().tempPath, temp.string());
                } else {
                    ASSERT_TRUE(downloads->DoAction("resume", id, json::Value()));
                }
            }
            RunWhileStarted(*item);
            if (row.spliced) {
                EXPECT_EQ(item->GetState(), HttpItem::kFinished) << item->GetRecord().errorDetails;
                EXPECT_TRUE(readFile(item->GetRecord().filePath) == held + row.after.bytes.substr(held.size()));
            } else if (row.content.empty()) {
                EXPECT_EQ(item->GetState(), HttpItem::kFailed);
                EXPECT_EQ(item->GetRecord().errorCode, HttpItem::kResumeFailed);
                EXPECT_EQ(item->GetRecord().errorDetails,
                          "Resume failed: the server's answer does not continue the file");
                EXPECT_FALSE(fs::exists(item->GetRecord().filePath));
            } else {
                EXPECT_EQ(item->GetState(), HttpItem::kFinished) << item->GetRecord().errorDetails;
                EXPECT_TRUE(readFile(item->GetRecord().filePath) == row.content);
            }
            // The resume asks the rest of the version it holds bytes of.
            ASSERT_GE(peer.requests().size(), 2u);
            EXPECT_EQ(RequestHeader(peer.requests()[1], "If-Range"), row.ifRange);
            if (n % std::size(rows) == 1) {
                ASSERT_EQ(peer.requests().size(), 2u);
                EXPECT_EQ(RequestHeader(peer.requests()[1], "Range"), "bytes=" + std::to_string(held.size()) + "-");
            }
            Forget(*downloads);
        }
    }
}

// A task whose URL names a video and a stream fetches its play URL in
// ranged chunks; a compressed answer cannot continue in ranges (they count
// its compressed bytes), so the task fetches the file whole instead.
TEST_F(HttpItemTest, ACompressedFileOfAChunkedTaskComesWhole) {
    const std::string text = Text(120000);  // past the first chunk
    const ServedFile served{downloadtest::Gzipped(text), "\"m\"", 0, false, true};
    uint16_t port = 0;
    supernodetest::HttpTestPeer peer(io, [&](const std::string& request) {
        return std::vector<std::string>{IsMetaRequest(request) ? MetaAnswer(port) : Answer(served, request)};
    });
    port = peer.port();
    auto downloads = NewManager();
    const std::shared_ptr<HttpItem> item = Add(*downloads, "m", port, "/meta?vrsVideoInfoId=v&stream=s");
    ASSERT_TRUE(item);
    RunWhileStarted(*item);
    EXPECT_EQ(item->GetState(), HttpItem::kFinished) << item->GetRecord().errorDetails;
    EXPECT_TRUE(readFile(item->GetRecord().filePath) == text);
    EXPECT_EQ(DataRequestHeaders(peer.requests(), "Range"), (std::vector<std::string>{"bytes=0-", ""}));
}

// The file changes on the server between two chunks of a chunked task; its
// weak tags cannot guard the range, so the task compares them itself and
// starts the file again instead of splicing the two versions.
TEST_F(HttpItemTest, ChunksOfAChangedFileAreNotSpliced) {
    const ServedFile v1{RandomBytes(3000000, 1), "W/\"w-1\""};
    const ServedFile v2{RandomBytes(3000000, 2), "W/\"w-2\""};
    int dataRequests = 0;
    uint16_t port = 0;
    supernodetest::HttpTestPeer peer(io, [&](const std::string& request) {
        if (IsMetaRequest(request)) return std::vector<std::string>{MetaAnswer(port)};
        return std::vector<std::string>{Answer(++dataRequests == 1 ? v1 : v2, request)};
    });
    port = peer.port();
    auto downloads = NewManager();
    const std::shared_ptr<HttpItem> item = Add(*downloads, "c", port, "/meta?vrsVideoInfoId=v&stream=s");
    ASSERT_TRUE(item);
    RunWhileStarted(*item);
    EXPECT_EQ(item->GetState(), HttpItem::kFinished) << item->GetRecord().errorDetails;
    EXPECT_TRUE(readFile(item->GetRecord().filePath) == v2.bytes);
    // Each version in two chunks: where the first ends depends on the reads.
    const std::vector<std::string> ranges = DataRequestHeaders(peer.requests(), "Range");
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_EQ(DataRequestHeaders(peer.requests(), "If-Range"), std::vector<std::string>(4, ""));
    for (const size_t from : {0, 2}) {
        EXPECT_EQ(ranges[from], "bytes=0-");
        EXPECT_TRUE(ranges[from + 1].ends_with("-2999999")) << ranges[from + 1];
    }
}

// "resume" fetches a finished task again, also when its file is there: the
// new bytes go to the temporary file and replace the file only once they
// are whole; a fetch that fails leaves the file as it was. Without a task
// id every finished task fetches again.
TEST_F(HttpItemTest, AResumedFinishedTaskFetchesItsFileAgain) {
    const ServedFile versions[] = {{Text(3000), "\"1\""}, {Text(4000), "\"2\""}, {Text(5000), "\"3\""}};
    const ServedFile* served = &versions[0];
    bool failing = false;
    supernodetest::HttpTestPeer peer(io, [&](const std::string& request) {
        if (failing) return std::vector<std::string>{"HTTP/1.1 500 Broken\r\nContent-Length: 0\r\n\r\n"};
        return std::vector<std::string>{Answer(*served, request)};
    });
    auto downloads = NewManager();
    const std::shared_ptr<HttpItem> first = Add(*downloads, "r1", peer.port());
    const std::shared_ptr<HttpItem> second = Add(*downloads, "r2", peer.port());
    ASSERT_TRUE(first && second);
    const auto finishedWith = [&](const HttpItem& item, const ServedFile& file) {
        RunWhileStarted(item);
        EXPECT_EQ(item.GetState(), HttpItem::kFinished) << item.GetRecord().errorDetails;
        return readFile(item.GetRecord().filePath) == file.bytes;
    };
    ASSERT_TRUE(finishedWith(*first, versions[0]));
    ASSERT_TRUE(finishedWith(*second, versions[0]));
    const json::Value none(json::objectValue);

    served = &versions[1];
    ASSERT_TRUE(downloads->DoAction("resume", "r1", none));
    EXPECT_TRUE(finishedWith(*first, versions[1]));
    EXPECT_EQ(second->GetState(), HttpItem::kFinished);
    EXPECT_TRUE(readFile(second->GetRecord().filePath) == versions[0].bytes);

    failing = true;
    ASSERT_TRUE(downloads->DoAction("resume", "r1", none));
    RunWhileStarted(*first);
    EXPECT_EQ(first->GetState(), HttpItem::kFailed);
    EXPECT_EQ(first->GetRecord().errorCode, HttpItem::kServerFailed);
    EXPECT_TRUE(readFile(first->GetRecord().filePath) == versions[1].bytes);

    failing = false;
    served = &versions[2];
    ASSERT_TRUE(downloads->DoAction("resume", "", none));
    EXPECT_TRUE(finishedWith(*first, versions[2]));
    EXPECT_TRUE(finishedWith(*second, versions[2]));
    EXPECT_FALSE(fs::exists(first->GetRecord().tempPath));
}

// A disk that fills during a download fails the task, whatever pieces the
// answer comes in, plain or compressed, and also when only the last flush
// meets the full disk: nothing is put under the target's name. Once there
// is room again, a resume finishes the file.
TEST_F(HttpItemTest, AFullDiskFailsTheTaskAndAResumeFinishesIt) {
    const std::string text = Text(4000);
    const ServedFile plain{text, ""};
    const ServedFile gzip{downloadtest::Gzipped(text), "", 0, false, true};
    const ServedFile small{text.substr(0, 3000), ""};
    const struct {
        const char* what;
        const ServedFile& served;
        size_t piece;   // bytes the server sends at a time
        uint64_t room;  // bytes a file may grow to
        std::string content;
    } rows[] = {
        {"plain, 1000-byte pieces", plain, 1000, 40000, text},
        {"plain, 1237-byte pieces", plain, 1237, 40000, text},
        {"plain, 64 KiB pieces", plain, 65536, 40000, text},
        {"gzip, 1000-byte pieces", gzip, 1000, 40000, text},
        {"gzip, 1237-byte pieces", gzip, 1237, 40000, text},
        {"gzip, 64 KiB pieces", gzip, 65536, 40000, text},
        {"a file that stdio buffers whole", small, 1000, 2000, small.bytes},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        supernodetest::HttpTestPeer peer(
            io, [&](const std::string& request) { return Pieces(Answer(row.served, request), row.piece); }, 1);
        auto downloads = NewManager();
        const std::string id = "f" + std::to_string(++n);
        std::shared_ptr<HttpItem> item;
        {
            testsupport::FileSizeLimit limit(row.room);
            item = Add(*downloads, id, peer.port());
            ASSERT_TRUE(item);
            RunWhileStarted(*item);
        }
        EXPECT_EQ(item->GetRecord().errorCode, HttpItem::kWriteFailed);
        EXPECT_EQ(item->GetRecord().errorDetails, "Write data to file failed");
        EXPECT_FALSE(fs::exists(item->GetRecord().filePath));
        // The temporary file stays for a resume when it held counted bytes;
        // without it the failed task is paused.
        EXPECT_EQ(item->GetState(), fs::exists(item->GetRecord().tempPath) ? HttpItem::kFailed : HttpItem::kPaused);

        ASSERT_TRUE(downloads->DoAction("resume", id, json::Value()));
        RunWhileStarted(*item);
        EXPECT_EQ(item->GetState(), HttpItem::kFinished) << item->GetRecord().errorDetails;
        EXPECT_TRUE(readFile(item->GetRecord().filePath) == row.content);
        Forget(*downloads);
    }
}

}  // namespace
}  // namespace logic::download
