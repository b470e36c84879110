#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/coredata/Model.h"
#include "platform/coredata/StoreError.h"

namespace coredata {

class ManagedObjectContext;
class PersistentStore;

// The application's Core Data stack: one SQLite store, a private-queue root
// context that writes it on its own thread, and the main-queue default
// context (a child of the root) in which the application works.
class Stack {
public:
    Stack();
    ~Stack();
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    // The process's one stack.
    static Stack& shared();

    // The folder of named stores: Library/Application Support under the
    // sandbox root ($WN_HOME, else ~/.korvanta).
    static std::filesystem::path defaultStoreDirectory();

    // Opens the named store in the default folder, migrating an older one.
    // A file that is not a readable store (with its -wal and -shm files) is
    // moved aside under a dated name and a new store is made in its place;
    // lastRecovery() then tells what happened.
    std::optional<StoreError> setupAutoMigratingStack(std::shared_ptr<Model> model,
                                                      const std::string& storeName = "Database.sqlite");
    std::optional<StoreError> setupWithStoreFile(const std::filesystem::path& file, std::shared_ptr<Model> model);
    bool isSetUp() const;

    // A damaged store found by the last set-up: why it could not be read and
    // where it was kept.
    struct Recovery {
        StoreError error;
        std::filesystem::path keptAs;
    };
    const std::optional<Recovery>& lastRecovery() const;

    ManagedObjectContext& defaultContext();
    ManagedObjectContext& rootSavingContext();
    PersistentStore& store();
    std::filesystem::path storeFile() const;

    // Finishes the writes already queued, then closes the store.
    void cleanUp();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace coredata
