#pragma once
#include <cstdint>
#include <string>

#include "tests/support/TestSupport.h"

namespace supernodetest {

// nginx on a free 127.0.0.1 port, one process in the foreground, serving the
// folder "www" of its temp dir: plain files under /, chunked copies under
// /chunked/ and gzip-encoded ones under /gzip/. Killed when the object goes.
class NginxTestServer {
public:
    NginxTestServer();
    ~NginxTestServer();

    // False when the nginx binary is missing or it did not come up.
    bool Start();
    void AddFile(const std::string& name, const std::string& bytes);
    std::string Url(const std::string& path) const;
    uint16_t port() const { return port_; }

private:
    testsupport::TempDir dir_;
    uint16_t port_ = 0;
    int pid_ = 0;
};

}  // namespace supernodetest
