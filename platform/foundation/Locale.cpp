#include "platform/foundation/Locale.h"

#include <cstdlib>

namespace foundation {

Locale Locale::named(const std::string& identifier) {
    if (identifier.rfind("zh", 0) == 0) {
        return Locale{
            identifier,
            {"上午", "下午"},
            {"周日", "周一", "周二", "周三", "周四", "周五", "周六"},
            {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"},
            {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"},
            {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"}};
    }
    return Locale{identifier,
                  {"AM", "PM"},
                  {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
                  {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
                  {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
                  {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
                   "November", "December"}};
}

Locale Locale::current() {
    const char* identifier = std::getenv("WN_LOCALE");
    return named(identifier && *identifier ? identifier : "en_US");
}

}  // namespace foundation
