#pragma once
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Classes/Mine/Collection/WNMineBaseCollectionCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// A favourite of My favourites: the picture on the left with a play mark
// and, in edit mode, the minus button on its top-right corner; the name and
// a second line on the right. The subclasses fill it from their record.
class WNCollectBaseCell : public WNMineBaseCollectionCell {
public:
    explicit WNCollectBaseCell(std::string reuseIdentifier);

    // Two columns in the right pane.
    static ui::Size itemSize();

    std::shared_ptr<ui::ImageView> pictureView;
    std::shared_ptr<ui::Label> nameLabel;
    std::shared_ptr<ui::Label> timeLabel;
    std::shared_ptr<ui::ImageView> vedioImageView;

protected:
    // The picture of "960*540" when given, else of the fallback size.
    void loadPicture(const nlohmann::json& imageUrl, const std::string& fallbackKey);
    // "MM月dd日 HH:mm" of a "yyyyMMddHHmmss" time.
    static std::string shownTime(const std::string& createTime);

    float leftMargin;
    float pictureWidth;
    float pictureHeight;
    float upMargin = 8;
    float rightLeftMargin;
    float nameHeight;
    float timeHeight;

private:
    void loadCollectionBase();
    void initCollectViewCell();
    void loadBaseCellButtonFrame();
    void loadMaskVedioView();
};
