// Replies of the album list and of one album come from the network: any
// bytes must give album rows and their pictures (or none) that the album
// pages can read, without crashing or reading out of bounds.
#include "tests/fuzz/app/NewsRows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr unsigned kKinds[] = {WNNewsAPI::kAlbumList, WNNewsAPI::kAlbumDetail};
    fuzzsupport::ReadNewsReply("album", kKinds, data, size);
    return 0;
}
