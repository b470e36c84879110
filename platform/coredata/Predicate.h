#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/coredata/Value.h"

namespace coredata {

class ManagedObject;

enum class ComparisonOperator { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Like, In };

// A value given to a predicate: a single value, a list (for IN) or a row
// (for comparing a to-one relationship). Never spliced into SQL: fetches bind it.
struct PredicateArgument {
    enum class Kind { Scalar, List, Object };
    Kind kind = Kind::Scalar;
    Value value;
    std::vector<Value> list;
    std::shared_ptr<ManagedObject> object;

    PredicateArgument() = default;
    template <class T>
    requires std::is_constructible_v<Value, T&&> PredicateArgument(T&& v) : value(std::forward<T>(v)) {}
    template <class T>
    requires std::is_constructible_v<Value, const T&> PredicateArgument(const std::vector<T>& values)
        : kind(Kind::List), list(values.begin(), values.end()) {}
    template <class T>
    requires std::is_base_of_v<ManagedObject, T> PredicateArgument(std::shared_ptr<T> row)
        : kind(Kind::Object), object(std::move(row)) {}
};

// A filter over rows of one entity, built from a format text such as
// "name == %@ AND age > %@" with its arguments, or composed in code. Keys name
// attributes or relationships ("SELF." in front is allowed); constants may
// also stand in the text ('text', numbers, nil, YES/NO). Operators: ==, !=,
// <, <=, >, >=, LIKE (with * and ?; LIKE[c] ignores case), IN, AND, OR, NOT.
class Predicate {
public:
    struct Node;

    // Throws std::invalid_argument for a malformed text or a missing argument.
    static Predicate format(std::string_view text, std::vector<PredicateArgument> arguments = {});
    static Predicate compare(std::string key, ComparisonOperator op, PredicateArgument argument,
                             bool caseInsensitive = false);
    static Predicate constant(bool result);

    Predicate operator&&(const Predicate& other) const;
    Predicate operator||(const Predicate& other) const;
    Predicate operator!() const;

    // Evaluates against one object (used for rows with unsaved changes);
    // throws std::invalid_argument for a key the entity does not have.
    bool evaluate(const ManagedObject& object) const;

    std::string description() const;
    const Node& root() const { return *root_; }

private:
    explicit Predicate(std::shared_ptr<const Node> root) : root_(std::move(root)) {}
    std::shared_ptr<const Node> root_;
};

}  // namespace coredata
