#pragma once
#include <sys/resource.h>

#include <cstdint>

namespace testsupport {

// Caps the size of every file this process writes, as a full disk would:
// a write past the cap fails (EFBIG) after writing what fits. The signal
// such a write raises is ignored meanwhile. Lift() frees the space again;
// the object's end restores the limit and the signal.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    void Lift();

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = nullptr;
};

}  // namespace testsupport
