// JSON answers come from the network: parsing, filling models of every
// field kind and converting to property lists must survive any bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/JsonModel.h"
#include "platform/json/PlistJson.h"

namespace {

struct Inner {
    std::string name;
    int64_t id = 0;
    static void describeJson(jsonmodel::Mapping<Inner>& m) { m.map(&Inner::name, "name").map(&Inner::id, "id"); }
};

struct Outer {
    std::string title;
    int count = 0;
    uint8_t small = 0;
    double ratio = 0;
    bool flag = false;
    std::optional<std::string> note;
    std::vector<int> numbers;
    std::vector<Inner> items;
    Inner deep;
    jsonmodel::Json raw;
    static void describeJson(jsonmodel::Mapping<Outer>& m) {
        m.map(&Outer::title, "title")
            .map(&Outer::count, "count")
            .map(&Outer::small, "small")
            .map(&Outer::ratio, "ratio")
            .map(&Outer::flag, "flag")
            .map(&Outer::note, "note")
            .map(&Outer::numbers, "numbers")
            .map(&Outer::items, "items")
            .map(&Outer::deep, "a.b.c")
            .map(&Outer::raw, "raw");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto json = jsonmodel::parse(std::string(reinterpret_cast<const char*>(data), size));
    if (!json) return 0;
    jsonmodel::fromJson<Outer>(*json);
    jsonmodel::arrayFromJson<Outer>(*json);
    for (const char* path : {"a", "a.b", "a.b.c", "", ".", "a..b"}) jsonmodel::valueAtKeyPath(*json, path);
    jsonmodel::textOf(*json);
    jsonmodel::integerOf<int64_t>(*json);
    jsonmodel::integerOf<int32_t>(*json);
    jsonmodel::clampedIntegerOf<int>(*json);
    jsonmodel::realOf(*json);
    jsonmodel::boolOf(*json);
    jsonmodel::toJson(jsonmodel::toPropertyList(*json));
    return 0;
}
