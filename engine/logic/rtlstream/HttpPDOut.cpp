#include "engine/logic/rtlstream/HttpPDOut.h"

#include "engine/core/common/Log.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/core/supernode/HttpConnectionIo.h"
#include "platform/foundation/Post.h"

namespace logic::rtlstream {

namespace {

using namespace core::common::log_names;
constexpr core::common::LogScope kHttpPDOutLog{"logic::rtlstream::HttpPDOut"};

}  // namespace

HttpPDOut::HttpPDOut() = default;

HttpPDOut::~HttpPDOut() {
    if (connection_) connection_->SetCloseHandler(nullptr);
    if (destroyCallback_) destroyCallback_();
}

void HttpPDOut::Attach(std::function<void()> destroyCallback,
                       std::shared_ptr<core::supernode::HttpConnection> connection) {
    destroyCallback_ = std::move(destroyCallback);
    connection_ = std::move(connection);
    connection_->SetKeepAlive(false, -1);
    connection_->SetEndsWithPeer();
    started_ = false;
    disconnected_ = false;
    if (sendBuffer_.empty()) sendBuffer_.assign(kDefaultBufferSize, 0);
    ResetPutArea();
    // The client leaving is noticed at once, not at the next frame: a stream
    // that stalls must not hold the output and its buffer forever.
    connection_->SetCloseHandler([this] { Disconnect(); });
}

void HttpPDOut::Finish() {
    if (disconnected_ || !connection_) return;
    pubsync();
    if (!started_) {
        connection_->Close();
        return;
    }
    // The last chunk; with keep-alive off the connection closes once it has
    // written it, and the close frees this output.
    connection_->SendChunk("");
}

int HttpPDOut::sync() {
    if (disconnected_) return -1;
    if (!connection_ || !connection_->IsOpen()) {
        Disconnect();
        return -1;
    }
    const size_t buffered = static_cast<size_t>(pptr() - pbase());
    if (buffered == 0) return 0;
    const std::string chunk(pbase(), buffered);
    if (started_) {
        connection_->SendChunk(chunk);
    } else {
        connection_->SendChunkedResponse(200, "OK", "application/octet-stream", chunk, {{"Pragma", "no-cache"}});
        kHttpPDOutLog(kLogInfo, "Start response to http request");
        started_ = true;
    }
    ResetPutArea();
    return 0;
}

HttpPDOut::int_type HttpPDOut::overflow(int_type ch) {
    if (sync() != 0) return traits_type::eof();
    if (pptr() == epptr()) return traits_type::eof();
    if (traits_type::eq_int_type(ch, traits_type::eof())) return 0;
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

void HttpPDOut::Disconnect() {
    if (disconnected_) return;
    disconnected_ = true;
    kHttpPDOutLog(kLogInfo, "Http disconnect ...");
    if (!connection_) return;
    connection_->SetCloseHandler(nullptr);
    // Owned by the handler: should the loop end before it runs, destroying
    // the handler still frees the output.
    std::shared_ptr<HttpPDOut> self(this);
    foundation::post(connection_->Io().context, [self] { kHttpPDOutLog(kLogInfo, "Deleteing HttpPDOut ..."); });
}

}  // namespace logic::rtlstream
