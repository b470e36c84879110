#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {
class Image;
class ImageView;
class Label;
class ScrollView;
}  // namespace ui

// The pull-to-refresh controls' states, numbered as pages pass them on.
enum class RefreshState { Idle = 1, Pulling = 2, Refreshing = 3 };

// A pull-to-refresh control that lives inside a scroll view: a row of
// animated frames and a state title. It follows the scroll view's offset
// (its owner forwards every change) and runs its refreshing action once a
// refresh has begun.
class RefreshComponent : public ui::View {
public:
    using Action = std::function<void()>;

    RefreshComponent(double height, Action refreshingAction);
    ~RefreshComponent() override;

    RefreshState state() const { return state_; }
    bool isRefreshing() const { return state_ == RefreshState::Refreshing; }
    // Enters the refreshing state at once; the action follows on the next
    // turn of the main loop, so an owner created with a refresh under way
    // can still be given its delegate first.
    void beginRefreshing();
    void endRefreshing();
    void clearRefreshingAction() { action_ = nullptr; }

    // Frames shown in a state; the refreshing state cycles through them.
    void setImages(const std::vector<std::shared_ptr<ui::Image>>& images, RefreshState state);
    const std::vector<std::shared_ptr<ui::Image>>& imagesForState(RefreshState state) const;
    void setTitle(const std::string& title, RefreshState state);
    std::string titleForState(RefreshState state) const;

    ui::Label& stateLabel() { return *stateLabel_; }
    ui::ImageView& gifView() { return *gifView_; }
    double controlHeight() const { return height_; }

    // Installs the control in the scroll view (null: takes it out).
    void attachTo(ui::ScrollView* scrollView);
    ui::ScrollView* scrollView() const { return scrollView_; }
    // The owner calls these after every offset change and layout pass.
    virtual void scrollViewContentOffsetDidChange() {}
    virtual void placeInScrollView() = 0;

    void layoutSubviews() override;
    void describe(std::vector<std::string>& words) const override;

protected:
    virtual void stateDidChange(RefreshState oldState);
    void setState(RefreshState state);
    virtual void didAttach() {}
    virtual void willDetach() {}
    // Grows (or gives back) the scroll view's top or bottom inset by this
    // control's height, once.
    enum class InsetEdge { Top, Bottom };
    void setInsetGrown(bool grown, InsetEdge edge);

private:
    void showState();

    double height_;
    Action action_;
    RefreshState state_ = RefreshState::Idle;
    std::map<RefreshState, std::vector<std::shared_ptr<ui::Image>>> images_;
    std::map<RefreshState, std::string> titles_;
    std::shared_ptr<ui::Label> stateLabel_;
    std::shared_ptr<ui::ImageView> gifView_;
    ui::ScrollView* scrollView_ = nullptr;
    bool insetGrown_ = false;
};
