// The download list wrapper against the engine daemon: its actions change
// the list its listener reads back.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/platform/RvnDownloads.h"
#include "tests/engine/entrance/RvndProcess.h"
#include "tests/support/TestSupport.h"

namespace {

// Polls the wrapper's list until it holds (at most 15 s, the listener reads
// every 2 s).
bool WaitForList(const RvnDownloads& downloads, const std::function<bool(const std::vector<RvnDownloadItem>&)>& holds) {
    for (int i = 0; i < 150; ++i) {
        if (holds(downloads.items())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(RvnDownloadsDaemonTest, ActionsChangeTheListTheListenerReads) {
    testsupport::TempDir dir;
    entrancetest::Daemon daemon(
        "port=0&log_type=0&data_dir=" + (dir / "data").string() + "&download_dir=" + (dir / "dl").string(),
        dir / "out.txt", (dir / "none").string());
    const int port = daemon.WaitForPort();
    ASSERT_GT(port, 0) << daemon.Output();
    RvnDownloads downloads([port] { return port; }, "tag&1", "");
    downloads.startListener();

    // Nothing listens on port 9: the task stays started, retrying.
    const std::string target = (dir / "dl" / "match a.mp4").string();
    ASSERT_TRUE(downloads.add("http://127.0.0.1:9/match.mp4?a=1&b=2", target, "比赛 A", ""));
    ASSERT_TRUE(WaitForList(downloads, [](const auto& items) { return items.size() == 1; }));
    const RvnDownloadItem added = downloads.items().front();
    EXPECT_EQ(added.filepath_, target);
    EXPECT_EQ(added.url_, "http://127.0.0.1:9/match.mp4?a=1&b=2");
    EXPECT_EQ(added.apptag_, "tag&1");
    EXPECT_EQ(added.taskid_.size(), 32u);

    ASSERT_TRUE(downloads.pause(added));
    EXPECT_TRUE(WaitForList(downloads, [](const auto& items) { return items.size() == 1 && items[0].state_ == 5; }));
    ASSERT_TRUE(downloads.resume(added));
    EXPECT_TRUE(WaitForList(downloads, [](const auto& items) { return items.size() == 1 && items[0].state_ != 5; }));
    ASSERT_TRUE(downloads.remove(added));
    EXPECT_TRUE(WaitForList(downloads, [](const auto& items) { return items.empty(); }));
    downloads.stopListener();
}

}  // namespace
