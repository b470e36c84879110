#pragma once
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
class View;
}  // namespace ui
class Match;
class WNMatchButton;

// A row of a day page: a white card with the start time, the title, the state
// button, the live badge and the match picture; the focused row (the match
// playing in the match page) wears an accent border.
class WNHallMatchCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "cell.against.Identifier";

    WNHallMatchCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    ~WNHallMatchCell() override;

    virtual void setMatch(std::shared_ptr<Match> match);
    const std::shared_ptr<Match>& match() const { return match_; }
    // Focused or not: the border, and for a started match the button's selection.
    void updateCellState(bool selected);

    void layoutSubviews() override;

    const std::shared_ptr<ui::View>& matchView() const { return matchView_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<WNMatchButton>& playButton() const { return playButton_; }
    const std::shared_ptr<ui::View>& iconBackView() const { return iconBackView_; }
    const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<ui::View>& separatorView() const { return separatorView_; }
    const std::shared_ptr<ui::View>& shadeView() const { return shadeView_; }
    const std::shared_ptr<ui::Label>& livingLabel() const { return livingLabel_; }

protected:
    // Lays out the card's views; subclasses place theirs after.
    virtual void layoutMatchView();

private:
    std::shared_ptr<ui::View> matchView_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<WNMatchButton> playButton_;
    std::shared_ptr<ui::View> iconBackView_;
    std::shared_ptr<ui::ImageView> iconView_;
    std::shared_ptr<ui::View> separatorView_;
    std::shared_ptr<ui::View> shadeView_;
    std::shared_ptr<ui::Label> livingLabel_;
    std::shared_ptr<Match> match_;
};
