#include "engine/core/json/Value.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/core/common/TruncateReal.h"
#include "engine/core/json/DefaultValueAllocator.h"
#include "platform/foundation/Hex.h"

namespace json {
namespace {

using core::common::TruncateReal;

ValueAllocator& allocator() { return DefaultValueAllocator::instance(); }

bool IsBlank(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

bool IsHexText(const char* text) { return text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

// The digits after "0x" (after any blanks), modulo 2^64.
uint64_t ReadHex(const char* text) {
    const char* p = text + 2;
    while (IsBlank(*p)) ++p;
    uint64_t value = 0;
    for (int digit; (digit = foundation::Hex::digitValue(*p)) >= 0; ++p)
        value = value * 16 + static_cast<uint64_t>(digit);
    return value;
}

// Unsigned decimal without a sign: blanks, then digits modulo 2^64.
uint64_t ReadUnsignedDecimal(const char* text) {
    const char* p = text;
    while (IsBlank(*p)) ++p;
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<uint64_t>(*p - '0');
    return value;
}

uint64_t TextToUInt64(const char* text) { return IsHexText(text) ? ReadHex(text) : ReadUnsignedDecimal(text); }

int64_t TextToInt64(const char* text) {
    return IsHexText(text) ? static_cast<int64_t>(ReadHex(text)) : strtoll(text, nullptr, 10);
}

int32_t TextToInt(const char* text) {
    return IsHexText(text) ? static_cast<int32_t>(ReadHex(text)) : static_cast<int32_t>(strtol(text, nullptr, 10));
}

double TextToDouble(const char* text) {
    return IsHexText(text) ? static_cast<double>(ReadHex(text)) : strtod(text, nullptr);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buffer[64];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

}  // namespace

const Value Value::null;

Value::Key::Key(const char* text) : text_(allocator().duplicateKey(text)) {}

Value::Key::Key(const Key& other) : text_(allocator().duplicateKey(other.text_)) {}

Value::Key::~Key() {
    if (text_ != nullptr) allocator().releaseKey(text_);
}

namespace {

Value::ObjectValues::iterator LowerBound(Value::ObjectValues& members, const char* key) {
    return std::lower_bound(members.begin(), members.end(), key, [](const Value::Member& member, const char* wanted) {
        return strcmp(member.key.c_str(), wanted) < 0;
    });
}

Value::ObjectValues::const_iterator FindMember(const Value::ObjectValues& members, const char* key) {
    auto at = LowerBound(const_cast<Value::ObjectValues&>(members), key);
    return (at != members.end() && strcmp(at->key.c_str(), key) == 0) ? at : members.end();
}

Value::ArrayValues::iterator LowerBound(Value::ArrayValues& elements, Value::UInt index) {
    return std::lower_bound(elements.begin(), elements.end(), index,
                            [](const Value::Element& element, Value::UInt wanted) { return element.index < wanted; });
}

}  // namespace

Value::Value(ValueType type) : type_(type) {
    value_.uint_ = 0;
    switch (type) {
        case realValue: value_.real_ = 0.0; break;
        case numericValue:
        case stringValue: value_.text_ = nullptr; break;
        case booleanValue: value_.bool_ = false; break;
        case arrayValue: value_.array_ = new ArrayValues(); break;
        case objectValue: value_.map_ = new ObjectValues(); break;
        default: break;
    }
}

Value::Value(Int value) : type_(intValue) { value_.int_ = value; }
Value::Value(UInt value) : type_(uintValue) { value_.uint_ = value; }
Value::Value(Int64 value) : type_(int64Value) { value_.int_ = value; }
Value::Value(UInt64 value) : type_(uint64Value) { value_.uint_ = value; }
Value::Value(double value) : type_(realValue) { value_.real_ = value; }
Value::Value(bool value) : type_(booleanValue) {
    value_.uint_ = 0;
    value_.bool_ = value;
}
Value::Value(const char* text) : type_(stringValue) { value_.text_ = allocator().duplicateText(text); }
Value::Value(const std::string& text) : type_(stringValue) {
    value_.text_ = allocator().duplicateText(text.data(), static_cast<unsigned>(text.size()));
}

Value Value::fromText(const char* text, size_t length) {
    Value value(stringValue);
    value.value_.text_ = allocator().duplicateText(text, static_cast<unsigned>(length));
    return value;
}

Value::Value(const Value& other) : type_(nullValue) {
    value_.uint_ = 0;
    copyPayload(other);
    if (other.comments_) comments_ = std::make_unique<Comments>(*other.comments_);
}

Value::Value(Value&& other) noexcept : type_(other.type_), value_(other.value_), comments_(std::move(other.comments_)) {
    other.type_ = nullValue;
    other.value_.uint_ = 0;
}

Value::~Value() { releasePayload(); }

Value& Value::operator=(const Value& other) {
    if (this == &other) return *this;
    // Copy first: other may live inside this value's own payload.
    Value copy(other.type_);
    copy.releasePayload();
    copy.copyPayload(other);
    releasePayload();
    type_ = copy.type_;
    value_ = copy.value_;
    copy.type_ = nullValue;
    return *this;
}

void Value::take(Value& other) noexcept {
    if (this == &other) return;
    releasePayload();
    type_ = other.type_;
    value_ = other.value_;
    comments_ = std::move(other.comments_);
    other.type_ = nullValue;
    other.value_.uint_ = 0;
}

void Value::adoptMembers(ObjectValues&& members) {
    *this = Value(objectValue);
    *value_.map_ = std::move(members);
}

void Value::adoptElements(ArrayValues&& elements) {
    *this = Value(arrayValue);
    *value_.array_ = std::move(elements);
}

Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    Holder payload = other.value_;
    ValueType type = other.type_;
    other.type_ = nullValue;
    other.value_.uint_ = 0;
    releasePayload();
    type_ = type;
    value_ = payload;
    return *this;
}

void Value::copyPayload(const Value& other) {
    type_ = other.type_;
    switch (other.type_) {
        case numericValue:
        case stringValue:
            value_.text_ = other.value_.text_ ? allocator().duplicateText(other.value_.text_) : nullptr;
            break;
        case arrayValue: value_.array_ = new ArrayValues(*other.value_.array_); break;
        case objectValue: value_.map_ = new ObjectValues(*other.value_.map_); break;
        default: value_ = other.value_; break;
    }
}

void Value::releasePayload() {
    switch (type_) {
        case numericValue:
        case stringValue:
            if (value_.text_ != nullptr) allocator().releaseText(value_.text_);
            break;
        case arrayValue: delete value_.array_; break;
        case objectValue: delete value_.map_; break;
        default: break;
    }
    type_ = nullValue;
    value_.uint_ = 0;
}

const char* Value::textOrNull() const {
    if (type_ != numericValue && type_ != stringValue) return nullptr;
    const char* text = value_.text_;
    return (text == nullptr || text[0] == '\0') ? "0" : text;
}

Value::Int Value::asInt() const {
    switch (type_) {
        case intValue:
        case uintValue:
        case int64Value:
        case uint64Value: return static_cast<Int>(value_.uint_);
        case realValue: return TruncateReal<Int>(value_.real_);
        case numericValue:
        case stringValue: return TextToInt(textOrNull());
        case booleanValue: return value_.bool_ ? 1 : 0;
        default: return 0;
    }
}

Value::UInt Value::asUInt() const {
    switch (type_) {
        case intValue:
        case uintValue:
        case int64Value:
        case uint64Value: return static_cast<UInt>(value_.uint_);
        case realValue: return TruncateReal<UInt>(value_.real_);
        case numericValue:
        case stringValue: return static_cast<UInt>(TextToUInt64(textOrNull()));
        case booleanValue: return value_.bool_ ? 1 : 0;
        default: return 0;
    }
}

Value::Int64 Value::asInt64() const {
    switch (type_) {
        case intValue:
        case int64Value:
        case uintValue:
        case uint64Value: return value_.int_;
        case realValue: return TruncateReal<Int64>(value_.real_);
        case numericValue:
        case stringValue: return TextToInt64(textOrNull());
        case booleanValue: return value_.bool_ ? 1 : 0;
        default: return 0;
    }
}

Value::UInt64 Value::asUInt64() const {
    switch (type_) {
        case intValue:
        case int64Value:
        case uintValue:
        case uint64Value: return value_.uint_;
        case realValue: return TruncateReal<UInt64>(value_.real_);
        case numericValue:
        case stringValue: return TextToUInt64(textOrNull());
        case booleanValue: return value_.bool_ ? 1 : 0;
        default: return 0;
    }
}

double Value::asDouble() const {
    switch (type_) {
        case intValue:
        case int64Value: return static_cast<double>(value_.int_);
        case uintValue:
        case uint64Value: return static_cast<double>(value_.uint_);
        case realValue: return value_.real_;
        case numericValue:
        case stringValue: return TextToDouble(textOrNull());
        case booleanValue: return value_.bool_ ? 1.0 : 0.0;
        default: return 0.0;
    }
}

bool Value::asBool() const {
    switch (type_) {
        case intValue:
        case uintValue:
        case int64Value:
        case uint64Value: return value_.uint_ != 0;
        case realValue: return value_.real_ != 0.0;
        case numericValue:
        case stringValue: return atoi(textOrNull()) != 0;
        case booleanValue: return value_.bool_;
        case arrayValue: return !value_.array_->empty();
        case objectValue: return !value_.map_->empty();
        default: return false;
    }
}

std::string Value::asString() const {
    switch (type_) {
        case intValue: return Format("%d", static_cast<Int>(value_.int_));
        case uintValue: return Format("%u", static_cast<UInt>(value_.uint_));
        case int64Value: return Format("%" PRId64, value_.int_);
        case uint64Value: return Format("%" PRIu64, value_.uint_);
        case realValue: return Format("%.10g", value_.real_);
        case numericValue: return textOrNull();
        case stringValue: return value_.text_ ? value_.text_ : "";
        case booleanValue: return value_.bool_ ? "true" : "false";
        case arrayValue: return "[object Array]";
        case objectValue: return "[object]";
        default: return std::string();
    }
}

const char* Value::asCString() const {
    if (type_ == numericValue) return textOrNull();
    if (type_ == stringValue && value_.text_ != nullptr) return value_.text_;
    return "";
}

Value::UInt Value::size() const {
    if (type_ == objectValue) return static_cast<UInt>(value_.map_->size());
    if (type_ == arrayValue) return value_.array_->empty() ? 0 : value_.array_->back().index + 1;
    return 0;
}

void Value::clear() {
    if (type_ == arrayValue) value_.array_->clear();
    if (type_ == objectValue) value_.map_->clear();
}

Value& Value::operator[](UInt index) {
    if (type_ != arrayValue) *this = Value(arrayValue);
    ArrayValues& elements = *value_.array_;
    if (elements.empty() || elements.back().index < index) return elements.emplace_back(index, Value()).value;
    auto at = LowerBound(elements, index);
    if (at->index == index) return at->value;
    return elements.emplace(at, index, Value())->value;
}

const Value& Value::get(UInt index) const {
    if (type_ != arrayValue) return null;
    auto at = LowerBound(*value_.array_, index);
    return (at != value_.array_->end() && at->index == index) ? at->value : null;
}

Value& Value::operator[](const char* key) {
    if (type_ != objectValue) *this = Value(objectValue);
    ObjectValues& members = *value_.map_;
    auto at = LowerBound(members, key);
    if (at != members.end() && strcmp(at->key.c_str(), key) == 0) return at->value;
    return members.emplace(at, Key(key), Value())->value;
}

const Value& Value::find(const char* key) const {
    if (type_ != objectValue) return null;
    auto at = FindMember(*value_.map_, key);
    return at == value_.map_->end() ? null : at->value;
}

Value Value::get(const char* key, const Value& defaultValue) const {
    const Value& found = find(key);
    return &found == &null ? defaultValue : found;
}

bool Value::isMember(const char* key) const {
    return type_ == objectValue && FindMember(*value_.map_, key) != value_.map_->end();
}

Value Value::removeMember(const char* key) {
    if (type_ != objectValue) return Value();
    auto at = FindMember(*value_.map_, key);
    if (at == value_.map_->end()) return Value();
    Value removed = std::move(const_cast<Value&>(at->value));
    value_.map_->erase(at);
    return removed;
}

Value& Value::append(const Value& value) {
    UInt index = size();
    Value copy = value;  // value may be an element of this array
    return (*this)[index] = std::move(copy);
}

Value::Members Value::getMemberNames() const {
    Members names;
    if (type_ != objectValue) return names;
    names.reserve(value_.map_->size());
    for (const Member& member : *value_.map_) names.emplace_back(member.key.c_str());
    return names;
}

ValueIteratorBase Value::begin() const {
    ValueIteratorBase iterator;
    if (type_ == objectValue) iterator.members_ = value_.map_;
    if (type_ == arrayValue) iterator.elements_ = value_.array_;
    return iterator;
}

ValueIteratorBase Value::end() const {
    ValueIteratorBase iterator = begin();
    if (type_ == objectValue) iterator.position_ = value_.map_->size();
    if (type_ == arrayValue) iterator.position_ = value_.array_->size();
    return iterator;
}

void Value::setComment(const char* comment, CommentPlacement placement) {
    if (!comments_) comments_ = std::make_unique<Comments>();
    comments_->present[placement] = false;
    comments_->text[placement].clear();
    if (comment[0] != '\0' && comment[0] != '/') throw std::runtime_error("Comments must start with /");
    comments_->present[placement] = true;
    comments_->text[placement] = comment;
}

bool Value::hasComment(CommentPlacement placement) const { return comments_ && comments_->present[placement]; }

std::string Value::getComment(CommentPlacement placement) const {
    return hasComment(placement) ? comments_->text[placement] : std::string();
}

}  // namespace json
