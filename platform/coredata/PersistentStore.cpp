#include "platform/coredata/PersistentStore.h"

#include "platform/coredata/ChangeSet.h"
#include "platform/coredata/SqliteConnection.h"
#include "platform/coredata/StoreSchema.h"

namespace coredata {
namespace {

using Sql = SqliteConnection;

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? separator : "") + parts[i];
    return text;
}

void upsertRow(Sql& connection, const EntityDescription& entity, int64_t id, const RowSnapshot& row) {
    std::vector<std::string> columns = StoreSchema::columns(entity);
    std::vector<std::string> marks(columns.size(), "?");
    Sql::Statement insert(connection, "INSERT OR REPLACE INTO " + Sql::quote(entity.name()) + " (" +
                                          joined(columns, ", ") + ") VALUES (" + joined(marks, ", ") + ")");
    int index = 1;
    insert.bind(index++, Value(static_cast<int64_t>(id)));
    for (const Value& value : row.values) insert.bind(index++, value);
    const auto& relationships = entity.relationships();
    for (size_t i = 0; i < relationships.size(); ++i) {
        if (relationships[i].isToMany()) continue;
        const auto& target = row.toOne[i];
        insert.bind(index++, target ? Value(static_cast<int64_t>(*target)) : Value());
    }
    insert.run();
    for (const auto& [relationIndex, targets] : row.toManyLists) {
        std::string table = Sql::quote(StoreSchema::joinTable(entity, relationships[relationIndex]));
        Sql::Statement clear(connection, "DELETE FROM " + table + " WHERE owner = ?");
        clear.bind(1, Value(static_cast<int64_t>(id))).run();
        Sql::Statement add(connection, "INSERT INTO " + table + " (owner, target, position) VALUES (?, ?, ?)");
        for (size_t position = 0; position < targets.size(); ++position) {
            add.reset();
            add.bind(1, Value(static_cast<int64_t>(id)))
                .bind(2, Value(static_cast<int64_t>(targets[position])))
                .bind(3, Value(static_cast<int64_t>(position)))
                .run();
        }
    }
}

// Deletes a row and every reference to it, so no relationship points at a
// row that is gone.
void deleteRow(Sql& connection, const Model& model, const EntityDescription& entity, int64_t id) {
    Value rowId(static_cast<int64_t>(id));
    Sql::Statement remove(connection, "DELETE FROM " + Sql::quote(entity.name()) + " WHERE Z_PK = ?");
    remove.bind(1, rowId).run();
    for (const auto& relationship : entity.relationships()) {
        if (!relationship.isToMany()) continue;
        Sql::Statement own(
            connection, "DELETE FROM " + Sql::quote(StoreSchema::joinTable(entity, relationship)) + " WHERE owner = ?");
        own.bind(1, rowId).run();
    }
    for (const auto& source : model.entities()) {
        for (const auto& relationship : source->relationships()) {
            if (relationship.destination != &entity) continue;
            std::string sql =
                relationship.isToMany()
                    ? "DELETE FROM " + Sql::quote(StoreSchema::joinTable(*source, relationship)) + " WHERE target = ?"
                    : "UPDATE " + Sql::quote(source->name()) + " SET " + Sql::quote(relationship.name) +
                          " = NULL WHERE " + Sql::quote(relationship.name) + " = ?";
            Sql::Statement clear(connection, sql);
            clear.bind(1, rowId).run();
        }
    }
}

}  // namespace

PersistentStore::PersistentStore(std::filesystem::path file, std::shared_ptr<const Model> model)
    : file_(std::move(file)), model_(std::move(model)) {}

PersistentStore::~PersistentStore() = default;

std::unique_ptr<SqliteConnection> PersistentStore::connect() const { return std::make_unique<SqliteConnection>(file_); }

std::optional<StoreError> PersistentStore::open() {
    try {
        std::error_code ignored;
        std::filesystem::create_directories(file_.parent_path(), ignored);
        auto connection = connect();
        StoreSchema::migrate(*connection, *model_);
        std::lock_guard lock(idMutex_);
        for (const auto& entity : model_->entities()) {
            Sql::Statement query(*connection, "SELECT MAX(Z_PK) FROM " + Sql::quote(entity->name()));
            nextIds_[entity.get()] = query.step() ? query.integer(0) + 1 : 1;
        }
        return std::nullopt;
    } catch (const SqliteError& error) {
        return StoreError{error.code(), "coredata.sqlite", error.what()};
    }
}

int64_t PersistentStore::allocateId(const EntityDescription& entity) {
    std::lock_guard lock(idMutex_);
    int64_t& next = nextIds_[&entity];
    if (next == 0) next = 1;
    return next++;
}

std::optional<StoreError> PersistentStore::write(const std::function<SqliteConnection&()>& connect,
                                                 ChangeSet&& changes) {
    if (retained_) {
        retained_->merge(std::move(changes));
    } else {
        retained_ = std::make_unique<ChangeSet>(std::move(changes));
    }
    try {
        SqliteConnection& connection = connect();
        connection.transaction([&] {
            writeRows(connection, *retained_);
            if (failNextSave_.exchange(false) || failSaves_)
                throw SqliteError(kForcedSaveFailure, "the save was made to fail for a test");
        });
    } catch (const SqliteError& error) {
        return StoreError{error.code(), "coredata.sqlite", error.what()};
    }
    retained_.reset();
    return std::nullopt;
}

void PersistentStore::writeRows(SqliteConnection& connection, const ChangeSet& changes) {
    for (const auto& [key, row] : changes.upserts) upsertRow(connection, *key.first, key.second, row);
    for (const auto& [entity, id] : changes.deletes) deleteRow(connection, *model_, *entity, id);
}

}  // namespace coredata
