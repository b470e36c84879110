#include "tests/engine/entrance/LoopbackEngine.h"

#include "engine/core/json/Reader.h"
#include "engine/core/json/Value.h"
#include "tests/support/TestSupport.h"

namespace entrancetest {
namespace {

void SumTraffic(const json::Value& value, int protocol, const char* key, int64_t& total) {
    if (value.isObject()) {
        const json::Value& protocols = value.find("protocols");
        if (protocols.isArray() && protocols.size() > static_cast<json::Value::UInt>(protocol)) {
            total += protocols.get(protocol).find(key).asInt64();
        }
        for (const std::string& name : value.getMemberNames()) {
            if (name != "protocols") SumTraffic(value.find(name), protocol, key, total);
        }
    } else if (value.isArray()) {
        for (json::Value::UInt i = 0; i < value.size(); ++i) SumTraffic(value.get(i), protocol, key, total);
    }
}

}  // namespace

std::string FetchUrl(const std::string& url, int seconds) {
    std::string output;
    testsupport::runCommand(
        "curl -s --compressed --noproxy '*' --max-time " + std::to_string(seconds) + " '" + url + "'", &output);
    return output;
}

LoopbackEngine::LoopbackEngine(const std::string& address, const std::string& selector,
                               const std::filesystem::path& dir, const std::string& extraParams)
    : address(address),
      daemon("port=0&address=" + address + "&selector_host=" + selector + "&data_dir=" + (dir / address).string() +
                 "&log_type=1&log_level=6" + extraParams,
             dir / (address + ".out"), (dir / "none").string()) {}

int64_t LoopbackEngine::Traffic(int protocol, const char* key) const {
    json::Value state;
    if (!json::Reader().parse(FetchUrl(Url("/state/current?rvn=1"), 10), state)) return -1;
    int64_t total = 0;
    SumTraffic(state, protocol, key, total);
    return total;
}

}  // namespace entrancetest
