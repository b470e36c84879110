#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/coredata/EntityDescription.h"

namespace coredata {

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

    // Names become SQL identifiers, so only letters, digits and '_' are allowed.
    static bool isValidName(const std::string& name);

private:
    int version_;
    std::vector<std::unique_ptr<EntityDescription>> entities_;
    bool finished_ = false;
};

}  // namespace coredata
