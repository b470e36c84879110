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
// The saves of reservations end the same way (endSave).
class WNCollectState {
public:
    using Completion = std::function<void(bool success)>;

    // Posted on the main loop when the save of a favourite or a reservation
    // has ended, kept or rolled back (no object): a count of them taken while
    // the save was queued may be wrong now.
    static constexpr const char* kSaveEndedNotification = "WNCollectStateSaveEnded";

    // extra runs on each row after the flag is set (the news' collectType).
    static void save(const std::vector<std::shared_ptr<coredata::ManagedObject>>& rows, bool collected,
                     const std::string& failureText, Completion completion,
                     const std::function<void(coredata::ManagedObject&)>& extra = {});

    // The end of a save of favourites or reservations: on an error the log
    // line and restore(), which gives the rows back their flags; then the
    // notification; then the completion with the outcome.
    static void endSave(const std::optional<coredata::StoreError>& error, const std::string& failureText,
                        const std::function<void()>& restore, const Completion& completion);

    // "<what> error.code:<code>, error.userInfo:<details on one line>" at error level.
    static void logStoreError(const std::string& what, const coredata::StoreError& error);
};
