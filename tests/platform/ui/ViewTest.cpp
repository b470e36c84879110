#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ui {
namespace {

TEST(ViewGeometry, FrameFollowsBoundsCenterAndTransform) {
    auto v = make<View>(Rect{10, 20, 100, 50});
    EXPECT_EQ(v->center(), (Point{60, 45}));
    EXPECT_EQ(v->bounds(), (Rect{0, 0, 100, 50}));
    v->setTransform(AffineTransform::makeRotation(std::numbers::pi / 2));
    EXPECT_EQ(v->frame(), (Rect{35, -5, 50, 100}));
    v->setTransform(AffineTransform::makeScale(2, 2));
    EXPECT_EQ(v->frame(), (Rect{-40, -5, 200, 100}));
    EXPECT_EQ(v->bounds().size, (Size{100, 50}));
}

TEST(ViewGeometry, ConvertsPointsThroughOffsetsBoundsAndTransforms) {
    auto root = make<View>(Rect{0, 0, 1024, 768});
    auto a = make<View>(Rect{100, 100, 200, 200});
    auto b = make<View>(Rect{10, 20, 50, 50});
    root->addSubview(a);
    a->addSubview(b);
    EXPECT_EQ(b->convertPointTo({0, 0}, nullptr), (Point{110, 120}));
    EXPECT_EQ(root->convertPointTo({110, 120}, b.get()), (Point{0, 0}));
    EXPECT_EQ(b->convertRectTo({0, 0, 5, 5}, root.get()), (Rect{110, 120, 5, 5}));
    // Scrolling a moves its content up.
    a->setBounds({0, 30, 200, 200});
    EXPECT_EQ(b->convertPointTo({0, 0}, root.get()), (Point{110, 90}));
    // Scaling a by 2 about its center (200, 200).
    a->setBounds({0, 0, 200, 200});
    a->setTransform(AffineTransform::makeScale(2, 2));
    EXPECT_EQ(b->convertPointTo({0, 0}, root.get()), (Point{20, 40}));
    EXPECT_EQ(b->convertPointFrom({20, 40}, root.get()), (Point{0, 0}));
}

TEST(ViewHierarchy, OrderTagsAndMoves) {
    auto root = make<View>();
    auto a = make<View>(), b = make<View>(), c = make<View>();
    b->setTag(7);
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubview(c, 0);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{c, a, b}));
    root->bringSubviewToFront(c.get());
    root->sendSubviewToBack(b.get());
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{b, a, c}));
    EXPECT_EQ(root->viewWithTag(7), b);
    EXPECT_EQ(root->viewWithTag(8), nullptr);
    // Adding to another parent moves the view.
    a->addSubview(b);
    EXPECT_EQ(root->subviews().size(), 2u);
    EXPECT_EQ(b->superview(), a.get());
    EXPECT_EQ(root->viewWithTag(7), b);
    // A view cannot become its own ancestor's parent.
    b->addSubview(root);
    EXPECT_EQ(root->superview(), nullptr);
    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_TRUE(a->subviews().empty());
}

TEST(ViewHitTest, FindsDeepestVisibleInteractiveView) {
    auto root = make<View>(Rect{0, 0, 400, 400});
    auto panel = make<View>(Rect{100, 100, 200, 200});
    auto button = make<View>(Rect{10, 10, 50, 50});
    auto cover = make<View>(Rect{0, 0, 400, 400});
    root->addSubview(panel);
    panel->addSubview(button);
    EXPECT_EQ(root->hitTest({120, 120}), button.get());
    EXPECT_EQ(root->hitTest({250, 250}), panel.get());
    EXPECT_EQ(root->hitTest({50, 50}), root.get());
    EXPECT_EQ(root->hitTest({500, 50}), nullptr);
    root->addSubview(cover);
    EXPECT_EQ(root->hitTest({120, 120}), cover.get());
    cover->setHidden(true);
    EXPECT_EQ(root->hitTest({120, 120}), button.get());
    button->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({120, 120}), panel.get());
    panel->setAlpha(0);
    EXPECT_EQ(root->hitTest({120, 120}), root.get());
}

TEST(ViewLayout, AutoresizingFollowsTheSuperview) {
    auto root = make<View>(Rect{0, 0, 100, 100});
    auto fill = make<View>(Rect{10, 10, 80, 80});
    auto corner = make<View>(Rect{80, 80, 10, 10});
    fill->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    corner->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleTopMargin);
    root->addSubview(fill);
    root->addSubview(corner);
    root->setFrame({0, 0, 200, 150});
    EXPECT_EQ(fill->frame(), (Rect{10, 10, 180, 130}));
    EXPECT_EQ(corner->frame(), (Rect{180, 130, 10, 10}));
}

}  // namespace
}  // namespace ui
