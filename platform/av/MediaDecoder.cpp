#include "platform/av/MediaDecoder.h"

#include <dlfcn.h>

#include "platform/foundation/LazyLibrary.h"

namespace av {

const MediaDecoder* MediaDecoder::load(std::string& error) {
    // Where the build put the module, then its name for the loader's own
    // search (an installed program keeps it in a library folder). Never
    // destroyed: a player thread may still decode at exit.
    static auto& module = *new foundation::LazyLibrary(
        {
#ifdef WN_AV_DECODER_MODULE
            WN_AV_DECODER_MODULE,
#endif
            "libkorvanta-av-ffmpeg.so"},
        "cannot play");
    void* library = module.handle(&error);
    if (!library) return nullptr;
    using Entry = const MediaDecoder* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(library, "korvanta_media_decoder"));
    if (!entry) error = "the decoder module has no entry point";
    return entry ? entry() : nullptr;
}

}  // namespace av
