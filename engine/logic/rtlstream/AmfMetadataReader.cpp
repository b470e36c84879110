#include "engine/logic/rtlstream/AmfMetadataReader.h"

namespace logic::rtlstream {

bool AmfMetadataReader::Read(const uint8_t* data, size_t length) {
    members_.clear();
    protocol::cdn::rtmp::Amf0Reader reader(data, length);
    return reader.ReadObject([this](const std::string& name, const Value& value) { members_[name] = value; });
}

bool AmfMetadataReader::Has(const std::string& name, Value::Kind kind) const {
    const auto found = members_.find(name);
    return found != members_.end() && found->second.kind == kind;
}

double AmfMetadataReader::Number(const std::string& name, double fallback) const {
    return Has(name, Value::kNumber) ? members_.at(name).number : fallback;
}

bool AmfMetadataReader::Boolean(const std::string& name, bool fallback) const {
    return Has(name, Value::kBoolean) ? members_.at(name).boolean : fallback;
}

std::string AmfMetadataReader::Text(const std::string& name) const {
    return Has(name, Value::kString) ? members_.at(name).text : std::string();
}

}  // namespace logic::rtlstream
