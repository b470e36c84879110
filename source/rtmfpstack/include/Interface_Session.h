#pragma once
#include <memory>

namespace rtmfplib {

namespace stack_if {
class stacknotify_sessbasic;
}

// What the stack's notifications reach on the interface side: one session of
// the stack's user. It owns itself until release().
class Interface_Session : public std::enable_shared_from_this<Interface_Session> {
public:
    virtual ~Interface_Session() = default;

    // Applies one notification about this session.
    virtual void apply(stack_if::stacknotify_sessbasic& notification) = 0;
    // Takes a session the far end opened through this one (a server session
    // through which a peer came).
    virtual void adopt_peer(std::shared_ptr<Interface_Session> peer) = 0;
    // Gives up the session's ownership of itself.
    virtual void release() = 0;
};

}  // namespace rtmfplib
