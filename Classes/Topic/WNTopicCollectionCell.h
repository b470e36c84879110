#pragma once
#include <memory>
#include <string>

#include "platform/ui/CollectionViewCell.h"

class Video;
namespace ui {
class CollectionView;
class ImageView;
class Label;
}  // namespace ui

// One video card of a topic's strip: thumbnail with a duration band, the
// title below, in the accent colour while the video is the playing one.
class WNTopicCollectionCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "Topic_Videos";

    explicit WNTopicCollectionCell(std::string reuseIdentifier);

    static void registerIn(ui::CollectionView& collectionView);
    static std::shared_ptr<WNTopicCollectionCell> cellWithCollectionView(ui::CollectionView& collectionView,
                                                                         const ui::IndexPath& indexPath);
    static double cellHeight();
    static double cellWidth();

    void setVideo(std::shared_ptr<Video> video);
    void setSelectedView(bool playing);
    const std::shared_ptr<Video>& video() const { return video_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& durationTimeLabel() const { return durationTimeLabel_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<Video> video_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> durationView_;
    std::shared_ptr<ui::Label> durationTimeLabel_;
    std::shared_ptr<ui::ImageView> iconView_;
    double pictureWidth_;
    double pictureHeight_;
    double upMargin_;
    double nameHeight_;
};
