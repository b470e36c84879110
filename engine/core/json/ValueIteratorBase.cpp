#include "engine/core/json/ValueIteratorBase.h"

namespace json {

const Value& ValueIteratorBase::deref() const {
    switch (kind_) {
        case Kind::Object: return member_->second;
        case Kind::Array: return (*elements_)[position_].second;
        default: return Value::null;
    }
}

void ValueIteratorBase::increment() {
    if (kind_ == Kind::Object) ++member_;
    if (kind_ == Kind::Array) ++position_;
}

bool ValueIteratorBase::isEqual(const ValueIteratorBase& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::Object: return member_ == other.member_;
        case Kind::Array: return elements_ == other.elements_ && position_ == other.position_;
        default: return true;
    }
}

std::string ValueIteratorBase::memberName() const {
    return kind_ == Kind::Object ? std::string(member_->first.c_str()) : std::string();
}

const char* ValueIteratorBase::memberKey() const {
    return kind_ == Kind::Object ? member_->first.c_str() : "";
}

Value::UInt ValueIteratorBase::index() const {
    return kind_ == Kind::Array ? (*elements_)[position_].first : 0;
}

}  // namespace json
