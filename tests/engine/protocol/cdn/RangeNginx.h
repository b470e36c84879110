#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace protocoltest {

// nginx on a free 127.0.0.1 port in the foreground, serving the folder "www"
// of its temp dir three ways: as is under /, slowly (16 KiB/s) under /slow/,
// and ignoring Range headers (always 200 with the whole file) under /whole/.
// Its access log keeps the request target, the Range header and the status
// of every request. Killed when the object goes.
class RangeNginx {
public:
    struct Entry {
        std::string target;  // path and query as requested
        std::string range;   // "-" when the request had none
        int status = 0;
    };

    RangeNginx();
    ~RangeNginx();
    RangeNginx(const RangeNginx&) = delete;
    RangeNginx& operator=(const RangeNginx&) = delete;

    // False when nginx is missing or did not come up.
    bool Start();
    void AddFile(const std::string& name, const std::string& bytes);
    std::string Url(const std::string& path) const;
    // nginx writes a line after its answer went out: waits up to 5 s for
    // at least `expected` lines.
    std::vector<Entry> AccessLog(size_t expected) const;

private:
    std::vector<Entry> ReadAccessLog() const;

    testsupport::TempDir dir_;
    uint16_t port_ = 0;
    int pid_ = 0;
};

}  // namespace protocoltest
