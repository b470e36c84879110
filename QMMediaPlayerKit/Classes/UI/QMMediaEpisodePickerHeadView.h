#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class Label;
}

// The day header of the episode list: the day's name between two thin lines.
class QMMediaEpisodePickerHeadView : public ui::View {
public:
    static constexpr double kHeight = 21;

    explicit QMMediaEpisodePickerHeadView(const ui::Rect& frame);

    void updateDateLabelWith(const std::string& text);
    const std::shared_ptr<ui::Label>& dateLabel() const { return dateLabel_; }
    // Hidden unless the header is the first one.
    const std::shared_ptr<ui::View>& aboveSeperator() const { return aboveSeperator_; }
    const std::shared_ptr<ui::View>& belowSeperator() const { return belowSeperator_; }

    void layoutSubviews() override;
    std::string className() const override { return "QMMediaEpisodePickerHeadView"; }

private:
    std::shared_ptr<ui::Label> dateLabel_;
    std::shared_ptr<ui::View> aboveSeperator_;
    std::shared_ptr<ui::View> belowSeperator_;
};
