#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "Classes/Chat/Core/NSStringHTTPExtensions.h"
#include "Classes/Helpers/Extensions/NSDictionaryAdditions.h"
#include "Classes/Helpers/Extensions/NSObjectEmpty.h"
#include "Classes/Helpers/Extensions/NSStringRemoveEmoji.h"
#include "tests/support/TestSupport.h"

namespace {

using Http = NSStringHTTPExtensions;
using foundation::PropertyList;

// Every printable ASCII character, controls, Chinese, an emoji and U+FFFC.
const std::vector<std::string> kEscapeSamples = {
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCXYZ[\\]^_`abcxyz{|}~",
    "a b\tc\nd",
    "\xE6\xAF\x94\xE8\xB5\x9B=1&team=\xE4\xB8\xAD",
    "face \xF0\x9F\x98\x80 \xEF\xBF\xBC end",
    "http://host/path?a=1&b=x y#frag",
};

// urllib.parse.quote of each sample with each set of safe characters, in
// one python run: result[set][sample].
std::vector<std::vector<std::string>> pythonQuote(const std::vector<std::string>& safeSets) {
    testsupport::TempDir dir;
    std::string samples, safes;
    for (const auto& s : kEscapeSamples) samples += s + '\x1e';
    for (const auto& s : safeSets) safes += s + '\x1e';
    testsupport::writeFile(dir / "samples", samples);
    testsupport::writeFile(dir / "safe", safes);
    testsupport::writeFile(dir / "quote.py",
                           "import sys, urllib.parse\n"
                           "split = lambda name: open(name, encoding='utf-8', newline='').read().split('\\x1e')[:-1]\n"
                           "for safe in split(sys.argv[2]):\n"
                           "    for s in split(sys.argv[1]):\n"
                           "        print(urllib.parse.quote(s, safe=safe))\n");
    std::string output;
    EXPECT_EQ(testsupport::runCommand("python3 " + (dir / "quote.py").string() + " " + (dir / "samples").string() +
                                          " " + (dir / "safe").string(),
                                      &output),
              0);
    std::vector<std::vector<std::string>> results(safeSets.size());
    std::istringstream in(output);
    std::string line;
    for (auto& result : results)
        for (size_t i = 0; i < kEscapeSamples.size() && std::getline(in, line); ++i) result.push_back(line);
    return results;
}

TEST(StringExtensions, EscapingAgreesWithUrllib) {
    struct Case {
        const char* name;
        std::string (*escape)(const std::string&);
        std::string safe;  // what urllib must leave besides letters, digits and "_.-~"
    };
    const Case cases[] = {
        {"URLEncodedString", &Http::URLEncodedString, "[]"},
        {"encodedURLString", &Http::encodedURLString, ":/#[]@!$'()*,;"},
        {"encodedURLParameterString", &Http::encodedURLParameterString, ""},
        {"form",
         [](const std::string& s) {
             return *Http::prp_URLEncodedFormStringUsingEncoding(s, Http::StringEncoding::UTF8);
         },
         ":/?#[]@!$'()*,;"},
    };
    std::vector<std::string> safeSets;
    for (const auto& c : cases) safeSets.push_back(c.safe);
    auto expected = pythonQuote(safeSets);
    for (size_t k = 0; k < std::size(cases); ++k) {
        ASSERT_EQ(expected[k].size(), kEscapeSamples.size());
        for (size_t i = 0; i < kEscapeSamples.size(); ++i)
            EXPECT_EQ(cases[k].escape(kEscapeSamples[i]), expected[k][i]) << cases[k].name << " " << i;
    }
}

TEST(StringExtensions, EscapingOptions) {
    EXPECT_EQ(Http::prp_percentEscapedStringWithEncoding("a b/c", Http::StringEncoding::UTF8, "/", " "), "a b%2Fc");
    EXPECT_EQ(Http::URLEncodedStringWithCFStringEncoding("caf\xC3\xA9 1", Http::StringEncoding::ISOLatin1),
              "caf%E9%201");
    EXPECT_EQ(Http::URLEncodedStringWithCFStringEncoding("\xE4\xB8\xAD", Http::StringEncoding::ISOLatin1),
              std::nullopt);
}

TEST(StringExtensions, BlankAndNumberTexts) {
    for (const char* blank : {"", " ", " \t\r\n", "(null)", "\xE3\x80\x80" /* ideographic space */})
        EXPECT_TRUE(Http::isBlankString(std::string(blank))) << blank;
    EXPECT_FALSE(Http::isBlankString(std::string(" x ")));
    EXPECT_FALSE(Http::isBlankString(std::string("(null) ")));
    PropertyList number(12), null(nullptr), text(" x ");
    EXPECT_TRUE(Http::isBlankString(&number));
    EXPECT_TRUE(Http::isBlankString(&null));
    EXPECT_TRUE(Http::isBlankString(nullptr));
    EXPECT_FALSE(Http::isBlankString(&text));

    for (const char* yes : {"0", "12", "3.25"}) EXPECT_TRUE(Http::isNumber(yes)) << yes;
    for (const char* no : {"", " ", "1.", ".5", "-1", "1e3", "1.2.3", "12a", " 12"})
        EXPECT_FALSE(Http::isNumber(no)) << no;
}

TEST(StringExtensions, ContentTypes) {
    EXPECT_TRUE(Http::isHTTPContentType("text/html", "text/html"));
    EXPECT_TRUE(Http::isHTTPContentType("Text/HTML; charset=utf-8", "text/html"));
    EXPECT_TRUE(Http::isHTTPContentType("text/html charset", "text/html"));
    EXPECT_TRUE(Http::isHTTPContentType("application/json", "application"));
    EXPECT_FALSE(Http::isHTTPContentType("text/htmlx", "text/html"));
    EXPECT_FALSE(Http::isHTTPContentType("text/ht", "text/html"));
    EXPECT_FALSE(Http::isHTTPContentType("image/png", "text/html"));
}

TEST(StringExtensions, VolatileParametersAreRemoved) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/a/markid/12/b?x=1", "http://h/a/b?x=1"},
        {"http://h/a/markid/12", "http://h/a"},
        {"http://h/a?x=1&markid=12&pcode=9&version=3&y=2", "http://h/a?x=1&y=2"},
        {"http://h/a?markid=12&y=2", "http://h/a?markid=12&y=2"},  // first after "?" stays
        {"http://h/a/pcode/7/b?v=1&version=2", "http://h/a/b?v=1"},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(Http::subStringByRemoveMutableParams(url), expected) << url;
}

TEST(StringExtensions, QueryParameterEdits) {
    EXPECT_EQ(Http::replaceString("http://h/a?x=1", "format", "1"), "http://h/a?x=1&format=1");
    EXPECT_EQ(Http::replaceString("http://h/a?x=1&format=2&y=3", "format", "1"), "http://h/a?x=1&format=1&y=3");
    EXPECT_EQ(Http::replaceString("http://h/a?format=2&y=3", "format", "1"), "http://h/a?format=1&y=3");
    EXPECT_EQ(Http::replaceString("http://h/a?subformat=2", "format", "1"), "http://h/a?subformat=2&format=1");
    EXPECT_EQ(Http::replaceString("http://h/a?x=1", "", "1"), "http://h/a?x=1");
    EXPECT_EQ(Http::replaceString("http://h/a?x=1", "format", " "), "http://h/a?x=1");

    EXPECT_EQ(Http::replaceTmString("http://h/a?x=1&tm=5", "9"), "http://h/a?x=1&tm=9");
    EXPECT_EQ(Http::replaceTmString("http://h/a?x=1", "9"), "http://h/a?x=1&tm=9");
    // A page address that merely contains "tm" keeps its path.
    EXPECT_EQ(Http::replaceTmString("http://h/news.html?x=1", "9"), "http://h/news.html?x=1&tm=9");
    EXPECT_EQ(Http::replaceTmString("http://h/news.html?x=1&tm=5", "9"), "http://h/news.html?x=1&tm=9");
    EXPECT_EQ(Http::replaceTmString("http://h/a?utm=1", "9"), "http://h/a?utm=1&tm=9");
    EXPECT_EQ(Http::replaceTmString("  ", "9"), "");
}

TEST(StringExtensions, Emoji) {
    const std::string face = "\xF0\x9F\x98\x80", thumbsToned = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
                      heart = "\xE2\x9D\xA4\xEF\xB8\x8F", family = face + "\xE2\x80\x8D" + face;
    EXPECT_TRUE(NSStringRemoveEmoji::isEmoji(face + "a"));
    EXPECT_FALSE(NSStringRemoveEmoji::isEmoji("a" + face));
    EXPECT_FALSE(NSStringRemoveEmoji::isEmoji(""));
    EXPECT_TRUE(NSStringRemoveEmoji::isIncludingEmoji("a" + heart));
    EXPECT_FALSE(NSStringRemoveEmoji::isIncludingEmoji("\xE4\xB8\xAD\xE6\x96\x87 ok"));
    EXPECT_EQ(NSStringRemoveEmoji::stringByReplacingEmoji("a" + face + "b"),
              "a\xE2\x96\xA1"
              "b");
    EXPECT_EQ(NSStringRemoveEmoji::stringByReplacingEmoji(thumbsToned + heart + family),
              "\xE2\x96\xA1\xE2\x96\xA1\xE2\x96\xA1");
    EXPECT_EQ(NSStringRemoveEmoji::stringByRemovingEmoji("x" + thumbsToned + "y" + heart + "\xE4\xB8\xAD"),
              "xy\xE4\xB8\xAD");
    EXPECT_EQ(NSStringRemoveEmoji::removedEmojiString("e\xCC\x81" + face), "e\xCC\x81");
}

TEST(StringExtensions, DictionaryGetters) {
    using D = NSDictionaryAdditions;
    PropertyList::Dictionary values{{"n", 7},
                                    {"t", "12abc"},
                                    {"f", "2.5"},
                                    {"b", "YES"},
                                    {"null", nullptr},
                                    {"s", "text"},
                                    {"when", "Wed Jun 01 19:35:00 +0800 2016"},
                                    {"rfc", "Wed, 01 Jun 2016 19:35:00 +0000"},
                                    {"bad", "yesterday"}};
    EXPECT_EQ(D::getIntValueForKey(values, "missing", 5), 5);
    EXPECT_EQ(D::getIntValueForKey(values, "null", 5), 5);
    EXPECT_EQ(D::getIntValueForKey(values, "t", 5), 12);
    EXPECT_EQ(D::getIntegerValueForKey(values, "n", 0), 7);
    EXPECT_EQ(D::getLongLongValueValueForKey(values, "t", 0), 12);
    EXPECT_FLOAT_EQ(D::getFloatValueForKey(values, "f", 0), 2.5f);
    EXPECT_TRUE(D::getBoolValueForKey(values, "b", false));
    EXPECT_EQ(D::getStringValueForKey(values, "s", "d"), "text");
    EXPECT_EQ(D::getStringValueForKey(values, "n", "d"), "");
    EXPECT_EQ(D::getStringValueForKey(values, "null", "d"), "d");
    EXPECT_EQ(D::getValueForKey(values, "n", PropertyList()), PropertyList(7));
    EXPECT_EQ(D::getPointForKey(values, "n", "missing", {1, 2}), (ui::Point{7, 2}));

    setenv("TZ", "UTC", 1);
    tzset();
    // The zone in the text is not applied: both read as local (here UTC) time.
    EXPECT_EQ(D::getTimeValueForKey(values, "when", 0), 1464809700);
    EXPECT_EQ(D::getTimeValueForKey(values, "rfc", 0), 1464809700);
    EXPECT_EQ(D::getTimeValueForKey(values, "bad", 42), 42);
    EXPECT_EQ(D::getTimeValueForKey(values, "n", 42), 42);
}

TEST(StringExtensions, Emptiness) {
    PropertyList null(nullptr), blank("  "), text("x"), zero(0), noData(foundation::Bytes{}),
        someData(foundation::Bytes{1}), noArray(PropertyList::Array{}), array(PropertyList::Array{1}),
        noDictionary(PropertyList::Dictionary{});
    EXPECT_TRUE(NSObjectEmpty::empty(nullptr));
    for (const PropertyList* empty : {&null, &blank, &noData, &noArray, &noDictionary})
        EXPECT_TRUE(NSObjectEmpty::empty(empty));
    for (const PropertyList* full : {&text, &zero, &someData, &array}) EXPECT_FALSE(NSObjectEmpty::empty(full));
}

}  // namespace
