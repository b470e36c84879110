#include "platform/coredata/Stack.h"

#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <future>
#include <stdexcept>
#include <thread>

#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/PersistentStore.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ThreadName.h"

namespace coredata {

namespace {

// SQLite's primary codes for a file that is damaged or not a database at all.
bool isDamagedStore(const StoreError& error) {
    int primary = error.code & 0xff;
    return error.domain == "coredata.sqlite" && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB);
}

// "Database.sqlite" → "Database-corrupt-20261214-134512.sqlite" (UTC), with a
// counter when that name is taken.
std::filesystem::path asideName(const std::filesystem::path& file) {
    std::time_t now = static_cast<std::time_t>(foundation::Date::now().secondsSince1970);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::string base = file.stem().string() + "-corrupt-" + stamp;
    std::filesystem::path candidate = file.parent_path() / (base + file.extension().string());
    for (int n = 2; std::filesystem::exists(candidate); ++n)
        candidate = file.parent_path() / (base + "-" + std::to_string(n) + file.extension().string());
    return candidate;
}

// Moves the store and its journal files aside, keeping them together under
// the new name so the set can still be opened for a look.
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file) {
    std::filesystem::path target = asideName(file);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::path from = file.string() + suffix;
        std::error_code error;
        if (!std::filesystem::exists(from, error)) continue;
        std::filesystem::rename(from, target.string() + suffix, error);
        if (error) return std::nullopt;
    }
    return target;
}

}  // namespace

struct Stack::Impl {
    std::unique_ptr<PersistentStore> store;
    std::optional<Recovery> recovery;
    std::unique_ptr<foundation::RunLoop> writerLoop;
    std::thread writer;
    std::unique_ptr<ManagedObjectContext> root;
    std::unique_ptr<ManagedObjectContext> main;

    void startWriter() {
        writerLoop = std::make_unique<foundation::RunLoop>();
        std::promise<void> running;
        writer = std::thread([this, &running] {
            foundation::nameCurrentThread("store-writer");
            writerLoop->post([&running] { running.set_value(); });
            writerLoop->run();
        });
        running.get_future().wait();
    }

    void stopWriter() {
        if (!writer.joinable()) return;
        // Queued writes run first; the root context then closes on its own thread.
        std::promise<void> closed;
        writerLoop->post([this, &closed] {
            root.reset();
            closed.set_value();
        });
        closed.get_future().wait();
        writerLoop->stop();
        writer.join();
        writerLoop.reset();
    }
};

Stack::Stack() : impl_(std::make_unique<Impl>()) {}

Stack::~Stack() { cleanUp(); }

Stack& Stack::shared() {
    static Stack stack;
    return stack;
}

std::filesystem::path Stack::defaultStoreDirectory() {
    std::filesystem::path root;
    if (const char* home = std::getenv("WN_HOME"); home && *home) {
        root = home;
    } else {
        const char* user = std::getenv("HOME");
        root = std::filesystem::path(user ? user : ".") / ".korvanta";
    }
    return root / "Library" / "Application Support";
}

std::optional<StoreError> Stack::setupAutoMigratingStack(std::shared_ptr<Model> model, const std::string& storeName) {
    return setupWithStoreFile(defaultStoreDirectory() / storeName, std::move(model));
}

std::optional<StoreError> Stack::setupWithStoreFile(const std::filesystem::path& file, std::shared_ptr<Model> model) {
    cleanUp();
    impl_->recovery.reset();
    if (!model->isFinished()) model->finish();
    auto store = std::make_unique<PersistentStore>(file, std::shared_ptr<const Model>(model));
    if (auto error = store->open()) {
        if (!isDamagedStore(*error)) return error;
        auto keptAs = moveAside(file);
        if (!keptAs) return error;
        impl_->recovery = Recovery{*error, *keptAs};
        store = std::make_unique<PersistentStore>(file, std::shared_ptr<const Model>(model));
        if (auto again = store->open()) return again;
    }
    impl_->store = std::move(store);
    impl_->startWriter();
    impl_->root = std::make_unique<ManagedObjectContext>(ManagedObjectContext::Queue::Private, *impl_->store,
                                                         *impl_->writerLoop, nullptr);
    impl_->main = std::make_unique<ManagedObjectContext>(ManagedObjectContext::Queue::Main, *impl_->store,
                                                         foundation::RunLoop::main(), impl_->root.get());
    impl_->root->mergeTarget_ = impl_->main.get();
    return std::nullopt;
}

bool Stack::isSetUp() const { return impl_->main != nullptr; }

const std::optional<Stack::Recovery>& Stack::lastRecovery() const { return impl_->recovery; }

ManagedObjectContext& Stack::defaultContext() {
    if (!impl_->main) throw std::logic_error("the Core Data stack is not set up");
    return *impl_->main;
}

ManagedObjectContext& Stack::rootSavingContext() {
    if (!impl_->root) throw std::logic_error("the Core Data stack is not set up");
    return *impl_->root;
}

PersistentStore& Stack::store() {
    if (!impl_->store) throw std::logic_error("the Core Data stack is not set up");
    return *impl_->store;
}

std::filesystem::path Stack::storeFile() const { return impl_->store ? impl_->store->file() : std::filesystem::path(); }

void Stack::cleanUp() {
    if (!impl_->store) return;
    impl_->root->mergeTarget_ = nullptr;
    impl_->stopWriter();
    impl_->main.reset();
    impl_->store.reset();
}

}  // namespace coredata
