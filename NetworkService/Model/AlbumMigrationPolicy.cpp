#include "NetworkService/Model/AlbumMigrationPolicy.h"

#include <nlohmann/json.hpp>

#include "NetworkService/Model/AlbumInfo.h"
#include "NetworkService/Model/News.h"
#include "platform/coredata/Importer.h"
#include "platform/coredata/Model.h"
#include "platform/coredata/SqliteConnection.h"
#include "platform/coredata/StoreSchema.h"

using coredata::SqliteConnection;
using coredata::Value;

namespace {

int64_t nextId(SqliteConnection& connection) {
    SqliteConnection::Statement query(connection, "SELECT COALESCE(MAX(Z_PK), 0) + 1 FROM AlbumInfo");
    return query.step() ? query.integer(0) : 1;
}

// One image dictionary as an AlbumInfo row of the album, at its position.
void insertImage(SqliteConnection& connection, const coredata::EntityDescription& entity, const nlohmann::json& record,
                 int64_t id, int64_t album, int64_t position) {
    SqliteConnection::Statement row(connection, "INSERT INTO AlbumInfo (Z_PK, newsInfo) VALUES (?, ?)");
    row.bind(1, Value(id)).bind(2, Value(album)).run();
    for (const auto& attribute : entity.attributes()) {
        const char* key = attribute.name == "imageId" ? "id" : attribute.name.c_str();
        auto found = record.find(key);
        if (found == record.end()) continue;
        // The image keeps only values of its attributes' types: null, a list
        // or an object under a text attribute is left out, as an absent key.
        std::optional<Value> value = coredata::Importer::toValue(*found, attribute.type);
        if (!value || value->isNil()) continue;
        SqliteConnection::Statement set(
            connection, "UPDATE AlbumInfo SET " + SqliteConnection::quote(attribute.name) + " = ? WHERE Z_PK = ?");
        set.bind(1, *value).bind(2, Value(id)).run();
    }
    SqliteConnection::Statement link(
        connection, "INSERT INTO " + SqliteConnection::quote(coredata::StoreSchema::joinTable("News", "images")) +
                        " (owner, target, position) VALUES (?, ?, ?)");
    link.bind(1, Value(album)).bind(2, Value(id)).bind(3, Value(position)).run();
}

}  // namespace

std::function<void()>& AlbumMigrationPolicy::afterEachAlbumForTesting() {
    static std::function<void()> hook;
    return hook;
}

void AlbumMigrationPolicy::addTo(coredata::Model& model) { model.addMigrationStep(kVersion, migrate); }

void AlbumMigrationPolicy::migrate(SqliteConnection& connection) {
    // The old column is read by name; a store that never had it has nothing to convert.
    SqliteConnection::Statement hasColumn(connection, "SELECT 1 FROM pragma_table_info('News') WHERE name = 'images'");
    if (!hasColumn.step()) return;
    coredata::Model shape;
    AlbumInfo::describe(shape);
    const coredata::EntityDescription& entity = *shape.entity(AlbumInfo::kEntityName);
    int64_t id = nextId(connection);
    SqliteConnection::Statement albums(connection,
                                       "SELECT Z_PK, images FROM News WHERE images IS NOT NULL ORDER BY Z_PK");
    while (albums.step()) {
        nlohmann::json images = nlohmann::json::parse(albums.text(1), nullptr, false);
        if (!images.is_array()) continue;
        int64_t album = albums.integer(0);
        int64_t position = 0;
        for (const auto& record : images) {
            if (!record.is_object()) continue;
            insertImage(connection, entity, record, id++, album, position++);
        }
        if (auto& hook = afterEachAlbumForTesting()) hook();
    }
}
