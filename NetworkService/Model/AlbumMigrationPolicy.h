#pragma once
#include <functional>

namespace coredata {
class Model;
class SqliteConnection;
}  // namespace coredata

// Brings stores written before album images were rows up to the model that
// keeps them as ordered AlbumInfo rows: each News row's images array
// becomes one AlbumInfo per image dictionary, in array order, its same-named
// keys copied ("id" is the image id, null values skipped). A row without an
// images array keeps no images; every other value is left as it was. The
// whole conversion is part of the store's one migration transaction.
class AlbumMigrationPolicy {
public:
    // The model version whose News rows hold their images as AlbumInfo rows.
    static constexpr int kVersion = 2;

    static void addTo(coredata::Model& model);
    static void migrate(coredata::SqliteConnection& connection);

    // Runs after each converted album; tests stop a migration half-way here.
    static std::function<void()>& afterEachAlbumForTesting();
};
