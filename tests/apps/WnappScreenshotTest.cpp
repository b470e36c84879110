#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSupport.h"

namespace {

// The application writes its first screen as a PNG; PIL reads it back and
// finds the left tab bar's colour and the selected tab's accent title.
TEST(WnappScreenshot, WritesTheFirstScreenAsAPng) {
    testsupport::TempDir dir;
    std::string shot = (dir / "screen.png").string();
    std::string output;
    int status = testsupport::runCommand(
        "WN_HOME='" + (dir / "home").string() + "' '" WN_WNAPP_BINARY "' --screenshot '" + shot + "' 2>/dev/null",
        &output);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("screenshot: " + shot), std::string::npos) << output;
    testsupport::writeFile(dir / "check.py", R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
accent = sum(1 for x in range(0, 90) for y in range(120, 160)
             if abs(im.getpixel((x, y))[1] - 0xcf) < 40 and im.getpixel((x, y))[0] < 60)
print(im.size[0], im.size[1], '#%02x%02x%02x' % im.getpixel((45, 700)), accent > 20)
)");
    std::string report;
    ASSERT_EQ(testsupport::runCommand("/usr/bin/python3 '" + (dir / "check.py").string() + "' '" + shot + "'", &report),
              0);
    EXPECT_EQ(report, "1024 768 #222e36 True\n");
}

}  // namespace
