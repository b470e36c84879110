#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/coredata/FetchRequest.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/StoreError.h"

namespace foundation {
class RunLoop;
}

namespace coredata {

class PersistentStore;
class SqliteConnection;
struct ChangeSet;

// A scratch pad of rows. The main-queue context works on the main run loop;
// its saves go to the private-queue root context, which writes the store on
// its own thread. Every method of a context runs on that context's queue
// (use perform for the root context).
class ManagedObjectContext {
public:
    enum class Queue { Main, Private };

    ManagedObjectContext(Queue queue, PersistentStore& store, foundation::RunLoop& loop, ManagedObjectContext* parent);
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    Queue queue() const { return queue_; }
    PersistentStore& store() const { return store_; }

    // Runs work on the context's queue; performAndWait blocks until it ran.
    void perform(std::function<void()> work);
    void performAndWait(const std::function<void()>& work);

    std::shared_ptr<ManagedObject> insertNewObject(const std::string& entityName);
    template <class T>
    std::shared_ptr<T> insertNew(const std::string& entityName) {
        return std::dynamic_pointer_cast<T>(insertNewObject(entityName));
    }
    void deleteObject(const std::shared_ptr<ManagedObject>& object);

    // Fetches see this context's unsaved changes as well as the store.
    // Throws std::invalid_argument for an unknown entity or key.
    std::vector<std::shared_ptr<ManagedObject>> execute(const FetchRequest& request,
                                                        std::optional<StoreError>* error = nullptr);
    std::vector<std::shared_ptr<ManagedObject>> findAll(const std::string& entityName,
                                                        std::optional<Predicate> predicate = std::nullopt,
                                                        const std::string& sortedBy = "", bool ascending = true);
    std::shared_ptr<ManagedObject> findFirst(const std::string& entityName,
                                             std::optional<Predicate> predicate = std::nullopt,
                                             const std::string& sortedBy = "", bool ascending = true);
    std::shared_ptr<ManagedObject> findFirstByAttribute(const std::string& entityName, const std::string& attribute,
                                                        const Value& value);
    size_t countFor(const std::string& entityName, std::optional<Predicate> predicate = std::nullopt);
    // Deletes every row that matches; returns how many.
    size_t deleteAllMatching(const std::string& entityName, const Predicate& predicate);

    template <class T>
    static std::vector<std::shared_ptr<T>> cast(const std::vector<std::shared_ptr<ManagedObject>>& rows) {
        std::vector<std::shared_ptr<T>> typed;
        for (auto& row : rows)
            if (auto t = std::dynamic_pointer_cast<T>(row)) typed.push_back(t);
        return typed;
    }

    // The object of a row, from this context or loaded from the store; null
    // when the row does not exist.
    std::shared_ptr<ManagedObject> existingObject(const EntityDescription& entity, int64_t id);

    // Imports a JSON object into a row found by the entity's primary
    // attribute or created; null when the record is not an object or the
    // entity's shouldImport refused it (a refused new row is not kept).
    std::shared_ptr<ManagedObject> importObject(const std::string& entityName, const nlohmann::json& record);
    // Imports each JSON object of an array (a single object counts as one);
    // returns the imported rows in order.
    std::vector<std::shared_ptr<ManagedObject>> importArray(const std::string& entityName,
                                                            const nlohmann::json& records);

    bool hasChanges() const;

    // Saves asynchronously: a main context pushes its changes to the root
    // context, which writes them on its thread. The completion runs on the
    // main loop with (saved, error).
    void saveToPersistentStore(SaveCompletion completion = {});
    // The same, waiting for the write and for every save queued before it
    // (also when this context has nothing new); returns the write's error.
    std::optional<StoreError> saveToPersistentStoreAndWait();

    // After every save queued before it, folds the write-ahead log into the
    // store and empties it, so values overwritten by those saves survive in
    // neither file; done (optional) runs on the main loop with the outcome.
    void truncateJournal(std::function<void(bool truncated)> done = {});

    // Forgets every object (rows with unsaved changes lose them).
    void reset();

private:
    friend class ManagedObject;
    friend class ObjectGraph;

    SqliteConnection& connection();
    const EntityDescription& entityNamed(const std::string& name) const;
    // Registers an object for a row read from the store.
    std::shared_ptr<ManagedObject> adopt(const EntityDescription& entity, int64_t id, std::vector<Value> values,
                                         std::vector<std::optional<int64_t>> foreignKeys);
    std::vector<std::shared_ptr<ManagedObject>> selectRows(const EntityDescription& entity, const std::string& where,
                                                           const std::vector<Value>& parameters,
                                                           const std::string& tail);
    std::shared_ptr<ManagedObject> lookup(const EntityDescription& entity, int64_t id) const;
    void noteChanged(ManagedObject& object);
    void loadRelation(const ManagedObject& object, int index);
    bool isPending(const ManagedObject& object) const;

    ChangeSet collectChanges();
    std::optional<StoreError> writeToStore(ChangeSet&& changes);
    void confirmPushed(uint64_t generation);
    void refreshRows(const std::vector<std::pair<const EntityDescription*, int64_t>>& rows);
    void refreshObject(ManagedObject& object);
    void commitChanges(uint64_t generation);

    Queue queue_;
    PersistentStore& store_;
    foundation::RunLoop& loop_;
    ManagedObjectContext* parent_;
    ManagedObjectContext* mergeTarget_ = nullptr;  // the main context, for the root's own saves
    std::unique_ptr<SqliteConnection> connection_;

    std::unordered_map<const EntityDescription*, std::unordered_map<int64_t, std::shared_ptr<ManagedObject>>> objects_;
    std::unordered_set<ManagedObject*> changed_;
    // Objects pushed to the parent whose write is not yet confirmed, by push generation.
    std::unordered_map<ManagedObject*, uint64_t> unconfirmed_;
    uint64_t pushGeneration_ = 0;
    // Lets completions queued on the main loop notice that the context is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    friend class Stack;
};

}  // namespace coredata
