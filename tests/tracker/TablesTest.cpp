#include <gtest/gtest.h>

#include <set>
#include <string>

#include "veltra_tracker_ios/src/records/ValueTables.h"

namespace tables = veltra::ValueTables;

namespace {

struct CodeCase {
    const char* table;
    std::string (*lookUp)(int32_t);
    int32_t code;
    const char* text;
};

// Each table's first and last code, the codes just outside, and the rows
// whose spelling the collector depends on.
const CodeCase codeCases[] = {
    {"PlayMode", tables::PlayMode, -1, ""},
    {"PlayMode", tables::PlayMode, 0, "single"},
    {"PlayMode", tables::PlayMode, 3, "Order"},
    {"PlayMode", tables::PlayMode, 4, ""},
    {"NetworkModel", tables::NetworkModel, 0, ""},
    {"NetworkModel", tables::NetworkModel, 1, "2G"},
    {"NetworkModel", tables::NetworkModel, 6, "Wifi"},
    {"NetworkModel", tables::NetworkModel, 7, "Wired"},
    {"NetworkModel", tables::NetworkModel, 8, ""},
    {"BitStream", tables::BitStream, -1, ""},
    {"BitStream", tables::BitStream, 0, "flv_350"},
    {"BitStream", tables::BitStream, 2, "flv_enp"},
    {"BitStream", tables::BitStream, 4, "flv_vip"},
    {"BitStream", tables::BitStream, 21, "mp4_yuanhua"},
    {"BitStream", tables::BitStream, 44, "baseline_marlin"},
    {"BitStream", tables::BitStream, 100, "mp4_180_logo"},
    {"BitStream", tables::BitStream, 112, "mp4_4k_h_h2h65"},
    {"BitStream", tables::BitStream, 113, ""},
    {"VideoType", tables::VideoType, 0, ""},
    {"VideoType", tables::VideoType, 1, "demand"},
    {"VideoType", tables::VideoType, 5, "local"},
    {"VideoType", tables::VideoType, 6, ""},
    {"UserType", tables::UserType, 0, ""},
    {"UserType", tables::UserType, 1, "male"},
    {"UserType", tables::UserType, 3, "child"},
    {"UserType", tables::UserType, 4, ""},
    {"StartType", tables::StartType, -1, ""},
    {"StartType", tables::StartType, 0, "auto"},
    {"StartType", tables::StartType, 1, "manual"},
    {"StartType", tables::StartType, 2, ""},
    {"OperationMethod", tables::OperationMethod, 0, ""},
    {"OperationMethod", tables::OperationMethod, 1, "click"},
    {"OperationMethod", tables::OperationMethod, 4, "double_click"},
    {"OperationMethod", tables::OperationMethod, 5, ""},
    {"BufferCause", tables::BufferCause, 0, ""},
    {"BufferCause", tables::BufferCause, 1, "BlockNormalPlay"},
    {"BufferCause", tables::BufferCause, 3, "Drag"},
    {"BufferCause", tables::BufferCause, 5, "SwitchBitStream"},
    {"BufferCause", tables::BufferCause, 6, ""},
    {"FailCause", tables::FailCause, 0, ""},
    {"FailCause", tables::FailCause, 1, "1"},
    {"FailCause", tables::FailCause, 6, "6"},
    {"FailCause", tables::FailCause, 7, "10"},
    {"FailCause", tables::FailCause, 13, "50"},
    {"FailCause", tables::FailCause, 18, "100"},
    {"FailCause", tables::FailCause, 23, "150"},
    {"FailCause", tables::FailCause, 29, "201"},
    {"FailCause", tables::FailCause, 30, "420"},
    {"FailCause", tables::FailCause, 34, "429"},
    {"FailCause", tables::FailCause, 39, "459"},
    {"FailCause", tables::FailCause, 44, "469"},
    {"FailCause", tables::FailCause, 50, "479"},
    {"FailCause", tables::FailCause, 54, "483"},
    {"FailCause", tables::FailCause, 55, "487"},
    {"FailCause", tables::FailCause, 57, "489"},
    {"FailCause", tables::FailCause, 62, "549"},
    {"FailCause", tables::FailCause, 68, "555"},
    {"FailCause", tables::FailCause, 69, "558"},
    {"FailCause", tables::FailCause, 72, "561"},
    {"FailCause", tables::FailCause, 73, "998"},
    {"FailCause", tables::FailCause, 74, "999"},
    {"FailCause", tables::FailCause, 75, ""},
    {"EventResult", tables::EventResult, -1, ""},
    {"EventResult", tables::EventResult, 0, "Success"},
    {"EventResult", tables::EventResult, 2, "Canceled"},
    {"EventResult", tables::EventResult, 3, ""},
    {"OsType", tables::OsType, 0, "Android"},
    {"OsType", tables::OsType, 1, "iOS"},
    {"OsType", tables::OsType, 2, ""},
    {"PropName", tables::PropName, -1, ""},
    {"PropName", tables::PropName, 0, "url"},
    {"PropName", tables::PropName, 2, "searchEgine"},
    {"PropName", tables::PropName, 30, "source"},
    {"PropName", tables::PropName, 31, ""},
    {"EventName", tables::EventName, 0, "expose"},
    {"EventName", tables::EventName, 41, "showNoticebar"},
    {"EventName", tables::EventName, 60, "subscrible"},
    {"EventName", tables::EventName, 68, "glide"},
    {"EventName", tables::EventName, 69, ""},
    {"AppStore", tables::AppStore, 0, "360"},
    {"AppStore", tables::AppStore, 21, "taobao"},
    {"AppStore", tables::AppStore, 23, "nearme"},
    {"AppStore", tables::AppStore, 30, "htcstore"},
    {"AppStore", tables::AppStore, 31, ""},
    {"AppName", tables::AppName, 19, "Korvanta"},
    {"AppName", tables::AppName, 28, "KorvantaHD"},
    {"AppName", tables::AppName, 29, ""},
    {"AppName", tables::AppName, -1, ""},
    {"UIName", tables::UIName, 37, ""},
    {"UIName", tables::UIName, -5, ""},
};

}  // namespace

TEST(Tables, CodesGiveTheirTextsAndOthersTheEmptyText) {
    for (const CodeCase& c : codeCases) EXPECT_EQ(c.lookUp(c.code), c.text) << c.table << " " << c.code;
}

// Tables whose texts are our own choice: every code has a distinct,
// non-empty name, and each check list holds exactly its table's names.
TEST(Tables, NameTablesMatchTheirCheckLists) {
    struct NameTable {
        std::string (*lookUp)(int32_t);
        bool (*listed)(const std::string&);
        int32_t size;
    };
    for (NameTable t : {NameTable{tables::AppName, tables::isListedAppName, 29},
                        NameTable{tables::UIName, tables::isListedUIName, 37}}) {
        std::set<std::string> names;
        for (int32_t code = 0; code < t.size; ++code) {
            std::string name = t.lookUp(code);
            EXPECT_FALSE(name.empty()) << code;
            EXPECT_TRUE(t.listed(name)) << name;
            EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
        }
        EXPECT_EQ(t.lookUp(t.size), "");
        EXPECT_FALSE(t.listed(""));
    }
    EXPECT_FALSE(tables::isListedAppName("korvanta"));
    EXPECT_FALSE(tables::isListedUIName(tables::AppName(0)));
}

TEST(Tables, ReservedPropertyNamesCompareByteForByte) {
    struct {
        const char* name;
        bool reserved;
    } const cases[] = {
        {"searchEngine", true}, {"url", true},   {"source", true}, {"op", true},  {"searchEgine", false},
        {"URL", false},         {"url ", false}, {"", false},      {"ur", false}, {"channel", false},
    };
    for (const auto& c : cases) EXPECT_EQ(tables::isReservedPropName(c.name), c.reserved) << '"' << c.name << '"';
    // Every other code's name is reserved.
    for (int32_t code = 0; code <= 30; ++code)
        if (code != 2) {
            EXPECT_TRUE(tables::isReservedPropName(tables::PropName(code))) << code;
        }
}
