#pragma once
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace ui {
class Label;
}

// The weekday row over the month calendar: "周日" to "周六" on the
// calendar's column grid, today's weekday marked darker.
class WNWeekView : public ui::View {
public:
    WNWeekView();

    // The column grid shared with the month titles: seven 84-point columns,
    // 13 points from each side, equal gaps between them in a view this wide.
    static double columnX(int column, double viewWidth);
    static constexpr double kColumnWidth = 84;

    void loadAllWeekItems();
    void updateTodayIfNeeded();
    void layoutSubviews() override;

    const std::vector<std::shared_ptr<ui::Label>>& weekLabels() const { return weekLabels_; }
    const std::shared_ptr<ui::View>& separatorView() const { return separatorView_; }
    ui::Label* selectedLabel() const { return selectedLabel_; }

private:
    std::vector<std::shared_ptr<ui::Label>> weekLabels_;
    std::shared_ptr<ui::View> separatorView_;
    // Not owned: one of weekLabels_.
    ui::Label* selectedLabel_ = nullptr;
};
