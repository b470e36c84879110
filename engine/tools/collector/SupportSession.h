#pragma once

namespace boost::asio {
class io_context;
}
namespace json {
class Value;
}
namespace core::supernode {
class Enviroment;
}

namespace tools::collector {

class SupportCallback;

// The remote-support session of the local server. This build holds no remote
// connection yet: the session is never open, so stopping it has nothing to
// close. Engine thread only.
class SupportSession {
public:
    SupportSession(boost::asio::io_context& ioService, core::supernode::Enviroment& environment,
                   SupportCallback& callback);
    virtual ~SupportSession();
    SupportSession(const SupportSession&) = delete;
    SupportSession& operator=(const SupportSession&) = delete;

    // Closes the session; withReport also ends the periodic log reports.
    // True when something was open.
    bool stop(bool withReport);
    bool isOpen() const { return open_; }
    // The session's state object; a session that never opened has no
    // service number and zero times.
    void getState(json::Value& target) const;

private:
    boost::asio::io_context& ioService_;
    core::supernode::Enviroment& environment_;
    SupportCallback& callback_;
    bool open_ = false;
};

}  // namespace tools::collector
