#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/coredata/Model.h"
#include "platform/coredata/StoreError.h"

namespace coredata {

class SqliteConnection;
struct ChangeSet;

// The SQLite file behind the contexts: its model, the allocation of row ids,
// and the one write path. Writes happen on the root context's thread only.
class PersistentStore {
public:
    PersistentStore(std::filesystem::path file, std::shared_ptr<const Model> model);
    ~PersistentStore();

    // Creates or migrates the file; an error leaves the file as it was.
    std::optional<StoreError> open();

    const std::filesystem::path& file() const { return file_; }
    const Model& model() const { return *model_; }

    // A connection of the calling thread's context.
    std::unique_ptr<SqliteConnection> connect() const;

    // A fresh row id for a new object of the entity (any thread).
    int64_t allocateId(const EntityDescription& entity);

    // Writes the changes in one transaction, after any changes a failed write
    // left behind; on failure nothing is written and everything is kept for
    // the next write. The connection is asked for inside, so a writer that
    // cannot even open its connection (no room for the journal's index on a
    // full disk) fails the write the same way.
    std::optional<StoreError> write(const std::function<SqliteConnection&()>& connect, ChangeSet&& changes);

    // Makes the next write fail after its statements ran (tests only).
    void failNextSaveForTesting() { failNextSave_ = true; }
    // Makes every write fail, as on a full disk, until called with false
    // (tests only).
    void failSavesForTesting(bool fail) { failSaves_ = fail; }

private:
    void writeRows(SqliteConnection& connection, const ChangeSet& changes);

    std::filesystem::path file_;
    std::shared_ptr<const Model> model_;
    std::mutex idMutex_;
    std::map<const EntityDescription*, int64_t> nextIds_;
    std::unique_ptr<ChangeSet> retained_;
    std::atomic<bool> failNextSave_{false};
    std::atomic<bool> failSaves_{false};
};

}  // namespace coredata
