#pragma once
#include "platform/ui/Color.h"

// The three blues and the grey the match calendar draws with.
namespace WNCalendarColours {

// Today: its weekday, its ringed cell.
inline ui::Color today() { return ui::Color::rgb(58, 172, 234); }
// A day with matches, the other weekdays, the month titles.
inline ui::Color withMatches() { return ui::Color::rgb(176, 222, 247); }
// A day without matches.
inline ui::Color withoutMatches() { return ui::Color::rgb(235, 237, 238); }

}  // namespace WNCalendarColours
