#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/Menu.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

class UtilityMethodsTest : public testing::Test {
protected:
    void SetUp() override {
        apptest::resetAppState();
        foundation::Clock::useVirtual();
    }
    void TearDown() override { apptest::resetAppState(); }
    void advance(double seconds) { foundation::RunLoop::main().advance(seconds); }
};

TEST_F(UtilityMethodsTest, HeartbeatBeatsTheViewForItsBeatsThenEnds) {
    auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 40, 40});
    WNUtitiesMethod::heartbeatView(view, 3, 1.5, 0.6);
    auto beat = WNUtitiesMethod::heartbeatAnimation(*view);
    ASSERT_TRUE(beat);
    EXPECT_EQ(beat->keyPath, "transform");
    EXPECT_EQ(beat->values, (std::vector<double>{0.8, 1.5, 1.2, 1.0}));
    EXPECT_EQ(beat->keyTimes, (std::vector<double>{0.05, 0.2, 0.6, 1.0}));
    EXPECT_EQ(beat->duration, 0.6);
    EXPECT_EQ(beat->repeatCount, 3);
    EXPECT_TRUE(beat->fillsForwards);
    EXPECT_EQ(view->transform(), ui::AffineTransform{}) << "the model layer keeps its own transform";

    advance(1.7);
    EXPECT_TRUE(WNUtitiesMethod::heartbeatAnimation(*view)) << "three beats of 0.6 s last 1.8 s";
    advance(0.2);
    EXPECT_FALSE(WNUtitiesMethod::heartbeatAnimation(*view));
}

TEST_F(UtilityMethodsTest, HeartbeatRepeatCountsAndRefusals) {
    auto view = std::make_shared<ui::View>();
    WNUtitiesMethod::heartbeatView(view, 1, 1.5, 0.1);
    WNUtitiesMethod::heartbeatView(nullptr, 1, 1.5, 1);
    EXPECT_FALSE(WNUtitiesMethod::heartbeatAnimation(*view)) << "a beat of 0.1 s or less adds nothing";

    WNUtitiesMethod::heartbeatView(view, 0, 1.5, 0.5);
    advance(0.4);
    EXPECT_TRUE(WNUtitiesMethod::heartbeatAnimation(*view)) << "a repeat count of 0 plays one beat";
    advance(0.2);
    EXPECT_FALSE(WNUtitiesMethod::heartbeatAnimation(*view));

    WNUtitiesMethod::heartbeatView(view, std::numeric_limits<double>::infinity(), 1.5, 0.5);
    WNUtitiesMethod::heartbeatView(view, std::numeric_limits<double>::infinity(), 1.3, 0.5);
    advance(3600);
    auto endless = WNUtitiesMethod::heartbeatAnimation(*view);
    ASSERT_TRUE(endless);
    EXPECT_DOUBLE_EQ(endless->values[1], 1.3) << "a new heartbeat replaces the one under the same key";

    std::weak_ptr<ui::View> gone = view;
    view.reset();
    EXPECT_TRUE(gone.expired()) << "a running heartbeat does not keep its view alive";
}

TEST_F(UtilityMethodsTest, ButtonImageAboveTitleBothCentred) {
    for (ui::Size size : {ui::Size{90, 65}, ui::Size{200, 120}}) {
        SCOPED_TRACE(size.width);
        ui::Button button(ui::Rect{{10, 10}, size});
        button.setImage(ui::Image::named("tab_ic_live"));
        button.setTitle("直播");
        button.titleLabel()->setFont(ui::Font::systemFont(13));
        WNUtitiesMethod::buttonSetTitleAndImageEges(button);
        const ui::EdgeInsets imageInsets = button.imageEdgeInsets();
        const ui::EdgeInsets titleInsets = button.titleEdgeInsets();
        button.layoutIfNeeded();
        const ui::Rect image = button.imageView()->frame();
        const ui::Rect title = button.titleLabel()->frame();
        EXPECT_DOUBLE_EQ(image.midX(), size.width / 2);
        EXPECT_DOUBLE_EQ(title.midX(), size.width / 2);
        EXPECT_DOUBLE_EQ(image.minY(), 0);
        EXPECT_DOUBLE_EQ(title.maxY(), size.height);

        WNUtitiesMethod::buttonSetTitleAndImageEges(button);
        EXPECT_EQ(button.imageEdgeInsets(), imageInsets) << "a second call changes nothing";
        EXPECT_EQ(button.titleEdgeInsets(), titleInsets);
    }
}

TEST_F(UtilityMethodsTest, SearchButtonBecomesTheRightItemAndRunsTheAction) {
    ui::ViewController controller;
    int taps = 0;
    WNUtitiesMethod::addRightBarButtonItemForSearchInController(controller, [&] { ++taps; });
    auto item = controller.navigationItem().rightBarButtonItem();
    ASSERT_TRUE(item);
    auto button = std::dynamic_pointer_cast<ui::Button>(item->customView());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->imageForState(ui::ControlState::Normal)->name(), "discover_ic_search_nor");
    EXPECT_EQ(button->imageForState(ui::ControlState::Highlighted)->name(), "discover_ic_search_press");
    EXPECT_EQ(button->contentHorizontalAlignment(), ui::ContentHorizontalAlignment::Right);
    button->sendActionsForControlEvents(ui::ControlEvent::TouchDown);
    EXPECT_EQ(taps, 0);
    button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(taps, 1);
}

// A box holding a wrapped label 10 below its top and 15 above its bottom.
std::shared_ptr<ui::View> boxWithLabel(const std::string& text, std::shared_ptr<ui::Label>& label) {
    auto box = std::make_shared<ui::View>(ui::Rect{20, 30, 200, 500});
    label = std::make_shared<ui::Label>();
    label->setNumberOfLines(0);
    label->setFont(ui::Font::systemFont(14));
    label->setText(text);
    box->addSubview(label);
    label->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(box).offset(10);
        make.left().right().equalTo(box).inset(8);
        make.bottom().equalTo(box).offset(-15);
    });
    return box;
}

TEST_F(UtilityMethodsTest, FittingFrameFollowsTheContentAndKeepsOriginAndWidth) {
    std::shared_ptr<ui::Label> label;
    std::vector<double> heights;
    for (const char* text :
         {"一行", "很长的一段文字，会在二百点宽的盒子里折成好几行，所以高度随之变化，一直到结束为止。"}) {
        SCOPED_TRACE(text);
        auto box = boxWithLabel(text, label);
        WNUtitiesMethod::setFittingFrameWithView(*box);
        double labelHeight = label->sizeThatFits({184, 0}).height;
        EXPECT_EQ(box->frame(), ui::Rect(20, 30, 200, 10 + labelHeight + 15));
        box->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(label->frame().size.height, labelHeight) << "the label gets its whole text";
        heights.push_back(box->frame().size.height);
    }
    EXPECT_GT(heights[1], heights[0]) << "the long text wraps onto more lines";

    auto outer = std::make_shared<ui::View>(ui::Rect{0, 0, 300, 40});
    auto inner = boxWithLabel("一行", label);
    outer->addSubview(inner);
    inner->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().left().right().equalTo(outer);
        make.bottom().equalTo(outer).offset(-4);
    });
    WNUtitiesMethod::setFittingFrameWithView(*outer);
    EXPECT_DOUBLE_EQ(outer->frame().size.height, 10 + label->sizeThatFits({284, 0}).height + 15 + 4)
        << "nested boxes add up";
}

TEST_F(UtilityMethodsTest, FittingFrameOfFixedAndUnsizedViews) {
    auto fixed = std::make_shared<ui::View>(ui::Rect{5, 6, 100, 10});
    auto parent = std::make_shared<ui::View>(ui::Rect{0, 0, 300, 300});
    parent->addSubview(fixed);
    fixed->makeConstraints([](ui::ConstraintMaker& make) { make.height().equalTo(44); });
    WNUtitiesMethod::setFittingFrameWithView(*fixed);
    EXPECT_EQ(fixed->frame().size.height, 44);

    auto loose = std::make_shared<ui::View>(ui::Rect{5, 6, 100, 70});
    loose->addSubview(std::make_shared<ui::View>(ui::Rect{0, 0, 10, 500}));
    WNUtitiesMethod::setFittingFrameWithView(*loose);
    EXPECT_EQ(loose->frame(), ui::Rect(5, 6, 100, 70)) << "nothing pinned to the bottom: the height stays";
}

TEST_F(UtilityMethodsTest, MenuLogIsOnePropertyListEntryReadByPlistlib) {
    std::vector<Menu> menus(2);
    menus[0].name = "头条";
    menus[1].name = "中超";
    auto file = foundation::Sandbox::documentsDirectory() / "menuLog.plist";
    const std::string check =
        "python3 -c \"import plistlib,re,sys,json; d=plistlib.load(open(sys.argv[1],'rb')); "
        "assert len(d)==1, d; k=next(iter(d)); assert re.fullmatch(r'[0-9]+(\\.[0-9]+)?-[0-9]', k), k; "
        "print(json.dumps(d[k], ensure_ascii=False))\" ";
    ASSERT_TRUE(WNUtitiesMethod::writeMenuLog(menus));
    std::string output;
    ASSERT_EQ(testsupport::runCommand(check + file.string(), &output), 0) << output;
    EXPECT_EQ(output, "[\"头条\", \"中超\"]\n");

    ASSERT_TRUE(WNUtitiesMethod::writeMenuLog({}));
    ASSERT_EQ(testsupport::runCommand(check + file.string(), &output), 0) << output;
    EXPECT_EQ(output, "[]\n") << "each call replaces the file";
}

}  // namespace
