#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "platform/coredata/PredicateNode.h"

namespace coredata {
namespace {

using Node = Predicate::Node;

struct Token {
    enum class Type {
        End,
        Identifier,
        Operator,
        String,
        Number,
        Argument,
        LeftParen,
        RightParen,
        LeftBrace,
        RightBrace,
        Comma,
        Modifier
    };
    Type type = Type::End;
    std::string text;
};

// Splits a format text into tokens. Quoted texts are constants: a %@ inside
// quotes stays literal text, as the format's own rules have it.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    Token next() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        if (pos_ >= text_.size()) return {};
        char c = text_[pos_];
        if (c == '\'' || c == '"') return quoted(c);
        if (c == '%') return specifier();
        if (c == '[') return modifier();
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '-' && pos_ + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_ + 1]))))
            return number();
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') return identifier();
        return punctuation();
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw std::invalid_argument("predicate: " + what + " at " + std::to_string(pos_) + " in \"" +
                                    std::string(text_) + "\"");
    }

private:
    Token quoted(char quote) {
        std::string value;
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != quote) {
            if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
            value += text_[pos_++];
        }
        if (pos_ >= text_.size()) fail("unterminated text");
        ++pos_;
        return {Token::Type::String, value};
    }

    Token specifier() {
        size_t start = pos_++;
        while (pos_ < text_.size() && (text_[pos_] == 'l' || text_[pos_] == 'h' || text_[pos_] == 'q')) ++pos_;
        if (pos_ >= text_.size()) fail("incomplete format specifier");
        char conversion = text_[pos_++];
        if (std::string_view("@diufsxXgec").find(conversion) == std::string_view::npos)
            fail("unsupported format specifier " + std::string(text_.substr(start, pos_ - start)));
        return {Token::Type::Argument, std::string(text_.substr(start, pos_ - start))};
    }

    // An operator option such as [c] or [cd].
    Token modifier() {
        size_t end = text_.find(']', pos_);
        if (end == std::string_view::npos) fail("unterminated modifier");
        Token token{Token::Type::Modifier, std::string(text_.substr(pos_ + 1, end - pos_ - 1))};
        pos_ = end + 1;
        return token;
    }

    Token number() {
        size_t start = pos_++;
        while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.' ||
                                       text_[pos_] == 'e' || text_[pos_] == 'E'))
            ++pos_;
        return {Token::Type::Number, std::string(text_.substr(start, pos_ - start))};
    }

    Token identifier() {
        size_t start = pos_;
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' || text_[pos_] == '.'))
            ++pos_;
        return {Token::Type::Identifier, std::string(text_.substr(start, pos_ - start))};
    }

    Token punctuation() {
        static const char* const operators[] = {"==", "!=", "<>", "<=", ">=", "=<", "=>",
                                                "&&", "||", "=",  "<",  ">",  "!"};
        for (const char* op : operators) {
            std::string_view candidate(op);
            if (text_.substr(pos_, candidate.size()) == candidate) {
                pos_ += candidate.size();
                return {Token::Type::Operator, std::string(candidate)};
            }
        }
        char c = text_[pos_++];
        switch (c) {
            case '(': return {Token::Type::LeftParen, "("};
            case ')': return {Token::Type::RightParen, ")"};
            case '{': return {Token::Type::LeftBrace, "{"};
            case '}': return {Token::Type::RightBrace, "}"};
            case ',': return {Token::Type::Comma, ","};
            default: --pos_; fail(std::string("unexpected '") + c + "'");
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
};

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class Parser {
public:
    Parser(std::string_view text, const std::vector<PredicateArgument>& arguments)
        : lexer_(text), arguments_(arguments) {
        advance();
    }

    std::shared_ptr<const Node> parse() {
        auto root = orExpression();
        if (current_.type != Token::Type::End) lexer_.fail("unexpected '" + current_.text + "'");
        if (nextArgument_ != arguments_.size()) lexer_.fail("more arguments than specifiers");
        return root;
    }

private:
    void advance() { current_ = lexer_.next(); }

    bool isKeyword(const char* word) const {
        return current_.type == Token::Type::Identifier && upper(current_.text) == word;
    }
    bool isOperator(const char* op) const { return current_.type == Token::Type::Operator && current_.text == op; }

    std::shared_ptr<const Node> orExpression() {
        auto left = andExpression();
        while (isKeyword("OR") || isOperator("||")) {
            advance();
            left = junctionNode(Node::Kind::Or, left, andExpression());
        }
        return left;
    }

    std::shared_ptr<const Node> andExpression() {
        auto left = notExpression();
        while (isKeyword("AND") || isOperator("&&")) {
            advance();
            left = junctionNode(Node::Kind::And, left, notExpression());
        }
        return left;
    }

    std::shared_ptr<const Node> notExpression() {
        if (isKeyword("NOT") || isOperator("!")) {
            advance();
            return junctionNode(Node::Kind::Not, notExpression(), nullptr);
        }
        return primary();
    }

    std::shared_ptr<const Node> primary() {
        if (current_.type == Token::Type::LeftParen) {
            advance();
            auto inner = orExpression();
            if (current_.type != Token::Type::RightParen) lexer_.fail("missing ')'");
            advance();
            return inner;
        }
        if (isKeyword("TRUEPREDICATE") || isKeyword("FALSEPREDICATE")) {
            auto node = std::make_shared<Node>();
            node->constant = isKeyword("TRUEPREDICATE");
            advance();
            return node;
        }
        return comparison();
    }

    std::shared_ptr<const Node> comparison() {
        if (current_.type != Token::Type::Identifier) lexer_.fail("expected a key");
        auto node = std::make_shared<Node>();
        node->kind = Node::Kind::Comparison;
        node->key = stripSelf(current_.text);
        advance();
        node->op = comparisonOperator(&node->caseInsensitive);
        node->argument = operand();
        return node;
    }

    ComparisonOperator comparisonOperator(bool* caseInsensitive) {
        Token token = current_;
        advance();
        if (token.type == Token::Type::Operator) {
            const std::string& op = token.text;
            if (op == "==" || op == "=") return ComparisonOperator::Equal;
            if (op == "!=" || op == "<>") return ComparisonOperator::NotEqual;
            if (op == "<") return ComparisonOperator::Less;
            if (op == "<=" || op == "=<") return ComparisonOperator::LessOrEqual;
            if (op == ">") return ComparisonOperator::Greater;
            if (op == ">=" || op == "=>") return ComparisonOperator::GreaterOrEqual;
        } else if (token.type == Token::Type::Identifier) {
            std::string word = upper(token.text);
            if (word == "IN") return ComparisonOperator::In;
            if (word == "LIKE") {
                *caseInsensitive = likeModifier();
                return ComparisonOperator::Like;
            }
        }
        lexer_.fail("expected an operator, found '" + token.text + "'");
    }

    // Reads an optional [c], [d] or [cd] after LIKE; true when case is ignored.
    bool likeModifier() {
        if (current_.type != Token::Type::Modifier) return false;
        bool caseInsensitive = current_.text.find_first_of("cC") != std::string::npos;
        advance();
        return caseInsensitive;
    }

    PredicateArgument operand() {
        Token token = current_;
        advance();
        switch (token.type) {
            case Token::Type::Argument:
                if (nextArgument_ >= arguments_.size()) lexer_.fail("missing argument for " + token.text);
                return arguments_[nextArgument_++];
            case Token::Type::String: return Value(token.text);
            case Token::Type::Number: {
                if (token.text.find_first_of(".eE") != std::string::npos)
                    return Value(std::strtod(token.text.c_str(), nullptr));
                return Value(static_cast<int64_t>(std::strtoll(token.text.c_str(), nullptr, 10)));
            }
            case Token::Type::LeftBrace: return list();
            case Token::Type::Identifier: {
                std::string word = upper(token.text);
                if (word == "NIL" || word == "NULL") return Value();
                if (word == "YES" || word == "TRUE") return Value(true);
                if (word == "NO" || word == "FALSE") return Value(false);
                break;
            }
            default: break;
        }
        lexer_.fail("expected a value, found '" + token.text + "'");
    }

    PredicateArgument list() {
        std::vector<Value> values;
        while (current_.type != Token::Type::RightBrace) {
            PredicateArgument item = operand();
            if (item.kind != PredicateArgument::Kind::Scalar) lexer_.fail("nested list");
            values.push_back(item.value);
            if (current_.type == Token::Type::Comma)
                advance();
            else if (current_.type != Token::Type::RightBrace)
                lexer_.fail("expected ',' or '}'");
        }
        advance();
        return PredicateArgument(values);
    }

    Lexer lexer_;
    const std::vector<PredicateArgument>& arguments_;
    size_t nextArgument_ = 0;
    Token current_;
};

}  // namespace

std::shared_ptr<const Predicate::Node> parsePredicate(std::string_view text,
                                                      const std::vector<PredicateArgument>& arguments) {
    return Parser(text, arguments).parse();
}

}  // namespace coredata
