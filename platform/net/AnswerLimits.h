#pragma once
#include <cstddef>

namespace net {

// The most bytes of one answer's body a request keeps in memory, by what the
// caller reads; every request of the application takes one of these. An
// answer past its limit (or one whose Content-Length says it would be) is
// cut off at once and fails with URLError::DataLengthExceedsMaximum, and
// nothing of it is kept. Files the engine downloads never pass through here:
// its downloader writes them as they arrive.
struct AnswerLimits {
    static constexpr size_t kMiB = 1024 * 1024;

    // JSON and XML of the services and of the local engine: the interfaces
    // (WNRequest, chat history among them), the comment service, the player
    // kit's scheduling, statistics and probes, the tracker's configuration
    // and the engine's state and download lists. The longest list a
    // service sends is tens of KiB; a page of text well under a MiB.
    static constexpr size_t kData = 4 * kMiB;
    // HTML pages of the web view and of the page cache behind it. Pictures
    // come separately, so a page is text, with room for inline styles and
    // scripts.
    static constexpr size_t kPage = 8 * kMiB;
    // Pictures of the image loader and the share panel: a 4K photograph or
    // an uncompressed 2048 x 1536 PNG (12 MiB) fits with room to spare.
    static constexpr size_t kPicture = 32 * kMiB;
    // The player kit's network diagnostics answer one short line.
    static constexpr size_t kDiagnosticLine = 4096;
};

}  // namespace net
