// rtmfp-peer: a small peer on the RTMFP stack for trying it against other
// peers. Every line it prints is one JSON object.
//
//   rtmfp-peer connect --url rtmfp://HOST:PORT/app --messages N --max-size S [--seed K]
//   rtmfp-peer connect-peer --url rtmfp://HOST:PORT/app --peer-id HEX --messages N --max-size S [--seed K]
//   rtmfp-peer connect --url rtmfp://HOST:PORT/app --receive N
//   rtmfp-peer listen --url rtmfp://HOST:PORT/app --echo [--register]
//
// Options for all: --window W (messages in flight, default 32), --timeout S
// (seconds, default 300). --digests: a writer prints the size and SHA-256 of
// every message it writes, as the listener does of what it echoes and a
// receiver of what it receives. --default-buffer: the sockets keep the
// system's default receive queue; every run reports the datagrams the kernel
// dropped at them ("socket_drops"). --one-way (both ends): the listener takes
// messages without echoing, and a writer is done once all are acknowledged.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "JsonLine.h"
#include "PeerTool.h"

namespace {

bool parse(int argc, char** argv, PeerOptions& o) {
    if (argc < 2) return false;
    o.command = argv[1];
    if (o.command != "connect" && o.command != "connect-peer" && o.command != "listen") return false;
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (flag == "--echo") {
            o.echo = true;
        } else if (flag == "--digests") {
            o.digests = true;
        } else if (flag == "--one-way") {
            o.one_way = true;
        } else if (flag == "--default-buffer") {
            o.default_buffer = true;
        } else if (flag == "--register") {
            o.register_with_server = true;
        } else if (!(v = value())) {
            return false;
        } else if (flag == "--url") {
            o.url = v;
        } else if (flag == "--peer-id") {
            o.peer_id_hex = v;
        } else if (flag == "--messages") {
            o.messages = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10));
        } else if (flag == "--max-size") {
            o.max_size = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10));
        } else if (flag == "--seed") {
            o.seed = std::strtoull(v, nullptr, 10);
        } else if (flag == "--window") {
            o.window = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10));
        } else if (flag == "--receive") {
            o.receive = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10));
        } else if (flag == "--timeout") {
            o.timeout_s = std::strtod(v, nullptr);
        } else {
            return false;
        }
    }
    if (o.url.empty() || o.max_size == 0 || o.window == 0) return false;
    if (o.command == "connect-peer" && o.peer_id_hex.empty()) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    PeerOptions options;
    if (!parse(argc, argv, options)) {
        JsonLine("usage")
            .add("text",
                 "rtmfp-peer connect|connect-peer|listen --url rtmfp://HOST:PORT/app [--peer-id HEX] "
                 "[--messages N] [--max-size S] [--seed K] [--echo] [--register] [--window W] [--receive N] "
                 "[--digests] [--default-buffer] [--one-way] [--timeout S]")
            .print();
        return 2;
    }
    // Messages of up to hundreds of kilobytes come and go all the time: the
    // heap keeps what they freed instead of giving it back to the system and
    // faulting it in again page by page for the next one.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    PeerTool tool(std::move(options));
    return tool.run();
}
