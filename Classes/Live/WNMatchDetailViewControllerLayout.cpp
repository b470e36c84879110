// The match page's constraint sets: the basic set every pass makes, then
// the set of the layout style in force. An element a set does not name keeps
// the constraints the style before gave it.
#include "Classes/Chat/WNChatViewController.h"
#include "Classes/Comment/WNLiveCommentViewController.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Live/WNLiveDetailNullView.h"
#include "Classes/Live/WNLivePlayerNullView.h"
#include "Classes/Live/WNLiveUpDownViewController.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

namespace {

double scaledWidth(double points) { return ui::Screen::main().size().width * points / 1024; }
double scaledHeight(double points) { return ui::Screen::main().size().height * points / 768; }
// The video area's height.
double videoHeight() { return scaledHeight(323); }

}  // namespace

std::shared_ptr<ui::View> WNMatchDetailViewController::tabArea() { return magicController()->view(); }

std::shared_ptr<ui::View> WNMatchDetailViewController::supportPanel() { return upDownViewController()->view(); }

void WNMatchDetailViewController::updateViewConstraints() {
    if (!isViewLoaded()) return;
    makeBasicConstraints();
    switch (layoutStyle_) {
        case WNMatchLayoutStyleNormal:
        case WNMatchLayoutStyleEnded: makeNormalConstraints(); break;
        case WNMatchLayoutStyleFullScreen: makeFullScreenConstraints(); break;
        case WNMatchLayoutStyleKeyboard: makeKeyboardConstraints(); break;
        default: makeUnStartConstraints(); break;
    }
    view()->setNeedsLayout();
}

void WNMatchDetailViewController::makeBasicConstraints() {
    auto page = view();
    auto video = playerBackground();
    auto fillVideo = [&](ui::ConstraintMaker& make) { make.edges().equalTo(video); };
    if (displayButton_) displayButton_->remakeConstraints(fillVideo);
    matchEndView()->remakeConstraints(fillVideo);
    if (auto display = disPlayView_.lock()) display->remakeConstraints(fillVideo);
    restoreButton()->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.left().top().equalTo(page);
        make.width().equalTo(scaledWidth(42));
        make.height().equalTo(scaledHeight(51));
    });
    failedView()->remakeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(page); });
    auto tabs = tabArea();
    seperatorView()->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.top().bottom().equalTo(tabs);
        make.right().equalTo(tabs);
        make.width().equalTo(0.5);
    });
    auto navigation = magicController()->magicView()->navigationView();
    double arrowShift = showsChatLoginPrompt() ? scaledWidth(0.5) : 0;
    arrowImageView()->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.right().equalTo(rightOf(navigation)).offset(-arrowShift);
        make.centerY().equalTo(centerYOf(navigation));
        make.width().equalTo(scaledWidth(8));
        make.height().equalTo(scaledHeight(15));
    });
    double pane = rightPaneWidth();
    auto rightPane = [&](ui::ConstraintMaker& make) {
        make.top().bottom().right().equalTo(page);
        make.width().equalTo(pane);
    };
    commentViewController()->view()->remakeConstraints(rightPane);
    chatViewController()->view()->remakeConstraints(rightPane);
}

void WNMatchDetailViewController::makeNormalConstraints() {
    auto page = view();
    auto video = playerBackground();
    double translated = isTranslated_ ? rightPaneWidth() : 0;
    video->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.top().left().equalTo(page);
        make.height().equalTo(videoHeight());
        make.right().equalTo(page).offset(-translated);
    });
    supportPanel()->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.left().right().top().equalTo(page);
        make.height().equalTo(kSupportPanelHeight);
    });
    tabArea()->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(page).offset(videoHeight());
        make.left().bottom().equalTo(page);
        make.right().equalTo(rightOf(video));
    });
}

void WNMatchDetailViewController::makeFullScreenConstraints() {
    auto page = view();
    playerBackground()->remakeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(page); });
}

void WNMatchDetailViewController::makeKeyboardConstraints() {
    auto page = view();
    double pane = rightPaneWidth();
    chatViewController()->view()->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.top().right().equalTo(page);
        make.bottom().equalTo(page).offset(-keyboardHeight_);
        make.width().equalTo(pane);
    });
}

void WNMatchDetailViewController::makeUnStartConstraints() {
    auto page = view();
    auto support = supportPanel();
    double translated = isTranslated_ ? rightPaneWidth() : 0;
    support->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.top().left().equalTo(page);
        make.right().equalTo(page).offset(-translated);
        make.height().equalTo(kSupportPanelHeight);
    });
    playerBackground()->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.top().left().equalTo(page);
        make.right().equalTo(rightOf(support));
        make.height().equalTo(0);
    });
    tabArea()->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(bottomOf(support));
        make.right().equalTo(rightOf(support));
        make.left().bottom().equalTo(page);
    });
}
