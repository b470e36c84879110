#pragma once
#include <functional>
#include <string>

// A record a detail page can add to or remove from the favourites: a news
// item or album (kind News) or a topic. The save is the model's: it sets the
// state, saves the store and reports on the main thread, reverting the
// state itself when the save fails.
class WNFavouriteRecord {
public:
    enum class Kind { News, Topic };
    using Completion = std::function<void(bool success)>;

    virtual ~WNFavouriteRecord() = default;
    virtual Kind favouriteKind() const = 0;
    // newsId of a news item or album, programId of a topic, as text.
    virtual std::string favouriteId() const = 0;
    virtual bool isCollected() const = 0;
    // collectType: 0 news, 1 album (ignored for topics).
    virtual void subscribe(int collectType, Completion completion) = 0;
    virtual void unsubscribe(Completion completion) = 0;
};
