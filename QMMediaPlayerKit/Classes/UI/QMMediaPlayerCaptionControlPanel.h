#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerAirPlayViewDelegate.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerLayoutPass.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui
class QMMediaPlayerAirPlayView;
class QMMediaPlayerButton;
class QMMediaPlayerCaptionControlPanelDelegate;

// The top bar of the player page: the title and a row of controls (back to
// live, qualities, excerpts, stall complaint, AirPlay, share). The page
// decides which controls show through their hidden flags; the bar lays out
// the shown ones for the orientation and the style and reports every tap.
class QMMediaPlayerCaptionControlPanel : public ui::View, public QMMediaPlayerAirPlayViewDelegate {
public:
    explicit QMMediaPlayerCaptionControlPanel(long appearenceStyle);

    // Held weakly: the page owns the bar.
    void setDelegate(const std::weak_ptr<QMMediaPlayerCaptionControlPanelDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<QMMediaPlayerCaptionControlPanelDelegate> delegate() const { return delegate_.lock(); }
    long appearenceStyle() const { return appearenceStyle_; }

    // These only store; the page asks for a new layout afterwards.
    bool isFullScreen() const { return isFullScreen_; }
    void setIsFullScreen(bool on) { isFullScreen_ = on; }
    // HD style: title, back to live and share also outside full screen.
    bool isShowInProtraitStyle() const { return isShowInProtraitStyle_; }
    void setIsShowInProtraitStyle(bool on) { isShowInProtraitStyle_ = on; }

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    // HD style only; null otherwise.
    const std::shared_ptr<QMMediaPlayerButton>& backToLiveButton() const { return backToLiveButton_; }
    // Compact style only; null otherwise.
    const std::shared_ptr<QMMediaPlayerButton>& excerptsButton() const { return excerptsButton_; }
    const std::shared_ptr<QMMediaPlayerButton>& streamListButton() const { return streamListButton_; }
    const std::shared_ptr<ui::Button>& bufferButton() const { return bufferButton_; }
    const std::shared_ptr<ui::Button>& shareButton() const { return shareButton_; }
    const std::shared_ptr<QMMediaPlayerAirPlayView>& airPlayView() const { return airPlayView_; }
    const std::shared_ptr<ui::ImageView>& backGroundImageView() const { return backGroundImageView_; }
    const std::vector<std::shared_ptr<ui::LayoutConstraint>>& constraintsList() const { return layout_.constraints(); }
    const std::map<std::string, double>& metrics() const { return metrics_; }
    const std::map<std::string, std::shared_ptr<ui::View>>& subViewsDictionary() const { return subViewsDictionary_; }

    void backToLiveButtonAction(ui::Button& sender);
    void excerptsButtonAction(ui::Button& sender);
    void streamListButtonAction(ui::Button& sender);
    void bufferButtonAction(ui::Button& sender);
    void shareButtonAction(ui::Button& sender);
    // From the AirPlay control: shows or hides it, and always tells the delegate.
    void didBrowserAvailableAirplayDevices(bool available) override;

    void updateConstraints() override;
    std::string className() const override { return "QMMediaPlayerCaptionControlPanel"; }

private:
    // One control of a right-aligned row and the space left of it.
    struct RowItem {
        std::shared_ptr<ui::View> view;
        ui::Size size;
        double gapBefore;
    };
    // Controls are centred vertically, or their bottom this far above the bar's.
    using RowAlignment = std::optional<double>;

    void makeControls();
    // The AirPlay control reports to the bar, which is shared only after construction.
    void listenToAirPlay();
    std::shared_ptr<QMMediaPlayerButton> makeBorderedButton(
        const char* title, double fontSize, void (QMMediaPlayerCaptionControlPanel::*action)(ui::Button&));
    void layoutHDPortrait();
    void layoutHDLandscape();
    void layoutCompactPortrait();
    void layoutCompactLandscape();
    // The controls from the right edge leftwards, the title from titleLeft
    // up to the first of them.
    void placeTitleAndRow(double titleLeft, const std::vector<RowItem>& items, double trailingGap,
                          RowAlignment alignment);
    void placeAloneAtRight(const std::shared_ptr<ui::View>& view, ui::Size size, RowAlignment alignment);
    void alignVertically(ui::ConstraintMaker& make, RowAlignment alignment) const;
    static bool isShown(const std::shared_ptr<ui::View>& view) { return view && !view->isHidden(); }
    double metric(const char* name) const { return metrics_.at(name); }

    const long appearenceStyle_;
    std::weak_ptr<QMMediaPlayerCaptionControlPanelDelegate> delegate_;
    bool isFullScreen_ = false;
    bool isShowInProtraitStyle_ = false;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<QMMediaPlayerButton> backToLiveButton_;
    std::shared_ptr<QMMediaPlayerButton> excerptsButton_;
    std::shared_ptr<QMMediaPlayerButton> streamListButton_;
    std::shared_ptr<ui::Button> bufferButton_;
    std::shared_ptr<ui::Button> shareButton_;
    std::shared_ptr<QMMediaPlayerAirPlayView> airPlayView_;
    std::shared_ptr<ui::ImageView> backGroundImageView_;
    std::map<std::string, double> metrics_;
    std::map<std::string, std::shared_ptr<ui::View>> subViewsDictionary_;
    QMMediaPlayerLayoutPass layout_;
};
