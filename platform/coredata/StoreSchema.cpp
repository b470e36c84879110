#include "platform/coredata/StoreSchema.h"

#include <set>

#include "platform/coredata/SqliteConnection.h"
#include "platform/coredata/StoreError.h"

namespace coredata {
namespace {

using Sql = SqliteConnection;

bool tableExists(Sql& connection, const std::string& table) {
    Sql::Statement query(connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    query.bind(1, Value(table));
    return query.step();
}

std::set<std::string> columnNames(Sql& connection, const std::string& table) {
    Sql::Statement query(connection, "SELECT name FROM pragma_table_info(?)");
    query.bind(1, Value(table));
    std::set<std::string> names;
    while (query.step()) names.insert(query.text(0));
    return names;
}

// Adds a column, or renames the older column that holds its values.
void ensureColumn(Sql& connection, const std::string& table, std::set<std::string>& existing, const std::string& name,
                  const std::string& renamedFrom, const std::string& type) {
    if (existing.count(name)) return;
    if (!renamedFrom.empty() && existing.count(renamedFrom)) {
        connection.exec("ALTER TABLE " + Sql::quote(table) + " RENAME COLUMN " + Sql::quote(renamedFrom) + " TO " +
                        Sql::quote(name));
        existing.erase(renamedFrom);
    } else {
        connection.exec("ALTER TABLE " + Sql::quote(table) + " ADD COLUMN " + Sql::quote(name) + " " + type);
    }
    existing.insert(name);
}

void ensureEntityTable(Sql& connection, const EntityDescription& entity) {
    const std::string& table = entity.name();
    if (!tableExists(connection, table))
        connection.exec("CREATE TABLE " + Sql::quote(table) + " (" + StoreSchema::kIdColumn + " INTEGER PRIMARY KEY)");
    std::set<std::string> existing = columnNames(connection, table);
    for (const auto& attribute : entity.attributes())
        ensureColumn(connection, table, existing, attribute.name, attribute.renamedFrom,
                     StoreSchema::columnType(attribute.type));
    for (const auto& relationship : entity.relationships()) {
        if (relationship.isToMany()) continue;
        ensureColumn(connection, table, existing, relationship.name, relationship.renamedFrom, "INTEGER");
        connection.exec("CREATE INDEX IF NOT EXISTS " + Sql::quote(table + "_" + relationship.name) + " ON " +
                        Sql::quote(table) + " (" + Sql::quote(relationship.name) + ")");
    }
}

void ensureJoinTable(Sql& connection, const EntityDescription& entity, const RelationshipDescription& relationship) {
    std::string table = StoreSchema::joinTable(entity, relationship);
    if (!relationship.renamedFrom.empty() && !tableExists(connection, table)) {
        std::string old = StoreSchema::joinTable(entity.name(), relationship.renamedFrom);
        if (tableExists(connection, old))
            connection.exec("ALTER TABLE " + Sql::quote(old) + " RENAME TO " + Sql::quote(table));
    }
    connection.exec("CREATE TABLE IF NOT EXISTS " + Sql::quote(table) +
                    " (owner INTEGER NOT NULL, target INTEGER NOT NULL, position INTEGER NOT NULL)");
    connection.exec("CREATE INDEX IF NOT EXISTS " + Sql::quote(table + "_owner") + " ON " + Sql::quote(table) +
                    " (owner, position)");
    connection.exec("CREATE INDEX IF NOT EXISTS " + Sql::quote(table + "_target") + " ON " + Sql::quote(table) +
                    " (target)");
}

}  // namespace

std::string StoreSchema::columnType(AttributeType type) {
    switch (type) {
        case AttributeType::Integer:
        case AttributeType::Boolean: return "INTEGER";
        case AttributeType::Double:
        case AttributeType::Date: return "REAL";
        case AttributeType::Data: return "BLOB";
        case AttributeType::String:
        case AttributeType::Transformable: return "TEXT";
    }
    return "";
}

std::string StoreSchema::joinTable(const std::string& entity, const std::string& relationship) {
    return entity + "_" + relationship;
}

std::string StoreSchema::joinTable(const EntityDescription& entity, const RelationshipDescription& relationship) {
    return joinTable(entity.name(), relationship.name);
}

std::vector<std::string> StoreSchema::columns(const EntityDescription& entity) {
    std::vector<std::string> names{kIdColumn};
    for (const auto& attribute : entity.attributes()) names.push_back(Sql::quote(attribute.name));
    for (const auto& relationship : entity.relationships())
        if (!relationship.isToMany()) names.push_back(Sql::quote(relationship.name));
    return names;
}

int StoreSchema::storedVersion(SqliteConnection& connection) {
    if (!tableExists(connection, "Z_METADATA")) return 0;
    Sql::Statement query(connection, "SELECT value FROM Z_METADATA WHERE key = 'modelVersion'");
    return query.step() ? static_cast<int>(query.integer(0)) : 0;
}

void StoreSchema::migrate(SqliteConnection& connection, const Model& model) {
    connection.transaction([&] {
        int stored = storedVersion(connection);
        if (stored > model.version())
            throw SqliteError(kNewerStoreVersion, "store written by model version " + std::to_string(stored) +
                                                      ", newer than " + std::to_string(model.version()));
        connection.exec("CREATE TABLE IF NOT EXISTS Z_METADATA (key TEXT PRIMARY KEY, value)");
        for (const auto& entity : model.entities()) {
            ensureEntityTable(connection, *entity);
            for (const auto& relationship : entity->relationships())
                if (relationship.isToMany()) ensureJoinTable(connection, *entity, relationship);
        }
        // A store already at this version is left unwritten: a write here
        // would cost every start a sync of the disk.
        if (stored == model.version()) return;
        if (stored > 0)
            for (const auto& [toVersion, step] : model.migrationSteps())
                if (stored < toVersion && toVersion <= model.version()) step(connection);
        Sql::Statement write(connection, "INSERT OR REPLACE INTO Z_METADATA (key, value) VALUES ('modelVersion', ?)");
        write.bind(1, Value(model.version())).run();
    });
}

}  // namespace coredata
