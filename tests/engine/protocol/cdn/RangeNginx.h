#pragma once
#include <string>
#include <vector>

#include "tests/engine/core/supernode/NginxTestServer.h"

namespace protocoltest {

// nginx serving the folder "www" of its temp dir three ways: as is under /,
// slowly (16 KiB/s) under /slow/, and ignoring Range headers (always 200
// with the whole file) under /whole/. Its access log keeps the request
// target, the Range header, the status and the connection of every request.
class RangeNginx {
public:
    struct Entry {
        std::string target;  // path and query as requested
        std::string range;   // "-" when the request had none
        int status = 0;
        std::string connection;  // nginx's serial number of the connection
    };

    RangeNginx();

    // False when nginx is missing or did not come up.
    bool Start() { return server_.Start(); }
    void AddFile(const std::string& name, const std::string& bytes) { server_.AddFile(name, bytes); }
    std::string Url(const std::string& path) const { return server_.Url(path); }
    // nginx writes a line after its answer went out: waits up to 5 s for
    // at least `expected` lines.
    std::vector<Entry> AccessLog(size_t expected) const;

private:
    std::vector<Entry> ReadAccessLog() const;

    supernodetest::NginxTestServer server_;
};

}  // namespace protocoltest
