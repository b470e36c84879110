#include "engine/core/json/ValueIteratorBase.h"

namespace json {

const Value& ValueIteratorBase::deref() const {
    if (members_ != nullptr) return (*members_)[position_].value;
    if (elements_ != nullptr) return (*elements_)[position_].value;
    return Value::null;
}

void ValueIteratorBase::increment() {
    if (members_ != nullptr || elements_ != nullptr) ++position_;
}

bool ValueIteratorBase::isEqual(const ValueIteratorBase& other) const {
    return members_ == other.members_ && elements_ == other.elements_ && position_ == other.position_;
}

std::string ValueIteratorBase::memberName() const { return memberKey(); }

const char* ValueIteratorBase::memberKey() const {
    return members_ != nullptr ? (*members_)[position_].key.c_str() : "";
}

Value::UInt ValueIteratorBase::index() const { return elements_ != nullptr ? (*elements_)[position_].index : 0; }

}  // namespace json
