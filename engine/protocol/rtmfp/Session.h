#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/protocol/base/Message.h"
#include "engine/protocol/base/Session.h"
#include "engine/protocol/base/Timer.h"
#include "engine/protocol/rtmfp/PeerId.h"
#include "farpeer_invoke_handler.h"
#include "rawmessage_handler.h"

namespace logic::base {
class Media;
}

namespace rtmfplib::amf {
class amf_object;
class amf_value_pool;
}  // namespace rtmfplib::amf

namespace rtmfplib_client {
class peer_stream2;
}

namespace protocol::rtmfp {

class Manager;

// One far peer reached over an RTMFP peer stream. Piece lists, requests and
// data travel as "pipeprocess" calls; a real-time stream is controlled with
// "rtlstream" calls and its media comes as raw messages. The peer's first
// "pipeprocess" decides whether it is admitted; a timer sends keep-alive
// hellos and drops a peer that stays silent. Engine thread only.
class Session : public base::Session, public rtmfplib_client::rawmessage_handler {
public:
    static constexpr int32_t kTickTimerId = 1;
    static constexpr int64_t kTickInterval = 3000;  // ms
    static constexpr uint32_t kMaxIdleTicks = 15;
    static constexpr const char* kPipeCall = "pipeprocess";
    static constexpr const char* kStreamCall = "rtlstream";

    // A call from the far peer with one object parameter, handed to a bound
    // handler.
    class Invoker : public rtmfplib_client::farpeer_invoke_handler {
    public:
        using Handler = std::function<void(rtmfplib::amf::amf_object&)>;
        explicit Invoker(Session& session);
        virtual ~Invoker();
        unsigned param_count() override { return 1; }
        rtmfplib::amf::amf_type_base* assign_param(unsigned index, rtmfplib::amf::amf_value_pool* pool) override;

        Handler handler;

    protected:
        // False, logged, when the call cannot go on.
        bool CheckCall(unsigned count);

        Session& session_;
        std::unique_ptr<rtmfplib::amf::amf_object> parameter_;
    };

    // "pipeprocess": the object travels AMF3-encoded in the "data" bytes.
    class Invoker_Pipeproc : public Invoker {
    public:
        explicit Invoker_Pipeproc(Session& session);
        ~Invoker_Pipeproc() override;
        void f(unsigned count, rtmfplib::amf::amf_type_base** values) override;

    private:
        std::unique_ptr<rtmfplib::amf::amf_value_pool> pool_;
    };

    // "rtlstream": the parameter is the command object itself.
    class Invoker_Streamproc : public Invoker {
    public:
        using Invoker::Invoker;
        void f(unsigned count, rtmfplib::amf::amf_type_base** values) override;
    };

    Session(Manager& manager, rtmfplib_client::peer_stream2* stream);
    ~Session() override;

    void OnTimer(int32_t timerId, base::Timer* timer, int error) override;
    bool Open() override;
    bool Close() override;
    bool SendMessage(const base::Message& message) override;
    bool SendData(const base::StreamDataBatch& batch) override;
    bool SendStreamCommand(const base::StreamCommand& command) override;
    bool IsConnected() const override { return stream_ != nullptr; }
    void on_raw_message(uint32_t timestamp, uint8_t type, uint32_t length, const uint8_t* data) override;

    void on_tick();
    void on_pipeprocess(rtmfplib::amf::amf_object& inner);
    void on_stream_control(rtmfplib::amf::amf_object& command);
    // Closes the stream and gives it back; the session stays as it is.
    void DetachStream();

    rtmfplib_client::peer_stream2* stream() const { return stream_; }
    const PeerId& peerId() const { return peerId_; }
    const std::string& peerClientType() const { return peerClientType_; }
    const std::string& peerPlayType() const { return peerPlayType_; }
    const base::Message& received() const { return received_; }
    uint32_t idleTicks() const { return idleTicks_; }
    bool streaming() const { return streaming_; }

private:
    void LogOperationFailure(const char* operation, uint32_t line = __builtin_LINE()) const;
    const char* ChannelId() const;
    rtmfplib::amf::amf_object NewInnerObject();
    void SendHello();
    void send_pipeprocess(rtmfplib::amf::amf_object& inner);
    void put_hello(rtmfplib::amf::amf_object& inner);
    void put_ranges(rtmfplib::amf::amf_object& inner, const base::Message& message);
    void put_requests(rtmfplib::amf::amf_object& inner, const base::Message& message);
    void put_responses(rtmfplib::amf::amf_object& inner, const base::Message& message);
    void read_hello(const rtmfplib::amf::amf_object& inner);
    bool AcceptPeer();
    void read_ranges(const rtmfplib::amf::amf_object& inner);
    void read_requests(const rtmfplib::amf::amf_object& inner);
    void read_responses(const rtmfplib::amf::amf_object& inner);
    void read_peer_list(const rtmfplib::amf::amf_object& inner);
    // Whether the channel this session serves has the piece: a peer may only
    // ask for and deliver pieces of the channel it joined.
    bool ChannelHasPiece(int32_t pieceType, int64_t key) const;
    void AttachMedia(logic::base::Media* media);
    void SendStreamControl(rtmfplib::amf::amf_object& command);
    void ArmTick();

    Manager& owner_;
    rtmfplib_client::peer_stream2* stream_;
    PeerId peerId_;
    bool messageHasContent_ = false;
    base::Timer timer_;
    uint32_t idleTicks_ = 0;
    uint32_t sendIdle_ = 0;
    base::Message received_;
    uint32_t birthTime_ = 0;
    std::string peerClientType_;
    std::string peerPlayType_;
    logic::base::Media* targetMedia_ = nullptr;
    uint32_t videoSubstream_ = 0;
    uint32_t audioSubstream_ = 0;
    uint32_t substreamId_ = 0;
    bool streaming_ = false;
    std::unique_ptr<rtmfplib::amf::amf_value_pool> outerPool_;
    std::unique_ptr<rtmfplib::amf::amf_value_pool> innerPool_;
    std::string encodedInner_;  // the AMF3 bytes the outer object refers to
    Invoker_Pipeproc pipeInvoker_;
    Invoker_Streamproc streamInvoker_;
};

}  // namespace protocol::rtmfp
