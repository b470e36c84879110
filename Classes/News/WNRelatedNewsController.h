#pragma once
#include <string>

#include "platform/ui/ViewController.h"

// The "新闻" tab of a match page: the news related to the match. For now it
// keeps the match id; the list comes with the news feature.
class WNRelatedNewsController : public ui::ViewController {
public:
    explicit WNRelatedNewsController(bool fullScreen) : isFullScreen_(fullScreen) {}

    bool isFullScreen() const { return isFullScreen_; }
    void setRelatedId(const std::string& relatedId) { relatedId_ = relatedId; }
    const std::string& relatedId() const { return relatedId_; }

private:
    bool isFullScreen_;
    std::string relatedId_;
};
