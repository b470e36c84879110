#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <functional>

class WNChatViewController;
class WNMatchDetailViewController;

// Prints what a match page's chat room does as it happens: the join, the
// lines the room pushes (the first few) and the users online.
class ChatRoomReport {
public:
    static constexpr size_t kLinesShown = 5;
    static constexpr int kLikesTapped = 3;

    void print(WNChatViewController& chat);
    // Whether the pane shows the room: joined, lines in its list, the like
    // totals in its header and the support control at hand.
    static bool paneShowsRoom(WNChatViewController& chat);
    // One poll of the support walk: slide the room in beside the tabs; once
    // the pane shows the room, choose the left team and like it
    // kLikesTapped times, then wait for the batch to go out and the room's
    // totals to come back. True when done.
    bool supportAndRead(WNMatchDetailViewController& page);
    // "chat pane:" and its view tree, then one line of what it shows.
    static void printPane(WNChatViewController& chat);

private:
    bool joinShown_ = false;
    size_t historyLines_ = 0;
    size_t linesSeen_ = 0;
    int64_t onlineShown_ = -1;
    int supportPhase_ = 0;
    int pollsAfterSend_ = 0;
};
