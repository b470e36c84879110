#pragma once
#include <map>
#include <string>

namespace rtmfplib {
class Message;
}

// The named handlers of a server connection or a stream, and the dispatch of
// an incoming AMF3 command or data message to one of them.
namespace rtmfplib_client {

class client_lock_guard;
class farpeer_invoke_handler;

class invoke_handler_impl {
public:
    using handler_map = std::map<std::string, farpeer_invoke_handler*>;

    // A handler decodes at most this many parameters.
    static constexpr unsigned max_params = 32;

    // Entered with the lock held; the handler runs with it given back.
    // Decoding failures are logged and drop the message. The map may be gone
    // once the handler has run, so it is not touched afterwards.
    static void dispatch(const handler_map& handlers, const rtmfplib::Message& message, client_lock_guard& guard,
                         bool data_mode);

protected:
    // The first handler of a name keeps it.
    void add_handler(const char* name, farpeer_invoke_handler* handler);

    handler_map handlers;
};

}  // namespace rtmfplib_client
