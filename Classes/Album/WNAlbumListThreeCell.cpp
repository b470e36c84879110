#include "Classes/Album/WNAlbumListThreeCell.h"

#include "Classes/Album/WNAlbumTagView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

WNAlbumListThreeCell::WNAlbumListThreeCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : WNAlbumListBothCell(style, std::move(reuseIdentifier)) {
    rightImageView_ = makeThumbnail();
    contentView()->insertSubviewBelow(rightImageView_, tagView_.get());
}

void WNAlbumListThreeCell::setAlbum(std::shared_ptr<News> album) {
    WNAlbumListBothCell::setAlbum(std::move(album));
    loadThumbnail(leftImageView_, "400_300_1", kPlaceholder);
    loadThumbnail(midImageView_, "400_300_2", kPlaceholder);
    loadThumbnail(rightImageView_, "400_300_3", kPlaceholder);
}

void WNAlbumListThreeCell::layoutSubviews() {
    WNAlbumListBothCell::layoutSubviews();
    const double width = contentView()->bounds().size.width;
    const ui::Size thumbnail{ui::wScale(110), ui::hScale(83)};
    const double top = ui::hScale(13);
    leftImageView_->setFrame({ui::wScale(12), top, thumbnail.width, thumbnail.height});
    midImageView_->setFrame({ui::wScale(12) + thumbnail.width + ui::wScale(2), top, thumbnail.width, thumbnail.height});
    const double rightLeft = width - ui::wScale(12) - thumbnail.width;
    rightImageView_->setFrame({rightLeft, top, thumbnail.width, thumbnail.height});
    layoutTexts(thumbnail.height, rightLeft + thumbnail.width);
}
