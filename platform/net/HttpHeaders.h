#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net {

// HTTP header fields in the order they were first set; names compare
// without regard to case, as HTTP requires.
class HttpHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    // Replaces every field of that name.
    void set(const std::string& name, std::string value);
    // Keeps earlier fields of that name (for repeated response headers).
    void add(std::string name, std::string value);
    void remove(const std::string& name);
    bool has(const std::string& name) const;
    // The first value of that name.
    std::optional<std::string> get(const std::string& name) const;
    std::string value(const std::string& name) const { return get(name).value_or(""); }

    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }
    void clear() { fields_.clear(); }

    static bool sameName(const std::string& a, const std::string& b);

private:
    std::vector<Field> fields_;
};

}  // namespace net
