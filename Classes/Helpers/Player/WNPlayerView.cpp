#include "Classes/Helpers/Player/WNPlayerView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Screen.h"

namespace {

// The band: a margin above the player, the 16:9 player, a margin under it,
// and the hairline.
double playerTop() { return ui::hScale(28); }
double playerHeight() { return ui::hScale(323); }
double lineTop() { return ui::hScale(28) + ui::hScale(323) + ui::hScale(28); }
double lineHeight() { return ui::hScale(0.5); }

}  // namespace

WNPlayerView::WNPlayerView() {
    initFrame();
    setBackgroundColor(ui::Color::whiteColor());
    setHidden(true);
    auto line = ui::make<ui::View>();
    line->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#e7e7e7"));
    addSubview(line);
    bottomLine_ = line;
    // The hairline's constraints need the band in its owner's hands; they
    // are made in the first constraints pass.
    setNeedsUpdateConstraints();
}

WNPlayerView::~WNPlayerView() = default;

void WNPlayerView::initFrame() {
    height_ = lineTop() + lineHeight();
    // The band spans the page's text column: the screen less 155 design
    // units on each side; the player is 575 units wide in it.
    double screenWidth = ui::Screen::main().size().width;
    playerLeftMargin_ = (screenWidth - 2 * ui::wScale(155) - ui::wScale(575)) / 2;
}

void WNPlayerView::showPlayerView(const std::shared_ptr<ui::View>& playerView) {
    if (!playerView) return;
    addSubview(playerView);
    playerView_ = playerView;
    setHidden(false);
    playerView->setHidden(false);
    isShow_ = true;
    addNormalConstrains();
    setNeedsUpdateConstraints();
}

void WNPlayerView::hidePlayerView() {
    auto player = playerView_.lock();
    if (player && player->superview() == this) {
        // The host gets its view back without the band's placement.
        player->remakeConstraints([](ui::ConstraintMaker&) {});
        player->removeFromSuperview();
        playerView_.reset();
    }
    isShow_ = false;
    setHidden(true);
    addNormalConstrains();
    setNeedsUpdateConstraints();
}

void WNPlayerView::changeFullScreenMode(bool fullScreen) {
    if (fullScreen)
        addFullScreenConstraints();
    else
        addNormalConstrains();
}

void WNPlayerView::updateConstraints() { layoutBottomLine(); }

void WNPlayerView::layoutBottomLine() {
    auto line = bottomLine_.lock();
    if (!line || line->superview() != this) return;
    line->remakeConstraints([](ui::ConstraintMaker& make) {
        make.left().right().equalTo(0);
        make.height().equalTo(lineHeight());
        make.top().equalTo(lineTop());
    });
}

void WNPlayerView::addNormalConstrains() {
    layoutBottomLine();
    auto player = playerView_.lock();
    if (!isShow_ || !player || player->superview() != this) return;
    double margin = playerLeftMargin_;
    player->remakeConstraints([margin](ui::ConstraintMaker& make) {
        make.left().equalTo(margin);
        make.right().equalTo(-margin);
        make.top().equalTo(playerTop());
        make.height().equalTo(playerHeight());
    });
    setNeedsLayout();
}

void WNPlayerView::addFullScreenConstraints() {
    auto player = playerView_.lock();
    if (!isShow_ || !player || player->superview() != this) return;
    player->remakeConstraints([](ui::ConstraintMaker& make) { make.edges().equalTo(0); });
    setNeedsLayout();
}
