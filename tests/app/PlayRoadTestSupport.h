#pragma once
#include <cstdint>
#include <string>

class QMMediaPlayerViewController;

// The whole play road in a test: the player kit, the media engine's local
// server and the AV player on FFmpeg, against the demo service's CDN.
namespace apptest {

// Starts the media engine on a free port with its logs in the folder; false
// when it did not come up.
bool startPlayerKit(const std::string& logFolder);
// The engine fetches each slice before it answers; a busy machine is slow.
void givePatience(QMMediaPlayerViewController& player);
// The item has read its media to the end, so the virtual clock can move
// without a stall.
bool bufferedToEnd(const QMMediaPlayerViewController& player);
// Pictures the AV player has decoded for the current item.
int64_t decodedVideoFrames(const QMMediaPlayerViewController& player);
// The address the AV player reads, empty without an item.
std::string itemUrl(const QMMediaPlayerViewController& player);
// The time of the picture the player shows (seconds), -1 without one.
double pictureTime(QMMediaPlayerViewController& player);
// Share of the picture's pixels that are not near black.
double litShare(QMMediaPlayerViewController& player);

}  // namespace apptest
