#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegate.h"
#include "platform/ui/View.h"

class Video;
namespace ui {
class CollectionView;
}

class WNTopicCollectionViewDelegate {
public:
    virtual ~WNTopicCollectionViewDelegate() = default;
    // Owners that answer nothing keep the strip's own rows and index.
    virtual std::optional<std::vector<std::shared_ptr<Video>>> getData() { return std::nullopt; }
    virtual std::optional<size_t> getCurrentIndex() { return std::nullopt; }
    virtual void topicCollectionViewDidSelectedVideo(const std::shared_ptr<Video>& video, size_t index) {}
    virtual void startRightRefreshToDo() {}
};

// The one-row strip of a topic's videos under the player. The owner gives
// the videos and which one plays; a tap on another card is reported, and the
// playing card is scrolled to the middle.
class WNTopicCollectionView : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    static std::shared_ptr<WNTopicCollectionView> create(bool fullScreen);
    explicit WNTopicCollectionView(bool fullScreen);

    static double cellHeight();
    // Asks the owner again; with scroll the playing card moves to the middle.
    void reloadData(bool scroll);

    std::weak_ptr<WNTopicCollectionViewDelegate> delegate;
    size_t currentPlayIndex = 0;
    std::vector<std::shared_ptr<Video>> showVideos;

    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    double contentViewWidth() const { return contentViewWidth_; }
    double collectionLeftMargin() const { return collectionLeftMargin_; }
    // The pull past the right end that asks the owner for more videos; gone
    // once the owner has nothing more.
    bool hasRefreshView() const { return hasRefreshView_; }
    void removeRefreshView() { hasRefreshView_ = false; }

    void layoutSubviews() override;
    int numberOfItemsInSection(ui::CollectionView& collectionView, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

private:
    void scrollToPlaying();

    bool fullScreen_;
    double collectionLeftMargin_ = 0;
    double contentViewWidth_ = 0;
    bool hasRefreshView_ = true;
    std::shared_ptr<ui::CollectionView> collectionView_;
};
