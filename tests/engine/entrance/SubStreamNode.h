#pragma once
#include <filesystem>
#include <string>

#include "tests/engine/entrance/ScriptServer.h"

namespace entrancetest {

// The tests' RTMP node that splits a live stream into sub-streams
// (substream_node.py): it loops a recorded FLV at its real pace and sends
// frame k on sub-stream k mod count, on chunk stream firstChunkStream + that.
class SubStreamNode : public ScriptServer {
public:
    SubStreamNode(const std::filesystem::path& flv, int count, int firstChunkStream,
                  const std::filesystem::path& output)
        : ScriptServer("tests/engine/entrance/substream_node.py",
                       "'" + flv.string() + "' " + std::to_string(count) + " " + std::to_string(firstChunkStream),
                       output) {}

    std::string Url(const std::string& path) const { return "rtmp://127.0.0.1:" + std::to_string(port()) + path; }
};

}  // namespace entrancetest
