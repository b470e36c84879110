#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <functional>

class WNChatViewController;

// Prints what a match page's chat room does as it happens: the join, the
// lines the room pushes (the first few) and the users online.
class ChatRoomReport {
public:
    static constexpr size_t kLinesShown = 5;

    void print(WNChatViewController& chat);
    // Whether the pane shows the room: joined, lines in its list, the like
    // totals in its header and the support control at hand.
    static bool paneShowsRoom(WNChatViewController& chat);
    // "chat pane:" and its view tree, then one line of what it shows.
    static void printPane(WNChatViewController& chat);

private:
    bool joinShown_ = false;
    size_t historyLines_ = 0;
    size_t linesSeen_ = 0;
    int64_t onlineShown_ = -1;
};
