#pragma once
#include "Classes/Album/WNAlbumListBothCell.h"

// An album row with three smaller thumbnails ("400_300_1" to "400_300_3");
// the photo count sits on the third.
class WNAlbumListThreeCell : public WNAlbumListBothCell {
public:
    static constexpr const char* kReuseIdentifier = "cell.IdentifierTypeThree";
    static constexpr const char* kPlaceholder = "album_220_166";
    static constexpr double kRowHeight = 151;  // of 768

    WNAlbumListThreeCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    void setAlbum(std::shared_ptr<News> album) override;
    const std::shared_ptr<ui::ImageView>& rightImageView() const { return rightImageView_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> rightImageView_;
};
