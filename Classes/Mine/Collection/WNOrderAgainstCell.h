#pragma once
#include "Classes/Mine/Collection/WNOrderBaseCell.h"

// A reservation of a match between two sides: both logos and names, with
// "VS" between them before the start and the score once it has passed.
class WNOrderAgainstCell : public WNOrderBaseCell {
public:
    static constexpr const char* kIdentifier = "OrderAgainstCollectionCellID";

    explicit WNOrderAgainstCell(std::string reuseIdentifier = kIdentifier);

    std::shared_ptr<ui::ImageView> leftPictureView;
    std::shared_ptr<ui::ImageView> rightPictureView;
    std::shared_ptr<ui::Label> leftNameLabel;
    std::shared_ptr<ui::Label> rightNameLabel;
    std::shared_ptr<ui::ImageView> vsImageView;
    std::shared_ptr<ui::Label> vsScoreLabel;

    void loadDataWithMacth(const std::shared_ptr<Match>& match) override;

private:
    void loadLeftPart();
    void loadVsImageAndLabel();
    void showSide(const std::shared_ptr<ui::ImageView>& logo, const std::shared_ptr<ui::Label>& name,
                  const std::string& teamName, const std::string& logoUrl);

    double leftMargin;
    double upMargin;
    double pictureWidth;
    double pictureHeight;
    double nameHeight;
};
