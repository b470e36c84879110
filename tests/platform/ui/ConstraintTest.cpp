#include <gtest/gtest.h>

#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/VisualFormat.h"

namespace ui {
namespace {

class ConstraintTest : public ::testing::Test {
protected:
    std::shared_ptr<View> root = make<View>(Rect{0, 0, 1024, 768});
    std::shared_ptr<View> header = make<View>();
    std::shared_ptr<View> body = make<View>();

    void SetUp() override {
        root->addSubview(header);
        root->addSubview(body);
    }
};

TEST_F(ConstraintTest, PlacesViewsByEdgesOffsetsAndSiblings) {
    header->makeConstraints([&](ConstraintMaker& make) {
        make.top().left().right().equalTo(root);
        make.height().equalTo(64);
    });
    body->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(bottomOf(header)).offset(10);
        make.left().right().bottom().equalTo(root).insets({0, 20, 30, 40});
    });
    root->layoutIfNeeded();
    EXPECT_EQ(header->frame(), (Rect{0, 0, 1024, 64}));
    EXPECT_EQ(body->frame(), (Rect{20, 74, 964, 664}));
}

TEST_F(ConstraintTest, CentreSizeMultipliersAndPriorities) {
    header->makeConstraints([&](ConstraintMaker& make) {
        make.center().equalTo(root);
        make.width().equalTo(root).multipliedBy(0.5);
        make.height().equalTo(widthOf(header)).dividedBy(4);
    });
    body->makeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(rightOf(header)).offset(8);
        make.right().equalTo(root).offset(-8);
        make.width().equalTo(500).priorityLow();  // loses to the two edges
        make.centerY().equalTo(header).offset(100);
        make.height().equalTo(Size{0, 40});
    });
    root->layoutIfNeeded();
    EXPECT_EQ(header->frame(), (Rect{256, 320, 512, 128}));
    EXPECT_EQ(body->frame(), (Rect{776, 464, 240, 40}));
}

TEST_F(ConstraintTest, InequalitiesClampAndIntrinsicSizeFills) {
    struct Sized : View {
        Size intrinsicContentSize() const override { return {300, 20}; }
    };
    auto label = make<Sized>();
    root->addSubview(label);
    label->makeConstraints([&](ConstraintMaker& make) {
        make.left().top().equalTo(root).offset(10);
        make.width().lessThanOrEqualTo(200);
    });
    root->layoutIfNeeded();
    EXPECT_EQ(label->frame(), (Rect{10, 10, 200, 20}));
}

TEST_F(ConstraintTest, RemakeReplacesAndUpdateChangesConstants) {
    header->makeConstraints([&](ConstraintMaker& make) {
        make.left().top().equalTo(root).offset(5);
        make.size().equalTo(Size{100, 100});
    });
    root->layoutIfNeeded();
    EXPECT_EQ(header->frame(), (Rect{5, 5, 100, 100}));

    header->updateConstraintsWith([&](ConstraintMaker& make) { make.left().equalTo(root).offset(50); });
    root->layoutIfNeeded();
    EXPECT_EQ(header->frame(), (Rect{50, 5, 100, 100}));
    EXPECT_EQ(header->constraints().size(), 4u);

    header->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(root).inset(100); });
    root->layoutIfNeeded();
    EXPECT_EQ(header->frame(), (Rect{100, 100, 824, 568}));
    EXPECT_EQ(header->constraints().size(), 4u);
}

TEST_F(ConstraintTest, SolvesAgainWhenTheSuperviewResizes) {
    body->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(root).insets({10, 10, 10, 10}); });
    root->layoutIfNeeded();
    EXPECT_EQ(body->frame(), (Rect{10, 10, 1004, 748}));
    root->setFrame({0, 0, 768, 1024});
    root->layoutIfNeeded();
    EXPECT_EQ(body->frame(), (Rect{10, 10, 748, 1004}));
}

TEST_F(ConstraintTest, VisualFormatsPinWithMetricsAndTransforms) {
    auto slider = make<View>();
    body->setFrame({0, 0, 36, 165});
    body->addSubview(slider);
    VisualFormat::Views views{{"_slider", slider}};
    body->addConstraints(
        VisualFormat::constraints("H:|-(sliderSpace)-[_slider]-(sliderSpace)-|", views, {{"sliderSpace", -50}}));
    body->addConstraints(VisualFormat::constraints("V:|-0-[_slider]-5-|", views));
    // Rotated upright: layout sets bounds and centre, the transform turns it.
    slider->setTransform(AffineTransform::makeRotation(3 * 3.14159265358979323846 / 2));
    body->layoutIfNeeded();
    EXPECT_EQ(slider->bounds().size, (Size{136, 160}));
    EXPECT_EQ(slider->center(), (Point{18, 80}));
    EXPECT_EQ(slider->frame(), (Rect{-62, 12, 160, 136}));
}

TEST_F(ConstraintTest, VisualFormatChainsViewsAndSizes) {
    VisualFormat::Views views{{"header", header}, {"body", body}};
    root->addConstraints(VisualFormat::constraints("H:|[header(==100)]-[body(>=50,<=200@750)]", views));
    root->addConstraints(VisualFormat::constraints("V:|-[header(40)][body(==header)]", views));
    root->layoutIfNeeded();
    EXPECT_EQ(header->frame(), (Rect{0, 20, 100, 40}));
    EXPECT_EQ(body->frame().origin, (Point{108, 60}));
    EXPECT_EQ(body->frame().size.height, 40);
}

TEST_F(ConstraintTest, VisualFormatRejectsBadInput) {
    VisualFormat::Views views{{"v", header}};
    auto orphan = make<View>();
    const char* bad[] = {"H:|-[v", "H:[w]", "H:[v]-(gap)-|", "V:|-x-[v]", "H:[v]|[v]", "[v(==)]"};
    for (const char* format : bad) {
        EXPECT_THROW(VisualFormat::constraints(format, views), std::invalid_argument) << format;
    }
    EXPECT_THROW(VisualFormat::constraints("H:|[o]|", {{"o", orphan}}), std::invalid_argument);
}

TEST_F(ConstraintTest, DesignMeasuresFollowTheRotatedScreen) {
    Screen::main().setSize({768, 1024});
    root->setFrame(Screen::main().bounds());
    header->makeConstraints([&](ConstraintMaker& make) {
        make.left().top().equalTo(root);
        make.width().equalTo(wScale(90));
        make.height().equalTo(hScale(65));
    });
    root->layoutIfNeeded();
    EXPECT_EQ(header->frame(), (Rect{0, 0, 67.5, 1024 * 65 / 768.0}));
    Screen::main().resetForTesting();
}

}  // namespace
}  // namespace ui
