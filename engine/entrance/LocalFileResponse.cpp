#include "engine/entrance/LocalFileResponse.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/core/common/File.h"
#include "engine/core/common/FolderGuard.h"
#include "engine/core/common/Log.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/common/UrlEncoding.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/core/supernode/SharedFile.h"
#include "platform/foundation/Post.h"

namespace core::entrance {

using namespace core::common::log_names;
using supernode::HttpConnection;

namespace {

constexpr LogScope kLocalFileResponseLog{"core::entrance::HlsServer"};

bool IsPlaylistOrMedia(const std::string& extension) {
    return extension == "m3u8" || extension == "ts" || extension == "mp4";
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) == nullptr ? std::string() : std::string(resolved);
}

struct Opened {
    int fd = -1;
    int64_t size = 0;
    int32_t code = 200;
    std::string details = "OK";
};

// The absolute path with repeated slashes taken out; empty for a relative
// one or one with "." or ".." parts or a trailing slash, which only
// resolving can judge.
std::string PlainPath(const std::string& path) {
    if (path.empty() || path[0] != '/' || path.back() == '/') return {};
    std::string plain;
    plain.reserve(path.size());
    for (size_t start = 0; start < path.size();) {
        size_t end = path.find('/', start + 1);
        if (end == std::string::npos) end = path.size();
        const std::string_view part(path.data() + start + 1, end - start - 1);
        if (part == "." || part == "..") return {};
        if (!part.empty()) plain.append("/").append(part);
        start = end;
    }
    return plain;
}

// The usual request names a file inside a folder by a path without links.
// Such a path is checked as written, and the open itself refuses to follow
// any link on the way, so nothing needs resolving part by part; -1 when the
// path is not of that kind (the caller then resolves it).
int OpenWithoutLinks(const std::string& file, const common::FolderGuard& folders) {
    const std::string plain = PlainPath(file);
    if (plain.empty() || !folders.Contains(plain)) return -1;
    open_how how{};
    how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(syscall(SYS_openat2, AT_FDCWD, plain.c_str(), &how, sizeof how));
}

// Never blocks: a FIFO or device opens at once with O_NONBLOCK and is then
// refused by its type.
Opened OpenAllowed(const std::string& file, const common::FolderGuard& folders) {
    Opened opened;
    int fd = OpenWithoutLinks(file, folders);
    if (fd < 0) {
        const std::string resolved = RealPath(file);
        if (resolved.empty()) {
            opened.code = 404;
            opened.details = "File Not Found";
            return opened;
        }
        if (!folders.Contains(resolved)) {
            opened.code = 403;
            opened.details = "File Path Not Allow";
            return opened;
        }
        fd = open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        const int error = errno;
        opened.code = 500;
        opened.details = common::FormatString("Open File Failed(%d,%s)", error, std::strerror(error));
        return opened;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        opened.code = 403;
        opened.details = "File Type Not Allow";
        return opened;
    }
    opened.fd = fd;
    opened.size = status.st_size;
    return opened;
}

void LogAnswer(const HttpConnection& connection, const std::string& file, const std::string& extension, int32_t code,
               const std::string& details, const std::string& type, int64_t bytes) {
    kLocalFileResponseLog(kLogInfo,
                          "Local request url(%s), file(%s), ext(%s), response(%d, %s, "
                          "%s, data %d byte(s)",
                          connection.GetRequest().path.c_str(), file.c_str(), extension.c_str(), code, details.c_str(),
                          type.c_str(), static_cast<int>(bytes));
}

// The request's query value, without a copy; empty when it has none.
const std::string& QueryValue(const HttpConnection& connection, const std::string& name) {
    static const std::string none;
    const auto found = connection.GetRequest().params.find(name);
    return found == connection.GetRequest().params.end() ? none : found->second;
}

// The file goes from the page cache to the socket as it drains; the
// connection holds the open file until the last byte is out or it closes.
void StreamMedia(HttpConnection& connection, std::shared_ptr<const supernode::SharedFile> file, int64_t size,
                 const std::string& name, const std::string& extension, const std::string& contentType) {
    connection.HoldWrites();
    connection.SendPieceResponse(200, "OK", contentType, "", static_cast<uint64_t>(size), {});
    LogAnswer(connection, name, extension, 200, "OK", contentType, size);
    connection.SendFile(std::move(file), 0, size);
    connection.SendData("");
    connection.ReleaseWrites();
}

}  // namespace

void LocalFileResponse::Serve(HttpConnection& connection, boost::asio::io_context& ioService,
                              const common::FolderGuard& folders) {
    static const std::string kFileKey = "file";
    static const std::string kMimeKey = "mime";
    static const std::string kPlaylistType = "application/x-mpegURL";
    static const std::string kMediaType = "application/octet-stream";
    const std::string& path = connection.GetRequest().path;
    const size_t dot = path.rfind('.');
    const bool playlist = dot != std::string::npos && path.compare(dot + 1, std::string::npos, "m3u8") == 0;
    const std::string& file = QueryValue(connection, kFileKey);
    const std::string& mime = QueryValue(connection, kMimeKey);
    const std::string extension = common::File::GetExtension(file);
    Opened opened;
    if (file.empty()) {
        opened.code = 404;
        opened.details = "File Path Empty";
    } else if (!IsPlaylistOrMedia(extension)) {
        opened.code = 403;
        opened.details = "File Extension Not Allow";
    } else {
        opened = OpenAllowed(file, folders);
    }
    if (opened.fd < 0) {
        connection.SendResponse(opened.code, opened.details, "text/plain", "");
        LogAnswer(connection, file, extension, opened.code, opened.details, "text/plain", 0);
        return;
    }
    const std::string& type = !mime.empty() ? mime : playlist ? kPlaylistType : kMediaType;
    if (!playlist) {
        // Media streams however large it is, straight from the file.
        StreamMedia(connection, std::make_shared<supernode::SharedFile>(opened.fd), opened.size, file, extension, type);
        return;
    }
    // Only a playlist is held in memory.
    auto response = std::make_shared<LocalFileResponse>(connection.shared_from_this(), ioService, opened.fd,
                                                        std::min(opened.size, kMaxPlaylistBytes));
    response->name_ = file;
    response->contentType_ = type;
    foundation::post(ioService, [response] { response->ReadPlaylistStep(); });
}

LocalFileResponse::LocalFileResponse(std::shared_ptr<HttpConnection> connection, boost::asio::io_context& ioService,
                                     int fd, int64_t size)
    : connection_(std::move(connection)),
      ioService_(ioService),
      file_(std::make_shared<supernode::SharedFile>(fd)),
      fd_(fd),
      size_(size) {}

LocalFileResponse::~LocalFileResponse() = default;

// One step per handler, so other requests are answered between the steps of
// a large playlist.
void LocalFileResponse::ReadPlaylistStep() {
    if (connection_->IsClosed()) return;
    if (offset_ < size_) {
        if (!ReadStep(text_, static_cast<size_t>(std::min<int64_t>(kReadStep, size_ - offset_)))) {
            connection_->Close();
            return;
        }
        auto self = shared_from_this();
        foundation::post(ioService_, [self] { self->ReadPlaylistStep(); });
        return;
    }
    std::string body = RewritePlaylist(text_, common::File::GetDirectory(name_));
    const int64_t bytes = static_cast<int64_t>(body.size());
    connection_->SendResponse(200, "OK", contentType_, std::move(body));
    LogAnswer(*connection_, name_, common::File::GetExtension(name_), 200, "OK", contentType_, bytes);
}

bool LocalFileResponse::ReadStep(std::string& into, size_t count) {
    const size_t start = into.size();
    into.resize(start + count);
    size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(fd_, into.data() + start + done, count - done, offset_ + done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            kLocalFileResponseLog(kLogError, "Local file(%s) read failed at %ld of %ld byte(s) (%d:%s)", name_.c_str(),
                                  static_cast<long>(offset_ + done), static_cast<long>(size_), got < 0 ? errno : 0,
                                  got < 0 ? std::strerror(errno) : "file ended early");
            into.resize(start + done);
            return false;
        }
        done += static_cast<size_t>(got);
    }
    offset_ += static_cast<int64_t>(count);
    return true;
}

std::string LocalFileResponse::RewritePlaylist(const std::string& text, const std::string& directory) {
    std::string out;
    int counter = 0;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        common::Trim(line);
        begin = end + 1;
        if (end == text.size() && line.empty()) break;
        if (!line.empty() && line[0] != '#' && !line.starts_with("http://") && !line.starts_with("https://")) {
            const bool absolute = line[0] == '/' || line[0] == '\\';
            const std::string path = absolute ? line : directory + "/" + line;
            line = "/play/locals/" + std::to_string(++counter) + ".ts?file=" + common::UrlEncode(path);
        }
        out += line + "\r\n";
    }
    return out;
}

}  // namespace core::entrance
