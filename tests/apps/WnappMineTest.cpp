#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/apps/DemoServiceProcess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FreePort.h"
#include "tests/support/TestSupport.h"

namespace {

// Room left on the full disk: enough for the store to open and be read, far
// too little for the first answers the application stores, so every later
// save (each carries the refused ones with it) fails as well.
constexpr int kFreeKb = 128;

// `wnapp --mine` against the demo service, on a normal disk or on a full one.
class WnappMineTest : public testing::Test {
protected:
    struct Run {
        int status = -1;
        std::string output;
    };

    // Runs argv (wnapp's arguments after the program) to its end.
    Run run(const std::vector<std::string>& prefix, const std::vector<std::string>& arguments,
            const std::string& name) {
        std::vector<std::string> argv = prefix;
        argv.push_back(WN_WNAPP_BINARY);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        testsupport::ChildProcess::Options options;
        options.stdoutFile = dir / (name + ".txt");
        options.stderrFile = options.stdoutFile;
        options.environment = {"WN_HOME=" + (dir / name).string()};
        testsupport::ChildProcess child(argv, options);
        Run result;
        result.status = child.waitForExit(180);
        result.output = testsupport::readFile(options.stdoutFile);
        return result;
    }
    std::vector<std::string> mineArguments() const {
        std::filesystem::create_directories(dir / "pictures");
        return {"--base",          service.baseUrl(),           "--mine",       "13800000002:demo-pass-u2",
                "--mine-pictures", (dir / "pictures").string(), "--dump-after", "60"};
    }
    // A store as a first start without any service leaves it.
    std::filesystem::path freshStore() {
        Run seed = run(
            {}, {"--base", "http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()), "--dump-after", "0"},
            "seed");
        EXPECT_EQ(seed.status, 0) << seed.output;
        return dir / "seed" / "Library" / "Application Support" / "Database.sqlite";
    }
    std::string query(const std::filesystem::path& store, const std::string& sql) const {
        std::string out;
        EXPECT_EQ(testsupport::runCommand("sqlite3 '" + store.string() + "' \"" + sql + "\"", &out), 0);
        return out;
    }

    appstest::DemoServiceProcess service;
    testsupport::TempDir dir;
};

// The Mine tab as the walk dumps it once the user has signed in.
std::string mineTab(const std::string& output) {
    size_t start = output.find("mine: Mine tab:\n");
    std::string dump = output.substr(start == std::string::npos ? output.size() : start);
    return dump.substr(0, dump.find("\nmine: ", 1));
}

// The counts beside "我的预约" and "我的收藏" in the Mine tab.
std::string headerCounts(const std::string& output) {
    std::string dump = mineTab(output);
    std::string counts;
    for (const char* row : {"我的预约", "我的收藏"}) {
        std::smatch found;
        std::regex count(std::string("text=\"") + row + "\"[^\n]*\n[^\n]*text=\"(\\( [0-9]+ \\))\"");
        counts += std::regex_search(dump, found, count) ? found[1].str() : "?";
    }
    return counts;
}

// What the walk queued: its "mine: reserving …" and "mine: collecting …" lines.
std::vector<std::string> walkSaves(const std::string& output, const std::string& kind) {
    std::vector<std::string> saves;
    std::regex line("^mine: (" + kind + " [^\n]*)$", std::regex::multiline);
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
        saves.push_back((*it)[1].str());
    return saves;
}

}  // namespace

// On a normal disk the header counts what the walk reserved and collected
// and the walk ends with 0. On a full disk every save fails: the failures
// are logged under their labels, the header counts what the store kept,
// nothing, and the walk ends with 1, naming each save it lost; the store
// opens whole once there is room again.
TEST_F(WnappMineTest, TheHeaderCountsWhatTheStoreKept) {
    ASSERT_TRUE(service.started());
    Run normal = run({}, mineArguments(), "normal");
    EXPECT_EQ(normal.status, 0) << normal.output;
    auto reserved = walkSaves(normal.output, "reserving");
    auto collected = walkSaves(normal.output, "collecting");
    ASSERT_FALSE(reserved.empty() || collected.empty()) << normal.output;
    EXPECT_EQ(headerCounts(normal.output),
              "( " + std::to_string(reserved.size()) + " )( " + std::to_string(collected.size()) + " )")
        << normal.output;
    EXPECT_EQ(normal.output.find("did not keep"), std::string::npos) << normal.output;

    auto store = freshStore();
    std::filesystem::create_directories(dir / "full");
    std::filesystem::create_directories(dir / "kept");
    const std::string script = (testsupport::sourceDir() / "tests/apps/full-home").string();
    Run full = run({script, store.string(), std::to_string(kFreeKb), (dir / "full").string(), (dir / "kept").string()},
                   mineArguments(), "full");
    if (full.status == 77) GTEST_SKIP() << full.output;
    EXPECT_EQ(full.status, 1) << full.output;
    EXPECT_EQ(headerCounts(full.output), "( 0 )( 0 )") << full.output;
    EXPECT_NE(full.output.find("预约失败 error.code:13, "), std::string::npos) << full.output;
    EXPECT_NE(full.output.find("收藏新闻 error.code:13, "), std::string::npos) << full.output;
    EXPECT_NE(full.output.find("保存用户信息 error.code:13, "), std::string::npos) << full.output;
    EXPECT_NE(mineTab(full.output).find("text=\"待绑定\""), std::string::npos)
        << "the sign-in holds for the run: " << full.output;
    auto lost = walkSaves(full.output, "reserving");
    auto lostArticles = walkSaves(full.output, "collecting");
    ASSERT_FALSE(lost.empty() || lostArticles.empty()) << full.output;
    lost.insert(lost.end(), lostArticles.begin(), lostArticles.end());
    for (const auto& save : lost)
        EXPECT_NE(full.output.find("mine: the store did not keep " + save + "\n"), std::string::npos) << save;

    auto kept = dir / "kept" / "Library" / "Application Support" / "Database.sqlite";
    EXPECT_EQ(query(kept, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(query(kept, "SELECT COUNT(*) FROM Match WHERE isSubscribe = 1"), "0\n");
    Run reopened =
        run({}, {"--base", "http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()), "--dump-after", "0"},
            "kept");
    EXPECT_EQ(reopened.status, 0) << reopened.output;
    EXPECT_NE(reopened.output.find("1. store Database.sqlite\n"), std::string::npos) << reopened.output;
}
