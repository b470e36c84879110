#include "Classes/Mine/Collection/WNMineNewsCollectionCell.h"

#include <nlohmann/json.hpp>

#include "NetworkService/Model/News.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

void WNMineNewsCollectionCell::loadDataWithNews(const std::shared_ptr<News>& news) {
    if (!news) return;
    nameLabel->setNumberOfLines(3);
    nameLabel->setText(news->name());
    timeLabel->setText(shownTime(news->createTime()));
    vedioImageView->setHidden(news->newsType() != News::kVideoArticle);
    loadPicture(news->imageUrl(), "400*300");
}
