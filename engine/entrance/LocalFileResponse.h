#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}
namespace core::common {
class FolderGuard;
}
namespace core::supernode {
class HttpConnection;
class SharedFile;
}  // namespace core::supernode

namespace core::entrance {

// The answer of "/play/local": a regular file inside one of the allowed
// folders (links resolved first), opened without blocking and read in steps
// between other handlers. Media goes out whole as the socket drains, sent
// from the file without passing through memory here; a
// playlist is read into memory (up to kMaxPlaylistBytes), its segment lines
// rewritten to "/play/locals/" URLs.
class LocalFileResponse : public std::enable_shared_from_this<LocalFileResponse> {
public:
    static constexpr int64_t kMaxPlaylistBytes = 52428800;  // 50 MiB
    static constexpr size_t kReadStep = 65536;

    // Answers the connection's request; refusals at once.
    static void Serve(supernode::HttpConnection& connection, boost::asio::io_context& ioService,
                      const common::FolderGuard& folders);
    // The playlist text with every relative or absolute segment line pointing
    // back to this server.
    static std::string RewritePlaylist(const std::string& text, const std::string& directory);

    LocalFileResponse(std::shared_ptr<supernode::HttpConnection> connection, boost::asio::io_context& ioService, int fd,
                      int64_t size);
    ~LocalFileResponse();
    LocalFileResponse(const LocalFileResponse&) = delete;
    LocalFileResponse& operator=(const LocalFileResponse&) = delete;

private:
    void ReadPlaylistStep();
    // Reads up to count bytes at the current offset; false on a read failure
    // or a file that ended early.
    bool ReadStep(std::string& into, size_t count);

    std::shared_ptr<supernode::HttpConnection> connection_;
    boost::asio::io_context& ioService_;
    std::shared_ptr<supernode::SharedFile> file_;  // owns fd_
    int fd_;
    int64_t size_;  // bytes to send
    int64_t offset_ = 0;
    std::string name_;  // the file as asked, for the log
    std::string contentType_;
    std::string text_;  // the playlist read so far
};

}  // namespace core::entrance
