#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/foundation/PlistSerialization.h"
#include "tests/support/TestSupport.h"

using foundation::Bytes;
using foundation::Date;
using foundation::PlistSerialization;
using foundation::PropertyList;

namespace {

PropertyList sample() {
    PropertyList::Dictionary nested{{"empty array", PropertyList::Array{}}, {"empty dict", PropertyList::Dictionary{}}};
    return PropertyList::Dictionary{
        {"text", "比赛 <a & b> \"q\"\ttab\r\nline"},
        {"integer", -9007199254740993LL},
        {"real", 0.1},
        {"yes", true},
        {"no", false},
        {"data", Bytes{0, 1, 2, 250, 255}},
        {"date", Date{1462060800}},
        {"list", PropertyList::Array{1, "two", 3.5, nested}},
    };
}

int python(const std::string& script) { return testsupport::runCommand("python3 -c '" + script + "'"); }

}  // namespace

TEST(PropertyList, WrittenFileIsReadBackEqualByPlistlib) {
    testsupport::TempDir dir;
    auto file = dir / "ours.plist";
    ASSERT_TRUE(PlistSerialization::writeFile(sample(), file));
    std::string script =
        "import plistlib, datetime, sys\n"
        "d = plistlib.load(open(\"" +
        file.string() +
        "\", \"rb\"))\n"
        "want = {\"text\": \"比赛 <a & b> \\\"q\\\"\\ttab\\r\\nline\", \"integer\": -9007199254740993,\n"
        "  \"real\": 0.1, \"yes\": True, \"no\": False, \"data\": bytes([0, 1, 2, 250, 255]),\n"
        "  \"date\": datetime.datetime(2016, 5, 1, 0, 0),\n"
        "  \"list\": [1, \"two\", 3.5, {\"empty array\": [], \"empty dict\": {}}]}\n"
        "sys.exit(0 if d == want else print(d) or 1)\n";
    EXPECT_EQ(python(script), 0);
    // And our own reader gives the same value back.
    auto back = PlistSerialization::readFile(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sample());
}

TEST(PropertyList, FileWrittenByPlistlibIsReadByUs) {
    testsupport::TempDir dir;
    auto file = dir / "theirs.plist";
    std::string script =
        "import plistlib, datetime\n"
        "v = {\"name\": \"直播 & <live>\", \"n\": 42, \"neg\": -7, \"x\": 1e+20, \"ok\": True,\n"
        "     \"blob\": bytes(range(40)), \"when\": datetime.datetime(2016, 5, 1, 12, 30, 5),\n"
        "     \"rows\": [{\"id\": \"1\"}, [], {}]}\n"
        "plistlib.dump(v, open(\"" +
        file.string() + "\", \"wb\"))\n";
    ASSERT_EQ(python(script), 0);
    std::string error;
    auto value = PlistSerialization::readFile(file, &error);
    ASSERT_TRUE(value) << error;
    Bytes blob;
    for (int i = 0; i < 40; ++i) blob.push_back(uint8_t(i));
    PropertyList want =
        PropertyList::Dictionary{{"name", "直播 & <live>"},
                                 {"n", 42},
                                 {"neg", -7},
                                 {"x", 1e20},
                                 {"ok", true},
                                 {"blob", blob},
                                 {"when", Date{1462105805}},
                                 {"rows", PropertyList::Array{PropertyList::Dictionary{{"id", "1"}},
                                                              PropertyList::Array{}, PropertyList::Dictionary{}}}};
    EXPECT_EQ(*value, want);
}

TEST(PropertyList, ValuesAPropertyListCannotHoldLeaveTheOldFileInPlace) {
    testsupport::TempDir dir;
    auto file = dir / "cache.plist";
    ASSERT_TRUE(PlistSerialization::writeFile(PropertyList::Array{}, file));
    std::string before = testsupport::readFile(file);
    std::string error;
    for (const PropertyList& bad : {PropertyList(PropertyList::Array{PropertyList::Dictionary{{"x", nullptr}}}),
                                    PropertyList(std::string("bell\x07")), PropertyList(std::string("\xff\xfe"))}) {
        EXPECT_FALSE(PlistSerialization::writeFile(bad, file, &error));
        EXPECT_FALSE(error.empty());
        error.clear();
    }
    EXPECT_EQ(testsupport::readFile(file), before);
    // Only the target remains: no temporary siblings left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(PropertyList, MalformedInputGivesAnErrorNotACrash) {
    const char* cases[] = {
        "",
        "not xml",
        "<plist version=\"1.0\"><dict><key>a</key></dict></plist>",
        "<plist><dict><string>x</string></dict></plist>",
        "<plist><integer>12abc</integer></plist>",
        "<plist><integer>99999999999999999999</integer></plist>",
        "<plist><real>1.5.5</real></plist>",
        "<plist><date>2016-13</date></plist>",
        "<plist><data>@@@@</data></plist>",
        "<plist><unknown/></plist>",
        "<plist></plist>",
        "<html><body/></html>",
        "<plist><array><string>unterminated</array></plist>",
        "<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><plist><string>&x;</string></plist>",
    };
    for (const char* xml : cases) {
        std::string error;
        auto value = PlistSerialization::fromXml(xml, &error);
        if (value) {
            // The external entity must never be expanded into the value.
            ASSERT_TRUE(value->stringValue()) << xml;
            EXPECT_EQ(value->stringValue()->find("root:"), std::string::npos) << xml;
        } else {
            EXPECT_FALSE(error.empty()) << xml;
        }
    }
}

TEST(PropertyList, LenientReadingsFollowTheFoundationRules) {
    struct Case {
        PropertyList value;
        int64_t integer;
        double real;
        bool flag;
        std::string text;
    };
    const Case cases[] = {
        {"42abc", 42, 42, true, "42abc"},  {" -3", -3, -3, true, " -3"},    {"YES", 0, 0, true, "YES"},
        {"no", 0, 0, false, "no"},         {"2.75", 2, 2.75, true, "2.75"}, {7, 7, 7, true, "7"},
        {2.5, 2, 2.5, true, "2.5"},        {3.0, 3, 3, true, "3"},          {true, 1, 1, true, "1"},
        {PropertyList(), 0, 0, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.asInteger(), c.integer) << c.text;
        EXPECT_DOUBLE_EQ(c.value.asDouble(), c.real) << c.text;
        EXPECT_EQ(c.value.asBool(), c.flag) << c.text;
        EXPECT_EQ(c.value.asString(), c.text);
    }
}

// Early years need their leading zeros: without them neither our reader nor
// plistlib takes the file back.
TEST(PropertyList, DatesOfEveryFourDigitYearRoundTrip) {
    struct Case {
        double seconds;
        const char* text;
        const char* python;
    };
    const Case cases[] = {
        {-62135596800, "0001-01-01T00:00:00Z", "datetime.datetime(1, 1, 1)"},
        {-62130454195, "0001-03-01T12:30:05Z", "datetime.datetime(1, 3, 1, 12, 30, 5)"},
        {-30610224001, "0999-12-31T23:59:59Z", "datetime.datetime(999, 12, 31, 23, 59, 59)"},
        {-30610224000, "1000-01-01T00:00:00Z", "datetime.datetime(1000, 1, 1)"},
        {0, "1970-01-01T00:00:00Z", "datetime.datetime(1970, 1, 1)"},
        {253402300799, "9999-12-31T23:59:59Z", "datetime.datetime(9999, 12, 31, 23, 59, 59)"},
    };
    testsupport::TempDir dir;
    std::string expected = "[";
    int index = 0;
    for (const Case& c : cases) {
        std::string error;
        auto xml = PlistSerialization::toXml(PropertyList(Date{c.seconds}), &error);
        ASSERT_TRUE(xml) << c.text << ": " << error;
        EXPECT_NE(xml->find(std::string("<date>") + c.text + "</date>"), std::string::npos) << *xml;
        auto back = PlistSerialization::fromXml(*xml, &error);
        ASSERT_TRUE(back) << c.text << ": " << error;
        EXPECT_EQ(*back, PropertyList(Date{c.seconds})) << c.text;
        ASSERT_TRUE(
            PlistSerialization::writeFile(PropertyList(Date{c.seconds}), dir / (std::to_string(index++) + ".plist")));
        expected += std::string(c.python) + ", ";
    }
    std::string script =
        "import plistlib, datetime, glob, sys\n"
        "got = [plistlib.load(open(f, \"rb\")) for f in sorted(glob.glob(\"" +
        dir.path().string() +
        "/*.plist\"))]\n"
        "sys.exit(0 if got == " +
        expected + "] else print(got) or 1)\n";
    EXPECT_EQ(python(script), 0);

    // Past the four digits there is no text form: refused, never written wrongly.
    for (double seconds : {-62135596801.0, 253402300800.0}) {
        std::string error;
        EXPECT_FALSE(PlistSerialization::toXml(PropertyList(Date{seconds}), &error)) << seconds;
        EXPECT_NE(error.find("date out of range"), std::string::npos);
    }
}
