#include "platform/coredata/Predicate.h"

#include <cctype>
#include <stdexcept>

#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/PredicateNode.h"

namespace coredata {
namespace {

using Node = Predicate::Node;

size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

char fold(char c, bool caseInsensitive) {
    return caseInsensitive ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
}

bool likeFrom(std::string_view p, size_t pi, std::string_view t, size_t ti, bool ci) {
    while (pi < p.size()) {
        char c = p[pi];
        if (c == '*') {
            while (pi < p.size() && p[pi] == '*') ++pi;
            if (pi == p.size()) return true;
            for (size_t start = ti; start <= t.size(); start += start < t.size() ? utf8Length(t[start]) : 1)
                if (likeFrom(p, pi, t, start, ci)) return true;
            return false;
        }
        if (ti >= t.size()) return false;
        if (c == '?') {
            ti += utf8Length(t[ti]);
            ++pi;
            continue;
        }
        if (c == '\\' && pi + 1 < p.size()) c = p[++pi];
        if (fold(c, ci) != fold(t[ti], ci)) return false;
        ++pi;
        ++ti;
    }
    return ti == t.size();
}

Value coerceFor(const EntityDescription& entity, const std::string& key, const Value& value) {
    const AttributeDescription* attribute = entity.attribute(key);
    return attribute ? value.coerced(attribute->type) : value;
}

bool compareAttribute(const Node& node, const Value& stored, const EntityDescription& entity) {
    const PredicateArgument& argument = node.argument;
    if (node.op == ComparisonOperator::In) {
        if (argument.kind != PredicateArgument::Kind::List) throw std::invalid_argument("IN needs a list");
        for (const Value& item : argument.list)
            if (stored == coerceFor(entity, node.key, item)) return true;
        return false;
    }
    if (argument.kind != PredicateArgument::Kind::Scalar)
        throw std::invalid_argument("attribute " + node.key + " compared with a list or row");
    Value wanted = coerceFor(entity, node.key, argument.value);
    switch (node.op) {
        case ComparisonOperator::Equal: return stored == wanted;
        case ComparisonOperator::NotEqual: return !(stored == wanted);
        case ComparisonOperator::Less: return stored.compare(wanted) == std::partial_ordering::less;
        case ComparisonOperator::LessOrEqual: {
            auto order = stored.compare(wanted);
            return order == std::partial_ordering::less || order == std::partial_ordering::equivalent;
        }
        case ComparisonOperator::Greater: return stored.compare(wanted) == std::partial_ordering::greater;
        case ComparisonOperator::GreaterOrEqual: {
            auto order = stored.compare(wanted);
            return order == std::partial_ordering::greater || order == std::partial_ordering::equivalent;
        }
        case ComparisonOperator::Like:
            if (stored.isNil() || wanted.isNil()) return false;
            return likeMatches(wanted.toString(), stored.toString(), node.caseInsensitive);
        case ComparisonOperator::In: break;
    }
    return false;
}

bool compareRelationship(const Node& node, const ManagedObject& object, const RelationshipDescription& relation) {
    bool equalOp = node.op == ComparisonOperator::Equal;
    if (!equalOp && node.op != ComparisonOperator::NotEqual)
        throw std::invalid_argument("relationship " + node.key + " supports only == and !=");
    bool matches;
    if (relation.isToMany()) {
        if (node.argument.kind != PredicateArgument::Kind::Scalar || !node.argument.value.isNil())
            throw std::invalid_argument("to-many " + node.key + " compares only with nil");
        matches = object.countOf(node.key) == 0;
    } else if (node.argument.kind == PredicateArgument::Kind::Object) {
        matches = object.object(node.key) == node.argument.object;
    } else if (node.argument.kind == PredicateArgument::Kind::Scalar && node.argument.value.isNil()) {
        matches = object.object(node.key) == nullptr;
    } else {
        throw std::invalid_argument("to-one " + node.key + " compares with nil or a row");
    }
    return equalOp ? matches : !matches;
}

bool evaluateNode(const Node& node, const ManagedObject& object) {
    switch (node.kind) {
        case Node::Kind::Constant: return node.constant;
        case Node::Kind::And: return evaluateNode(*node.left, object) && evaluateNode(*node.right, object);
        case Node::Kind::Or: return evaluateNode(*node.left, object) || evaluateNode(*node.right, object);
        case Node::Kind::Not: return !evaluateNode(*node.left, object);
        case Node::Kind::Comparison: break;
    }
    const EntityDescription& entity = object.entity();
    if (entity.attribute(node.key)) return compareAttribute(node, object.value(node.key), entity);
    if (const RelationshipDescription* relation = entity.relationship(node.key))
        return compareRelationship(node, object, *relation);
    throw std::invalid_argument("unknown key " + node.key + " for entity " + entity.name());
}

const char* operatorText(ComparisonOperator op) {
    switch (op) {
        case ComparisonOperator::Equal: return "==";
        case ComparisonOperator::NotEqual: return "!=";
        case ComparisonOperator::Less: return "<";
        case ComparisonOperator::LessOrEqual: return "<=";
        case ComparisonOperator::Greater: return ">";
        case ComparisonOperator::GreaterOrEqual: return ">=";
        case ComparisonOperator::Like: return "LIKE";
        case ComparisonOperator::In: return "IN";
    }
    return "?";
}

std::string describe(const Node& node) {
    switch (node.kind) {
        case Node::Kind::Constant: return node.constant ? "TRUEPREDICATE" : "FALSEPREDICATE";
        case Node::Kind::And: return "(" + describe(*node.left) + " AND " + describe(*node.right) + ")";
        case Node::Kind::Or: return "(" + describe(*node.left) + " OR " + describe(*node.right) + ")";
        case Node::Kind::Not: return "NOT " + describe(*node.left);
        case Node::Kind::Comparison: break;
    }
    std::string text = node.key + " " + operatorText(node.op) + (node.caseInsensitive ? "[c] " : " ");
    switch (node.argument.kind) {
        case PredicateArgument::Kind::Scalar: return text + node.argument.value.description();
        case PredicateArgument::Kind::Object: return text + "<row>";
        case PredicateArgument::Kind::List: break;
    }
    text += "{";
    for (size_t i = 0; i < node.argument.list.size(); ++i)
        text += (i ? ", " : "") + node.argument.list[i].description();
    return text + "}";
}

}  // namespace

bool likeMatches(std::string_view pattern, std::string_view text, bool caseInsensitive) {
    return likeFrom(pattern, 0, text, 0, caseInsensitive);
}

std::shared_ptr<const Predicate::Node> junctionNode(Predicate::Node::Kind kind,
                                                    std::shared_ptr<const Predicate::Node> left,
                                                    std::shared_ptr<const Predicate::Node> right) {
    auto node = std::make_shared<Predicate::Node>();
    node->kind = kind;
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
}

std::string stripSelf(const std::string& key) {
    if (key.size() > 5) {
        std::string head = key.substr(0, 5);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (head == "self.") return key.substr(5);
    }
    return key;
}

Predicate Predicate::format(std::string_view text, std::vector<PredicateArgument> arguments) {
    return Predicate(parsePredicate(text, arguments));
}

Predicate Predicate::compare(std::string key, ComparisonOperator op, PredicateArgument argument, bool caseInsensitive) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Comparison;
    node->key = stripSelf(key);
    node->op = op;
    node->argument = std::move(argument);
    node->caseInsensitive = caseInsensitive;
    return Predicate(node);
}

Predicate Predicate::constant(bool result) {
    auto node = std::make_shared<Node>();
    node->constant = result;
    return Predicate(node);
}

Predicate Predicate::operator&&(const Predicate& other) const {
    return Predicate(junctionNode(Node::Kind::And, root_, other.root_));
}

Predicate Predicate::operator||(const Predicate& other) const {
    return Predicate(junctionNode(Node::Kind::Or, root_, other.root_));
}

Predicate Predicate::operator!() const { return Predicate(junctionNode(Node::Kind::Not, root_, nullptr)); }

bool Predicate::evaluate(const ManagedObject& object) const { return evaluateNode(*root_, object); }

std::string Predicate::description() const { return describe(*root_); }

}  // namespace coredata
