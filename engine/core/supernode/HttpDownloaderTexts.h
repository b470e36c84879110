#pragma once
#include "engine/core/common/LogLevel.h"

namespace core::supernode {

// The log lines of a download: the name they are written under and each
// line's text. Every text takes the arguments of the downloader's own, the
// channel among them; a text for an owner that names no channel takes that
// argument with "%.0s", which prints nothing (numbers that a text may leave
// out are passed as text for this).
struct HttpDownloaderTexts {
    const char* scope;
    const char* start;
    const char* secureNotSupported;
    const char* resolvedButClosed;
    const char* resolveFailed;
    const char* openSocketFailed;
    const char* resolved;
    const char* connectFailed;
    const char* connected;
    const char* sendRequest;
    const char* writeFailed;
    const char* firstBytes;
    const char* readFailed;
    const char* invalidDataLength;
    const char* invalidHeaderLength;
    const char* invalidQuery;
    const char* invalidFirstLine;
    const char* invalidStatusCode;
    const char* invalidContentLength;
    const char* conflictingContentLength;
    const char* responseHeaders;
    const char* tooLargeEofContent;
    const char* tooLargeContent;
    const char* tooLargeChunkedContent;
    const char* invalidChunk;
    // An answer in a transfer coding other than chunked alone; the codings
    // as the answer lists them.
    const char* unsupportedTransferCoding;
    // A body that does not inflate; the last argument names the limit it
    // passed, or is empty.
    const char* decompressFailed;
    const char* redirect;
    const char* keptConnectionClosed;
    // The result on one line, or on two for a long URL; the figures' text
    // comes last.
    const char* result;
    const char* resultUrl;
    const char* resultFigures;
    // The level of the request and header dumps.
    common::LogLevel dumpLevel;
    // The result counts the body bytes received besides those held:
    // "data(held/received/length Bytes)" instead of "data(held/length Bytes)".
    bool resultCountsReceived;
    // The end of a body without a length, which comes with the end of the
    // connection, is told with the read failure's line too.
    bool logsBodyEndAtClose = false;
    // The levels of the start line, of an exchange that failed on the way
    // (resolve, socket, connect, write, read, an https URL), of an answer
    // refused for its framing, size, length or a body that does not
    // inflate, and of an unreadable status line.
    common::LogLevel startLevel = common::kLogInfo;
    common::LogLevel failureLevel = common::kLogError;
    common::LogLevel refusedLevel = common::kLogError;
    common::LogLevel statusLineLevel = common::kLogInfo;
};

}  // namespace core::supernode
