#include "NetworkService/Model/WNCollectState.h"

#include "NetworkService/Helpers/WNText.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/log/Log.h"

void WNCollectState::save(const std::vector<std::shared_ptr<coredata::ManagedObject>>& rows, bool collected,
                          const std::string& failureText, Completion completion,
                          const std::function<void(coredata::ManagedObject&)>& extra) {
    struct Before {
        std::weak_ptr<coredata::ManagedObject> row;
        coredata::Value isCollected;
    };
    std::vector<Before> before;
    for (const auto& row : rows) {
        if (!row) continue;
        before.push_back({row, row->value("isCollected")});
        row->setValue("isCollected", collected);
        if (extra) extra(*row);
    }
    coredata::Stack::shared().defaultContext().saveToPersistentStore(
        [before = std::move(before), failureText, completion = std::move(completion)](
            bool, const std::optional<coredata::StoreError>& error) {
            // The flag each row had, not a fixed value: a row that was
            // already a favourite stays one after a failed re-save.
            endSave(
                error, failureText,
                [&] {
                    for (const auto& entry : before)
                        if (auto row = entry.row.lock()) row->setValue("isCollected", entry.isCollected);
                },
                completion);
        });
}

void WNCollectState::endSave(const std::optional<coredata::StoreError>& error, const std::string& failureText,
                             const std::function<void()>& restore, const Completion& completion) {
    if (error) {
        logStoreError(failureText, *error);
        restore();
    }
    foundation::NotificationCenter::defaultCenter().post(kSaveEndedNotification);
    if (completion) completion(!error);
}

void WNCollectState::logStoreError(const std::string& what, const coredata::StoreError& error) {
    WN_LOG_ERROR_TEXT(what + " error.code:" + std::to_string(error.code) +
                      ", error.userInfo:" + withoutLineBreaks(error.message));
}
