#pragma once
#include <memory>
#include <string>

#include "Classes/Helpers/Cells/WNBaseSelectCell.h"

class Topic;
class WNTopicBaseCell;
namespace ui {
class Button;
class ImageView;
}  // namespace ui

class WNTopicBaseCellDelegate {
public:
    virtual ~WNTopicBaseCellDelegate() = default;
    // tag: -1 the large picture; 1, 3, 4 a thumbnail (its video's position).
    virtual void imageViewClick(WNTopicBaseCell& cell, int tag) = 0;
};

// A topic card of the topic list: the title, the large picture with the
// first video's title across its bottom; chosen, title and border take the
// accent colour.
class WNTopicBaseCell : public WNBaseSelectCell {
public:
    static constexpr const char* kReuseIdentifier = "WNTopicBaseCellID";
    static constexpr int kLargePictureTag = -1;

    WNTopicBaseCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    static double cellHeight();
    virtual void loadDataWithTopic(const std::shared_ptr<Topic>& topic);
    void selectRowAtIndexPath() override;
    void deselectRowAtIndexPath() override;

    std::weak_ptr<WNTopicBaseCellDelegate> delegate;
    const std::shared_ptr<ui::Button>& largeImageView() const { return largeImageView_; }
    const std::shared_ptr<ui::ImageView>& largePicture() const { return largePicture_; }
    const std::shared_ptr<ui::Label>& subtitleLabel() const { return subtitleLabel_; }
    const std::shared_ptr<ui::View>& cellBackgroundView() const { return cellBackgroundView_; }

protected:
    // A picture button on the card that reports its tag when tapped; the
    // picture itself is the returned image view inside it.
    std::shared_ptr<ui::ImageView> addPictureButton(const ui::Rect& frame, int tag,
                                                    std::shared_ptr<ui::Button>& button);

    std::shared_ptr<ui::View> cellBackgroundView_;

private:
    std::shared_ptr<ui::Button> largeImageView_;
    std::shared_ptr<ui::ImageView> largePicture_;
    std::shared_ptr<ui::View> subtitleBackgroundView_;
    std::shared_ptr<ui::Label> subtitleLabel_;
};

// A topic card with a row of three thumbnails (videos 1, 3 and 4) under
// the large picture, for topics with five videos or more.
class WNTopicImagesCell : public WNTopicBaseCell {
public:
    static constexpr const char* kReuseIdentifier = "WNTopicImagesCellID";
    static constexpr size_t kMinimumVideos = 5;

    WNTopicImagesCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    static double cellHeight();
    void loadDataWithTopic(const std::shared_ptr<Topic>& topic) override;
    const std::shared_ptr<ui::Button>& thumbnailButton(size_t i) const { return buttons_[i]; }

private:
    std::shared_ptr<ui::Button> buttons_[3];
    std::shared_ptr<ui::ImageView> thumbnails_[3];
};
