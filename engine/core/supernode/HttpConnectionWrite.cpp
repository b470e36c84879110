// How HttpConnection writes its answers to the socket, and how a connection
// ends once they are out.
#include "engine/core/supernode/HttpConnection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/supernode/HttpConnectionIo.h"
#include "engine/core/supernode/HttpServer.h"

namespace core::supernode {

using boost::asio::ip::tcp;
using namespace core::common::log_names;

namespace {

constexpr LogScope kHttpConnectionWriteLog{"core::supernode::HttpConnection"};

// Most bytes one sendfile call is asked for; the socket takes less anyway.
constexpr size_t kMaxFileRunWrite = 1 << 30;

// Most bytes of a refused request read and dropped before closing.
constexpr size_t kMaxDiscardSize = 16 * 1048576;

}  // namespace

void HttpConnection::DoWrite() {
    if (continueDue_) QueueContinue();
    if (writing_ || holdWrites_ || closed_ || !io_->IsOpen()) return;
    if (output_.Empty()) {
        // Everything is out: a connection without keep-alive ends here.
        if (HasQueuedLastAnswer()) FinishConnection();
        return;
    }
    writing_ = true;
    writeTime_ = StepTime();
    if (output_.FrontIsFile()) {
        WriteFileRun();
        return;
    }
    // The head and the body pieces behind it leave in one scatter write.
    size_t count = output_.Gather(io_->gather.data(), io_->gather.size());
    // A head with a file run behind it is written at once, marked as having
    // more to come, and the run follows in the same turn: the two leave in
    // the same packets. What the socket does not take goes the usual way.
    if (output_.FileFollows(count)) {
        if (pendingRequests_ <= 0 && !keepAlive_) CorkUntilClose();
        if (WriteGatheredNow(count)) {
            WriteFileRun();
            return;
        }
        count = output_.Gather(io_->gather.data(), io_->gather.size());
    }
    WriteGathered(count);
}

// The last answer of a connection is held back in full packets: the head,
// the file and the closing FIN leave together when the connection closes,
// one packet and one wake-up of the reader fewer than the FIN on its own.
void HttpConnection::CorkUntilClose() {
    if (corked_) return;
    const int on = 1;
    corked_ = setsockopt(io_->Handle(), IPPROTO_TCP, TCP_CORK, &on, sizeof(on)) == 0;
}

ssize_t HttpConnection::SendGathered(size_t count, int flags) {
    msghdr message{};
    message.msg_iov = io_->gather.data();
    message.msg_iovlen = count;
    return sendmsg(io_->Handle(), &message, MSG_DONTWAIT | MSG_NOSIGNAL | flags);
}

bool HttpConnection::WriteGatheredNow(size_t count) {
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) total += io_->gather[i].iov_len;
    const ssize_t sent = SendGathered(count, MSG_MORE);
    // A failure is left to the usual write, which reports it.
    if (sent <= 0) return false;
    output_.Consume(static_cast<uint64_t>(sent));
    // Made in the step that started the write: the same time.
    lastActivity_ = writeTime_;
    return static_cast<size_t>(sent) == total;
}

// One write at a time, each as much as the socket takes: a slow reader shows
// as writes that complete slowly, which paces the producer. A head that a
// file run follows is marked as having more to come, so the two leave in
// the same packets.
void HttpConnection::WriteGathered(size_t count) {
    const ssize_t sent = SendGathered(count, output_.FileFollows(count) ? MSG_MORE : 0);
    const int code = sent < 0 ? errno : 0;
    if (sent < 0 && (code == EAGAIN || code == EWOULDBLOCK || code == EINTR)) {
        WaitForRoom();
        return;
    }
    CompleteWrite({code, sent > 0 ? static_cast<uint64_t>(sent) : 0, false});
}

// Only a full socket makes a write wait: for room, then it starts again.
void HttpConnection::WaitForRoom() {
    auto self = shared_from_this();
    io_->Reactor().async_wait(tcp::socket::wait_write, [self](const boost::system::error_code& waited) {
        self->writing_ = false;
        if (self->closed_) return;
        if (waited) {
            self->OnWritten(waited.value(), waited.message(), 0);
        } else {
            self->DoWrite();
        }
    });
}

// A write that is done: finished when the step ends, outside a step in a
// turn of its own (never inside the send that started it). Asio's own post
// keeps its handler memory for the next one; a std::function would allocate
// once per answer.
void HttpConnection::CompleteWrite(WriteResult done) {
    if (inStep_ && !stepWrite_) {
        stepWrite_ = done;
        return;
    }
    auto self = shared_from_this();
    boost::asio::post(io_->context, [self, done] {
        self->writing_ = false;
        if (!self->closed_) self->FinishWrite(done);
    });
}

void HttpConnection::FinishWrite(const WriteResult& done) {
    if (done.failure == 0) {
        OnWritten(0, std::string(), done.bytes);
        return;
    }
    const std::string text = std::strerror(done.failure);
    OnWritten(done.failure, done.file ? "sendfile: " + text : text, 0);
}

// Bytes on disk go from the page cache to the socket without passing through
// this process. The call is made at once; only a full socket waits for room.
void HttpConnection::WriteFileRun() {
    boost::system::error_code error;
    io_->MakeNonBlocking(error);
    off_t offset = static_cast<off_t>(output_.FrontFileOffset());
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(output_.FrontFileLength(), kMaxFileRunWrite));
    const ssize_t sent = error ? -1 : sendfile(io_->Handle(), output_.FrontFd(), &offset, wanted);
    const int code = error ? error.value() : (sent < 0 ? errno : 0);
    if (sent < 0 && (code == EAGAIN || code == EWOULDBLOCK || code == EINTR)) {
        WaitForRoom();
        return;
    }
    // A file that ends before the length its head announced cannot finish
    // the answer: the connection ends as on a failed write.
    const int failure = sent > 0 ? 0 : (sent == 0 ? EIO : code);
    CompleteWrite({failure, failure == 0 ? static_cast<uint64_t>(sent) : 0, true});
}

void HttpConnection::OnWritten(int errorCode, const std::string& errorText, uint64_t bytes) {
    if (errorCode != 0) {
        kHttpConnectionWriteLog(kLogTrace, "[%s]Write failed to(%s) (%u:%s)", server_.name.c_str(),
                                clientAddress_.c_str(), static_cast<unsigned>(errorCode), errorText.c_str());
        CloseAndRemove();
        return;
    }
    output_.Consume(bytes);
    lastActivity_ = writeTime_ = common::GetTickMicroseconds();
    OfferRoom();
    if (closed_ || writing_) return;
    if (PendingOutput() > 0) {
        DoWrite();
    } else if (HasQueuedLastAnswer()) {
        FinishConnection();
    } else {
        DoRead();
    }
}

void HttpConnection::FinishConnection() {
    if (refused_ == 0) {
        // Everything is out: the close alone ends the connection as cleanly.
        CloseAndRemove(false);
        return;
    }
    // The client may still be sending what was refused: closing with unread
    // bytes would reset the connection and could lose the answer on its way.
    // Stop sending, read and drop the rest for a while, then close.
    io_->Shutdown(SHUT_WR);
    requestStartTime_ = common::GetTickMicroseconds();
    DiscardInput(0);
}

void HttpConnection::DiscardInput(size_t discarded) {
    // Bounded in bytes here and in time by the server's request time-out.
    // MSG_TRUNC drops what a TCP socket holds in the kernel, without a copy:
    // a client that keeps sending costs a call per wake-up, not per buffer.
    while (!closed_ && discarded <= kMaxDiscardSize) {
        const ssize_t got = recv(io_->Handle(), nullptr, kMaxDiscardSize, MSG_TRUNC | MSG_DONTWAIT);
        if (got > 0) {
            discarded += static_cast<size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
        auto self = shared_from_this();
        io_->Reactor().async_wait(tcp::socket::wait_read, [self, discarded](const boost::system::error_code& error) {
            if (self->closed_) return;
            if (error) {
                self->CloseAndRemove();
                return;
            }
            self->DiscardInput(discarded);
        });
        return;
    }
    CloseAndRemove();
}

}  // namespace core::supernode
