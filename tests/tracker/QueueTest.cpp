#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "PlayRequest.pb.h"
#include "WidgetRequest.pb.h"
#include "tests/tracker/MsgTestSupport.h"
#include "veltra_tracker_ios/src/MsgProc.h"
#include "veltra_tracker_ios/src/OfflineCache.h"
#include "veltra_tracker_ios/src/TrackerSettings.h"
#include "veltra_tracker_ios/src/VideoPlayMsg.h"
#include "veltra_tracker_ios/src/records/VideoPlay.h"

using namespace veltra;
using namespace msgtest;
namespace fs = std::filesystem;

namespace {

constexpr int kNoNetwork = -1, kMobile = 0, kWifi = 1;

// A video-play report of the play with this id.
std::unique_ptr<MsgBase> playReport(const std::string& playId, int32_t priority = 1) {
    VideoPlay record;
    record.timestamp = 1700000000000;
    record.id = playId;
    record.appId = "sports";
    record.videoId = "v-" + playId;
    return std::make_unique<VideoPlayMsg>(record, 2, priority);
}

std::string playIdOf(const std::string& frame) {
    msg::PlayRequest request;
    request.ParseFromString(frame.substr(7));
    return request.play_id();
}

std::vector<std::string> playIdsOf(const Collector& collector) {
    std::vector<std::string> ids;
    for (const std::string& frame : collector.frames()) ids.push_back(playIdOf(frame));
    return ids;
}

class QueueTest : public MsgFixture {
protected:
    void SetUp() override {
        MsgFixture::SetUp();
        useCollector(collector);
        proc = std::make_unique<MsgProc>([this] { return status.load(); });
    }
    void TearDown() override {
        proc.reset();
        MsgFixture::TearDown();
    }
    void settle() { ASSERT_TRUE(proc->waitIdleForTesting(milliseconds(15000))); }
    // Runs a pass over the retries and the cache and waits for its end.
    void pass() {
        proc->procMsg();
        settle();
    }
    fs::path playFolder(int priority, int ext = 2) const {
        return cacheRoot() / "Unsent/VideoPlayRequest" / std::to_string(priority) / std::to_string(ext);
    }

    Collector collector;
    std::atomic<int> status{kWifi};
    std::unique_ptr<MsgProc> proc;
};

}  // namespace

TEST_F(QueueTest, WifiOnlyReportWaitsInCacheOnMobileAndGoesOnWifi) {
    LogCapture log;
    status = kMobile;
    proc->putInQueue(playReport("P1"));
    settle();
    EXPECT_EQ(log.count("procQue err nwstatus:0,msgpri:1"), 1u);
    auto files = filesIn(playFolder(1));
    ASSERT_EQ(files.size(), 1u);
    std::string decoded = decodeWithProtoc("msg.PlayRequest", testsupport::readFile(playFolder(1) / files[0]));
    EXPECT_NE(decoded.find("play_id: \"P1\""), std::string::npos) << decoded;
    EXPECT_TRUE(collector.frames().empty());

    status = kWifi;
    pass();
    ASSERT_TRUE(collector.waitForFrames(1));
    EXPECT_EQ(playIdsOf(collector), std::vector<std::string>{"P1"});
    EXPECT_TRUE(filesIn(playFolder(1)).empty());
}

TEST_F(QueueTest, RejectedReportIsRetriedUntilAcceptedOrRejectedThreeTimes) {
    for (bool acceptLater : {false, true}) {
        SCOPED_TRACE(acceptLater);
        LogCapture log;
        size_t before = collector.frames().size();
        collector.setReply("1");
        proc->putInQueue(playReport("R"));
        settle();
        if (acceptLater) collector.setReply("0");
        for (int i = 0; i < 5 && proc->retryCount() > 0; ++i) pass();
        EXPECT_EQ(proc->retryCount(), 0u);
        // The pass that putInQueue starts may retry once before the reply changes.
        size_t attempts = collector.frames().size() - before;
        if (acceptLater) {
            EXPECT_TRUE(attempts == 2 || attempts == 3) << attempts;
        } else {
            EXPECT_EQ(attempts, 3u);
        }
        EXPECT_EQ(log.count("procRcvErr:delete msg"), acceptLater ? 0u : 1u);
        EXPECT_EQ(log.count("[MsgProc2] -[MsgProc procRcvErr]:send fail msg success"), acceptLater ? 1u : 0u);
    }
}

TEST_F(QueueTest, CachedReportThatIsRejectedKeepsItsFileUntilAccepted) {
    status = kMobile;
    proc->putInQueue(playReport("C1"));
    settle();
    ASSERT_EQ(filesIn(playFolder(1)).size(), 1u);

    status = kWifi;
    collector.setReply("1");
    pass();
    EXPECT_EQ(collector.frames().size(), 1u);  // sent once, not again by the cache pass
    EXPECT_EQ(proc->retryCount(), 1u);
    EXPECT_EQ(filesIn(playFolder(1)).size(), 1u);

    collector.setReply("0");
    pass();
    EXPECT_EQ(proc->retryCount(), 0u);
    EXPECT_TRUE(filesIn(playFolder(1)).empty());
    EXPECT_EQ(playIdsOf(collector), (std::vector<std::string>{"C1", "C1"}));
}

TEST_F(QueueTest, FailedCacheWriteKeepsReportInMemoryUntilItCanBeWritten) {
    LogCapture log;
    fs::path blocked = cacheRoot() / "not-a-folder";
    testsupport::writeFile(blocked, "");
    auto settings = TrackerSettings::current();
    settings.cacheRoot = blocked.string();
    TrackerSettings::set(settings);

    status = kNoNetwork;
    proc->putInQueue(playReport("M1"));
    settle();
    EXPECT_EQ(proc->retryCount(), 1u);
    EXPECT_EQ(log.count("saveMsg: cache write failed, message kept in memory"), 1u);

    // The cache can be written again; on mobile the report waits there.
    settings.cacheRoot = cacheRoot().string();
    TrackerSettings::set(settings);
    status = kMobile;
    pass();
    EXPECT_EQ(proc->retryCount(), 0u);
    EXPECT_EQ(filesIn(playFolder(1)).size(), 1u);

    status = kWifi;
    pass();
    ASSERT_TRUE(collector.waitForFrames(1));
    EXPECT_EQ(playIdsOf(collector), std::vector<std::string>{"M1"});
}

TEST_F(QueueTest, UnreadableCacheFilesAreMovedAsideAndTheRestIsSent) {
    std::string good = playReport("G1")->saveToLocal() ? "" : "save failed";
    ASSERT_EQ(good, "");
    msg::PlayRequest cut;
    cut.set_current_time(1);
    cut.set_play_id(std::string(40, 'x'));
    std::string truncated = cut.SerializeAsString().substr(0, 20);
    msg::WidgetRequest noWidgetId;
    noWidgetId.set_current_time(1);
    fs::path widgets = cacheRoot() / "Unsent/WidgetRequest/1/2";
    fs::create_directories(widgets);
    testsupport::writeFile(playFolder(1) / "1", truncated);
    testsupport::writeFile(playFolder(1) / "2", "\xff\xff\xff garbage");
    testsupport::writeFile(widgets / "3", noWidgetId.SerializePartialAsString());

    pass();
    ASSERT_TRUE(collector.waitForFrames(1));
    EXPECT_EQ(playIdsOf(collector), std::vector<std::string>{"G1"});
    EXPECT_TRUE(filesIn(playFolder(1)).empty());
    EXPECT_TRUE(filesIn(widgets).empty());
    EXPECT_EQ(filesIn(cacheRoot() / "Unsent/Unreadable"),
              (std::vector<std::string>{"VideoPlayRequest-1-2-1", "VideoPlayRequest-1-2-2", "WidgetRequest-1-2-3"}));
}

// Every name in a folder, hidden ones and non-files too, sorted.
std::vector<std::string> entriesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Entries that no read can ever get bytes from stay out of the way of the
// pass (a FIFO would block it) and of every later pass.
TEST_F(QueueTest, CacheEntriesThatCannotBeReadAreMovedAsideAndTheRestIsSent) {
    LogCapture log;
    ASSERT_TRUE(playReport("G2")->saveToLocal());
    const fs::path folder = playFolder(1);
    fs::create_symlink("loop", folder / "loop");
    fs::create_symlink(folder / "missing", folder / "dangling");
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    fs::create_directory(folder / "folder");
    std::vector<std::string> expected{"VideoPlayRequest-1-2-dangling", "VideoPlayRequest-1-2-fifo",
                                      "VideoPlayRequest-1-2-folder", "VideoPlayRequest-1-2-loop"};
    if (geteuid() != 0) {
        testsupport::writeFile(folder / "locked", "never read");
        fs::permissions(folder / "locked", fs::perms::none);
        expected.push_back("VideoPlayRequest-1-2-locked");
        std::sort(expected.begin(), expected.end());
    }

    pass();
    ASSERT_TRUE(collector.waitForFrames(1));
    EXPECT_EQ(playIdsOf(collector), std::vector<std::string>{"G2"});
    EXPECT_TRUE(entriesIn(folder).empty());
    EXPECT_EQ(entriesIn(cacheRoot() / "Unsent/Unreadable"), expected);
    const auto lines = log.lines();
    EXPECT_EQ(size_t(std::count_if(lines.begin(), lines.end(),
                                   [](const std::string& line) { return line.find("unreadable cache file") == 0; })),
              expected.size());
}

// A kill between the write of a partial file and its link to the final
// name leaves the partial file; the next start removes it, unless its
// writer is still running.
TEST_F(QueueTest, PartialFilesOfAKilledWriteAreRemovedAtTheNextStart) {
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const fs::path folder = playFolder(1);
    const fs::path widgets = cacheRoot() / "Unsent/WidgetRequest/0/2";
    fs::create_directories(folder);
    fs::create_directories(widgets);
    auto partial = [](pid_t writer, int counter) {
        return ".1700000000000-" + std::to_string(writer) + "-" + std::to_string(counter) + ".part";
    };
    testsupport::writeFile(folder / partial(gone, 0), "cut short");
    testsupport::writeFile(widgets / partial(gone, 7), "cut short");
    testsupport::writeFile(folder / partial(getppid(), 1), "still being written");
    testsupport::writeFile(folder / ".other-file", "not ours");

    proc.reset();
    proc = std::make_unique<MsgProc>([this] { return status.load(); });
    settle();
    EXPECT_EQ(entriesIn(folder), (std::vector<std::string>{partial(getppid(), 1), ".other-file"}));
    EXPECT_TRUE(entriesIn(widgets).empty());
}

TEST_F(QueueTest, FullQueueDropsTheOldestWifiOnlyReportFirst) {
    LogCapture log;
    auto settings = TrackerSettings::current();
    settings.maxQueuedMessages = 3;
    TrackerSettings::set(settings);
    collector.setReply("silent");
    proc->putInQueue(playReport("A", 0));
    ASSERT_TRUE(collector.waitForFrames(1));  // A is on the wire, waiting for its reply
    for (auto [id, priority] : {std::pair{"B", 1}, {"C", 0}, {"D", 1}, {"E", 0}})
        proc->putInQueue(playReport(id, priority));
    collector.setReply("0");
    settle();
    pass();
    EXPECT_EQ(log.count("putInQueue: queue full, dropped the oldest priority-1 message"), 1u);
    auto ids = playIdsOf(collector);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), (std::set<std::string>{"A", "C", "D", "E"}));
}

TEST(OfflineCacheTest, SavesWithinOneMillisecondKeepEveryFile) {
    testsupport::TempDir folder;
    std::set<std::string> paths;
    for (int i = 0; i < 200; ++i) {
        std::string path = OfflineCache::writeNewFile(folder.path().string(), "report " + std::to_string(i));
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(testsupport::readFile(path), "report " + std::to_string(i));
        paths.insert(path);
    }
    EXPECT_EQ(paths.size(), 200u);
    EXPECT_EQ(filesIn(folder.path()).size(), 200u);
}

// Run only as the child of the next test: queues one report on mobile data,
// says so once its cache file exists, and waits to be killed.
TEST(QueueChild, SavesAndWaits) {
    const char* root = std::getenv("VELTRA_QUEUE_CHILD_ROOT");
    if (!root) GTEST_SKIP() << "started by QueueTest.ReportSavedBeforeAKillIsSentByTheNextStart";
    TrackerSettings settings;
    settings.cacheRoot = root;
    settings.queuePauseMs = 60000;  // still pausing after the save when killed
    TrackerSettings::set(settings);
    MsgProc proc([] { return kMobile; });
    proc.putInQueue(playReport("K1"));
    waitFor([&] { return !filesIn(fs::path(root) / "Unsent/VideoPlayRequest/1/2").empty(); });
    pause();
}

TEST_F(QueueTest, ReportSavedBeforeAKillIsSentByTheNextStart) {
    pid_t child = fork();
    if (child == 0) {
        setenv("VELTRA_QUEUE_CHILD_ROOT", cacheRoot().c_str(), 1);
        execl("/proc/self/exe", "tracker_tests", "--gtest_filter=QueueChild.SavesAndWaits",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    bool saved = waitFor([&] { return !filesIn(playFolder(1)).empty(); }, milliseconds(15000));
    kill(child, SIGKILL);
    int childStatus = 0;
    waitpid(child, &childStatus, 0);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(WIFSIGNALED(childStatus));

    // A new start on Wi-Fi: the first pass sends what the killed run saved.
    pass();
    ASSERT_TRUE(collector.waitForFrames(1));
    EXPECT_EQ(playIdsOf(collector), std::vector<std::string>{"K1"});
    EXPECT_TRUE(filesIn(playFolder(1)).empty());
}

TEST_F(QueueTest, ReportsFromSeveralThreadsEachArriveOnce) {
    std::vector<std::thread> threads;
    std::set<std::string> expected;
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 5; ++i) expected.insert("T" + std::to_string(t) + "-" + std::to_string(i));
        threads.emplace_back([this, t] {
            for (int i = 0; i < 5; ++i) proc->putInQueue(playReport("T" + std::to_string(t) + "-" + std::to_string(i)));
        });
    }
    for (auto& thread : threads) thread.join();
    settle();
    ASSERT_TRUE(collector.waitForFrames(expected.size()));
    auto ids = playIdsOf(collector);
    EXPECT_EQ(ids.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), expected);
}
