#include "veltra_tracker_ios/src/records/ValueTables.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace veltra::ValueTables {
namespace {

using Texts = std::span<const std::string_view>;

// Codes count from first: texts[0] belongs to code first.
std::string lookUp(Texts texts, int32_t code, int32_t first = 0) {
    if (code < first || code - first >= static_cast<int64_t>(texts.size())) return {};
    return std::string(texts[code - first]);
}

bool contains(Texts texts, const std::string& name) {
    return std::find(texts.begin(), texts.end(), std::string_view(name)) != texts.end();
}

constexpr std::array<std::string_view, 4> playModes{"single", "Circle", "Random", "Order"};
constexpr std::array<std::string_view, 7> networkModels{"2G", "3G", "4G", "LTE", "Auto", "Wifi", "Wired"};
constexpr std::array<std::string_view, 5> videoTypes{"demand", "live", "carousels", "cache", "local"};
constexpr std::array<std::string_view, 3> userTypes{"male", "female", "child"};
constexpr std::array<std::string_view, 2> startTypes{"auto", "manual"};
constexpr std::array<std::string_view, 4> operationMethods{"click", "slide", "drag", "double_click"};
constexpr std::array<std::string_view, 5> bufferCauses{"BlockNormalPlay", "InitPlay", "Drag", "SwitchStation",
                                                       "SwitchBitStream"};
constexpr std::array<std::string_view, 3> eventResults{"Success", "Failed", "Canceled"};
constexpr std::array<std::string_view, 2> osTypes{"Android", "iOS"};

// The failure numbers the collector knows, for codes 1 to 74.
constexpr std::array<std::string_view, 74> failCauses{
    "1",   "2",   "3",   "4",   "5",   "6",   "10",  "11",  "12",  "13",  "14",  "15",  "50",  "51",  "52",
    "53",  "54",  "100", "101", "102", "103", "104", "150", "151", "152", "153", "154", "200", "201", "420",
    "421", "422", "423", "429", "450", "451", "452", "453", "459", "460", "461", "462", "463", "469", "470",
    "471", "472", "473", "474", "479", "480", "481", "482", "483", "487", "488", "489", "540", "541", "542",
    "543", "549", "550", "551", "552", "553", "554", "555", "558", "559", "560", "561", "998", "999"};

constexpr std::array<std::string_view, 31> propNames{
    "url",      "input",    "searchEgine", "from",    "to",          "des",      "failType",  "fileName",
    "fileType", "fileSize", "folderName",  "appName", "packageName", "provider", "starttime", "endtime",
    "vid",      "gid",      "perc",        "show",    "content",     "type",     "method",    "wName",
    "path",     "scName",   "num",         "class",   "res",         "op",       "source"};

constexpr std::array<std::string_view, 69> eventNames{
    "expose",     "click",         "install",     "uninstall", "upgrade",    "download",     "jump",       "sync",
    "upload",     "searchRes",     "book",        "unbook",    "follow",     "exception",    "push",       "sort",
    "Desktop",    "remove",        "open",        "unopen",    "close",      "back",         "switchMode", "connect",
    "share",      "switchMess",    "switchApp",   "set",       "intercept",  "reminder",     "receive",    "mute",
    "answer",     "hangup",        "loseConn",    "callback",  "shortcut",   "photo",        "record",     "filter",
    "unlock",     "showNoticebar", "clearMemory", "timeout",   "comment",    "up",           "down",       "popup",
    "top",        "add",           "callout",     "copy",      "move",       "send",         "delete",     "compress",
    "decompress", "rename",        "create",      "switch",    "subscrible", "unsubscrible", "accept",     "refuse",
    "notsure",    "play",          "update",      "refresh",   "glide"};

// clang-format off: packed, not one element a line
constexpr std::array<std::string_view, 113> bitStreams{"flv_350",
                                                       "_3gp_320X240",
                                                       "flv_enp",
                                                       "flv_partner",
                                                       "flv_vip",
                                                       "flv_live",
                                                       "union_low",
                                                       "union_high",
                                                       "mp4_800",
                                                       "flv_1000",
                                                       "flv_1300",
                                                       "flv_720p",
                                                       "mp4_1080p",
                                                       "flv_1080p6m",
                                                       "mp4_350",
                                                       "mp4_1300",
                                                       "mp4_800_db",
                                                       "mp4_1300_db",
                                                       "mp4_720p_db",
                                                       "mp4_1080p6m_db",
                                                       "flv_yuanhua",
                                                       "mp4_yuanhua",
                                                       "flv_720p_3d",
                                                       "mp4_720p_3d",
                                                       "flv_1080p6m_3d",
                                                       "mp4_1080p6m_3d",
                                                       "flv_1080p_3d",
                                                       "mp4_1080p_3d",
                                                       "flv_1080p3m",
                                                       "flv_4k",
                                                       "flv_4k_265",
                                                       "flv_3m_3d",
                                                       "h265_flv_800",
                                                       "h265_flv_1300",
                                                       "h265_flv_720p",
                                                       "h265_flv_1080p",
                                                       "mp4_720p",
                                                       "mp4_1080p3m",
                                                       "mp4_1080p6m",
                                                       "mp4_4k",
                                                       "mp4_4k_15m",
                                                       "flv_180",
                                                       "mp4_180",
                                                       "mp4_4k_db",
                                                       "baseline_marlin",
                                                       "baseline_access",
                                                       "_180_marlin",
                                                       "_180_access",
                                                       "_350_marlin",
                                                       "_350_access",
                                                       "_800_marlin",
                                                       "_800_access",
                                                       "_1300_marlin",
                                                       "_1300_access",
                                                       "_720p_marlin",
                                                       "_720p_access",
                                                       "_1080p3m_marlin",
                                                       "_1080p3m_access",
                                                       "_1080p6m_marlin",
                                                       "_1080p6m_access",
                                                       "_1080p15m_marlin",
                                                       "_1080p15m_access",
                                                       "_4k_marlin",
                                                       "_4k_access",
                                                       "_4k15m_marlin",
                                                       "_4k15m_access",
                                                       "_4k30m_marlin",
                                                       "_4k30m_access",
                                                       "_800_db_marlin",
                                                       "_800_db_access",
                                                       "_1300_db_marlin",
                                                       "_1300_db_access",
                                                       "_720p_db_marlin",
                                                       "_720p_db_access",
                                                       "_1080p3m_db_marlin",
                                                       "_1080p3m_db_access",
                                                       "_1080p6m_db_marlin",
                                                       "_1080p6m_db_access",
                                                       "_1080p15m_db_marlin",
                                                       "_1080p15m_db_access",
                                                       "_4k_db_marlin",
                                                       "_4k_db_access",
                                                       "_4k15m_db_marlin",
                                                       "_4k15m_db_access",
                                                       "_4k30m_db_marlin",
                                                       "_4k30m_db_access",
                                                       "_720p_3d_marlin",
                                                       "_720p_3d_access",
                                                       "_1080p3m_3d_marlin",
                                                       "_1080p3m_3d_access",
                                                       "_1080p6m_3d_marlin",
                                                       "_1080p6m_3d_access",
                                                       "_1080p15m_3d_marlin",
                                                       "_1080p15m_3d_access",
                                                       "_4k_3d_marlin",
                                                       "_4k_3d_access",
                                                       "_4k15m_3d_marlin",
                                                       "_4k15m_3d_access",
                                                       "_4k30m_3d_marlin",
                                                       "_4k30m_3d_access",
                                                       "mp4_180_logo",
                                                       "mp4_350_logo",
                                                       "mp4_800_logo",
                                                       "mp4_180_h265",
                                                       "mp4_350_h265",
                                                       "mp4_800_h265",
                                                       "mp4_1300_h265",
                                                       "mp4_720p_h265",
                                                       "mp4_1080p3m_h265",
                                                       "mp4_1080p6m_h265",
                                                       "mp4_2k_h265",
                                                       "mp4_4k_m_h265",
                                                       "mp4_4k_h_h2h65"};
// clang-format on

constexpr std::array<std::string_view, 31> appStores{
    "360",        "baidu",       "wadoujia",    "AndroidMarket", "anzhi",    "googleplay", "91zhushou",    "xiaomi",
    "tencentyyb", "yingyonghui", "jifeng",      "Nduo",          "mobileMM", "youyi",      "woshangcheng", "3GAnroid",
    "mumayi",     "163App",      "sogoumarket", "sogoutools",    "paojiao",  "taobao",     "zentostore",   "nearme",
    "coolmart",   "gioneestore", "huawei",      "samsung",       "meizu",    "vivo",       "htcstore"};

// Applications known by code: the maker's products (this application is
// "Korvanta" on phones and "KorvantaHD" on tablets) and a few partners'.
constexpr std::array<std::string_view, 29> appNames{
    "ZentoVideo",  "ZentoMusic",   "ZentoStore",    "ZentoBrowser", "ZentoCloud",    "ZentoLive",
    "ZentoSports", "ZentoNews",    "ZentoMall",     "ZentoGames",   "ZentoReader",   "ZentoPhotos",
    "ZentoMail",   "ZentoWeather", "ZentoCalendar", "ZentoNotes",   "ZentoLauncher", "ZentoAccount",
    "ZentoPay",    "Korvanta",     "ZentoTV",       "ZentoRadio",   "ZentoKids",     "ZentoHealth",
    "ZentoDrive",  "ZentoMaps",    "PartnerChat",   "PartnerShop",  "KorvantaHD"};

// Components of a phone's system interface.
constexpr std::array<std::string_view, 37> uiNames{
    "Desktop",       "StatusBar",      "NotificationBar", "Settings",    "Dialer",       "Contacts",
    "Messages",      "Camera",         "Gallery",         "FileManager", "Clock",        "Calculator",
    "Recorder",      "LockScreen",     "Keyboard",        "TaskManager", "Search",       "Wallpaper",
    "Theme",         "SystemBrowser",  "SystemMusic",     "SystemVideo", "Downloads",    "SystemNotes",
    "SystemWeather", "SystemCalendar", "Email",           "Compass",     "Flashlight",   "ControlCenter",
    "PowerMenu",     "VolumePanel",    "Bluetooth",       "WifiPanel",   "BatteryPanel", "SecurityCenter",
    "SystemLauncher"};

}  // namespace

std::string PlayMode(int32_t code) { return lookUp(playModes, code); }
std::string NetworkModel(int32_t code) { return lookUp(networkModels, code, 1); }
std::string BitStream(int32_t code) { return lookUp(bitStreams, code); }
std::string VideoType(int32_t code) { return lookUp(videoTypes, code, 1); }
std::string UserType(int32_t code) { return lookUp(userTypes, code, 1); }
std::string StartType(int32_t code) { return lookUp(startTypes, code); }
std::string OperationMethod(int32_t code) { return lookUp(operationMethods, code, 1); }
std::string BufferCause(int32_t code) { return lookUp(bufferCauses, code, 1); }
std::string FailCause(int32_t code) { return lookUp(failCauses, code, 1); }
std::string EventResult(int32_t code) { return lookUp(eventResults, code); }
std::string OsType(int32_t code) { return lookUp(osTypes, code); }
std::string PropName(int32_t code) { return lookUp(propNames, code); }
std::string EventName(int32_t code) { return lookUp(eventNames, code); }
std::string AppName(int32_t code) { return lookUp(appNames, code); }
std::string UIName(int32_t code) { return lookUp(uiNames, code); }
std::string AppStore(int32_t code) { return lookUp(appStores, code); }

// The reserved list is the property-name table with its one misspelling
// corrected: "searchEngine" is reserved, "searchEgine" is not.
bool isReservedPropName(const std::string& name) {
    if (name == "searchEngine") return true;
    return name != "searchEgine" && contains(propNames, name);
}
bool isListedAppName(const std::string& name) { return contains(appNames, name); }
bool isListedUIName(const std::string& name) { return contains(uiNames, name); }

}  // namespace veltra::ValueTables
