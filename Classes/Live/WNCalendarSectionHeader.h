#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/ui/CollectionViewReusableView.h"

namespace ui {
class Label;
}

// The title of a month in the match calendar, in the column of the
// month's first weekday.
class WNCalendarSectionHeader : public ui::CollectionViewReusableView {
public:
    explicit WNCalendarSectionHeader(std::string reuseIdentifier = {});

    void setMonthDate(foundation::Date month);
    const foundation::Date& monthDate() const { return monthDate_; }
    static const std::vector<std::string>& monthList();

    void layoutSubviews() override;
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

private:
    foundation::Date monthDate_;
    std::shared_ptr<ui::Label> titleLabel_;
};
