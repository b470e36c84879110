#pragma once
#include <memory>
#include <vector>

class QMMediaPlayRequest;
class QMMediaPlayerViewController;
class QMMediaViewControllerDelegate;

// The player the topic pages embed, and the episode list they give it.
namespace WNTopicPlayer {

// The HD look without a bar of its own in portrait and without the replay
// view: at the end of a video the page moves on to the next one itself.
std::shared_ptr<QMMediaPlayerViewController> make(const std::shared_ptr<QMMediaViewControllerDelegate>& delegate);

// The topic's videos as the player's episode list, under a button titled "相关".
void setPlayList(QMMediaPlayerViewController& player, const std::vector<std::shared_ptr<QMMediaPlayRequest>>& requests);

}  // namespace WNTopicPlayer
