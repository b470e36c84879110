#include <gtest/gtest.h>

#include <numbers>

#include "Classes/Helpers/Views/ImageLoader.h"
#include "Classes/Helpers/Views/NSTimerIDPExtension.h"
#include "Classes/Helpers/Views/ScreenTool.h"
#include "Classes/Helpers/Views/UIDeviceWNUtility.h"
#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/Views/UIImageWNUtility.h"
#include "Classes/Helpers/Views/UIViewWNUISetting.h"
#include "Classes/Helpers/Views/WNHelper.h"
#include "Classes/Helpers/Views/WNRoundedCornerImage.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

namespace {

using ui::make;
using S = UIViewWNUISetting;

// A PNG file of one colour.
std::string pngFile(double width, double height) {
    return ui::Image::withColor(ui::Color::redColor(), {width, height})->pngData();
}

TEST(ViewHelpers, FrameAccessorsKeepTheRestOfTheFrame) {
    auto view = make<ui::View>(ui::Rect{100, 100, 50, 50});
    S::setWN_bottom(*view, 300);
    EXPECT_EQ(view->frame(), (ui::Rect{100, 250, 50, 50}));
    S::setWN_left(*view, 10);
    S::setWN_width(*view, 80);
    EXPECT_EQ(view->frame(), (ui::Rect{10, 250, 80, 50}));
    EXPECT_EQ(S::WN_right(*view), 90);
    EXPECT_EQ(S::WN_bottom(*view), 300);
    S::setWN_top(*view, 0);
    S::setWN_height(*view, 20);
    EXPECT_EQ(view->frame(), (ui::Rect{10, 0, 80, 20}));
    S::setWN_centerX(*view, 100);
    S::setWN_centerY(*view, 100);
    EXPECT_EQ(view->frame(), (ui::Rect{60, 90, 80, 20}));
    S::setWN_size(*view, {10, 10});
    EXPECT_EQ(S::WN_origin(*view), (ui::Point{60, 90}));
    S::setWN_origin(*view, {1, 2});
    EXPECT_EQ(view->frame(), (ui::Rect{1, 2, 10, 10}));
    EXPECT_EQ(S::WN_size(*view), (ui::Size{10, 10}));
    EXPECT_EQ(S::WN_centerX(*view), 6);
}

TEST(ViewHelpers, VisualFormatConstraintsAreAddedAndReturned) {
    auto container = make<ui::View>(ui::Rect{0, 0, 400, 300});
    auto bar = make<ui::View>();
    container->addSubview(bar);
    auto made = S::constraintsWithVFL(*container, "H:|-10-[bar]-10-|", {{"bar", bar}});
    S::constraintsWithVFL(*container, "V:|-20-[bar(==30)]", {{"bar", bar}});
    EXPECT_EQ(made.size(), 2u);
    container->layoutIfNeeded();
    EXPECT_EQ(bar->frame(), (ui::Rect{10, 20, 380, 30}));
}

TEST(ViewHelpers, ScrollViewWalkReadsInnerOnesFirstAndChangesNothing) {
    auto page = make<ui::View>();
    auto outer = make<ui::ScrollView>();
    auto inner = make<ui::ScrollView>();
    auto side = make<ui::ScrollView>();
    inner->setScrollsToTop(false);
    outer->addSubview(inner);
    page->addSubview(outer);
    page->addSubview(side);
    EXPECT_EQ(S::checkConflictScrollViews(*page), (std::vector<ui::ScrollView*>{inner.get(), outer.get(), side.get()}));
    EXPECT_FALSE(inner->scrollsToTop());
    EXPECT_TRUE(outer->scrollsToTop());
}

TEST(ViewHelpers, ScreenMeasuresAndRotation) {
    EXPECT_EQ(ScreenTool::getFullScreenSize(), (ui::Size{1024, 768}));
    EXPECT_EQ(ScreenTool::getScreenSizeWithoutStatusBar(), (ui::Size{1024, 748}));
    EXPECT_EQ(ScreenTool::getScreenScale(), ui::Screen::main().scale());
    auto arrow = make<ui::ImageView>(ui::Rect{0, 0, 20, 20});
    ScreenTool::rotateImageView(*arrow, 90);
    ScreenTool::rotateImageView(*arrow, 90);  // absolute, not added
    EXPECT_EQ(arrow->transform(), ui::AffineTransform::makeRotation(std::numbers::pi / 2));
}

TEST(ViewHelpers, RoundedCornerRadiusIsKeptWithinTheImage) {
    auto image = std::make_shared<ui::Image>("badge", ui::Size{40, 80});
    struct Case {
        double asked, used;
    } cases[] = {{100, 20}, {-5, 0}, {40, 40}, {41, 20}, {12, 12}};
    for (const auto& c : cases) {
        auto rounded = UIImageWNUtility::roundedCornerImageWithCornerRadius(image, c.asked);
        ASSERT_TRUE(rounded);
        EXPECT_EQ(rounded->cornerRadius(), c.used) << c.asked;
        EXPECT_EQ(rounded->size(), image->size());
        EXPECT_EQ(rounded->scale(), ui::Screen::main().scale());
    }
    EXPECT_FALSE(UIImageWNUtility::roundedCornerImageWithCornerRadius(nullptr, 4));
}

// The rounded copy holds pixels: the picture inside, nothing in the corners.
TEST(ViewHelpers, RoundedCornerImageIsDrawnRounded) {
    auto plain = ui::Image::withColor(ui::Color::rgb(200, 40, 10), {40, 20});
    auto rounded = UIImageWNUtility::roundedCornerImageWithCornerRadius(plain, 8);
    auto pixels = rounded->bitmap();
    ASSERT_TRUE(pixels);
    double scale = ui::Screen::main().scale();
    EXPECT_EQ(pixels->width(), static_cast<int>(40 * scale));
    EXPECT_EQ(pixels->pixelAt(pixels->width() / 2, pixels->height() / 2), (ui::Rgba{200, 40, 10, 255}));
    EXPECT_EQ(pixels->pixelAt(0, 0).alpha, 0);
    EXPECT_EQ(pixels->pixelAt(pixels->width() - 1, pixels->height() - 1).alpha, 0);
    EXPECT_EQ(pixels->pixelAt(pixels->width() / 2, 0).alpha, 255);
}

TEST(ViewHelpers, DownloadedPicturesFadeInCachedOnesShowAtOnce) {
    nettest::LoopbackHttpServer server([](const nettest::LoopbackHttpServer::Request& request) {
        if (request.target == "/logo.png") return nettest::LoopbackHttpServer::Reply{200, "image/png", pngFile(64, 32)};
        return nettest::LoopbackHttpServer::Reply{404, "text/plain", "missing"};
    });
    ImageLoader::shared().clearMemory();
    ImageLoader::shared().clearDisk();
    auto view = make<ui::ImageView>(ui::Rect{0, 0, 64, 32});
    auto placeholder = ui::Image::named("placeholder");

    struct Outcome {
        std::shared_ptr<ui::Image> image;
        ImageLoader::CacheType cacheType;
        double alpha;
        size_t runningAnimations;
    };
    std::optional<Outcome> outcome;
    auto load = [&](const std::string& url) {
        outcome.reset();
        UIImageViewWNWebCache::wn_setImageWithURL(
            view, url, placeholder,
            [&](const std::shared_ptr<ui::Image>& image, const std::string&, ImageLoader::CacheType type,
                const std::string&) {
                outcome = Outcome{image, type, view->alpha(), ui::Animator::pendingCompletions()};
            });
        return testsupport::runMainUntil([&] { return outcome.has_value(); });
    };

    size_t before = ui::Animator::pendingCompletions();
    UIImageViewWNWebCache::wn_setImageWithURL(view, server.url("/logo.png"), placeholder);
    EXPECT_EQ(view->image(), placeholder);  // until the answer
    ASSERT_TRUE(load(server.url("/logo.png")));
    EXPECT_EQ(outcome->cacheType, ImageLoader::CacheType::None);
    ASSERT_TRUE(outcome->image);
    EXPECT_EQ(outcome->image->size(), (ui::Size{64, 32}));
    EXPECT_EQ(view->image(), outcome->image);
    EXPECT_GT(outcome->runningAnimations, before);  // the 0.5 s fade is under way
    testsupport::runMainUntil([&] { return ui::Animator::pendingCompletions() == before; });
    EXPECT_EQ(view->alpha(), 1);

    ASSERT_TRUE(load(server.url("/logo.png")));
    EXPECT_EQ(outcome->cacheType, ImageLoader::CacheType::Memory);
    EXPECT_EQ(outcome->alpha, 1);
    EXPECT_EQ(outcome->runningAnimations, before);  // no fade

    ImageLoader::shared().clearMemory();
    ASSERT_TRUE(load(server.url("/logo.png")));
    EXPECT_EQ(outcome->cacheType, ImageLoader::CacheType::Disk);

    ASSERT_TRUE(load(server.url("/gone.png")));
    EXPECT_FALSE(outcome->image);
    EXPECT_EQ(view->image(), placeholder);
    EXPECT_GT(outcome->runningAnimations, before);  // failures fade in too
    EXPECT_EQ(server.requests().size(), 3u);        // the cache answered the rest
    testsupport::runMainUntil([&] { return ui::Animator::pendingCompletions() == before; });
}

// A reused cell asks for row B's picture while row A's is still on its way;
// A answers last and must not replace B.
TEST(ViewHelpers, AnImageViewShowsTheLatestAddressWhateverAnswersLast) {
    nettest::LoopbackHttpServer server([](const nettest::LoopbackHttpServer::Request& request) {
        nettest::LoopbackHttpServer::Reply reply{200, "image/png", pngFile(request.target == "/a.png" ? 10 : 20, 5)};
        if (request.target == "/a.png") reply.delay = 1.0;
        return reply;
    });
    ImageLoader::shared().clearMemory();
    ImageLoader::shared().clearDisk();
    auto cell = make<ui::ImageView>(ui::Rect{0, 0, 20, 20});
    int completions = 0;
    auto count = [&](const std::shared_ptr<ui::Image>&, const std::string&, ImageLoader::CacheType,
                     const std::string&) { ++completions; };
    UIImageViewWNWebCache::wn_setImageWithURL(cell, server.url("/a.png"), nullptr, count);
    UIImageViewWNWebCache::wn_setImageWithURL(cell, server.url("/b.png"), nullptr, count);
    // Wait for both answers: A's is stored in the loader's cache, in the same
    // step that would have shown it, even when no view wants it any more.
    ASSERT_TRUE(testsupport::runMainUntil(
        [&] { return ImageLoader::shared().imageFromMemoryCache(server.url("/a.png")) && completions > 0; }, 10));
    ASSERT_TRUE(cell->image());
    EXPECT_EQ(cell->image()->size(), (ui::Size{20, 5})) << "row B's picture";
    EXPECT_EQ(completions, 1) << "the stale answer is not reported either";
    ImageLoader::shared().clearMemory();
    ImageLoader::shared().clearDisk();
}

TEST(ViewHelpers, BlockTimers) {
    foundation::Clock::useVirtual();
    auto& loop = foundation::RunLoop::main();
    loop.resetForTesting();
    auto captured = std::make_shared<int>(0);
    int once = 0, repeated = 0;
    auto oneShot = NSTimerIDPExtension::scheduledTimerWithTimeInterval(
        1, [captured, &once] { ++once; }, false);
    auto repeating = NSTimerIDPExtension::scheduledTimerWithTimeInterval(
        1, [&repeated] { ++repeated; }, true);
    auto unscheduled = NSTimerIDPExtension::timerWithTimeInterval(
        1, [&once] { ++once; }, false);
    EXPECT_EQ(captured.use_count(), 2);
    loop.advance(3.5);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, 3);
    EXPECT_FALSE(oneShot->isValid());
    EXPECT_EQ(captured.use_count(), 1);  // the block let go after its run
    EXPECT_TRUE(unscheduled->isValid());
    repeating->invalidate();
    loop.advance(2);
    EXPECT_EQ(repeated, 3);
    loop.resetForTesting();
    foundation::Clock::useReal();
}

TEST(ViewHelpers, DeviceAddressAndVersion) {
    EXPECT_EQ(UIDeviceWNUtility::ipv4AddressOfInterface("lo"), "127.0.0.1");
    EXPECT_EQ(UIDeviceWNUtility::ipv4AddressOfInterface("no-such-if"), std::nullopt);
    auto wifi = UIDeviceWNUtility::wn_ipAddressWIFI();
    EXPECT_EQ(wifi, UIDeviceWNUtility::ipv4AddressOfInterface("en0"));
    EXPECT_EQ(WNHelper::appVersionString(), foundation::Bundle::main().shortVersion());
    EXPECT_FALSE(WNHelper::appVersionString().empty());
}

}  // namespace
