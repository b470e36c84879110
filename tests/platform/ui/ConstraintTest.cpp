#include <gtest/gtest.h>

#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/View.h"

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

}  // namespace
}  // namespace ui
