#include "Classes/Helpers/Refresh/RefreshGifHeader.h"

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

RefreshGifHeader::RefreshGifHeader(Action refreshingAction) : RefreshComponent(kHeight, std::move(refreshingAction)) {
    lastUpdatedTimeLabel_ = ui::make<ui::Label>();
    addSubview(lastUpdatedTimeLabel_);
}

RefreshGifHeader::~RefreshGifHeader() = default;

void RefreshGifHeader::placeInScrollView() {
    ui::ScrollView* owner = scrollView();
    if (owner) setFrame({{0, -kHeight}, {owner->bounds().size.width, kHeight}});
}

void RefreshGifHeader::didAttach() {
    // A short list can still be pulled.
    scrollView()->setAlwaysBounceVertical(true);
}

void RefreshGifHeader::willDetach() { setInsetGrown(false, InsetEdge::Top); }

// Idle -> Pulling once the content is pulled a header's height below its
// resting place; Pulling -> Idle when pushed back; letting go while
// Pulling begins the refresh.
void RefreshGifHeader::scrollViewContentOffsetDidChange() {
    ui::ScrollView* owner = scrollView();
    if (!owner || isHidden() || isRefreshing()) return;
    double restingOffset = -owner->contentInset().top;
    double offset = owner->contentOffset().y;
    double pullingOffset = restingOffset - kHeight;
    if (owner->isDragging()) {
        if (state() == RefreshState::Idle && offset < pullingOffset)
            setState(RefreshState::Pulling);
        else if (state() == RefreshState::Pulling && offset >= pullingOffset)
            setState(RefreshState::Idle);
    } else if (state() == RefreshState::Pulling) {
        beginRefreshing();
    }
}

void RefreshGifHeader::stateDidChange(RefreshState oldState) {
    RefreshComponent::stateDidChange(oldState);
    ui::ScrollView* owner = scrollView();
    if (!owner) return;
    if (state() == RefreshState::Refreshing) {
        setInsetGrown(true, InsetEdge::Top);
        owner->setContentOffset({owner->contentOffset().x, -owner->contentInset().top});
    } else if (oldState == RefreshState::Refreshing) {
        setInsetGrown(false, InsetEdge::Top);
        if (owner->contentOffset().y < -owner->contentInset().top)
            owner->setContentOffset({owner->contentOffset().x, -owner->contentInset().top});
    }
}
