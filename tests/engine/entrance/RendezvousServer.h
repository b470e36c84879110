#pragma once
#include <filesystem>
#include <string>

#include "tests/engine/entrance/ScriptServer.h"

namespace entrancetest {

// The tests' RTMFP rendezvous and Flash server (tests/rtmfp/rendezvous.py) as
// a child process on 127.0.0.1.
class RendezvousServer : public ScriptServer {
public:
    explicit RendezvousServer(const std::filesystem::path& output)
        : ScriptServer("tests/rtmfp/rendezvous.py", "127.0.0.1", output) {}

    std::string address() const { return "127.0.0.1:" + std::to_string(port()); }
};

}  // namespace entrancetest
