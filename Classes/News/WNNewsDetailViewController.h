#pragma once
#include <string>

#include "platform/ui/ViewController.h"

// A stand-alone news page for one news id. For now it keeps the id; the
// page's content comes with the news feature.
class WNNewsDetailViewController : public ui::ViewController {
public:
    explicit WNNewsDetailViewController(std::string newsId) : newsId_(std::move(newsId)) {}
    const std::string& newsId() const { return newsId_; }

private:
    std::string newsId_;
};
