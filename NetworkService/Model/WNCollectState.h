#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace coredata {
class ManagedObject;
struct StoreError;
}  // namespace coredata

// The favourite flag ("isCollected") of stored rows: set on every row, one
// save, and on a failed save the log line and each row's previous flag back.
class WNCollectState {
public:
    using Completion = std::function<void(bool success)>;

    // extra runs on each row after the flag is set (the news' collectType).
    static void save(const std::vector<std::shared_ptr<coredata::ManagedObject>>& rows, bool collected,
                     const std::string& failureText, Completion completion,
                     const std::function<void(coredata::ManagedObject&)>& extra = {});

    // "<what> error.code:<code>, error.userInfo:<details on one line>" at error level.
    static void logStoreError(const std::string& what, const coredata::StoreError& error);
};
