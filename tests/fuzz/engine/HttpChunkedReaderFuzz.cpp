// Reads one input as a chunked body twice, as the downloader reads it: once
// arriving whole and once cut into parts, the first byte giving the parts'
// size and the second the room the body has. However the bytes arrive, the
// reader must come to the same body and the same end, never take more than
// it was given nor more data than the room, and hand back data from inside
// what it was given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/supernode/HttpChunkedReader.h"

namespace {

using core::supernode::HttpChunkedReader;

struct Outcome {
    std::string body;
    HttpChunkedReader::Status failure = HttpChunkedReader::Status::kNeedMore;  // kNeedMore: none
    bool done = false;
    int chunksEnded = 0;
};

Outcome Read(std::string_view input, size_t part, int64_t room) {
    HttpChunkedReader reader;
    Outcome outcome;
    std::string pending;
    for (size_t at = 0; at < input.size() && !outcome.done; at += part) {
        pending.append(input.substr(at, part));
        while (!pending.empty()) {
            const auto step = reader.Read(pending, room - static_cast<int64_t>(outcome.body.size()));
            if (step.status == HttpChunkedReader::Status::kInvalid ||
                step.status == HttpChunkedReader::Status::kTooLarge) {
                outcome.failure = step.status;
                return outcome;
            }
            if (step.consumed > pending.size() || step.data.size() > step.consumed) __builtin_trap();
            if (!step.data.empty() && (step.data.data() < pending.data() ||
                                       step.data.data() + step.data.size() > pending.data() + pending.size()))
                __builtin_trap();
            if (step.consumed == 0) break;
            outcome.body.append(step.data);
            outcome.chunksEnded += step.chunkEnded ? 1 : 0;
            pending.erase(0, step.consumed);
            if (reader.Done()) {
                outcome.done = true;
                break;
            }
        }
    }
    if (static_cast<int64_t>(outcome.body.size()) > room) __builtin_trap();
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t part = data[0] + 1u;
    const int64_t room = int64_t{data[1]} * 64;
    const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
    const Outcome whole = Read(input, input.size() + 1, room);
    const Outcome cut = Read(input, part, room);
    if (whole.body != cut.body || whole.failure != cut.failure || whole.done != cut.done ||
        whole.chunksEnded != cut.chunksEnded)
        __builtin_trap();
    return 0;
}
