#pragma once
#include <memory>

#include "platform/ui/View.h"

class TopicDetail;
class WNPasteLabel;

// The description block of a topic: the description in the user's text
// size (copyable), a hairline and the "精彩片段" heading over the strip.
// Built once; a text-size change builds a new block.
class WNTopicDetailDescView : public ui::View {
public:
    static constexpr const char* kHeading = "精彩片段";

    static std::shared_ptr<WNTopicDetailDescView> create(const std::shared_ptr<TopicDetail>& topic, bool isPushed);
    explicit WNTopicDetailDescView(bool isPushed);

    double height() const { return height_; }
    const std::shared_ptr<WNPasteLabel>& descLabel() const { return descLabel_; }

private:
    void addDescribeViewWithTopic(const TopicDetail* topic);

    bool isPushed_;
    double width_ = 0, contentWidth_ = 0, contentLeftMarin_ = 0, height_ = 0;
    std::shared_ptr<WNPasteLabel> descLabel_;
};
