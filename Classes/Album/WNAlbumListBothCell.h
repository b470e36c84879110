#pragma once
#include <memory>

#include "platform/ui/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui
class News;
class WNAlbumTagView;

// An album row with two thumbnails side by side ("400_300_1", "400_300_2"),
// the title and date under them and the photo count on the second one. The
// chosen row is framed in the accent colour.
class WNAlbumListBothCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "cell.IdentifierTypeBoth";
    static constexpr const char* kPlaceholder = "album_332_250";
    static constexpr const char* kAccent = "#00cfd1";
    static constexpr double kRowHeight = 193;  // of 768

    WNAlbumListBothCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    virtual void setAlbum(std::shared_ptr<News> album);
    const std::shared_ptr<News>& album() const { return album_; }
    // The chosen look and the normal look.
    void selectRowAtIndexPath();
    void deselectRowAtIndexPath();
    bool isCurrent() const { return isCurrent_; }

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::ImageView>& leftImageView() const { return leftImageView_; }
    const std::shared_ptr<ui::ImageView>& midImageView() const { return midImageView_; }
    const std::shared_ptr<WNAlbumTagView>& tagView() const { return tagView_; }
    const std::shared_ptr<ui::View>& bottomView() const { return bottomView_; }
    void layoutSubviews() override;

protected:
    static std::shared_ptr<ui::ImageView> makeThumbnail();
    // Loads the thumbnail of the key of imageUrl, the placeholder until then.
    void loadThumbnail(const std::shared_ptr<ui::ImageView>& view, const char* key, const char* placeholder) const;
    // Title, time and tag under and on thumbnails of this size whose last one ends at lastRight.
    void layoutTexts(double thumbnailHeight, double lastRight);

    std::shared_ptr<News> album_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::ImageView> leftImageView_;
    std::shared_ptr<ui::ImageView> midImageView_;
    std::shared_ptr<WNAlbumTagView> tagView_;
    std::shared_ptr<ui::View> separationLine_;
    std::shared_ptr<ui::View> bottomView_;
    bool isCurrent_ = false;
};
