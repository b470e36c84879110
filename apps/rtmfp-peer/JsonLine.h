#pragma once
#include <cstdint>
#include <string>

// One line of the tool's output: a flat JSON object, written whole to
// standard output and flushed, so a reader never sees half an event.
class JsonLine {
public:
    explicit JsonLine(const char* event);

    JsonLine& add(const char* key, const std::string& text);
    JsonLine& add(const char* key, const char* text) { return add(key, std::string(text)); }
    JsonLine& add(const char* key, std::uint64_t number);
    JsonLine& add(const char* key, std::int64_t number);
    JsonLine& add(const char* key, std::uint32_t number) { return add(key, std::uint64_t{number}); }
    JsonLine& add(const char* key, int number) { return add(key, std::int64_t{number}); }
    JsonLine& add(const char* key, double number);
    JsonLine& add(const char* key, bool flag);
    void print();

private:
    void key(const char* name);
    std::string text_;
};
