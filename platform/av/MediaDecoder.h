#pragma once
#include <string>

#include "platform/av/MediaSource.h"

namespace av {

// The decoding half of a MediaSource. FFmpeg and the hundred libraries it
// pulls in live in a module of their own, loaded by the first play, so a
// process that shows screens without playing never maps or relocates them.
struct MediaDecoder {
    // Opens the URL, then reads and decodes as the reader's play position
    // asks until the reader stops; reports through the callbacks.
    void (*run)(MediaSource::Reader& reader, const std::string& url, const LoadOptions& options,
                const MediaSource::Callbacks& callbacks);

    // The module's decoder, loaded on the first call (from any thread);
    // null when the module cannot be loaded, with the reason in error.
    static const MediaDecoder* load(std::string& error);
};

}  // namespace av

// The module's one entry point.
extern "C" const av::MediaDecoder* korvanta_media_decoder();
