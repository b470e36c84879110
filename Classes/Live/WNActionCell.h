#pragma once
#include <memory>
#include <string>

#include "NetworkService/Model/Action.h"
#include "platform/ui/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// One row of the event time line: the line runs down the middle through a
// dot coloured by the kind of event; the left team's event is drawn left of
// it, the right team's right of it, each with a tick, the match time, the
// kind's icon and the player names.
class WNActionCell : public ui::TableViewCell {
public:
    WNActionCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    ~WNActionCell() override;

    void refreshCellWithAction(const Action& action, bool isLeft);
    // Places every part for the side of the last event shown.
    void updateConstraints() override;

    const std::shared_ptr<Action>& action() const { return action_; }
    bool isLeft() const { return isLeft_; }
    const std::shared_ptr<ui::View>& upLine() const { return upLine_; }
    const std::shared_ptr<ui::View>& downLine() const { return downLine_; }
    const std::shared_ptr<ui::View>& centerRound() const { return centerRound_; }
    const std::shared_ptr<ui::View>& separator() const { return separator_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<ui::Label>& upNameLabel() const { return upNameLabel_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    ui::Size nameSize() const { return nameSize_; }

private:
    void showKind(const std::string& type);
    // The tick, time, icon and names on the side of the event.
    void placeSide();

    std::shared_ptr<Action> action_;
    bool isLeft_ = true;
    ui::Size nameSize_;
    std::shared_ptr<ui::View> upLine_, downLine_, centerRound_, separator_;
    std::shared_ptr<ui::Label> timeLabel_, upNameLabel_, nameLabel_;
    std::shared_ptr<ui::ImageView> iconView_;
};
