#include "Classes/Helpers/Refresh/RefreshAutoGifFooter.h"

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

RefreshAutoGifFooter::RefreshAutoGifFooter(Action refreshingAction)
    : RefreshComponent(kHeight, std::move(refreshingAction)) {}

RefreshAutoGifFooter::~RefreshAutoGifFooter() = default;

void RefreshAutoGifFooter::setRefreshingTitleHidden(bool hidden) {
    refreshingTitleHidden_ = hidden;
    stateDidChange(state());
}

void RefreshAutoGifFooter::stateDidChange(RefreshState oldState) {
    RefreshComponent::stateDidChange(oldState);
    if (refreshingTitleHidden_ && state() == RefreshState::Refreshing) stateLabel().setText({});
}

void RefreshAutoGifFooter::setFooterHidden(bool hidden) {
    if (hidden == isHidden()) return;
    setHidden(hidden);
    setInsetGrown(!hidden && scrollView(), InsetEdge::Bottom);
    if (!hidden) placeInScrollView();
}

void RefreshAutoGifFooter::placeInScrollView() {
    ui::ScrollView* owner = scrollView();
    if (owner) setFrame({{0, owner->contentSize().height}, {owner->bounds().size.width, kHeight}});
}

void RefreshAutoGifFooter::didAttach() { setInsetGrown(!isHidden(), InsetEdge::Bottom); }

void RefreshAutoGifFooter::willDetach() { setInsetGrown(false, InsetEdge::Bottom); }

void RefreshAutoGifFooter::scrollViewContentOffsetDidChange() {
    ui::ScrollView* owner = scrollView();
    if (!owner || isHidden() || !automaticallyRefresh_ || state() != RefreshState::Idle) return;
    placeInScrollView();
    double offset = owner->contentOffset().y;
    double restingOffset = -owner->contentInset().top;
    bool contentFillsView = owner->contentInset().top + owner->contentSize().height > owner->bounds().size.height;
    if (contentFillsView) {
        if (offset + owner->bounds().size.height >= frame().maxY()) beginRefreshing();
    } else if (!owner->isDragging() && offset > restingOffset) {
        // A short list loads more when it springs back from being pushed up.
        beginRefreshing();
    }
}
