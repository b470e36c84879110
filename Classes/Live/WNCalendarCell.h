#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/Date.h"
#include "platform/ui/CollectionViewCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// A day of the match calendar: the day's number of matches in a strip at
// the top, the day number under it. Today is ringed and blue; a day with
// matches is light blue, one without grey and cannot be touched.
class WNCalendarCell : public ui::CollectionViewCell {
public:
    explicit WNCalendarCell(std::string reuseIdentifier = {});

    // The day belongs to a neighbouring month: the cell shows nothing.
    void setNeedHidden(bool hidden);
    bool needHidden() const { return needHidden_; }
    void updateMatchCount(std::optional<int64_t> count, foundation::Date date);
    void updateCellState();
    void updateCornerRadius();

    void layoutSubviews() override;

    const std::optional<int64_t>& matchCount() const { return matchCount_; }
    const foundation::Date& date() const { return date_; }
    const std::shared_ptr<ui::View>& countView() const { return countView_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& countLabel() const { return countLabel_; }
    const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }

private:
    bool needHidden_ = false;
    std::optional<int64_t> matchCount_;
    foundation::Date date_;
    std::shared_ptr<ui::View> countView_;
    std::shared_ptr<ui::Label> timeLabel_, countLabel_;
    std::shared_ptr<ui::ImageView> iconView_;
};
