#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/ui/View.h"

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

// The top bar of the match calendar: today's date and weekday, today's
// number of matches, and the button back to today's month.
class WNCalendarHeader : public ui::View {
public:
    WNCalendarHeader();

    const std::optional<int64_t>& matchCount() const { return matchCount_; }
    // None shows 0.
    void setMatchCount(std::optional<int64_t> count);
    void updateDateText();

    void layoutSubviews() override;

    const std::shared_ptr<ui::Button>& todayButton() const { return todayButton_; }
    const std::shared_ptr<ui::Label>& dateLabel() const { return dateLabel_; }
    const std::shared_ptr<ui::Label>& coutLabel() const { return coutLabel_; }
    const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }

private:
    std::optional<int64_t> matchCount_;
    std::shared_ptr<ui::Button> todayButton_;
    std::shared_ptr<ui::Label> dateLabel_, coutLabel_;
    std::shared_ptr<ui::ImageView> iconView_;
};
