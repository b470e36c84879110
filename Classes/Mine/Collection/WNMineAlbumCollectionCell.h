#pragma once
#include "Classes/Mine/Collection/WNCollectBaseCell.h"

class News;

// A collected album, with its number of pictures in a tag on the picture.
class WNMineAlbumCollectionCell : public WNCollectBaseCell {
public:
    static constexpr const char* kIdentifier = "AlbumCollectionCellID";

    explicit WNMineAlbumCollectionCell(std::string reuseIdentifier = kIdentifier);

    // The picture count, at the picture's bottom-right corner.
    std::shared_ptr<ui::Label> tagView;

    void loadDataWithAlbum(const std::shared_ptr<News>& album);
};
