#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/json/Value.h"

namespace json {

// Reads a lenient JSON dialect: comments, hexadecimal integers ("0x1F" as an
// unsigned 64-bit value) and any value at the top level. Problems become
// error entries with line and column; the reader never throws.
class Reader {
public:
    // Objects and arrays nested deeper than this are refused with an error,
    // so hostile input cannot exhaust the stack.
    static constexpr int kMaxDepth = 1000;

    Reader() = default;

    // On failure root holds what was read up to the error.
    bool parse(const std::string& document, Value& root, bool collectComments = true);
    bool parse(const char* begin, const char* end, Value& root, bool collectComments = true);

    // "* Line %d, Column %d\n  message\n" per error (plus "See ... for detail.").
    std::string getFormatedErrorMessages() const;

private:
    enum TokenType {
        tokenEndOfStream,
        tokenObjectBegin,
        tokenObjectEnd,
        tokenArrayBegin,
        tokenArrayEnd,
        tokenString,
        tokenNumber,
        tokenTrue,
        tokenFalse,
        tokenNull,
        tokenArraySeparator,
        tokenMemberSeparator,
        tokenComment,
        tokenError,
    };

    struct Token {
        TokenType type = tokenEndOfStream;
        const char* start = nullptr;
        const char* end = nullptr;
    };

    struct ErrorInfo {
        Token token;
        std::string message;
        const char* extra = nullptr;  // a second location inside the token
    };

    // Lexing.
    bool readToken(Token& token);
    void readTokenSkippingComments(Token& token);
    void skipSpaces();
    bool match(const char* pattern, size_t length);
    bool readStringToken();
    void readNumberToken();
    bool readComment();
    bool readCStyleComment();
    void readCppStyleComment();
    void addComment(const char* begin, const char* end, bool sameLine);

    // Values.
    bool readValue(Value& target, int depth);
    bool readValueFrom(const Token& token, Value& target, int depth);
    bool readObject(Value& target, int depth);
    bool readArray(Value& target, int depth);
    void keepMember(Value::Key&& key, Value& member);
    void keepElement(Value::UInt index, Value& element);
    void finishObject(Value& target, size_t firstMember);
    void finishArray(Value& target, size_t firstElement);
    bool decodeNumber(const Token& token, Value& target);
    bool decodeReal(const Token& token, Value& target);
    bool decodeHex(const Token& token, Value& target);
    bool decodeString(const Token& token, std::string& decoded);
    bool decodeUnicodeCodePoint(const Token& token, const char*& current, const char* end, unsigned& codePoint);
    bool decodeUnicodeEscape(const Token& token, const char*& current, const char* end, unsigned& codePoint);
    void valueRead(Value& value);

    // Errors.
    bool addError(const std::string& message, const Token& token, const char* extra = nullptr);
    bool recoverFromError(TokenType skipUntil);
    bool addErrorAndRecover(const std::string& message, const Token& token, TokenType skipUntil);
    std::string locationText(const char* location) const;

    std::string document_;
    const char* begin_ = nullptr;
    const char* end_ = nullptr;
    const char* current_ = nullptr;
    std::vector<ErrorInfo> errors_;
    std::string decodeBuffer_;
    // Members and elements of the containers being read, innermost last;
    // each container moves its own into place in one allocation when done.
    Value::ObjectValues memberStack_;
    Value::ArrayValues elementStack_;

    bool collectComments_ = false;
    const char* lastValueEnd_ = nullptr;
    Value* lastValue_ = nullptr;
    std::string commentsBefore_;
};

}  // namespace json
