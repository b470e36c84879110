#include "Classes/Mine/Collection/WNMineTopicCollectionCell.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/TopicDetail.h"
#include "NetworkService/Model/Video.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

WNMineTopicCollectionCell::WNMineTopicCollectionCell(std::string reuseIdentifier)
    : WNCollectBaseCell(std::move(reuseIdentifier)) {
    timeLabel->setNumberOfLines(0);
}

void WNMineTopicCollectionCell::loadDataWithTopic(const std::shared_ptr<TopicDetail>& topic) {
    if (!topic) return;
    ui::Rect name = nameLabel->frame();
    name.size.height = nameLabel->font().pointSize() + 2;
    nameLabel->setFrame(name);
    nameLabel->setNumberOfLines(1);
    nameLabel->setText(topic->title());

    ui::Rect second = timeLabel->frame();
    auto videos = topic->videos();
    if (!videos.empty() && videos.front()) {
        std::string text = videos.front()->name();
        // Within the line's width, as many lines as the name needs.
        double measured = WNUtitiesMethod::sizeForString(text, timeLabel->font(),
                                                         {second.size.width, std::numeric_limits<double>::infinity()})
                              .height;
        // At most about three lines of the second line's font.
        second.size.height = static_cast<float>(std::min(measured, (timeLabel->font().pointSize() + 2) * 3.2));
        timeLabel->setText(text);
        vedioImageView->setHidden(false);
    } else {
        timeLabel->setText("");
        vedioImageView->setHidden(true);
    }
    second.origin.y = name.origin.y + name.size.height + ui::wScale(9);
    timeLabel->setFrame(second);
    loadPicture(topic->imageUrl(), "400*300");
}
