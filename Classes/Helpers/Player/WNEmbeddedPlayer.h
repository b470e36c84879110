#pragma once

class QMMediaPlayerViewController;

// A player page embedded as a child of a page.
namespace WNEmbeddedPlayer {

// Stops the player and takes it off its page: its view, its place among the
// page's children and its delegate. The caller drops its own reference.
void stopAndRemove(QMMediaPlayerViewController& player);

}  // namespace WNEmbeddedPlayer
