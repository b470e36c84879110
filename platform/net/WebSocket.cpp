#include "platform/net/WebSocket.h"

#include <deque>
#include <functional>

#include "platform/foundation/Beast.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ThreadName.h"
#include "platform/net/UrlCoding.h"

namespace net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr size_t kMaxMessageBytes = 16 * 1024 * 1024;

Error errorFrom(const boost::system::error_code& error) {
    if (error == beast::error::timeout)
        return Error::make(kURLErrorDomain, URLError::TimedOut, "The request timed out.");
    if (error.category() == boost::system::system_category() || error.category() == asio::error::get_misc_category() ||
        error.category() == asio::error::get_netdb_category()) {
        return Error::make(kPosixErrorDomain, error.value(), error.message());
    }
    return Error::make(kWebSocketErrorDomain, error.value(), error.message());
}

bool endedWithoutCloseFrame(const boost::system::error_code& error) {
    return error == asio::error::eof || error == beast::http::error::end_of_stream ||
           error == asio::error::connection_reset || error == asio::error::broken_pipe;
}

}  // namespace

struct WebSocket::Impl : std::enable_shared_from_this<Impl> {
    enum class Kind { Text, Binary, Ping, Close };
    struct Outgoing {
        Kind kind;
        std::string payload;
        int code = kWebSocketCloseNormal;
    };

    WebSocket* owner;
    WebSocketDelegate* delegate = nullptr;
    std::string url;
    asio::io_context& io = foundation::RunLoop::main().context();
    tcp::resolver resolver{io};
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;
    WebSocketReadyState state = WebSocketReadyState::Connecting;
    bool started = false;
    double openTimeout = 60.0;
    std::deque<Outgoing> outgoing;
    bool writing = false;
    UrlParts parts;

    Impl(WebSocket* owner, std::string url) : owner(owner), url(std::move(url)) {}

    void emit(std::function<void(WebSocketDelegate&, WebSocket&)> event) {
        asio::post(io, [self = shared_from_this(), event = std::move(event)] {
            if (self->owner && self->delegate) event(*self->delegate, *self->owner);
        });
    }

    void fail(const Error& error) {
        if (state == WebSocketReadyState::Closed) return;
        state = WebSocketReadyState::Closed;
        stopIo();
        emit([error](WebSocketDelegate& d, WebSocket& s) { d.webSocketDidFailWithError(s, error); });
    }

    void closed(int code, std::string reason, bool clean) {
        if (state == WebSocketReadyState::Closed) return;
        state = WebSocketReadyState::Closed;
        stopIo();
        emit([code, reason = std::move(reason), clean](WebSocketDelegate& d, WebSocket& s) {
            d.webSocketDidClose(s, code, reason, clean);
        });
    }

    void stopIo() {
        boost::system::error_code ignored;
        resolver.cancel();
        beast::get_lowest_layer(ws).socket().close(ignored);
        outgoing.clear();
    }

    void open() {
        if (started) return;
        started = true;
        auto split = UrlCoding::split(url, {"ws"});
        if (!split) return fail(Error::make(kURLErrorDomain, URLError::BadURL, "unsupported URL", url));
        parts = *split;
        // The main loop's first lookup starts Asio's resolver thread.
        foundation::ThreadNameScope resolverName("asio-resolver");
        resolver.async_resolve(
            parts.host, parts.port.empty() ? "80" : parts.port,
            [self = shared_from_this()](const boost::system::error_code& error, tcp::resolver::results_type endpoints) {
                self->onResolve(error, std::move(endpoints));
            });
    }

    void onResolve(const boost::system::error_code& error, tcp::resolver::results_type endpoints) {
        if (state != WebSocketReadyState::Connecting) return;
        if (error) return fail(errorFrom(error));
        beast::get_lowest_layer(ws).expires_after(std::chrono::milliseconds(static_cast<int64_t>(openTimeout * 1000)));
        beast::get_lowest_layer(ws).async_connect(
            endpoints, [self = shared_from_this()](const boost::system::error_code& error, const tcp::endpoint&) {
                self->onConnect(error);
            });
    }

    std::string hostHeader() const {
        std::string host = parts.host.find(':') != std::string::npos ? "[" + parts.host + "]" : parts.host;
        return parts.port.empty() ? host : host + ":" + parts.port;
    }

    void onConnect(const boost::system::error_code& error) {
        if (state != WebSocketReadyState::Connecting) return;
        if (error) return fail(errorFrom(error));
        ws.async_handshake(
            hostHeader(), parts.target,
            [self = shared_from_this()](const boost::system::error_code& error) { self->onHandshake(error); });
    }

    void onHandshake(const boost::system::error_code& error) {
        if (state != WebSocketReadyState::Connecting) return;
        if (error) return fail(errorFrom(error));
        beast::get_lowest_layer(ws).expires_never();
        ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        ws.read_message_max(kMaxMessageBytes);
        std::weak_ptr<Impl> weak = weak_from_this();
        ws.control_callback([weak](websocket::frame_type kind, beast::string_view payload) {
            auto self = weak.lock();
            if (!self || kind != websocket::frame_type::pong) return;
            self->emit([text = std::string(payload)](WebSocketDelegate& d, WebSocket& s) {
                d.webSocketDidReceivePong(s, text);
            });
        });
        state = WebSocketReadyState::Open;
        emit([](WebSocketDelegate& d, WebSocket& s) { d.webSocketDidOpen(s); });
        readNext();
        writeNext();
    }

    void readNext() {
        ws.async_read(buffer, [self = shared_from_this()](const boost::system::error_code& error, size_t) {
            self->onRead(error);
        });
    }

    void onRead(const boost::system::error_code& error) {
        if (state == WebSocketReadyState::Closed || error == asio::error::operation_aborted) return;
        if (error == websocket::error::closed) {
            return closed(ws.reason().code, std::string(ws.reason().reason.c_str()), true);
        }
        if (endedWithoutCloseFrame(error)) return closed(kWebSocketCloseAbnormal, "", false);
        if (error) return fail(errorFrom(error));
        std::string message = beast::buffers_to_string(buffer.data());
        buffer.consume(buffer.size());
        bool isText = ws.got_text();
        emit([message = std::move(message), isText](WebSocketDelegate& d, WebSocket& s) {
            d.webSocketDidReceiveMessage(s, message, isText);
        });
        readNext();
    }

    bool enqueue(Outgoing frame) {
        if (state != WebSocketReadyState::Open) return false;
        outgoing.push_back(std::move(frame));
        writeNext();
        return true;
    }

    // Beast allows one write-side operation at a time, so frames of every
    // kind wait in one queue.
    void writeNext() {
        if (writing || outgoing.empty()) return;
        if (state != WebSocketReadyState::Open && state != WebSocketReadyState::Closing) return;
        writing = true;
        const Outgoing& frame = outgoing.front();
        auto done = [self = shared_from_this()](const boost::system::error_code& error, size_t = 0) {
            self->onWritten(error);
        };
        switch (frame.kind) {
            case Kind::Text:
            case Kind::Binary:
                ws.text(frame.kind == Kind::Text);
                ws.async_write(asio::buffer(frame.payload), done);
                break;
            case Kind::Ping:
                ws.async_ping(websocket::ping_data(frame.payload.substr(0, 125).c_str()),
                              [done](const boost::system::error_code& error) { done(error); });
                break;
            case Kind::Close:
                ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(frame.code),
                                                       beast::string_view(frame.payload.data(),
                                                                          std::min<size_t>(frame.payload.size(), 123))),
                               [done](const boost::system::error_code& error) { done(error); });
                break;
        }
    }

    void onWritten(const boost::system::error_code& error) {
        writing = false;
        if (state == WebSocketReadyState::Closed || error) return;  // the read side reports failures
        outgoing.pop_front();
        writeNext();
    }

    void close(int code, std::string reason) {
        if (state == WebSocketReadyState::Connecting) {
            if (!started) {
                state = WebSocketReadyState::Closed;
                return;
            }
            return closed(code, std::move(reason), false);
        }
        if (state != WebSocketReadyState::Open) return;
        state = WebSocketReadyState::Closing;
        outgoing.push_back({Kind::Close, std::move(reason), code});
        writeNext();
    }
};

WebSocket::WebSocket(std::string url) : impl_(std::make_shared<Impl>(this, std::move(url))) {}

WebSocket::~WebSocket() {
    impl_->owner = nullptr;
    impl_->delegate = nullptr;
    impl_->state = WebSocketReadyState::Closed;
    impl_->stopIo();
}

bool WebSocket::isValidUrl(const std::string& url) { return UrlCoding::split(url, {"ws"}).has_value(); }

void WebSocket::setDelegate(WebSocketDelegate* delegate) { impl_->delegate = delegate; }

void WebSocket::setOpenTimeout(double seconds) { impl_->openTimeout = seconds; }

void WebSocket::open() { impl_->open(); }

bool WebSocket::send(std::string text) { return impl_->enqueue({Impl::Kind::Text, std::move(text)}); }

bool WebSocket::sendData(std::string bytes) { return impl_->enqueue({Impl::Kind::Binary, std::move(bytes)}); }

bool WebSocket::sendPing(std::string payload) { return impl_->enqueue({Impl::Kind::Ping, std::move(payload)}); }

void WebSocket::close(int code, std::string reason) { impl_->close(code, std::move(reason)); }

WebSocketReadyState WebSocket::readyState() const { return impl_->state; }

const std::string& WebSocket::url() const { return impl_->url; }

}  // namespace net
