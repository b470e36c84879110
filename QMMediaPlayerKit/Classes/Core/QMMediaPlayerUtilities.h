#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"
#include "platform/ui/Color.h"

namespace ui {
class Image;
}

// The kit's small shared helpers: texts for error and state codes, quality
// titles, position texts, colours, flat images and the stream service's
// time stamps.
class QMMediaPlayerUtilities {
public:
    // The message of a code of the kit's message table; "未知错误" for others.
    static std::string localizedDetailMessages(long code);
    // The Chinese title of a quality name; nullopt for unknown names.
    static std::optional<std::string> humanReadableTitleWithQualityName(const std::string& qualityName);
    // "HH:MM:SS" of the whole seconds.
    static std::string translateToHHMMSSText(double seconds);
    // "MM:SS" of the whole seconds; whole hours are dropped.
    static std::string translateToMMSSText(double seconds);

    // Six hexadecimal digits after an optional "0x" or "#" (any case); black otherwise.
    static ui::Color colorWithHTMLColorMark(const std::string& mark, double alpha = 1.0);
    // A 1 x 1 point image of the colour.
    static std::shared_ptr<ui::Image> imageWithColor(const ui::Color& color);
    // "yyyy-MM-dd HH:mm:ss" in the zone (the device's when none); nullopt when it does not parse.
    static std::optional<foundation::Date> dateFromString(const std::string& text,
                                                          const std::optional<foundation::TimeZone>& zone);
};

// Shorthand for the colours the player's views write as HTML colour marks.
inline ui::Color htmlColor(const char* mark, double alpha = 1.0) {
    return QMMediaPlayerUtilities::colorWithHTMLColorMark(mark, alpha);
}

// The remembered quality per stream kind (0 on demand, 1 live and station).
void QMMediaPlayerSetPreferredQualityName(const std::optional<std::string>& qualityName, int kind);
std::optional<std::string> QMMediaPlayerPreferredQualityName(int kind);
