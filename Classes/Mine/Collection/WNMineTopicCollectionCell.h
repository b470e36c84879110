#pragma once
#include "Classes/Mine/Collection/WNCollectBaseCell.h"

class TopicDetail;

// A collected topic: its title on one line, the name of its first video
// below (up to about three lines) with the play mark.
class WNMineTopicCollectionCell : public WNCollectBaseCell {
public:
    static constexpr const char* kIdentifier = "TopicCollectionCellID";

    explicit WNMineTopicCollectionCell(std::string reuseIdentifier = kIdentifier);

    void loadDataWithTopic(const std::shared_ptr<TopicDetail>& topic);
};
