#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/apps/DemoServiceProcess.h"
#include "tests/support/TestSupport.h"

namespace {

// wnapp run against the demo service with a data folder of its own.
class WnappPictures : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.started()); }

    // Runs wnapp, bounded in time, and asserts that it ended well; its output.
    std::string run(const std::string& arguments) {
        std::string output;
        int status = testsupport::runCommand("WN_HOME='" + (dir / "home").string() +
                                                 "' timeout 170 '" WN_WNAPP_BINARY "' --base '" + service.baseUrl() +
                                                 "' " + arguments + " 2>/dev/null",
                                             &output);
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("screenshot: 0 crossed boxes\n"), std::string::npos) << output;
        return output;
    }

    appstest::DemoServiceProcess service;
    testsupport::TempDir dir;
};

// How many pixels of the screen have the main colour of one of the service's
// team crests (its most common opaque colour), over all the crests given.
std::string crestPixels(const std::string& screen, const std::string& teams) {
    std::string report;
    testsupport::runCommand(
        "/usr/bin/python3 -c \"\nimport sys, collections\nfrom PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('RGB')\nseen = collections.Counter(im.getdata())\n"
        "total = 0\nfor team in sys.argv[2].split(','):\n"
        "    crest = Image.open('" WN_TEST_BUILD_DIR
        "/demo-pictures/teams/' + team + '.png').convert('RGBA')\n"
        "    main = collections.Counter(p[:3] for p in crest.getdata() if p[3] == 255).most_common(1)[0][0]\n"
        "    total += sum(n for c, n in seen.items() if max(abs(c[i] - main[i]) for i in range(3)) <= 6)\n"
        "print(total)\n\" '" +
            screen + "' " + teams,
        &report);
    return report;
}

// How many pixels of the screen have the hue of the top of a match's poster
// (the cover over the player dims it, so brightness does not count).
std::string posterPixels(const std::string& screen, const std::string& episode) {
    std::string report;
    testsupport::runCommand(
        "/usr/bin/python3 -c \"\nimport sys\nfrom PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('RGB')\n"
        "poster = Image.open('" WN_TEST_BUILD_DIR
        "/demo-pictures/matches/' + sys.argv[2] + '-960x540.jpg')\n"
        "hue = lambda c: [v / max(sum(c), 1) for v in c]\n"
        "top = hue(poster.convert('RGB').getpixel((480, 4)))\n"
        "print(sum(1 for c in im.getdata() if sum(c) > 90 and max(abs(a - b) for a, b in zip(hue(c), top)) < 0.03))\n"
        "\" '" +
            screen + "' " + episode,
        &report);
    return report;
}

// The first screen, written once start-up has settled: every picture has a
// file (no crossed box), the team crests of the key matches are the
// service's own pictures, fetched over HTTP as their 100 x 100 variant, and the cover over the player
// of the hall's first choice (the live NBA match) shows its poster.
TEST_F(WnappPictures, TheFirstScreenWaitsForItsPicturesAndDrawsNoCrossedBox) {
    // A user who has seen the followed-competitions panel: the first start's
    // panel would dim the hall whose pictures this looks at.
    std::filesystem::create_directories(dir / "home" / "Library" / "Preferences");
    testsupport::writeFile(dir / "home" / "Library" / "Preferences" / "com.korvanta.ipad.plist",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>DisplaySubscribePageKey</key><true/></dict></plist>\n");
    const std::string shot = (dir / "screen.png").string();
    std::string output = run("--screenshot '" + shot + "'");
    EXPECT_NE(output.find("start-up settled after"), std::string::npos) << output;

    const std::string log = testsupport::readFile(service.requestLog());
    EXPECT_NE(log.find("\"/pictures/teams/503/11_100_100.png\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"/pictures/teams/603/11_100_100.png\""), std::string::npos) << log;
    EXPECT_GT(std::stoi("0" + crestPixels(shot, "503,504,603,604,505,506")), 100);
    EXPECT_NE(log.find("\"/pictures/matches/9202-960x540.jpg\""), std::string::npos) << log;
    EXPECT_GT(std::stoi("0" + posterPixels(shot, "9202")), 5000);
}

// The match page of the NBA match: its live-text tab lays out the service's
// page with its pictures, nothing is drawn as a crossed box, and the page's
// accent heading is on the screen where the web view is.
TEST_F(WnappPictures, TheMatchPageShowsItsLiveTextPageAndNoCrossedBox) {
    const std::string shot = (dir / "match.png").string();
    std::string output = run("--open-match 9202 --dump-after 150 --screenshot '" + shot + "'");
    std::smatch found;
    ASSERT_TRUE(
        std::regex_search(output, found,
                          std::regex(R"(match page: 图文 shows "图文直播 60202", (\d+) words, 2 of 2 pictures; at )"
                                     R"(([\d.]+),([\d.]+),([\d.]+),([\d.]+))")))
        << output;
    EXPECT_GT(std::stoi(found[1]), 20);
    std::string accent;
    testsupport::runCommand(
        "/usr/bin/python3 -c \"\nimport sys\nfrom PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('RGB')\ns = im.width / 1024.0\n"
        "x, y, w, h = (float(v) * s for v in sys.argv[2:6])\n"
        "area = im.crop((int(x), int(y), int(x + w), int(y + h)))\n"
        "print(sum(1 for p in area.getdata() if abs(p[0] - 0) < 40 and abs(p[1] - 0xcf) < 40 and abs(p[2] - 0xd1) < "
        "40) > 30)\n\" '" +
            shot + "' " + found[2].str() + " " + found[3].str() + " " + found[4].str() + " " + found[5].str(),
        &accent);
    EXPECT_EQ(accent, "True\n");
}

}  // namespace
