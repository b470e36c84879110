#pragma once

// An optional lock that a user of the client objects installs when it calls
// them from more than one thread. The engine installs none.
namespace rtmfplib_client {

class client_lock {
public:
    virtual void lock() = 0;
    virtual void unlock() = 0;

protected:
    ~client_lock() = default;
};

}  // namespace rtmfplib_client
