// A playing player with its bars shown, drawn to a PNG and looked at by
// PIL: the video frame, the bottom bar with its time texts and the title of
// the top bar must all be there.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerOverlayView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerView.h"
#include "platform/av/PlayerLayer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/player/MediaPlayerTestSupport.h"

namespace {

using foundation::RunLoop;

// What the page does with the player's reports: the bar follows them.
class PanelFeeder : public QMMediaPlayerDelegate {
public:
    explicit PanelFeeder(std::shared_ptr<QMMediaPlayerPlaybackControlPanel> panel) : panel_(std::move(panel)) {}
    // On the processing queue: the bar keeps the value, its picture waits for the main loop.
    void willPlayMediaItem(QMMediaPlayer&, const std::shared_ptr<QMMediaPlayerItem>&) override {
        panel_->updatePlayState(true);
    }
    void didArriveProgressTime(QMMediaPlayer& player, double position, double available) override {
        panel_->updateDuration(player.currentItemDuration(), position, available);
    }

private:
    std::shared_ptr<QMMediaPlayerPlaybackControlPanel> panel_;
};

std::string box(const ui::Rect& r) {
    std::ostringstream out;
    out << r.minX() << ' ' << r.minY() << ' ' << r.maxX() << ' ' << r.maxY();
    return out.str();
}

// Reads the screenshot; prints what fails.
constexpr const char* kCheck = R"(
import sys
from PIL import Image, ImageStat
shot = Image.open(sys.argv[1]).convert('RGB')
video = [int(v) for v in sys.argv[2].split()]
bar = [int(v) for v in sys.argv[3].split()]
texts = [[int(float(v)) for v in a.split()] for a in sys.argv[4:7]]
assert shot.size == (1024, 576), shot.size
frame = shot.crop(video)
stat = ImageStat.Stat(frame)
assert max(stat.mean) > 40, 'the video frame is black: %s' % stat.mean
assert len(frame.getcolors(1 << 20)) > 50, 'the video frame has no picture'
# The bar lays its dark slate over the video: the bright test colours just
# above it turn dark under it.
def dark_share(box):
    pixels = list(shot.crop(box).getdata())
    return sum(1 for p in pixels if max(p) < 120) / len(pixels)
above = [bar[0], bar[1] - 40, bar[2], bar[1]]
assert dark_share(above) < 0.3, 'the video above the bar is dark already (%.2f)' % dark_share(above)
assert dark_share(bar) > 0.7, 'no bar (%.2f dark)' % dark_share(bar)
# The progress scrubber shows the played part in the accent colour.
accent = sum(1 for p in shot.crop(bar).getdata() if abs(p[0] - 0x29) < 12 and abs(p[1] - 0xc4) < 12 and abs(p[2] - 0xc6) < 12)
assert accent > 100, 'no played part on the scrubber (%d accent pixels)' % accent
# The two times and the title on the top bar.
for t in texts:
    white = sum(1 for p in shot.crop(t).getdata() if min(p) > 200)
    assert white > 8, 'no text in %s (%d white pixels)' % (t, white)
print('ok')
)";

class PlayerScreenshotTest : public playertest::PlayerObjectTest {};

TEST_F(PlayerScreenshotTest, APlayingPlayerShowsItsFrameUnderTheBarWithItsTimes) {
    testsupport::TempDir dir;
    const auto clip = dir / "wide.ts";
    ASSERT_EQ(testsupport::runCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x180:rate=10 "
                                      "-t 4 -c:v libx264 -preset ultrafast -g 10 -bf 0 -pix_fmt yuv420p -f mpegts '" +
                                      clip.string() + "'"),
              0);

    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 1024, 576});
    auto display = std::make_shared<QMMediaPlayerView>(root->bounds());
    root->addSubview(display);
    auto panel = std::make_shared<QMMediaPlayerPlaybackControlPanel>(1);
    panel->setFrame({0, 516, 1024, 60});
    panel->setIsFullScreen(true);
    panel->setIsLiveModel(false);
    root->addSubview(panel);
    auto caption = std::make_shared<QMMediaPlayerCaptionControlPanel>(1);
    caption->setFrame({0, 0, 1024, 80});
    caption->setIsFullScreen(true);
    caption->titleLabel()->setText("测试节目");
    caption->bufferButton()->setHidden(true);
    caption->backToLiveButton()->setHidden(true);
    root->addSubview(caption);

    auto provider = std::make_shared<playertest::StubProvider>();
    provider->file = clip.string();
    auto player = QMMediaPlayer::create(provider);
    auto feeder = std::make_shared<PanelFeeder>(panel);
    player->setDelegate(feeder);
    player->setDisplayView(display);
    EXPECT_EQ(display->player(), player);
    ASSERT_TRUE(loadAndWait(*player, playertest::vodItem("http://127.0.0.1:1/gslb?a=1", "wide")));
    ASSERT_EQ(display->videoLayerView().playerLayer().player(), player->videoPlayer())
        << "the new item reached the display view";
    player->play();
    for (int step = 0; step < 3; ++step) RunLoop::main().advance(0.5);
    drainProcessingQueue();
    RunLoop::main().poll();
    ASSERT_TRUE(display->videoLayerView().playerLayer().isReadyForDisplay());
    EXPECT_TRUE(panel->isPlay());
    EXPECT_EQ(panel->startTimeLabel()->text(), "00:01");
    EXPECT_EQ(panel->totalDurationLabel()->text(), "00:04");

    // Kept in the build tree, so the screen can be looked at.
    const auto shots = testsupport::buildDir() / "screenshots";
    std::filesystem::create_directories(shots);
    const auto screenshot = shots / "playing-player.png";
    auto picture = ui::ViewRenderer::imageOfView(*root, {.scale = 1, .opaque = true});
    ASSERT_TRUE(picture);
    testsupport::writeFile(screenshot, picture->pngData());

    auto inRoot = [&](const std::shared_ptr<ui::View>& view) {
        return view->convertRectTo(view->bounds(), root.get());
    };
    testsupport::writeFile(dir / "check.py", kCheck);
    std::string output;
    // Debian's interpreter, which has PIL, whatever python3 comes first on the path.
    const int status = testsupport::runCommand(
        "/usr/bin/python3 '" + (dir / "check.py").string() + "' '" + screenshot.string() + "' '0 80 1024 516' '" +
            box(panel->frame()) + "' '" + box(inRoot(panel->startTimeLabel())) + "' '" +
            box(inRoot(panel->totalDurationLabel())) + "' '" + box(inRoot(caption->titleLabel())) + "' 2>&1",
        &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "ok\n");
    player->invalidate();
}

}  // namespace
