#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/DemoServiceProcess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using nlohmann::json;

// The fixture accounts of the demo service (testdata/demo-service/user/users.json).
const char* const kPassword = "demo-pass-u1";
const std::vector<std::string> kTokens = {"oss-token-u1-7f3a9c", "tv-token-u1-2b9c41", "sso-token-u1-5d21e8"};

// wnapp runs against the demo service, all with one data folder.
class WnappAccountTest : public testing::Test {
protected:
    // Runs wnapp to its end; its output.
    std::string run(std::vector<std::string> arguments, int expectedStatus = 0) {
        auto child = start(arguments, "run" + std::to_string(++runs_) + ".txt");
        int status = child->waitForExit(60);
        std::string output = testsupport::readFile(dir.path() / ("run" + std::to_string(runs_) + ".txt"));
        EXPECT_EQ(status, expectedStatus) << output;
        return output;
    }
    std::unique_ptr<testsupport::ChildProcess> start(std::vector<std::string> arguments, const std::string& output) {
        std::vector<std::string> argv{WN_WNAPP_BINARY, "--base", service.baseUrl()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        testsupport::ChildProcess::Options options;
        options.stdoutFile = dir.path() / output;
        options.stderrFile = dir.path() / output;
        options.environment = {"WN_HOME=" + home().string()};
        return std::make_unique<testsupport::ChildProcess>(argv, options);
    }
    std::filesystem::path home() const { return dir.path() / "home"; }
    std::filesystem::path store() const { return home() / "Library" / "Application Support" / "Database.sqlite"; }
    std::string query(const std::string& sql) const {
        std::string out;
        EXPECT_EQ(testsupport::runCommand("sqlite3 '" + store().string() + "' \"" + sql + "\"", &out), 0);
        return out;
    }
    // The user default as Python's plistlib reads the defaults file.
    std::string userDefault(const std::string& key) const {
        std::string out;
        auto file = home() / "Library" / "Preferences" / "com.korvanta.ipad.plist";
        EXPECT_EQ(
            testsupport::runCommand("python3 -c 'import plistlib,sys; print(plistlib.load(open(sys.argv[1],\"rb\"))"
                                    ".get(sys.argv[2], \"<none>\"))' '" +
                                        file.string() + "' '" + key + "'",
                                    &out),
            0);
        return out;
    }
    // [path, {query}, {form}] of the service's logged requests to the path, read by parse_qs.
    std::vector<json> logged(const std::string& path) const {
        std::string out;
        auto script = testsupport::sourceDir() / "tests/app/Live/logged_queries.py";
        EXPECT_EQ(
            testsupport::runCommand("python3 '" + script.string() + "' '" + service.requestLog().string() + "'", &out),
            0);
        std::vector<json> found;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (auto request = json::parse(line); request[0] == path) found.push_back(request);
        return found;
    }
    // Every file of the data folder that holds the text.
    std::vector<std::string> filesHolding(const std::string& text) const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home()))
            if (entry.is_regular_file() && testsupport::readFile(entry.path()).find(text) != std::string::npos)
                files.push_back(entry.path().string());
        return files;
    }

    appstest::DemoServiceProcess service;
    testsupport::TempDir dir;

private:
    int runs_ = 0;
};

// The sign-in goes out as the form the user host expects, stores the reply's
// user as the current one, and the next start finds it again.
TEST_F(WnappAccountTest, SignInStoresTheCurrentUserForTheNextStart) {
    ASSERT_TRUE(service.started());
    std::string first = run({"--sign-in", std::string("13800000001:") + kPassword, "--dump-after", "0"});
    EXPECT_NE(first.find("account: 登录成功"), std::string::npos) << first;

    auto logins = logged("/user/v1/users/login/phone");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0][1], (json{{"caller", "1014"}}));
    EXPECT_EQ(logins[0][2], (json{{"loginname", "13800000001"}, {"password", "***"}}));
    EXPECT_EQ(query("SELECT userId, nickName, mobile, loginState, thirdLogin FROM UserInfo"), "u1|N|138|1|0\n");
    EXPECT_EQ(userDefault("current.user.key"), "u1\n");

    std::string second = run({"--dump-after", "0"});
    EXPECT_NE(second.find("current user: u1 (N, signed in, isIdentify=1)"), std::string::npos) << second;
    for (const std::string& output : {first, second}) {
        EXPECT_EQ(output.find(kPassword), std::string::npos);
        for (const auto& token : kTokens) EXPECT_EQ(output.find(token), std::string::npos) << token;
    }
    EXPECT_TRUE(filesHolding(kPassword).empty());
}

TEST_F(WnappAccountTest, AWrongPasswordSignsNobodyIn) {
    ASSERT_TRUE(service.started());
    std::string output = run({"--sign-in", "13800000001:wrong", "--dump-after", "0"}, 1);
    EXPECT_NE(output.find("account: sign-in failed (用户名或密码错误)"), std::string::npos) << output;
    EXPECT_EQ(output.find("登录成功"), std::string::npos);
    EXPECT_EQ(query("SELECT COUNT(*) FROM UserInfo"), "0\n");
    EXPECT_EQ(userDefault("current.user.key"), "<none>\n");
}

// The user who still has to bind a phone sees the account host's page in
// the in-app web page; its load carries the user's token, going back asks
// the user host about the phone.
TEST_F(WnappAccountTest, TheBindPhonePageShowsAndBackRefreshesThePhoneState) {
    ASSERT_TRUE(service.started());
    auto png = dir.path() / "bind.png";
    std::string output =
        run({"--sign-in", "13800000002:demo-pass-u2", "--bind-phone", png.string(), "--dump-after", "0"});
    EXPECT_NE(output.find("account: bind-phone page shown: 绑定手机号"), std::string::npos) << output;
    EXPECT_NE(output.find("controller=WNLoginWebViewController"), std::string::npos) << output;
    EXPECT_NE(output.find("screenshot: 0 crossed boxes"), std::string::npos) << output;
    EXPECT_NE(output.find("account: bind-phone page closed; current user: u2"), std::string::npos) << output;
    // PIL reads the picture back: the page's bar, the page's accent heading
    // below it and dark text on the page, so no blank or crossed-out page.
    testsupport::writeFile(dir.path() / "check.py", R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
page = [im.getpixel((x, y)) for x in range(0, 600) for y in range(70, 320)]
accent = sum(1 for r, g, b in page if r < 60 and abs(g - 0xcf) < 40 and abs(b - 0xd1) < 40)
text = sum(1 for r, g, b in page if r < 90 and g < 90 and b < 90)
print(im.size[0], im.size[1], '#%02x%02x%02x' % im.getpixel((900, 10)), accent > 100, text > 100)
)");
    std::string report;
    ASSERT_EQ(testsupport::runCommand(
                  "/usr/bin/python3 '" + (dir.path() / "check.py").string() + "' '" + png.string() + "'", &report),
              0);
    EXPECT_EQ(report, "1024 768 #222e36 True True\n");

    std::ifstream log(service.requestLog());
    int pages = 0;
    for (std::string line; std::getline(log, line);) {
        json request = json::parse(line);
        if (request["path"] != "/user/setUserStatus") continue;
        ++pages;
        EXPECT_EQ(request["headers"].value("SSOTK", request["headers"].value("ssotk", "")), "sso-token-u2-c3b7f0");
    }
    EXPECT_EQ(pages, 1);
    auto refreshes = logged("/user/v1/users/u2");
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0][1], (json{{"caller", "1014"}}));
}

// Signing out does not wait for a clean end: once wnapp says the tokens are
// erased, a killed process leaves none of them in the data folder (store,
// its journal, user defaults, logs).
TEST_F(WnappAccountTest, AfterSignOutNoTokenIsLeftInTheDataFolder) {
    ASSERT_TRUE(service.started());
    run({"--sign-in", std::string("13800000001:") + kPassword, "--dump-after", "0"});
    ASSERT_FALSE(filesHolding(kTokens[0]).empty()) << "the tokens must be stored first";

    auto app = start({"--sign-out"}, "signout.txt");
    ASSERT_TRUE(app->started());
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string output;
    while (output.find("account: signed out") == std::string::npos && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        output = testsupport::readFile(dir.path() / "signout.txt");
    }
    app->signal(SIGKILL);
    app->waitForExit(10);
    ASSERT_NE(output.find("account: signed out, tokens erased from the store"), std::string::npos) << output;

    for (const auto& token : kTokens) EXPECT_EQ(filesHolding(token), std::vector<std::string>{}) << token;
    EXPECT_EQ(filesHolding(kPassword), std::vector<std::string>{});
    EXPECT_EQ(query("SELECT userId, loginState, ossToken IS NULL, tvToken IS NULL, thirdToken IS NULL FROM UserInfo"),
              "u1|0|1|1|1\n");
    EXPECT_EQ(userDefault("current.user.key"), "<none>\n");
}

}  // namespace
