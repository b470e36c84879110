#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace json {

using Int = int32_t;
using UInt = uint32_t;
using Int64 = int64_t;
using UInt64 = uint64_t;

enum ValueType {
    nullValue = 0,
    intValue = 1,   // signed 32-bit
    uintValue = 2,  // unsigned 32-bit
    int64Value = 3,
    uint64Value = 4,
    realValue = 5,
    numericValue = 6,  // a text that stands for a number, written bare
    stringValue = 7,
    booleanValue = 8,
    arrayValue = 9,    // sparse: only written indices are stored
    objectValue = 10,  // members in byte-wise key order
};

enum CommentPlacement {
    commentBefore = 0,
    commentAfterOnSameLine = 1,
    commentAfter = 2,
};

class ValueIteratorBase;

// The engine's JSON document value. Getters never fail: they convert whatever
// the value holds and read numbers out of text. Copies are deep.
class Value {
public:
    using Int = json::Int;
    using UInt = json::UInt;
    using Int64 = json::Int64;
    using UInt64 = json::UInt64;
    using Members = std::vector<std::string>;

    // An object member name, copied through the value allocator.
    class Key {
    public:
        explicit Key(const char* text);
        Key(Key&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
        Key(const Key& other);
        ~Key();
        Key& operator=(Key&& other) noexcept {
            std::swap(text_, other.text_);
            return *this;
        }
        Key& operator=(const Key&) = delete;
        const char* c_str() const { return text_; }

    private:
        char* text_;
    };

    // Container slots (defined below). Moving a slot moves the value's
    // comments with it, unlike a plain value assignment.
    struct Member;
    struct Element;
    using ObjectValues = std::vector<Member>;  // sorted by key bytes (strcmp)
    using ArrayValues = std::vector<Element>;  // increasing index

    // The shared null value returned by read-only lookups that find nothing.
    static const Value null;

    Value(ValueType type = nullValue);
    Value(Int value);
    Value(UInt value);
    Value(Int64 value);
    Value(UInt64 value);
    Value(double value);
    Value(bool value);
    Value(const char* text);
    Value(const std::string& text);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    ~Value();

    // The target takes the source's type and payload and keeps its own comments.
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;

    ValueType type() const { return type_; }
    bool isNull() const { return type_ == nullValue; }
    bool isArray() const { return type_ == arrayValue || type_ == nullValue; }
    bool isObject() const { return type_ == objectValue || type_ == nullValue; }

    Int asInt() const;
    UInt asUInt() const;
    Int64 asInt64() const;
    UInt64 asUInt64() const;
    double asDouble() const;
    bool asBool() const;
    std::string asString() const;
    // Valid while the value lives unchanged; empty for non-text types.
    const char* asCString() const;

    UInt size() const;
    bool isValidIndex(UInt index) const { return index < size(); }
    void clear();

    // Writable lookups turn a value of another type into an empty array or
    // object first, and create missing entries as null.
    Value& operator[](UInt index);
    Value& operator[](int index) { return (*this)[static_cast<UInt>(index)]; }
    Value& operator[](const char* key);
    Value& operator[](const std::string& key) { return (*this)[key.c_str()]; }

    // Read-only lookups return Value::null when there is nothing.
    const Value& get(UInt index) const;
    const Value& find(const char* key) const;
    const Value& find(const std::string& key) const { return find(key.c_str()); }
    const Value& operator[](UInt index) const { return get(index); }
    const Value& operator[](int index) const { return get(static_cast<UInt>(index)); }
    const Value& operator[](const char* key) const { return find(key); }
    const Value& operator[](const std::string& key) const { return find(key.c_str()); }
    Value get(const char* key, const Value& defaultValue) const;
    Value get(const std::string& key, const Value& defaultValue) const { return get(key.c_str(), defaultValue); }

    bool isMember(const char* key) const;
    bool isMember(const std::string& key) const { return isMember(key.c_str()); }
    Value removeMember(const char* key);
    Value removeMember(const std::string& key) { return removeMember(key.c_str()); }
    Value& append(const Value& value);
    Members getMemberNames() const;

    ValueIteratorBase begin() const;
    ValueIteratorBase end() const;

    // Comments start with "/"; anything else throws std::runtime_error.
    void setComment(const char* comment, CommentPlacement placement);
    void setComment(const std::string& comment, CommentPlacement placement) { setComment(comment.c_str(), placement); }
    bool hasComment(CommentPlacement placement) const;
    std::string getComment(CommentPlacement placement) const;

private:
    friend class Reader;
    friend class ValueIteratorBase;

    struct Comments {
        bool present[3] = {false, false, false};
        std::string text[3];
    };

    union Holder {
        Int64 int_;
        UInt64 uint_;
        double real_;
        bool bool_;
        char* text_;
        ArrayValues* array_;
        ObjectValues* map_;
    };

    // A string value whose text is a copy of length bytes.
    static Value fromText(const char* text, size_t length);
    // Takes other's type, payload and comments; other becomes null.
    void take(Value& other) noexcept;
    // Installs already sorted, unique members or increasing elements.
    void adoptMembers(ObjectValues&& members);
    void adoptElements(ArrayValues&& elements);

    void copyPayload(const Value& other);
    void releasePayload();
    const char* textOrNull() const;

    ValueType type_;
    Holder value_;
    std::unique_ptr<Comments> comments_;
};

struct Value::Member {
    Key key;
    Value value;

    Member(Key&& name, Value&& content) noexcept : key(std::move(name)), value(std::move(content)) {}
    Member(const Member&) = default;
    Member(Member&&) noexcept = default;
    Member& operator=(Member&& other) noexcept {
        key = std::move(other.key);
        value.take(other.value);
        return *this;
    }
};

struct Value::Element {
    UInt index;
    Value value;

    Element(UInt position, Value&& content) noexcept : index(position), value(std::move(content)) {}
    Element(const Element&) = default;
    Element(Element&&) noexcept = default;
    Element& operator=(Element&& other) noexcept {
        index = other.index;
        value.take(other.value);
        return *this;
    }
};

// Wide integers of any integer type, without overload ambiguity at the call.
inline Value Int64Value(Int64 value) { return Value(value); }
inline Value UInt64Value(UInt64 value) { return Value(value); }

}  // namespace json

#include "engine/core/json/ValueIteratorBase.h"
