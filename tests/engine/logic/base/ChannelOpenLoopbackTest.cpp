// The open sequence over real sockets: a scheduler and a CDN node on
// loopback answer the channel's own HTTP requests.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Asio.h"
#include "tests/engine/logic/base/ChannelFlowSupport.h"

namespace logic::base::testing {
namespace {

using boost::asio::ip::tcp;

// Answers each request with the body mapped to its path (404 otherwise),
// one request per connection, and keeps the request lines it saw.
class LoopbackHttp {
public:
    explicit LoopbackHttp(boost::asio::io_context& io)
        : acceptor_(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
        Accept();
    }
    uint16_t port() const { return acceptor_.local_endpoint().port(); }

    std::map<std::string, std::string> bodies;  // path -> body
    std::vector<std::string> requestLines;

private:
    struct Connection {
        explicit Connection(tcp::socket s) : socket(std::move(s)) {}
        tcp::socket socket;
        boost::asio::streambuf input;
        std::string output;
    };

    void Accept() {
        acceptor_.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
            if (error) return;
            auto connection = std::make_shared<Connection>(std::move(socket));
            boost::asio::async_read_until(connection->socket, connection->input, "\r\n\r\n",
                                          [this, connection](const boost::system::error_code& readError, size_t) {
                                              if (!readError) Answer(connection);
                                          });
            Accept();
        });
    }

    void Answer(const std::shared_ptr<Connection>& connection) {
        std::istream stream(&connection->input);
        std::string method, target;
        stream >> method >> target;
        requestLines.push_back(method + " " + target);
        const std::string path = target.substr(0, target.find('?'));
        const auto found = bodies.find(path);
        const std::string body = found == bodies.end() ? "missing" : found->second;
        connection->output = std::string(found == bodies.end() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                             body;
        boost::asio::async_write(connection->socket, boost::asio::buffer(connection->output),
                                 [connection](const boost::system::error_code&, size_t) {
                                     boost::system::error_code ignored;
                                     connection->socket.shutdown(tcp::socket::shutdown_both, ignored);
                                 });
    }

    tcp::acceptor acceptor_;
};

class OpenLoopbackTest : public ChannelFlowTest {
protected:
    bool RunUntilReplied(FlowChannel& channel) {
        return io.runUntil([&channel] { return Inside(&channel).reply.replied; }, 5.0);
    }
};

TEST_F(OpenLoopbackTest, SchedulerThenPlaylistThenThePlayersReply) {
    LoopbackHttp server(io);
    const std::string node = "http://localhost:" + std::to_string(server.port());
    server.bodies["/gslb"] = R"({"ercode":0,"errinfo":"ok","forcegslb":300,"location":")" + node +
                             R"(/vod/video.m3u8","nodelist":[{"name":"n1","location":")" + node +
                             R"(/vod/video.m3u8"}]})";
    server.bodies["/vod/video.m3u8"] = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nseg0.ts\n#EXTINF:2,\nseg1.ts\n";
    auto vod = OpenChannel(Channel::kKindVod, "http://cdn.test/vod");
    Inside(vod).open.gslbRequestUrl = "http://127.0.0.1:" + std::to_string(server.port()) + "/gslb?id=1";
    vod->RequestGslb();
    ASSERT_TRUE(RunUntilReplied(*vod));
    EXPECT_EQ(200, Inside(vod).reply.metaResponseCode) << Inside(vod).reply.metaResponseDetails;
    EXPECT_EQ(200, Inside(vod).open.attempts.gslbServerResponseCode);
    EXPECT_EQ(200, Inside(vod).open.attempts.metaServerResponseCode);
    EXPECT_EQ(2u, Inside(vod).meta.segments.size());
    EXPECT_EQ(node + "/vod/seg0.ts", Inside(vod).meta.segments[0].url);
    EXPECT_NE(std::string::npos, Inside(vod).reply.metaResponseBody.find("/play/slices/"));
    EXPECT_EQ((std::vector<std::string>{"GET /gslb?id=1", "GET /vod/video.m3u8"}), server.requestLines);
}

TEST_F(OpenLoopbackTest, MissingPlaylistIsRetriedThenNodesRotate) {
    LoopbackHttp server(io);
    const std::string node = "http://localhost:" + std::to_string(server.port());
    server.bodies["/gslb"] = R"({"ercode":0,"location":")" + node + R"(/gone.m3u8","nodelist":[{"location":")" + node +
                             R"(/gone.m3u8"},{"location":")" + node + R"(/ok.m3u8"}]})";
    server.bodies["/ok.m3u8"] = "#EXTM3U\n#EXTINF:2,\nseg0.ts\n";
    auto channel = OpenChannel();
    Inside(channel).open.gslbRequestUrl = "http://127.0.0.1:" + std::to_string(server.port()) + "/gslb";
    channel->RequestGslb();
    ASSERT_TRUE(RunUntilReplied(*channel));
    EXPECT_EQ(200, Inside(channel).reply.metaResponseCode);
    EXPECT_EQ(1, Inside(channel).open.attempts.metaTries);
    EXPECT_EQ(node + "/ok.m3u8", Inside(channel).meta.GetOrigin().metaUrl);
}

}  // namespace
}  // namespace logic::base::testing
