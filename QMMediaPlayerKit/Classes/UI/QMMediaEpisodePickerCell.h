#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableViewCell.h"

namespace ui {
class Label;
}
class QMMediaPlayRequest;

// One video of the episode list: its name, highlighted while it plays, and
// its length.
class QMMediaEpisodePickerCell : public ui::TableViewCell {
public:
    QMMediaEpisodePickerCell(long appearenceStyle, const std::string& reuseIdentifier);

    // Shows the list's entry at the row; the name takes the accent colour
    // when the entry's identifier is the one playing.
    void setupWithItem(const std::vector<std::shared_ptr<QMMediaPlayRequest>>& items, const std::string& streamID,
                       const ui::IndexPath& indexPath);

    long appearenceStyle() const { return appearenceStyle_; }
    void setAppearenceStyle(long style) { appearenceStyle_ = style; }
    const std::shared_ptr<ui::Label>& videoNameLabel() const { return videoNameLabel_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<ui::View>& belowSeperator() const { return belowSeperator_; }

    void layoutSubviews() override;
    std::string className() const override { return "QMMediaEpisodePickerCell"; }

private:
    long appearenceStyle_;
    std::shared_ptr<ui::Label> videoNameLabel_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<ui::View> belowSeperator_;
};
