#pragma once
#include <memory>

class News;

// The page that hosts a match's news tab: it opens the chosen card.
class WNRelatedNewsControllerDelegate {
public:
    virtual ~WNRelatedNewsControllerDelegate() = default;
    virtual void newsTabDidSelectedNews(const std::shared_ptr<News>& news) = 0;
};
