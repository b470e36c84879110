#include "Classes/Live/WNDateInfo.h"

#include "NetworkService/Helpers/NSDatePXCalendar.h"

std::shared_ptr<WNDateInfo> WNDateInfo::dateInfoWithDate(foundation::Date date) {
    auto info = std::make_shared<WNDateInfo>();
    info->date = date;
    info->title = titleWithDate(date);
    return info;
}

std::string WNDateInfo::titleWithDate(foundation::Date date) {
    return NSDatePXCalendar::pxc_dateStringWithFormat(date, "MM.dd") + " (" + NSDatePXCalendar::pxc_shortWeekday(date) +
           ")";
}

std::string WNDateInfo::description() const {
    return "date:" + NSDatePXCalendar::pxc_dateStringWithFormat(date, "yyyy-MM-dd HH:mm:ss") + " === title:" + title;
}
