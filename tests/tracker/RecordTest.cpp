#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "tests/support/TestSupport.h"
#include "veltra_tracker_ios/src/records/EnvironmentSetup.h"
#include "veltra_tracker_ios/src/records/ProcessIdentity.h"
#include "veltra_tracker_ios/src/records/RecordRules.h"
#include "veltra_tracker_ios/src/records/Version.h"

using namespace veltra;

TEST(RecordVersion, TextAndRequiredFields) {
    struct Case {
        int32_t major, minor, patch;
        const char* build;
        const char* text;
        const char* expected;
        bool required;
    } const cases[] = {
        {1, 2, 3, "", "", "123", true},
        {1, 2, 3, "b7", "", "123b7", true},
        {-1, -1, -1, "", "4.0 beta", "4.0 beta", true},
        {-1, 2, 3, "b7", "", "b7", false},
        {1, -1, 3, "", "", "1-13", false},  // only major decides whether numbers show
        {0, 0, 0, "", "", "000", true},
        {-1, -1, -1, "", "", "", false},
    };
    for (const Case& c : cases) {
        Version v;
        v.setNumbers(c.major, c.minor, c.patch, c.build);
        v.version = c.text;
        EXPECT_EQ(v.toString(), c.expected);
        EXPECT_EQ(v.hasRequiredFields(), c.required) << c.expected;
    }
    Version v;
    v.setNumbers(1, 2, 3, "b");
    v.setText("5.1");
    EXPECT_EQ(v.toString(), "5.1");
    EXPECT_EQ(v.major, -1);
    EXPECT_EQ(v.build, "");
}

TEST(RecordRules, IdsAndFreeNames) {
    std::string first = newRecordId(), second = newRecordId();
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9A-F]{32}"))) << first;
    EXPECT_NE(first, second);
    EXPECT_EQ(freePropKey("url"), "ERR:url");
    EXPECT_EQ(freePropKey("searchEgine"), "searchEgine");
    EXPECT_EQ(freeAppName("Korvanta"), "ERR:Korvanta");
    EXPECT_EQ(freeAppName("Desktop"), "ERR:Desktop");
    EXPECT_EQ(freeAppName("MyPlayer"), "MyPlayer");
}

namespace {

// A device whose boot time and keychain the test sets.
class EnvironmentFixture : public ::testing::Test {
protected:
    Environment start(std::optional<int64_t> bootMs) {
        EnvironmentSources sources{[bootMs] { return bootMs; }, &keychain, &defaults};
        Environment env;
        initEnvironment(env, sources);
        return env;
    }

    testsupport::TempDir dir;
    security::Keychain keychain{dir / "keychain.plist"};
    foundation::UserDefaults defaults{"tracker", dir.path()};
};

}  // namespace

TEST_F(EnvironmentFixture, DeviceIdIsKeptAndHasNoDashes) {
    std::string id = deviceId(keychain);
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{32}"))) << id;
    EXPECT_EQ(deviceId(keychain), id);
    security::Keychain reopened(dir / "keychain.plist");
    EXPECT_EQ(deviceId(reopened), id);
}

TEST_F(EnvironmentFixture, StartIdIsDeviceIdAndBootTime) {
    Environment env = start(1765700000000);
    EXPECT_TRUE(std::regex_match(env.bootup.startId, std::regex("[0-9A-F]{32}_[0-9]{13}"))) << env.bootup.startId;
    EXPECT_EQ(env.bootup.startId, deviceId(keychain) + "_1765700000000");
    EXPECT_EQ(processStartId(), env.bootup.startId);
    EXPECT_EQ(processDeviceModel(), env.hardware.model);
    EXPECT_FALSE(env.hardware.model.empty());
    EXPECT_EQ(env.os.typeText(), "iOS");
    EXPECT_FALSE(env.os.systemVersion.toString().empty());
    ASSERT_EQ(env.phone.simCards.size(), 1u);
    EXPECT_EQ(env.phone.simCards[0].imei, deviceId(keychain));
}

// Boot times within 3000 ms of the stored one are the same boot, which keeps
// the stored time and makes no environment report.
TEST_F(EnvironmentFixture, BootTimeDecidesNewBoot) {
    const int64_t firstBoot = 1765700000000;
    Environment first = start(firstBoot);
    EXPECT_TRUE(first.newBoot);
    EXPECT_EQ(defaults.integerForKey("bootuptime"), firstBoot);

    struct Case {
        std::optional<int64_t> boot;
        bool newBoot;
        int64_t startTime;
    } const cases[] = {
        {firstBoot, false, firstBoot},
        {firstBoot + 3000, false, firstBoot},
        {firstBoot - 60000, false, firstBoot},  // clock set back
        {std::nullopt, false, firstBoot},       // no boot time from the system
        {firstBoot + 3001, true, firstBoot + 3001},
    };
    for (const Case& c : cases) {
        Environment env = start(c.boot);
        EXPECT_EQ(env.newBoot, c.newBoot) << c.startTime;
        EXPECT_EQ(env.bootup.bootTime, c.startTime);
        EXPECT_EQ(env.bootup.startId, deviceId(keychain) + "_" + std::to_string(c.startTime));
    }
    EXPECT_EQ(defaults.integerForKey("bootuptime"), firstBoot + 3001);
}

TEST(RecordEnvironment, KernelBootTimeIsInThePast) {
    std::optional<int64_t> boot = kernelBootTimeMs();
    ASSERT_TRUE(boot);
    EXPECT_GT(*boot, int64_t(1000000000000));
    EXPECT_LT(*boot, int64_t(time(nullptr)) * 1000);
    EXPECT_EQ(*boot % 1000, 0);
}

TEST(RecordEnvironment, NetworkTypeText) {
    Network network;
    for (auto [type, text] : {std::pair{1, "WIFI"}, {0, "MOBILE"}, {-1, "UNKNOWN"}, {2, "UNKNOWN"}}) {
        network.type = type;
        EXPECT_EQ(network.typeText(), text);
    }
}

// A keychain that cannot keep the id hands out a new one every time; one
// start-up still uses a single id for its start id, SIM card and queries.
TEST_F(EnvironmentFixture, OneDeviceIdPerStartWhenTheKeychainCannotKeepIt) {
    testsupport::writeFile(dir / "blocked", "a file where the keychain's folder should be");
    security::Keychain unwritable(dir / "blocked" / "keychain.plist");
    ASSERT_NE(deviceId(unwritable), deviceId(unwritable));

    Environment env;
    std::string used =
        initEnvironment(env, {[] { return std::optional<int64_t>(1765700000000); }, &unwritable, &defaults});
    EXPECT_EQ(used.size(), 32u);
    EXPECT_EQ(env.bootup.startId, used + "_1765700000000");
    EXPECT_EQ(env.phone.simCards.at(0).imei, used);
}
