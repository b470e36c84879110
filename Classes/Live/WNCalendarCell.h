#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/CollectionViewCell.h"

namespace ui { class Label; }

// One day of the match calendar: the day's number and, when known, how many
// matches it has. Days of a neighbouring month stay empty.
class WNCalendarCell : public ui::CollectionViewCell {
public:
    explicit WNCalendarCell(std::string reuseIdentifier = {});

    // day 0 empties the cell.
    void setDay(int day, std::optional<int64_t> matchCount, bool isToday);
    const std::shared_ptr<ui::Label>& dayLabel() const { return dayLabel_; }
    const std::shared_ptr<ui::Label>& countLabel() const { return countLabel_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNCalendarCell"; }

private:
    std::shared_ptr<ui::Label> dayLabel_;
    std::shared_ptr<ui::Label> countLabel_;
};
