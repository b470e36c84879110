#pragma once
#include <string>

#include "engine/core/json/Value.h"

namespace json {

// Walks the members of an object (key order) or the stored elements of an
// array (index order). Every other value gives the null iterator.
class ValueIteratorBase {
public:
    ValueIteratorBase() = default;

    const Value& deref() const;
    void increment();
    bool isEqual(const ValueIteratorBase& other) const;
    // The key, or the empty text for an array element.
    std::string memberName() const;
    // The same without a copy; valid while the object is unchanged.
    const char* memberKey() const;
    // The element's index; 0 for an object member.
    Value::UInt index() const;

    const Value& operator*() const { return deref(); }
    ValueIteratorBase& operator++() {
        increment();
        return *this;
    }
    bool operator==(const ValueIteratorBase& other) const { return isEqual(other); }
    bool operator!=(const ValueIteratorBase& other) const { return !isEqual(other); }

private:
    friend class Value;

    // At most one is set; neither for the null iterator.
    const Value::ObjectValues* members_ = nullptr;
    const Value::ArrayValues* elements_ = nullptr;
    size_t position_ = 0;
};

}  // namespace json
