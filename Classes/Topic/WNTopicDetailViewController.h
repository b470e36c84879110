#pragma once
#include <string>

#include "platform/ui/ViewController.h"

// A stand-alone topic page for one topic id. For now it keeps the id; the
// page's content comes with the topics feature.
class WNTopicDetailViewController : public ui::ViewController {
public:
    explicit WNTopicDetailViewController(std::string topicId) : topicId_(std::move(topicId)) {}
    const std::string& topicId() const { return topicId_; }

private:
    std::string topicId_;
};
