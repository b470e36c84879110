#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace veltra {

// Properties kept in key order; the first value given for a key stays.
using PropMap = std::map<std::string, std::string>;

// Inserts only when the key is absent, so a later value never replaces an
// earlier one.
inline void addPropIfAbsent(PropMap& props, const std::string& key, const std::string& value) {
    props.emplace(key, value);
}

// One recorded step of a play or of an application run.
struct Action {
    int64_t timestamp = 0;  // ms since the epoch, when the step was recorded
    std::string action;     // the step's name
    std::string des;        // free description, empty unless set
    PropMap props;

    void addProp(const std::string& key, const std::string& value) { addPropIfAbsent(props, key, value); }
};

}  // namespace veltra
