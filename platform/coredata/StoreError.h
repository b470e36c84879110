#pragma once
#include <functional>
#include <optional>
#include <string>

namespace coredata {

// A failure of the store: SQLite's result code (or one of ours) and its text.
struct StoreError {
    int code = 0;
    std::string domain = "coredata";
    std::string message;
};

// Completion of an asynchronous save: whether anything was written, and the
// error when the write failed. Nothing to save gives (false, no error).
using SaveCompletion = std::function<void(bool saved, const std::optional<StoreError>& error)>;

// Codes of our own, apart from SQLite's.
constexpr int kForcedSaveFailure = 1001;
constexpr int kStoreNotOpen = 1002;
constexpr int kNewerStoreVersion = 1003;

}  // namespace coredata
