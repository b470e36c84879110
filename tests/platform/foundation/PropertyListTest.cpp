#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>

#include "platform/foundation/PlistSerialization.h"
#include "tests/support/TestSupport.h"

using foundation::Bytes;
using foundation::Date;
using foundation::PlistSerialization;
using foundation::PropertyList;

namespace {

PropertyList sample() {
    PropertyList::Dictionary nested{{"empty array", PropertyList::Array{}},
                                    {"empty dict", PropertyList::Dictionary{}}};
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

int python(const std::string& script) {
    return testsupport::runCommand("python3 -c '" + script + "'");
}

}  // namespace

TEST(PropertyList, WrittenFileIsReadBackEqualByPlistlib) {
    testsupport::TempDir dir;
    auto file = dir / "ours.plist";
    ASSERT_TRUE(PlistSerialization::writeFile(sample(), file));
    std::string script =
        "import plistlib, datetime, sys\n"
        "d = plistlib.load(open(\"" + file.string() + "\", \"rb\"))\n"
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
        "plistlib.dump(v, open(\"" + file.string() + "\", \"wb\"))\n";
    ASSERT_EQ(python(script), 0);
    std::string error;
    auto value = PlistSerialization::readFile(file, &error);
    ASSERT_TRUE(value) << error;
    Bytes blob;
    for (int i = 0; i < 40; ++i) blob.push_back(uint8_t(i));
    PropertyList want = PropertyList::Dictionary{
        {"name", "直播 & <live>"}, {"n", 42}, {"neg", -7}, {"x", 1e20}, {"ok", true}, {"blob", blob},
        {"when", Date{1462105805}},
        {"rows", PropertyList::Array{PropertyList::Dictionary{{"id", "1"}}, PropertyList::Array{},
                                     PropertyList::Dictionary{}}}};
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

// Whatever is written must read back: a year before 1000 was written with
// fewer than four digits, which the reader refused, losing the whole file.
TEST(PropertyList, DatesOfEveryWritableYearReadBackAndOthersAreRefused) {
    const struct {
        int year;
        bool writable;
    } cases[] = {{1, true}, {461, true}, {999, true}, {1970, true}, {9999, true}, {10000, false}, {-1, false}};
    for (const auto& c : cases) {
        std::tm utc{};
        utc.tm_year = c.year - 1900;
        utc.tm_mday = 14;
        utc.tm_hour = 13;
        const PropertyList value = PropertyList::Dictionary{{"when", Date{static_cast<double>(timegm(&utc))}}};
        auto xml = PlistSerialization::toXml(value);
        ASSERT_EQ(xml.has_value(), c.writable) << c.year;
        if (!xml) continue;
        auto reread = PlistSerialization::fromXml(*xml);
        ASSERT_TRUE(reread) << *xml;
        EXPECT_EQ(*reread, value) << *xml;
    }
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
        {"42abc", 42, 42, true, "42abc"},
        {" -3", -3, -3, true, " -3"},
        {"YES", 0, 0, true, "YES"},
        {"no", 0, 0, false, "no"},
        {"2.75", 2, 2.75, true, "2.75"},
        {7, 7, 7, true, "7"},
        {2.5, 2, 2.5, true, "2.5"},
        {3.0, 3, 3, true, "3"},
        {true, 1, 1, true, "1"},
        {PropertyList(), 0, 0, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.asInteger(), c.integer) << c.text;
        EXPECT_DOUBLE_EQ(c.value.asDouble(), c.real) << c.text;
        EXPECT_EQ(c.value.asBool(), c.flag) << c.text;
        EXPECT_EQ(c.value.asString(), c.text);
    }
}
