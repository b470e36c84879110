#pragma once
#include <unistd.h>

namespace core::supernode {

// A file descriptor shared by the answers that send from it: the last one
// done closes it.
class SharedFile {
public:
    // Takes ownership of fd (open for reading).
    explicit SharedFile(int fd) : fd_(fd) {}
    ~SharedFile() {
        if (fd_ >= 0) close(fd_);
    }
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace core::supernode
