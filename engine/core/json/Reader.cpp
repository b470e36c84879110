#include "engine/core/json/Reader.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/Hex.h"

namespace json {
namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

bool IsNumberChar(char ch) { return IsDigit(ch) || ch == '+' || ch == '-' || ch == '.' || ch == 'e' || ch == 'E'; }

bool IsHexNumberChar(char ch) { return IsNumberChar(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'); }

bool ContainsNewLine(const char* begin, const char* end) {
    for (; begin < end; ++begin) {
        if (*begin == '\n' || *begin == '\r') return true;
    }
    return false;
}

// "\r\n" and a lone "\r" become "\n".
std::string NormalizeLineBreaks(const char* begin, const char* end) {
    std::string text;
    text.reserve(static_cast<size_t>(end - begin));
    for (const char* p = begin; p < end; ++p) {
        if (*p == '\r') {
            if (p + 1 < end && p[1] == '\n') ++p;
            text.push_back('\n');
        } else {
            text.push_back(*p);
        }
    }
    return text;
}

void AppendUtf8(std::string& text, unsigned codePoint) {
    if (codePoint < 0x80) {
        text.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

std::string NotANumber(const char* begin, const char* end) {
    return "'" + std::string(begin, end) + "' is not a number.";
}

}  // namespace

bool Reader::parse(const std::string& document, Value& root, bool collectComments) {
    document_ = document;
    return parse(document_.data(), document_.data() + document_.size(), root, collectComments);
}

bool Reader::parse(const char* begin, const char* end, Value& root, bool collectComments) {
    begin_ = begin;
    end_ = end;
    current_ = begin;
    errors_.clear();
    collectComments_ = collectComments;
    lastValueEnd_ = nullptr;
    lastValue_ = nullptr;
    commentsBefore_.clear();

    bool successful = readValue(root, 0);
    Token trailing;
    readTokenSkippingComments(trailing);  // read, never examined
    if (collectComments_ && !commentsBefore_.empty()) {
        root.setComment(commentsBefore_, commentAfter);
        commentsBefore_.clear();
    }
    return successful;
}

// ---- lexing ----

void Reader::skipSpaces() {
    while (current_ < end_) {
        char ch = *current_;
        if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') break;
        ++current_;
    }
}

bool Reader::match(const char* pattern, size_t length) {
    if (static_cast<size_t>(end_ - current_) < length || memcmp(current_, pattern, length) != 0) return false;
    current_ += length;
    return true;
}

bool Reader::readToken(Token& token) {
    skipSpaces();
    token.start = current_;
    if (current_ == end_) {
        token.type = tokenEndOfStream;
        token.end = current_;
        return true;
    }
    bool ok = true;
    char ch = *current_++;
    switch (ch) {
        case '{': token.type = tokenObjectBegin; break;
        case '}': token.type = tokenObjectEnd; break;
        case '[': token.type = tokenArrayBegin; break;
        case ']': token.type = tokenArrayEnd; break;
        case ',': token.type = tokenArraySeparator; break;
        case ':': token.type = tokenMemberSeparator; break;
        case '"':
            token.type = tokenString;
            ok = readStringToken();
            break;
        case '/':
            token.type = tokenComment;
            ok = readComment();
            break;
        case 't':
            token.type = tokenTrue;
            ok = match("rue", 3);
            break;
        case 'f':
            token.type = tokenFalse;
            ok = match("alse", 4);
            break;
        case 'n':
            token.type = tokenNull;
            ok = match("ull", 3);
            break;
        default:
            if (ch == '-' || IsDigit(ch)) {
                token.type = tokenNumber;
                readNumberToken();
            } else {
                ok = false;
            }
            break;
    }
    if (!ok) token.type = tokenError;
    token.end = current_;
    return ok;
}

void Reader::readTokenSkippingComments(Token& token) {
    do {
        readToken(token);
    } while (token.type == tokenComment);
}

bool Reader::readStringToken() {
    while (current_ < end_) {
        char ch = *current_++;
        if (ch == '\\') {
            if (current_ == end_) return false;
            ++current_;
        } else if (ch == '"') {
            return true;
        }
    }
    return false;
}

void Reader::readNumberToken() {
    const char* start = current_ - 1;
    bool hex = start[0] == '0' && current_ < end_ && (*current_ == 'x' || *current_ == 'X') && current_ + 1 < end_;
    if (hex) {
        current_ += 2;  // the "x" and the character after it
        while (current_ < end_ && IsHexNumberChar(*current_)) ++current_;
        return;
    }
    while (current_ < end_ && IsNumberChar(*current_)) ++current_;
}

bool Reader::readComment() {
    const char* commentBegin = current_ - 1;
    if (current_ == end_) return false;
    char kind = *current_++;
    if (kind == '*') {
        if (!readCStyleComment()) return false;
    } else if (kind == '/') {
        readCppStyleComment();
    } else {
        return false;
    }
    if (collectComments_) {
        bool sameLine = lastValueEnd_ != nullptr && !ContainsNewLine(lastValueEnd_, commentBegin) &&
                        (kind != '*' || !ContainsNewLine(commentBegin, current_));
        addComment(commentBegin, current_, sameLine);
    }
    return true;
}

bool Reader::readCStyleComment() {
    while (current_ + 1 < end_) {
        if (current_[0] == '*' && current_[1] == '/') {
            current_ += 2;
            return true;
        }
        ++current_;
    }
    current_ = end_;
    return false;
}

void Reader::readCppStyleComment() {
    while (current_ < end_) {
        char ch = *current_++;
        if (ch == '\n') return;
        if (ch == '\r') {
            if (current_ < end_ && *current_ == '\n') ++current_;
            return;
        }
    }
}

void Reader::addComment(const char* begin, const char* end, bool sameLine) {
    std::string text = NormalizeLineBreaks(begin, end);
    if (sameLine && lastValue_ != nullptr) {
        lastValue_->setComment(text, commentAfterOnSameLine);
        return;
    }
    if (!commentsBefore_.empty()) commentsBefore_ += "\n";
    commentsBefore_ += text;
}

// ---- values ----

void Reader::valueRead(Value& value) {
    if (!collectComments_) return;
    lastValueEnd_ = current_;
    lastValue_ = &value;
}

bool Reader::readValue(Value& target, int depth) {
    Token token;
    readTokenSkippingComments(token);
    return readValueFrom(token, target, depth);
}

bool Reader::readValueFrom(const Token& token, Value& target, int depth) {
    if (collectComments_ && !commentsBefore_.empty()) {
        target.setComment(commentsBefore_, commentBefore);
        commentsBefore_.clear();
    }
    bool successful = true;
    switch (token.type) {
        case tokenObjectBegin:
        case tokenArrayBegin:
            if (depth >= kMaxDepth) {
                return addError("Nesting too deep: more than 1000 levels of objects and arrays.", token);
            }
            successful = token.type == tokenObjectBegin ? readObject(target, depth + 1) : readArray(target, depth + 1);
            break;
        case tokenNumber: successful = decodeNumber(token, target); break;
        case tokenString:
            successful = decodeString(token, decodeBuffer_);
            if (successful) target = Value::fromText(decodeBuffer_.data(), decodeBuffer_.size());
            break;
        case tokenTrue: target = Value(true); break;
        case tokenFalse: target = Value(false); break;
        case tokenNull: target = Value(); break;
        default: return addError("Syntax error: value, object or array expected.", token);
    }
    if (successful) valueRead(target);
    return successful;
}

bool Reader::readObject(Value& target, int depth) {
    size_t firstMember = memberStack_.size();
    bool successful = false;
    for (bool first = true;; first = false) {
        Token token;
        readTokenSkippingComments(token);
        if (token.type == tokenObjectEnd && first) {
            successful = true;
            break;
        }
        if (token.type != tokenString) {
            addError("Missing '}' or object member name", token);
            break;
        }
        if (!decodeString(token, decodeBuffer_)) break;
        Value::Key key(decodeBuffer_.c_str());

        Token colon;
        readTokenSkippingComments(colon);
        if (colon.type != tokenMemberSeparator) {
            addError("Missing ':' after object member name", colon);
            break;
        }
        Value member;
        bool memberRead = readValue(member, depth);
        if (memberRead) {
            // Comments on the member's line still attach to it here.
            Token separator;
            readTokenSkippingComments(separator);
            keepMember(std::move(key), member);
            if (separator.type == tokenObjectEnd) {
                successful = true;
                break;
            }
            if (separator.type == tokenArraySeparator) continue;
            addError("Missing ',' or '}' in object declaration", separator);
        } else {
            keepMember(std::move(key), member);
        }
        break;
    }
    finishObject(target, firstMember);
    return successful || recoverFromError(tokenObjectEnd);
}

// Moves a member onto the stack. A comment after the separator may still
// belong to it, so the last value read follows it there; the stack does not
// move before that comment is read.
void Reader::keepMember(Value::Key&& key, Value& member) {
    memberStack_.emplace_back(std::move(key), Value());
    memberStack_.back().value.take(member);
    if (lastValue_ == &member) lastValue_ = &memberStack_.back().value;
}

void Reader::keepElement(Value::UInt index, Value& element) {
    elementStack_.emplace_back(index, Value());
    elementStack_.back().value.take(element);
    if (lastValue_ == &element) lastValue_ = &elementStack_.back().value;
}

// Sorts the members by key; of equal keys the one read last wins.
void Reader::finishObject(Value& target, size_t firstMember) {
    auto first = memberStack_.begin() + static_cast<std::ptrdiff_t>(firstMember);
    std::stable_sort(first, memberStack_.end(), [](const Value::Member& a, const Value::Member& b) {
        return strcmp(a.key.c_str(), b.key.c_str()) < 0;
    });
    Value::ObjectValues members;
    members.reserve(static_cast<size_t>(memberStack_.end() - first));
    for (auto it = first; it != memberStack_.end(); ++it) {
        if (!members.empty() && strcmp(members.back().key.c_str(), it->key.c_str()) == 0) {
            members.back() = std::move(*it);
        } else {
            members.push_back(std::move(*it));
        }
    }
    memberStack_.erase(first, memberStack_.end());
    target.adoptMembers(std::move(members));
    lastValue_ = nullptr;  // it pointed into the stack
}

bool Reader::readArray(Value& target, int depth) {
    size_t firstElement = elementStack_.size();
    bool successful = false;
    skipSpaces();
    if (current_ < end_ && *current_ == ']') {
        ++current_;
        successful = true;
    }
    for (Value::UInt index = 0; !successful; ++index) {
        Value element;
        bool elementRead = readValue(element, depth);
        Token separator;
        if (elementRead) readTokenSkippingComments(separator);  // may comment on the element
        keepElement(index, element);
        if (!elementRead) break;
        if (separator.type == tokenArrayEnd) {
            successful = true;
        } else if (separator.type != tokenArraySeparator) {
            addError("Missing ',' or ']' in array declaration", separator);
            break;
        }
    }
    finishArray(target, firstElement);
    return successful || recoverFromError(tokenArrayEnd);
}

void Reader::finishArray(Value& target, size_t firstElement) {
    auto first = elementStack_.begin() + static_cast<std::ptrdiff_t>(firstElement);
    Value::ArrayValues elements(std::make_move_iterator(first), std::make_move_iterator(elementStack_.end()));
    elementStack_.erase(first, elementStack_.end());
    target.adoptElements(std::move(elements));
    lastValue_ = nullptr;  // it pointed into the stack
}

bool Reader::decodeNumber(const Token& token, Value& target) {
    const char* start = token.start;
    size_t length = static_cast<size_t>(token.end - start);
    if (length >= 3 && start[0] == '0' && (start[1] == 'x' || start[1] == 'X')) return decodeHex(token, target);
    for (const char* p = start; p < token.end; ++p) {
        char ch = *p;
        if (ch == '.' || ch == 'e' || ch == 'E' || ch == '+' || (ch == '-' && p != start)) {
            return decodeReal(token, target);
        }
    }
    bool negative = *start == '-';
    const char* p = negative ? start + 1 : start;
    const uint64_t limit = negative ? uint64_t(1) << 63 : UINT64_MAX;
    const uint64_t threshold = limit / 10;
    uint64_t value = 0;
    for (; p < token.end; ++p) {
        if (!IsDigit(*p)) return addError(NotANumber(token.start, token.end), token);
        if (value >= threshold) return decodeReal(token, target);
        value = value * 10 + static_cast<uint64_t>(*p - '0');
    }
    if (negative) {
        target = Value(static_cast<Int64>(0 - value));
    } else if (value <= static_cast<uint64_t>(INT64_MAX)) {
        target = Value(static_cast<Int64>(value));
    } else {
        target = Value(static_cast<UInt64>(value));
    }
    return true;
}

bool Reader::decodeHex(const Token& token, Value& target) {
    uint64_t value = 0;
    for (const char* p = token.start + 2; p < token.end; ++p) {
        int digit = foundation::Hex::digitValue(*p);
        if (digit < 0) return addError(NotANumber(token.start, token.end), token);
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    target = Value(static_cast<UInt64>(value));
    return true;
}

bool Reader::decodeReal(const Token& token, Value& target) {
    char small[64];
    std::string large;
    size_t length = static_cast<size_t>(token.end - token.start);
    const char* text = small;
    if (length < sizeof(small)) {
        memcpy(small, token.start, length);
        small[length] = '\0';
    } else {
        large.assign(token.start, length);
        text = large.c_str();
    }
    // The longest valid prefix, as C sscanf "%lf" reads it.
    double value = 0;
    auto result = std::from_chars(text, text + length, value);
    if (result.ec == std::errc::result_out_of_range) {
        char* parsedEnd = nullptr;
        value = strtod(text, &parsedEnd);
    } else if (result.ec != std::errc()) {
        return addError(NotANumber(token.start, token.end), token);
    }
    target = Value(value);
    return true;
}

bool Reader::decodeString(const Token& token, std::string& decoded) {
    decoded.clear();
    const char* current = token.start + 1;
    const char* end = token.end - 1;  // the closing quote
    const char* plain = static_cast<const char*>(memchr(current, '\\', static_cast<size_t>(end - current)));
    if (plain == nullptr) {
        decoded.assign(current, end);
        return true;
    }
    decoded.assign(current, plain);
    current = plain;
    while (current < end) {
        char ch = *current++;
        if (ch != '\\') {
            decoded.push_back(ch);
            continue;
        }
        if (current == end) return addError("Empty escape sequence in string", token, current);
        char escape = *current++;
        switch (escape) {
            case '"': decoded.push_back('"'); break;
            case '/': decoded.push_back('/'); break;
            case '\\': decoded.push_back('\\'); break;
            case 'b': decoded.push_back('\b'); break;
            case 'f': decoded.push_back('\f'); break;
            case 'n': decoded.push_back('\n'); break;
            case 'r': decoded.push_back('\r'); break;
            case 't': decoded.push_back('\t'); break;
            case 'u': {
                unsigned codePoint = 0;
                if (!decodeUnicodeCodePoint(token, current, end, codePoint)) return false;
                AppendUtf8(decoded, codePoint);
                break;
            }
            default: return addError("Bad escape sequence in string", token, current - 1);
        }
    }
    return true;
}

bool Reader::decodeUnicodeCodePoint(const Token& token, const char*& current, const char* end, unsigned& codePoint) {
    if (!decodeUnicodeEscape(token, current, end, codePoint)) return false;
    if (codePoint < 0xD800 || codePoint > 0xDBFF) return true;
    if (end - current < 6) {
        return addError("additional six characters expected to parse unicode surrogate pair.", token, current);
    }
    const char* secondHalf = current;
    if (*current++ != '\\' || *current++ != 'u') {
        return addError("expecting another \\u token to begin the second half of a unicode surrogate pair", token,
                        secondHalf);
    }
    unsigned second = 0;
    if (!decodeUnicodeEscape(token, current, end, second)) return false;
    codePoint = 0x10000 + ((codePoint & 0x3FF) << 10) + (second & 0x3FF);
    return true;
}

bool Reader::decodeUnicodeEscape(const Token& token, const char*& current, const char* end, unsigned& codePoint) {
    if (end - current < 4) {
        return addError("Bad unicode escape sequence in string: four digits expected.", token, current);
    }
    codePoint = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = foundation::Hex::digitValue(*current);
        if (digit < 0) {
            return addError("Bad unicode escape sequence in string: hexadecimal digit expected.", token, current);
        }
        ++current;
        codePoint = codePoint * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

// ---- errors ----

bool Reader::addError(const std::string& message, const Token& token, const char* extra) {
    errors_.push_back(ErrorInfo{token, message, extra});
    return false;
}

// Skips to the closing token of the failed container; what goes wrong while
// skipping is not reported.
bool Reader::recoverFromError(TokenType skipUntil) {
    size_t errorCount = errors_.size();
    Token skip;
    for (;;) {
        readToken(skip);
        if (skip.type == skipUntil || skip.type == tokenEndOfStream) break;
    }
    errors_.resize(errorCount);
    return false;
}

bool Reader::addErrorAndRecover(const std::string& message, const Token& token, TokenType skipUntil) {
    addError(message, token);
    return recoverFromError(skipUntil);
}

std::string Reader::locationText(const char* location) const {
    int line = 0;
    const char* lineStart = begin_;
    const char* current = begin_;
    while (current < location && current < end_) {
        char ch = *current++;
        if (ch == '\r') {
            if (current < end_ && *current == '\n') ++current;
            lineStart = current;
            ++line;
        } else if (ch == '\n') {
            lineStart = current;
            ++line;
        }
    }
    char text[64];
    snprintf(text, sizeof(text), "Line %d, Column %d", line + 1, static_cast<int>(location - lineStart) + 1);
    return text;
}

std::string Reader::getFormatedErrorMessages() const {
    std::string formatted;
    for (const ErrorInfo& error : errors_) {
        formatted += "* " + locationText(error.token.start) + "\n";
        formatted += "  " + error.message + "\n";
        if (error.extra != nullptr) formatted += "See " + locationText(error.extra) + " for detail.\n";
    }
    return formatted;
}

}  // namespace json
