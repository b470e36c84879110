#pragma once
#include <deque>
#include <memory>

namespace demo {

// A listener's connections in the order they came, so that while every
// slot is taken the oldest one still waiting (to join a room, to send a
// whole request) can give way to a newcomer: silent clients cannot lock
// the others out.
class Arrivals {
public:
    class Member {
    public:
        virtual ~Member() = default;
        virtual bool mayGiveWay() const = 0;
        // Ends the connection at once and gives up its slot.
        virtual void close() = 0;
    };

    void add(std::weak_ptr<Member> member);
    // Closes the oldest member that may give way; false when none may.
    bool closeOldestWaiting();

private:
    void forgetClosed();

    std::deque<std::weak_ptr<Member>> members_;
};

}  // namespace demo
