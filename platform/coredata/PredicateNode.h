#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/coredata/Predicate.h"

namespace coredata {

// The tree behind a Predicate.
struct Predicate::Node {
    enum class Kind { Comparison, And, Or, Not, Constant };
    Kind kind = Kind::Constant;
    bool constant = true;
    std::string key;
    ComparisonOperator op = ComparisonOperator::Equal;
    PredicateArgument argument;
    bool caseInsensitive = false;
    std::shared_ptr<const Node> left, right;
};

// Matches text against a LIKE pattern: * any run, ? one character (UTF-8
// aware), backslash escapes the next character.
bool likeMatches(std::string_view pattern, std::string_view text, bool caseInsensitive);

// An AND, OR (both sides) or NOT (left only) node.
std::shared_ptr<const Predicate::Node> junctionNode(Predicate::Node::Kind kind,
                                                    std::shared_ptr<const Predicate::Node> left,
                                                    std::shared_ptr<const Predicate::Node> right);

// Removes a leading "SELF." (any case) from a key path.
std::string stripSelf(const std::string& key);

// Parses a format text into a tree; throws std::invalid_argument.
std::shared_ptr<const Predicate::Node> parsePredicate(std::string_view text,
                                                      const std::vector<PredicateArgument>& arguments);

}  // namespace coredata
