#pragma once
#include <functional>
#include <memory>
#include <streambuf>
#include <vector>

namespace core::supernode {
class HttpConnection;
}

namespace logic::rtlstream {

// The byte stream of a progressive HTTP output: a container writer puts its
// bytes here and syncs after each unit it completes; each sync sends what is
// buffered as one chunk of a 200 answer on the client's connection.
//
// The output owns itself: it is made with new, and when its client goes
// away (the connection closes, or a sync finds it closed) it deletes itself
// from a handler posted to the engine loop, never inside a writer's call.
// Its destructor runs the destroy callback, by which its owner lets go of it.
// Engine thread only.
class HttpPDOut : public std::streambuf {
public:
    static constexpr size_t kDefaultBufferSize = 10240;

    HttpPDOut();
    ~HttpPDOut() override;
    HttpPDOut(const HttpPDOut&) = delete;
    HttpPDOut& operator=(const HttpPDOut&) = delete;

    void Attach(std::function<void()> destroyCallback, std::shared_ptr<core::supernode::HttpConnection> connection);
    bool IsDisconnected() const { return disconnected_; }
    // Ends the answer and the connection; the output then deletes itself.
    void Finish();

protected:
    int sync() override;
    int_type overflow(int_type ch) override;
    // Before Attach: a send buffer of another size.
    void SizeSendBuffer(size_t size) { sendBuffer_.assign(size, 0); }

private:
    void Disconnect();
    void ResetPutArea() { setp(sendBuffer_.data(), sendBuffer_.data() + sendBuffer_.size()); }

    std::function<void()> destroyCallback_;
    std::shared_ptr<core::supernode::HttpConnection> connection_;
    bool started_ = false;
    bool disconnected_ = false;
    std::vector<char> sendBuffer_;
};

}  // namespace logic::rtlstream
