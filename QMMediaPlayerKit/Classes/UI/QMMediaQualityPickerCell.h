#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableViewCell.h"

namespace ui {
class Label;
}
class QMMediaPlayerItem;

// One quality of the quality list between thin lines; the remembered
// quality of its kind of stream is highlighted.
class QMMediaQualityPickerCell : public ui::TableViewCell {
public:
    QMMediaQualityPickerCell(long appearenceStyle, const std::string& reuseIdentifier);

    void configCellWithItem(const std::vector<std::shared_ptr<QMMediaPlayerItem>>& items,
                            const ui::IndexPath& indexPath);

    long appearenceStyle() const { return appearenceStyle_; }
    void setAppearenceStyle(long style) { appearenceStyle_ = style; }
    const std::shared_ptr<ui::Label>& qualityNameLabel() const { return qualityNameLabel_; }
    // Shown on the first row only.
    const std::shared_ptr<ui::View>& aboveSeperator() const { return aboveSeperator_; }
    const std::shared_ptr<ui::View>& belowSeperator() const { return belowSeperator_; }

    void layoutSubviews() override;
    std::string className() const override { return "QMMediaQualityPickerCell"; }

private:
    long appearenceStyle_;
    std::shared_ptr<ui::Label> qualityNameLabel_;
    std::shared_ptr<ui::View> aboveSeperator_;
    std::shared_ptr<ui::View> belowSeperator_;
};
