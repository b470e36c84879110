#include "Classes/Helpers/Refresh/WNRefreshControls.h"

#include <cstdio>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace {
constexpr int kFrameCount = 16;
constexpr long kHeaderView = 1;
constexpr long kFooterView = 2;
}  // namespace

WNRefreshControls::WNRefreshControls(ui::ScrollView& scrollView) : scrollView_(scrollView) {}

WNRefreshControls::~WNRefreshControls() {
    // The controls may outlive their view when someone else holds them.
    if (header_) header_->clearRefreshingAction();
    if (footer_) footer_->clearRefreshingAction();
}

WNRefreshControls::Images WNRefreshControls::refreshFrames() {
    Images frames;
    for (int i = 1; i <= kFrameCount; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "%03d", i);
        frames.push_back(ui::Image::named(name));
    }
    return frames;
}

void WNRefreshControls::setUpRefreshControls(bool refreshNow, long refreshViewType) {
    Images frames = refreshFrames();
    switch (refreshViewType) {
        case WNRefreshViewTypeBoth:
            createHeaderWithImages(frames);
            createFooterWithImages(frames);
            break;
        case WNRefreshViewTypeFooter: createFooterWithImages(frames); return;
        case WNRefreshViewTypeHeader: createHeaderWithImages(frames); break;
        default: return;
    }
    if (refreshNow) startHeadRefresh();
}

void WNRefreshControls::createHeaderWithImages(const Images& images) {
    removeHeader();
    header_ = ui::make<RefreshGifHeader>([this] { loadHeaderRefresh(); });
    for (RefreshState state : {RefreshState::Idle, RefreshState::Pulling, RefreshState::Refreshing})
        header_->setImages(images, state);
    header_->lastUpdatedTimeLabel().setHidden(true);
    header_->stateLabel().setHidden(true);
    header_->attachTo(&scrollView_);
}

void WNRefreshControls::createFooterWithImages(const Images& images) {
    removeFooter();
    footer_ = ui::make<RefreshAutoGifFooter>([this] { loadFooterRefresh(); });
    footer_->setImages(images, RefreshState::Refreshing);
    footer_->setRefreshingTitleHidden(true);
    footer_->stateLabel().setHidden(true);
    footer_->attachTo(&scrollView_);
    footer_->setFooterHidden(true);
}

void WNRefreshControls::loadHeaderRefresh() {
    if (!sendHeaderRefresh() && header_) header_->endRefreshing();
}

void WNRefreshControls::loadFooterRefresh() {
    if (!sendFooterRefresh() && footer_) footer_->endRefreshing();
}

bool WNRefreshControls::automaticallyRefresh() const { return footer_ && footer_->isAutomaticallyRefresh(); }

void WNRefreshControls::setAutomaticallyRefresh(bool on) {
    if (footer_) footer_->setAutomaticallyRefresh(on);
}

void WNRefreshControls::hiddenHeader() {
    if (header_) header_->setHidden(true);
}

void WNRefreshControls::showHeader() {
    if (header_) header_->setHidden(false);
}

void WNRefreshControls::hiddenFooter() {
    if (footer_) footer_->setFooterHidden(true);
}

void WNRefreshControls::showFooter() {
    if (footer_) footer_->setFooterHidden(false);
}

void WNRefreshControls::startHeadRefresh() {
    if (header_) header_->beginRefreshing();
}

void WNRefreshControls::endHeadRefresh() {
    if (header_) header_->endRefreshing();
}

void WNRefreshControls::startFootRefresh() {
    if (footer_) footer_->beginRefreshing();
}

void WNRefreshControls::endFootRefresh() {
    if (footer_) footer_->endRefreshing();
}

void WNRefreshControls::setView(long which, const std::string& text, long status) {
    RefreshComponent* control = nullptr;
    if (which == kHeaderView)
        control = header_.get();
    else if (which == kFooterView)
        control = footer_.get();
    if (control) control->setTitle(text, static_cast<RefreshState>(status));
}

void WNRefreshControls::refreshControlsOffsetDidChange() {
    if (header_) header_->scrollViewContentOffsetDidChange();
    if (footer_) footer_->scrollViewContentOffsetDidChange();
}

void WNRefreshControls::placeRefreshControls() {
    if (header_) header_->placeInScrollView();
    if (footer_) footer_->placeInScrollView();
}

void WNRefreshControls::removeHeader() {
    if (!header_) return;
    header_->clearRefreshingAction();
    header_->attachTo(nullptr);
    header_.reset();
}

void WNRefreshControls::removeFooter() {
    if (!footer_) return;
    footer_->clearRefreshingAction();
    footer_->attachTo(nullptr);
    footer_.reset();
}
