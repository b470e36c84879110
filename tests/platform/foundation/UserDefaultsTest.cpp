#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestSupport.h"

using foundation::Bundle;
using foundation::PropertyList;
using foundation::Sandbox;
using foundation::UserDefaults;

TEST(UserDefaults, ValuesSurviveARestart) {
    testsupport::TempDir dir;
    {
        UserDefaults defaults("com.korvanta.ipad", dir.path());
        defaults.setString("1", "kIsReleaseKey");
        defaults.setBool(true, "launchedApp");
        defaults.setInteger(2, "QMMediaPlayer_timeshift_used_times");
        defaults.setDouble(44.5, "Setting_Text_Cell_Height_Key");
        defaults.setObject(PropertyList::Dictionary{{"playURL", "http://127.0.0.1/x"}}, "storageURLDictionary");
        defaults.setString("gone", "temporary");
        defaults.removeObjectForKey("temporary");
    }
    UserDefaults restarted("com.korvanta.ipad", dir.path());
    EXPECT_EQ(restarted.stringForKey("kIsReleaseKey"), "1");
    EXPECT_TRUE(restarted.boolForKey("launchedApp"));
    EXPECT_EQ(restarted.integerForKey("QMMediaPlayer_timeshift_used_times"), 2);
    EXPECT_DOUBLE_EQ(restarted.doubleForKey("Setting_Text_Cell_Height_Key"), 44.5);
    EXPECT_EQ(restarted.objectForKey("storageURLDictionary")->find("playURL")->asString(), "http://127.0.0.1/x");
    EXPECT_FALSE(restarted.objectForKey("temporary"));
    // The file is an ordinary property list that other tools can read.
    EXPECT_EQ(testsupport::runCommand("python3 -c 'import plistlib,sys; d=plistlib.load(open(\"" +
                                      restarted.filePath().string() +
                                      "\",\"rb\")); sys.exit(0 if d[\"launchedApp\"] is True else 1)'"),
              0);
}

// Each write replaces the file (a new inode); the same value again leaves
// it alone, and a restart still reads every value.
TEST(UserDefaults, SettingAValueItAlreadyHoldsLeavesTheFileAlone) {
    testsupport::TempDir dir;
    UserDefaults defaults("com.korvanta.ipad", dir.path());
    auto inode = [&] {
        struct stat file {};
        return ::stat(defaults.filePath().c_str(), &file) == 0 ? file.st_ino : ino_t(0);
    };
    defaults.setString("1", "kIsReleaseKey");
    defaults.setObject(PropertyList::Dictionary{{"a", "b"}}, "nested");
    const ino_t written = inode();
    ASSERT_NE(written, ino_t(0));
    defaults.setString("1", "kIsReleaseKey");
    defaults.setObject(PropertyList::Dictionary{{"a", "b"}}, "nested");
    EXPECT_EQ(inode(), written);
    defaults.setString("0", "kIsReleaseKey");
    EXPECT_NE(inode(), written);
    UserDefaults restarted("com.korvanta.ipad", dir.path());
    EXPECT_EQ(restarted.stringForKey("kIsReleaseKey"), "0");
    EXPECT_EQ(restarted.objectForKey("nested")->find("a")->asString(), "b");
}

TEST(UserDefaults, LenientGettersAndRefusedValues) {
    testsupport::TempDir dir;
    UserDefaults defaults("suite", dir.path());
    defaults.setString("3600", "SERVER_TIME_DIFF");
    EXPECT_EQ(defaults.integerForKey("SERVER_TIME_DIFF"), 3600);
    defaults.setInteger(5, "number");
    EXPECT_EQ(defaults.stringForKey("number"), "5");
    EXPECT_FALSE(defaults.optionalStringForKey("absent"));
    EXPECT_FALSE(defaults.boolForKey("absent"));

    EXPECT_FALSE(defaults.setObject(PropertyList::Array{PropertyList()}, "rows"));
    EXPECT_FALSE(defaults.objectForKey("rows"));
    UserDefaults reread("suite", dir.path());
    EXPECT_EQ(reread.integerForKey("number"), 5);
}

TEST(UserDefaults, StandardAndAppGroupDomainsAreSeparateFilesUnderPreferences) {
    EXPECT_EQ(UserDefaults::appGroupSuiteName(), "group." + Bundle::main().bundleIdentifier());
    UserDefaults::standard().setString("standard", "where");
    UserDefaults::appGroup().setString("group", "where");
    auto preferences = Sandbox::preferencesDirectory();
    EXPECT_EQ(UserDefaults::standard().filePath(), preferences / "com.korvanta.ipad.plist");
    EXPECT_EQ(UserDefaults::appGroup().filePath(), preferences / "group.com.korvanta.ipad.plist");
    EXPECT_EQ(UserDefaults(UserDefaults::appGroupSuiteName()).stringForKey("where"), "group");
    EXPECT_EQ(UserDefaults("com.korvanta.ipad").stringForKey("where"), "standard");
    // A suite name never escapes the preferences folder.
    EXPECT_EQ(UserDefaults("../../evil").filePath().parent_path(), preferences);
}

TEST(Sandbox, DirectoriesLiveUnderTheDataRoot) {
    auto home = Sandbox::homeDirectory();
    EXPECT_EQ(home, std::filesystem::path(std::getenv("WN_HOME")));
    EXPECT_EQ(Sandbox::documentsDirectory(), home / "Documents");
    EXPECT_EQ(Sandbox::cachesDirectory(), home / "Library" / "Caches");
    EXPECT_EQ(Sandbox::temporaryDirectory(), home / "tmp");
    EXPECT_TRUE(std::filesystem::is_directory(Sandbox::cachesDirectory()));
}

TEST(Bundle, InfoAndResourcesComeFromTheResourcesFolder) {
    Bundle& bundle = Bundle::main();
    EXPECT_EQ(bundle.name(), "Korvanta");
    EXPECT_EQ(bundle.bundleIdentifier(), "com.korvanta.ipad");
    EXPECT_EQ(bundle.shortVersion(), "1.0.0");
    EXPECT_EQ(bundle.buildVersion(), "1");
    EXPECT_TRUE(bundle.pathForResource("Info", "plist"));
    EXPECT_FALSE(bundle.pathForResource("missing", "json"));
    EXPECT_FALSE(bundle.pathForResource("../CMakeLists", "txt"));

    testsupport::TempDir other;
    testsupport::writeFile(other / "Info.plist",
                           "<plist><dict><key>CFBundleVersion</key><integer>7</integer></dict></plist>");
    Bundle custom(other.path());
    EXPECT_EQ(custom.buildVersion(), "7");
    EXPECT_EQ(custom.name(), "");
}
