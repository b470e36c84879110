#pragma once
#include <string>

namespace ui {

// A font by name and point size. Glyph metrics are fixed (see TextMeasurer),
// so the name only matters for equality and the text dump.
class Font {
public:
    static constexpr const char* kSystemName = "System";
    static constexpr const char* kBoldSystemName = "System-Bold";
    // Line height of the system font per point of size.
    static constexpr double kLineHeightRatio = 1.193359375;

    Font() : Font(kSystemName, 17) {}
    Font(std::string name, double pointSize) : name_(std::move(name)), pointSize_(pointSize) {}

    static Font systemFont(double size) { return {kSystemName, size}; }
    static Font boldSystemFont(double size) { return {kBoldSystemName, size}; }
    static Font named(const std::string& name, double size) { return {name, size}; }

    const std::string& name() const { return name_; }
    double pointSize() const { return pointSize_; }
    bool isBold() const;
    Font withSize(double size) const { return {name_, size}; }

    // Height of one line of text, in points.
    double lineHeight() const { return pointSize_ * kLineHeightRatio; }

    bool operator==(const Font&) const = default;

private:
    std::string name_;
    double pointSize_;
};

}  // namespace ui
