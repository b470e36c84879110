#pragma once
#include <string>
#include <vector>

#include "platform/coredata/EntityDescription.h"
#include "platform/coredata/Model.h"

namespace coredata {

class SqliteConnection;

// The store's tables: one per entity ("Z_PK" is the row id, then one column
// per attribute and per to-one relationship), one per to-many relationship
// ("<Entity>_<relationship>" with owner, target, position), and Z_METADATA
// with the model version.
class StoreSchema {
public:
    static constexpr const char* kIdColumn = "Z_PK";

    // Creates the tables of a new store, or brings an older store up to the
    // model: adds tables and columns, renames the ones the model renamed.
    // Rows are never dropped. Throws SqliteError; a store written by a newer
    // model version is refused.
    static void migrate(SqliteConnection& connection, const Model& model);

    static int storedVersion(SqliteConnection& connection);

    static std::string joinTable(const EntityDescription& entity, const RelationshipDescription& relationship);
    static std::string joinTable(const std::string& entity, const std::string& relationship);
    // "Z_PK", the attribute columns, then the to-one columns, each quoted.
    static std::vector<std::string> columns(const EntityDescription& entity);
    static std::string columnType(AttributeType type);
};

}  // namespace coredata
