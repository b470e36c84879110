#include "platform/coredata/PredicateSql.h"

#include <stdexcept>

#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/PredicateNode.h"
#include "platform/coredata/SqliteConnection.h"
#include "platform/coredata/StoreSchema.h"

namespace coredata {
namespace {

using Node = Predicate::Node;

class Builder {
public:
    explicit Builder(const EntityDescription& entity) : entity_(entity) {}

    std::string node(const Node& n) {
        switch (n.kind) {
            case Node::Kind::Constant: return n.constant ? "1" : "0";
            case Node::Kind::And: return junction(n, " AND ");
            case Node::Kind::Or: return junction(n, " OR ");
            case Node::Kind::Not: return "(NOT " + node(*n.left) + ")";
            case Node::Kind::Comparison: break;
        }
        if (const AttributeDescription* attribute = entity_.attribute(n.key)) return attributeComparison(n, *attribute);
        if (const RelationshipDescription* relation = entity_.relationship(n.key))
            return relationshipComparison(n, *relation);
        throw std::invalid_argument("unknown key " + n.key + " for entity " + entity_.name());
    }

    std::vector<Value> parameters;

private:
    // Left before right, so the parameters line up with their ?s.
    std::string junction(const Node& n, const char* word) {
        std::string left = node(*n.left);
        std::string right = node(*n.right);
        return "(" + left + word + right + ")";
    }

    std::string bind(const Value& value) {
        parameters.push_back(value);
        return "?";
    }

    std::string attributeComparison(const Node& n, const AttributeDescription& attribute) {
        std::string column = "t." + SqliteConnection::quote(attribute.name);
        if (n.op == ComparisonOperator::In) return inList(n, column, attribute);
        if (n.argument.kind != PredicateArgument::Kind::Scalar)
            throw std::invalid_argument("attribute " + n.key + " compared with a list or row");
        Value value = n.argument.value.coerced(attribute.type);
        switch (n.op) {
            case ComparisonOperator::Equal: return value.isNil() ? column + " IS NULL" : column + " IS " + bind(value);
            case ComparisonOperator::NotEqual:
                return value.isNil() ? column + " IS NOT NULL" : column + " IS NOT " + bind(value);
            case ComparisonOperator::Like:
                if (value.isNil()) return "0";
                return "wn_like(" + bind(Value(value.toString())) + ", " + column + ", " +
                       (n.caseInsensitive ? "1" : "0") + ")";
            default: break;
        }
        if (value.isNil()) return "0";  // nothing orders against nil
        const char* op = n.op == ComparisonOperator::Less          ? " < "
                         : n.op == ComparisonOperator::LessOrEqual ? " <= "
                         : n.op == ComparisonOperator::Greater     ? " > "
                                                                   : " >= ";
        return column + op + bind(value);
    }

    std::string inList(const Node& n, const std::string& column, const AttributeDescription& attribute) {
        if (n.argument.kind != PredicateArgument::Kind::List) throw std::invalid_argument("IN needs a list");
        std::string marks;
        bool withNil = false;
        for (const Value& item : n.argument.list) {
            Value value = item.coerced(attribute.type);
            if (value.isNil()) {
                withNil = true;
                continue;
            }
            marks += (marks.empty() ? "" : ", ") + bind(value);
        }
        std::string clause = marks.empty() ? "0" : column + " IN (" + marks + ")";
        return withNil ? "(" + clause + " OR " + column + " IS NULL)" : clause;
    }

    std::string relationshipComparison(const Node& n, const RelationshipDescription& relation) {
        bool equal = n.op == ComparisonOperator::Equal;
        if (!equal && n.op != ComparisonOperator::NotEqual)
            throw std::invalid_argument("relationship " + n.key + " supports only == and !=");
        if (relation.isToMany()) {
            if (n.argument.kind != PredicateArgument::Kind::Scalar || !n.argument.value.isNil())
                throw std::invalid_argument("to-many " + n.key + " compares only with nil");
            std::string exists = "EXISTS (SELECT 1 FROM " +
                                 SqliteConnection::quote(StoreSchema::joinTable(entity_, relation)) +
                                 " j WHERE j.owner = t.Z_PK)";
            return equal ? "(NOT " + exists + ")" : exists;
        }
        std::string column = "t." + SqliteConnection::quote(relation.name);
        if (n.argument.kind == PredicateArgument::Kind::Object) {
            Value id = n.argument.object ? Value(static_cast<int64_t>(n.argument.object->objectId())) : Value();
            if (id.isNil()) return column + (equal ? " IS NULL" : " IS NOT NULL");
            return column + (equal ? " IS " : " IS NOT ") + bind(id);
        }
        if (n.argument.kind == PredicateArgument::Kind::Scalar && n.argument.value.isNil())
            return column + (equal ? " IS NULL" : " IS NOT NULL");
        throw std::invalid_argument("to-one " + n.key + " compares with nil or a row");
    }

    const EntityDescription& entity_;
};

}  // namespace

SqlFragment PredicateSql::where(const Predicate& predicate, const EntityDescription& entity) {
    Builder builder(entity);
    std::string text = builder.node(predicate.root());
    return SqlFragment{std::move(text), std::move(builder.parameters)};
}

}  // namespace coredata
