#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/coredata/EntityDescription.h"

namespace coredata {

class SqliteConnection;

// A managed object model: the entities of one store at one version. A store
// written by an older version is migrated when it is opened: new entities get
// their tables, new attributes their columns, renamed ones keep their values.
class Model {
public:
    explicit Model(int version = 1);
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    int version() const { return version_; }

    EntityDescription& addEntity(std::string name);
    const EntityDescription* entity(const std::string& name) const;
    EntityDescription* entity(const std::string& name);
    const std::vector<std::unique_ptr<EntityDescription>>& entities() const { return entities_; }

    // Resolves relationship destinations and inverses and checks every name;
    // throws std::invalid_argument for a broken model. Called by the stack.
    void finish();
    bool isFinished() const { return finished_; }

    // A conversion of the rows of a store older than toVersion that adding
    // tables and columns cannot do. It runs after they are added, inside the
    // migration's one transaction, on stores that existed before; a throw
    // rolls the whole migration back and the store stays as it was.
    using MigrationStep = std::function<void(SqliteConnection& connection)>;
    void addMigrationStep(int toVersion, MigrationStep step) { steps_.push_back({toVersion, std::move(step)}); }
    const std::vector<std::pair<int, MigrationStep>>& migrationSteps() const { return steps_; }

    // Names become SQL identifiers, so only letters, digits and '_' are allowed.
    static bool isValidName(const std::string& name);

private:
    int version_;
    std::vector<std::unique_ptr<EntityDescription>> entities_;
    bool finished_ = false;
    std::vector<std::pair<int, MigrationStep>> steps_;
};

}  // namespace coredata
