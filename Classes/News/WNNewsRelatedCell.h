#pragma once
#include <memory>

#include "platform/ui/CollectionViewCell.h"

class News;
namespace ui {
class CollectionView;
class ImageView;
class Label;
}  // namespace ui

// A small news card: picture, two lines of title, date, and a duration band
// over the picture of a video article. Both related-news lists use it.
class WNNewsRelatedCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "Match_news";

    explicit WNNewsRelatedCell(std::string reuseIdentifier = kReuseIdentifier);
    static void registerIn(ui::CollectionView& collectionView);
    static std::shared_ptr<WNNewsRelatedCell> cellWithCollectionView(ui::CollectionView& collectionView,
                                                                     const ui::IndexPath& indexPath);
    // The height every owner gives the card.
    static double cellHeight();
    static double cellWidth();

    void setNews(std::shared_ptr<News> news);
    const std::shared_ptr<News>& news() const { return news_; }
    void setHighlighted(bool highlighted) override;

    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::View>& durationView() const { return durationView_; }
    const std::shared_ptr<ui::Label>& durationTimeLabel() const { return durationTimeLabel_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<News> news_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::View> durationView_;
    std::shared_ptr<ui::Label> durationTimeLabel_;
    std::shared_ptr<ui::ImageView> iconView_;
    double pictureWidth_, pictureHeight_, upMargin_, nameHeight_, timeHeight_;
};
