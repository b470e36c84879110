#include "platform/foundation/Post.h"

#include "platform/foundation/Asio.h"

namespace foundation {

void post(boost::asio::io_context& context, std::function<void()> task) { boost::asio::post(context, std::move(task)); }

void dispatch(boost::asio::io_context& context, std::function<void()> task) {
    boost::asio::dispatch(context, std::move(task));
}

}  // namespace foundation
