#pragma once
#include "Classes/Mine/Collection/WNCollectBaseCell.h"

class News;

// A collected news item; a video item shows the play mark.
class WNMineNewsCollectionCell : public WNCollectBaseCell {
public:
    static constexpr const char* kIdentifier = "NewsCollectionCellID";

    explicit WNMineNewsCollectionCell(std::string reuseIdentifier = kIdentifier)
        : WNCollectBaseCell(std::move(reuseIdentifier)) {}

    void loadDataWithNews(const std::shared_ptr<News>& news);
};
