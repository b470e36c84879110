#pragma once
#include "Classes/Helpers/Refresh/RefreshComponent.h"

// The pull-to-refresh header: sits above the content; pulling the content
// down past its height and letting go begins a refresh, during which the
// header stays in view (the top inset grows by its height).
class RefreshGifHeader : public RefreshComponent {
public:
    static constexpr double kHeight = 54;

    explicit RefreshGifHeader(Action refreshingAction);
    ~RefreshGifHeader() override;

    ui::Label& lastUpdatedTimeLabel() { return *lastUpdatedTimeLabel_; }

    void scrollViewContentOffsetDidChange() override;
    void placeInScrollView() override;

protected:
    void stateDidChange(RefreshState oldState) override;
    void didAttach() override;
    void willDetach() override;

private:
    std::shared_ptr<ui::Label> lastUpdatedTimeLabel_;
};
