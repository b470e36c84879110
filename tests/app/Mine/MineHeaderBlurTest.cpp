#include <gtest/gtest.h>

#include <string>

#include "Classes/Mine/WNMineInfoViewController.h"
#include "platform/ui/Image.h"
#include "tests/support/TestSupport.h"

namespace {

// The header's avatar blur against ImageMagick's Gaussian blur of the same
// picture: a box of 2r+1 pixels has the variance of a Gaussian with sigma
// sqrt(((2r+1)^2 - 1) / 12), so both should agree closely away from nothing.
TEST(MineHeaderBlurTest, TheAvatarBlurMatchesImageMagick) {
    auto picture = ui::Image::named("me_image_logo");
    ASSERT_TRUE(picture && picture->bitmap());
    auto blurred = WNMineInfoViewController::blurredAvatar(picture);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->size().width, picture->size().width);

    testsupport::TempDir dir;
    testsupport::writeFile(dir / "in.png", picture->pngData());
    testsupport::writeFile(dir / "ours.png", blurred->pngData());
    const int box = 2 * WNMineInfoViewController::kAvatarBlurRadius + 1;
    const double sigma = std::sqrt((box * box - 1) / 12.0);
    std::string output;
    ASSERT_EQ(testsupport::runCommand("/usr/bin/convert '" + (dir / "in.png").string() + "' -channel RGBA -blur 0x" +
                                          std::to_string(sigma) + " '" + (dir / "magick.png").string() + "'",
                                      &output),
              0)
        << output;
    const std::string script =
        "import sys, numpy\n"
        "from PIL import Image\n"
        "a = numpy.asarray(Image.open(sys.argv[1]).convert('RGBA'), dtype=float)\n"
        "b = numpy.asarray(Image.open(sys.argv[2]).convert('RGBA'), dtype=float)\n"
        "c = numpy.asarray(Image.open(sys.argv[3]).convert('RGBA'), dtype=float)\n"
        "print('%.3f %.3f' % (abs(a - b).mean(), abs(c - b).mean()))\n";
    testsupport::writeFile(dir / "compare.py", script);
    ASSERT_EQ(testsupport::runCommand("/usr/bin/python3 '" + (dir / "compare.py").string() + "' '" +
                                          (dir / "ours.png").string() + "' '" + (dir / "magick.png").string() + "' '" +
                                          (dir / "in.png").string() + "'",
                                      &output),
              0)
        << output;
    double ours = 0, unblurred = 0;
    ASSERT_EQ(std::sscanf(output.c_str(), "%lf %lf", &ours, &unblurred), 2) << output;
    // Within a small mean difference, and far closer than the sharp picture is.
    EXPECT_LT(ours, 2.0) << output;
    EXPECT_LT(ours * 3, unblurred) << output;
}

}  // namespace
