#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"

namespace {

const std::map<long, std::string>& messageTable() {
    static const std::map<long, std::string> table = {
        {1, "大陆ip受限-点播"},
        {2, "海外ip受限-点播"},
        {3, "用户没有登录"},
        {4, "视频下线或者不存在"},
        {5, "版权限制-点播"},
        {7, "专辑被屏蔽"},
        {10, "播放id为空"},
        {11, "播放器内核错误"},
        {12, "暂未获取到可用视频资源"},
        {13, "无法完成操作"},
        {14, "RVN服务器过载"},
        {20, "网络请求超时错误"},
        {21, "未接入互联网"},
        {22, "网络连接失败，请检查网络设置"},
        {23, "JSON解析错误"},
        {30, "代理服务器请求非200错误"},
        {31, "代理服务器请求数据为空"},
        {32, "代理服务器请求数据不一致"},
        {33, "码流为空"},
        {1001, "新媒资接口访问失败"},
        {1002, "新媒资接口访问超时"},
        {1003, "新媒资接口返回数据错误"},
        {1004, "新媒资接口访问其它错误"},
        {2001, "直播接口访问失败"},
        {2002, "直播接口访问超时"},
        {2003, "直播接口返回数据错误"},
        {2004, "直播接口访问其他错误"},
        {10000, "正常"},
        {-8888, "其它异常"},
    };
    return table;
}

const std::map<std::string, std::string>& qualityTitles() {
    static const std::map<std::string, std::string> table = {
        {"mp4_180", "极速"},  {"mp4_350", "流畅"},      {"mp4_800", "标清"},      {"mp4_1300", "高清"},
        {"mp4_720p", "超清"}, {"mp4_1080p3m", "1080P"}, {"flv_350", "流畅"},      {"flv_1000", "标清"},
        {"flv_1300", "高清"}, {"flv_720p", "超清"},     {"flv_1080p3m", "1080P"},
    };
    return table;
}

long wholeSeconds(double seconds) { return static_cast<long>(std::floor(seconds)); }

std::string twoDigits(long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%02ld", value);
    return text;
}

std::string preferenceKey(int kind) {
    return QMMediaPlayerConfiguration::kPreferredQualityKeyPrefix + std::to_string(kind);
}

}  // namespace

std::string QMMediaPlayerUtilities::localizedDetailMessages(long code) {
    auto found = messageTable().find(code);
    return found == messageTable().end() ? "未知错误" : found->second;
}

std::optional<std::string> QMMediaPlayerUtilities::humanReadableTitleWithQualityName(const std::string& qualityName) {
    auto found = qualityTitles().find(qualityName);
    if (found == qualityTitles().end()) return std::nullopt;
    return found->second;
}

std::string QMMediaPlayerUtilities::translateToHHMMSSText(double seconds) {
    const long s = wholeSeconds(seconds);
    return twoDigits(s / 3600) + ":" + twoDigits((s % 3600) / 60) + ":" + twoDigits((s % 3600) % 60);
}

std::string QMMediaPlayerUtilities::translateToMMSSText(double seconds) {
    const long rest = wholeSeconds(seconds) % 3600;
    return twoDigits(rest / 60) + ":" + twoDigits(rest % 60);
}

ui::Color QMMediaPlayerUtilities::colorWithHTMLColorMark(const std::string& mark, double alpha) {
    const ui::Color black{0, 0, 0, alpha};
    if (mark.size() < 6) return black;
    std::string digits = mark;
    for (char& c : digits) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (digits.rfind("0x", 0) == 0)
        digits.erase(0, 2);
    else if (digits.rfind('#', 0) == 0)
        digits.erase(0, 1);
    if (digits.size() != 6) return black;
    auto color = ui::Color::parseHex(digits);
    if (!color) return black;
    color->alpha = alpha;
    return *color;
}

std::shared_ptr<ui::Image> QMMediaPlayerUtilities::imageWithColor(const ui::Color& color) {
    return ui::Image::withColor(color, ui::Size{1, 1});
}

std::optional<foundation::Date> QMMediaPlayerUtilities::dateFromString(
    const std::string& text, const std::optional<foundation::TimeZone>& zone) {
    const foundation::DateFormatter formatter("yyyy-MM-dd HH:mm:ss", zone);
    return formatter.date(text);
}

void QMMediaPlayerSetPreferredQualityName(const std::optional<std::string>& qualityName, int kind) {
    if (!qualityName) return;
    foundation::UserDefaults::standard().setString(*qualityName, preferenceKey(kind));
}

std::optional<std::string> QMMediaPlayerPreferredQualityName(int kind) {
    return foundation::UserDefaults::standard().optionalStringForKey(preferenceKey(kind));
}
