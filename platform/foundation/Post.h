#pragma once
#include <functional>

namespace boost::asio {
class io_context;
}

namespace foundation {

// Hands a call to the thread that runs an io_context. A file that only
// passes work to another loop includes this instead of all of Asio, which
// costs seconds per translation unit.

// Runs task on the context, after everything posted to it before.
void post(boost::asio::io_context& context, std::function<void()> task);

// Runs task at once when the caller is running the context, else as post().
void dispatch(boost::asio::io_context& context, std::function<void()> task);

}  // namespace foundation
